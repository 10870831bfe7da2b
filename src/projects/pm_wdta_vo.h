#pragma once
// The layouts of the project window (module PM_wdta_VO): the window WDTAPM_VO with its tab control
// and the information page TAB_INFO, the first page, which edits the window's project record.
// The page's commands live with the project window (module PM).
#include "core_ui/mydatawindow.h"
#include "platform/ui/formstretch.h"
#include "platform/ui/scrollingform.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace orbi::core {
class MYTABCONTROL;
class PM_DB;
} // namespace orbi::core

namespace orbi::shell {

class TAB_INFO;

// The project window's layout: a tab control over the whole window, on the window's own project
// table object (a new PM_DB unless a table is given).
class WDTAPM_VO : public core::MYDATAWINDOW {
    Q_OBJECT
public:
    explicit WDTAPM_VO(QWidget* owner, core::PM_DB* table = nullptr);
    ~WDTAPM_VO() override;
    static const orbi::ui::DialogResource& resource();

    core::MYTABCONTROL* TAB_PROJEKTE() const { return m_tabs; }
    TAB_INFO* infoPage() const { return m_info; }
    // The project table object the window and its information page work on.
    core::PM_DB* projectTable() const { return m_table; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    core::MYTABCONTROL* m_tabs = nullptr;
    QPointer<TAB_INFO> m_info;
    core::PM_DB* m_table = nullptr;
    std::unique_ptr<core::PM_DB> m_ownTable; // when no table was handed over
    std::unique_ptr<orbi::ui::ScrollingForm> m_scrolling;
};

// The information page: the project's name (editable), its six directories and the dates of
// creation and last change (read-only), and the free description (editable). Directories change
// only through the buttons.
class TAB_INFO : public core::MYDATAWINDOW {
    Q_OBJECT
    Q_PROPERTY(QVariant INFO READ INFO WRITE setINFO)
    Q_PROPERTY(QVariant FIRSTTIME READ FIRSTTIME WRITE setFIRSTTIME)
    Q_PROPERTY(QVariant FIRSTWRITE READ FIRSTWRITE WRITE setFIRSTWRITE)
    Q_PROPERTY(QVariant LASTTIME READ LASTTIME WRITE setLASTTIME)
    Q_PROPERTY(QVariant LASTWRITE READ LASTWRITE WRITE setLASTWRITE)
    Q_PROPERTY(QVariant Z_PFAD READ Z_PFAD WRITE setZ_PFAD)
    Q_PROPERTY(QVariant T_PFAD READ T_PFAD WRITE setT_PFAD)
    Q_PROPERTY(QVariant R_PFAD READ R_PFAD WRITE setR_PFAD)
    Q_PROPERTY(QVariant K_PFAD READ K_PFAD WRITE setK_PFAD)
    Q_PROPERTY(QVariant S_PFAD READ S_PFAD WRITE setS_PFAD)
    Q_PROPERTY(QVariant M_PFAD READ M_PFAD WRITE setM_PFAD)
    Q_PROPERTY(QVariant P_NAME READ P_NAME WRITE setP_NAME)
public:
    // On the owner's table unless one is given.
    TAB_INFO(QWidget* owner, int extra = 0, core::DataServer* table = nullptr);
    static const orbi::ui::DialogResource& resource();

    // ---- the commands (module PM) ----
    // Saves the record (the description), then switches its button off.
    Q_INVOKABLE void PB_CHANGEINFO();
    // Asks before the directories are saved, and offers to close the project afterwards.
    Q_INVOKABLE void PB_CHANGE();
    // An edit of a bound field switches the save button of its group on.
    void EDITCHANGE(const QString& field);
    // Both save buttons off (the page's construction ends here).
    Q_INVOKABLE void POSTINIT();
    // All six directories to another drive, or under another base folder; saved at once.
    Q_INVOKABLE void PBCHANGEDRIVE();
    Q_INVOKABLE void PBCHANGEDIR();
    // One directory from the folder chooser, pending until a save.
    Q_INVOKABLE void PBSUCHEZ_PFAD();
    Q_INVOKABLE void PBSUCHER_PFAD();
    Q_INVOKABLE void PBSUCHES_PFAD();
    Q_INVOKABLE void PBSUCHET_PFAD();
    Q_INVOKABLE void PBSUCHEK_PFAD();
    Q_INVOKABLE void PBSUCHEM_PFAD();

    // The record's fields by name.
#define ORBI_TAB_INFO_FIELD(FIELD)                                                                 \
    QVariant FIELD() const { return fieldValue(QStringLiteral(#FIELD)); }                          \
    void set##FIELD(const QVariant& value) { setFieldValue(QStringLiteral(#FIELD), value); }
    ORBI_TAB_INFO_FIELD(INFO)
    ORBI_TAB_INFO_FIELD(FIRSTTIME)
    ORBI_TAB_INFO_FIELD(FIRSTWRITE)
    ORBI_TAB_INFO_FIELD(LASTTIME)
    ORBI_TAB_INFO_FIELD(LASTWRITE)
    ORBI_TAB_INFO_FIELD(Z_PFAD)
    ORBI_TAB_INFO_FIELD(T_PFAD)
    ORBI_TAB_INFO_FIELD(R_PFAD)
    ORBI_TAB_INFO_FIELD(K_PFAD)
    ORBI_TAB_INFO_FIELD(S_PFAD)
    ORBI_TAB_INFO_FIELD(M_PFAD)
    ORBI_TAB_INFO_FIELD(P_NAME)
#undef ORBI_TAB_INFO_FIELD

    // Saves the record. A changed project name must not be blank nor the name of another
    // project; a refused name is reported and nothing is saved. A saved new name is taken over
    // by the window's caption and the main window's bookkeeping.
    enum class Saved {
        Yes,
        Refused,     // reported; the edits stay pending, so that the planner can mend and save again
        ProjectGone, // the project was deleted elsewhere: reported, the edits dropped, the page
                     // shows the record as it was
    };
    Saved saveRecord();
    bool saveRecordChecked() { return saveRecord() == Saved::Yes; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A larger window widens the directory fields (half of the extra width) and the description
    // (the other half and all of the extra height); the buttons keep to their edges.
    void resizeEvent(QResizeEvent* event) override;

private:
    QVariant fieldValue(const QString& field) const;
    void setFieldValue(const QString& field, const QVariant& value);
    void chooseDirectory(const QString& field);
    // Writes the six directories by a rule, saves and shows them.
    void rewriteDirectories(const std::function<QString(const QString& value)>& rule);
    void setSaveButton(const QString& name, bool on);
    // The window's title follows the name the record holds (a rename at another workstation),
    // and so does the main window's bookkeeping; true when it changed from shownName.
    bool followStoredName(const QString& shownName);

    orbi::ui::FormStretch m_stretch;
};

} // namespace orbi::shell
