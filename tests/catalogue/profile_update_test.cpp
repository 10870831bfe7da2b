// The profile update at start: the merge of a new standard table into every profile, its failures,
// and a process killed at each of its steps.
#include "catalogue/catalogueRecord.h"
#include "catalogue/chkdbfestsetz.h"
#include "catalogue/dbcodeupdate.h"
#include "catalogue/demoupdate.h"
#include "catalogue/standardTable.h"
#include "catalogue/updateobjektdbs.h"

#include "child_test.h"
#include "immutable_file.h"
#include "installation.h"
#include "small_filesystem.h"
#include "test_support.h"

#include "core/dbStructure.h"
#include "core/funApp.h"
#include "core/services.h"
#include "maker/catalogueservers.h"
#include "platform/ui/testing/ScriptedResponder.h"
#include "platform/text/cp1252.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>

namespace {

using namespace orbi;
using namespace orbi::catalogue;

using Row = QList<QPair<QString, QVariant>>;

// The two fields olderStructure leaves out, so that the merge has columns to add.
const QString kSchabSymb = field::SCHAB_SYMB;
const QString kSchabFact = field::SCHAB_FACT;

// A record as name and value pairs. The further fields come last, and writeTable puts the pairs in
// order, so a field named again in "more" takes that later value.
Row rec(const char* code, const char* typus, bool userMod = false, Row more = {})
{
    Row r{{field::CODE_NR, QString::fromUtf8(code)}, {field::TYPUS, QString::fromUtf8(typus)}, {field::USERMOD, userMod}};
    r.append(more);
    return r;
}

// The standard structure without the two stencil fields: a profile from before they existed.
xbase::Structure olderStructure(bool withAltCode)
{
    xbase::Structure s;
    // ALT_CODE stays only when asked for. The profile of the older numbering is written without
    // it, so the update has to add that column too.
    for (const xbase::FieldDef& d : CATALOGUESTRUCTURE())
        if (d.name != kSchabSymb && d.name != kSchabFact && (withAltCode || d.name != field::ALT_CODE))
            s << d;
    return s;
}

// Writes a table from nothing: structure, records in the given order, then the catalogue order.
// Tests that call writeFixture again write over the same paths.
void writeTable(const QString& host, const xbase::Structure& structure, const QList<Row>& rows, bool withOrder = true)
{
    xbase::Table::create(host, structure, xbase::Driver::DBFCDX);
    xbase::OpenOptions o;
    // Opened for this writer alone, as the order is built in the same go.
    o.shared = false;
    auto t = xbase::Table::open(host, o);
    for (const Row& r : rows) {
        t->append();
        for (const auto& [name, value] : r)
            t->fieldPut(name, value);
    }
    t->commit();
    // The profile list is written without the order, because its key belongs to catalogue tables.
    if (withOrder)
        t->createOrder(maker::kCatalogueOrder, QString(), maker::kCatalogueOrderKey);
    t->close();
}

// One record as text: every field name with its trimmed value.
using Record = QMap<QString, QString>;

// Reads the records in the order they stand in the file. The index is left closed, so a table
// whose index is missing or half built can still be read after a killed update.
QList<Record> readTable(const QString& host)
{
    xbase::OpenOptions o;
    o.readOnly = true;
    o.openProductionIndex = false;
    auto t = xbase::Table::open(host, o);
    QList<Record> out;
    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        // Deleted records are no content. Leaving them out lets a table before and after the
        // update be compared by what a user would see.
        if (t->deleted())
            continue;
        Record rec;
        for (int i = 0; i < t->fieldCount(); ++i) {
            const QVariant v = t->fieldGet(i);
            // Logical values become "T" or "F" and everything else its trimmed text, memo texts
            // included. Two tables then compare equal when their contents do, however the values
            // are stored.
            rec.insert(t->fieldName(i), v.typeId() == QMetaType::Bool ? (v.toBool() ? "T" : "F") : v.toString().trimmed());
        }
        out << rec;
    }
    return out;
}

QStringList fieldNames(const QString& host)
{
    QStringList names;
    for (const xbase::FieldDef& d : xbase::Table::readStructure(host))
        names << d.name;
    return names;
}

// Gives the first record with this code, or an empty one when there is none. The code has to be
// given without blanks, as readTable trims the values.
Record byCode(const QList<Record>& records, const QString& code)
{
    for (const Record& r : records)
        if (r.value(field::CODE_NR) == code)
            return r;
    return {};
}

// Each test starts with the same four profiles, a standard table, a code table and the marker, all
// in PLANUNG/DBK of a temporary installation. The usual course is to spoil one thing, call
// CHKUPDATEOBJEKTDBS, and compare profiles() with an earlier reading.
class ProfileUpdateTest : public test::InstallationTest {
protected:
    void SetUp() override
    {
        InstallationTest::SetUp();
        xbase::Table::setHideDeleted(true);
        // The step hook is shared by the whole process. It is preserved here because tests put
        // their own function into it.
        overrides().preserve(profileUpdateHook());
        overrides().patch(core::services(), [](core::Services& s) { s.updateProgress = nullptr; });
        writeFixture();
    }

    QString dbk(const QString& name) const { return host("PLANUNG/DBK/") + name; }
    QString dbk(const char* name) const { return dbk(QString::fromUtf8(name)); }

