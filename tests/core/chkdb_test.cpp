// The check of the project table: creation, the delivered table used as it is, the index
// rebuild, the conversion of the older layout (also without its memo file, and killed at any
// step), and a current table whose memo file is missing.
#include "store_fixture.h"

#include "core/pm_DB_VO.h"
#include "maker/dbzeichn.h"
#include "platform/ui/testing/ScriptedResponder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

using namespace orbi;

namespace {

// Text that does not parse gives an empty object instead of an error, so loops over its arrays
// would then run zero times. expectConverted guards against that by counting the records it has
// compared.
QJsonObject manifest(const char* folder)
{
    const QByteArray bytes =
        test::readHostFile(test::fixturesDir() + QStringLiteral("/dbf/") + QLatin1String(folder) + QStringLiteral("/manifest.json"));
    return QJsonDocument::fromJson(bytes).object();
}

// A value of the table as the manifests write it.
QJsonValue asManifest(const QVariant& v, char type)
{
    // The letter is the field's xBase type, and the result takes the JSON type the manifest uses
    // for it, because QJsonValue compares type and value together: the number 5 and the text "5"
    // are not equal.
    switch (type) {
    case 'N':
        return v.toDouble();
    case 'D':
        // A blank date field reads as an invalid date and becomes an empty string; 2 January 2020
        // becomes "20200102".
        return v.toDate().isValid() ? v.toDate().toString(QStringLiteral("yyyyMMdd")) : QString();
    case 'L':
        return v.toBool();
    case 'C': {
        // Character fields are padded with blanks to their full width, so only trailing blanks go:
        // "Nord   " becomes "Nord", and a field of blanks alone becomes empty. Leading blanks stay
        // and count in the comparison.
        QString s = v.toString();
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    }
    default:
        // Other types, memos among them, are compared as text with their trailing blanks kept.
        return v.toString();
    }
}

const QStringList kProjectFiles = {QStringLiteral("PROJEKTE.DBF"), QStringLiteral("PROJEKTE.FPT"),
                                   QStringLiteral("PROJEKTE.CDX")};

// Prepares an older installation in two parts, the counter and the drawing notes, and checks the
// result of a conversion in two parts, the projects and their notes. Tests copy their table files
// first, call the preparing helpers next and run CHKPROJEKTDB last, because the conversion draws
// its numbers from the counter and renumbers the notes it finds.
class ProjectCheckTest : public test::StoreTest {
protected:
    // A counter table whose next project number is 1000.
    void counterAt999()
    {
        // Has to come before the open: the kill test deletes AUTOINC.DBF in each round, and this
        // call brings it back.
        startGlobals();
        auto t = open(dbk("AUTOINC.DBF"));
        t->goTop();
        ASSERT_TRUE(t->lockRecord());
        // The counter holds the last number given out, so 999 makes 1000 the next one. The record
        // is locked around the write because the table is open for shared use.
        t->fieldPut(u"COUNTER", 999.0);
        t->unlock();
    }

    // Drawing notes of the older installation, keyed by the older project numbers: projects 1 and 3
    // live, 2 deleted (its notes hang at no project), and a note of a number no older project
    // had, which the conversion hands to a project.
    void olderNotes()
    {
        // Number 1001 is chosen to collide: a conversion starting at 1000 gives its two live
        // projects 1000 and 1001, so a note left under 1001 would appear to belong to the second
        // of them. An empty date stands for the note on the drawing as a whole.
        const struct {
            qint64 number;
            const char* drawing;
            QDate date;
            const char* note;
        } notes[] = {
            {1, "PLAN.DWG", {}, "Allgemein zu Plan"},
            {1, "PLAN.DWG", QDate(2020, 1, 2), "Stand Januar"},
            {3, "RING.DWG", {}, "Ringstraße"},
            {2, "OST.DWG", {}, "Grünzug"},
            {1001, "FREMD.DWG", {}, "ohne Projekt"},
        };
        maker::DBZEICHN t;
        ASSERT_TRUE(t.USED());
        for (const auto& n : notes) {
            ASSERT_TRUE(t.APPEND());
            t.FIELDPUT(QStringLiteral("P_NR"), n.number);
            t.FIELDPUT(QStringLiteral("Z_NAME"), QString::fromLatin1(n.drawing));
            t.FIELDPUT(QStringLiteral("D_BEARB"), n.date);
            t.FIELDPUT(QStringLiteral("ZINFO"), QString::fromUtf8(n.note));
            ASSERT_TRUE(t.SAVERECORD());
        }
        // Closed at once so that this handle cannot stand in the way of the conversion, which
        // refuses to run while the notes are in exclusive use elsewhere.
        t.CLOSE();
    }

