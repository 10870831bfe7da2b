// The settings dialog: what it shows of the stored settings and what it writes back.
#include "maker/globals_store.h"
#include "maker/inifilespec.h"
#include "maker_ui/wdlgextras.h"

#include "platform/registry/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/ui/textfit.h"
#include "platform/vfs/vfs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace orbi;
using namespace orbi::maker;
using registry::Hive;

namespace {

// Gives each test its own C: drive and registry hives inside a temporary folder, so stored
// settings start out empty. CDBKPATH and the path in ini() both name C:\PLANUNG\DBK\, so the
// dialog and the checks meet at the same INI file.
class ExtrasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body; TearDown still runs.
        ASSERT_TRUE(m_dir.isValid());
        vfs::resetToDefaults();
        // Mapped after the reset, since going back to the defaults would drop the mapping again.
        vfs::setDrive('C', m_dir.path());
        QDir(m_dir.path()).mkpath(QStringLiteral("PLANUNG/DBK"));
        QDir(m_dir.path()).mkpath(QStringLiteral("PROJEKTE"));
        registry::setHiveFile(Hive::CurrentUser, host("HKCU.reg"));
        registry::setHiveFile(Hive::LocalMachine, host("HKLM.reg"));
        SetGlobal(QStringLiteral("CDBKPATH"), QStringLiteral("C:\\PLANUNG\\DBK\\"));
        // The password file's path comes from a function, not from m_dir, so the fixture removes
        // it by hand both before and after a test. Removing a file that is not there does no harm.
        QFile::remove(UPDATEPASSWORDFILE());
    }
    void TearDown() override
    {
        QFile::remove(UPDATEPASSWORDFILE());
        AxitGlobal(0);
        vfs::resetToDefaults();
    }
    QString host(const char* rel) const { return m_dir.path() + QLatin1Char('/') + QString::fromUtf8(rel); }
    // Reads a value as text whatever its type: the rows further down expect a DWORD 1 to come back
    // as "1". Where the type matters, use extrasValue.
    QString extras(const char* name) const
    {
        return registry::readString(Hive::CurrentUser, kExtrasKey, QString::fromUtf8(name));
    }
    // Keeps the registry type, and the optional tells a missing value from an empty one.
    std::optional<registry::Value> extrasValue(const char* name) const
    {
        return registry::readValue(Hive::CurrentUser, kExtrasKey, QString::fromUtf8(name));
    }
    // Builds its own INIFILESPEC for each call, so no object is shared with the dialog being
    // checked.
    QString ini(const char* section, const char* key) const
    {
        INIFILESPEC f(QStringLiteral("C:\\PLANUNG\\DBK\\Orbiplan.INI"));
        return f.GETSTRING(QString::fromUtf8(section), QString::fromUtf8(key));
    }

    // Destroyed with the fixture, after TearDown; the folder with the hives and the INI file goes
    // with it.
    QTemporaryDir m_dir;
};

// T cannot be deduced from the arguments, so callers name it. They use the result at once, so both
// the type and the object name must match a control of the dialog.
template <class T>
T* find(QWidget* root, const char* name)
{
    return ui::findControl<T>(root, QString::fromLatin1(name));
}

