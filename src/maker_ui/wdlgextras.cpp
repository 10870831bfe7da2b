/*
 * Shows a tabbed settings dialog, fills it from the registry, Orbiplan.INI and a password file,
 * and writes back what the user changed. The table kSettings ties controls to stored values, and
 * LOADSETTINGS and SAVESETTINGS both walk it; language, font and password are handled apart from
 * it. Values placed through setControlValue are also recorded in m_loaded, and saving compares the
 * controls with that record, so untouched table settings are not rewritten. The pages must exist
 * before the settings are loaded, because controls are looked up by name. The functions for the
 * update server and the project folder check stand outside the class and need no dialog.
 */
#include "maker_ui/wdlgextras.h"

#include "maker/globals_store.h"
#include "maker/inifilespec.h"
#include "maker/registry_functions.h"

#include "platform/ui/controls.h"
#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTabWidget>

namespace orbi::maker {

using namespace orbi::ui;

// ---- the update server --------------------------------------------------------------------------

namespace {

const QString kCU = QStringLiteral("CU");
// These three names also appear in kSettings, where the dialog saves them. A name changed in one
// place only would make READUPDATESERVER read a value the dialog no longer writes.
const QString kUpdateHost = QStringLiteral("Update-Server");
const QString kUpdateUser = QStringLiteral("Update-Benutzer");
const QString kUpdatePlain = QStringLiteral("Update-Unverschluesselt");

// GenericConfigLocation is shared by all of the user's programs, hence the subfolder of its own.
// WRITEUPDATEPASSWORD creates this same folder before it writes.
QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Maltrix/TessaronZelvi");
}

} // namespace

// The password has a file to itself, apart from host and user in the registry, so owner-only
// permissions can be set on it. LOADSETTINGS takes the mere existence of the file as the sign that
// a password is stored.
QString UPDATEPASSWORDFILE() { return configFolder() + QStringLiteral("/update-password"); }

// Host and user come from the registry and are trimmed. A password file that is absent or cannot
// be opened is not reported: the password then stays as UpdateServer initialises it.
UpdateServer READUPDATESERVER()
{
    UpdateServer s;
    s.host = RegistryReadString(kCU, kExtrasKey, kUpdateHost).trimmed();
    s.user = RegistryReadString(kCU, kExtrasKey, kUpdateUser).trimmed();
    // The same rule as Kind::OptIn: only the text "1" allows a plain connection, so a missing or
    // odd value such as "yes" keeps it off.
    s.allowPlain = RegistryReadString(kCU, kExtrasKey, kUpdatePlain).trimmed() == QLatin1String("1");
    QFile f(UPDATEPASSWORDFILE());
    if (f.open(QIODevice::ReadOnly)) {
        // A file that others may read is first made private again.
        const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                            QFileDevice::WriteOther;
        if (f.permissions() & others)
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The whole file is the password and nothing is trimmed. A line break added with a text
        // editor would become part of it; WRITEUPDATEPASSWORD writes none.
        s.password = QString::fromUtf8(f.readAll());
    }
    return s;
}