    // The visible notes as "number drawing date: note", in key order.
    static QStringList notesSeen()
    {
        QStringList seen;
        maker::DBZEICHN t;
        // An ASSERT cannot be used in a function that returns a value, so the loop tests USED()
        // again; a table that did not open gives an empty list.
        EXPECT_TRUE(t.USED());
        // A blank date leaves nothing between the drawing and the colon, as in "1000 PLAN.DWG :
        // Allgemein zu Plan"; the expected texts are written the same way.
        for (t.GOTOP(); t.USED() && !t.EOF_(); t.SKIP(1))
            seen << QStringLiteral("%1 %2 %3: %4")
                        .arg(t.FIELDGET(QStringLiteral("P_NR")).toLongLong())
                        .arg(t.FIELDGETTRIM(QStringLiteral("Z_NAME")).toString(),
                             t.FIELDGET(QStringLiteral("D_BEARB")).toDate().toString(QStringLiteral("yyyyMMdd")),
                             t.FIELDGET(QStringLiteral("ZINFO")).toString());
        return seen;
    }

    // Each converted project's notes under its new number, found by the notes' own order.
    void expectNotesFollowTheirProjects()
    {
        core::PM_DB db;
        // FINDPROJECT also moves to the record it finds, so P_NR must be read before the next
        // search. The new numbers are looked up by project name because they differ between a
        // clean run and one that follows a killed run.
        ASSERT_GT(db.FINDPROJECT(QStringLiteral("Flächennutzungsplan Köln-Mülheim")), 0);
        const qint64 plan = db.P_NR().toLongLong();
        ASSERT_GT(db.FINDPROJECT(QStringLiteral("Äußere Ringstraße")), 0);
        const qint64 ring = db.P_NR().toLongLong();
        // After a clean run the two projects have 1000 and 1001, and the note of number 1001 must
        // be out of sight. After a kill before the "projects" step they have 1002 and 1003; 1001
        // then belongs to no project and the note stays visible.
        QStringList expected = {
            QStringLiteral("%1 PLAN.DWG : Allgemein zu Plan").arg(plan),
            QStringLiteral("%1 PLAN.DWG 20200102: Stand Januar").arg(plan),
            QStringLiteral("%1 RING.DWG : Ringstraße").arg(ring),
            QStringLiteral("2 OST.DWG : Grünzug"), // a deleted project's notes keep their number
        };
        // The note of number 1001 hangs at no project; it must not turn up at the project that
        // now has that number.
        if (plan != 1001 && ring != 1001)
            expected << QStringLiteral("1001 FREMD.DWG : ohne Projekt");
        QStringList seen = notesSeen();
        // Both lists are sorted as text, so the comparison covers which notes exist and what they
        // say, not the order in which the index delivers them.
        seen.sort();
        expected.sort();
        EXPECT_EQ(seen, expected);
        maker::DBZEICHN t;
        // The list comparison would not show an index that cannot find a renumbered note, so one
        // is also sought by its full key of number, drawing and date.
        EXPECT_TRUE(t.SEEKEXACT(maker::DBZEICHN::RECORDKEY(plan, QStringLiteral("PLAN.DWG"), QDate(2020, 1, 2))));
        EXPECT_EQ(t.table()->check(), QString());
        EXPECT_FALSE(QFileInfo::exists(dbk("DBZEICHN_New.DBF")));
    }

