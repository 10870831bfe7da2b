/*
 * Checks the calls that put questions to the user: message boxes, file, folder, input and printer
 * dialogs, beeps and modal dialogs. Tests install a responder, script the answers in advance, make
 * the calls and then read the journal, the failures and what is still pending. A call that finds
 * no matching script is reported and gets a cautious or cancelling answer, so no test waits for a
 * person. RecordingResponder keeps failures for inspection, while TestResponder makes them
 * failures of the running test and must be destroyed to report leftovers. Other tests look at the
 * real widgets for their width, line breaks, button texts and the way typed file names are
 * completed.
 */
#include "platform/ui/dialogbase.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/scriptedresponder.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/ui/uiservice.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QScreen>

using namespace orbi::ui;

namespace {

// One box type with what it should mean. The default answer belongs to the button that has the
// focus, and the escape answer is 0 where closing the box has no meaning. The cautious answer is
// the one given when nobody can decide.
struct BoxCase {
    unsigned type;
    QList<int> buttons;
    BoxIcon icon;
    int defaultAnswer;
    int escapeAnswer;
    int cautiousAnswer;
};

// A responder whose failures are only recorded, so a test can look at them.
struct RecordingResponder : ScriptedResponder {
    RecordingResponder() { install(); }
};

} // namespace

TEST(UiServiceBoxTypes, MapsButtonsIconDefaultAndEscape)
{
    // The type follows the Windows message box flags: the lowest hex digit picks the buttons, the
    // second the icon and the third the default button. For example 292 is 0x124: 4 for Yes and
    // No, 0x20 for the question mark and 0x100 for the second button as default, which makes No
    // the default answer.
    const QList<BoxCase> cases = {
        {0x0, {id::OK}, BoxIcon::None, id::OK, id::OK, id::OK},
        {0x10, {id::OK}, BoxIcon::Stop, id::OK, id::OK, id::OK},
        {0x30, {id::OK}, BoxIcon::Warning, id::OK, id::OK, id::OK},
        {0x40, {id::OK}, BoxIcon::Information, id::OK, id::OK, id::OK},
        {0x1, {id::OK, id::CANCEL}, BoxIcon::None, id::OK, id::CANCEL, id::CANCEL},
        {0x121, {id::OK, id::CANCEL}, BoxIcon::Question, id::CANCEL, id::CANCEL, id::CANCEL},
        {0x2, {id::ABORT, id::RETRY, id::IGNORE}, BoxIcon::None, id::ABORT, 0, id::ABORT},
        {0x212, {id::ABORT, id::RETRY, id::IGNORE}, BoxIcon::Stop, id::IGNORE, 0, id::ABORT},
        {0x3, {id::YES, id::NO, id::CANCEL}, BoxIcon::None, id::YES, id::CANCEL, id::CANCEL},
        {36, {id::YES, id::NO}, BoxIcon::Question, id::YES, 0, id::NO},
        {52, {id::YES, id::NO}, BoxIcon::Warning, id::YES, 0, id::NO},
        {292, {id::YES, id::NO}, BoxIcon::Question, id::NO, 0, id::NO},
        {0x5, {id::RETRY, id::CANCEL}, BoxIcon::None, id::RETRY, id::CANCEL, id::CANCEL},
        {0x6, {id::CANCEL, id::TRYAGAIN, id::CONTINUE}, BoxIcon::None, id::CANCEL, id::CANCEL, id::CANCEL},
        // a default button beyond the last falls back to the first
        {0x224, {id::YES, id::NO}, BoxIcon::Question, id::YES, 0, id::NO},
        // modality bits (system / task modal) change nothing here
        {0x1000 | 36, {id::YES, id::NO}, BoxIcon::Question, id::YES, 0, id::NO},
    };
    for (const BoxCase& c : cases) {
        // Names the box type in a failure message, since the cases share the same checks.
        SCOPED_TRACE(c.type);
        const MessageBoxSpec s = describeBoxType(c.type);
        EXPECT_EQ(s.buttons, c.buttons);
        EXPECT_EQ(s.icon, c.icon);
        EXPECT_EQ(s.defaultAnswer, c.defaultAnswer);
        EXPECT_EQ(s.escapeAnswer, c.escapeAnswer);
        EXPECT_EQ(s.cautiousAnswer, c.cautiousAnswer);
    }
}