// An empty password means delete the stored one. The error pointer may be null, and its text is
// set only when the result is false.
bool WRITEUPDATEPASSWORD(const QString& password, QString* error)
{
    const QString path = UPDATEPASSWORDFILE();
    if (password.isEmpty()) {
        // Nothing to delete counts as success, so clearing the password twice does no harm.
        if (QFile::exists(path) && !QFile::remove(path)) {
            if (error)
                *error = QStringLiteral("%1 kann nicht gelöscht werden").arg(path);
            return false;
        }
        return true;
    }
    // QSaveFile does not create folders, so on a fresh account the open below would fail without
    // this. mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(configFolder())) {
        if (error)
            *error = QStringLiteral("%1 kann nicht angelegt werden").arg(configFolder());
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a
    // failure on the way leaves the previous password intact. The result of write() needs no test
    // of its own: after a write error commit() returns false.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Private before the first byte is written.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(password.toUtf8());
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

// ---- the settings -------------------------------------------------------------------------------

namespace {

// Extras and Product are two registry keys, told apart by registryKey(); Ini is the file that
// ini() returns.
enum class Store { Extras, Product, Ini };
// The kind rules both directions. The check box kinds all save 1 or 0 but read other contents
// differently: empty text is off for Flag, on for FlagText and off for OptIn, while a "2" is on
// for the first two and off for OptIn. Changing a row's kind therefore changes what users without
// a stored value get.
enum class Kind {
    Text,      // an edit or editable combo: the text as it stands
    Flag,      // a check box stored as the number 1 / 0
    FlagText,  // a check box stored as the text "1" / "0"; missing means on
    OptIn,     // a check box stored as the text "1" / "0"; only "1" means on
};

// One row of the table. The control name must be that of a control on one of the pages. The texts
// are UTF-8, since some value names contain umlauts, and have to be converted with fromUtf8. The
// section stays empty for registry rows.
struct SimpleSetting {
    const char* control;
    Store store;
    const char* section; // INI section
    const char* name;    // registry value or INI key
    Kind kind;
};

// Every setting that maps one control to one stored value.
const SimpleSetting kSettings[] = {
    {"CHK_BEENDEN", Store::Extras, "", "Allgemein-Beenden_Bestätigen", Kind::Flag},
    {"CHK_GROESSE", Store::Extras, "", "Allgemein-Größe_Merken", Kind::FlagText},
    {"CHK_ACADENDE", Store::Extras, "", "Allgemein-ACADEnde_Bestätigen", Kind::Flag},
    {"CHK_LOGGING", Store::Ini, "System", "Logging", Kind::Flag},
    {"SLE_UPDATESERVER", Store::Extras, "", "Update-Server", Kind::Text},
    {"SLE_UPDATEBENUTZER", Store::Extras, "", "Update-Benutzer", Kind::Text},
    {"CHK_UPDATEUNVERSCHLUESSELT", Store::Extras, "", "Update-Unverschluesselt", Kind::OptIn},
    {"CHK_LOADMAP", Store::Ini, "System", "LoadMap", Kind::FlagText},
    {"CHK_SHOWACAD", Store::Product, "", "ShowAcadOnStartup", Kind::Flag},
    {"SLE_ACADVERSION", Store::Ini, "System", "ACADVERSION", Kind::Text},
    {"SLE_ACADPROFIL", Store::Extras, "", "ACAD-Profil", Kind::Text},
    {"SLE_INIPROFIL", Store::Ini, "ACAD", "Profil", Kind::Text},
    {"SLE_PROTOTYP", Store::Extras, "", "ACAD-Prototyp", Kind::Text},
    {"SLE_INIPROTOTYP", Store::Ini, "ACAD", "Prototyp", Kind::Text},
    {"SLE_OBJEKTPROFIL", Store::Ini, "System", "Profil", Kind::Text},
    {"SLE_PROJEKTPFAD", Store::Extras, "", "PROJEKT_PFAD", Kind::Text},
    {"SLE_ACADPFAD", Store::Ini, "Verzeichnisse", "AutoCAD", Kind::Text},
    {"SLE_SICAD", Store::Ini, "Verzeichnisse", "SICAD", Kind::Text},
    {"CHK_RASTERLADEN", Store::Extras, "", "Zusatz-Rasterladen", Kind::Flag},
    {"CB_RASTERPROGRAMM", Store::Extras, "", "Zusatz-Rasterprogramm", Kind::Text},
    {"SLE_CADOVERLAY", Store::Extras, "", "Zusatz-CADOverlay", Kind::Text},
    {"SLE_CADRASTER", Store::Extras, "", "Zusatz-CADRaster", Kind::Text},
};

// The first entry is also what LOADSETTINGS shows when the stored language matches none of these,
// so the order matters beyond the look of the list.
const QStringList kLanguages = {QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Italiano"),
                                QStringLiteral("Francais")};

// Store::Ini would fall through to kExtrasKey here; the callers test for it first and go to the
// INI file instead.
QString registryKey(Store store) { return store == Store::Product ? kProductKey : kExtrasKey; }

QString sectionOf(const SimpleSetting& s) { return QString::fromUtf8(s.section); }
QString nameOf(const SimpleSetting& s) { return QString::fromUtf8(s.name); }

} // namespace

// ---- layout -------------------------------------------------------------------------------------

const DialogResource& WDLGEXTRAS::resource()
{
    // Built on the first call and shared afterwards, so the reference returned stays valid for
    // callers that keep it.
    static const DialogResource r = [] {
        DialogResource d;
        d.name = QStringLiteral("WDLGEXTRAS");
        d.caption = QStringLiteral("Voreinstellungen");
        d.w = 330;
        d.h = 242;
        // The ids 1 and 2 are also the results that PB_OK and PB_ABBRECHEN pass to ENDDIALOG. The
        // button names equal the names of their methods, so rename both together.
        d.controls = {
            {100, ControlKind::TabControl, QStringLiteral("TABEXTRAS"), QString(), 4, 4, 322, 214},
            {1, ControlKind::PushButton, QStringLiteral("PB_OK"), QStringLiteral("OK"), 162, 224, 50, 14,
             style::DefaultButton},
            {2, ControlKind::PushButton, QStringLiteral("PB_ABBRECHEN"), QStringLiteral("Abbrechen"), 216, 224, 50, 14},
            {101, ControlKind::PushButton, QStringLiteral("PB_UEBERNEHMEN"), QStringLiteral("Ü&bernehmen"), 270, 224,
             56, 14},
        };
        return d;
    }();
    return r;
}

namespace {

// Each page takes its ids from a hundred of its own: 200 here, 300 for AutoCAD, then 400, 500 and
// 600, while the frame uses 1, 2, 100 and 101. The control names are what kSettings and the load
// and save code look up.
DialogResource generalPage()
{
    DialogResource d;
    d.name = WDLGEXTRAS::kPageGeneral;
    d.caption = QStringLiteral("Allgemein");
    // The last character of RB_FONT1 to RB_FONT3 is the value stored for the font choice;
    // editFontChoice cuts it out of the name.
    d.controls = {
        {200, ControlKind::StaticText, QStringLiteral("FT_SPRACHE"), QStringLiteral("Sprache:"), 8, 8, 60, 10},
        {201, ControlKind::ComboBox, QStringLiteral("CB_SPRACHE"), QString(), 72, 6, 100, 12},
        // The language tables translate the program's messages only in part: say so, rather than
        // promise an English program.
        {223, ControlKind::StaticText, QStringLiteral("FT_SPRACHEHINWEIS"),
         QStringLiteral("Ab dem nächsten Start für Standardschaltflächen, Systemdialoge und die übersetzten Meldungen."),
         178, 3, 132, 27},
        {202, ControlKind::GroupBox, QStringLiteral("GB_EDITFONT"), QStringLiteral("Schrift der Eingabefelder"), 4, 32,
         308, 52},
        {203, ControlKind::RadioButton, QStringLiteral("RB_FONT1"), QStringLiteral("Standardschrift"), 10, 44, 90, 10},
        {204, ControlKind::RadioButton, QStringLiteral("RB_FONT2"), QStringLiteral("Courier"), 10, 56, 90, 10},
        {205, ControlKind::RadioButton, QStringLiteral("RB_FONT3"), QStringLiteral("Schrift aus Orbiplan.INI:"), 10, 68,
         96, 10},
        {206, ControlKind::ComboBox, QStringLiteral("CB_FONTNAME"), QString(), 110, 66, 130, 12, style::ComboEditable},
        {207, ControlKind::StaticText, QStringLiteral("FT_FONTSIZE"), QStringLiteral("Größe:"), 246, 68, 24, 10},
        {208, ControlKind::Edit, QStringLiteral("SLE_FONTSIZE"), QString(), 272, 66, 30, 12, style::Number},
        {209, ControlKind::CheckBox, QStringLiteral("CHK_BEENDEN"),
         QStringLiteral("Vor dem Beenden des Programms nachfragen"), 8, 90, 240, 10},
        {210, ControlKind::CheckBox, QStringLiteral("CHK_GROESSE"), QStringLiteral("Fenstergröße und -position merken"),
         8, 102, 240, 10},
        {211, ControlKind::CheckBox, QStringLiteral("CHK_ACADENDE"),
         QStringLiteral("Vor dem Beenden von AutoCAD nachfragen"), 8, 114, 240, 10},
        {212, ControlKind::CheckBox, QStringLiteral("CHK_LOGGING"), QStringLiteral("Protokolldatei schreiben"), 8, 126,
         240, 10},
        {213, ControlKind::GroupBox, QStringLiteral("GB_UPDATE"), QStringLiteral("Servicepack-Server"), 4, 140, 308,
         58},
        {214, ControlKind::StaticText, QStringLiteral("FT_UPDATESERVER"), QStringLiteral("Server:"), 10, 153, 40, 10},
        {215, ControlKind::Edit, QStringLiteral("SLE_UPDATESERVER"), QString(), 52, 151, 100, 12},
        {216, ControlKind::StaticText, QStringLiteral("FT_UPDATEBENUTZER"), QStringLiteral("Benutzer:"), 160, 153, 40,
         10},
        {217, ControlKind::Edit, QStringLiteral("SLE_UPDATEBENUTZER"), QString(), 202, 151, 104, 12},
        {218, ControlKind::StaticText, QStringLiteral("FT_UPDATEPASSWORT"), QStringLiteral("Passwort:"), 10, 169, 40,
         10},
        {219, ControlKind::Edit, QStringLiteral("SLE_UPDATEPASSWORT"), QString(), 52, 167, 100, 12, style::Password},
        {220, ControlKind::CheckBox, QStringLiteral("CHK_PASSWORTLOESCHEN"),
         QStringLiteral("Gespeichertes Passwort löschen"), 160, 169, 146, 10},
        {221, ControlKind::CheckBox, QStringLiteral("CHK_UPDATEUNVERSCHLUESSELT"),
         QStringLiteral("Ohne Verschlüsselung verbinden (das Passwort geht im Klartext)"), 10, 183, 296, 10},
    };
    return d;
}

// Profile and prototype appear twice, once for the registry value and once for the one in
// Orbiplan.INI. An empty registry field defers to the INI field below it, which the grey texts set
// in buildPages tell the user.
DialogResource autocadPage()
{
    DialogResource d;
    d.name = WDLGEXTRAS::kPageAutoCAD;
    d.caption = QStringLiteral("AutoCAD");
    d.controls = {
        {300, ControlKind::CheckBox, QStringLiteral("CHK_LOADMAP"), QStringLiteral("AutoCAD beim Programmstart laden"), 8,
         8, 200, 10},
        {301, ControlKind::CheckBox, QStringLiteral("CHK_SHOWACAD"), QStringLiteral("AutoCAD nach dem Laden anzeigen"),
         8, 20, 200, 10},
        {302, ControlKind::StaticText, QStringLiteral("FT_ACADVERSION"), QStringLiteral("AutoCAD-Version:"), 8, 38, 90,
         10},
        {303, ControlKind::Edit, QStringLiteral("SLE_ACADVERSION"), QString(), 100, 36, 190, 12},
        {304, ControlKind::StaticText, QStringLiteral("FT_ACADPROFIL"), QStringLiteral("AutoCAD-Profil:"), 8, 56, 90,
         10},
        {305, ControlKind::Edit, QStringLiteral("SLE_ACADPROFIL"), QString(), 100, 54, 190, 12},
        {306, ControlKind::StaticText, QStringLiteral("FT_INIPROFIL"), QStringLiteral("Profil (Orbiplan.INI):"), 8, 72,
         90, 10},
        {307, ControlKind::Edit, QStringLiteral("SLE_INIPROFIL"), QString(), 100, 70, 190, 12},
        {308, ControlKind::StaticText, QStringLiteral("FT_PROTOTYP"), QStringLiteral("Prototypzeichnung:"), 8, 90, 90,
         10},
        {309, ControlKind::Edit, QStringLiteral("SLE_PROTOTYP"), QString(), 100, 88, 190, 12},
        {310, ControlKind::PushButton, QStringLiteral("PB_PROTOTYP"), QStringLiteral("..."), 294, 88, 16, 12},
        {311, ControlKind::StaticText, QStringLiteral("FT_INIPROTOTYP"), QStringLiteral("Prototyp (Orbiplan.INI):"), 8,
         106, 90, 10},
        {312, ControlKind::Edit, QStringLiteral("SLE_INIPROTOTYP"), QString(), 100, 104, 190, 12},
        {313, ControlKind::PushButton, QStringLiteral("PB_INIPROTOTYP"), QStringLiteral("..."), 294, 104, 16, 12},
        {314, ControlKind::StaticText, QStringLiteral("FT_OBJEKTPROFIL"), QStringLiteral("Aktuelles Objektprofil:"), 8,
         124, 90, 10},
        {315, ControlKind::Edit, QStringLiteral("SLE_OBJEKTPROFIL"), QString(), 100, 122, 190, 12},
    };
    return d;
}

// Both path fields are read-only and have no row in kSettings: LOADSETTINGS fills them from the
// globals CGFKPATH and CDBKPATH, and saving passes them over.
DialogResource topobasePage()
{
    DialogResource d;
    d.name = WDLGEXTRAS::kPageTopobase;
    d.caption = QStringLiteral("Topobase");
    d.controls = {
        {400, ControlKind::StaticText, QStringLiteral("FT_TOPOBASE"),
         QStringLiteral("Das Passwort für die Topobase wird bei jedem Zugriff abgefragt und nicht gespeichert."), 8, 8,
         300, 20},
        {401, ControlKind::StaticText, QStringLiteral("FT_GFKPFAD"),
         QStringLiteral("Verzeichnis der Darstellungsmodelle:"), 8, 38, 140, 10},
        {402, ControlKind::Edit, QStringLiteral("SLE_GFKPFAD"), QString(), 150, 36, 160, 12, style::ReadOnly},
        {403, ControlKind::StaticText, QStringLiteral("FT_TBDBKPFAD"), QStringLiteral("Arbeitsverzeichnis:"), 8, 54,
         140, 10},
        {404, ControlKind::Edit, QStringLiteral("SLE_TBDBKPFAD"), QString(), 150, 52, 160, 12, style::ReadOnly},
    };
    return d;
}

// The project folder goes to the registry, the other two fields to the section "Verzeichnisse" of
// the INI file. SLE_SICAD holds a command line rather than a folder, so its button picks a file.
DialogResource directoriesPage()
{
    DialogResource d;
    d.name = WDLGEXTRAS::kPageDirectories;
    d.caption = QStringLiteral("Verzeichnisse");
    d.controls = {
        {500, ControlKind::StaticText, QStringLiteral("FT_PROJEKTPFAD"),
         QStringLiteral("Standardverzeichnis für neue Projekte:"), 8, 8, 300, 10},
        {501, ControlKind::Edit, QStringLiteral("SLE_PROJEKTPFAD"), QString(), 8, 20, 280, 12},
        {502, ControlKind::PushButton, QStringLiteral("PB_PROJEKTPFAD"), QStringLiteral("..."), 292, 20, 16, 12},
        {503, ControlKind::StaticText, QStringLiteral("FT_ACADPFAD"), QStringLiteral("AutoCAD-Programmverzeichnis:"), 8,
         40, 300, 10},
        {504, ControlKind::Edit, QStringLiteral("SLE_ACADPFAD"), QString(), 8, 52, 280, 12},
        {505, ControlKind::PushButton, QStringLiteral("PB_ACADPFAD"), QStringLiteral("..."), 292, 52, 16, 12},
        {506, ControlKind::StaticText, QStringLiteral("FT_SICAD"), QStringLiteral("SICAD-Konvertierung (Befehlszeile):"),
         8, 72, 300, 10},
        {507, ControlKind::Edit, QStringLiteral("SLE_SICAD"), QString(), 8, 84, 280, 12},
        {508, ControlKind::PushButton, QStringLiteral("PB_SICAD"), QStringLiteral("..."), 292, 84, 16, 12},
    };
    return d;
}

// The raster program box is editable, so a stored name that is not among the entries added in
// buildPages can still be shown and saved.
DialogResource addOnsPage()
{
    DialogResource d;
    d.name = WDLGEXTRAS::kPageAddOns;
    d.caption = QStringLiteral("Zusatzprogramme");
    d.controls = {
        {600, ControlKind::CheckBox, QStringLiteral("CHK_RASTERLADEN"),
         QStringLiteral("Rasterprogramm beim Öffnen einer Zeichnung laden"), 8, 8, 280, 10},
        {601, ControlKind::StaticText, QStringLiteral("FT_RASTERPROGRAMM"), QStringLiteral("Rasterprogramm:"), 8, 26, 80,
         10},
        {602, ControlKind::ComboBox, QStringLiteral("CB_RASTERPROGRAMM"), QString(), 90, 24, 200, 12,
         style::ComboEditable},
        {603, ControlKind::StaticText, QStringLiteral("FT_CADOVERLAY"),
         QStringLiteral("ARX-Datei von Autodesk CAD Overlay:"), 8, 44, 300, 10},
        {604, ControlKind::Edit, QStringLiteral("SLE_CADOVERLAY"), QString(), 8, 56, 280, 12},
        {605, ControlKind::PushButton, QStringLiteral("PB_CADOVERLAY"), QStringLiteral("..."), 292, 56, 16, 12},
        {606, ControlKind::StaticText, QStringLiteral("FT_CADRASTER"), QStringLiteral("ARX-Datei von Tessel CADRaster:"),
         8, 76, 300, 10},
        {607, ControlKind::Edit, QStringLiteral("SLE_CADRASTER"), QString(), 8, 88, 280, 12},
        {608, ControlKind::PushButton, QStringLiteral("PB_CADRASTER"), QStringLiteral("..."), 292, 88, 16, 12},
    };
    return d;
}

} // namespace

// The order is fixed: buildFrom creates the tab control, buildPages puts the pages into it, and
// LOADSETTINGS then needs the finished controls; it uses the password field without testing for
// null.
WDLGEXTRAS::WDLGEXTRAS(QWidget* owner) : DialogBase(owner, true)
{
    buildFrom(resource());
    setWindowTitle(resource().caption);
    // The same result as PB_ABBRECHEN, so the caller need not tell Escape from the button.
    setEscapeResult(2);
    m_tabs = control<QTabWidget>(QStringLiteral("TABEXTRAS"));
    buildPages();
    LOADSETTINGS();
    CENTER();
}

// Defaulted here and not in the class: destroying m_ownIni deletes an INIFILESPEC, which needs the
// complete type from maker/inifilespec.h.
WDLGEXTRAS::~WDLGEXTRAS() = default;

// The page is created without a parent; addTab hands it to the tab widget, which deletes it later.
// The pointers in m_pages own nothing. Their keys are in capitals so that SETPAGE can ignore case.
QWidget* WDLGEXTRAS::buildPage(const DialogResource& page)
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("PAGE_") + page.name.toUpper());
    buildControls(w, page, this);
    m_tabs->addTab(w, page.caption);
    m_pages.insert(page.name.toUpper(), w);
    return w;
}

