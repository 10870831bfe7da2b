// The catalogue window keeps what the planner sees in step: the tree marks the record the form
// shows after every command, a new record nobody kept does not stay behind, a cancelled key
// dialog ends its command, and the count of loaded objects is the count of the tree.
#include "catwin_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

#include <functional>

using namespace catwin_test;
namespace f = orbi::catalogue::field;

namespace {

const QString kNewTitle = QStringLiteral("Neues Orbiplan Tessaron Zelvi - Objekt");
const QString kSaveQuestion = QStringLiteral("Soll ich die geänderten Daten speichern?");

QList<Row> sample()
{
    return {row("01000", "Gruppe"), row("01100", "Untergruppe"), row("01101", "Wohngebiet", 1, "HA_FL"),
            row("01103", "Allgemeine Wohngebiete", 1, "HA_FL"), row("03300", "Baulinie", 2, "MARKI"),
            row("03400", "Baugrenze", 2, "MARKI"), row("03500", "Baugrenze 2", 2, "MARKI")};
}

class CatalogueRecordsTest : public CatalogueWindowTest {
protected:
    static QString kTitle() { return QStringLiteral("Objektverwaltung"); }

    // The code of the item the tree marks: its current item, and the one item it shows selected.
    QString marked() const
    {
        const QList<QTreeWidgetItem*> selected = tree()->selectedItems();
        const QString current = WDTAOBJVERW::nameSymbolOf(tree()->currentItem());
        if (selected.size() != 1 || WDTAOBJVERW::nameSymbolOf(selected.first()) != current)
            return QStringLiteral("<current %1, %2 selected>").arg(current).arg(selected.size());
        return current;
    }
    // The code the form shows (the designation's edit shows the same record).
    QString shown() const { return server->EOFORBOF() ? QStringLiteral("OPNTROOT") : currentCode(); }

    // A click of the user on the item of a code, as the mouse gives it to the tree.
    void click(const QString& code)
    {
        QTreeWidgetItem* item = window->itemOf(code);
        ASSERT_TRUE(item) << code.toStdString();
        tree()->scrollToItem(item);
        const QPointF at = tree()->visualItemRect(item).center();
        QWidget* viewport = tree()->viewport();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
        }
        QApplication::processEvents();
    }

    void typeDesignation(const QString& text) { window->control<QLineEdit>(QStringLiteral("TYPUS"))->setText(text); }

    static void answerKey(ui::TestResponder& ui, const QString& key)
    {
        if (key.isNull())
            ui.expectDialog(QStringLiteral("WDLGEINGABE"), {}, QStringLiteral("PB_ABBRUCH"));
        else
            ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), key}}, QStringLiteral("PB_OK"));
    }
};

} // namespace

