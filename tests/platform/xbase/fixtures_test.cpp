// Every table of the shared fixtures is read exactly as its manifest describes it.
#include "xbase_test_util.h"

#include "platform/text/cp1252.h"
#include "platform/xbase/error.h"

#include <QTemporaryDir>

#include <algorithm>

using namespace orbi::xbase;

namespace {

// One parameter set of the suite. The folder picks the fixture directory and its manifest, and is
// also returned unchanged as the test name suffix, so it may hold only letters, digits and
// underscores. The driver goes into the open options and has to match the index files lying in
// that folder.
struct FixtureCase {
    const char* folder;
    Driver driver;
};

// The manifest supplies the expected side of each comparison and the opened table the actual side.
// Googletest builds a new object per test, so neither the manifest nor a private copy is carried
// from one test to the next.
class FixtureTest : public ::testing::TestWithParam<FixtureCase> {
protected:
    // A fatal failure here keeps the test body from running. Without it, a missing manifest would
    // leave the loops over tags and records empty, and they would pass without checking anything.
    void SetUp() override
    {
        m = xbt::manifest(GetParam().folder);
        ASSERT_FALSE(m.isEmpty()) << "manifest missing";
    }

    // Tests run in parallel over the one fixture folder, so an exclusive open works on a private
    // copy: it would otherwise shut out every other test reading the same table at that moment.
    std::unique_ptr<Table> openFixture(bool shared = true)
    {
        QString dir = xbt::fixtureDir(GetParam().folder);
        if (!shared) {
            // The copy is made on the first exclusive open and reused by later ones in the same
            // test.
            if (!m_copy) {
                m_copy = std::make_unique<QTemporaryDir>();
                xbt::copyFixture(GetParam().folder, m_copy->path());
            }
            dir = m_copy->path();
        }
        auto t = Table::open(dir + QLatin1Char('/') + m[QStringLiteral("table")].toString(), xbt::opts(shared, GetParam().driver, true));
        for (const auto& v : m[QStringLiteral("index_files_to_open")].toArray()) {
            // Only the text before the first blank is the file name, so an entry like "A.NTX note"
            // gives "A.NTX".
            const QString name = v.toString().section(QLatin1Char(' '), 0, 0);
            // Only NTX files are attached by hand; the orders of a CDX table have to be there from
            // the open itself, as the order count check expects. The manifest's sequence is kept
            // because the tests look orders up by number.
            if (name.endsWith(QLatin1String(".NTX")))
                t->addIndex(dir + QLatin1Char('/') + name);
        }
        return t;
    }

