// The access password of the object management: its stored forms, the prompt of the command that
// opens the catalogue window, and the dialog "Objektverwaltung - Sicherheit".
// The main window's header comes before GoogleTest's, whose TEST macro would hide its method.
#include "shell/myshell.h"

#include "catalogue_pages/wdlgobjverwsecurity.h"

#include "installation.h"
#include "test_support.h"

#include "core/funApp.h"
#include "maker/registry_functions.h"
#include "maker/ts_logfile.h"
#include "platform/registry/registry.h"
#include "platform/ui/classregistry.h"
#include "platform/ui/testing/ScriptedResponder.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace orbi;
using namespace orbi::catalogue_pages;

const QString kTitle = QStringLiteral("Objektverwaltung - Sicherheit");
const QString kWrong = QStringLiteral(
    "Ich kann die Objektverwaltung nicht starten!\r\nDas von Ihnen eingegebene Passwort ist falsch!\r\n(Achtung, das "
    "System unterscheidet Groß- und Kleinschreibung)");
// A fixed salt makes the derived key repeatable, so whole stored strings can be compared.
// WRITEOBJVERWPASSWORD takes no salt from its caller, and its results differ from write to write.
const QByteArray kSalt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
// Four parts joined by colons: the scheme, the iteration count, the salt as 32 hex digits and the
// key as 64 hex digits.
const QString kGeheim = QStringLiteral("pbkdf2-sha256:100000:000102030405060708090a0b0c0d0e0f:"
                                       "9c1af6152ab067822c86dec6b5fcabcd262877f56cd617399fe7320d117b802a");

// Lets the tests run the command without the real catalogue window: SetUp() registers a factory
// under the window's class name, and `windows` counts how often it is called. Tests put a value in
// the registry, queue the answers to the dialogs, run the command, then compare the counter and
// the stored text.
class AccessTest : public test::InstallationTest {
protected:
    void SetUp() override
    {
        InstallationTest::SetUp();
        // Preserved ahead of the registration below, so that what is kept is the check as it was
        // before the test.
        overrides().preserve(shell::MYSHELLWINDOW::objectManagementAccessCheck());
        // Fewer rounds than the program's 100000 keep the tests quick; the stored count decides.
        overrides().set(passwordIterations(), 1000);
        REGISTEROBJECTMANAGEMENTACCESS();
        ui::ClassRegistry::instance().registerClass(QStringLiteral("WDTAOBJVERW"),
                                                    [this](QWidget* owner, const QVariantList&) -> QObject* {
                                                        ++windows;
                                                        return new QWidget(owner, Qt::Window);
                                                    });
    }

    // Writes the text as given, without deriving a key, so that plain and malformed values can be
    // put in place. A failed ASSERT_TRUE leaves only this function; the calling test runs on.
    static void store(const QString& value)
    {
        ASSERT_TRUE(maker::RegistryWrite(QStringLiteral("LM"), kPasswordKey, kPasswordValue, value));
    }
    static QString stored() { return STOREDOBJVERWPASSWORD(); }

    // Answers the password prompt with an entry, or cancels it.
    static void answerPrompt(ui::TestResponder& ui, const std::optional<QString>& entry)
    {
        // An absent entry and an empty one differ: std::nullopt presses PB_ABBRUCH, while
        // QString() is confirmed with PB_OK. The answer has to be queued before the command runs,
        // because the prompt appears inside that call.
        if (entry)
            ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), *entry}}, QStringLiteral("PB_OK"));
        else
            ui.expectDialog(QStringLiteral("WDLGEINGABE"), {}, QStringLiteral("PB_ABBRUCH"));
    }

    // setText() emits textChanged but not textEdited, so a dialog that listened only for the
    // latter would not react here.
    static void type(WDLGOBJVERWSECURITY& dialog, const char* control, const QString& text)
    {
        dialog.control<QLineEdit>(QString::fromLatin1(control))->setText(text);
    }
    static bool enabled(const WDLGOBJVERWSECURITY& dialog, const char* control)
    {
        return dialog.control(QString::fromLatin1(control))->isEnabled();
    }
    // True only if all four are enabled, so a false result needs just one of them to be off.
    static bool newFieldsEnabled(const WDLGOBJVERWSECURITY& dialog)
    {
        return enabled(dialog, "SLEPWNEW") && enabled(dialog, "SLEPWNEWCONFIRM") && enabled(dialog, "FTPWNEW")
            && enabled(dialog, "FTPWNEWCONFIRM");
    }

    // Constructed with the fixture and so before SetUp(), which means it sees the registry without
    // the factory added there. That factory captures `this` and must not be called once the
    // fixture is gone.
    ui::ClassRegistry::Preserved m_classes{ui::ClassRegistry::instance()};
    int windows = 0;
};

