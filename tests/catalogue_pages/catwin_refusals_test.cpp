// The catalogue window while another workstation works on the same profile: a record lock held
// there stops only the command on that record, says so naming the file, changes nothing and works
// once the lock is free; an object deleted there is never written into, the window says so and
// shows what is stored. The program's error handler is in force, as in the program.
#include "catwin_fixture.h"

#include "held_lock.h"

#include "core/errorsystem.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"

#include <QApplication>
#include <QLineEdit>

#include <chrono>
#include <functional>

using namespace catwin_test;
namespace f = orbi::catalogue::field;

namespace {

const QString kTitle = QStringLiteral("Objektverwaltung");
const QString kSaveQuestion = QStringLiteral("Soll ich die geänderten Daten speichern?");
const QString kDeleteTitle = QStringLiteral("Orbiplan Tessaron Zelvi Objekt löschen");
const QString kNewTitle = QStringLiteral("Neues Orbiplan Tessaron Zelvi - Objekt");
const QString kSaveTitle = QStringLiteral("Änderungen speichern");
const QString kNotLocked = QStringLiteral("Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!");
constexpr auto kBound = std::chrono::milliseconds(1500);

QList<Row> sample()
{
    return {row("01000", "Gruppe"), row("01100", "Untergruppe"), row("01101", "Wohngebiet", 1, "HA_FL"),
            row("01103", "Allgemeine Wohngebiete", 1, "HA_FL"), row("03300", "Baulinie", 2, "MARKI"),
            row("03400", "Baugrenze", 2, "MARKI"), row("03500", "Baugrenze 2", 2, "MARKI")};
}

class CatalogueRefusalsTest : public CatalogueWindowTest {
protected:
    void SetUp() override
    {
        CatalogueWindowTest::SetUp();
        // The table classes report to the program's error handler, as in the program.
        m_overrides.set(maker::MYSERVER::errorHandler(), &core::RAISETABLEERROR);
        m_previous = core::setErrorHandler(&core::STANDARDERRORHANDLER);
        xbase::setLockWaitLimit(kBound);
    }
    void TearDown() override
    {
        xbase::setLockWaitLimit(xbase::kDefaultLockWait);
        core::setErrorHandler(m_previous);
        other.reset();
        CatalogueWindowTest::TearDown();
    }

    // Each case of a table of cases opens a window on a table of its own.
    WDTAOBJVERW* openNext(const QList<Row>& rows)
    {
        m_name = QStringLiteral("OPNT%1").arg(++m_tables, 4, 10, QLatin1Char('0'));
        return open(rows, m_name);
    }
    QString tableHost() const { return hostPath(m_name + QStringLiteral(".DBF")); }
    // The file as the boxes name it.
    QString shownFile() const { return core::SHOWNFILENAME(tableHost()); }

    // Another workstation's handle on the window's table.
    xbase::Table& otherWorkstation()
    {
        if (!other) {
            other = xbase::Table::open(tableHost(), {true, false, xbase::Driver::DBFCDX, true});
            other->setOrder(maker::kCatalogueOrder);
        }
        return *other;
    }
    // Its record lock on the record of a code; the record number.
    int holdRecordOf(const QString& code)
    {
        xbase::Table& t = otherWorkstation();
        EXPECT_TRUE(t.seek(code)) << code.toStdString();
        const auto recno = t.recNo();
        EXPECT_TRUE(t.lockRecord(recno, false));
        return int(recno);
    }
    void releaseRecords() { other->unlock(); }
    // The other workstation deletes the object of a code as the window's "Löschen" does it.
    void deleteElsewhere(const QString& code)
    {
        maker::DBOBJVERW elsewhere(QStringLiteral("C:\\DBK\\") + m_name + QStringLiteral(".DBF"));
        ASSERT_TRUE(elsewhere.SEEKCODE(code)) << code.toStdString();
        ASSERT_TRUE(elsewhere.DELETE());
    }