    // The older fixture's live records converted: numbers from `firstNumber` on in record order.
    void expectConverted(double firstNumber, bool memosKept)
    {
        const QJsonObject m = manifest("projekte_old_layout");
        auto t = open(dbk("PROJEKTE.DBF"));
        // The converted table must have exactly the current structure, with no field of the older
        // layout left over.
        EXPECT_EQ(t->structure(), core::PROJEKTESTRUCTURE());
        // Order 0 is the plain record order. The manifest lists its records that way and the new
        // numbers rise that way, whereas a freshly opened table walks by project name.
        t->setOrder(0);
        t->goTop();
        double number = firstNumber;
        int converted = 0;
        for (const QJsonValue& rv : m.value(QStringLiteral("records")).toArray()) {
            const QJsonObject rec = rv.toObject();
            if (rec.value(QStringLiteral("deleted")).toBool())
                continue; // hidden records are not carried over
            // Stops before a read past the end if the conversion has lost a record.
            ASSERT_FALSE(t->eof());
            const QJsonObject values = rec.value(QStringLiteral("values")).toObject();
            // The loop runs over the fields of the new table. A field the manifest does not know
            // gives an undefined JSON value and fails, so P_NR, P_NAME and INFO are the only ones
            // treated apart.
            for (int i = 0; i < t->fieldCount(); ++i) {
                const QString f = t->fieldName(i);
                const QVariant v = t->fieldGet(i);
                if (f == QLatin1String("P_NR")) {
                    // The older number is not carried over; each live record takes the next number
                    // from the counter.
                    EXPECT_EQ(v.toDouble(), number);
                } else if (f == QLatin1String("P_NAME")) {
                    // The older layout calls this field NAME, so the value is looked up under that
                    // name.
                    EXPECT_EQ(asManifest(v, 'C'), values.value(QStringLiteral("NAME")));
                } else if (f == QLatin1String("INFO")) {
                    EXPECT_EQ(v.toString(), memosKept ? values.value(f).toString() : QString());
                } else {
                    EXPECT_EQ(asManifest(v, t->field(i).type), values.value(f)) << f.toStdString();
                }
            }
            number += 1;
            ++converted;
            t->skip(1);
        }
        // Together with the count below this proves that nothing was added: the table ends right
        // after the last live record of the manifest.
        EXPECT_TRUE(t->eof());
        // Two of the fixture's three records are live. The fixed count also fails if the manifest
        // could not be read and the loop never ran.
        EXPECT_EQ(converted, 2);
        EXPECT_EQ(t->check(), QString());
        EXPECT_EQ(t->orderCount(), 2);
    }
};

} // namespace

TEST_F(ProjectCheckTest, FreshInstallationCreatesTheTableWithItsLayoutAndOrders)
{
    ASSERT_TRUE(core::CHKPROJEKTDB());
    for (const QString& f : kProjectFiles)
        EXPECT_TRUE(QFileInfo::exists(dbk(f))) << f.toStdString();
    const QByteArray header = test::readHostFile(dbk("PROJEKTE.DBF"));
    EXPECT_EQ(static_cast<unsigned char>(header.at(0)), 0xF5); // with FPT memo
    EXPECT_EQ(header.at(28), '\x01');                          // production index
    EXPECT_EQ(xbase::Table::readStructure(dbk("PROJEKTE.DBF")), core::PROJEKTESTRUCTURE());
    auto t = open(dbk("PROJEKTE.DBF"));
    // The files are created without any sample record.
    EXPECT_EQ(t->recCount(), 0u);
    ASSERT_EQ(t->orderCount(), 2);
    // STR pads the number to eight characters on the left, so that text order equals number order:
    // "     999" sorts before "    1000". The name order ignores case through UPPER and uses a key
    // of 200 characters.
    const struct {
        const char* name;
        const char* key;
        int len;
    } orders[] = {{"PROJEKTE", "UPPER(P_NAME)", 200}, {"PROJ_NR", "STR(P_NR,8,0)", 8}};
    for (int i = 0; i < 2; ++i) {
        // Orders are counted from 1, since 0 means no order, while the array counts from 0.
        const xbase::OrderInfo o = t->orderInfo(i + 1);
        EXPECT_EQ(o.name, QLatin1String(orders[i].name));
        EXPECT_EQ(o.keyExpr, QLatin1String(orders[i].key));
        EXPECT_EQ(o.keyLen, orders[i].len);
        EXPECT_FALSE(o.unique);
        EXPECT_FALSE(o.descending);
        EXPECT_TRUE(o.forExpr.isEmpty());
    }
    // Opening the table selects its first order, so a walk goes by project name unless setOrder is
    // called.
    EXPECT_EQ(t->order(), 1);
}