// The order of this list is the order of the tabs.
QList<DialogResource> WDLGEXTRAS::pageResources()
{
    return {generalPage(), autocadPage(), topobasePage(), directoriesPage(), addOnsPage()};
}

// The lists have to be filled before LOADSETTINGS runs. CB_SPRACHE is not editable, so
// setControlValue can only select an entry that is already there.
void WDLGEXTRAS::buildPages()
{
    for (const DialogResource& page : pageResources())
        buildPage(page);

    auto* language = findControl<QComboBox>(this, u"CB_SPRACHE");
    language->addItems(kLanguages);
    auto* fonts = findControl<QComboBox>(this, u"CB_FONTNAME");
    fonts->addItems(QFontDatabase::families());
    auto* raster = findControl<QComboBox>(this, u"CB_RASTERPROGRAMM");
    raster->addItems({QStringLiteral("Autodesk CAD Overlay"), QStringLiteral("Tessel CADRaster")});
    if (auto* pw = findControl<QLineEdit>(this, u"SLE_UPDATEPASSWORT"))
        pw->setEchoMode(QLineEdit::Password);
    // An empty field is a valid setting: it hands the choice on. The grey text says to whom, so
    // an empty field does not look like a value that got lost.
    const struct {
        const char16_t* control;
        const char* fallback;
    } fallbacks[] = {
        {u"SLE_ACADVERSION", "leer: die aktuelle AutoCAD-Version"},
        {u"SLE_ACADPROFIL", "leer: das Profil aus Orbiplan.INI"},
        {u"SLE_INIPROFIL", "leer: das Profil \"Orbiplan Tessaron Zelvi\""},
        {u"SLE_PROTOTYP", "leer: der Prototyp aus Orbiplan.INI"},
        {u"SLE_PROJEKTPFAD", "leer: C:\\Projekte\\ im persönlichen Ordner"},
    };
    for (const auto& f : fallbacks)
        if (auto* edit = findControl<QLineEdit>(this, f.control))
            edit->setPlaceholderText(QString::fromUtf8(f.fallback));
}

