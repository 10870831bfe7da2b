#pragma once
// The catalogue window "Objektverwaltung": the editor of the current object profile's catalogue
// table. On the left the tree of all records grouped by PlanZV section and subgroup; on the right
// the code and designation of the current record, eleven tab pages that edit its drawing
// parameters and the command buttons.
//
// The window works on one table server (DBOBJVERW unless one is given). Moving in the tree
// positions it; the record-change notification then reaches the window, which derives the shared
// page state, and the one attached page. A tick once a second re-checks the save button and has
// every page re-check its controls; each tab shows red when its page offers nothing for the
// record, green otherwise.
#include "catalogue_pages/pagestate.h"
#include "core_ui/mydatawindow.h"
#include "maker/myserver.h"

#include "platform/base/service.h"
#include "platform/ui/scrollingform.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace orbi::core {
class MYTABCONTROL;
}
namespace orbi::catalogue {
struct NUMBERFIELD;
}
namespace orbi::shell {
class MYHELP;
}

namespace orbi::catalogue_pages {

class OBJVERWPAGE;

// The layout: controls, caption, and the table.
class WDTAOBJVERW_VO : public core::MYDATAWINDOW {
    Q_OBJECT
    Q_PROPERTY(QVariant TYPUS READ TYPUS WRITE setTYPUS)
    Q_PROPERTY(QVariant CODE_NR READ CODE_NR WRITE setCODE_NR)
public:
    // On `server` (not owned) when given, else on a new DBOBJVERW of the current profile.
    WDTAOBJVERW_VO(QWidget* owner, int controlId = 0, maker::MYSERVER* server = nullptr);
    ~WDTAOBJVERW_VO() override;
    static const orbi::ui::DialogResource& resource();

    QVariant TYPUS() const;
    void setTYPUS(const QVariant& value);
    QVariant CODE_NR() const;
    void setCODE_NR(const QVariant& value);

    // The window's table server (nullptr once it is gone).
    maker::MYSERVER* server() const { return m_server; }
    QTreeWidget* TVFESTSETZ() const { return m_tree; }
    core::MYTABCONTROL* TABOBJVERW() const { return m_tabs; }

protected:
    // Lets go of the table: the controls and the pages first, then an owned server.
    void releaseServer();
    // The room of a larger window goes to the tree (a quarter) and the pages; the controls beside
    // and below them follow. A window smaller than the form scrolls.
    void resizeEvent(QResizeEvent* event) override;

    QPointer<maker::MYSERVER> m_server;
    std::unique_ptr<maker::MYSERVER> m_ownServer; // when no server was handed over
    QTreeWidget* m_tree = nullptr;
    core::MYTABCONTROL* m_tabs = nullptr;
    QVariant m_typus;
    QVariant m_codeNr;
    std::unique_ptr<orbi::ui::ScrollingForm> m_scrolling;
    // Every control's place in the form's design, and where the parts of the design begin: the
    // column of code, designation and pages; the buttons below the tree; "Übernehmen" and
    // "&Beenden" at the right.
    QList<QPair<QPointer<QWidget>, QRect>> m_places;
    int m_rightPart = 0;
    int m_buttonRow = 0;
    int m_rightButtons = 0;
};

class WDTAOBJVERW : public WDTAOBJVERW_VO {
    Q_OBJECT
    Q_PROPERTY(int LINIENTYP READ LINIENTYP WRITE setLINIENTYP)
    Q_PROPERTY(int NTOPO READ NTOPO WRITE setNTOPO)
    Q_PROPERTY(bool LFARBSCHRAFF READ LFARBSCHRAFF WRITE setLFARBSCHRAFF)
    Q_PROPERTY(bool LSWSCHRAFF READ LSWSCHRAFF WRITE setLSWSCHRAFF)
    Q_PROPERTY(bool LFARBRS READ LFARBRS WRITE setLFARBRS)
    Q_PROPERTY(bool LSWRS READ LSWRS WRITE setLSWRS)
    Q_PROPERTY(bool LFARBPO READ LFARBPO WRITE setLFARBPO)
    Q_PROPERTY(bool LSWPO READ LSWPO WRITE setLSWPO)
    Q_PROPERTY(bool LFARBBS READ LFARBBS WRITE setLFARBBS)
    Q_PROPERTY(bool LSWBS READ LSWBS WRITE setLSWBS)
    Q_PROPERTY(bool LFARBPS READ LFARBPS WRITE setLFARBPS)
    Q_PROPERTY(bool LSWPS READ LSWPS WRITE setLSWPS)
    Q_PROPERTY(bool LFARBUS READ LFARBUS WRITE setLFARBUS)
    Q_PROPERTY(bool LSWUS READ LSWUS WRITE setLSWUS)
    Q_PROPERTY(bool LFARBKO READ LFARBKO WRITE setLFARBKO)
    Q_PROPERTY(bool LSWKO READ LSWKO WRITE setLSWKO)
    Q_PROPERTY(bool BUSY READ BUSY)
    Q_PROPERTY(bool LSWUM READ LSWUM WRITE setLSWUM)
    Q_PROPERTY(bool LFARBUM READ LFARBUM WRITE setLFARBUM)
    Q_PROPERTY(bool LSWNEUTRAL READ LSWNEUTRAL WRITE setLSWNEUTRAL)
    Q_PROPERTY(bool LFARBNEUTRAL READ LFARBNEUTRAL WRITE setLFARBNEUTRAL)
    Q_PROPERTY(bool LNOSYMBOL READ LNOSYMBOL WRITE setLNOSYMBOL)
    Q_PROPERTY(QStringList SUPPORTPATH READ SUPPORTPATH)
    Q_PROPERTY(QStringList LINETYPES READ LINETYPES)
public:
    // The window of the current profile's table on the main window; `server` (not owned) replaces
    // the table (tests, another profile).
    explicit WDTAOBJVERW(QWidget* owner, maker::MYSERVER* server = nullptr);
    ~WDTAOBJVERW() override;

