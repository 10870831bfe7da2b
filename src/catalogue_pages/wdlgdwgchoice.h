#pragma once
// The block chooser "Datei für Block wählen...": the drawing files (".DWG") of a list of
// directories (the catalogue window's AutoCAD support path) in a list sorted by name, beside a
// three-by-three grid of drawing previews that pages through the list nine files at a time with
// its scroll bar. The pages that ask for a block open it modally and store its DWG, the chosen
// file's bare block name; an empty DWG (cancelled, nothing chosen) changes nothing.
//
// Other pages reach it by its class name: createWindowClass("WDLGDWGCHOICE", owner,
// {QStringList directories}), then SHOW (modal) or ui::execModal, then the property DWG.
#include "core_ui/mydatawindow.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QGroupBox;
class QLabel;
class QScrollBar;
class QTreeWidgetItem;

namespace orbi::preview {
class AUTOCADDWGTHUMBNAIL;
}
namespace orbi::ui {
class ListView;
}

namespace orbi::catalogue_pages {

// The first directory of the list that holds the file, as the list spells it; "" when none does.
// "." and the extension are appended to the name unless it ends in them already (without regard
// to case). Directories are completed with the current drive and a trailing backslash to look.
QString GETFILEPATH(const QStringList& directories, const QString& fileName, const QString& extension);

// Where every page finds the drawing of a block along the support path: the completed directory,
// the name and ".DWG"; "" when no directory holds it or the text is no bare block name (a folder,
// a drive or ".." in it), so a preview never shows a drawing found anywhere else. The name is
// taken without its trailing blanks; leading blanks stay (and normally find nothing).
QString BLOCKFILE(const QStringList& directories, const QString& blockName);

// One drawing file of the chooser's list.
struct DWGENTRY {
    QString fileName;  // as the directory lists it
    QString directory; // as the caller passed it
    QString folder;    // the directory completed with drive and trailing backslash
    QString path() const { return folder + fileName; }
};
// The ".DWG" files of the directories, sorted by the upper-cased file name; a name found in
// several directories keeps the order of the directories. A directory named twice is listed once.
QList<DWGENTRY> DWGFILES(const QStringList& directories);

inline constexpr int kDwgGridSize = 9;

class WDLGDWGCHOICE_VO : public core::MYDIALOGWINDOW {
    Q_OBJECT
public:
    explicit WDLGDWGCHOICE_VO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
};

class WDLGDWGCHOICE : public WDLGDWGCHOICE_VO {
    Q_OBJECT
    Q_PROPERTY(QString DWG READ DWG)
public:
    WDLGDWGCHOICE(QWidget* owner, const QStringList& directories);
    ~WDLGDWGCHOICE() override;

    // Runs the dialog modally; 1 after "OK", 2 after "Abbrechen", 0 when it could not show its
    // previews and ended at once.
    Q_INVOKABLE int SHOW();
    // The chosen file's name after its last backslash, upper case, without a final ".DWG"; empty
    // when nothing was chosen or the dialog was cancelled.
    QString DWG() const;

    Q_INVOKABLE void PBOK();
    Q_INVOKABLE void PBABBRUCH();
    Q_INVOKABLE void OCXDWG1CLICK() { thumbnailClicked(1); }
    Q_INVOKABLE void OCXDWG2CLICK() { thumbnailClicked(2); }
    Q_INVOKABLE void OCXDWG3CLICK() { thumbnailClicked(3); }
    Q_INVOKABLE void OCXDWG4CLICK() { thumbnailClicked(4); }
    Q_INVOKABLE void OCXDWG5CLICK() { thumbnailClicked(5); }
    Q_INVOKABLE void OCXDWG6CLICK() { thumbnailClicked(6); }
    Q_INVOKABLE void OCXDWG7CLICK() { thumbnailClicked(7); }
    Q_INVOKABLE void OCXDWG8CLICK() { thumbnailClicked(8); }
    Q_INVOKABLE void OCXDWG9CLICK() { thumbnailClicked(9); }
    // The scroll bar moved: the page from its position on.
    void VERTICALSCROLL();
    // Shows the nine entries from the page start on; past the end the thumbnails are empty.
    void SHOWPREVIEW();
    void BUILDLISTVIEWCOLUMNS();
    void BUILDLISTVIEWITEMS();
    // A list item was pressed: it becomes the chosen file and the first thumbnail.
    void LISTVIEWMOUSEBUTTONDOWN(QTreeWidgetItem* item);
    void HIDEGROUPBOX();
    // Marks the chosen file's item in the list and scrolls it into view.
    void SELECTINLISTVIEW();

    // What the dialog holds, for its callers' tests and the benchmark.
    const QList<DWGENTRY>& entries() const { return m_entries; }
    QString chosenFile() const { return m_chosen; }
    int pageStart() const;
    void setPageStart(int position);
    preview::AUTOCADDWGTHUMBNAIL* thumbnail(int n) const;
    QGroupBox* frame(int n) const;
    ui::ListView* listView() const { return m_list; }
    QScrollBar* scrollBar() const { return m_scroll; }
    bool failed() const { return m_failed; }

public Q_SLOTS:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool createThumbnails();
    void thumbnailClicked(int n);

    QList<DWGENTRY> m_entries;
    QString m_chosen;
    int m_chosenEntry = 0; // the entry number of a thumbnail's choice, 0 when unknown
    bool m_failed = false;
    bool m_selecting = false;
    ui::ListView* m_list = nullptr;
    QScrollBar* m_scroll = nullptr;
    QList<preview::AUTOCADDWGTHUMBNAIL*> m_thumbnails;
    QList<QGroupBox*> m_frames;
    QList<QLabel*> m_names;
};

// Shows the block chooser over the directories and returns its DWG (empty when nothing was
// chosen).
QString DWGSEARCH(QWidget* owner, const QStringList& directories);

// Registers "WDLGDWGCHOICE" with the class registry: (owner, {QStringList directories}).
void REGISTERBLOCKCHOOSER();

} // namespace orbi::catalogue_pages