TEST(UiServiceBoxTypes, ConvenienceBoxesUseTheProgramsTypes)
{
    RecordingResponder ui;
    // The expectation for "Frage" has to come before the general one. Matching goes in script
    // order, and the general one would otherwise take the questions too and answer OK, which is no
    // button of a Yes/No box. With repeat set, one expectation serves several boxes.
    ui.expectMessage(QStringLiteral("Frage"), {}, id::YES).repeat = true;
    ui.expectMessage({}, {}, id::OK).repeat = true;
    warningBox(nullptr, "W", "w");
    infoBox(nullptr, "I", "i");
    errorBox(nullptr, "E", "e");
    EXPECT_EQ(questionBox(nullptr, "Frage", "q"), id::YES);
    EXPECT_EQ(questionBox(nullptr, "Frage", "q", true), id::YES);
    const auto boxes = ui.journal(InteractionKind::MessageBox);
    ASSERT_EQ(boxes.size(), 5);
    EXPECT_EQ(boxes[0].boxType, 0x30u);
    EXPECT_EQ(boxes[1].boxType, 0x40u);
    EXPECT_EQ(boxes[2].boxType, 0x10u);
    EXPECT_EQ(boxes[3].boxType, 36u);
    // The extra argument moves the default to the second button: 292 is 36 plus 0x100, so pressing
    // Enter answers No.
    EXPECT_EQ(boxes[4].boxType, 292u);
    EXPECT_TRUE(ui.failures().isEmpty());
}

TEST(UiServiceText, CarriageReturnLineFeedIsALineBreak)
{
    EXPECT_EQ(normalizeLineBreaks("Ungültiges Dateiformat\r\nIch kann die Voransicht nicht anzeigen!"),
              "Ungültiges Dateiformat\nIch kann die Voransicht nicht anzeigen!");
    // A pair of carriage return and line feed counts as one break, a carriage return alone as one
    // too. Here "\r" becomes "\n", the single "\n" stays and "\r\n" becomes one more, which leaves
    // one empty line between b and c.
    EXPECT_EQ(normalizeLineBreaks("a\rb\n\r\nc"), "a\nb\n\nc");
}

TEST(UiServiceText, ABoxWithAShortTextIsWideEnoughForItsTitle)
{
    const QString title = QStringLiteral("Flächenbilanzschema löschen");
    const auto box = makeMessageBox(nullptr, title, QStringLiteral("Wollen Sie das Schema\r\nA\r\nwirklich löschen?"),
                                    mb::YESNO | mb::ICONWARNING);
    // The title is measured in the title bar's font, not in the font of the text. The text has
    // short lines, so a box sized by its text alone could cut the title off.
    const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
    EXPECT_GE(box->sizeHint().width(), fm.horizontalAdvance(title) + kTitleBarExtra);
}

// A box shows each line of its text whole where the screen has room for it, and breaks a longer
// line only at a blank, so a path stays whole on its line (the toolkit's own wrapping broke lines
// inside a sentence and behind the colon of a drive).
TEST(UiServiceText, ABoxBreaksALineOnlyAtABlankAndOnlyWhenTheScreenIsTooNarrowForIt)
{
    const QFont font = QApplication::font("QMessageBoxLabel");
    const QFontMetrics fm(font);
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    // Repeats the rule for the widest text. A 1920 pixel screen gives min(1440, min(1440, 1000)) =
    // 1000, a 1280 pixel one min(960, min(800, 1000)) = 800 and an 800 pixel one min(600, 800) =
    // 600, less the frame in each case. If the box's rule changes, this line has to change with
    // it.
    const int room = qMin(screen * 3 / 4, screen <= 1024 ? screen : qMin(screen - 480, 1000)) - kMessageBoxFrame;
    // A sentence wider than the toolkit's 500 pixels but within the room.
    QString sentence = QStringLiteral("Senden Sie folgende Dateien als Anhang mit,");
    for (const QString& word : QStringLiteral("falls Sie im Programm Fehlermeldungen erhalten haben und weitere Worte folgen").split(' '))
        if (fm.horizontalAdvance(sentence + ' ' + word) <= room - 10)
            sentence += ' ' + word;
    ASSERT_GT(fm.horizontalAdvance(sentence), 440) << "the screen is too narrow for the case";
    // A line of two paths too wide for any room.
    QString folder = QStringLiteral("Z:\\tmp\\Orbiplan-Installation");
    // The folder grows until both paths together are at least 40 pixels too wide. The assertion
    // below then makes sure that one path still fits, because otherwise no break at a blank could
    // give the expected lines.
    while (fm.horizontalAdvance(folder + QStringLiteral("\\DBK\\RECHNER.LOG und ") + folder + QStringLiteral("\\USR\\FEHLER.TXT")) < room + 40)
        folder += QStringLiteral("\\Planung");
    const QString log = folder + QStringLiteral("\\DBK\\RECHNER.LOG");
    const QString report = folder + QStringLiteral("\\USR\\FEHLER.TXT");
    ASSERT_LT(fm.horizontalAdvance(report), room) << "a path alone fits";
    const QString text = QStringLiteral("Bitte beachten Sie folgende Hinweise: \r\n") + sentence + QStringLiteral("\r\n") + log
                         + QStringLiteral(" und ") + report;

    const auto box = makeMessageBox(nullptr, QStringLiteral("Support-Email"), text, mb::OK | mb::ICONINFORMATION);
    box->show();
    QApplication::processEvents();
    // This is the object name Qt gives the text label inside a QMessageBox.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_TRUE(label);
    const QStringList lines = label->text().split('\n');
    // The break falls at the blank behind "und", and that blank is dropped. The one at the end of
    // the first line stays, since that line ends with a break of its own.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Bitte beachten Sie folgende Hinweise: "), sentence, log + QStringLiteral(" und"), report}));
    // Every line fits the label: the toolkit breaks none of them again.
    for (const QString& line : lines)
        EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
    box->hide();
}