TEST_F(ProjectCheckTest, DeliveredTableIsUsedAsItIs)
{
    copyFixture("projekte_cdx", kProjectFiles);
    // All three files are kept as bytes, in the order of kProjectFiles, so that even a rewritten
    // header or a rebuilt index would show.
    QList<QByteArray> before;
    for (const QString& f : kProjectFiles)
        before << test::readHostFile(dbk(f));
    ui::TestResponder ui; // nothing to say
    EXPECT_TRUE(core::CHKPROJEKTDB());
    for (int i = 0; i < kProjectFiles.size(); ++i)
        EXPECT_EQ(test::readHostFile(dbk(kProjectFiles[i])), before[i]) << kProjectFiles[i].toStdString();
    core::PM_DB db;
    EXPECT_EQ(db.RECCOUNT(), 50);
    // A newly created table has 29 fields. Two more do not make a table an older one, so it is
    // neither converted nor cut down to the standard structure.
    EXPECT_EQ(db.FCOUNT(), 31); // the fixture's own two fields stay
}

TEST_F(ProjectCheckTest, MissingIndexIsRebuiltOverTheRecordsAsTheyAre)
{
    copyFixture("projekte_cdx", kProjectFiles);
    const QByteArray before = test::readHostFile(dbk("PROJEKTE.DBF"));
    ASSERT_TRUE(QFile::remove(dbk("PROJEKTE.CDX")));
    EXPECT_TRUE(core::CHKPROJEKTDB());
    EXPECT_TRUE(QFileInfo::exists(dbk("PROJEKTE.CDX")));
    const QByteArray after = test::readHostFile(dbk("PROJEKTE.DBF"));
    // The 32 bytes of the file header and 31 field descriptors of 32 bytes make 1024, and the
    // records start two bytes later. The header itself is left out of the comparison because
    // adding an index may change it.
    const int headerLen = 1026;
    EXPECT_EQ(after.mid(headerLen), before.mid(headerLen)); // the records, byte for byte

    // Both orders walk the records as the independent engine's did.
    xbase::Table::setHideDeleted(false);
    // Deleted records are made visible first, so the walks below cover every record the index
    // holds.
    auto t = open(dbk("PROJEKTE.DBF"));
    EXPECT_EQ(t->check(), QString());
    for (const QJsonValue& tv : manifest("projekte_cdx").value(QStringLiteral("tags")).toArray()) {
        const QJsonObject tag = tv.toObject();
        t->setOrder(tag.value(QStringLiteral("name")).toString());
        QJsonArray walk;
        // The list of record numbers shows both a wrong sequence and a missing or doubled record.
        // The cast selects one of QJsonValue's number constructors.
        for (t->goTop(); !t->eof(); t->skip(1))
            walk.append(static_cast<int>(t->recNo()));
        EXPECT_EQ(walk, tag.value(QStringLiteral("order_recnos")).toArray()) << tag.value(QStringLiteral("name")).toString().toStdString();
    }
}

TEST_F(ProjectCheckTest, OlderLayoutIsConvertedWithNewNumbersAndItsMemosAndDrawingNotes)
{
    copyFixture("projekte_old_layout", {QStringLiteral("PROJEKTE.DBF"), QStringLiteral("PROJEKTE.DBT")});
    const QByteArray olderDbf = test::readHostFile(dbk("PROJEKTE.DBF"));
    const QByteArray olderDbt = test::readHostFile(dbk("PROJEKTE.DBT"));
    // Counter and notes must be in place before the check runs: the first supplies the new
    // numbers, the second is renumbered along with the projects.
    counterAt999();
    olderNotes();
    ui::TestResponder ui;
    ASSERT_TRUE(core::CHKPROJEKTDB());
    expectConverted(1000, true);
    expectNotesFollowTheirProjects();
    // The older files stay under their "x_" names; nothing else is left behind.
    EXPECT_EQ(test::readHostFile(dbk("x_PROJEKTE.DBF")), olderDbf);
    EXPECT_EQ(test::readHostFile(dbk("x_PROJEKTE.DBT")), olderDbt);
    EXPECT_FALSE(QFileInfo::exists(dbk("PROJEKTE.DBT")));
    EXPECT_FALSE(QFileInfo::exists(dbk("PROJEKTE_New.DBF")));
    // The live records took 1000 and 1001. The deleted one used up no number, so the next is 1002.
    EXPECT_EQ(core::NEWID(QStringLiteral("P_NR")), 1002);

    // Later starts find the current layout: nothing is converted again.
    const QByteArray converted = test::readHostFile(dbk("PROJEKTE.DBF"));
    EXPECT_TRUE(core::CHKPROJEKTDB());
    EXPECT_EQ(test::readHostFile(dbk("PROJEKTE.DBF")), converted);
}

