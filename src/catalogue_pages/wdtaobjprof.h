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

#include <QString>

#include <functional>
#include <memory>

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
    // Appends a profile record under a free name (a clashing name is extended with digits, each
    // step announced) and returns its table file name; the record is left unsaved.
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

private:
    void fillList();
    void markCurrentRecord();
    void showInfo();
    QString positionedName() const;
    bool positionOnMarked();
    qint64 freeProfileNumber();
    void storeCurrentProfile(const QString& name);

    std::unique_ptr<maker::DBOBJPROF> m_profiles;
    QString m_currentProfile;
};

// Stores the name of the current profile in both places (INI first, then registry).
void STORECURRENTPROFILE(const QString& name);

// Registers the window class "WDTAOBJEKTPROFIL" that the main window's command
// "&Objektprofile verwalten" opens.
void REGISTERPROFILEMANAGER();

} // namespace orbi::catalogue_pages