TEST(ScriptedResponderTest, AnswersScriptedBoxesAndKeepsAJournal)
{
    RecordingResponder ui;
    ui.expectMessage("Datensatz löschen", "Sind Sie sicher, daß Sie den markierten Datensatz löschen wollen?",
                     id::NO);
    // Matches on a part of the text, which saves repeating a long message. The box type below is
    // 0x134, whose default is No, so the Yes that comes back can be the script's alone.
    ui.expectMessageContaining("Datenreorganisation", "neu gestartet", id::YES);
    EXPECT_EQ(messageBox(nullptr, "Datensatz löschen",
                         "Sind Sie sicher, daß Sie den markierten Datensatz löschen wollen?", 36),
              id::NO);
    EXPECT_EQ(messageBox(nullptr, "Datenreorganisation",
                         "Das Programm muß nach der Reorganisation neu gestartet werden!\r\nWollen Sie die "
                         "Reorganisation jetzt durchführen?",
                         0x134),
              id::YES);
    ASSERT_EQ(ui.journal().size(), 2);
    // The journal keeps the text with its line breaks normalized, not as the caller passed it.
    EXPECT_EQ(ui.journal()[1].text,
              "Das Programm muß nach der Reorganisation neu gestartet werden!\nWollen Sie die Reorganisation "
              "jetzt durchführen?");
    EXPECT_TRUE(ui.journal()[1].expected);
    EXPECT_TRUE(ui.failures().isEmpty());
    EXPECT_TRUE(ui.pending().isEmpty());
}

TEST(ScriptedResponderTest, ExpectedTextWithWindowsLineBreaksMatches)
{
    RecordingResponder ui;
    // The expected text is normalized like the shown one; compared as written, "\r\n" would not
    // match the box's "\n".
    ui.expectMessage("Systemmeldung", "Ungültiges Dateiformat\r\nIch kann die Voransicht nicht anzeigen!");
    warningBox(nullptr, "Systemmeldung", "Ungültiges Dateiformat\r\nIch kann die Voransicht nicht anzeigen!");
    EXPECT_TRUE(ui.failures().isEmpty());
}

TEST(ScriptedResponderTest, UnexpectedBoxIsReportedWithTitleAndTextAndAnsweredCautiously)
{
    RecordingResponder ui;
    QStringList reported;
    // The hook receives each message as it is recorded, so its list must equal failures() in the
    // end.
    ui.setFailureHook([&reported](const QString& m) { reported << m; });
    // None of the three boxes is scripted. They get the cautious answers from the table of box
    // types: No, Cancel and Abort.
    EXPECT_EQ(messageBox(nullptr, "Programmende", "Soll ich auch AutoCAD beenden?", 36), id::NO);
    EXPECT_EQ(messageBox(nullptr, "T", "x", mb::OKCANCEL), id::CANCEL);
    EXPECT_EQ(messageBox(nullptr, "T", "x", mb::ABORTRETRYIGNORE), id::ABORT);
    ASSERT_EQ(reported.size(), 3);
    EXPECT_TRUE(reported[0].contains("Programmende"));
    EXPECT_TRUE(reported[0].contains("Soll ich auch AutoCAD beenden?"));
    EXPECT_EQ(ui.failures(), reported);
    EXPECT_FALSE(ui.journal()[0].expected);
}