    // ---- the tree ----
    Q_INVOKABLE void INITTREEVIEW();
    // Rebuilds the tree from the table, in one pass in the table's order; leaves the pages
    // detached.
    Q_INVOKABLE void INITDATA();
    void TREEVIEWSELECTIONCHANGED(QTreeWidgetItem* newItem, QTreeWidgetItem* oldItem);
    void TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem* item);
    // The item of a name symbol ("OPNTROOT", a trimmed code), nullptr when the tree has none.
    QTreeWidgetItem* itemOf(const QString& nameSymbol) const;
    // Selects the item of a name symbol; false when there is none.
    bool SELECTITEM(const QString& nameSymbol);
    // The tree's image list (26 images).
    const QList<QIcon>& treeImages() const { return m_treeImages; }
    // Name symbol, image number and bold flag of an item.
    static QString nameSymbolOf(const QTreeWidgetItem* item);
    static int imageOf(const QTreeWidgetItem* item);
    // The image number of a section (characters 1 and 2 of a code).
    static int SECTIONIMAGE(int section);

    // ---- the page protocol ----
    Q_INVOKABLE void NOTIFY(int code, const QString& description = QString());
    Q_INVOKABLE void TABSELECT();
    Q_INVOKABLE void UNLINKALLTABS();
    Q_INVOKABLE void LINKCURRENTTAB();
    Q_INVOKABLE void SETIMAGE(const QString& nameSymbol, int image);
    Q_INVOKABLE void CHKPBSAVE();
    Q_INVOKABLE void CHKIMAGES();
    const QList<QPointer<OBJVERWPAGE>>& ATABS() const { return m_atabs; }
    int currentTab() const { return m_currentTab; }
    bool changed() const { return m_changed; }
    bool treeRebuildMarked() const { return m_treeRebuild; }
    bool tickRunning() const { return m_timerId != 0; }
    int loadedCount() const { return m_loadedCount; }
    const PAGESTATE& pageState() const { return m_state; }

    // ---- record commands ----
    // The save question before the current record is left; true when the caller may go on.
    Q_INVOKABLE bool SAVERECORD();
    // Reads every number field whose entry differs from what the table holds (of the attached
    // page only, when asked so) and keeps it in its field's form; an entry its field cannot hold
    // is refused with a box naming the field, and nothing is saved.
    Q_INVOKABLE bool CHECKNUMBERS(bool attachedPageOnly = false);
    Q_INVOKABLE bool QUERYCLOSE();
    Q_INVOKABLE void PBABBRUCH();
    Q_INVOKABLE void PBSAVE();
    Q_INVOKABLE void PBVOR();
    Q_INVOKABLE void PBZURUECK();
    Q_INVOKABLE void PBNEU();
    Q_INVOKABLE void PBCOPY();
    Q_INVOKABLE void PBLOESCHEN();
    Q_INVOKABLE void PBSUCHEN();
    Q_INVOKABLE void PBSUCHENAME();
    void EDITCHANGE(const QString& field);