TEST_F(CatalogueRecordsTest, TheTreeMarksTheFormsRecordAfterEveryPath)
{
    ui::TestResponder ui;
    open(sample());
    window->show();
    QApplication::processEvents();
    const struct {
        const char* path;
        std::function<void()> run;
        const char* expected; // the record the form and the tree show afterwards
    } paths[] = {
        {"opened", [] {}, "01000"},
        {"the tree gets the focus", [&] {
             QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
             QApplication::sendEvent(tree(), &in);
         }, "01000"},
        {"click", [&] { click(QStringLiteral("03500")); }, "03500"},
        {"save question cancelled on a click",
         [&] {
             typeDesignation(QStringLiteral("Baugrenze geändert"));
             ui.expectMessage(kTitle(), kSaveQuestion, ui::id::CANCEL);
             click(QStringLiteral("03400"));
         },
         "03500"},
        {"save question cancelled on a step",
         [&] {
             ui.expectMessage(kTitle(), kSaveQuestion, ui::id::CANCEL);
             window->PBZURUECK();
         },
         "03500"},
        {"edit dropped, then a new record with an existing key",
         [&] {
             ui.expectMessage(kTitle(), kSaveQuestion, ui::id::NO);
             click(QStringLiteral("03300"));
             answerKey(ui, QStringLiteral("01103"));
             ui.expectMessage(kNewTitle, QStringLiteral("Ein Objekt mit dieser Schlüsselnummer ist bereits vorhanden!"));
             window->PBNEU();
         },
         "01103"},
        {"new record with a key that is no key",
         [&] {
             answerKey(ui, QStringLiteral("1x"));
             ui.expectMessage(kNewTitle, QStringLiteral("Sie müssen eine gültige Schlüsselnummer eingeben"));
             window->PBNEU();
         },
         "01103"},
        {"copy", [&] { answerKey(ui, QStringLiteral("01104")); window->PBCOPY(); }, "01104"},
        {"copy kept", [&] { window->PBSAVE(); }, "01104"},
        {"search", [&] {
             ui.expectDialog(QStringLiteral("Suche Orbiplan Tessaron Zelvi Objekt"), [&ui](QDialog* d) {
                 ui.setControl(d, QStringLiteral("LVAUSWAHL"), 2);
                 ui.clickButton(d, QStringLiteral("PB_OK"));
             });
             window->PBSUCHEN();
         }, nullptr},
        {"next", [&] { window->PBVOR(); }, nullptr},
        {"delete", [&] {
             click(QStringLiteral("03400"));
             ui.expectMessage(QStringLiteral("Orbiplan Tessaron Zelvi Objekt löschen"), QString(), ui::id::YES);
             window->PBLOESCHEN();
         }, "01000"},
    };
    for (const auto& p : paths) {
        p.run();
        QApplication::processEvents();
        EXPECT_EQ(marked(), shown()) << p.path;
        if (p.expected) {
            EXPECT_EQ(shown(), QString::fromLatin1(p.expected)) << p.path;
        }
    }
    EXPECT_FALSE(liveCodes().contains(QStringLiteral("03400")));
    EXPECT_TRUE(liveCodes().contains(QStringLiteral("03500")));
}

TEST_F(CatalogueRecordsTest, LeavingANewRecordNobodySavedAsksAndNoTakesItOut)
{
    ui::TestResponder ui;
    open(sample());
    window->show();
    const int before = liveCodes().size();
    const struct {
        const char* how;
        std::function<void()> leave;
        int answer;
        bool kept;
        bool left;
    } cases[] = {
        {"tree, Nein", [&] { click(QStringLiteral("03300")); }, ui::id::NO, false, true},
        {"tree, Ja", [&] { click(QStringLiteral("03300")); }, ui::id::YES, true, true},
        {"tree, Abbrechen", [&] { click(QStringLiteral("03300")); }, ui::id::CANCEL, true, false},
        {"next, Nein", [&] { window->PBVOR(); }, ui::id::NO, false, true},
        {"new record, Nein", [&] { answerKey(ui, QString()); window->PBNEU(); }, ui::id::NO, false, true},
        {"closing, Nein", [&] { window->close(); }, ui::id::NO, false, true},
    };
    int kept = 0;
    int n = 1105;
    for (const auto& c : cases) {
        const QString code = QString::number(n++).rightJustified(5, QLatin1Char('0'));
        answerKey(ui, code);
        window->PBNEU();
        ASSERT_EQ(currentCode(), code) << c.how;
        ASSERT_EQ(marked(), code) << c.how << ": the tree shows the new record at once";
        ui.expectMessage(kTitle(), kSaveQuestion, c.answer);
        c.leave();
        QApplication::processEvents();
        kept += c.kept ? 1 : 0;
        if (!server->USED()) { // the window closed with its table
            maker::DBOBJVERW after(QStringLiteral("C:\\DBK\\OPNT0009.DBF"));
            EXPECT_FALSE(after.SEEKCODE(code)) << c.how;
            break;
        }
        EXPECT_EQ(liveCodes().contains(code), c.kept) << c.how;
        EXPECT_EQ(bool(window->itemOf(code)), c.kept) << c.how;
        EXPECT_EQ(marked(), shown()) << c.how;
        EXPECT_EQ(shown() != code, c.left) << c.how;
        if (!c.left) {
            // Still on it: a second try with "Nein" takes it out.
            ui.expectMessage(kTitle(), kSaveQuestion, ui::id::NO);
            window->PBVOR();
            EXPECT_FALSE(liveCodes().contains(code)) << c.how;
            --kept;
        }
    }
    EXPECT_FALSE(window->isVisible());
    maker::DBOBJVERW after(QStringLiteral("C:\\DBK\\OPNT0009.DBF"));
    int live = 0;
    for (after.GOTOP(); !after.EOF_(); after.SKIP(1))
        live += after.DELETED() ? 0 : 1;
    EXPECT_EQ(live, before + 1);
    EXPECT_EQ(kept, 1);
}

