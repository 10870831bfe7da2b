#pragma once
// The object profiles: the profile manager window WDTAOBJEKTPROFIL on the profile list
// (DBOBJPROF) with copy, settings, delete and make current, and its name dialog
// WDLGNEUESPROFIL.
//
// The current profile's name is stored in two places, written together whenever a profile is
// made current or the current one is renamed: the registry value "CurrentProfile" under
// HKEY_CURRENT_USER SOFTWARE\Maltrix\Orbiplan\TessaronZelvi and the [System] key "Profil" of
// "Orbiplan.INI". Reading it is maker::STOREDPROFILENAME's business.
#include "core_ui/mydatawindow.h"
#include "platform/ui/dialogbase.h"

#include "platform/base/service.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QListWidget;
class QListWidgetItem;

namespace orbi::maker {
class DBOBJPROF;
}

namespace orbi::catalogue_pages {

// ---- the name dialog ----
class WDLGNEUESPROFIL_VO : public orbi::ui::DialogBase {
    Q_OBJECT
public:
    explicit WDLGNEUESPROFIL_VO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();
};

class WDLGNEUESPROFIL : public WDLGNEUESPROFIL_VO {
    Q_OBJECT
    Q_PROPERTY(QString PROFILNAME READ PROFILNAME WRITE setPROFILNAME)
    Q_PROPERTY(QString PROFILINFO READ PROFILINFO WRITE setPROFILINFO)
public:
    enum Mode { Create = 1, Change = 2 };
    // Mode 1 "Profil erstellen", mode 2 "Profil ändern".
    WDLGNEUESPROFIL(QWidget* owner, int mode);

    QString PROFILNAME() const;
    // The delivered profile keeps its name: writing "Standard" disables the name field.
    void setPROFILNAME(const QString& name);
    QString PROFILINFO() const;
    void setPROFILINFO(const QString& info);

    Q_INVOKABLE void PBOK();
    Q_INVOKABLE void PBABBRUCH();
};

// ---- the profile manager ----
class WDTAOBJEKTPROFIL_VO : public core::MYDATAWINDOW {
    Q_OBJECT
    Q_PROPERTY(QString LSTPROFILE READ LSTPROFILE)
public:
    explicit WDTAOBJEKTPROFIL_VO(QWidget* owner);
    static const orbi::ui::DialogResource& resource();

    // The text of the marked list entry ("" when none is marked).
    QString LSTPROFILE() const;
    QListWidget* list() const { return m_listBox; }

protected:
    QListWidget* m_listBox = nullptr;
};

class WDTAOBJEKTPROFIL : public WDTAOBJEKTPROFIL_VO {
    Q_OBJECT
public:
    explicit WDTAOBJEKTPROFIL(QWidget* owner);
    ~WDTAOBJEKTPROFIL() override;

    Q_INVOKABLE void REFRESHVIEW();
    Q_INVOKABLE void CHKPBLOESCHEN();
    Q_INVOKABLE void PBOK();
    Q_INVOKABLE void PBNEU();
    Q_INVOKABLE void PBLOESCHEN();
    Q_INVOKABLE void PBAKTUELL();
    Q_INVOKABLE void PBEINSTELL();
    Q_INVOKABLE void LISTBOXSELECT();
    Q_INVOKABLE void LISTBOXCLICK();
    Q_INVOKABLE void REFRESHINFOS();
    // "E&xportieren...": the marked profile into a ".OED" file (a table with its memo file, or in
    // the edition "Dravel" as the first choice a ZIP archive of both).
    Q_INVOKABLE void PBEXPORT();
    // "&Importieren...": a new profile from a ".OED" file of either form.
    Q_INVOKABLE void PBIMPORT();
    // Appends a profile record under a free name (a clashing name is extended with digits, each
    // step announced) and returns its table file name; the record is left unsaved. Nothing is
    // appended without a number of the counter (see freeProfileNumber). The window's own copy and
    // import make the table first and enter its record after it (see enterProfile), so that a
    // process ended in between leaves no record without its table.
    Q_INVOKABLE QString APPENDPROFILE(const QString& name, const QString& description);

