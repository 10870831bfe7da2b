// The drawings page's work on files and notes without the page: the names derived from a
// drawing, the drawings directory made current, the notes table kept in step with the DWG files
// of the directory, the date list of one drawing and the saving of a note, a locked record
// included.
#include "projects/drawingfiles.h"
#include "projects/pmfiles.h"

#include "installation.h"
#include "test_support.h"

#include "maker/dbzeichn.h"
#include "maker/myserver.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/vfs/vfs.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

namespace orbi::shell {
namespace {

using test::readHostFile;
using test::writeHostFile;

TEST(DrawingNamesTest, BalanceTablesAndNewDrawings)
{
    const struct {
        const char* directory;
        const char* drawing;
        const char* table;
    } tables[] = {{"C:\\P\\SACH\\", "Plan.dwg", "C:\\P\\SACH\\FL_PLAN.DBF"},
                  {"C:\\P\\SACH\\", "Ä-Ost 2.DWG", "C:\\P\\SACH\\FL_Ä-OST 2.DBF"},
                  {"", "X.TCD", "FL_X.TCD"}};
    for (const auto& c : tables)
        EXPECT_EQ(DRAWINGBALANCETABLE(QString::fromUtf8(c.directory), QString::fromUtf8(c.drawing)), QString::fromUtf8(c.table))
            << c.drawing;

    const struct {
        const char* typed;
        const char* name;
        bool valid;
    } names[] = {{"ZEICHNG", "ZEICHNG.DWG", true},   {"  plan.dwg ", "plan.dwg", true},
                 {"x.dwgx", "x.dwgx.DWG", true},     {".dwg", ".dwg", false},
                 {"   ", ".DWG", false},             {"..\\Plan", "..\\Plan.DWG", false},
                 {"sub/Plan.DWG", "sub/Plan.DWG", false}, {"D:Plan", "D:Plan.DWG", false},
                 {"Plan\nB", "Plan\nB.DWG", false},        {"Plan?", "Plan?.DWG", false}};
    for (const auto& c : names) {
        SCOPED_TRACE(c.typed);
        const QString name = NEWDRAWINGNAME(QString::fromUtf8(c.typed));
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        EXPECT_EQ(VALIDNEWDRAWINGNAME(name, QStringLiteral("C:\\P\\CAD\\")), c.valid);
        EXPECT_FALSE(VALIDNEWDRAWINGNAME(name, QString())) << "no directory to make it in";
    }
}

// The installation with a project's drawings directory and the notes table in the work
// directory.
class DrawingNotesTest : public test::InstallationTest {
protected:
    const QString kCad = QStringLiteral("C:\\PROJEKTE\\NORD\\CAD\\");

    void SetUp() override
    {
        InstallationTest::SetUp();
        ASSERT_TRUE(vfs::makePath(kCad));
        overrides().set(maker::MYSERVER::errorHandler(), [this](const xbase::Error& e, const QString&) { errors << e.message(); });
    }

    // A file of the drawings directory, changed at the given time.
    void drawing(const QString& name, const QDateTime& changed)
    {
        const QString h = host("PROJEKTE/NORD/CAD/") + name;
        ASSERT_TRUE(writeHostFile(h, "AC1015"));
        QFile f(h);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(changed, QFileDevice::FileModificationTime));
    }

    // The table's records as "<number> <name> <date> <time>", in key order.
    static QStringList records(maker::DBZEICHN& notes)
    {
        QStringList out;
        const QString scope = notes.SCOPE();
        notes.SETSCOPE(QString());
        for (bool more = notes.SCOPETOP(); more; more = notes.SCOPESKIP()) {
            QStringList parts = {QString::number(notes.FIELDGET(QStringLiteral("P_NR")).toLongLong()),
                                 notes.FIELDGETTRIM(QStringLiteral("Z_NAME")).toString(),
                                 notes.FIELDGET(QStringLiteral("D_BEARB")).toDate().toString(QStringLiteral("yyyyMMdd")),
                                 notes.FIELDGETTRIM(QStringLiteral("T_BEARB")).toString()};
            parts.removeAll(QString());
            out << parts.join(QLatin1Char(' '));
        }
        notes.SETSCOPE(scope);
        return out;
    }