    // The code of the item the tree marks, and the code the form shows.
    QString marked() const { return WDTAOBJVERW::nameSymbolOf(tree()->currentItem()); }
    QString shown() const { return server->EOFORBOF() ? QStringLiteral("OPNTROOT") : currentCode(); }
    void typeDesignation(const QString& text) { window->control<QLineEdit>(QStringLiteral("TYPUS"))->setText(text); }
    static void answerKey(ui::TestResponder& ui, const QString& key)
    {
        ui.expectDialog(QStringLiteral("WDLGEINGABE"), {{QStringLiteral("SLEEINGABE"), key}}, QStringLiteral("PB_OK"));
    }
    // The stored record of a code, as another program reads it (deleted ones too): its TYPUS,
    // or nullopt when no record has that code.
    std::optional<QString> storedTypus(const QString& code) const
    {
        xbase::OpenOptions o;
        o.readOnly = true;
        auto t = xbase::Table::open(tableHost(), o);
        for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
            t->goTo(r);
            if (t->fieldString(t->fieldIndex(f::CODE_NR)).trimmed() == code)
                return t->fieldString(t->fieldIndex(f::TYPUS)).trimmed();
        }
        return std::nullopt;
    }

    std::unique_ptr<xbase::Table> other;
    core::ErrorHandler m_previous;
    QString m_name = QStringLiteral("OPNT0009");
    int m_tables = 0;
};

} // namespace

TEST_F(CatalogueRefusalsTest, ANewObjectDeclinedGoesUnderItsOwnLockAndARefusalKeepsItUntilTheNextTry)
{
    ui::TestResponder ui;
    open(sample());
    window->show();
    // Another workstation works on an object of its own meanwhile: no concern of this one.
    holdRecordOf(QStringLiteral("03300"));
    answerKey(ui, QStringLiteral("01104"));
    window->PBNEU();
    ASSERT_EQ(currentCode(), QStringLiteral("01104"));
    ui.expectMessage(kTitle, kSaveQuestion, ui::id::NO);
    window->SELECTITEM(QStringLiteral("01101"));
    QApplication::processEvents();
    EXPECT_FALSE(liveCodes().contains(QStringLiteral("01104")));
    EXPECT_FALSE(window->itemOf(QStringLiteral("01104")));
    EXPECT_EQ(shown(), QStringLiteral("01101"));
    EXPECT_EQ(marked(), shown());

    // The other workstation holds the new record itself: "Nein" cannot take it out, says so
    // naming the file, and the planner stays on it.
    answerKey(ui, QStringLiteral("01105"));
    window->PBNEU();
    ASSERT_EQ(currentCode(), QStringLiteral("01105"));
    holdRecordOf(QStringLiteral("01105"));
    ui.expectMessage(kTitle, kSaveQuestion, ui::id::NO);
    ui.expectMessage(kTitle, core::RECORDLOCKEDTEXT(QStringLiteral("Ich konnte das neue Objekt 01105 nicht wieder entfernen!"),
                                                    shownFile()));
    test::WaitsTold waits;
    window->PBVOR();
    QApplication::processEvents();
    EXPECT_EQ(waits.count(), 1) << "one bound";
    EXPECT_TRUE(liveCodes().contains(QStringLiteral("01105")));
    EXPECT_EQ(shown(), QStringLiteral("01105"));
    EXPECT_EQ(marked(), shown());

    // Once the lock is free, the next "Nein" takes it out.
    releaseRecords();
    ui.expectMessage(kTitle, kSaveQuestion, ui::id::NO);
    window->PBVOR();
    QApplication::processEvents();
    EXPECT_FALSE(liveCodes().contains(QStringLiteral("01105")));
    EXPECT_FALSE(window->itemOf(QStringLiteral("01105")));
    EXPECT_EQ(marked(), shown());
}

