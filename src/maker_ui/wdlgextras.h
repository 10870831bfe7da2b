#pragma once
// The maker's settings dialog "Voreinstellungen": five pages (general, AutoCAD, Topobase,
// directories, add-ons) on which a user sets every "Extras" registry value and every key of
// "Orbiplan.INI" that the program reads, and the update server of the service-pack check.
//
// Where each setting lives:
//   HKEY_CURRENT_USER SOFTWARE\Maltrix\Orbiplan\TessaronZelvi\Extras
//     "Language" (DEUTSCH, ENGLISH, ITALIANO, FRANCAIS), "Allgemein-EditFont" ("1" none, "2"
//     Courier, "3" the INI font), "Allgemein-Beenden_Bestätigen" (number), "Allgemein-Größe_Merken"
//     ("0" / "1"), "Allgemein-ACADEnde_Bestätigen" (number), "ACAD-Profil", "ACAD-Prototyp",
//     "PROJEKT_PFAD", "Zusatz-Rasterladen" (number), "Zusatz-Rasterprogramm", "Zusatz-CADOverlay",
//     "Zusatz-CADRaster", and the update server's "Update-Server" and "Update-Benutzer"
//   HKEY_CURRENT_USER SOFTWARE\Maltrix\Orbiplan\TessaronZelvi
//     "ShowAcadOnStartup" (number), "CurrentProfile" (kept equal to [System] "Profil")
//   "Orbiplan.INI" of the work directory (the OINI object of the named-value store, else
//   CDBKPATH + "Orbiplan.INI")
//     [System] "Logging", "ACADVERSION", "LoadMap", "Profil"; [ACAD] "Profil", "Prototyp";
//     [Fonts] "EditFont"; [Verzeichnisse] "AutoCAD", "SICAD"
//   The update server's password: a file readable by the user alone (mode 0600) in the user's
//   configuration folder, beside the registry of the current user. It is never written to the
//   registry, never logged and never shown: the dialog's field stays empty and masked, and only
//   what the user types replaces the stored password.
//
// Only settings the user changed are written; values the dialog does not know stay as they are.
#include "maker/registry_functions.h"
#include "platform/ui/dialogbase.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

class QTabWidget;

namespace orbi::maker {

class INIFILESPEC;

// ---- the update server --------------------------------------------------------------------------
struct UpdateServer {
    QString host;
    QString user;
    QString password;
    // The password travels only over TLS, unless this server is explicitly allowed to take it in
    // plain FTP (the value "Update-Unverschluesselt" = "1").
    bool allowPlain = false;
    bool isComplete() const { return !host.isEmpty() && !user.isEmpty(); }
};
// The stored settings; each is empty while nobody has set it (there are no built-in values).
UpdateServer READUPDATESERVER();
// Host path of the password file.
QString UPDATEPASSWORDFILE();
// Stores the password (replacing the stored one) in the password file with mode 0600; an empty
// password removes the file. False, with the reason in *error, when it could not be written.
bool WRITEUPDATEPASSWORD(const QString& password, QString* error = nullptr);

// ---- project folders ----------------------------------------------------------------------------
// The project table keeps each directory of a project in 200 characters, with its backslash.
inline constexpr int kProjectDirectoryWidth = 200;
// What stands against a folder for a project, in German for the planner; empty when nothing does:
// a drive this computer does not have, a path longer than the project table keeps, or a folder
// name longer than a file system takes. `room` characters are kept free for what a new project
// adds below the folder (its name and its subfolders).
QString PROJECTFOLDERPROBLEM(const QString& folder, int room = 0);

// ---- the dialog ---------------------------------------------------------------------------------
class WDLGEXTRAS : public orbi::ui::DialogBase {
    Q_OBJECT
public:
    // Page names, in tab order.
    static inline const QString kPageGeneral = QStringLiteral("Allgemein");
    static inline const QString kPageAutoCAD = QStringLiteral("AutoCAD");
    static inline const QString kPageTopobase = QStringLiteral("Topobase");
    static inline const QString kPageDirectories = QStringLiteral("Verzeichnisse");
    static inline const QString kPageAddOns = QStringLiteral("Zusatzprogramme");

    // Built with the owner; the settings are read at once.
    explicit WDLGEXTRAS(QWidget* owner = nullptr);
    ~WDLGEXTRAS() override;

    static const orbi::ui::DialogResource& resource();
    // The layouts of the pages, in tab order.
    static QList<orbi::ui::DialogResource> pageResources();

    // Shows the dialog modally. The show value of the original's callers (3) has no effect on a
    // dialog of fixed size; the dialog opens on its first page unless SETPAGE chose another.
    Q_INVOKABLE int SHOW(int showState = 0);
    // Selects a page by name (without regard to case); false when there is none.
    Q_INVOKABLE bool SETPAGE(const QString& pageName);
    QString currentPage() const;
    QTabWidget* tabs() const { return m_tabs; }

    // Reads every setting into the controls.
    Q_INVOKABLE void LOADSETTINGS();
    // Writes the settings the user changed; false (with a box) when a write failed.
    Q_INVOKABLE bool SAVESETTINGS();

    // The INI file the dialog reads and writes (virtual path).
    QString iniFile() const;

    // Buttons.
    Q_INVOKABLE void PB_OK();
    Q_INVOKABLE void PB_ABBRECHEN();
    Q_INVOKABLE void PB_UEBERNEHMEN();
    Q_INVOKABLE void PB_PROTOTYP();
    Q_INVOKABLE void PB_INIPROTOTYP();
    Q_INVOKABLE void PB_PROJEKTPFAD();
    Q_INVOKABLE void PB_ACADPFAD();
    Q_INVOKABLE void PB_SICAD();
    Q_INVOKABLE void PB_CADOVERLAY();
    Q_INVOKABLE void PB_CADRASTER();
    // The edit-font choice switches the font fields on and off.
    Q_INVOKABLE void RB_FONT1();
    Q_INVOKABLE void RB_FONT2();
    Q_INVOKABLE void RB_FONT3();

private:
    struct Setting;
    void buildPages();
    QWidget* buildPage(const orbi::ui::DialogResource& page);
    QVariant controlValue(const QString& control) const;
    void setControlValue(const QString& control, const QVariant& value);
    QString editFontChoice() const;
    void updateFontFields();
    // Lets the user pick a file for the edit control of that name; keeps its text on cancel.
    void chooseFileInto(const char16_t* edit, const QString& title, const QString& pattern,
                        const QString& description);
    QString chooseFile(const QString& title, const QString& current, const QString& pattern,
                       const QString& description);
    INIFILESPEC* ini() const;

    QTabWidget* m_tabs = nullptr;
    QHash<QString, QWidget*> m_pages; // upper-case page name
    mutable std::unique_ptr<INIFILESPEC> m_ownIni;
    QHash<QString, QVariant> m_loaded; // control name -> value as read
};

} // namespace orbi::maker