// The dialog is built but not shown, so everything checked here must already be loaded by its
// constructor. All stores are therefore filled first.
TEST_F(ExtrasTest, ShowsTheStoredSettings)
{
    // Stored in lower case but shown as "English", so the match ignores case.
    registry::writeString(Hive::CurrentUser, kExtrasKey, QStringLiteral("Language"), QStringLiteral("english"));
    registry::writeString(Hive::CurrentUser, kExtrasKey, QStringLiteral("Allgemein-EditFont"), QStringLiteral("2"));
    // This flag is a DWORD while the next one is text; the dialog has to read both forms.
    registry::writeDword(Hive::CurrentUser, kExtrasKey, QStringLiteral("Allgemein-Beenden_Bestätigen"), 1);
    registry::writeString(Hive::CurrentUser, kExtrasKey, QStringLiteral("Allgemein-Größe_Merken"), QStringLiteral("0"));
    registry::writeString(Hive::CurrentUser, kExtrasKey, QStringLiteral("PROJEKT_PFAD"), QStringLiteral("D:\\PLAENE\\"));
    registry::writeDword(Hive::CurrentUser, kProductKey, QStringLiteral("ShowAcadOnStartup"), 1);
    ASSERT_TRUE(test::writeHostFile(host("PLANUNG/DBK/Orbiplan.INI"),
                                    "[System]\r\nLoadMap=0\r\nLogging=1\r\n[Verzeichnisse]\r\nAutoCAD=C:\\ACAD\\\r\n"));
    ASSERT_TRUE(WRITEUPDATEPASSWORD(QStringLiteral("geheim")));

    WDLGEXTRAS dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Voreinstellungen"));
    EXPECT_EQ(dlg.tabs()->count(), 5);
    EXPECT_EQ(find<QComboBox>(&dlg, "CB_SPRACHE")->currentText(), QStringLiteral("English"));
    EXPECT_TRUE(find<QRadioButton>(&dlg, "RB_FONT2")->isChecked());
    EXPECT_FALSE(find<QComboBox>(&dlg, "CB_FONTNAME")->isEnabled()) << "only the INI font has a face";
    EXPECT_TRUE(find<QCheckBox>(&dlg, "CHK_BEENDEN")->isChecked());
    EXPECT_FALSE(find<QCheckBox>(&dlg, "CHK_GROESSE")->isChecked());
    // Nothing was stored for this box, so this checks its default.
    EXPECT_FALSE(find<QCheckBox>(&dlg, "CHK_ACADENDE")->isChecked());
    EXPECT_TRUE(find<QCheckBox>(&dlg, "CHK_LOGGING")->isChecked());
    EXPECT_FALSE(find<QCheckBox>(&dlg, "CHK_LOADMAP")->isChecked());
    EXPECT_TRUE(find<QCheckBox>(&dlg, "CHK_SHOWACAD")->isChecked());
    EXPECT_EQ(find<QLineEdit>(&dlg, "SLE_ACADPFAD")->text(), QStringLiteral("C:\\ACAD\\"));
    EXPECT_EQ(find<QLineEdit>(&dlg, "SLE_PROJEKTPFAD")->text(), QStringLiteral("D:\\PLAENE\\"));
    auto* pw = find<QLineEdit>(&dlg, "SLE_UPDATEPASSWORT");
    EXPECT_TRUE(pw->text().isEmpty()) << "the stored password is never shown";
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    // The hint is the only sign in the field that a password is stored.
    EXPECT_FALSE(pw->placeholderText().isEmpty());
    // Page names match without regard to case, and currentPage gives the page's own spelling. An
    // unknown name returns false.
    EXPECT_TRUE(dlg.SETPAGE(QStringLiteral("verzeichnisse")));
    EXPECT_EQ(dlg.currentPage(), QStringLiteral("Verzeichnisse"));
    EXPECT_FALSE(dlg.SETPAGE(QStringLiteral("Drucker")));
}