    // The new standard table (it has the stencil fields), the code table, a profile list with a
    // profile of the current numbering lacking the stencil fields ("Planung", OPNT0002), one with
    // every field ("Komplett", OPNT0003) and one of the older numbering ("Alt", OPNT0004), and the
    // marker.
    void writeFixture()
    {
        // The stencil values of the new standard. Where SCH_NEU turns up in a profile later, the
        // merge has brought it.
        const Row stencil{{kSchabSymb, QStringLiteral("SCH_NEU")}, {kSchabFact, QStringLiteral("2.0")}};
        // Three kinds of standard record: 01100 brings a colour, 01101 a memo text, and 01102 only
        // the stencil fields. The first two have an older code in the code table, the third has
        // none.
        writeTable(dbk("OPNT.DBF"), CATALOGUESTRUCTURE(),
                   {rec("01100", "Wohnbauflächen", false, stencil + Row{{field::L_F_FAR, QStringLiteral("  1")}}),
                    rec("01101", "Kleinsiedlungsgebiete", false, stencil + Row{{field::LEGSATZUNG, QStringLiteral("Satzung neu")}}),
                    rec("01102", "Reine Wohngebiete", false, stencil)});
        QString error;
        ASSERT_TRUE(WRITECODETABLE(dbk("OP_CODE.DBF"), {{"01100", "1.1"}, {"01101", "1.1.1"}}, &error))
            << error.toStdString();
        writeProfileList({{"Standard", "OPNT0001"}, {"Planung", "OPNT0002"}, {"Komplett", "OPNT0003"}, {"Alt", "OPNT0004"}});
        writeTable(dbk("OPNT0001.DBF"), CATALOGUESTRUCTURE(), {rec("01100", "Wohnbauflächen")});
        // EIGEN is a column the standard does not know. The merge must carry it over with its
        // values.
        xbase::Structure planung = olderStructure(true);
        planung << xbase::FieldDef{QStringLiteral("EIGEN"), 'C', 10, 0};
        // One record for each rule: 01100 is unchanged and gets overwritten, 01101 is marked as
        // changed by the user and is protected, and 99999 has no counterpart in the standard.
        writeTable(dbk("OPNT0002.DBF"), planung,
                   {rec("01100", "Wohnbauflächen alt", false, {{QStringLiteral("EIGEN"), QStringLiteral("e1")}}),
                    rec("01101", "Meine Siedlung", true,
                        {{field::L_F_FAR, QStringLiteral(" 12")}, {field::LEGSATZUNG, QStringLiteral("Meine Satzung")},
                         {QStringLiteral("EIGEN"), QStringLiteral("e2")}}),
                    rec("99999", "Eigenes Objekt", true)});
        // This profile has the stencil fields already, so its protected record must keep SCH_MEIN
        // and not take SCH_NEU.
        writeTable(dbk("OPNT0003.DBF"), CATALOGUESTRUCTURE(),
                   {rec("01101", "Geschützt", true, {{kSchabSymb, QStringLiteral("SCH_MEIN")}})});
        // Codes of the older numbering. 1.1 and 1.1.1 lead to 01100 and 01101 through the code
        // table, X.9 leads nowhere.
        writeTable(dbk("OPNT0004.DBF"), olderStructure(false),
                   {rec("1.1", "Wohnbauflächen 1999", false, {{field::LEGSATZUNG, QStringLiteral("Alte Satzung")}}),
                    rec("1.1.1", "Kleinsiedlung 1999", true, {{field::L_F_FAR, QStringLiteral(" 30")}}),
                    rec("X.9", "Nicht zugeordnet")});
        {
            // A memo text that outgrew its first block: the memo file has a hole before it.
            xbase::OpenOptions o;
            o.shared = false;
            // A second opening of the finished table, so that the longer text replaces one already
            // stored. Record 1 is the one with the code 1.1.
            auto t = xbase::Table::open(dbk("OPNT0004.DBF"), o);
            t->goTo(1);
            t->fieldPut(field::LEGSATZUNG, QStringLiteral("Alte Satzung, später um einen Absatz ergänzt, der nicht mehr "
                                                          "in ihren ersten Block passt."));
            t->commit();
            t->close();
        }
        writeMarker();
    }

    void writeProfileList(const QList<QPair<const char*, const char*>>& profiles)
    {
        QList<Row> rows;
        int nr = 0;
        // NR counts from 1 in the order given, so here it agrees with the number in the file name.
        for (const auto& [name, file] : profiles)
            rows << Row{{QStringLiteral("NR"), ++nr}, {QStringLiteral("PNAME"), QString::fromUtf8(name)},
                        {QStringLiteral("DATEI"), QString::fromUtf8(file)}};
        writeTable(dbk("OBJPROF.DBF"), maker::DBOBJPROF::STRUCTURE(), rows, false);
    }