TEST_F(CatalogueRefusalsTest, AConfirmedDeleteNeedsOnlyTheObjectsLockAndARefusalIsSaidAndChangesNothing)
{
    ui::TestResponder ui;
    open(sample());
    window->show();
    const auto confirmDelete = [&](const QString& code) {
        window->SELECTITEM(code);
        ui.expectMessage(kDeleteTitle, QString(), ui::id::YES);
        window->PBLOESCHEN();
        QApplication::processEvents();
    };
    // Another workstation holding another object's record, or the record right before.
    holdRecordOf(QStringLiteral("03300"));
    holdRecordOf(QStringLiteral("03500"));
    confirmDelete(QStringLiteral("03400"));
    EXPECT_FALSE(liveCodes().contains(QStringLiteral("03400")));
    EXPECT_FALSE(window->itemOf(QStringLiteral("03400")));
    EXPECT_EQ(marked(), shown());

    // The object's own record held: the box names the object and the file, after one bound;
    // the object and its item stay, the window on it.
    ui.expectMessage(kDeleteTitle, core::RECORDLOCKEDTEXT(QStringLiteral("Ich konnte das Objekt 03300 Baulinie nicht löschen!"),
                                                          shownFile()));
    test::WaitsTold waits;
    confirmDelete(QStringLiteral("03300"));
    EXPECT_EQ(waits.count(), 1);
    EXPECT_EQ(storedTypus(QStringLiteral("03300")), QStringLiteral("Baulinie"));
    EXPECT_TRUE(liveCodes().contains(QStringLiteral("03300")));
    EXPECT_TRUE(window->itemOf(QStringLiteral("03300")));
    EXPECT_EQ(shown(), QStringLiteral("03300"));
    EXPECT_EQ(marked(), shown());

    // After the release the same command deletes it.
    releaseRecords();
    confirmDelete(QStringLiteral("03300"));
    EXPECT_FALSE(liveCodes().contains(QStringLiteral("03300")));
    EXPECT_FALSE(window->itemOf(QStringLiteral("03300")));
    EXPECT_EQ(marked(), shown());

    // An object another workstation deleted meanwhile: said, and it leaves the tree.
    window->SELECTITEM(QStringLiteral("03500"));
    deleteElsewhere(QStringLiteral("03500"));
    ui.expectMessage(kDeleteTitle, core::RECORDGONETEXT(QStringLiteral("Ich konnte das Objekt 03500 Baugrenze 2 nicht löschen!"),
                                                        shownFile()));
    confirmDelete(QStringLiteral("03500"));
    EXPECT_FALSE(window->itemOf(QStringLiteral("03500")));
    EXPECT_EQ(shown(), QStringLiteral("01000"));
    EXPECT_EQ(marked(), shown());
}

TEST_F(CatalogueRefusalsTest, ASaveRefusedForAHeldRecordNamesTheFileKeepsTheEditsAndWorksAfterTheRelease)
{
    const struct {
        const char* how;
        std::function<void(ui::TestResponder&)> save; // scripts the question where there is one
        bool stays;                                   // the command keeps the planner on the record
    } roads[] = {
        {"Übernehmen", [&](ui::TestResponder&) { window->PBSAVE(); }, true},
        {"question on a step, Ja",
         [&](ui::TestResponder& ui) {
             ui.expectMessage(kTitle, kSaveQuestion, ui::id::YES);
             window->PBVOR();
         },
         true},
        {"question on closing, Ja",
         [&](ui::TestResponder& ui) {
             ui.expectMessage(kTitle, kSaveQuestion, ui::id::YES);
             EXPECT_FALSE(window->QUERYCLOSE());
         },
         true},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.how);
        ui::TestResponder ui;
        openNext(sample());
        window->SELECTITEM(QStringLiteral("01103"));
        typeDesignation(QStringLiteral("Allgemeine Wohngebiete neu"));
        holdRecordOf(QStringLiteral("01103"));
        ui.expectMessage(kSaveTitle, core::RECORDLOCKEDTEXT(kNotLocked, shownFile()));
        road.save(ui);
        QApplication::processEvents();
        EXPECT_EQ(storedTypus(QStringLiteral("01103")), QStringLiteral("Allgemeine Wohngebiete"));
        EXPECT_EQ(shown(), QStringLiteral("01103"));
        EXPECT_EQ(marked(), shown());
        EXPECT_EQ(server->FIELDGETTRIM(f::TYPUS).toString(), QStringLiteral("Allgemeine Wohngebiete neu"));
        EXPECT_TRUE(enabled("PBSAVE"));

        releaseRecords();
        window->PBSAVE();
        EXPECT_EQ(storedTypus(QStringLiteral("01103")), QStringLiteral("Allgemeine Wohngebiete neu"));
        EXPECT_EQ(window->itemOf(QStringLiteral("01103"))->text(0), QStringLiteral("01103 Allgemeine Wohngebiete neu"));
        delete window.data();
        server.reset();
        other.reset();
    }
}

