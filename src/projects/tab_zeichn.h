#pragma once
// The drawings page of the project window (module TAB_Zeichn): the files of the project's
// drawings directory that match the chosen type, in four views; the preview of the selected DWG
// file; the notes kept per drawing in the drawing-notes table (one general note and one per
// modification date of the file); deleting a drawing, copying drawings in by the file dialog or
// by dropping them on the page; and, towards AutoCAD, opening a drawing by its type, creating a
// new one from the template, attaching it in AutoCAD Map and the road to its balance window.
//
// The work on files and on the notes table is in drawingfiles.h and pmfiles.h.
//
// The note field belongs to the record it was filled from: what is typed is saved to that record
// when the field loses the focus, before another note is shown and before the page goes, whatever
// the list or the table did in between. Rebuilding the lists never re-reads the note, never
// moves the table under the note and never takes the focus from the note field.
#include "core_ui/mydatawindow.h"
#include "platform/preview/drawingpreview.h"
#include "platform/ui/formstretch.h"
#include "projects/pmfilelist.h"

#include <QDate>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QTreeWidgetItem;

namespace orbi::maker {
class DBZEICHN;
}
namespace orbi::ui {
class ListView;
}

namespace orbi::shell {

class PM_MENU;

// The drawings page's file list (the list all list pages share).
using DRAWINGFILELIST = PMFILELIST;

// The page's layout: the controls and the page's own notes table.
class TAB_ZEICHNUNGEN : public core::MYDATAWINDOW {
    Q_OBJECT
    Q_PROPERTY(QString CB_TYP READ cbTyp WRITE setCbTyp)
    Q_PROPERTY(QString RBG_ANSICHT READ rbgAnsicht WRITE setRbgAnsicht)
    Q_PROPERTY(QString ZINFO READ zinfoText WRITE setZinfoText)
    Q_PROPERTY(bool CHKVORANSICHT READ chkVoransicht WRITE setChkVoransicht)
    Q_PROPERTY(QString RBGDETAIL READ rbgDetail WRITE setRbgDetail)
    Q_PROPERTY(QString OCXPREVIEW READ ocxPreview WRITE setOcxPreview)
public:
    // On its own notes table (a new DBZEICHN unless one is given; the page owns it).
    TAB_ZEICHNUNGEN(QWidget* owner, int id = 0, maker::DBZEICHN* server = nullptr);
    ~TAB_ZEICHNUNGEN() override;
    static const orbi::ui::DialogResource& resource();

    QString cbTyp() const;
    void setCbTyp(const QString& text);
    // The value of the view group, "1" to "4"; "" when no button is pressed.
    QString rbgAnsicht() const;
    void setRbgAnsicht(const QString& value);
    QString zinfoText() const;
    void setZinfoText(const QString& text);
    bool chkVoransicht() const;
    void setChkVoransicht(bool on);
    // The value of the note group, "1" or "2"; "" when no button is pressed (any other value
    // presses none).
    QString rbgDetail() const;
    void setRbgDetail(const QString& value);
    // The file the preview shows.
    QString ocxPreview() const;
    void setOcxPreview(const QString& file);

    maker::DBZEICHN* notesTable() const { return m_notes; }
    PMFILELIST* fileList() const { return m_files; }
    orbi::ui::ListView* dateList() const { return m_dates; }
    // The preview control, nullptr when it could not be created.
    preview::AUTOCADDWGTHUMBNAIL* previewControl() const { return m_preview; }

protected:
    // A larger window gives the file list the extra room; the drawing information and the
    // buttons keep to the right edge, the note field takes the extra height.
    void resizeEvent(QResizeEvent* event) override;

    PMFILELIST* m_files = nullptr;
    orbi::ui::ListView* m_dates = nullptr;
    QPointer<preview::AUTOCADDWGTHUMBNAIL> m_preview;
    maker::DBZEICHN* m_notes = nullptr;
    orbi::ui::FormStretch m_stretch;

private:
    void setGroupValue(const QStringList& buttons, const QString& value);
    QString groupValue(const QStringList& buttons) const;
};

class TAB_ZEICHN : public TAB_ZEICHNUNGEN {
    Q_OBJECT
    Q_PROPERTY(QString PFAD READ PFAD WRITE setPFAD)
    Q_PROPERTY(QString TYP READ TYP WRITE setTYP)
    Q_PROPERTY(int ICONINDEX READ ICONINDEX WRITE setICONINDEX)
    Q_PROPERTY(QString STARTDATEI READ STARTDATEI WRITE setSTARTDATEI)
    Q_PROPERTY(QList<QIcon> IMAGELIST READ IMAGELIST WRITE setIMAGELIST)
    Q_PROPERTY(QString CAKTNAME READ CAKTNAME)
public:
    // owner: the project window; id and the language library are taken for the callers' sake.
    explicit TAB_ZEICHN(QWidget* owner, int id = 0, const QString& languageLib = QString());
    ~TAB_ZEICHN() override;