// The show state is accepted for the caller's sake and ignored; the dialog is shown in the one way
// the base class offers without arguments.
int WDLGEXTRAS::SHOW(int showState)
{
    Q_UNUSED(showState);
    return DialogBase::SHOW();
}

// Takes the resource name of a page, not its caption, and ignores case and surrounding blanks. An
// unknown name returns false and leaves the current tab in front.
bool WDLGEXTRAS::SETPAGE(const QString& pageName)
{
    QWidget* page = m_pages.value(pageName.trimmed().toUpper());
    if (!page)
        return false;
    m_tabs->setCurrentWidget(page);
    return true;
}

// Returns the caption on the tab, such as "Verzeichnisse", whereas SETPAGE expects the resource
// name. The loop only makes sure that the tab in front is one of the pages built here; otherwise
// the result is empty.
QString WDLGEXTRAS::currentPage() const
{
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
        if (it.value() == m_tabs->currentWidget())
            return m_tabs->tabText(m_tabs->currentIndex());
    return {};
}

// Prefers the shared object registered as OINI and asks for it on each call, so one registered
// later takes over from the dialog's own. Callers must not delete the result: it belongs either to
// the dialog or to whoever registered it.
INIFILESPEC* WDLGEXTRAS::ini() const
{
    if (auto* shared = GetGlobalObject<INIFILESPEC>(QStringLiteral("OINI")))
        return shared;
    // Built on first need and then kept, even if CDBKPATH changes. A path of C:\Daten gives
    // C:\Daten\Orbiplan.INI; an empty one gives the bare file name.
    if (!m_ownIni) {
        QString dir = GetGlobal(QStringLiteral("CDBKPATH")).toString();
        if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('\\')))
            dir += QLatin1Char('\\');
        m_ownIni = std::make_unique<INIFILESPEC>(dir + QStringLiteral("Orbiplan.INI"));
    }
    return m_ownIni.get();
}