TEST(ScriptedResponderTest, ScriptedAnswerThatIsNoButtonIsAFailure)
{
    RecordingResponder ui;
    // Yes is scripted for a box that has just an OK button. The caller gets OK, an answer it can
    // deal with, and the failure names the button that does not exist.
    ui.expectMessage("Hinweis", {}, id::YES);
    EXPECT_EQ(infoBox(nullptr, "Hinweis", "Nur OK"), id::OK);
    ASSERT_EQ(ui.failures().size(), 1);
    EXPECT_TRUE(ui.failures()[0].contains("Yes"));
}

TEST(ScriptedResponderTest, MatchesInScriptOrderAndReportsWhatNeverHappened)
{
    RecordingResponder ui;
    // Both expectations fit both boxes. The first is used up by the first question, so the second
    // question gets No; without that, Yes would be returned twice.
    ui.expectMessage("A", {}, id::YES);
    ui.expectMessage("A", {}, id::NO);
    ui.expectMessage("never", {}, id::OK);
    EXPECT_EQ(questionBox(nullptr, "A", "1"), id::YES);
    EXPECT_EQ(questionBox(nullptr, "A", "2"), id::NO);
    ASSERT_EQ(ui.pending().size(), 1);
    EXPECT_TRUE(ui.pendingDescription().contains("never"));
}

TEST(ScriptedResponderTest, GTestAdapterFailsTheRunningTest)
{
    // This macro passes when its block causes exactly one non-fatal failure containing the given
    // text. The responder lives inside the block because leftover expectations are reported when
    // it is destroyed, as the second case shows. Its block may not use local variables of the
    // test.
    EXPECT_NONFATAL_FAILURE(
        {
            TestResponder ui;
            warningBox(nullptr, "Projekt laden", "Nord nicht gefunden!");
        },
        "Nord nicht gefunden!");
    EXPECT_NONFATAL_FAILURE(
        {
            TestResponder ui;
            ui.expectMessage("Projekt laden", {});
        },
        "never happened");
    // The destroyed responders must have taken themselves out again, or later calls would go to an
    // object that is gone.
    EXPECT_EQ(responder(), nullptr);
}

TEST(ScriptedResponderTest, FileFolderInputPrinterAndBeeps)
{
    RecordingResponder ui;
    ui.expectOpenFile("Zeichnungsvorlagendatei suchen...", QStringLiteral("/tmp/a.dwt"), 1);
    // std::nullopt stands for a dialog the user cancels: the save dialog below is not accepted,
    // and an input scripted this way returns no value, which is different from an empty text.
    ui.expectSaveFile({}, std::nullopt);
    ui.expectFolder("Bitte Verzeichnis wählen", QStringLiteral("/tmp/x"));
    ui.expectInput("Passwort?", QStringLiteral("geheim"));
    ui.expectInput("Name?", std::nullopt);
    ui.expectPrinterSetup(true);

    FileDialogRequest req;
    req.title = "Zeichnungsvorlagendatei suchen...";
    req.fileName = "*.DWT";
    req.filters = {{"*.DWT", "Zeichnungsvorlagendatei"}};
    const FileDialogResult open = openFileDialog(nullptr, req);
    EXPECT_TRUE(open.accepted);
    EXPECT_EQ(open.path, "/tmp/a.dwt");
    EXPECT_EQ(open.filterIndex, 1);
    EXPECT_FALSE(saveFileDialog(nullptr, {}).accepted);
    EXPECT_EQ(folderDialog(nullptr, "Bitte Verzeichnis wählen"), "/tmp/x");
    // The input is matched by its prompt, "Passwort?", and not by the title, which is the same for
    // both inputs.
    EXPECT_EQ(inputText(nullptr, "Eingabe", "Passwort?", true), std::optional<QString>("geheim"));
    EXPECT_EQ(inputText(nullptr, "Eingabe", "Name?"), std::nullopt);
    EXPECT_TRUE(printerSetupDialog(nullptr));
    beep(BeepKind::Warning);
    beep(BeepKind::Error);

    EXPECT_TRUE(ui.failures().isEmpty()) << ui.failures().join("\n").toStdString();
    const auto beeps = ui.journal(InteractionKind::Beep);
    ASSERT_EQ(beeps.size(), 2);
    EXPECT_EQ(beeps[0].beep, BeepKind::Warning);
    EXPECT_EQ(beeps[1].beep, BeepKind::Error);
    EXPECT_EQ(ui.journal(InteractionKind::Folder)[0].path, "/tmp/x");

    // nothing scripted any more: cancelled and reported
    EXPECT_EQ(folderDialog(nullptr, "Bitte Verzeichnis wählen"), QString());
    EXPECT_EQ(ui.failures().size(), 1);
}