    QString PFAD() const { return m_pfad; }
    void setPFAD(const QString& path) { m_pfad = path; }
    QString TYP() const { return m_typ; }
    // Also puts the mask as the type box's text.
    void setTYP(const QString& mask);
    int ICONINDEX() const { return m_iconIndex; }
    void setICONINDEX(int index) { m_iconIndex = qBound(0, index, 255); }
    QString STARTDATEI() const { return m_startDatei; }
    void setSTARTDATEI(const QString& file) { m_startDatei = file; }
    QList<QIcon> IMAGELIST() const { return m_images; }
    void setIMAGELIST(const QList<QIcon>& images) { m_images = images; }
    QString CAKTNAME() const { return m_aktName; }
    // The note mode: 1 per date, 2 general, 0 none chosen yet.
    int NDETAILINFO() const { return m_detailInfo; }
    bool LVORANSICHT() const { return m_vorAnsicht; }
    bool LOCXVORANSICHT() const { return m_preview != nullptr; }
    // The record the note field shows and saves to; 0 when it shows none.
    int noteRecord() const { return m_noteRecno; }
    int NUEBERSICHTSATZ() const { return m_uebersichtSatz; }

    Q_INVOKABLE void CREATELISTVIEWCOLUMNS();
    Q_INVOKABLE void CREATELISTVIEWITEMS();
    Q_INVOKABLE void SETPATHS();
    // Re-reads the paths, rebuilds the file list and synchronises the notes (when the page is
    // shown and after every change of the directory the page makes itself).
    Q_INVOKABLE void REFRESHPAGE();
    Q_INVOKABLE void REFRESHDWGINFO();
    Q_INVOKABLE void REFRESHLVDATUM();
    Q_INVOKABLE void SHOWVORANSICHT();

    Q_INVOKABLE void VIEWICONS();
    Q_INVOKABLE void VIEWSMALLICONS();
    Q_INVOKABLE void VIEWLIST();
    Q_INVOKABLE void VIEWDETAIL();
    Q_INVOKABLE void MODIFYVIEW();

    // A click on a button of the page by its name (view buttons, preview box, note buttons).
    Q_INVOKABLE void BUTTONCLICK(const QString& name);
    // A new type in the type box.
    Q_INVOKABLE void LISTBOXSELECT();
    // Chooses a file of the list as a click does ("" = a click beside the items).
    Q_INVOKABLE void SELECTFILE(const QString& name);
    // Chooses a date of the date list as a click does (its row).
    Q_INVOKABLE void SELECTDATE(int row);
    // Saves a typed note to its record now (the note field lost the focus).
    Q_INVOKABLE void SAVENOTE();

    Q_INVOKABLE void PB_BEARBEITEN();
    Q_INVOKABLE void PB_NEU();
    Q_INVOKABLE void PBZUORDNEN();
    Q_INVOKABLE void PBFLAECHE();
    Q_INVOKABLE void LOADRASTER();
    Q_INVOKABLE void PB_LOESCHEN();
    Q_INVOKABLE void LOADDWG();
    // Copies the files (virtual or host paths) into the drawings directory; the number copied.
    Q_INVOKABLE int IMPORTDWG(const QStringList& files);
    // Files dropped on the page: copied in as IMPORTDWG does; what is no local file is reported.
    Q_INVOKABLE int DROP(const QList<QUrl>& urls);

    // The context menu of the file list (built on first use).
    PM_MENU* contextMenu();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString zPfad() const; // the owner's drawings directory, trimmed
    QString drawingDirectory();
    qint64 projectNumber() const;
    void setButtonEnabled(const QString& name, bool on);
    void applyTypeButtons(bool fromShow);
    // Presses the view's button and shows the view.
    void showView(int view);
    void showNote(int recno);
    // The grey text of the empty note field for the note of that record (0: none chosen).
    QString noteHint(int recno) const;
    void restrictNotes(const QString& prefix);
    QString balanceTableOf(const QString& name) const;
    void updateDeleteItem();

    QString m_pfad;
    QString m_typ;
    int m_iconIndex = 0;
    QString m_startDatei;
    QList<QIcon> m_images;
    QString m_zPfad, m_sPfad;
    bool m_hasItem = false; // OAKTITEM set
    QString m_aktName;      // CAKTNAME
    bool m_vorAnsicht = false;
    int m_detailInfo = 0;
    int m_uebersichtSatz = 0;
    int m_noteRecno = 0;
    QString m_noteKey; // the key of the drawing whose note the field shows
    bool m_noteDirty = false;
    bool m_closing = false; // the page goes: a note not saved is said, nothing shown anew
    bool m_loadingNote = false;
    QPointer<PM_MENU> m_menu;
};

// Registers the drawings page with the class registry ("TAB_ZEICHN") and the notes table's
// check with the project opening.
void REGISTERDRAWINGSPAGE();

} // namespace orbi::shell
