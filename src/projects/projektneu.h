#pragma once
// The new-project wizard (module ProjektNeu): eight pages on one set of controls lead the planner
// through the project's name, its six directories (each proposed from the one before) and a free
// description; "Fertig" creates the directories, appends the project record and opens the new
// project in its project window. A modeless window of the main window.
#include "core_ui/mydatawindow.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orbi::maker {
class MYSERVER;
}
namespace orbi::core {
class LockedOutcome;
}

namespace orbi::shell {

// The picture beside the wizard's pages: "ProjNeu.BMP" of the work directory, stretched.
class WSDTA_NEUESPROJEKTBILD : public core::DATAWINDOW {
    Q_OBJECT
public:
    explicit WSDTA_NEUESPROJEKTBILD(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
    // "ProjNeu.BMP" in the work directory, and whether it is there.
    static QString pictureFile();
    static bool hasPicture();

protected:
    void paintEvent(QPaintEvent* event) override;
};

class WDTAPROJEKTNEU_VO : public core::MYDIALOGWINDOW {
    Q_OBJECT
    Q_PROPERTY(QString SLE_NEU READ SLE_NEU WRITE setSLE_NEU)
    Q_PROPERTY(QString MLE_INFO READ MLE_INFO WRITE setMLE_INFO)
public:
    explicit WDTAPROJEKTNEU_VO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();

    QString SLE_NEU() const;
    void setSLE_NEU(const QString& text);
    QString MLE_INFO() const;
    void setMLE_INFO(const QString& text);
    WSDTA_NEUESPROJEKTBILD* picture() const { return m_picture; }

private:
    WSDTA_NEUESPROJEKTBILD* m_picture = nullptr;
};

class WDTAPROJEKTNEU : public WDTAPROJEKTNEU_VO {
    Q_OBJECT
public:
    explicit WDTAPROJEKTNEU(QWidget* owner);
    ~WDTAPROJEKTNEU() override;

    Q_INVOKABLE void PB_WEITER();
    Q_INVOKABLE void PB_BACK();
    Q_INVOKABLE void PB_SUCHEN();
    // Creates the directories, writes the record and opens the project; a name that meanwhile
    // became taken or directories that cannot be created are reported and keep the wizard open.
    Q_INVOKABLE void PB_FERTIG();
    Q_INVOKABLE void PB_ABBRUCH();
    Q_INVOKABLE void BUTTONSHOW();
    Q_INVOKABLE void REFRESHINFOTEXT();
    // "Weiter" follows whether the input field holds anything (blanks count).
    void EDITCHANGE();
    // Creates every level of the six directories; returns those that do not exist afterwards.
    Q_INVOKABLE QStringList MAKEPROJEKTPATHS();
    // Writes "PROJEKT.INI" (name, number, directories) into the drawings directory.
    Q_INVOKABLE bool WRITEPROJEKTINI(qint64 number);

    // Where new projects go without the setting "PROJEKT_PFAD": "C:\Projekte\" (the home).
    static QString DEFAULTPROJECTFOLDER();
    // The directory proposal rule: the previous directory with its last part `expected`
    // replaced by `part` ("...\CAD" with "CAD" and "\SACHDAT" gives "...\SACHDAT"); anything
    // else is proposed unchanged.
    static QString PROPOSAL(const QString& previous, const QString& expected, const QString& part);
    // The folder a new project of that name gets below `base`: the name as a folder name, with
    // " (2)", " (3)", ... when that folder exists or another project's directories lie in it.
    QString FREEPROJECTFOLDER(const QString& base, const QString& name) const;
    // What stands against a directory typed on a page (2 drawings to 7 multimedia); empty when
    // nothing does. No page takes a directory of another project, a drive that is not there or
    // a path the project table cannot keep; the drawings' folder must not exist yet.
    QString DIRECTORYPROBLEM(int step, const QString& directory) const;
    // The project table keeps names of 200 characters.
    static constexpr int kProjectNameWidth = 200;

    // ---- state ----
    int step() const { return m_step; }
    QString projectName() const { return m_name; }
    // The kept values of the pages 2 to 7 (drawings, raster, attribute data, texts, tables,
    // multimedia) and the description.
    QStringList directories() const { return {m_zeichnungen, m_raster, m_sachdaten, m_texte, m_tabellen, m_multimedia}; }
    QString description() const { return m_info; }

public Q_SLOTS:
    void reject() override;

private:
    // Whether a project has that name; nullopt when another workstation's lock kept the table
    // from telling, which the lock box has said (with `outcome`, what did not happen).
    std::optional<bool> nameTaken(const QString& name, const QString& outcome);
    // "Fertig" up to the written record; `notMade` the words of a project not made. True when the
    // record was written.
    bool addProject(const QString& notMade, const core::LockedOutcome& locked);
    // The name of a project one of whose directories is `directory` (or lies below it, when
    // `below`); empty when none. For several directories in one pass over the table: the name
    // for each of them.
    QString projectUsing(const QString& directory, bool below) const;
    QStringList projectsUsing(const QStringList& directories, bool below) const;
    // DIRECTORYPROBLEM after the path itself passed, with the project that uses the directory
    // found already.
    QString directoryProblem(int step, const QString& directory, const QString& owner) const;
    void openTable();

    QString m_name;
    QString m_zeichnungen;
    QString m_sachdaten;
    QString m_raster;
    QString m_tabellen;
    QString m_texte;
    QString m_multimedia;
    QString m_vorschlag;
    QString m_info;
    int m_step = 1;
    QSet<QString> m_made; // directories this wizard made (upper case, full form)
    // Every folder the last MAKEPROJEKTPATHS made, levels above the six included, in the order
    // made: a "Fertig" that fails afterwards takes them away again (those still empty).
    QStringList m_madeNow;
    std::unique_ptr<maker::MYSERVER> m_server;
};

} // namespace orbi::shell