    QJsonObject m;
    // Deletes its directory when the fixture object goes, which is after the test body has
    // released its local table.
    std::unique_ptr<QTemporaryDir> m_copy;
};

TEST_P(FixtureTest, HeaderAndStructureMatch)
{
    auto t = openFixture();
    const QJsonObject h = m[QStringLiteral("header")].toObject();
    // The manifest writes this byte as hexadecimal text, hence base 16: "30" is 48.
    EXPECT_EQ(t->header().version, h[QStringLiteral("version_byte")].toString().toUInt(nullptr, 16));
    EXPECT_EQ(t->header().headerLen, h[QStringLiteral("header_length")].toInt());
    EXPECT_EQ(t->header().recordLen, h[QStringLiteral("record_length")].toInt());
    EXPECT_EQ(t->header().flags, h[QStringLiteral("byte_28_flags")].toString().toUInt(nullptr, 16));
    const QJsonArray fields = m[QStringLiteral("fields")].toArray();
    const Structure s = t->structure();
    // Fatal, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(s.size(), fields.size());
    for (int i = 0; i < s.size(); ++i) {
        const QJsonObject f = fields[i].toObject();
        EXPECT_EQ(s[i].name, f[QStringLiteral("name")].toString());
        EXPECT_EQ(QString(QLatin1Char(s[i].type)), f[QStringLiteral("type")].toString());
        EXPECT_EQ(s[i].len, f[QStringLiteral("len")].toInt());
        EXPECT_EQ(s[i].dec, f[QStringLiteral("dec")].toInt());
    }
    // Reading the structure by path alone, while the table is still open, must agree with what the
    // open table reports.
    EXPECT_EQ(Table::readStructure(t->path()), s);
    EXPECT_EQ(t->recCount(), static_cast<std::uint32_t>(m[QStringLiteral("record_count")].toInt()));
    EXPECT_EQ(t->orderCount(), m[QStringLiteral("tags")].toArray().size());
}

TEST_P(FixtureTest, EveryValueAndDeletedFlag)
{
    xbt::HideDeleted hd(false);
    auto t = openFixture();
    t->setOrder(0);
    const QJsonArray records = m[QStringLiteral("records")].toArray();
    // Ties the manifest to the whole table: a record it leaves out would otherwise go unchecked.
    ASSERT_EQ(static_cast<std::uint32_t>(records.size()), t->recCount());
    for (const auto& rv : records) {
        const QJsonObject r = rv.toObject();
        const auto recno = static_cast<std::uint32_t>(r[QStringLiteral("recno")].toInt());
        t->goTo(recno);
        ASSERT_EQ(t->recNo(), recno);
        EXPECT_EQ(t->deleted(), r[QStringLiteral("deleted")].toBool()) << "record " << recno;
        const QJsonObject values = r[QStringLiteral("values")].toObject();
        for (int i = 0; i < t->fieldCount(); ++i) {
            const FieldInfo& f = t->field(i);
            const QJsonValue want = values[QString::fromLatin1(f.name)];
            const QVariant got = t->fieldGet(i);
            SCOPED_TRACE(QStringLiteral("record %1 field %2").arg(recno).arg(QLatin1String(f.name)).toStdString());
            switch (f.type) {
            case 'C': {
                // Only the table's side loses its padding, so the manifest must hold the text
                // already trimmed on the right. Leading blanks still count.
                QString s = got.toString();
                while (s.endsWith(QLatin1Char(' ')))
                    s.chop(1);
                EXPECT_EQ(s, want.toString());
                break;
            }
            case 'N':
                EXPECT_DOUBLE_EQ(got.toDouble(), want.toDouble());
                break;
            case 'D':
                // A blank date comes back invalid and is compared as empty text.
                EXPECT_EQ(got.toDate().isValid() ? got.toDate().toString(QStringLiteral("yyyyMMdd")) : QString(), want.toString());
                break;
            case 'L':
                EXPECT_EQ(got.toBool(), want.toBool());
                break;
            case 'M':
                EXPECT_EQ(got.toString(), want.toString());
                break;
            }
        }
        // Compares the stored bytes as well, which catches differences the converted values hide,
        // such as padding. The manifest's hex covers the whole record including the leading
        // deleted flag, which the fields do not contain; mid(2) drops that one byte, so "204142"
        // is compared as "4142".
        if (r.contains(QStringLiteral("raw_hex"))) {
            QByteArray raw;
            for (int i = 0; i < t->fieldCount(); ++i)
                raw += t->fieldRaw(i).toByteArray();
            EXPECT_EQ(raw.toHex().toUpper(), r[QStringLiteral("raw_hex")].toString().toLatin1().mid(2)) << "record " << recno;
        }
    }
}

TEST_P(FixtureTest, EveryOrderWithDeletedShownAndHidden)
{
    // The shared pass reads the common folder, the exclusive one the private copy; both must give
    // the same orders.
    for (bool shared : {true, false}) {
        auto t = openFixture(shared);
        for (const auto& tv : m[QStringLiteral("tags")].toArray()) {
            const QJsonObject tag = tv.toObject();
            SCOPED_TRACE(tag[QStringLiteral("name")].toString().toStdString());
            const int n = tag[QStringLiteral("order")].toInt();
            const OrderInfo info = t->orderInfo(n);
            EXPECT_EQ(info.name, tag[QStringLiteral("name")].toString());
            EXPECT_EQ(info.keyExpr, tag[QStringLiteral("key")].toString());
            EXPECT_EQ(info.forExpr, tag[QStringLiteral("for")].toString());
            EXPECT_EQ(info.unique, tag[QStringLiteral("unique")].toBool());
            EXPECT_EQ(info.descending, tag[QStringLiteral("descending")].toBool());
            EXPECT_EQ(info.keyLen, tag[QStringLiteral("key_size")].toInt());
            EXPECT_EQ(QString(QLatin1Char(info.keyType)), tag[QStringLiteral("key_type")].toString());
            t->setOrder(info.name);
            // The order was selected by name, so this proves that name and number lead to the same
            // order.
            EXPECT_EQ(t->order(), n);
            {
                xbt::HideDeleted hd(false);
                const auto want = xbt::toRecnos(tag[QStringLiteral("order_recnos")].toArray());
                EXPECT_EQ(xbt::walk(*t), want);
                auto back = xbt::walkBack(*t);
                // Walking backwards must visit the same records, so the reversed list is held
                // against the same expectation.
                std::reverse(back.begin(), back.end());
                EXPECT_EQ(back, want);
            }
            {
                xbt::HideDeleted hd(true);
                const auto want = xbt::toRecnos(tag[QStringLiteral("order_recnos_set_deleted_on")].toArray());
                EXPECT_EQ(xbt::walk(*t), want);
                auto back = xbt::walkBack(*t);
                std::reverse(back.begin(), back.end());
                EXPECT_EQ(back, want);
            }
            if (tag.contains(QStringLiteral("order_keys"))) {
                xbt::HideDeleted hd(false);
                // These keys run parallel to the record list with deleted records shown, so
                // deleted records must stay visible here or the positions would shift.
                const QJsonArray keys = tag[QStringLiteral("order_keys")].toArray();
                int i = 0;
                for (t->goTop(); !t->eof(); t->skip(1), ++i) {
                    const QString k = orbi::text::fromCp1252(t->currentKey(n)).trimmed();
                    EXPECT_EQ(k, keys[i].toString().trimmed()) << "position " << i;
                }
            }
        }
    }
}

// Seeks of every key in the order: the first record in order that holds it, with deleted
// records shown and hidden; a missing key fails (EOF) and a soft seek lands on the next key.
TEST_P(FixtureTest, SeeksOfExistingAndMissingKeys)
{
    auto t = openFixture();
    for (const auto& tv : m[QStringLiteral("tags")].toArray()) {
        const QJsonObject tag = tv.toObject();
        if (!tag.contains(QStringLiteral("order_keys")))
            continue;
        t->setOrder(tag[QStringLiteral("order")].toInt());
        // Position j in this list and in the key list describes the same index entry; the searches
        // below depend on that.
        const auto recnos = xbt::toRecnos(tag[QStringLiteral("order_recnos")].toArray());
        const QJsonArray keys = tag[QStringLiteral("order_keys")].toArray();
        QSet<std::uint32_t> deleted;
        for (const auto& d : m[QStringLiteral("deleted")].toArray())
            deleted.insert(static_cast<std::uint32_t>(d.toInt()));
        const int keyLen = tag[QStringLiteral("key_size")].toInt();
        auto padded = [&](const QString& k) {
            // numbers formatted by STR() keep their leading blanks; the manifest trims only the right
            return k.leftJustified(keyLen, QLatin1Char(' '));
        };
        for (bool hide : {false, true}) {
            xbt::HideDeleted hd(hide);
            for (int i = 0; i < keys.size(); ++i) {
                const QString key = keys[i].toString();
                // Zero stands for "no visible record", as record numbers start at 1. With keys A,
                // A, B on records 5, 2, 9 and record 5 deleted, a seek of A must land on 5 when
                // deleted records are shown and on 2 when they are hidden. If 2 were deleted too,
                // the hidden seek would have to fail at EOF.
                std::uint32_t want = 0;
                for (int j = 0; j < keys.size(); ++j)
                    if (keys[j].toString() == key && !(hide && deleted.contains(recnos[static_cast<std::size_t>(j)]))) {
                        want = recnos[static_cast<std::size_t>(j)];
                        break;
                    }
                SCOPED_TRACE(key.toStdString());
                // The flags after the key are soft, last and exact. An exact seek compares the
                // full key length, which is why the key is padded first.
                const bool found = t->seek(padded(key), false, false, true);
                EXPECT_EQ(found, want != 0);
                if (want)
                    EXPECT_EQ(t->recNo(), want);
                else
                    EXPECT_TRUE(t->eof());
            }
        }
        // missing keys: beyond every key (0xFF sorts last), and between two keys
        xbt::HideDeleted hd(false);
        const QString beyond = QString(QChar(0xFF)) + QStringLiteral("ZZ");
        EXPECT_FALSE(t->seek(beyond));
        EXPECT_TRUE(t->eof());
        // EOF is the position one past the last record.
        EXPECT_EQ(t->recNo(), t->recCount() + 1);
        EXPECT_FALSE(t->seek(beyond, true));
        EXPECT_TRUE(t->eof());
        const QString first = keys[1].toString();
        // A key that fills the whole length leaves no room for the extra character.
        if (first.size() < keyLen) {
            // 0x7F sorts above the blank that pads the stored key, so the probe falls just behind
            // all entries equal to this key. The expected landing place holds only if the next
            // different key is not this key plus lower characters: after "1", a key "10" would
            // still sort before the probe. Keep that in mind when adding fixtures.
            EXPECT_FALSE(t->seek(first + QChar(0x7F), true));
            EXPECT_FALSE(t->eof());
            std::size_t pos = 1;
            // Steps over duplicates of the key, since the soft seek must land behind the whole
            // run.
            while (pos < recnos.size() && keys[static_cast<int>(pos)].toString() == first)
                ++pos;
            ASSERT_LT(pos, recnos.size());
            EXPECT_EQ(t->recNo(), recnos[pos]);
            // The same probe without the soft flag must end at EOF instead of on the next key.
            EXPECT_FALSE(t->seek(first + QChar(0x7F)));
            EXPECT_TRUE(t->eof());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTest,
                         ::testing::Values(FixtureCase{"projekte_cdx", Driver::DBFCDX}, FixtureCase{"projekte_ntx", Driver::DBFNTX},
                                           FixtureCase{"projekte_old_layout", Driver::DBFNTX}, FixtureCase{"autoinc", Driver::DBFCDX}),
                         [](const auto& info) { return std::string(info.param.folder); });

TEST(Fixtures, PrefixSeekFindsTheFirstKeyThatBeginsWithTheText)
{
    auto t = Table::open(xbt::fixtureDir("projekte_cdx") + QStringLiteral("/PROJEKTE.DBF"), xbt::opts(true, Driver::DBFCDX, true));
    xbt::HideDeleted hd(false);
    t->setOrder(QStringLiteral("PROJEKTE"));
    // A text shorter than the key matches as a prefix. "1. " sorts before "10" because the full
    // stop is below the digit 0, so record 33 opens the run and record 34 closes it.
    ASSERT_TRUE(t->seek(QStringLiteral("1")));
    EXPECT_EQ(t->recNo(), 33u); // "1. ÄNDERUNG FNP"
    ASSERT_TRUE(t->seek(QStringLiteral("1"), false, true)); // the last of the run
    EXPECT_EQ(t->recNo(), 34u); // "10. ÄNDERUNG FNP"
    EXPECT_FALSE(t->seek(QStringLiteral("1"), false, false, true)); // exact: no key is just "1"
    t->setOrder(QStringLiteral("PROJ_NR"));
    // The keys of this order are right-aligned text, so the leading blanks are part of the prefix
    // and must be given.
    ASSERT_TRUE(t->seek(QStringLiteral("    1005"), false, true));
    EXPECT_EQ(t->recNo(), 40u);
    EXPECT_THROW(t->seek(1005), Error); // a number for a text order
}

TEST(Fixtures, CheckPassesOnEveryFixture)
{
    for (const char* f : {"projekte_cdx", "autoinc"}) {
        auto t = Table::open(xbt::fixtureDir(f) + QLatin1Char('/') + xbt::manifest(f)[QStringLiteral("table")].toString(),
                             xbt::opts(true, Driver::DBFCDX, true));
        // check() reports problems as text; an empty string means it found none.
        EXPECT_EQ(t->check(), QString()) << f;
    }
    auto t = Table::open(xbt::fixtureDir("projekte_ntx") + QStringLiteral("/PROJEKTE.DBF"), xbt::opts(true, Driver::DBFNTX, true));
    // Both index files are attached before the check so that it runs with their orders open.
    t->addIndex(xbt::fixtureDir("projekte_ntx") + QStringLiteral("/PROJEKTE.NTX"));
    t->addIndex(xbt::fixtureDir("projekte_ntx") + QStringLiteral("/PROJ_NR.NTX"));
    EXPECT_EQ(t->check(), QString());
}

} // namespace