// Enters a value in each listed control through the scripted responder, presses OK, then looks for
// the values in the registry, the INI file and the password file.
TEST_F(ExtrasTest, WritesEverySettingTheUserChanged)
{
    ui::TestResponder ui;
    // A list rather than a map, so the entries keep this order, with RB_FONT3 ahead of the font
    // name and size that belong to it.
    const QList<QPair<QString, QVariant>> values = {
        {"CB_SPRACHE", "Francais"},
        {"RB_FONT3", true},
        {"CB_FONTNAME", "Courier New"},
        {"SLE_FONTSIZE", "11"},
        {"CHK_BEENDEN", true},
        {"CHK_GROESSE", false},
        {"CHK_ACADENDE", true},
        {"CHK_LOGGING", true},
        {"SLE_UPDATESERVER", "ftp.orbiplan.example"},
        {"SLE_UPDATEBENUTZER", "orbi"},
        {"SLE_UPDATEPASSWORT", "ge;heim \"x\""},
        {"CHK_UPDATEUNVERSCHLUESSELT", true},
        {"CHK_LOADMAP", false},
        {"CHK_SHOWACAD", true},
        {"SLE_ACADVERSION", "15.0"},
        {"SLE_ACADPROFIL", "Orbiplan Tessaron Zelvi"},
        {"SLE_INIPROFIL", "OP-Profil"},
        {"SLE_PROTOTYP", "C:\\PROTO\\OP.DWG"},
        {"SLE_INIPROTOTYP", "C:\\PROTO\\INI.DWG"},
        {"SLE_OBJEKTPROFIL", "Standard"},
        {"SLE_PROJEKTPFAD", "C:\\PROJEKTE"},
        {"SLE_ACADPFAD", "C:\\Programme\\AutoCAD Map 2000i\\"},
        {"SLE_SICAD", "C:\\SICAD\\KONV.EXE /B"},
        {"CHK_RASTERLADEN", true},
        {"CB_RASTERPROGRAMM", "Tessel CADRaster"},
        {"SLE_CADOVERLAY", "C:\\OVERLAY\\CADOVL.ARX"},
        {"SLE_CADRASTER", "C:\\TESSEL\\CADRASTER.ARX"},
    };
    // Queued before SHOW, because the script has to be waiting when the dialog opens.
    ui.expectDialog(QStringLiteral("Voreinstellungen"), values, QStringLiteral("PB_OK"));
    WDLGEXTRAS dlg;
    // OK gives 1; the cancel test below gets 2.
    EXPECT_EQ(dlg.SHOW(3), 1);

    // Registry values under Extras: texts and numbers as the program reads them.
    struct Row {
        const char* name;
        const char* text;
        // True where the value must be a DWORD; text then holds its decimal form.
        bool dword;
    };
    // Some values change on the way: "Francais" is stored as FRANCAIS, the third font button as
    // "3", and C:\PROJEKTE gains a final backslash. The flags also differ in type: the two
    // confirmations are DWORDs, the size flag is text.
    const Row rows[] = {
        {"Language", "FRANCAIS", false},
        {"Allgemein-EditFont", "3", false},
        {"Allgemein-Beenden_Bestätigen", "1", true},
        {"Allgemein-Größe_Merken", "0", false},
        {"Allgemein-ACADEnde_Bestätigen", "1", true},
        {"ACAD-Profil", "Orbiplan Tessaron Zelvi", false},
        {"ACAD-Prototyp", "C:\\PROTO\\OP.DWG", false},
        {"PROJEKT_PFAD", "C:\\PROJEKTE\\", false},
        {"Zusatz-Rasterladen", "1", true},
        {"Zusatz-Rasterprogramm", "Tessel CADRaster", false},
        {"Zusatz-CADOverlay", "C:\\OVERLAY\\CADOVL.ARX", false},
        {"Zusatz-CADRaster", "C:\\TESSEL\\CADRASTER.ARX", false},
        {"Update-Server", "ftp.orbiplan.example", false},
        {"Update-Benutzer", "orbi", false},
        {"Update-Unverschluesselt", "1", false},
    };
    for (const Row& r : rows) {
        const auto v = extrasValue(r.name);
        // Fatal, because v is dereferenced two lines further down.
        ASSERT_TRUE(v.has_value()) << r.name;
        EXPECT_EQ(extras(r.name), QString::fromUtf8(r.text)) << r.name;
        // Compares two truth values, so a row with false accepts any type but DWORD.
        EXPECT_EQ(v->type == registry::Value::Type::Dword, r.dword) << r.name;
    }
    EXPECT_EQ(registry::readInt(Hive::CurrentUser, kProductKey, QStringLiteral("ShowAcadOnStartup")), 1);
    // SLE_OBJEKTPROFIL is written twice, here and as Profil under System in the INI file. Profil
    // under ACAD is a different setting and comes from SLE_INIPROFIL.
    EXPECT_EQ(registry::readString(Hive::CurrentUser, kProductKey, QStringLiteral("CurrentProfile")),
              QStringLiteral("Standard"));

    // INI keys.
    EXPECT_EQ(ini("System", "Logging"), QStringLiteral("1"));
    // No INI file existed before, so the 0 shows that clearing the box counted as a change.
    EXPECT_EQ(ini("System", "LoadMap"), QStringLiteral("0"));
    EXPECT_EQ(ini("System", "ACADVERSION"), QStringLiteral("15.0"));
    EXPECT_EQ(ini("System", "Profil"), QStringLiteral("Standard"));
    EXPECT_EQ(ini("ACAD", "Profil"), QStringLiteral("OP-Profil"));
    // The registry got OP.DWG and the INI file INI.DWG; the different names would show the two
    // prototype fields being mixed up.
    EXPECT_EQ(ini("ACAD", "Prototyp"), QStringLiteral("C:\\PROTO\\INI.DWG"));
    EXPECT_EQ(ini("Verzeichnisse", "AutoCAD"), QStringLiteral("C:\\Programme\\AutoCAD Map 2000i\\"));
    EXPECT_EQ(ini("Verzeichnisse", "SICAD"), QStringLiteral("C:\\SICAD\\KONV.EXE /B"));
    QFont font;
    // The font is stored in the text form of QFont, and fromString returns false when it cannot
    // parse it.
    ASSERT_TRUE(font.fromString(ini("Fonts", "EditFont")));
    EXPECT_EQ(font.family(), QStringLiteral("Courier New"));
    EXPECT_EQ(font.pointSize(), 11);

    // The password: only in its private file, exactly as typed.
    const UpdateServer server = READUPDATESERVER();
    EXPECT_EQ(server.host, QStringLiteral("ftp.orbiplan.example"));
    EXPECT_EQ(server.user, QStringLiteral("orbi"));
    EXPECT_EQ(server.password, QStringLiteral("ge;heim \"x\""));
    // In Qt's permission flags the two lowest hex digits stand for group and others, each with
    // read, write and execute as 4, 2 and 1. The mask 0x0077 thus covers every right of anyone but
    // the owner.
    EXPECT_EQ(QFileInfo(UPDATEPASSWORDFILE()).permissions() & 0x0077, 0) << "readable by the user alone";
    EXPECT_EQ(QFileInfo(UPDATEPASSWORDFILE()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    const QByteArray hive = test::readHostFile(host("HKCU.reg"));
    // The hive file is read as UTF-16, so its byte count is halved. Only "heim" is searched for,
    // as that part of the password has no character that escaping could alter.
    EXPECT_FALSE(QString::fromUtf16(reinterpret_cast<const char16_t*>(hive.constData()), hive.size() / 2)
                     .contains(QStringLiteral("heim")));
}

TEST_F(ExtrasTest, OkWithoutChangesWritesNothingAndCancelWritesNothing)
{
    // The comment line is there for the byte comparison: a rewrite that kept only the keys would
    // lose it.
    ASSERT_TRUE(test::writeHostFile(host("PLANUNG/DBK/Orbiplan.INI"), "; Kommentar\r\n[System]\r\nLoadMap=1\r\n"));
    registry::writeString(Hive::CurrentUser, kExtrasKey, QStringLiteral("Allgemein-EditFont"), QStringLiteral("9"));
    const QByteArray iniBefore = test::readHostFile(host("PLANUNG/DBK/Orbiplan.INI"));
    {
        // Responder and dialog live in this block alone, so the second half begins with a new
        // script and a freshly loaded dialog.
        ui::TestResponder ui;
        ui.expectDialog(QStringLiteral("Voreinstellungen"), {}, QStringLiteral("PB_OK"));
        WDLGEXTRAS dlg;
        EXPECT_EQ(dlg.SHOW(), 1);
    }
    // Comparing the whole list of names also catches defaults being written out for settings
    // nobody touched.
    EXPECT_EQ(registry::valueNames(Hive::CurrentUser, kExtrasKey), QStringList{"Allgemein-EditFont"});
    EXPECT_EQ(extras("Allgemein-EditFont"), QStringLiteral("9")) << "an unknown value stays as it is";
    EXPECT_EQ(test::readHostFile(host("PLANUNG/DBK/Orbiplan.INI")), iniBefore);
    EXPECT_FALSE(QFile::exists(UPDATEPASSWORDFILE()));

    {
        ui::TestResponder ui;
        // Fields are filled before cancelling, so there is something that must not be saved.
        ui.expectDialog(QStringLiteral("Voreinstellungen"), {{"SLE_ACADVERSION", "15"}, {"SLE_UPDATEPASSWORT", "x"}},
                        QStringLiteral("PB_ABBRECHEN"));
        WDLGEXTRAS dlg;
        EXPECT_EQ(dlg.SHOW(), 2);
    }
    EXPECT_EQ(test::readHostFile(host("PLANUNG/DBK/Orbiplan.INI")), iniBefore);
    EXPECT_FALSE(QFile::exists(UPDATEPASSWORDFILE()));
}

TEST_F(ExtrasTest, EveryCaptionAndEveryHintOfAnEmptyFieldShowsWhole)
{
    WDLGEXTRAS dlg;
    QStringList hints;
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        // Leaves out unnamed widgets and Qt's own inner parts, whose names begin with qt_.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // An empty result means the text fits; otherwise the message names the control.
        EXPECT_EQ(ui::textCut(w), QString()) << w->objectName().toStdString();
        if (auto* e = qobject_cast<QLineEdit*>(w); e && !e->placeholderText().isEmpty())
            hints << e->objectName();
    }
    // Proves that the loop really met a field with a hint; without it the test would pass on a
    // dialog that had none.
    EXPECT_TRUE(hints.contains(QStringLiteral("SLE_ACADVERSION")));
}

TEST_F(ExtrasTest, TheSharedIniObjectIsTheOneWritten)
{
    INIFILESPEC shared(QStringLiteral("C:\\PLANUNG\\DBK\\ANDERS.INI"));
    // The global holds a pointer to a local object, so it is cleared at the end of the test,
    // before shared goes out of scope.
    SetGlobalObject("OINI", &shared);
    WDLGEXTRAS dlg;
    EXPECT_EQ(dlg.iniFile(), QStringLiteral("C:\\PLANUNG\\DBK\\ANDERS.INI"));
    ui::findControl<QLineEdit>(&dlg, u"SLE_SICAD")->setText(QStringLiteral("SICAD.EXE"));
    EXPECT_TRUE(dlg.SAVESETTINGS());
    // Read from the shared object itself, which shows that the dialog wrote through it and not
    // through an INI object of its own.
    EXPECT_EQ(shared.GETSTRING(QStringLiteral("Verzeichnisse"), QStringLiteral("SICAD")), QStringLiteral("SICAD.EXE"));
    SetGlobal(QStringLiteral("OINI"), QVariant());
}

// Saves three times from one dialog: password field empty, password typed, then deletion ticked.
TEST_F(ExtrasTest, ThePasswordIsReplacedOnlyByTypingAndRemovedOnRequest)
{
    ASSERT_TRUE(WRITEUPDATEPASSWORD(QStringLiteral("alt")));
    {
        WDLGEXTRAS dlg;
        // Changes some other setting, so that this save has something to write while the password
        // field stays empty.
        ui::findControl<QLineEdit>(&dlg, u"SLE_UPDATESERVER")->setText(QStringLiteral("ftp.x"));
        EXPECT_TRUE(dlg.SAVESETTINGS());
        EXPECT_EQ(READUPDATESERVER().password, QStringLiteral("alt")) << "an empty field keeps the stored one";
        ui::findControl<QLineEdit>(&dlg, u"SLE_UPDATEPASSWORT")->setText(QStringLiteral("neu"));
        EXPECT_TRUE(dlg.SAVESETTINGS());
        EXPECT_EQ(READUPDATESERVER().password, QStringLiteral("neu"));
        // The field is emptied by saving, so a later save falls under the rule that an empty field
        // keeps the stored password.
        EXPECT_TRUE(ui::findControl<QLineEdit>(&dlg, u"SLE_UPDATEPASSWORT")->text().isEmpty());
        ui::findControl<QCheckBox>(&dlg, u"CHK_PASSWORTLOESCHEN")->setChecked(true);
        EXPECT_TRUE(dlg.SAVESETTINGS());
    }
    // The file itself must be gone, not just emptied.
    EXPECT_FALSE(QFile::exists(UPDATEPASSWORDFILE()));
    EXPECT_TRUE(READUPDATESERVER().password.isEmpty());
}

TEST_F(ExtrasTest, ChoosersFillTheFieldsWithVirtualPaths)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("PROTO"));
    ASSERT_TRUE(test::writeHostFile(host("PROTO/OP.DWG"), "x"));
    ui::TestResponder ui;
    // The answers are used up in the order of the button calls below: folder, file, then a
    // cancelled choice.
    ui.expectFolder(QString(), host("PROJEKTE"));
    ui.expectOpenFile(QString(), host("PROTO/OP.DWG"));
    ui.expectOpenFile(QString(), std::nullopt);
    WDLGEXTRAS dlg;
    dlg.PB_PROJEKTPFAD();
    // The host folder comes back as a path on C:, with a final backslash because it is a folder;
    // the file chosen next gets none.
    EXPECT_EQ(ui::findControl<QLineEdit>(&dlg, u"SLE_PROJEKTPFAD")->text(), QStringLiteral("C:\\PROJEKTE\\"));
    dlg.PB_PROTOTYP();
    EXPECT_EQ(ui::findControl<QLineEdit>(&dlg, u"SLE_PROTOTYP")->text(), QStringLiteral("C:\\PROTO\\OP.DWG"));
    dlg.PB_CADRASTER(); // cancelled: the field stays
    EXPECT_TRUE(ui::findControl<QLineEdit>(&dlg, u"SLE_CADRASTER")->text().isEmpty());
}

} // namespace