    // The profile list the window works on (nullptr when it could not be opened).
    maker::DBOBJPROF* profiles() const { return m_profiles.get(); }
    QString currentProfileName() const { return m_currentProfile; }
    // Marks the list entry of that name (as a click would); false when there is none.
    bool markEntry(const QString& name);

    // Who is told the new current profile's table: by default the running catalogue server
    // "OPFSServ.Application" (or a new one) through OPENSERVER; silent when there is none.
    using CatalogueServerNotifier = std::function<void(const QString& tableFile)>;
    static Service<CatalogueServerNotifier>& catalogueServerNotifier();

    // Test seam: called at each step of a new profile's making ("Kopieren..." and
    // "Importieren..."): "reserved" (its name and number drawn, nothing written), "copied" (its
    // table in place, held), "appended" (its record appended, its values not yet saved),
    // "entered" (its record saved), with the profile's table name.
    using ProfileStepHook = std::function<void(const QString& step, const QString& file)>;
    static Service<ProfileStepHook>& profileStepHook();

private:
    void fillList();
    void markCurrentRecord();
    void showInfo();
    QString positionedName() const;
    bool positionOnMarked();
    // The marked list entry: the name shown, its table and the record it was read from.
    struct Entry {
        QString name;
        QString file;
        int recno = 0;
    };
    Entry markedEntry() const;
    // Positions on the entry's record and tells what another workstation did to its profile since
    // the list was filled: "" when it is still that profile (and, with `nameCounts`, under that
    // name), else the sentence that says it was deleted or renamed.
    QString changedElsewhere(const Entry& entry, bool nameCounts = true);
    // Says it in a box titled with the command (and in the log) and fills the list from the table:
    // a renamed profile is marked under its new name, else the current profile.
    void sayChangedElsewhere(const QString& title, const QString& text, const Entry& entry);
    // Positions on the marked profile for a command titled `title`; false when it was renamed or
    // deleted elsewhere, which is said and shown.
    bool positionForCommand(const QString& title);
    // The number of a new profile, whose table it names; 0 when there is none. A counter that
    // could not give one has been said by the error handler's box, and inside a recovery section
    // the command ends with that error (the table action of "Kopieren..." and "Importieren...").
    qint64 freeProfileNumber();
    // A new profile before anything of it is written: its free name (a clashing one extended with
    // digits, each step announced) and its number, which names its table.
    struct NewProfile {
        QString name;
        QString file;
        qint64 number = 0;
    };
    // Nothing when the counter gives no number (said by the handler's box inside a recovery
    // section) or no number is free.
    std::optional<NewProfile> reserveProfile(const QString& name);
    void storeCurrentProfile(const QString& name);
    // Copies a catalogue table (host path) into the new profile's table `target`; nothing when the
    // copy succeeded, else why not (the engine's error, naming the file). The new table is held
    // alone through `held` from before it is in place until the caller closes it: another
    // workstation's start does not take it for a table nobody names. Files of the target that a
    // failed copy left are removed.
    std::optional<xbase::Error> copyIntoProfile(const QString& sourceHost, const QString& target, xbase::File& held);
    // Enters the record of a new profile whose table is in place (and held): appended with its
    // values and saved at once. Refused or failed, the appended record goes again, then the table,
    // and then the box says why (the handler's box for an error of the table); false.
    bool enterProfile(const NewProfile& profile, const QString& description, const QString& title);
    // The files of a new profile's table that is no profile (its record was not entered).
    void removeProfileTable(const QString& file);

    std::unique_ptr<maker::DBOBJPROF> m_profiles;
    QString m_currentProfile;
};

// Stores the name of the current profile in both places (INI first, then registry).
void STORECURRENTPROFILE(const QString& name);

// Registers the window class "WDTAOBJEKTPROFIL" that the main window's command
// "&Objektprofile verwalten" opens.
void REGISTERPROFILEMANAGER();

} // namespace orbi::catalogue_pages