    // The update runs only while this file exists, and removes it when every profile is done.
    void writeMarker()
    {
        QFile marker(dbk("UPDATE.INI"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("[Update]\r\nVersion=15.1\r\n");
    }

    // Every profile table as text records, by file.
    QMap<QString, QList<Record>> profiles() const
    {
        // A snapshot keyed by file name. Comparing two of them shows a changed value, an added
        // column and an added or lost record alike.
        QMap<QString, QList<Record>> all;
        for (const char* f : {"OPNT0001", "OPNT0002", "OPNT0003", "OPNT0004"})
            all.insert(QString::fromLatin1(f), readTable(dbk(QString::fromLatin1(f) + QStringLiteral(".DBF"))));
        return all;
    }

    // No files of the update are left over.
    void expectFinished()
    {
        // The marker goes once all profiles are done, and the work folder with it. REORG.TXT is
        // there only after a completed run and lists the index files of the folder.
        EXPECT_FALSE(QFile::exists(dbk("UPDATE.INI")));
        EXPECT_FALSE(QFileInfo::exists(dbk(".profilupdate")));
        QFile reorg(dbk("REORG.TXT"));
        ASSERT_TRUE(reorg.open(QIODevice::ReadOnly));
        EXPECT_EQ(reorg.readAll(), QByteArray("DBK\\*.NTX\r\nDBK\\*.CDX\r\n"));
        // Backups (BAK and BA1) and half-written temporary files. Hidden files are included, since
        // a name that begins with a dot would otherwise be missed.
        const QStringList leftovers = QDir(dbk("")).entryList(
            {QStringLiteral("*.BAK"), QStringLiteral("*.BA1"), QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
    }
};

TEST_F(ProfileUpdateTest, TheMergeKeepsWhatTheUserChangedAndTakesEverythingElseFromTheStandard)
{
    ui::TestResponder ui;
    CHKUPDATEOBJEKTDBS();
    // A run without trouble shows no box.
    EXPECT_TRUE(ui.journal().isEmpty());
    expectFinished();
    const auto all = profiles();

    // Current numbering, two fields missing: the standard's fields first, the profile's own after.
    const QList<Record>& planung = all.value(QStringLiteral("OPNT0002"));
    const QStringList names = fieldNames(dbk("OPNT0002.DBF"));
    EXPECT_EQ(names.mid(0, int(CATALOGUESTRUCTURE().size())).size(), CATALOGUESTRUCTURE().size());
    EXPECT_EQ(names.last(), QStringLiteral("EIGEN"));
    EXPECT_TRUE(names.contains(kSchabSymb));
    // The profile's own three records and 01102, which it lacked.
    ASSERT_EQ(planung.size(), 4);
    struct Case {
        const char* code;
        const char* typus;
        const char* colour;
        const char* satzung;
        const char* schab;
        const char* eigen;
        const char* userMod;
    };
    // For the protected 01101 the colour stays 12 and the text stays "Meine Satzung", but the
    // stencil is SCH_NEU: the column is new in this profile, so the user cannot have set it. The
    // standard's colour "  1" reads as "1" here because readTable trims.
    const QList<Case> cases = {
        // not changed by the user: every standard value, its own further field kept
        {"01100", "Wohnbauflächen", "1", "", "SCH_NEU", "e1", "F"},
        // changed by the user: its values, except the fields added in this run
        {"01101", "Meine Siedlung", "12", "Meine Satzung", "SCH_NEU", "e2", "T"},
        // no counterpart in the standard: as it was, the new fields blank
        {"99999", "Eigenes Objekt", "", "", "", "", "T"},
        // a standard record the profile lacked: appended
        {"01102", "Reine Wohngebiete", "", "", "SCH_NEU", "", "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Record r = byCode(planung, QString::fromLatin1(c.code));
        ASSERT_FALSE(r.isEmpty());
        EXPECT_EQ(r.value(field::TYPUS), QString::fromUtf8(c.typus));
        EXPECT_EQ(r.value(field::L_F_FAR), QString::fromLatin1(c.colour));
        EXPECT_EQ(r.value(field::LEGSATZUNG), QString::fromUtf8(c.satzung));
        EXPECT_EQ(r.value(kSchabSymb), QString::fromLatin1(c.schab));
        EXPECT_EQ(r.value(QStringLiteral("EIGEN")), QString::fromLatin1(c.eigen));
        EXPECT_EQ(r.value(field::USERMOD), QString::fromLatin1(c.userMod));
    }
    // Appended records come behind the profile's own, whose positions do not change.
    EXPECT_EQ(planung.last().value(field::CODE_NR), QStringLiteral("01102"));

    // A profile that had the field already: its protected record keeps its own value there.
    const QList<Record>& komplett = all.value(QStringLiteral("OPNT0003"));
    // One record of its own, and 01100 and 01102 from the standard.
    ASSERT_EQ(komplett.size(), 3);
    EXPECT_EQ(byCode(komplett, QStringLiteral("01101")).value(kSchabSymb), QStringLiteral("SCH_MEIN"));
    EXPECT_EQ(byCode(komplett, QStringLiteral("01101")).value(field::TYPUS), QStringLiteral("Geschützt"));
    EXPECT_EQ(byCode(komplett, QStringLiteral("01100")).value(kSchabSymb), QStringLiteral("SCH_NEU"));

    // The new tables open as catalogue tables in their order.
    maker::DBOBJVERW table(QStringLiteral("C:\\PLANUNG\\DBK\\OPNT0002.DBF"));
    // Opening through the catalogue's own class shows that the new table came with its index: the
    // order is active, and a seek finds the appended record.
    ASSERT_TRUE(table.USED());
    EXPECT_EQ(table.ORDERNAME(), maker::kCatalogueOrder);
    EXPECT_TRUE(table.SEEKCODE(QStringLiteral("01102")));
}

TEST_F(ProfileUpdateTest, AProfileOfTheOlderNumberingIsMatchedThroughTheCodeTable)
{
    ui::TestResponder ui;
    CHKUPDATEOBJEKTDBS();
    expectFinished();
    const QList<Record> alt = readTable(dbk("OPNT0004.DBF"));
    // No column is left over and none is missing: ALT_CODE and the two stencil fields were added,
    // and this profile had none of its own.
    EXPECT_EQ(fieldNames(dbk("OPNT0004.DBF")).size(), CATALOGUESTRUCTURE().size());
    // Three old records and 01102. Had 1.1 or 1.1.1 not been matched, 01100 or 01101 would have
    // been appended as well and the count would be higher.
    ASSERT_EQ(alt.size(), 4);
    struct Case {
        int position;
        const char* code;
        const char* altCode;
        const char* typus;
        const char* colour;
        const char* satzung;
        const char* schab;
    };
    // Looked up by position, because the update changes a code: record 0 was 1.1 and is 01100
    // afterwards. Record 1 belongs to the user, so it keeps the code 1.1.1 and its empty memo,
    // although the standard has a text for 01101.
    const QList<Case> cases = {
        // 01100 -> "1.1": overwritten, the old code kept in ALT_CODE
        {0, "01100", "1.1", "Wohnbauflächen", "1", "", "SCH_NEU"},
        // 01101 -> "1.1.1", changed by the user: its code and values stay, the new fields come
        {1, "1.1.1", "1.1.1", "Kleinsiedlung 1999", "30", "", "SCH_NEU"},
        // no standard code maps to it
        {2, "X.9", "X.9", "Nicht zugeordnet", "", "", ""},
        // 01102 has no entry in the code table: a new record
        {3, "01102", "", "Reine Wohngebiete", "", "", "SCH_NEU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Record& r = alt.at(c.position);
        EXPECT_EQ(r.value(field::CODE_NR), QString::fromLatin1(c.code));
        EXPECT_EQ(r.value(field::ALT_CODE), QString::fromLatin1(c.altCode));
        EXPECT_EQ(r.value(field::TYPUS), QString::fromUtf8(c.typus));
        EXPECT_EQ(r.value(field::L_F_FAR), QString::fromLatin1(c.colour));
        EXPECT_EQ(r.value(field::LEGSATZUNG), QString::fromUtf8(c.satzung));
        EXPECT_EQ(r.value(kSchabSymb), QString::fromLatin1(c.schab));
    }
}

TEST_F(ProfileUpdateTest, WithoutAMarkerNothingHappens)
{
    // Everything else an update needs is still in place, so only the missing marker can be what
    // stops it.
    ASSERT_TRUE(QFile::remove(dbk("UPDATE.INI")));
    const auto before = profiles();
    ui::TestResponder ui;
    CHKUPDATEOBJEKTDBS();
    EXPECT_EQ(profiles(), before);
    // REORG.TXT would be the trace of a run that thought it had finished.
    EXPECT_FALSE(QFile::exists(dbk("REORG.TXT")));
}

TEST_F(ProfileUpdateTest, AProfileThatCannotBeRebuiltStaysAsItWasAndTheMarkerStays)
{
    // A way to make one profile fail, the way to undo it, and the words the box must contain. The
    // table name in brackets also tells the test which profile is meant.
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
        const char* failing;
    };
    // Declared outside the cases, because what breakIt takes has to stay held during the update,
    // until mendIt lets go of it.
    std::unique_ptr<xbase::Table> holder;
    std::unique_ptr<test::ImmutableFile> frozen;
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    };
    // Without the code table only the older numbering fails, since the other profiles are matched
    // by their own codes. For a profile in use an ordinary shared opening is enough to stop its
    // replacement.
    const QList<Case> cases = {
        {"code table missing", [&] { QFile::remove(dbk("OP_CODE.DBF")); QFile::remove(dbk("OP_CODE.CDX")); },
         [&] { ASSERT_TRUE(WRITECODETABLE(dbk("OP_CODE.DBF"), {{"01100", "1.1"}, {"01101", "1.1.1"}})); },
         "Alt (OPNT0004)"},
        {"profile in use",
         [&] {
             xbase::OpenOptions o;
             holder = xbase::Table::open(dbk("OPNT0002.DBF"), o);
         },
         [&] { holder.reset(); }, "Planung (OPNT0002)"},
        // The system refuses to replace the profile's table: the box says why in words.
        {"profile immutable",
         [&] {
             frozen = std::make_unique<test::ImmutableFile>(dbk("OPNT0002.DBF"));
             if (!frozen->held())
                 GTEST_SKIP() << "the system does not let this test make a file immutable";
         },
         [&] { frozen.reset(); }, "Planung (OPNT0002): Die Datei kann nicht"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh tables and a new marker. Otherwise the profiles merged in
        // the case before would leave nothing to update.
        writeFixture();
        c.breakIt();
        const auto before = profiles();
        // The eight characters behind the first bracket: "Alt (OPNT0004)" gives OPNT0004.
        const QString failingFile = QString::fromUtf8(c.failing).mid(QString::fromUtf8(c.failing).indexOf('(') + 1, 8);
        const QByteArray indexBefore = bytesOf(dbk(failingFile + QStringLiteral(".CDX")));
        {
            ui::TestResponder ui;
            ui.expectMessageContaining(QStringLiteral("Objektprofile aktualisieren"), QString::fromUtf8(c.failing));
            CHKUPDATEOBJEKTDBS();
            // One failed profile makes one box, and the text promises the repeat at the next
            // start.
            ASSERT_EQ(ui.journal().size(), 1);
            EXPECT_TRUE(ui.journal().first().text.contains(
                QStringLiteral("Die Aktualisierung wird beim nächsten Programmstart wiederholt.")));
        }
        const QString failing = QString::fromUtf8(c.failing).mid(QString::fromUtf8(c.failing).indexOf('(') + 1, 8);
        EXPECT_EQ(profiles().value(failing), before.value(failing));
        // its orders with it
        EXPECT_EQ(bytesOf(dbk(failing + QStringLiteral(".CDX"))), indexBefore);
        // The marker staying is what brings the repeat about. REORG.TXT must wait until no profile
        // is left over.
        EXPECT_TRUE(QFile::exists(dbk("UPDATE.INI")));
        EXPECT_FALSE(QFile::exists(dbk("REORG.TXT")));
        // The others are done: the next start leaves them alone and finishes the rest.
        const auto afterFirst = profiles();
        // With the obstacle gone, the second start has only the failed profile to do and must do
        // it without a box.
        c.mendIt();
        ui::TestResponder ui;
        CHKUPDATEOBJEKTDBS();
        EXPECT_TRUE(ui.journal().isEmpty());
        expectFinished();
        const auto afterSecond = profiles();
        // A profile already merged must come out of the second run with the same contents. Merging
        // it twice could append records again or overwrite values.
        for (const QString& file : afterFirst.keys()) {
            if (file != failing) {
                EXPECT_EQ(afterSecond.value(file), afterFirst.value(file)) << file.toStdString();
            }
        }
        // Shows that the second start really rebuilt the failed profile and did not merely clear
        // the marker.
        EXPECT_NE(afterSecond.value(failing), before.value(failing));
        // The next case checks that this file is absent after its failed run, so the one written
        // here has to go.
        QFile::remove(dbk("REORG.TXT"));
    }
}

// What a copy, an import, a delete or an update's backup left when its process was ended, and
// what another workstation holds, met by the start: the start takes away what no whole profile
// holds and says so in the log; a whole profile (one named "" too), the standard table and
// everything held elsewhere stay; once nothing is held the next start takes the rest.
TEST_F(ProfileUpdateTest, TheStartTakesAwayWhatNoWholeProfileHoldsAndLeavesWhatIsHeld)
{
    // Without the marker no merge runs, and what changes below is the work of the clearing up
    // alone.
    QFile::remove(dbk("UPDATE.INI"));
    writeIni("[System]\r\nLogging=0\r\n");
    core::INITGLOBALS();
    // The log is named after the computer and lies beside the tables.
    const QString log = host("PLANUNG/DBK/") + core::COMPUTERNAME() + QStringLiteral(".LOG");
    const auto table = [&](const char* file) {
        writeTable(dbk(QString::fromLatin1(file) + ".DBF"), CATALOGUESTRUCTURE(), {rec("01100", "Wohnbauflächen")});
    };
    // The list: the four profiles, two blank records (the second held by the workstation that is
    // entering it), a profile named "", and a deleted profile.
    {
        xbase::OpenOptions o;
        auto list = xbase::Table::open(dbk("OBJPROF.DBF"), o);
        // These become records 5 to 8, behind the four profiles. The first two stay blank. PNAME
        // is never set, so OPNT0007 is the profile with an empty name.
        for (const char* file : {"", "", "OPNT0007", "OPNT0008"}) {
            list->append();
            if (*file) {
                list->fieldPut(QStringLiteral("NR"), QString::fromLatin1(file).right(4).toDouble());
                list->fieldPut(QStringLiteral("DATEI"), QString::fromLatin1(file));
            }
            list->commit();
        }
        // Record 8 is the entry of OPNT0008. Once it is deleted, that table has no entry in the
        // list.
        list->goTo(8);
        list->deleteRecord();
        list->commit();
        list->close();
    }
    auto elsewhere = xbase::Table::open(dbk("OBJPROF.DBF"));
    // A record lock held through a separate opening of the list stands for the other workstation.
    // It lasts as long as "elsewhere" does, so record 6 cannot be removed in the first start.
    ASSERT_TRUE(elsewhere->lockRecord(6, false));
    // OPNT0005 and OPNT0006 have no entry at all, OPNT0007 has one without a name, and the entry
    // of OPNT0008 is deleted. Only OPNT0007 is a whole profile.
    for (const char* file : {"OPNT0005", "OPNT0006", "OPNT0007", "OPNT0008"})
        table(file);
    // A table is three files, and taking it away has to take the memo and the index along. Here
    // they are known to exist beforehand.
    ASSERT_TRUE(QFileInfo::exists(dbk("OPNT0005.FPT")) && QFileInfo::exists(dbk("OPNT0005.CDX")));
    // Only held open, with no lock on a record: that alone must keep the table from being removed.
    auto inUse = xbase::Table::open(dbk("OPNT0006.DBF"));
    // A memo file with no table beside it, as a copy leaves it when it ends between the two.
    ASSERT_TRUE(test::writeHostFile(dbk("OPNT0009.FPT"), QByteArray(512, '\0')));
    // An ended copy's build folder; a build in progress (its folder locked) with a memo file it
    // has put in place before its table.
    ASSERT_TRUE(test::writeHostFile(dbk(".table-ENDED1/OPNT0010.DBF"), QByteArray(64, 'x')));
    ASSERT_TRUE(QDir().mkpath(dbk(".table-BUSY01")));
    // The lock on the folder marks a build that is still running. The system drops it when the
    // descriptor is closed or its process ends, so an ended build can never look busy.
    const int busy = ::open(QFile::encodeName(dbk(".table-BUSY01")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(busy >= 0 && ::flock(busy, LOCK_EX) == 0);
    ASSERT_TRUE(test::writeHostFile(dbk("OPNT0011.FPT"), QByteArray(512, '\0')));
    // Backups the update was writing: one of a process that is gone, one of a process that runs.
    const pid_t gone = ::fork();
    // The child leaves at once by _exit, without running the test program's own clean-up. The
    // parent then collects it, so "gone" is the number of a process that has ended.
    if (gone == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(gone, &status, 0);
    // The number behind "tmp-" is that of the process that wrote the file. It decides whether the
    // backup is abandoned or still being written.
    const QString endedBackup = QStringLiteral("OPNT0002.BA1.tmp-%1-0").arg(gone);
    const QString runningBackup = QStringLiteral("OPNT0002.BAK.tmp-%1-0").arg(::getpid());
    // Also from the ended process, but no backup of a profile table. It has to stay in both
    // starts.
    const QString otherFile = QStringLiteral("PROJEKTE.BAK.tmp-%1-0").arg(gone);
    for (const QString& f : {endedBackup, runningBackup, otherFile})
        ASSERT_TRUE(test::writeHostFile(dbk(f), "halb"));

    // Gives each entry not deleted as "record:table", so a blank record shows as its number and a
    // colon. The list is opened anew each time to see what the start has written.
    const auto live = [&] {
        QStringList records;
        xbase::OpenOptions o;
        o.readOnly = true;
        auto list = xbase::Table::open(dbk("OBJPROF.DBF"), o);
        for (std::uint32_t r = 1; r <= list->recCount(); ++r) {
            list->goTo(r);
            if (!list->deleted())
                records << QStringLiteral("%1:%2").arg(r).arg(list->fieldGet(u"DATEI").toString().trimmed());
        }
        return records;
    };
    // Folders and hidden names are included, because the build folders begin with a dot.
    const auto files = [&] {
        return QDir(dbk("")).entryList({QStringLiteral("OPNT*"), QStringLiteral(".table-*"), QStringLiteral("*.tmp-*")},
                                       QDir::Files | QDir::Dirs | QDir::Hidden);
    };
    {
        ui::TestResponder ui;
        CHKUPDATEOBJEKTDBS();
        EXPECT_TRUE(ui.journal().isEmpty());
    }
    // Record 5 was blank and free, so it went. Record 6 is blank too, but locked. Record 8 was
    // deleted before the start.
    EXPECT_EQ(live().join(' '), QStringLiteral("1:OPNT0001 2:OPNT0002 3:OPNT0003 4:OPNT0004 6: 7:OPNT0007"));
    const QStringList standard = {QStringLiteral("OPNT.CDX"), QStringLiteral("OPNT.DBF"), QStringLiteral("OPNT.FPT")};
    QStringList profiles;
    // The two later comparisons use this one list, so a whole profile must have the same files
    // after the second start as after the first.
    for (const char* f : {"OPNT0001", "OPNT0002", "OPNT0003", "OPNT0004", "OPNT0007"})
        for (const char* ext : {".CDX", ".DBF", ".FPT"})
            if (QFileInfo::exists(dbk(QString::fromLatin1(f) + ext)))
                profiles << QString::fromLatin1(f) + ext;
    // A memo file without its table stays while a table is being built.
    QStringList held = {QStringLiteral(".table-BUSY01"), QStringLiteral("OPNT0006.CDX"), QStringLiteral("OPNT0006.DBF"),
                        QStringLiteral("OPNT0006.FPT"), QStringLiteral("OPNT0009.FPT"), QStringLiteral("OPNT0011.FPT"),
                        runningBackup};
    QStringList expected = standard + profiles + held + QStringList{otherFile};
    expected.sort();
    EXPECT_EQ(files().join(' '), expected.join(' '));
    const QString logText = text::fromCp1252(test::readHostFile(log));
    // What was taken away and what was left are both told. The last line stops before the process
    // number, which differs from run to run.
    for (const char* line : {"Profilliste: leerer Eintrag (Satz 5) ohne Profiltabelle entfernt",
                             "Profilliste: leerer Eintrag (Satz 6) bleibt",
                             "Profilliste: Profiltabelle OPNT0005 ohne Eintrag in der Profilliste entfernt",
                             "Profilliste: Profiltabelle OPNT0008 ohne Eintrag in der Profilliste entfernt",
                             "Profilliste: Profiltabelle C:\\PLANUNG\\DBK\\OPNT0006.DBF ohne Eintrag bleibt: Die Tabelle wird an einem anderen Arbeitsplatz benutzt.",
                             "Profilliste: Dateien der Profiltabelle OPNT0011 ohne Eintrag bleiben",
                             "Profilliste: Arbeitsordner einer abgebrochenen Kopie entfernt: C:\\PLANUNG\\DBK\\.table-ENDED1",
                             "Profilliste: angefangene Sicherungskopie der Profilaktualisierung entfernt: OPNT0002.BA1.tmp-"})
        EXPECT_TRUE(logText.contains(QString::fromUtf8(line))) << line << "\n" << logText.toStdString();

    // Nothing held any more: the next start takes the rest; the profile named "" stays.
    elsewhere.reset();
    // Closing the table and the folder's descriptor ends both holds, and the blank record was
    // released with "elsewhere" just before.
    inUse.reset();
    ::close(busy);
    // Removed by hand: its name carries the number of this test's own process, which is still
    // running, so the start would keep leaving it alone.
    QFile::remove(dbk(runningBackup));
    {
        ui::TestResponder ui;
        CHKUPDATEOBJEKTDBS();
        EXPECT_TRUE(ui.journal().isEmpty());
    }
    EXPECT_EQ(live().join(' '), QStringLiteral("1:OPNT0001 2:OPNT0002 3:OPNT0003 4:OPNT0004 7:OPNT0007"));
    // OPNT0006, OPNT0009, OPNT0011 and the busy folder are gone as well. Only the standard table,
    // the whole profiles and the file that is no profile backup remain.
    expected = standard + profiles + QStringList{otherFile};
    expected.sort();
    EXPECT_EQ(files().join(' '), expected.join(' '));
    EXPECT_TRUE(text::fromCp1252(test::readHostFile(log))
                    .contains(QStringLiteral("Profilliste: Profiltabelle OPNT0009 ohne Eintrag in der Profilliste entfernt")));
}

// A backup the system refuses to write (a full disk, on a file system of its own): the box says
// why and names the backup, the profile stays as it was, nothing of the backup is left; once
// there is room the next start finishes the update.
TEST_F(ProfileUpdateTest, ABackupTheSystemRefusesIsSaidWithItsReasonAndTheBackupsName)
{
    const QString at = host("KLEIN");
    ASSERT_TRUE(QDir().mkpath(at));
    // The work is done inside the function on the small file system. What it saw comes back as one
    // text of four parts, and the checks follow outside.
    const std::optional<QString> said = test::onSmallFileSystem(at, 1024, [&]() -> QString {
        QDir().mkpath(at + QStringLiteral("/PLANUNG/DBK"));
        // The fixture is copied over, marker included, since C: is about to stand for the small
        // file system. A copy that fails returns its name, and the count of parts then fails with
        // that text shown.
        for (const QString& f : QDir(dbk("")).entryList(QDir::Files))
            if (!QFile::copy(dbk(f), at + QStringLiteral("/PLANUNG/DBK/") + f))
                return QStringLiteral("failed: copy ") + f;
        vfs::setDrive('C', at);
        const QString fill = at + QStringLiteral("/voll");
        // The disk is filled only when the update reaches the journal step of OPNT0002. The merged
        // table is written by then, and the backup that comes next is the first to find no room.
        profileUpdateHook().install([&](const QString& step, const QString& file) {
            if (step == QLatin1String("journal") && file == QLatin1String("OPNT0002"))
                test::fillDisk(fill);
        });
        const auto boxes = [](ui::TestResponder& ui) {
            QStringList texts;
            for (const ui::Interaction& i : ui.journal(ui::InteractionKind::MessageBox))
                texts << i.text;
            return texts.join(QStringLiteral("\n---\n"));
        };
        QString out;
        {
            ui::TestResponder ui;
            ui.expectMessageContaining(QStringLiteral("Objektprofile aktualisieren"), QStringLiteral("Sicherungskopie"));
            CHKUPDATEOBJEKTDBS();
            out += boxes(ui);
        }
        // The hook has to go before the space is freed, or the second start would fill the disk
        // again at the same step.
        profileUpdateHook().install({});
        QFile::remove(fill);
        out += QStringLiteral("\n===\n") + QDir(at + QStringLiteral("/PLANUNG/DBK")).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden).join(' ');
        {
            ui::TestResponder ui;
            CHKUPDATEOBJEKTDBS();
            out += QStringLiteral("\n===\n") + boxes(ui);
        }
        // The marker tells whether the second start got through: "done" means it is gone.
        out += QStringLiteral("\n===\n") + (QFile::exists(at + QStringLiteral("/PLANUNG/DBK/UPDATE.INI")) ? "marker" : "done");
        return out;
    });
    if (!said)
        GTEST_SKIP() << "this machine gives no file system of its own";
    // In order: the boxes of the first start, temporary files left behind, the boxes of the second
    // start, and the state of the marker.
    const QStringList parts = said->split(QStringLiteral("\n===\n"));
    ASSERT_EQ(parts.size(), 4) << said->toStdString();
    EXPECT_TRUE(parts.at(0).contains(
        QStringLiteral("Planung (OPNT0002): Sicherungskopie nicht möglich: Die Datei kann nicht geschrieben werden (der Datenträger "
                       "ist voll). Datei: C:\\PLANUNG\\DBK\\OPNT0002.BAK")))
        << parts.at(0).toStdString();
    // The user is told the name of the backup, not the temporary name it is first written under.
    EXPECT_FALSE(parts.at(0).contains(QStringLiteral(".tmp-"))) << parts.at(0).toStdString();
    EXPECT_EQ(parts.at(1), QString()) << "nothing of the backup is left";
    EXPECT_EQ(parts.at(2), QString()) << "the next start says nothing";
    EXPECT_EQ(parts.at(3), QStringLiteral("done"));
}

TEST_F(ProfileUpdateTest, WithoutAStandardTableNothingIsTouchedAndTheUserIsTold)
{
    // Table, index and memo all go, so nothing of the standard is left to read from.
    QFile::remove(dbk("OPNT.DBF"));
    QFile::remove(dbk("OPNT.CDX"));
    QFile::remove(dbk("OPNT.FPT"));
    const auto before = profiles();
    ui::TestResponder ui;
    ui.expectMessageContaining(QStringLiteral("Objektprofile aktualisieren"), QStringLiteral("Die Standardtabelle OPNT fehlt."));
    CHKUPDATEOBJEKTDBS();
    EXPECT_EQ(profiles(), before);
    // The update stays pending and can run once the table is back.
    EXPECT_TRUE(QFile::exists(dbk("UPDATE.INI")));
}

TEST_F(ProfileUpdateTest, ABrokenStandardTableIsSaidInThePlannersWordsAndNothingIsTouched)
{
    {
        // Table and memo of the profiles stay intact; only the standard's table file is replaced
        // by a few bytes of plain text, which no DBF header can be read from.
        QFile f(dbk("OPNT.DBF"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("kein dBASE-Kopf, nur Text");
    }
    const auto before = profiles();
    ui::TestResponder ui;
    // The box gives the reason in words and the path in its drive form, the one the user knows,
    // not the host path.
    ui.expectMessageContaining(QStringLiteral("Objektprofile aktualisieren"),
                               QStringLiteral("Die Standardtabelle OPNT ist nicht lesbar.\nDie Datei ist beschädigt.\nDatei: "
                                              "C:\\PLANUNG\\DBK\\OPNT.DBF"));
    CHKUPDATEOBJEKTDBS();
    EXPECT_EQ(profiles(), before);
    EXPECT_TRUE(QFile::exists(dbk("UPDATE.INI")));
}

// The update in a process of its own, killed at the step named in ORBI_PROFILE_KILL_STEP (of the
// profile in ORBI_PROFILE_KILL_FILE, or of the end when that is empty).
TEST(ProfileUpdateChild, DISABLED_KilledAtStep)
{
    // The test is disabled and meant to be started by name from the kill test, which hands over
    // the installation to work in. Without one there is nothing to update.
    if (!test::enterChildInstallation())
        GTEST_SKIP() << "runs only as a child of the kill test";
    const QString step = QString::fromLocal8Bit(qgetenv("ORBI_PROFILE_KILL_STEP"));
    const QString file = QString::fromLocal8Bit(qgetenv("ORBI_PROFILE_KILL_FILE"));
    // Both step and profile have to match, because the same step comes up once for each profile.
    profileUpdateHook().install([step, file](const QString& s, const QString& f) {
        // SIGKILL cannot be caught, so no destructor runs and no buffer is flushed. The files stay
        // as they were at that moment.
        if (s == step && f == file)
            ::raise(SIGKILL);
    });
    // In the middle of the backup's copy of the memo file: its first bytes written.
    if (step == QLatin1String("backup-copy"))
        core::durableCopyHook().install([file](const QString& temp) {
            if (QFileInfo(temp).fileName().startsWith(file + QStringLiteral(".BA1.tmp-")))
                ::raise(SIGKILL);
        });
    // It returns only if no hook fired. The process then ends with code 3 and not by a signal,
    // which the parent reports as a failure.
    CHKUPDATEOBJEKTDBS();
    ::_exit(3); // the step was never reached
}

TEST_F(ProfileUpdateTest, AProcessKilledAtAnyStepLosesNoRecordAndTheNextStartFinishes)
{
    // Together with "merged" below, this is the measure for every kill: a profile must equal one
    // or the other.
    const auto original = profiles();
    // What an update that runs through gives.
    {
        ui::TestResponder ui;
        CHKUPDATEOBJEKTDBS();
    }
    const auto merged = profiles();
    struct Step {
        const char* step;
        const char* file;
    };
    // In the order of the update. The copy of the memo is broken off at OPNT0004, whose memo file
    // has the hole, and the steps with no file belong to the end, after the last profile.
    const QList<Step> steps = {
        {"merge", "OPNT0002"}, {"staged", "OPNT0002"}, {"journal", "OPNT0002"}, {"backup-copy", "OPNT0004"},
        {"backup", "OPNT0002"},
        {"index", "OPNT0002"}, {"memo", "OPNT0002"},   {"table", "OPNT0002"},   {"order", "OPNT0002"},
        {"done", "OPNT0002"},  {"memo", "OPNT0004"},   {"reorg", ""},           {"marker", ""},
        {"cleanup", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.step) + " " + s.file);
        // Left in place, the work folder of the round before could be taken up by the next update
        // and applied to the fresh tables.
        QDir(dbk(".profilupdate")).removeRecursively();
        QFile::remove(dbk("REORG.TXT"));
        writeFixture();
        // The child gets the same installation and works on the very files this test reads
        // afterwards. Step and profile travel in the environment too.
        std::vector<std::string> env = {"ORBI_STORE_CHILD_DIR=" + m_installation.root().toStdString(),
                                        std::string("ORBI_PROFILE_KILL_STEP=") + s.step,
                                        std::string("ORBI_PROFILE_KILL_FILE=") + s.file};
        const int status = test::waitChildTest(test::startChildTest("ProfileUpdateChild.DISABLED_KilledAtStep", env));
        // A child that ended by itself never reached the step, so the round would prove nothing.
        // Its exit code is shown for that case.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGKILL);

        // Every profile is there, old or new, with every record and its memo texts.
        const auto now = profiles();
        for (const QString& f : original.keys()) {
            const QList<Record>& was = original.value(f);
            const QList<Record>& is = now.value(f);
            // A mixture is not accepted, neither new records with old values nor a table whose
            // memo texts belong to the other state.
            EXPECT_TRUE(is == was || is == merged.value(f)) << f.toStdString();
        }
        // The next start finishes the update as if nothing had happened.
        ui::TestResponder ui;
        CHKUPDATEOBJEKTDBS();
        EXPECT_TRUE(ui.journal().isEmpty());
        // The result must equal that of an update never broken off. A record appended twice, or a
        // protected value lost while resuming, would show here.
        EXPECT_EQ(profiles(), merged);
        expectFinished();
    }
}

TEST_F(ProfileUpdateTest, TheCodeTableBuildsItsMissingIndexAndMatchesWholeCodes)
{
    QFile::remove(dbk("OP_CODE.CDX"));
    DBCODEUPDATE codes;
    ASSERT_TRUE(codes.USED());
    // The constructor builds the index itself when it is missing, so a code table delivered
    // without one can be used.
    EXPECT_TRUE(QFile::exists(dbk("OP_CODE.CDX")));
    EXPECT_EQ(codes.ORDERNAME(), QStringLiteral("CODE_14"));
    // Blanks around a code are ignored. "0110" is only the beginning of 01100 and must find
    // nothing, though an xBase seek can stop at a partial key, and an empty code must not find the
    // first record.
    const struct {
        const char* code;
        const char* old;
    } cases[] = {{"01100", "1.1"}, {" 01101 ", "1.1.1"}, {"0110", ""}, {"01102", ""}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(codes.OLDCODE(QString::fromLatin1(c.code)), QString::fromLatin1(c.old)) << c.code;
    // Closed before the file is deleted, so that the second object really meets a missing table.
    codes.CLOSE();
    QFile::remove(dbk("OP_CODE.DBF"));
    DBCODEUPDATE none;
    // A missing code table is reported through USED() alone. The object can still be built, which
    // lets the update name the profile that needs it.
    EXPECT_FALSE(none.USED());
}

TEST_F(ProfileUpdateTest, TheStartUpCheckIsInstalledWithTheCatalogueChecks)
{
    // The checks are shared by the whole process, so they are preserved before the catalogue
    // registers its own.
    auto checks = core::startupChecks().preserved();
    REGISTERCATALOGUECHECKS();
    EXPECT_TRUE(core::startupChecks()->CHKUPDATEOBJEKTDBS);
}

// Has no fixture of its own tables: the demo's own writers make the standard table, the older
// profile, the code table and the marker.
class DemoUpdateTest : public test::InstallationTest {};

TEST_F(DemoUpdateTest, TheDemoInstallationWalksTheRoadOfTheUpdateOnce)
{
    xbase::Table::setHideDeleted(true);
    overrides().patch(core::services(), [](core::Services& s) { s.updateProgress = nullptr; });
    const QString dbk = host("PLANUNG/DBK");
    QString error;
    ASSERT_TRUE(WRITEDEMOCATALOGUE(dbk, nullptr, &error)) << error.toStdString();
    QStringList written;
    // The function passed in supplies the profile's number, and 7 makes the table OPNT0007.
    ASSERT_TRUE(WRITEDEMOPROFILEUPDATE(dbk, [] { return qint64(7); }, &written, &error)) << error.toStdString();
    EXPECT_EQ(written, (QStringList{QStringLiteral("OPNT0007.DBF"), QStringLiteral("OP_CODE.DBF"), QStringLiteral("UPDATE.INI")}));
    // Without ALT_CODE the profile is one of the older numbering, so the update has to go through
    // the code table.
    EXPECT_FALSE(fieldNames(dbk + QStringLiteral("/OPNT0007.DBF")).contains(field::ALT_CODE));

    ui::TestResponder ui;
    CHKUPDATEOBJEKTDBS();
    EXPECT_TRUE(ui.journal().isEmpty());
    EXPECT_FALSE(QFile::exists(dbk + QStringLiteral("/UPDATE.INI")));
    const QList<Record> older = readTable(dbk + QStringLiteral("/OPNT0007.DBF"));
    EXPECT_TRUE(fieldNames(dbk + QStringLiteral("/OPNT0007.DBF")).contains(field::ALT_CODE));
    const QList<Record> standard = readTable(dbk + QStringLiteral("/OPNT.DBF"));
    // every standard object is there now; the user's record and the profile's own stay
    EXPECT_EQ(older.size(), standard.size() + 1);
    const Record own = byCode(older, QStringLiteral("1.1"));
    EXPECT_TRUE(own.value(field::TYPUS).endsWith(QStringLiteral("(eigene Farbe)")));
    EXPECT_EQ(own.value(field::ALT_CODE), QStringLiteral("1.1"));
    // This record was not protected: it has taken the new code, and the old one has moved to
    // ALT_CODE.
    EXPECT_EQ(byCode(older, QStringLiteral("01101")).value(field::ALT_CODE), QStringLiteral("1.1.1"));
    EXPECT_EQ(byCode(older, QStringLiteral("2.9")).value(field::ALT_CODE), QStringLiteral("2.9"));

    // A second preparation leaves a demo whose update has run as it is.
    written.clear();
    // Another number is offered this time, but nothing may be written. A new marker would start
    // the update all over again.
    ASSERT_TRUE(WRITEDEMOPROFILEUPDATE(dbk, [] { return qint64(8); }, &written, &error));
    EXPECT_TRUE(written.isEmpty());
    EXPECT_FALSE(QFile::exists(dbk + QStringLiteral("/UPDATE.INI")));
}

} // namespace