    // ---- AutoCAD, the catalogue server, help ----
    // Has AutoCAD draw the current object: makes AutoCAD visible, sends drawCommand() and brings
    // AutoCAD to the front. Nothing is sent when the record may not be drawn.
    Q_INVOKABLE void PBDRAW();
    // The command PBDRAW sends for the record the table stands on; empty when it may not be drawn
    // (group, no topology, no five-digit code, end of the table).
    QString drawCommand() const;
    // "Topobase": display models of the window's table for the Topobase (WRITETOTB).
    Q_INVOKABLE void PBTOPOBASE();
    // Asks the Topobase password (each time, never kept) and shows the display-model dialog on
    // the window's table file; an empty answer ends it.
    Q_INVOKABLE void WRITETOTB();
    // Appends the names of the line-type files along AutoCAD's support path to LINETYPES; without
    // an attached AutoCAD only "continuous".
    Q_INVOKABLE void READLINETYPES();
    // Tells the drawing side's catalogue server "OPFSServ.Application" of a saved change:
    // "REFRESHLIST" (a record added, deleted or renamed) calls its REFRESHOBJLIST, "RECORDCHANGE"
    // its NOTIFY with 10. A server that is missing or fails is no concern of the user.
    Q_INVOKABLE void CHKOPFSSERV(const QString& symbol);
    // The help topic "HELPINDEX" of the catalogue's help file.
    Q_INVOKABLE void PBHELP();
    shell::MYHELP* helpDisplay() const { return m_help; }
    // The window's end: stops the tick, lets go of its lists, logs the end. Runs once.
    Q_INVOKABLE void DESTROY();
    // The current profile changed or was renamed: an open window on the current profile's table
    // takes the profile's name into its caption; one on another profile's table is left (after
    // the save question; "Abbrechen" keeps it) and one window opens on the current profile.
    static void FOLLOWCURRENTPROFILE();
    QString caption() const { return m_caption; }

    // ---- shared page state ----
    int LINIENTYP() const { return m_state.LINIENTYP; }
    void setLINIENTYP(int v) { m_state.LINIENTYP = v; }
    int NTOPO() const { return m_state.NTOPO; }
    void setNTOPO(int v) { m_state.NTOPO = v; }
#define ORBI_OBJVERW_FLAG(NAME)                                                                    \
    bool NAME() const { return m_state.NAME; }                                                     \
    void set##NAME(bool v) { m_state.NAME = v; }
    ORBI_OBJVERW_FLAG(LFARBSCHRAFF)
    ORBI_OBJVERW_FLAG(LSWSCHRAFF)
    ORBI_OBJVERW_FLAG(LFARBRS)
    ORBI_OBJVERW_FLAG(LSWRS)
    ORBI_OBJVERW_FLAG(LFARBPO)
    ORBI_OBJVERW_FLAG(LSWPO)
    ORBI_OBJVERW_FLAG(LFARBBS)
    ORBI_OBJVERW_FLAG(LSWBS)
    ORBI_OBJVERW_FLAG(LFARBPS)
    ORBI_OBJVERW_FLAG(LSWPS)
    ORBI_OBJVERW_FLAG(LFARBUS)
    ORBI_OBJVERW_FLAG(LSWUS)
    ORBI_OBJVERW_FLAG(LFARBKO)
    ORBI_OBJVERW_FLAG(LSWKO)
    ORBI_OBJVERW_FLAG(LSWUM)
    ORBI_OBJVERW_FLAG(LFARBUM)
    ORBI_OBJVERW_FLAG(LSWNEUTRAL)
    ORBI_OBJVERW_FLAG(LFARBNEUTRAL)
    ORBI_OBJVERW_FLAG(LNOSYMBOL)
#undef ORBI_OBJVERW_FLAG
    bool BUSY() const { return m_busy; }
    core::MYTABCONTROL* TABCONTROL() const { return TABOBJVERW(); }
    QStringList SUPPORTPATH() const { return m_supportPath; }
    QStringList LINETYPES() const { return m_lineTypes; }