    QStringList errors;
};

TEST_F(DrawingNotesTest, EveryDrawingGetsItsGeneralNoteAndOneForEachDateSeen)
{
    const QDateTime first(QDate(2024, 3, 1), QTime(9, 15, 0));
    drawing(QStringLiteral("Plan.dwg"), first);
    drawing(QStringLiteral("ALT.DWG"), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)));
    drawing(QStringLiteral("Skizze.DXF"), first);
    const QString longName = QString(70, QLatin1Char('L')) + QStringLiteral(".DWG");
    drawing(longName, first);

    maker::DBZEICHN notes;
    ASSERT_TRUE(notes.USED());
    const QString scope = maker::DBZEICHN::DRAWINGKEY(7, QStringLiteral("PLAN.DWG"));
    notes.SETSCOPE(scope);
    EXPECT_EQ(SYNCDRAWINGNOTES(notes, 7, kCad), 6);
    const QString cut = QString(64, QLatin1Char('L'));
    EXPECT_EQ(records(notes), QStringList({"7 ALT.DWG 23:59:58", "7 ALT.DWG 19991231 23:59:58", "7 " + cut + " 09:15:00",
                                           "7 " + cut + " 20240301 09:15:00", "7 Plan.dwg 09:15:00",
                                           "7 Plan.dwg 20240301 09:15:00"}));
    EXPECT_EQ(notes.SCOPE(), scope);

    // Again: nothing new. A new date of a file: its note of that date only.
    EXPECT_EQ(SYNCDRAWINGNOTES(notes, 7, kCad), 0);
    drawing(QStringLiteral("Plan.dwg"), QDateTime(QDate(2024, 3, 2), QTime(8, 0, 0)));
    EXPECT_EQ(SYNCDRAWINGNOTES(notes, 7, kCad), 1);
    EXPECT_EQ(records(notes).filter(QStringLiteral("Plan.dwg")),
              QStringList({"7 Plan.dwg 09:15:00", "7 Plan.dwg 20240301 09:15:00", "7 Plan.dwg 20240302 08:00:00"}));

    // Another project keeps notes of its own; no number, no directory or no table: nothing.
    EXPECT_EQ(SYNCDRAWINGNOTES(notes, 8, kCad), 6);
    EXPECT_EQ(SYNCDRAWINGNOTES(notes, 0, kCad), 0);
    EXPECT_EQ(SYNCDRAWINGNOTES(notes, 9, QString()), 0);
    EXPECT_EQ(SYNCDRAWINGNOTES(notes, 9, QStringLiteral("C:\\FEHLT\\")), 0);
    EXPECT_EQ(records(notes).size(), 13);
    notes.CLOSE();
    EXPECT_EQ(SYNCDRAWINGNOTES(notes, 9, kCad), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DrawingNotesTest, TheDateListAndTheNotesOfOneDrawing)
{
    drawing(QStringLiteral("Plan.dwg"), QDateTime(QDate(2024, 3, 2), QTime(8, 0, 0)));
    maker::DBZEICHN notes;
    ASSERT_TRUE(notes.USED());
    SYNCDRAWINGNOTES(notes, 7, kCad);
    drawing(QStringLiteral("Plan.dwg"), QDateTime(QDate(2023, 1, 5), QTime(8, 0, 0)));
    SYNCDRAWINGNOTES(notes, 7, kCad);
    drawing(QStringLiteral("Anderer.dwg"), QDateTime(QDate(2023, 1, 5), QTime(8, 0, 0)));
    SYNCDRAWINGNOTES(notes, 7, kCad);

    // Outside any drawing the list is empty.
    notes.SETSCOPE(QStringLiteral("XXXXXXXXXXXXXXXXXX"));
    DrawingNoteDates d = DRAWINGNOTEDATES(notes);
    EXPECT_TRUE(d.dates.isEmpty());
    EXPECT_EQ(d.overview, 0);

    const QString plan = maker::DBZEICHN::DRAWINGKEY(7, QStringLiteral("Plan.dwg"));
    notes.SETSCOPE(plan);
    d = DRAWINGNOTEDATES(notes);
    ASSERT_EQ(d.dates.size(), 2);
    EXPECT_EQ(d.dates[0].date, QDate(2023, 1, 5));
    EXPECT_EQ(d.dates[1].date, QDate(2024, 3, 2));
    ASSERT_GT(d.overview, 0);
    EXPECT_FALSE(d.dates[0].hasNote);

    // A note saved is read back; blanks are no note for the list.
    EXPECT_EQ(SAVEDRAWINGNOTE(notes, d.dates[0].recno, plan, QStringLiteral("Nordrand geändert\r\nZeile 2")), NoteSaved::Saved);
    EXPECT_EQ(SAVEDRAWINGNOTE(notes, d.dates[1].recno, plan, QStringLiteral("   ")), NoteSaved::Saved);
    EXPECT_EQ(DRAWINGNOTE(notes, d.dates[0].recno), std::optional<QString>(QStringLiteral("Nordrand geändert\r\nZeile 2")));
    d = DRAWINGNOTEDATES(notes);
    EXPECT_TRUE(d.dates[0].hasNote);
    EXPECT_FALSE(d.dates[1].hasNote);
    EXPECT_EQ(DRAWINGNOTE(notes, d.overview), std::optional<QString>(QString()));

    // No record: nothing read, nothing written.
    for (int recno : {0, -1, 999}) {
        EXPECT_EQ(DRAWINGNOTE(notes, recno), std::nullopt) << recno;
        EXPECT_EQ(SAVEDRAWINGNOTE(notes, recno, plan, QStringLiteral("x")), NoteSaved::Gone) << recno;
    }
    // A record of another drawing, or of the same drawing of another project, takes no note.
    for (const QString& key : {maker::DBZEICHN::DRAWINGKEY(7, QStringLiteral("Anderer.dwg")),
                               maker::DBZEICHN::DRAWINGKEY(8, QStringLiteral("Plan.dwg")), QString()})
        EXPECT_EQ(SAVEDRAWINGNOTE(notes, d.dates[0].recno, key, QStringLiteral("x")), NoteSaved::Gone) << key.toStdString();

    // A record another user holds: nothing written, the buffer read again.
    {
        maker::DBZEICHN other;
        ASSERT_TRUE(other.RLOCK(d.dates[0].recno));
        EXPECT_EQ(SAVEDRAWINGNOTE(notes, d.dates[0].recno, plan, QStringLiteral("überschrieben")), NoteSaved::Locked);
        EXPECT_FALSE(notes.CHANGED());
        EXPECT_EQ(notes.FIELDGET(QStringLiteral("ZINFO")).toString(), QStringLiteral("Nordrand geändert\r\nZeile 2"));
        other.UNLOCK();
    }
    EXPECT_EQ(DRAWINGNOTE(notes, d.dates[0].recno), std::optional<QString>(QStringLiteral("Nordrand geändert\r\nZeile 2")));
}

