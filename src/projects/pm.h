#pragma once
// The project window (module PM): one MDI child of the main window per open project, showing the
// project's record in seven tab pages (the information page, the drawings page and five file
// pages). It announces its project to the main window as the active project and active document
// when it is created and whenever it is activated, so the automation requests of the drawing side
// reach the project the user works on.
//
// The list pages are created by their class names ("TAB_ZEICHN", "PM_TAB") through the class
// registry; while nobody has registered a class, a placeholder page of that name stands in its
// tab, with the same properties and commands.
#include "projects/pm_wdta_vo.h"

#include <QIcon>
#include <QVariant>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QMdiSubWindow;

namespace orbi::maker {
class MYSERVER;
}

namespace orbi::shell {

class MYSHELLWINDOW;

// The drives that can be made current, "C:" to "Z:" in order (A and B are never tried); the
// current drive stays as it was.
QStringList ALLDRIVES();

class WDTAPM : public WDTAPM_VO {
    Q_OBJECT
    Q_PROPERTY(QString CZEICHNUNG READ CZEICHNUNG WRITE setCZEICHNUNG)
    Q_PROPERTY(bool LPROTOTYP READ LPROTOTYP WRITE setLPROTOTYP)
    Q_PROPERTY(bool LDWGSTART READ LDWGSTART WRITE setLDWGSTART)
    Q_PROPERTY(QString TESTSTRING READ TESTSTRING)
    Q_PROPERTY(QString Z_PFAD READ Z_PFAD)
    Q_PROPERTY(QString R_PFAD READ R_PFAD)
    Q_PROPERTY(QString S_PFAD READ S_PFAD)
    Q_PROPERTY(QString T_PFAD READ T_PFAD)
    Q_PROPERTY(QString K_PFAD READ K_PFAD)
    Q_PROPERTY(QString M_PFAD READ M_PFAD)
    Q_PROPERTY(QObject* SERVER READ serverObject)
public:
    // `project` arrives trimmed and in upper case; `page` names the tab to show (without regard
    // to case), `file` a file that page opens at once.
    WDTAPM(QWidget* owner, const QString& project, const QString& page = QString(), const QString& file = QString());
    ~WDTAPM() override;

    QString CZEICHNUNG() const { return m_zeichnung; }
    void setCZEICHNUNG(const QString& name) { m_zeichnung = name; }
    bool LPROTOTYP() const { return m_prototyp; }
    void setLPROTOTYP(bool on) { m_prototyp = on; }
    bool LDWGSTART() const { return m_dwgStart; }
    void setLDWGSTART(bool on) { m_dwgStart = on; }
    // "Ich bin das Projekt " + the caption.
    QString TESTSTRING() const;
    // The project's directories, trimmed.
    QString Z_PFAD() const { return trimmedField(QStringLiteral("Z_PFAD")); }
    QString R_PFAD() const { return trimmedField(QStringLiteral("R_PFAD")); }
    QString S_PFAD() const { return trimmedField(QStringLiteral("S_PFAD")); }
    QString T_PFAD() const { return trimmedField(QStringLiteral("T_PFAD")); }
    QString K_PFAD() const { return trimmedField(QStringLiteral("K_PFAD")); }
    QString M_PFAD() const { return trimmedField(QStringLiteral("M_PFAD")); }
    QObject* serverObject() const;
    maker::MYSERVER* projectServer() const;

    // Whether the project was found in the table when the window was built.
    bool projectFound() const { return m_found; }

    // Makes the window's project the main window's active project and active document and says
    // so in the status bar (on creation and on every activation).
    Q_INVOKABLE void ANNOUNCE();
    // Closing with changes nobody saved asks whether to save them; false keeps the window open.
    Q_INVOKABLE bool QUERYCLOSE();