TEST_F(AccessTest, TheOneWayFormIsPbkdf2OfTheTrimmedPassword)
{
    // The count is passed explicitly, so the 1000 set in SetUp() plays no part and the result can
    // be compared with the known key.
    EXPECT_EQ(OBJVERWPASSWORDFORM(QStringLiteral("geheim"), kSalt, 100000), kGeheim);
    EXPECT_EQ(OBJVERWPASSWORDFORM(QStringLiteral("  geheim "), kSalt, 100000), kGeheim);
    // Counts outside the accepted range give an empty string instead of a weak or endlessly slow
    // derivation; the table in the next test refuses the same two counts in stored values.
    EXPECT_TRUE(OBJVERWPASSWORDFORM(QStringLiteral("geheim"), kSalt, 0).isEmpty());
    EXPECT_TRUE(OBJVERWPASSWORDFORM(QStringLiteral("geheim"), kSalt, 10000001).isEmpty());
}

TEST_F(AccessTest, EntriesMatchTheStoredFormsByTheirRules)
{
    // Made with 1000 rounds, while kGeheim has 100000. Both must match in the table below, which
    // works only if the count is read from the stored text.
    const QString fewIterations = OBJVERWPASSWORDFORM(QStringLiteral("Wörter mit Umlaut"), kSalt, 1000);
    const QString salt = QStringLiteral("000102030405060708090a0b0c0d0e0f");
    const QString key = QStringLiteral("9c1af6152ab067822c86dec6b5fcabcd262877f56cd617399fe7320d117b802a");
    struct Case {
        QString stored;
        QString entry;
        bool match;
    };
    // The upper-cased row shows that the hex digits may be in either case; its scheme name is put
    // back to lower case first. Several malformed rows keep the right key for "geheim", so a
    // parser that ignored the surplus "00" or ":x" would wrongly accept them. The row ending in
    // "g" still has 64 characters, so a length check alone would let it through.
    const QList<Case> cases = {
        // no password: only an empty entry
        {"", "", true},
        {"", "  ", true},
        {"", "x", false},
        // the older plain form: trimmed, with regard to case
        {"Geheim", "Geheim", true},
        {" Geheim ", "Geheim  ", true},
        {"Geheim", "geheim", false},
        // the one-way form: the key decides; the stored text itself is no password
        {kGeheim, "geheim", true},
        {fewIterations, QStringLiteral(" Wörter mit Umlaut\t"), true},
        {fewIterations, QStringLiteral("wörter mit Umlaut"), false},
        {fewIterations, fewIterations, false},
        {fewIterations.toUpper().replace("PBKDF2-SHA256", "pbkdf2-sha256"), QStringLiteral("Wörter mit Umlaut"), true},
        // malformed one-way values never match, and are never taken for plain passwords
        {"pbkdf2-sha256:0:" + salt + ":" + key, "geheim", false},
        {"pbkdf2-sha256:10000001:" + salt + ":" + key, "geheim", false},
        {"pbkdf2-sha256:abc:" + salt + ":" + key, "geheim", false},
        {"pbkdf2-sha256:100000:" + salt.left(30) + ":" + key, "geheim", false},
        {"pbkdf2-sha256:100000:" + salt + ":" + key + "00", "geheim", false},
        {"pbkdf2-sha256:100000:" + salt + ":" + key + ":x", "geheim", false},
        {"pbkdf2-sha256:100000:" + salt + ":" + key.left(63) + "g", "geheim", false},
        {"pbkdf2-sha256:", "pbkdf2-sha256:", false},
        {"pbkdf2-sha256:", "", false},
        {"pbkdf2-sha256:1:2:3", "pbkdf2-sha256:1:2:3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.stored + " / " + c.entry).toStdString());
        // The entry comes first and the stored value second; both are QStrings, so the compiler
        // does not notice a swap.
        EXPECT_EQ(OBJVERWPASSWORDMATCHES(c.entry, c.stored), c.match);
    }
    // The prefix alone decides: a damaged one-way value is still not plain, and an empty value
    // means no password at all.
    EXPECT_TRUE(ISPLAINOBJVERWPASSWORD(QStringLiteral("Geheim")));
    EXPECT_FALSE(ISPLAINOBJVERWPASSWORD(QStringLiteral("pbkdf2-sha256:kaputt")));
    EXPECT_FALSE(ISPLAINOBJVERWPASSWORD(QString()));
}

TEST_F(AccessTest, TheCommandAsksForAStoredPasswordAndOpensOnTheRightOne)
{
    shell::MYSHELLWINDOW w;
    ui::TestResponder ui;
    // no password: at once
    w.EXTRASOBJEKTVERWALTUNG();
    EXPECT_EQ(windows, 1);

    store(OBJVERWPASSWORDFORM(QStringLiteral("geheim"), kSalt, 1000));
    // A rewrite would bring a new salt and change this text, so comparing it after each case shows
    // that neither a refused nor an accepted entry writes anything.
    const QString stored1000 = stored();
    struct Case {
        std::optional<QString> entry;
        bool opens;
        bool told;
    };
    const QList<Case> cases = {
        {QStringLiteral("Geheim"), false, true},  // case matters
        {std::nullopt, false, false},             // cancelled: silence
        {QStringLiteral(" geheim "), true, false}, // blanks around do not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.value_or(QStringLiteral("(abgebrochen)")).toStdString());
        // Taken anew for each case because the counter already stands at 1 from the opening
        // without a password; the last case moves it from 1 to 2.
        const int before = windows;
        answerPrompt(ui, c.entry);
        if (c.told)
            ui.expectMessage(kTitle, kWrong);
        w.EXTRASOBJEKTVERWALTUNG();
        EXPECT_EQ(windows, before + (c.opens ? 1 : 0));
        EXPECT_EQ(stored(), stored1000);
    }
}

TEST_F(AccessTest, AnOlderPlainPasswordIsAcceptedOnceAndKeptInTheOneWayFormFromThenOn)
{
    // Puts the program's own count back for this test, since the upgraded value is expected to
    // begin with 100000. The override lasts as long as this variable, so it must keep a name.
    auto programCount = passwordIterations().scoped(kPasswordIterations);
    store(QStringLiteral("Altes Passwort"));
    shell::MYSHELLWINDOW w;
    ui::TestResponder ui;
    answerPrompt(ui, QStringLiteral("altes passwort"));
    ui.expectMessage(kTitle, kWrong);
    w.EXTRASOBJEKTVERWALTUNG();
    // The upgrade may follow only a matching entry; a wrong one must leave the plain text as it
    // was.
    EXPECT_EQ(stored(), QStringLiteral("Altes Passwort"));

    answerPrompt(ui, QStringLiteral("Altes Passwort "));
    w.EXTRASOBJEKTVERWALTUNG();
    EXPECT_EQ(windows, 1);
    const QString upgraded = stored();
    EXPECT_TRUE(upgraded.startsWith(QStringLiteral("pbkdf2-sha256:100000:"))) << upgraded.toStdString();
    // 21 characters of prefix, 32 for the salt, one colon and 64 for the key make 118.
    EXPECT_EQ(upgraded.size(), QStringLiteral("pbkdf2-sha256:100000:").size() + 32 + 1 + 64);
    EXPECT_FALSE(upgraded.contains(QStringLiteral("Altes Passwort")));
    // the next prompt tests the one-way form
    answerPrompt(ui, QStringLiteral("Altes Passwort"));
    w.EXTRASOBJEKTVERWALTUNG();
    EXPECT_EQ(windows, 2);
    // A value already in the one-way form is not written again, otherwise its salt would have
    // changed.
    EXPECT_EQ(stored(), upgraded);
}

TEST_F(AccessTest, AMalformedOneWayValueKeepsTheWindowClosedWhateverIsTyped)
{
    // The prefix marks it as one-way, but the count does not fit into 32 bits, and salt and key
    // are one byte each.
    const QString broken = QStringLiteral("pbkdf2-sha256:99999999999:00:11");
    store(broken);
    shell::MYSHELLWINDOW w;
    ui::TestResponder ui;
    // The stored text itself must not work as a password, nor may an empty entry pass as if none
    // were set.
    for (const QString& entry : {broken, QString(), QStringLiteral("geheim")}) {
        answerPrompt(ui, entry);
        ui.expectMessage(kTitle, kWrong);
        w.EXTRASOBJEKTVERWALTUNG();
    }
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(stored(), broken);
}

TEST_F(AccessTest, TheDialogSetsChangesAndRemovesThePassword)
{
    // No password: the new fields are open at once; an entry in the old field closes them.
    {
        WDLGOBJVERWSECURITY dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle(), kTitle);
        EXPECT_TRUE(newFieldsEnabled(dialog));
        // With no password stored and nothing entered there is nothing to save; the same empty new
        // fields do enable saving further down, where a password can be removed.
        EXPECT_FALSE(enabled(dialog, "PBSAVE"));
        type(dialog, "SLEPWOLD", QStringLiteral("x"));
        EXPECT_FALSE(newFieldsEnabled(dialog));
        type(dialog, "SLEPWOLD", QString());
        EXPECT_TRUE(newFieldsEnabled(dialog));
        type(dialog, "SLEPWNEW", QStringLiteral("erstes"));
        EXPECT_FALSE(enabled(dialog, "PBSAVE"));
        // The trailing blank is deliberate: the two new entries are compared without surrounding
        // blanks, as the password is trimmed anyway.
        type(dialog, "SLEPWNEWCONFIRM", QStringLiteral("erstes "));
        EXPECT_TRUE(enabled(dialog, "PBSAVE"));
        dialog.PBSAVE();
    }
    const QString first = stored();
    EXPECT_TRUE(OBJVERWPASSWORDMATCHES(QStringLiteral("erstes"), first));

    // Changing it: the old one first; the new fields must agree until the save.
    {
        WDLGOBJVERWSECURITY dialog(nullptr);
        EXPECT_FALSE(newFieldsEnabled(dialog));
        type(dialog, "SLEPWOLD", QStringLiteral("erstes"));
        EXPECT_TRUE(newFieldsEnabled(dialog));
        type(dialog, "SLEPWNEW", QStringLiteral("zweites"));
        type(dialog, "SLEPWNEWCONFIRM", QStringLiteral("zweites"));
        EXPECT_TRUE(enabled(dialog, "PBSAVE"));
        type(dialog, "SLEPWNEW", QStringLiteral("zweites!"));
        EXPECT_FALSE(enabled(dialog, "PBSAVE"));
        type(dialog, "SLEPWNEW", QStringLiteral("zweites"));
        EXPECT_TRUE(enabled(dialog, "PBSAVE"));
        type(dialog, "SLEPWOLD", QStringLiteral("falsch"));
        EXPECT_FALSE(newFieldsEnabled(dialog));
        EXPECT_FALSE(enabled(dialog, "PBSAVE"));
        // Calling the method directly bypasses the disabled button, so PBSAVE() has to check the
        // state itself.
        dialog.PBSAVE(); // nothing happens while it is off
        EXPECT_EQ(stored(), first);
        type(dialog, "SLEPWOLD", QStringLiteral("erstes"));
        EXPECT_TRUE(enabled(dialog, "PBSAVE")) << "the old password known again, the new fields agree";
        type(dialog, "SLEPWNEWCONFIRM", QString());
        EXPECT_FALSE(enabled(dialog, "PBSAVE"));
        type(dialog, "SLEPWNEWCONFIRM", QStringLiteral("zweites"));
        EXPECT_TRUE(enabled(dialog, "PBSAVE"));
        dialog.PBSAVE();
    }
    EXPECT_TRUE(OBJVERWPASSWORDMATCHES(QStringLiteral("zweites"), stored()));
    EXPECT_FALSE(OBJVERWPASSWORDMATCHES(QStringLiteral("erstes"), stored()));

    // Cancelling writes nothing.
    const QString second = stored();
    {
        WDLGOBJVERWSECURITY dialog(nullptr);
        type(dialog, "SLEPWOLD", QStringLiteral("zweites"));
        type(dialog, "SLEPWNEW", QStringLiteral("drittes"));
        type(dialog, "SLEPWNEWCONFIRM", QStringLiteral("drittes"));
        dialog.PBCANCEL();
    }
    EXPECT_EQ(stored(), second);

    // Removing it: the old password and nothing in the new fields.
    {
        WDLGOBJVERWSECURITY dialog(nullptr);
        // One letter short of the stored password: empty new fields must not allow a removal until
        // the old one is right.
        type(dialog, "SLEPWOLD", QStringLiteral("zweite"));
        EXPECT_FALSE(enabled(dialog, "PBSAVE"));
        type(dialog, "SLEPWOLD", QStringLiteral("zweites"));
        EXPECT_TRUE(enabled(dialog, "PBSAVE"));
        dialog.PBSAVE();
    }
    // A null QString equals an empty one, so this holds whether the value is deleted or written
    // empty.
    EXPECT_EQ(stored(), QString());
    shell::MYSHELLWINDOW w;
    ui::TestResponder ui;
    w.EXTRASOBJEKTVERWALTUNG(); // no prompt any more
    EXPECT_EQ(windows, 1);
}