QString WDLGEXTRAS::iniFile() const { return ini()->FILESPEC(); }

// Edits and combo boxes yield text, check boxes and radio buttons a bool, and an unknown name an
// invalid QVariant. SAVESETTINGS compares these variants directly, so a control must keep yielding
// the same type as when it was loaded.
QVariant WDLGEXTRAS::controlValue(const QString& control) const
{
    QWidget* w = findControl(this, control);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->isChecked();
    return {};
}

// Meant for loading, not for changes made on the user's behalf: it also resets the record in
// m_loaded, after which the new value no longer counts as changed.
void WDLGEXTRAS::setControlValue(const QString& control, const QVariant& value)
{
    QWidget* w = findControl(this, control);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(value.toString());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // MatchFixedString ignores case, so a stored "tessel cadraster" selects the entry "Tessel
        // CADRaster". Text without a matching entry is taken over only by an editable box; others
        // keep their selection.
        const int i = c->findText(value.toString(), Qt::MatchFixedString);
        if (i >= 0)
            c->setCurrentIndex(i);
        else if (c->isEditable())
            c->setEditText(value.toString());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setChecked(value.toBool());
    }
    // Records what the control now shows, not what was passed in. If a box refused the value or an
    // edit altered it, the setting would otherwise look changed at the next save although nobody
    // touched it.
    m_loaded.insert(control, controlValue(control));
}

// Index 7 is the eighth character, the digit in "RB_FONT3", so the result is "1", "2" or "3". It
// is empty when no button is on.
QString WDLGEXTRAS::editFontChoice() const
{
    for (const char* rb : {"RB_FONT1", "RB_FONT2", "RB_FONT3"})
        if (controlValue(QString::fromLatin1(rb)).toBool())
            return QString(QLatin1Char(rb[7]));
    return {};
}