TEST_F(DrawingNotesTest, TheDrawingsDirectoryIsMadeCurrentOrTakenAsStored)
{
    EXPECT_EQ(DRAWINGDIRECTORY(QString()), QString());
    EXPECT_EQ(DRAWINGDIRECTORY(QStringLiteral("C:\\PROJEKTE\\NORD\\CAD")), kCad);
    EXPECT_EQ(vfs::currentDirectory(), QStringLiteral("\\PROJEKTE\\NORD\\CAD\\"));
    EXPECT_EQ(DRAWINGDIRECTORY(QStringLiteral("C:\\FEHLT")), QStringLiteral("C:\\FEHLT\\"));
    EXPECT_EQ(DRAWINGDIRECTORY(QStringLiteral("C:\\FEHLT\\")), QStringLiteral("C:\\FEHLT\\"));
    EXPECT_EQ(vfs::currentDirectory(), QStringLiteral("\\PROJEKTE\\NORD\\CAD\\"));
}

TEST_F(DrawingNotesTest, FilesAreCopiedInOneByOneWithTheirOwnQuestions)
{
    ASSERT_TRUE(writeHostFile(host("IN/A.DWG"), "neu A"));
    ASSERT_TRUE(writeHostFile(host("IN/B.DWG"), "neu B"));
    ASSERT_TRUE(writeHostFile(host("PROJEKTE/NORD/CAD/B.DWG"), "alt B"));
    ui::TestResponder ui;
    ui.expectMessageContaining(QStringLiteral("Datei überschreiben?"), QStringLiteral("B.DWG"), ui::id::NO);
    ui.expectMessageContaining(QStringLiteral("Datei kopieren"), QStringLiteral("C:\\IN\\FEHLT.DWG"));
    // The same file once more, in its host form: asked again, replaced this time.
    ui.expectMessageContaining(QStringLiteral("Datei überschreiben?"), QStringLiteral("A.DWG"), ui::id::YES);
    EXPECT_EQ(PMCOPYFILESIN(nullptr,
                            {QStringLiteral("C:\\IN\\A.DWG"), QStringLiteral("C:\\IN\\B.DWG"), QStringLiteral("C:\\IN\\FEHLT.DWG"),
                             host("IN/A.DWG")},
                            kCad),
              2);
    EXPECT_EQ(readHostFile(host("PROJEKTE/NORD/CAD/A.DWG")), QByteArray("neu A"));
    EXPECT_EQ(readHostFile(host("PROJEKTE/NORD/CAD/B.DWG")), QByteArray("alt B"));
}

} // namespace
} // namespace orbi::shell