TEST_F(AccessTest, TwoWritesOfOnePasswordDifferAndBothAreAccepted)
{
    ASSERT_TRUE(WRITEOBJVERWPASSWORD(nullptr, QStringLiteral("gleich")));
    const QString a = stored();
    ASSERT_TRUE(WRITEOBJVERWPASSWORD(nullptr, QStringLiteral("gleich")));
    const QString b = stored();
    // Password and count are the same in both writes, so the difference comes from a fresh salt
    // and the key derived with it.
    EXPECT_NE(a, b);
    EXPECT_TRUE(OBJVERWPASSWORDMATCHES(QStringLiteral("gleich"), a));
    EXPECT_TRUE(OBJVERWPASSWORDMATCHES(QStringLiteral("gleich"), b));
}

TEST_F(AccessTest, AFailedRegistryWriteIsToldAndTheDialogStaysOpen)
{
    // With the program's log on: the failure goes there, the password never does.
    writeIni("[System]\r\nLogging=1\r\n");
    // Called after the ini file is written, so that the logging switch is already there when the
    // globals are set up.
    core::INITGLOBALS();
    ASSERT_NE(core::LOGFILE(), nullptr);
    const QString hive = registry::hiveFile(registry::Hive::LocalMachine);
    // Registered before the path changes and before the next ASSERT, so an early return still
    // restores it. The path is captured by value because the local variable is gone by then.
    overrides().onEnd([hive] { registry::setHiveFile(registry::Hive::LocalMachine, hive); });
    // A hive below a plain file can never be written.
    QFile blocker(host("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path treats the plain file as a directory, which fails even for a user whom file
    // permissions would not stop.
    registry::setHiveFile(registry::Hive::LocalMachine, host("blocker/HKLM.reg"));

    ui::TestResponder ui;
    ui.expectDialog(
        QStringLiteral("WDLGOBJVERWSECURITY"),
        [&](QDialog* d) {
            ui.setControl(d, QStringLiteral("SLEPWNEW"), QStringLiteral("Kennwort4711"));
            ui.setControl(d, QStringLiteral("SLEPWNEWCONFIRM"), QStringLiteral("Kennwort4711"));
            // The error box opens during this click, inside the dialog's callback; its expectation
            // is therefore queued below before OBJVERWSECURITY() starts the dialog.
            ui.clickButton(d, QStringLiteral("PBSAVE"));
            EXPECT_TRUE(d->isVisible()) << "the dialog stays open after a failed write";
            ui.clickButton(d, QStringLiteral("PBCANCEL"));
        },
        2);
    ui.expectMessageContaining(kTitle, QStringLiteral("Ich konnte das Passwort nicht speichern!"));
    shell::MYSHELLWINDOW w;
    w.OBJVERWSECURITY();
    EXPECT_EQ(stored(), QString());

    const QByteArray log = test::readHostFile(core::LOGFILE()->hostPath());
    EXPECT_TRUE(log.contains("Passwort nicht gespeichert")) << log.constData();
    // Searching for the first part of the password also finds it cut short; the expected log text
    // says "Passwort" and does not collide with it.
    EXPECT_FALSE(log.contains("Kennwort")) << log.constData();
}

} // namespace