// Only choice 3 uses the name and size. Disabling the fields keeps their contents, and
// SAVESETTINGS still writes them if they were changed beforehand.
void WDLGEXTRAS::updateFontFields()
{
    const bool own = editFontChoice() == QLatin1String("3");
    for (const char16_t* name : {u"CB_FONTNAME", u"SLE_FONTSIZE", u"FT_FONTSIZE"})
        if (QWidget* w = findControl(this, name))
            w->setEnabled(own);
}

// All three handlers can be the same because updateFontFields looks at the buttons afresh and does
// not depend on which one was clicked.
void WDLGEXTRAS::RB_FONT1() { updateFontFields(); }
void WDLGEXTRAS::RB_FONT2() { updateFontFields(); }
void WDLGEXTRAS::RB_FONT3() { updateFontFields(); }

// Throws away unsaved entries and starts a new record in m_loaded. It runs at construction and
// again after a successful save, so that later changes are measured against what is stored by
// then.
void WDLGEXTRAS::LOADSETTINGS()
{
    m_loaded.clear();
    INIFILESPEC* file = ini();
    for (const SimpleSetting& s : kSettings) {
        const QString control = QString::fromUtf8(s.control);
        QString raw;
        if (s.store == Store::Ini)
            raw = file->GETSTRING(sectionOf(s), nameOf(s));
        else
            raw = RegistryReadString(kCU, registryKey(s.store), nameOf(s));
        switch (s.kind) {
        case Kind::Text:
            setControlValue(control, raw);
            break;
        // toLongLong gives 0 for empty or non-numeric text, so a missing value means off. Any
        // other number, such as -1, means on.
        case Kind::Flag:
            setControlValue(control, raw.trimmed().toLongLong() != 0);
            break;
        case Kind::FlagText:
            // Only "0" switches these off; a missing value means on.
            setControlValue(control, raw.trimmed() != QLatin1String("0"));
            break;
        case Kind::OptIn:
            setControlValue(control, raw.trimmed() == QLatin1String("1"));
            break;
        }
    }

    const QString language = RegistryReadString(kCU, kExtrasKey, QStringLiteral("Language")).trimmed();
    // SAVESETTINGS stores the name in capitals, hence the comparison without case: "ENGLISH" is
    // shown as "English". Missing or unknown names leave the first entry.
    QString shown = kLanguages.first();
    for (const QString& l : kLanguages)
        if (l.compare(language, Qt::CaseInsensitive) == 0)
            shown = l;
    setControlValue(QStringLiteral("CB_SPRACHE"), shown);

    const QString font = RegistryReadString(kCU, kExtrasKey, QStringLiteral("Allgemein-EditFont")).trimmed();
    // The first button takes everything except "2" and "3", so a missing or unknown value still
    // leaves one button on.
    setControlValue(QStringLiteral("RB_FONT1"), font != QLatin1String("2") && font != QLatin1String("3"));
    setControlValue(QStringLiteral("RB_FONT2"), font == QLatin1String("2"));
    setControlValue(QStringLiteral("RB_FONT3"), font == QLatin1String("3"));
    // The choice is recorded as one value after all three buttons are set. Switching one on
    // switches the others off, so the entries made button by button in m_loaded may already be out
    // of date, and saving does not use them.
    m_loaded.insert(QStringLiteral("EDITFONT"), editFontChoice());
    QFont iniFont;
    const QString description = file->GETSTRING(QStringLiteral("Fonts"), QStringLiteral("EditFont")).trimmed();
    if (!description.isEmpty())
        iniFont.fromString(description);
    // Without a font description both fields stay empty rather than show the default QFont. A font
    // given in pixels has a point size of -1, which also leaves the size empty.
    setControlValue(QStringLiteral("CB_FONTNAME"), description.isEmpty() ? QString() : iniFont.family());
    setControlValue(QStringLiteral("SLE_FONTSIZE"),
                    description.isEmpty() || iniFont.pointSize() <= 0 ? QString() : QString::number(iniFont.pointSize()));
    updateFontFields();

    // The password is never shown: the field stays empty and says whether one is stored.
    auto* pw = findControl<QLineEdit>(this, u"SLE_UPDATEPASSWORT");
    // The field bypasses setControlValue and has no entry in m_loaded. SAVESETTINGS asks only
    // whether something was typed, so it has to be empty again after each load.
    pw->clear();
    pw->setPlaceholderText(QFileInfo::exists(UPDATEPASSWORDFILE()) ? QStringLiteral("(gespeichert)") : QString());
    // The tick is a one-time order, not a setting. Left on after Übernehmen, it would delete the
    // password again at the next save.
    setControlValue(QStringLiteral("CHK_PASSWORTLOESCHEN"), false);

    setControlValue(QStringLiteral("SLE_GFKPFAD"), GetGlobal(QStringLiteral("CGFKPATH")).toString());
    setControlValue(QStringLiteral("SLE_TBDBKPFAD"), GetGlobal(QStringLiteral("CDBKPATH")).toString());
}