    // ---- requests of the drawing side: its balance tables (texts "1"/"0" for success) ----
    Q_INVOKABLE QString CreateDB(const QVariant& name, const QVariant& decimals, const QVariant& kind);
    Q_INVOKABLE QString WriteDB(const QVariant& code, const QVariant& designation, const QVariant& measure,
                                const QVariant& objectId, const QVariant& value1 = QVariant(),
                                const QVariant& value2 = QVariant(), const QVariant& value3 = QVariant());
    Q_INVOKABLE int NumDB();
    Q_INVOKABLE QString OpenDB(const QVariant& name, const QVariant& kind);
    Q_INVOKABLE QString CloseDB();
    Q_INVOKABLE QString GoTopDB();
    Q_INVOKABLE QString SkipDB();
    Q_INVOKABLE QString NextCodeDB();
    // No value (an invalid QVariant) without table or field.
    Q_INVOKABLE QVariant FIELDGETDB(const QVariant& field);
    Q_INVOKABLE QString GetHandle();
    Q_INVOKABLE int GetLfdNum();
    // The window itself; "0" for a name that is no file name.
    Q_INVOKABLE QVariant ShowObjList(const QVariant& name = QVariant());
    Q_INVOKABLE int ShowFlBil(const QVariant& name = QVariant());
    // ---- the Topobase requests ----
    Q_INVOKABLE QObject* WRITE2TB();
    Q_INVOKABLE QObject* TBDWT();
    Q_INVOKABLE bool CREATETBPROTOTYP();
    // What the requests hold (tests).
    maker::MYSERVER* balanceTable() const { return m_balanceTable.get(); }
    maker::MYSERVER* designationTable() const { return m_designations.get(); }
    QWidget* objectExplorer() const { return m_objectExplorer; }
    QWidget* balanceWindow() const { return m_balanceWindow; }

    // The pages in tab order.
    QWidget* page(const QString& tabName) const;
    QStringList tabNames() const;
    // The image list of the tab control and the list pages.
    static QList<QIcon> pageImages();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CLOSE();
    void DESTROY();
    QString trimmedField(const QString& field) const;
    MYSHELLWINDOW* shell() const;
    void buildListPages();
    void statusText(const QString& text) const;
    QString balanceDirectory() const;
    bool hasBalanceTable() const;
    void dropBalanceTable();
    bool anyBalanceTableOf(const QString& name) const;
    void releaseBalanceRequests();

    std::unique_ptr<maker::MYSERVER> m_balanceTable;
    std::unique_ptr<maker::MYSERVER> m_designations;
    QPointer<QWidget> m_objectExplorer;
    QPointer<QWidget> m_balanceWindow;

    QString m_zeichnung;
    bool m_prototyp = false;
    bool m_dwgStart = false;
    bool m_found = false;
    bool m_destroyed = false;
    QPointer<QWidget> m_owner;
    QPointer<QMdiSubWindow> m_frame;
};

// Stands in the tab of a list page whose class nobody has registered yet: it takes the page's
// properties and answers its commands without listing anything.
class PMPAGEPLACEHOLDER : public core::MYDATAWINDOW {
    Q_OBJECT
    Q_PROPERTY(QString PFAD READ PFAD WRITE setPFAD)
    Q_PROPERTY(QString TYP READ TYP WRITE setTYP)
    Q_PROPERTY(int ICONINDEX READ ICONINDEX WRITE setICONINDEX)
    Q_PROPERTY(QString STARTDATEI READ STARTDATEI WRITE setSTARTDATEI)
    Q_PROPERTY(QString NAME READ NAME WRITE setNAME)
    Q_PROPERTY(QList<QIcon> IMAGELIST READ IMAGELIST WRITE setIMAGELIST)
public:
    PMPAGEPLACEHOLDER(QWidget* owner, const QString& className);
    QString className() const { return m_className; }
    QString PFAD() const { return m_pfad; }
    void setPFAD(const QString& v) { m_pfad = v; }
    QString TYP() const { return m_typ; }
    void setTYP(const QString& v) { m_typ = v; }
    int ICONINDEX() const { return m_icon; }
    void setICONINDEX(int v) { m_icon = v; }
    QString STARTDATEI() const { return m_start; }
    void setSTARTDATEI(const QString& v) { m_start = v; }
    QString NAME() const { return m_name; }
    void setNAME(const QString& v) { m_name = v; }
    QList<QIcon> IMAGELIST() const { return m_images; }
    void setIMAGELIST(const QList<QIcon>& images) { m_images = images; }
    Q_INVOKABLE void CREATELISTVIEWCOLUMNS() {}
    Q_INVOKABLE void CREATELISTVIEWITEMS() {}
    // The start file that was to be opened (none is opened here).
    Q_INVOKABLE void PB_BEARBEITEN() { m_opened << m_start; }
    QStringList openRequests() const { return m_opened; }

private:
    QString m_className;
    QString m_pfad, m_typ, m_start, m_name;
    int m_icon = 0;
    QList<QIcon> m_images;
    QStringList m_opened;
};

// Registers the project manager's window classes with the class registry: the project explorer,
// the open-project and delete-project dialogs, the new-project wizard, the project window and
// the new-drawing dialog.
void REGISTERPROJECTCLASSES();

} // namespace orbi::shell