TEST_F(ProjectCheckTest, OlderLayoutWithoutItsMemoFileIsConvertedWithEmptyMemos)
{
    copyFixture("projekte_old_layout", {QStringLiteral("PROJEKTE.DBF")});
    const QByteArray olderDbf = test::readHostFile(dbk("PROJEKTE.DBF"));
    counterAt999();
    {
        ui::TestResponder ui;
        // The missing memo file is reported by name but does not stop the conversion, which still
        // returns true.
        ui.expectMessageContaining(QStringLiteral("Datenprüfung"), QStringLiteral("PROJEKTE.DBT"));
        ASSERT_TRUE(core::CHKPROJEKTDB());
    }
    expectConverted(1000, false);
    EXPECT_EQ(test::readHostFile(dbk("x_PROJEKTE.DBF")), olderDbf);
}

TEST_F(ProjectCheckTest, CurrentTableWithoutItsMemoFileIsKeptAndReported)
{
    // The FPT file is left out on purpose, while table and index are complete.
    copyFixture("projekte_cdx", {QStringLiteral("PROJEKTE.DBF"), QStringLiteral("PROJEKTE.CDX")});
    const QByteArray before = test::readHostFile(dbk("PROJEKTE.DBF"));
    {
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Datenprüfung"),
                         QStringLiteral("Ich habe die Memodatei C:\\PLANUNG\\DBK\\PROJEKTE.FPT nicht gefunden!\r\n"
                                        "Die Projekte bleiben erhalten, ihre Beschreibungen sind leer."));
        EXPECT_TRUE(core::CHKPROJEKTDB());
    }
    EXPECT_EQ(test::readHostFile(dbk("PROJEKTE.DBF")), before); // not renamed aside, not changed
    EXPECT_FALSE(QFileInfo::exists(dbk("x_PROJEKTE.DBF")));

    const QJsonArray records = manifest("projekte_cdx").value(QStringLiteral("records")).toArray();
    // With deleted records visible, each record number from 1 to 50 can be visited and compared
    // with the manifest.
    xbase::Table::setHideDeleted(false);
    core::PM_DB db;
    ASSERT_EQ(db.RECCOUNT(), 50);
    for (int r = 1; r <= 50; ++r) {
        db.GOTO(r);
        // Record numbers start at 1, the manifest's array at 0.
        const QJsonObject values = records[r - 1].toObject().value(QStringLiteral("values")).toObject();
        EXPECT_EQ(asManifest(db.P_NAME(), 'C'), values.value(QStringLiteral("P_NAME")));
        EXPECT_EQ(db.INFO().toString(), QString()) << r;
    }
    // A description written now is kept.
    db.GOTO(1);
    ASSERT_TRUE(db.setINFO(QStringLiteral("Neu geschrieben")));
    ASSERT_TRUE(db.SAVERECORD());
    // Moving away and back makes the object read the record again, so the text must come from the
    // file and not from the values just set.
    db.GOTO(2);
    db.GOTO(1);
    EXPECT_EQ(db.INFO().toString(), QStringLiteral("Neu geschrieben"));
    EXPECT_EQ(db.table()->check(), QString());
}

TEST_F(ProjectCheckTest, CurrentLayoutWrittenWithItsDbtMemoIsNoOlderLayout)
{
    // The fields are those of the current layout, only the memo file is of the older kind. The
    // fields must decide whether to convert, not the presence of a DBT file.
    copyFixture("projekte_ntx", {QStringLiteral("PROJEKTE.DBF"), QStringLiteral("PROJEKTE.DBT")});
    const QByteArray before = test::readHostFile(dbk("PROJEKTE.DBF"));
    {
        ui::TestResponder ui; // nothing missing, nothing to convert
        EXPECT_TRUE(core::CHKPROJEKTDB());
    }
    EXPECT_FALSE(QFileInfo::exists(dbk("x_PROJEKTE.DBF")));
    EXPECT_EQ(test::readHostFile(dbk("PROJEKTE.DBF")).mid(1026), before.mid(1026));
    core::PM_DB db;
    // No index was copied, so both orders must have been built by the check.
    EXPECT_EQ(db.ORDERCOUNT(), 2);
    ASSERT_GT(db.FINDPROJECT(QStringLiteral("Flächennutzungsplan Köln-Mülheim")), 0);
    // The memo text still comes through, so the table has kept its link to the DBT file.
    EXPECT_TRUE(db.INFO().toString().startsWith(QStringLiteral("Zeile 1:")));
}