namespace {

TEST_F(ExtrasTest, AProjectFolderNoProjectCouldGetIsRefusedOnItsPage)
{
    // 3 + 190 + 1 = 194 characters, too long by its character count. The row of 130 umlauts is
    // only 133 characters long, but takes two bytes for each umlaut in UTF-8.
    const QString longFolder = QStringLiteral("C:\\") + QString(190, QLatin1Char('x')) + QLatin1Char('\\');
    // The refused folders come first. The hives are kept between cases, so once C:\PROJEKTE is
    // stored the check for an empty PROJEKT_PFAD could no longer hold.
    const struct {
        QString typed;
        const char* reason; // nullptr: taken
    } cases[] = {
        {QStringLiteral("Q:\\PROJEKTE\\"), "Das Laufwerk Q: gibt es auf diesem Rechner nicht!"},
        {QStringLiteral("q:\\"), "Das Laufwerk Q: gibt es auf diesem Rechner nicht!"},
        {longFolder, "Das Verzeichnis ist zu lang"},
        {QStringLiteral("C:\\") + QString(130, QChar(0xE4)), "ist zu lang!"}, // 260 bytes of a folder name
        {QStringLiteral("C:\\PROJEKTE"), nullptr},
        {QString(), nullptr},
    };
    for (const auto& c : cases) {
        ui::TestResponder ui;
        WDLGEXTRAS dlg;
        // Starts on another page, so that ending on Verzeichnisse shows that PB_OK switched to the
        // page with the faulty field.
        dlg.SETPAGE(QStringLiteral("Allgemein"));
        find<QLineEdit>(&dlg, "SLE_PROJEKTPFAD")->setText(c.typed);
        if (c.reason)
            ui.expectMessageContaining(QStringLiteral("Voreinstellungen"), QString::fromUtf8(c.reason));
        dlg.PB_OK();
        if (c.reason) {
            EXPECT_EQ(dlg.currentPage(), QStringLiteral("Verzeichnisse")) << c.typed.toStdString();
            EXPECT_TRUE(extras("PROJEKT_PFAD").isEmpty()) << c.typed.toStdString();
        } else {
            // The empty case follows the one that stored C:\PROJEKTE\, so it also shows that
            // emptying the field clears the stored path.
            EXPECT_EQ(extras("PROJEKT_PFAD"), c.typed.isEmpty() ? QString() : c.typed + QLatin1Char('\\'));
        }
    }
}

} // namespace