TEST_F(CatalogueRecordsTest, CancellingTheKeyDialogEndsNewAndCopyWithoutAWord)
{
    ui::TestResponder ui; // any box would fail the test
    open(sample());
    window->SELECTITEM(QStringLiteral("01101"));
    const QStringList codes = liveCodes();
    for (const char* command : {"PBNEU", "PBCOPY"}) {
        answerKey(ui, QString());
        QMetaObject::invokeMethod(window, command);
        EXPECT_EQ(liveCodes(), codes) << command;
        EXPECT_EQ(currentCode(), QStringLiteral("01101")) << command;
        EXPECT_EQ(marked(), QStringLiteral("01101")) << command;
    }
    // The cancelled copy's values are gone with it: the next new record gets the defaults.
    answerKey(ui, QStringLiteral("01102"));
    window->PBNEU();
    EXPECT_EQ(server->FIELDGETTRIM(f::MODE).toString(), catalogue::kModeNew);
}

TEST_F(CatalogueRecordsTest, TheCountOfLoadedObjectsIsWhatTheTreeShows)
{
    writeTable(QStringLiteral("OPNT0009"), sample() << row("", "ohne Schlüssel"));
    {
        xbase::OpenOptions o;
        o.shared = false;
        auto t = xbase::Table::open(hostPath(QStringLiteral("OPNT0009.DBF")), o);
        t->goTo(3);
        t->deleteRecord();
        t->commit();
        t->close();
    }
    server = std::make_unique<maker::DBOBJVERW>(QStringLiteral("C:\\DBK\\OPNT0009.DBF"));
    window = new WDTAOBJVERW(owner.get(), server.get());
    EXPECT_FALSE(window->itemOf(QStringLiteral("01101")));
    EXPECT_EQ(window->loadedCount(), 6);
    EXPECT_EQ(owner->statusBar()->currentMessage(), QStringLiteral("Ich habe 6 Objekte geladen!"));
}