TEST_F(CatalogueRefusalsTest, AnObjectDeletedElsewhereWhileEditedIsNeverWrittenAndLeavesTheTree)
{
    const struct {
        const char* how;
        std::function<void(ui::TestResponder&)> save;
        const char* then; // what the window shows afterwards
    } roads[] = {
        {"Übernehmen", [&](ui::TestResponder&) { window->PBSAVE(); }, "01000"},
        {"question on a click, Ja",
         [&](ui::TestResponder& ui) {
             ui.expectMessage(kTitle, kSaveQuestion, ui::id::YES);
             window->SELECTITEM(QStringLiteral("03400"));
         },
         "03400"},
        {"question on delete, Ja",
         [&](ui::TestResponder& ui) {
             ui.expectMessage(kTitle, kSaveQuestion, ui::id::YES);
             window->PBLOESCHEN();
         },
         "01000"},
        {"question on closing, Ja",
         [&](ui::TestResponder& ui) {
             ui.expectMessage(kTitle, kSaveQuestion, ui::id::YES);
             EXPECT_TRUE(window->QUERYCLOSE());
         },
         nullptr},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.how);
        ui::TestResponder ui;
        openNext(sample());
        window->show();
        window->SELECTITEM(QStringLiteral("01103"));
        typeDesignation(QStringLiteral("Allgemeine Wohngebiete neu"));
        deleteElsewhere(QStringLiteral("01103"));
        ui.expectMessage(kSaveTitle, core::RECORDGONETEXT(QStringLiteral("Die Änderungen am Objekt 01103 Allgemeine Wohngebiete "
                                                                         "wurden nicht gespeichert."),
                                                          shownFile()));
        road.save(ui);
        QApplication::processEvents();
        // Nothing reached the deleted, blanked record.
        maker::DBOBJVERW check(QStringLiteral("C:\\DBK\\") + m_name + QStringLiteral(".DBF"));
        for (check.GOTOP(); !check.EOF_(); check.SKIP(1))
            EXPECT_NE(check.FIELDGETTRIM(f::TYPUS).toString(), QStringLiteral("Allgemeine Wohngebiete neu"));
        if (road.then) {
            EXPECT_FALSE(window->itemOf(QStringLiteral("01103")));
            EXPECT_EQ(shown(), QString::fromLatin1(road.then));
            EXPECT_EQ(marked(), shown());
            EXPECT_FALSE(enabled("PBSAVE"));
        }
        delete window.data();
        server.reset();
    }
}

TEST_F(CatalogueRefusalsTest, ANewObjectTheIndexHoldRefusesLeavesTreeAndFormOnTheRecordTheyShowed)
{
    ui::TestResponder ui;
    open(sample());
    window->show();
    window->SELECTITEM(QStringLiteral("01101"));
    const QStringList codes = liveCodes();
    {
        test::HeldLock index(hostPath(QStringLiteral("OPNT0009.CDX")), xbase::CdxFile::kLockOffset);
        ASSERT_TRUE(index.held());
        answerKey(ui, QStringLiteral("01104"));
        ui.expectMessageContaining(kNewTitle, QStringLiteral("Ich konnte das Objekt 01104 nicht anlegen!\r\nDie Datei "));
        window->PBNEU();
        QApplication::processEvents();
        EXPECT_EQ(shown(), QStringLiteral("01101"));
        EXPECT_EQ(marked(), shown());
        EXPECT_TRUE(window->control(QStringLiteral("TYPUS"))->isEnabled());
    }
    EXPECT_EQ(liveCodes(), codes);
    // The next try after the release makes it.
    answerKey(ui, QStringLiteral("01104"));
    window->PBNEU();
    EXPECT_EQ(currentCode(), QStringLiteral("01104"));
    EXPECT_EQ(marked(), QStringLiteral("01104"));
}