    // AutoCAD's support path (";"-separated) as the window reads it at its start; the default asks
    // AutoCAD through the bridge. Nothing (nullopt) when it could not be read.
    using SupportPathReader = std::function<std::optional<QString>()>;
    static Service<SupportPathReader>& supportPathReader();
    // The line types of the support path's directories; empty, the window reads their ".LIN" files.
    using LineTypeReader = std::function<QStringList(const QStringList& directories)>;
    static Service<LineTypeReader>& lineTypeReader();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPages();
    std::optional<QString> readSupportPathText() const;
    void appendLineTypes(const std::optional<QString>& supportPath);
    // The buttons that follow the record: "&Zeichnen" and "Löschen".
    void checkRecordButtons();
    void setCaptionFromProfile();
    void statusText(const QString& text) const;
    void showProgress(bool on) const;
    void setProgress(int percent) const;
    void letEventsRun() const;
    void serverLost();
    // What became of a save of the current record's edits.
    enum class Saved {
        Yes,  // written
        Kept, // not written, said; the edits and the planner stay on the record
        Gone, // the record was deleted at another workstation: said, the edits dropped
    };
    // Writes the current record's edits through the table. A lock held elsewhere is said in the
    // save box naming the file, a record deleted elsewhere in a box naming the object; an error
    // of the table is said by the error handler, in the words of the save.
    Saved saveToTable();
    // Deletes the current record under its own record lock; a refusal or an error is said, with
    // `outcome` naming what was not done. False when the record is still there. With
    // `goneIsDone` a record another workstation deleted already counts as deleted, unsaid.
    bool deleteRecord(const QString& title, const QString& outcome, bool goneIsDone = false);
    // Whether the table's last call was refused because the record went at another workstation.
    bool recordGone() const;
    // The object the window shows, as the tree names it: code and designation.
    QString shownObject() const;
    OBJVERWPAGE* attachedPage() const;
    // What the planner entered for a number field: the text of the attached page's edit, else
    // the record's value; `control` gets the edit (or nullptr).
    QString enteredNumber(const QString& field, QWidget** control = nullptr) const;
    // A number field's entry that its field has not taken (the table's number fields take no text).
    bool numberEntryPending() const;
    // One pass of CHECKNUMBERS: the fields the attached page shows, or the others.
    bool checkNumbers(bool onAttachedPage);
    void refuseNumber(const catalogue::NUMBERFIELD& field, const QString& entered, QWidget* control);
    void stepTo(bool forward);
    void search(const QStringList& fields);
    // Selects a page's tab by its number and attaches it (the new-record and save commands).
    void selectFirstTab();
    // Marks in the tree the item of the record the table stands on (the root at the table's end),
    // without moving the table.
    void syncTreeToRecord();
    // Builds the tree anew and stays on the current record (the first one when it is gone).
    void rebuildTree();
    // After a command moved the table: the tree marks the form's record.
    void showRecordInTree();

    QList<QIcon> m_treeImages;
    QHash<QString, QTreeWidgetItem*> m_items; // name symbol (upper case) -> item
    PAGESTATE m_state;
    bool m_busy = false;
    bool m_building = false;    // the tree is being rebuilt: its selection events are ours
    bool m_reselecting = false; // a refused selection is being put back
    bool m_constructing = true;
    bool m_destroyed = false;
    bool m_treeRebuild = false;
    bool m_changed = false;
    bool m_keepingTab = false; // a page with a refused entry stays selected
    bool m_treeStale = false; // the table gained or lost a record the tree does not know of yet
    int m_loadedCount = 0;    // the objects the last tree build showed
    int m_currentTab = 1;
    int m_timerId = 0;
    QStringList m_supportPath;
    std::optional<QString> m_supportPathText; // as read at the start, nullopt when unreadable
    QStringList m_lineTypes;
    shell::MYHELP* m_help = nullptr;
    QList<QPointer<OBJVERWPAGE>> m_atabs;
    std::optional<QVariantList> m_copyValues;
    // The record "Neu..." made, until the user saves it or leaves it: "Nein" at the save question
    // takes it out again instead of leaving a record the tree does not show.
    int m_newRecno = 0;
    // Takes it out again under its own record lock; false (said) when that was refused.
    bool dropNewRecord();
    // What the save question does with a record "Neu..." made that nobody saved yet.
    enum class NewRecord {
        Ask,  // it is asked about, and "Nein" takes it out (the record is left)
        Keep, // it is no reason to ask, and "Nein" drops only the edits: a delete asks about it
    };
    bool saveQuestion(NewRecord newRecord);
    // After the save question's save: the tree's item of the record shows what was stored, its
    // code and designation, as after "Übernehmen".
    void treeShowsSaved();
    QString m_caption;
    QString m_shownObject; // code and designation of the record as it was read
};

// Registers the window with the class registry under "WDTAOBJVERW", which the main window's menu
// command "&Aktuelles Profil bearbeiten" opens, together with its pages (REGISTERCATALOGUEPAGES).
void REGISTERCATALOGUEWINDOW();
// Registers the pages the window builds by their class names.
void REGISTERCATALOGUEPAGES();

// The tabs in order: name symbol, caption, page class, tool tip.
struct OBJVERWTAB {
    const char* nameSymbol;
    const char* caption;
    const char* pageClass;
    const char* toolTip;
};
const QList<OBJVERWTAB>& OBJVERWTABS();

} // namespace orbi::catalogue_pages