TEST_F(ProjectCheckTest, MemoFileWithoutTableGivesANewEmptyTable)
{
    copyFixture("projekte_cdx", {QStringLiteral("PROJEKTE.FPT")});
    EXPECT_TRUE(core::CHKPROJEKTDB());
    auto t = open(dbk("PROJEKTE.DBF"));
    EXPECT_EQ(t->recCount(), 0u);
    // The count of the standard structure: the table is newly made and takes nothing from the memo
    // file left alone.
    EXPECT_EQ(t->fieldCount(), 29);
}

TEST_F(ProjectCheckTest, ForeignOlderCopyIsNotOverwritten)
{
    copyFixture("projekte_old_layout", {QStringLiteral("PROJEKTE.DBF"), QStringLiteral("PROJEKTE.DBT")});
    // Takes the name under which the conversion would put the older table aside. The conversion
    // has to give up here, because going on would destroy a file it did not write.
    ASSERT_TRUE(test::writeHostFile(dbk("x_PROJEKTE.DBF"), "something else"));
    const QByteArray older = test::readHostFile(dbk("PROJEKTE.DBF"));
    counterAt999();
    {
        ui::TestResponder ui;
        ui.expectMessageContaining(QStringLiteral("Datenprüfung"), QStringLiteral("nicht umwandeln"));
        EXPECT_FALSE(core::CHKPROJEKTDB());
    }
    EXPECT_EQ(test::readHostFile(dbk("PROJEKTE.DBF")), older);
    EXPECT_EQ(test::readHostFile(dbk("x_PROJEKTE.DBF")), QByteArray("something else"));
}

TEST_F(ProjectCheckTest, DrawingNotesHeldOpenStopTheConversionWithNothingChanged)
{
    copyFixture("projekte_old_layout", {QStringLiteral("PROJEKTE.DBF"), QStringLiteral("PROJEKTE.DBT")});
    const QByteArray older = test::readHostFile(dbk("PROJEKTE.DBF"));
    counterAt999();
    olderNotes();
    const QByteArray notes = test::readHostFile(dbk("DBZEICHN.DBF"));
    {
        // The second argument turns shared use off. The inner block ends this hold before the
        // second attempt below.
        auto other = open(dbk("DBZEICHN.DBF"), false); // another program, exclusively
        ui::TestResponder ui;
        ui.expectMessage(QStringLiteral("Datenprüfung"),
                         QStringLiteral("Ich konnte die Projekttabelle nicht umwandeln!\r\n"
                                        "Die Zeichnungsnotizen C:\\PLANUNG\\DBK\\DBZEICHN.DBF sind in Gebrauch."));
        EXPECT_FALSE(core::CHKPROJEKTDB());
    }
    // Projects and notes must change together: converted projects with notes still under the older
    // numbers would lose their link, so a refusal leaves both files as they were.
    EXPECT_EQ(test::readHostFile(dbk("PROJEKTE.DBF")), older);
    EXPECT_EQ(test::readHostFile(dbk("DBZEICHN.DBF")), notes);
    // Once they are free, the next start converts both.
    ui::TestResponder ui;
    ASSERT_TRUE(core::CHKPROJEKTDB());
    expectNotesFollowTheirProjects();
}

// Converts the older table in a process of its own that is killed at the step named in
// ORBI_STORE_CHILD_STEP.
TEST(StoreChild, DISABLED_ConversionKilledAtStep)
{
    if (!test::enterChildInstallation())
        GTEST_SKIP() << "runs only as a child of the conversion test";
    core::INSTALLDBZAEHLER();
    core::INITGLOBALS();
    const QString step = QString::fromLocal8Bit(qgetenv("ORBI_STORE_CHILD_STEP"));
    // The conversion calls the hook with the name of each step. SIGKILL cannot be caught, so no
    // destructor runs and no buffer is written out, and the files stay just as that step left
    // them.
    core::conversionHook().install([step](const QString& s) {
        if (s == step)
            ::raise(SIGKILL);
    });
    // Getting past this call means that no step had the wanted name. The exit code then tells the
    // parent that the child ended by itself, and its WIFSIGNALED check fails.
    core::CHKPROJEKTDB();
    ::_exit(3);
}