// The project folder is checked before anything is written, so a refusal leaves all stores
// untouched. It is checked only if it was changed, so an old entry does not block other settings.
// After that a failed write does not stop the rest: the errors are collected and shown together,
// and the result is true only if there were none.
bool WDLGEXTRAS::SAVESETTINGS()
{
    // New projects are made below this folder: a folder no project could get is refused here,
    // on its page, not at the end of the project wizard.
    if (controlValue(QStringLiteral("SLE_PROJEKTPFAD")) != m_loaded.value(QStringLiteral("SLE_PROJEKTPFAD"))) {
        // Room for the shortest project: a name of one character and its "\MULTIMEDIA\".
        const QString problem =
            PROJECTFOLDERPROBLEM(controlValue(QStringLiteral("SLE_PROJEKTPFAD")).toString(), 13);
        if (!problem.isEmpty()) {
            // The page is brought to the front first, because the focus set after the message is
            // of use only in a visible field.
            SETPAGE(kPageDirectories);
            warningBox(this, QStringLiteral("Voreinstellungen"),
                       QStringLiteral("Das Standardverzeichnis für neue Projekte kann ich nicht übernehmen.\r\n") + problem);
            if (QWidget* edit = findControl<QLineEdit>(this, u"SLE_PROJEKTPFAD"))
                edit->setFocus();
            return false;
        }
    }
    INIFILESPEC* file = ini();
    QStringList failures;
    const auto changed = [this](const QString& control) { return controlValue(control) != m_loaded.value(control); };
    // The three helpers note a failure and go on. The error text is fetched at once, before the
    // next write can replace it.
    const auto regText = [&](const QString& key, const QString& name, const QString& value) {
        if (!RegistryWrite(kCU, key, name, value))
            failures << name + QStringLiteral(": ") + RegistryLastError();
    };
    const auto regNumber = [&](const QString& key, const QString& name, qint64 value) {
        if (!RegistryWriteInt(kCU, key, name, value))
            failures << name + QStringLiteral(": ") + RegistryLastError();
    };
    const auto iniText = [&](const QString& section, const QString& key, const QString& value) {
        if (!file->WRITESTRING(section, key, value))
            failures << QStringLiteral("[%1] %2: %3").arg(section, key, file->LASTERROR());
    };

    for (const SimpleSetting& s : kSettings) {
        const QString control = QString::fromUtf8(s.control);
        if (!changed(control))
            continue;
        const QVariant v = controlValue(control);
        QString text;
        switch (s.kind) {
        case Kind::Text:
            text = v.toString().trimmed();
            // The new-project wizard joins the name directly to this directory.
            if (control == QLatin1String("SLE_PROJEKTPFAD") && !text.isEmpty() && !text.endsWith(QLatin1Char('\\')))
                text += QLatin1Char('\\');
            break;
        // The text is the same as for the other check box kinds; the difference comes below, where
        // a Flag bound for the registry is written as a number. In the INI file it stays text.
        case Kind::Flag:
            text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case Kind::FlagText:
        case Kind::OptIn:
            text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            break;
        }
        if (s.store == Store::Ini)
            iniText(sectionOf(s), nameOf(s), text);
        else if (s.kind == Kind::Flag)
            regNumber(registryKey(s.store), nameOf(s), text.toLongLong());
        else
            regText(registryKey(s.store), nameOf(s), text);
        // The current object profile is read from the INI file or the registry, depending on the
        // AutoCAD version: both keep the same name.
        if (control == QLatin1String("SLE_OBJEKTPROFIL"))
            regText(kProductKey, QStringLiteral("CurrentProfile"), text);
    }

    if (changed(QStringLiteral("CB_SPRACHE")))
        regText(kExtrasKey, QStringLiteral("Language"), controlValue(QStringLiteral("CB_SPRACHE")).toString().toUpper());

    const QString fontChoice = editFontChoice();
    if (fontChoice != m_loaded.value(QStringLiteral("EDITFONT")).toString())
        regText(kExtrasKey, QStringLiteral("Allgemein-EditFont"), fontChoice);
    // Both fields make up one INI entry, so a change to either rewrites it. Without a family name
    // nothing is written and the old entry stands. An empty size converts to 0 and becomes 8:
    // "Arial" with no size is stored as Arial in 8 points. The toString form is what LOADSETTINGS
    // reads back with fromString.
    if (changed(QStringLiteral("CB_FONTNAME")) || changed(QStringLiteral("SLE_FONTSIZE"))) {
        const QString family = controlValue(QStringLiteral("CB_FONTNAME")).toString().trimmed();
        const int size = controlValue(QStringLiteral("SLE_FONTSIZE")).toString().toInt();
        if (!family.isEmpty())
            iniText(QStringLiteral("Fonts"), QStringLiteral("EditFont"), QFont(family, size > 0 ? size : 8).toString());
    }

    const QString password = controlValue(QStringLiteral("SLE_UPDATEPASSWORT")).toString();
    QString error;
    // A newly typed password wins over the tick for deleting. It is not trimmed, so blanks count.
    // With neither given, the stored password stays.
    if (!password.isEmpty()) {
        if (!WRITEUPDATEPASSWORD(password, &error))
            failures << QStringLiteral("Passwort: ") + error;
    } else if (controlValue(QStringLiteral("CHK_PASSWORTLOESCHEN")).toBool()) {
        if (!WRITEUPDATEPASSWORD(QString(), &error))
            failures << QStringLiteral("Passwort: ") + error;
    }

    // Returns without reloading, so the entries and the old record both remain. The next save
    // therefore tries the changed settings again, including those that were already written.
    if (!failures.isEmpty()) {
        errorBox(this, QStringLiteral("Voreinstellungen"),
                 QStringLiteral("Ich konnte nicht alle Einstellungen speichern:\r\n") + failures.join(QStringLiteral("\r\n")));
        return false;
    }
    // Shows the values as stored, empties the password field and takes the new state as the basis
    // for the next comparison.
    LOADSETTINGS();
    return true;
}