TEST(ScriptedResponderTest, ScriptedFilterThatDoesNotExistIsAFailure)
{
    RecordingResponder ui;
    // Filters are counted from 1, so 3 is beyond the two that the dialog offers.
    ui.expectOpenFile({}, QStringLiteral("/tmp/a.ped"), 3);
    FileDialogRequest req;
    req.filters = {{"*.PED", "Projekt-Export-Datei"}, {"*.DBF", "dBase-Datei"}};
    openFileDialog(nullptr, req);
    EXPECT_EQ(ui.failures().size(), 1);
}

TEST(ScriptedResponderTest, SeveralFilesOnlyWhereTheDialogOffersThem)
{
    RecordingResponder ui;
    const QStringList two = {QStringLiteral("/tmp/a.dwg"), QStringLiteral("/tmp/b.dxf")};
    // The same two files are scripted twice: the first dialog allows several files and gets both,
    // with path holding the first of them. The second allows one file, so the script asks for
    // something a user could not do there, and that is a failure.
    ui.expectOpenFiles({}, two);
    ui.expectOpenFiles({}, two);
    FileDialogRequest req;
    req.multiSelect = true;
    const FileDialogResult r = openFileDialog(nullptr, req);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.paths, two);
    EXPECT_EQ(r.path, two[0]);
    EXPECT_TRUE(ui.failures().isEmpty());
    req.multiSelect = false;
    openFileDialog(nullptr, req);
    EXPECT_EQ(ui.failures().size(), 1);
}