TEST_F(ProjectCheckTest, ConversionKilledAtAnyStepLeavesATableThatOpensWithAllItsData)
{
    // Up to "memo" the older table is still in place; from "projects" on the converted one.
    const struct {
        const char* step;
        // Tells which table the next start meets, and with it which numbers to expect.
        bool converted;
    } kills[] = {{"converted", false}, {"linked", false}, {"memo", false}, {"projects", true}, {"notes", true}};
    for (const auto& kill : kills) {
        SCOPED_TRACE(kill.step);
        // All rounds share one installation, so each begins by clearing the files of the round
        // before. Names that do not exist are simply passed over.
        for (const char* f : {"PROJEKTE.DBF", "PROJEKTE.DBT", "PROJEKTE.FPT", "PROJEKTE.CDX", "x_PROJEKTE.DBF",
                              "x_PROJEKTE.DBT", "PROJEKTE_New.DBF", "PROJEKTE_New.FPT", "AUTOINC.DBF", "AUTOINC.CDX",
                              "DBZEICHN.DBF", "DBZEICHN.FPT", "DBZEICHN.CDX", "DBZEICHN_New.DBF"})
            QFile::remove(dbk(f));
        copyFixture("projekte_old_layout", {QStringLiteral("PROJEKTE.DBF"), QStringLiteral("PROJEKTE.DBT")});
        counterAt999();
        olderNotes();
        const QByteArray notes = test::readHostFile(dbk("DBZEICHN.DBF"));
        const int status = runChildTest("StoreChild.DISABLED_ConversionKilledAtStep",
                                        {std::string("ORBI_STORE_CHILD_STEP=") + kill.step});
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        if (!kill.converted) {
            // The older table is still in place, whole, with its memo file, and so are its notes.
            xbase::Table::setHideDeleted(false);
            // The older table keeps its memos in a DBT file, so it is opened with the DBFNTX
            // driver.
            auto older = open(dbk("PROJEKTE.DBF"), true, xbase::Driver::DBFNTX);
            // All three records are counted, including the deleted one, which is visible here.
            EXPECT_EQ(older->recCount(), 3u);
            EXPECT_TRUE(older->fieldIndex(u"NAME") >= 0);
            older->goTo(1);
            EXPECT_TRUE(older->fieldGet(u"INFO").toString().startsWith(QStringLiteral("Zeile 1:")));
            EXPECT_EQ(older->check(), QString());
            // The setting is static and outlives this block. Deleted records must be hidden again
            // before the check below, whose result is expected to hold the two live projects only.
            xbase::Table::setHideDeleted(true);
            EXPECT_EQ(test::readHostFile(dbk("DBZEICHN.DBF")), notes);
        }
        // The next start converts it (the numbers drawn by the killed run are skipped), or finds
        // it converted and puts the renumbered notes in place.
        {
            ui::TestResponder ui;
            EXPECT_TRUE(core::CHKPROJEKTDB());
        }
        // A child killed before the "projects" step had already drawn 1000 and 1001, so the
        // repeated conversion gives 1002 and 1003. From "projects" on the converted table is kept,
        // with 1000 and 1001 in it.
        expectConverted(kill.converted ? 1000 : 1002, true);
        expectNotesFollowTheirProjects();
        // Ends the globals started by counterAt999, since the next round deletes the counter table
        // and starts them afresh.
        core::DESTROYGLOBALS();
    }
}

TEST_F(ProjectCheckTest, DrawingTableCheckRunsTheRegisteredCheck)
{
    int runs = 0;
    {
        // The replaced service lasts as long as the returned object, that is to the end of the
        // block. The counter is captured by reference and therefore declared outside.
        auto check = core::services().patched([&](core::Services& s) { s.drawingTableCheck = [&] { ++runs; }; });
        EXPECT_TRUE(core::CHKZEICHNUNGSDB());
        EXPECT_EQ(runs, 1);
    }
    // With the replacement gone the check still succeeds, and the count stays at 1.
    EXPECT_TRUE(core::CHKZEICHNUNGSDB());
    EXPECT_EQ(runs, 1);
}
