#pragma once
// The five file pages of the project window (raster data, attribute data, texts, tables,
// multimedia): the layout TAB_PROJEKTE_DATEIEN and the page PM_TAB. A page lists the files of its
// directory that match one file type, in one of four views, opens a file with the desktop's
// program, starts the program of its type for a new file, deletes a file after a question and
// copies files dropped on it into its directory. It remembers its view and file type per page
// name in the registry.
#include "core_ui/mydatawindow.h"
#include "projects/pmfilelist.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAbstractItemView;
class QComboBox;
class QListView;

namespace orbi::shell {

class PM_MENU;

// The layout: the file list, the buttons "&Neu erstellen" and "Ö&ffnen", the file-type box and
// the four view buttons.
class TAB_PROJEKTE_DATEIEN : public core::MYDATAWINDOW {
    Q_OBJECT
    Q_PROPERTY(QString CB_TYP READ CB_TYP WRITE setCB_TYP)
    Q_PROPERTY(int RBG_ANSICHT READ RBG_ANSICHT WRITE setRBG_ANSICHT)
public:
    explicit TAB_PROJEKTE_DATEIEN(QWidget* owner, int id = 0, core::DataServer* table = nullptr);
    static const orbi::ui::DialogResource& resource();

    // The text of the file-type box; setting a text the box does not offer adds it.
    QString CB_TYP() const;
    void setCB_TYP(const QString& text);
    // The view group: 1 large icons, 2 small icons, 3 list, 4 details (0: no button pressed).
    int RBG_ANSICHT() const;
    void setRBG_ANSICHT(int value);

    // The file list (details and icon views).
    PMFILELIST* LV_DATEIEN() const { return m_files; }
    QComboBox* comboTyp() const;

protected:
    PMFILELIST* m_files = nullptr;
};

class PM_TAB : public TAB_PROJEKTE_DATEIEN {
    Q_OBJECT
    Q_PROPERTY(QString PFAD READ PFAD WRITE setPFAD)
    Q_PROPERTY(QString TYP READ TYP WRITE setTYP)
    Q_PROPERTY(QString SELECTEDITEM READ SELECTEDITEM)
    Q_PROPERTY(int ICONINDEX READ ICONINDEX WRITE setICONINDEX)
    Q_PROPERTY(QList<QIcon> IMAGELIST READ IMAGELIST WRITE setIMAGELIST)
    Q_PROPERTY(QString NAME READ NAME WRITE setNAME)
    Q_PROPERTY(QString STARTDATEI READ STARTDATEI WRITE setSTARTDATEI)
public:
    // Created by the project window with itself as owner, 0, no table and the language library.
    PM_TAB(QWidget* owner, int id = 0, core::DataServer* table = nullptr, const QString& languageLib = QString());

    QString PFAD() const { return m_pfad; }
    void setPFAD(const QString& path) { m_pfad = path; }
    QString TYP() const { return m_typ; }
    void setTYP(const QString& mask);
    // The name of the item last clicked (kept across rebuilds of the list); empty when none.
    QString SELECTEDITEM() const { return m_selected; }
    int ICONINDEX() const { return m_iconIndex; }
    void setICONINDEX(int index) { m_iconIndex = index; }
    QList<QIcon> IMAGELIST() const { return m_images; }
    void setIMAGELIST(const QList<QIcon>& images);
    QString NAME() const { return m_name; }
    void setNAME(const QString& name) { m_name = name; }
    QString STARTDATEI() const { return m_startFile; }
    void setSTARTDATEI(const QString& file) { m_startFile = file; }

    Q_INVOKABLE void CREATELISTVIEWCOLUMNS();
    // Rebuilds the list from the directory: every file of PFAD matching TYP, without a count
    // limit.
    Q_INVOKABLE void CREATELISTVIEWITEMS();
    // Opens the start file (used once) or the selected file with the desktop's program.
    Q_INVOKABLE void PB_BEARBEITEN();
    // Starts the desktop's program for the type of the first listed file, or of the chosen type,
    // without a document; no file is made or touched for the look-up.
    Q_INVOKABLE void PB_NEU();
    // Deletes the selected file after a question.
    Q_INVOKABLE void PB_LOESCHEN();
    // Copies the files (virtual or host paths) into the page's directory.
    Q_INVOKABLE void DROP(const QStringList& files);
    // A new file type chosen in the box.
    Q_INVOKABLE void LISTBOXSELECT();
    // A click on a view button: the view, stored as the page's view.
    Q_INVOKABLE void BUTTONCLICK(const QString& button);
    Q_INVOKABLE void RB_GROSS() { BUTTONCLICK(QStringLiteral("RB_GROSS")); }
    Q_INVOKABLE void RB_KLEIN() { BUTTONCLICK(QStringLiteral("RB_KLEIN")); }
    Q_INVOKABLE void RB_LISTE() { BUTTONCLICK(QStringLiteral("RB_LISTE")); }
    Q_INVOKABLE void RB_DETAIL() { BUTTONCLICK(QStringLiteral("RB_DETAIL")); }
    // The views (the context menu's items change the view without storing it).
    Q_INVOKABLE void VIEWICONS();
    Q_INVOKABLE void VIEWSMALLICONS();
    Q_INVOKABLE void VIEWLIST();
    Q_INVOKABLE void VIEWDETAIL();
    Q_INVOKABLE void MODIFYVIEW();
    // The mouse on the list: a row, or -1 for empty space.
    Q_INVOKABLE void LISTVIEWMOUSEBUTTONDOWN(int row);
    Q_INVOKABLE void LISTVIEWMOUSEBUTTONDOUBLECLICK(int row);

    // The view that shows the files now (the detail table or the icon view).
    QAbstractItemView* currentView() const;
    QListView* iconView() const { return m_files->iconView(); }
    // The context menu, its items enabled for the page's state (the page owns it).
    PM_MENU* contextMenu();
    // The names the list shows, in order.
    QStringList listedNames() const;

    static QString viewKey();
    static QString typeKey();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyStoredSettings();
    void scheduleRefresh();
    void selectRow(int row);
    // Presses the view's button and shows the view.
    void showView(int view);

    QString m_pfad;
    QString m_typ;
    QString m_selected;
    QString m_name;
    QString m_startFile;
    int m_iconIndex = 0;
    QList<QIcon> m_images;
    QPointer<PM_MENU> m_menu;
    bool m_refreshPending = false;
    // What the list shows, to rebuild only on a change.
    QList<PMFILELIST::Row> m_shownRows;
};

// Registers the file pages with the class registry under "PM_TAB".
void REGISTERFILEPAGES();

} // namespace orbi::shell