// The toolkit's own file dialog with names typed into it, as a planner types them.
class TypedFileNameTest : public ::testing::Test {
protected:
    // Creates empty files whose names mix upper and lower case, one of them in a subfolder. The
    // folder has to exist before its file can be opened for writing, hence the mkpath() first.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"muehl.ped", "Plan.DBF", "test.ped", "sub/tief.PED"}) {
            QDir().mkpath(QFileInfo(path(name)).absolutePath());
            QFile f(path(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QString path(const char* rel) const { return m_dir.filePath(QLatin1String(rel)); }
    // A request with two filters, of which the first is *.PED. The directory is the temporary one,
    // so names typed without a path are looked up among the files made in SetUp().
    FileDialogRequest request(const QString& title) const
    {
        FileDialogRequest r;
        r.title = title;
        r.directory = m_dir.path();
        r.fileName = "*.PED";
        r.filters = {{"*.PED", "Projekt-Export-Datei"}, {"*.DBF", "dBase-Datei"}};
        return r;
    }

    QTemporaryDir m_dir;
};

TEST_F(TypedFileNameTest, AnOpenDialogFindsTheFileANameStandsForOrSaysThereIsNone)
{
    // A typed name, the number of the chosen filter (from 1) and the file that should be found.
    struct Case {
        QString typed;
        int filter;
        QString found; // empty: refused with the not-found box naming `typed`
    };
    // A name without an extension gets that of the chosen filter, and the result is then looked
    // for without regard to case. So "plan" with filter 2 becomes plan.DBF and finds Plan.DBF,
    // while "muehl" with filter 2 looks for a .DBF file that is not there. The path returned is
    // spelled as on the disk.
    const QList<Case> cases = {
        {"muehl", 1, path("muehl.ped")},          // the filter's extension, in any case
        {"MUEHL.PED", 1, path("muehl.ped")},      // the name in another case
        {"plan", 2, path("Plan.DBF")},            // the extension of the filter chosen
        {"muehl.dbf", 1, {}},                     // a name with its own extension keeps it
        {"muehl", 2, {}},
        {"nix", 1, {}},
        {"*.PED", 1, {}},
        {path("sub/tief"), 1, path("sub/tief.PED")}, // a whole path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // A new responder for each case: it is destroyed at the end of the pass, so a missing
        // not-found box is reported under the name of the case it belongs to.
        TestResponder ui;
        ui.expectTypedFile(InteractionKind::OpenFile, "Projektinformationen importieren", c.typed, c.filter);
        if (c.found.isEmpty())
            ui.expectMessageContaining("Projektinformationen importieren", QFileInfo(c.typed).fileName());
        const FileDialogResult r = openFileDialog(nullptr, request("Projektinformationen importieren"));
        EXPECT_EQ(r.accepted, !c.found.isEmpty());
        EXPECT_EQ(r.path, c.found);
        if (r.accepted) {
            EXPECT_EQ(r.filterIndex, c.filter);
        }
    }
    // A folder's name enters the folder, nothing said, and the next name is one of that folder.
    TestResponder ui;
    // The dialog is used directly here, because two names have to be typed into the same one.
    // After "sub" it must still be open with an empty field, and "tief" is then completed and
    // found inside that folder.
    FileDialog dialog(false, nullptr, request("Projektinformationen importieren"));
    dialog.typeName("sub");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("fileNameEdit")->text(), QString());
    dialog.typeName("tief");
    dialog.accept();
    EXPECT_EQ(dialog.chosen().path, path("sub/tief.PED"));
}

TEST_F(TypedFileNameTest, ASaveDialogAddsTheExtensionAndAsksAboutTheFileItWillWrite)
{
    const QString kTitle = "Austauschdatei";
    {
        TestResponder ui;
        ui.expectTypedFile(InteractionKind::SaveFile, kTitle, "Neu");
        ui.expectTypedFile(InteractionKind::SaveFile, kTitle, "Neu.xml");
        // Without an extension the name gets that of the first filter, as no other was chosen.
        // "Neu.xml" has one and keeps it, although no filter offers it.
        EXPECT_EQ(saveFileDialog(nullptr, request(kTitle)).path, path("Neu.PED"));
        EXPECT_EQ(saveFileDialog(nullptr, request(kTitle)).path, path("Neu.xml"));
    }
    {
        // "Test" becomes Test.PED, which exists as test.ped: the question comes first.
        TestResponder ui;
        ui.expectTypedFile(InteractionKind::SaveFile, kTitle, "Test");
        ui.expectMessageContaining(kTitle, "test.ped", id::NO);
        ui.expectTypedFile(InteractionKind::SaveFile, kTitle, "Test");
        ui.expectMessageContaining(kTitle, "test.ped", id::YES);
        // The answer No ends the call without a file; the second call, answered with Yes, is
        // accepted.
        EXPECT_FALSE(saveFileDialog(nullptr, request(kTitle)).accepted);
        const FileDialogResult r = saveFileDialog(nullptr, request(kTitle));
        EXPECT_TRUE(r.accepted);
        // The question names the existing test.ped, but the path returned keeps the spelling that
        // was typed. On a file system that tells case apart these are two different names.
        EXPECT_EQ(r.path, path("Test.PED"));
        // No is the default button, so pressing Enter by mistake does not overwrite the file.
        EXPECT_EQ(ui.journal(InteractionKind::MessageBox).at(0).boxType, unsigned(mb::YESNO | mb::ICONWARNING | mb::DEFBUTTON2));
    }
    {
        // A caller that asks its own question gets the name without one.
        TestResponder ui;
        ui.expectTypedFile(InteractionKind::SaveFile, kTitle, "Test");
        FileDialogRequest r = request(kTitle);
        r.confirmOverwrite = false;
        // No box is scripted in this block, so TestResponder would fail the test if the dialog
        // asked anyway.
        EXPECT_EQ(saveFileDialog(nullptr, r).path, path("Test.PED"));
    }
}

TEST(UiServiceHeadless, NobodyToAnswerNeverBlocks)
{
    // A responder left over from another test would answer the calls below and hide what happens
    // without one.
    ASSERT_EQ(responder(), nullptr);
    if (!isHeadless())
        GTEST_SKIP() << "a display is attached: real dialogs would wait for a person";
    // Without a display or a responder the cautious answer comes back at once: No for type 36, OK
    // where nothing else is offered. File, folder and input dialogs count as cancelled.
    EXPECT_EQ(messageBox(nullptr, "T", "headless", 36), id::NO);
    EXPECT_EQ(messageBox(nullptr, "T", "headless", mb::OK), id::OK);
    EXPECT_FALSE(openFileDialog(nullptr, {}).accepted);
    EXPECT_EQ(folderDialog(nullptr, "x"), QString());
    EXPECT_EQ(inputText(nullptr, "x", "y"), std::nullopt);
    DialogBase dlg(nullptr);
    dlg.setEscapeResult(2);
    // The dialog ends with its own escape result, so a caller sees the same value as if the user
    // had cancelled.
    EXPECT_EQ(execModal(&dlg), 2);
}

TEST(ScriptedResponderTest, ModalDialogIsDrivenByItsAction)
{
    DialogResource res;
    res.caption = "Test-Dialog";
    res.w = 100;
    res.h = 50;
    res.controls = {
        {10, ControlKind::Edit, "SLENAME", "", 5, 5, 60, 12},
        {1, ControlKind::PushButton, "PB_OK", "OK", 5, 30, 40, 14},
    };
    DialogBase dlg(nullptr, res);
    RecordingResponder ui;
    // The action fills in the fields first and then clicks the button. Field names are matched
    // without regard to case, so "slename" reaches SLENAME.
    ui.expectDialog("Test-Dialog", {{"slename", "Nord"}}, "PB_OK");
    EXPECT_EQ(dlg.SHOW(), 1); // id 1 without a method ends the dialog as accepted
    EXPECT_EQ(dlg.control<QLineEdit>("SLENAME")->text(), "Nord");
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_EQ(ui.journal().size(), 1);
    EXPECT_EQ(ui.journal()[0].answer, 1);
    EXPECT_EQ(ui.journal()[0].dialogClass, "orbi::ui::DialogBase");

    // left open by its action: ends with the scripted result
    ui.expectDialog("DialogBase", [](QDialog*) {}, 7);
    EXPECT_EQ(dlg.SHOW(), 7);
    EXPECT_FALSE(dlg.isVisible());

    // not scripted: rejected, reported
    EXPECT_EQ(dlg.SHOW(), 0);
    EXPECT_EQ(ui.failures().size(), 1);
    EXPECT_TRUE(ui.failures()[0].contains("Test-Dialog"));

    // a missing control and a switched-off button are reported
    dlg.control("PB_OK")->setEnabled(false);
    ui.expectDialog("Test-Dialog", {{"SLEMISSING", "x"}}, "PB_OK", 2);
    EXPECT_EQ(dlg.SHOW(), 2);
    EXPECT_EQ(ui.failures().size(), 3);
}

// The toolkit's standard buttons speak German once its German texts are in place (scripts/setup
// installs Qt's translations), and English again when the setting asks for it.
TEST(UiServiceLanguage, TheStandardButtonsOfABoxAreGerman)
{
    struct Case {
        const char* language;
        unsigned type;
        QStringList texts;
    };
    for (const Case& c : {Case{"de", orbi::ui::mb::YESNOCANCEL, {"Ja", "Nein", "Abbrechen"}},
                          Case{"de", orbi::ui::mb::OKCANCEL, {"OK", "Abbrechen"}},
                          Case{"en", orbi::ui::mb::YESNOCANCEL, {"Yes", "No", "Cancel"}}}) {
        SCOPED_TRACE(c.language);
        // The language applies to the whole program and must be in place before the box is made,
        // because the buttons take their texts from it.
        ASSERT_TRUE(orbi::ui::installToolkitLanguage(QString::fromLatin1(c.language)));
        QHash<QAbstractButton*, int> answers;
        const auto box = orbi::ui::makeMessageBox(nullptr, QStringLiteral("Titel"), QStringLiteral("Text"), c.type, &answers);
        QStringList texts;
        for (QAbstractButton* b : box->buttons())
            texts << b->text().remove(QLatin1Char('&'));
        // The order of the buttons in a box differs between platforms, so both lists are sorted
        // and only the words are compared.
        texts.sort();
        QStringList expected = c.texts;
        expected.sort();
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(answers.size(), c.texts.size());
    }
    // Puts English back, so that tests running later in the same process do not meet the language
    // of the last case by chance.
    orbi::ui::installToolkitLanguage(QStringLiteral("en"));
}