// A save the question made ("Ja" on leaving the record) shows in the tree what it stored, the
// code and the designation, as "Übernehmen" does: a new object as well as an edited one.
TEST_F(CatalogueRecordsTest, ASaveTheQuestionMadeShowsTheStoredDesignationInTheTree)
{
    ui::TestResponder ui;
    open(sample());
    window->show();
    const struct {
        const char* road;
        const char* code; // made by "Neu..." when not in the sample
        const char* designation;
        std::function<void()> leave;
    } roads[] = {
        {"a new object, < Vorherige", "01510", "Neues Objekt", [&] { window->PBZURUECK(); }},
        {"an edited object, Nächste >", "01103", "Allgemeine Wohngebiete neu", [&] { window->PBVOR(); }},
        {"an edited object, a click", "03300", "Baulinie neu", [&] { click(QStringLiteral("01101")); }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        const QString code = QString::fromLatin1(r.code);
        if (window->itemOf(code)) {
            window->SELECTITEM(code);
        } else {
            answerKey(ui, code);
            window->PBNEU();
        }
        ASSERT_EQ(currentCode(), code);
        typeDesignation(QString::fromUtf8(r.designation));
        ui.expectMessage(kTitle(), kSaveQuestion, ui::id::YES);
        r.leave();
        QApplication::processEvents();
        ASSERT_TRUE(window->itemOf(code));
        EXPECT_EQ(window->itemOf(code)->text(0), code + QLatin1Char(' ') + QString::fromUtf8(r.designation));
        EXPECT_NE(shown(), code);
        EXPECT_EQ(marked(), shown());
    }
}

// "Löschen" on an object "Neu..." just made asks the delete's own question about it, after the
// save question where there are edits: "Nein" there drops only the edits. The object goes only
// when the planner confirms the delete; kept there, it is the planner's: a later move asks
// nothing where nothing was edited and never takes it out.
TEST_F(CatalogueRecordsTest, DeletingANewObjectAsksTheDeleteQuestion)
{
    ui::TestResponder ui;
    open(sample());
    window->show();
    const QString deleteTitle = QStringLiteral("Orbiplan Tessaron Zelvi Objekt löschen");
    const struct {
        const char* how;
        const char* typed;  // the designation typed before "Löschen" (none: nullptr)
        int saveAnswer;     // to the save question, when there are edits
        int deleteAnswer;
        const char* asked;  // the designation the delete question names
        bool stays;
    } cases[] = {
        {"no edits, Nein", nullptr, 0, ui::id::NO, "", true},
        {"no edits, Ja", nullptr, 0, ui::id::YES, "", false},
        {"edits dropped, Ja", "Neues Objekt", ui::id::NO, ui::id::YES, "", false},
        {"edits dropped, Nein", "Neues Objekt", ui::id::NO, ui::id::NO, "", true},
        {"edits saved, Nein", "Neues Objekt", ui::id::YES, ui::id::NO, "Neues Objekt", true},
    };
    int n = 1520;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString code = QString::number(n++).rightJustified(5, QLatin1Char('0'));
        answerKey(ui, code);
        window->PBNEU();
        ASSERT_EQ(currentCode(), code);
        if (c.typed) {
            typeDesignation(QString::fromUtf8(c.typed));
            ui.expectMessage(kTitle(), kSaveQuestion, c.saveAnswer);
        }
        ui.expectMessageContaining(deleteTitle,
                                   QStringLiteral("Wollen Sie das Objekt \r\n") + code + QStringLiteral("\r\n")
                                       + QString::fromUtf8(c.asked) + QStringLiteral("\r\nwirklich löschen?"),
                                   c.deleteAnswer);
        window->PBLOESCHEN();
        QApplication::processEvents();
        EXPECT_EQ(ui.pending().size(), 0);
        EXPECT_EQ(liveCodes().contains(code), c.stays);
        EXPECT_EQ(bool(window->itemOf(code)), c.stays);
        EXPECT_EQ(shown(), c.stays ? code : QStringLiteral("01000"));
        EXPECT_EQ(marked(), shown());
        if (!c.stays)
            continue;
        EXPECT_EQ(server->FIELDGETTRIM(f::TYPUS).toString(), QString::fromUtf8(c.asked));
        // "Nächste >", "< Vorherige" and a click in the tree: no question, the object stays,
        // and the window goes where it was sent.
        const int boxes = int(ui.journal(ui::InteractionKind::MessageBox).size());
        window->PBVOR();
        QApplication::processEvents();
        EXPECT_NE(shown(), code);
        EXPECT_NE(shown(), QStringLiteral("01000"));
        window->PBZURUECK();
        QApplication::processEvents();
        EXPECT_EQ(shown(), code);
        click(QStringLiteral("03300"));
        EXPECT_EQ(shown(), QStringLiteral("03300"));
        EXPECT_EQ(int(ui.journal(ui::InteractionKind::MessageBox).size()), boxes) << "a question though nothing was edited";
        EXPECT_TRUE(liveCodes().contains(code));
        EXPECT_TRUE(window->itemOf(code));
        EXPECT_EQ(marked(), shown());
        EXPECT_EQ(ui.failures(), QStringList());
    }
}