// Returns the message for the user, or an empty text if the folder will do. The parameter room is
// the number of characters a project still adds behind the folder.
QString PROJECTFOLDERPROBLEM(const QString& folder, int room)
{
    QString full = folder.trimmed();
    // An empty folder is allowed: it leaves the choice to the default named in the field's grey
    // text.
    if (full.isEmpty())
        return {};
    // "d:\plan" gives the letter D. A path without a drive letter is judged by the current drive.
    const QChar drive = full.size() >= 2 && full.at(1) == QLatin1Char(':') ? full.at(0).toUpper() : vfs::currentDrive();
    if (!vfs::toHost(QString(drive) + QStringLiteral(":\\")))
        return QStringLiteral("Das Laufwerk ") + drive + QStringLiteral(": gibt es auf diesem Rechner nicht!");
    if (!full.endsWith(QLatin1Char('\\')))
        full += QLatin1Char('\\');
    // The closing backslash counts as well. C:\Projekte has 11 characters, 12 with the backslash,
    // and with a room of 13 it needs 25, which must not exceed kProjectDirectoryWidth.
    if (full.size() + room > kProjectDirectoryWidth)
        return QStringLiteral("Das Verzeichnis ist zu lang: Die Projektverwaltung speichert höchstens %1 Zeichen "
                              "je Verzeichnis.")
            .arg(kProjectDirectoryWidth);
    // Each name is measured in UTF-8 bytes, not characters: 128 umlauts take 256 bytes and are
    // refused. The message quotes only the first 40 characters.
    for (const QString& part : full.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        if (part.toUtf8().size() > 255)
            return QStringLiteral("Der Verzeichnisname \"") + part.left(40) + QStringLiteral("...\" ist zu lang!");
    return {};
}

// If saving fails the dialog stays open with the entries as typed, so they can be corrected.
void WDLGEXTRAS::PB_OK()
{
    if (SAVESETTINGS())
        ENDDIALOG(1);
}

// Nothing needs undoing, since entries reach the stores only through SAVESETTINGS. What Übernehmen
// has already saved stays saved.
void WDLGEXTRAS::PB_ABBRECHEN() { ENDDIALOG(2); }

// The result can be dropped because SAVESETTINGS reports its own failures, and the dialog stays
// open either way.
void WDLGEXTRAS::PB_UEBERNEHMEN() { SAVESETTINGS(); }

// Returns the chosen file as a virtual path, or an empty text when the user cancels.
QString WDLGEXTRAS::chooseFile(const QString& title, const QString& current, const QString& pattern,
                               const QString& description)
{
    FileDialogRequest request;
    request.title = title;
    // The dialog works with host paths, so the folder of the current entry is translated:
    // C:\Daten\plan.dwg starts it in the host folder for C:\Daten. If there is no such folder
    // mapping, the start directory is simply not set.
    if (!current.trimmed().isEmpty())
        if (const std::optional<QString> host = vfs::toHost(vfs::directoryOf(vfs::absolute(current.trimmed()))))
            request.directory = *host;
    request.fileName = pattern;
    request.filters = {{pattern, description}};
    const FileDialogResult r = openFileDialog(this, request);
    if (!r.accepted || r.path.isEmpty())
        return {};
    // A file outside the mapped drives has no virtual path; its host path is then returned
    // unchanged.
    return vfs::toVirtual(r.path).value_or(r.path);
}

namespace {
// An empty value means the choice was cancelled and keeps the old entry. The text is set directly,
// not through setControlValue, because that would update m_loaded and SAVESETTINGS would no longer
// see a change.
void setEdit(QWidget* root, const char16_t* name, const QString& value)
{
    if (value.isEmpty())
        return;
    if (auto* e = findControl<QLineEdit>(root, name))
        e->setText(value);
}
} // namespace

// The present content of the field decides where the file dialog starts, and the same field
// receives the result.
void WDLGEXTRAS::chooseFileInto(const char16_t* edit, const QString& title, const QString& pattern,
                                const QString& description)
{
    setEdit(this, edit, chooseFile(title, controlValue(QString::fromUtf16(edit)).toString(), pattern, description));
}

void WDLGEXTRAS::PB_PROTOTYP()
{
    chooseFileInto(u"SLE_PROTOTYP", QStringLiteral("Prototypzeichnung"), QStringLiteral("*.DWG"),
                   QStringLiteral("AutoCAD-Zeichnungen"));
}

void WDLGEXTRAS::PB_INIPROTOTYP()
{
    chooseFileInto(u"SLE_INIPROTOTYP", QStringLiteral("Prototypzeichnung"), QStringLiteral("*.DWG"),
                   QStringLiteral("AutoCAD-Zeichnungen"));
}

void WDLGEXTRAS::PB_PROJEKTPFAD()
{
    const QString chosen = folderDialog(this, QStringLiteral("Standardverzeichnis für neue Projekte"));
    if (chosen.isEmpty())
        return;
    // A leading slash marks a host path, which is translated where possible; anything else is
    // taken as a virtual path already. The backslash is added here too, so the field shows the
    // folder just as SAVESETTINGS will store it.
    QString path = chosen.startsWith(QLatin1Char('/')) ? vfs::toVirtual(chosen).value_or(chosen) : chosen;
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    setEdit(this, u"SLE_PROJEKTPFAD", path);
}

void WDLGEXTRAS::PB_ACADPFAD()
{
    const QString chosen = folderDialog(this, QStringLiteral("AutoCAD-Programmverzeichnis"));
    if (chosen.isEmpty())
        return;
    // The same translation as in PB_PROJEKTPFAD, but without adding a closing backslash.
    setEdit(this, u"SLE_ACADPFAD", chosen.startsWith(QLatin1Char('/')) ? vfs::toVirtual(chosen).value_or(chosen) : chosen);
}

// The chosen path replaces the entire command line, so arguments typed earlier have to be entered
// again.
void WDLGEXTRAS::PB_SICAD()
{
    chooseFileInto(u"SLE_SICAD", QStringLiteral("SICAD-Konvertierung"), QStringLiteral("*.*"),
                   QStringLiteral("Programme"));
}

void WDLGEXTRAS::PB_CADOVERLAY()
{
    chooseFileInto(u"SLE_CADOVERLAY", QStringLiteral("Autodesk CAD Overlay"), QStringLiteral("*.ARX"),
                   QStringLiteral("ARX-Anwendungen"));
}

void WDLGEXTRAS::PB_CADRASTER()
{
    chooseFileInto(u"SLE_CADRASTER", QStringLiteral("Tessel CADRaster"), QStringLiteral("*.ARX"),
                   QStringLiteral("ARX-Anwendungen"));
}

} // namespace orbi::maker
