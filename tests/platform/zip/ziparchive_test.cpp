// ZIP archives: creation under bare names, and taking archives apart only into a fresh folder,
// refusing names with path parts before anything is written.
#include "platform/zip/ziparchive.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

namespace orbi::test {
namespace {

using zip::ExtractStatus;

class ZipTest : public ::testing::Test {
protected:
    QString path(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    QString path(const char* rel) const { return path(QString::fromUtf8(rel)); }

    // An archive written with libzip directly, with whatever names a foreign tool may store.
    QString craft(const char* archiveName, const QList<QPair<QByteArray, QByteArray>>& members, bool stored = false)
    {
        const QString archive = path(archiveName);
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        EXPECT_TRUE(z) << code;
        if (!z)
            return archive;
        for (const auto& [name, data] : members) {
            // libzip copies nothing until it closes: the bytes live in the list until then.
            zip_source_t* s = zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
            const zip_int64_t index = zip_file_add(z, name.constData(), s, ZIP_FL_ENC_GUESS);
            EXPECT_GE(index, 0) << name.constData();
            if (index < 0) {
                zip_source_free(s);
                continue;
            }
            if (stored)
                zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        EXPECT_EQ(zip_close(z), 0);
        return archive;
    }

    static QStringList folderContents(const QString& dir)
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir m_dir;
};

TEST_F(ZipTest, AnArchiveKeepsBareNamesAndGivesBackTheBytes)
{
    const QByteArray dbf = QByteArray(5000, 'd') + QByteArray("\x00\x1A\xFF", 3);
    const QByteArray fpt = QByteArray(700, '\0') + "Memo";
    ASSERT_TRUE(writeHostFile(path("DBK/PROJEKTE.DBF"), dbf));
    ASSERT_TRUE(writeHostFile(path("DBK/PROJEKTE.FPT"), fpt));
    QString error;
    ASSERT_TRUE(zip::createArchive(path("Export.PED"), {path("DBK/PROJEKTE.DBF"), path("DBK/PROJEKTE.FPT")}, &error))
        << error.toStdString();
    EXPECT_TRUE(zip::looksLikeArchive(path("Export.PED")));

    const auto list = zip::entries(path("Export.PED"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(list->at(0).name, QStringLiteral("PROJEKTE.DBF"));
    EXPECT_EQ(list->at(0).size, dbf.size());
    EXPECT_EQ(list->at(1).name, QStringLiteral("PROJEKTE.FPT"));

    ASSERT_TRUE(QDir().mkpath(path("out")));
    const zip::ExtractResult r = zip::extractBareEntries(path("Export.PED"), path("out"));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.files, QStringList({path("out/PROJEKTE.DBF"), path("out/PROJEKTE.FPT")}));
    EXPECT_EQ(readHostFile(path("out/PROJEKTE.DBF")), dbf);
    EXPECT_EQ(readHostFile(path("out/PROJEKTE.FPT")), fpt);

    // Replacing an archive writes the new one whole.
    ASSERT_TRUE(zip::createArchive(path("Export.PED"), {path("DBK/PROJEKTE.FPT")}));
    EXPECT_EQ(zip::entries(path("Export.PED"))->size(), 1);
}

TEST_F(ZipTest, AFailedCreationLeavesAnExistingFileAsItWas)
{
    ASSERT_TRUE(writeHostFile(path("Export.PED"), "old content"));
    ASSERT_TRUE(writeHostFile(path("a/X.DBF"), "1"));
    ASSERT_TRUE(writeHostFile(path("b/x.dbf"), "2"));
    QString error;
    EXPECT_FALSE(zip::createArchive(path("Export.PED"), {path("a/X.DBF"), path("missing.FPT")}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.FPT"))) << error.toStdString();
    EXPECT_FALSE(zip::createArchive(path("Export.PED"), {path("a/X.DBF"), path("b/x.dbf")}, &error))
        << "two entries of one name";
    EXPECT_FALSE(zip::createArchive(path("Export.PED"), {}, &error));
    EXPECT_FALSE(zip::createArchive(path("nofolder/Export.PED"), {path("a/X.DBF")}, &error));
    EXPECT_EQ(readHostFile(path("Export.PED")), QByteArray("old content"));
    EXPECT_EQ(folderContents(m_dir.path()), QStringList({QStringLiteral("Export.PED"), QStringLiteral("a"),
                                                         QStringLiteral("b")}))
        << "no temporary file left behind";
}

TEST_F(ZipTest, NamesWithPathPartsRefuseTheWholeArchiveBeforeWritingAnything)
{
    const struct {
        const char* name;
        ExtractStatus status;
    } cases[] = {
        {"../evil.txt", ExtractStatus::UnsafeName},   {"sub/evil.txt", ExtractStatus::UnsafeName},
        {"..\\evil.txt", ExtractStatus::UnsafeName},  {"/tmp/evil.txt", ExtractStatus::UnsafeName},
        {"C:evil.txt", ExtractStatus::UnsafeName},    {"..", ExtractStatus::UnsafeName},
        {"sub/", ExtractStatus::UnsafeName},
        {"PROJEKTE.dbf", ExtractStatus::DuplicateName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The harmless entry comes first: even it must not be written.
        const QString archive =
            craft("bad.zip", {{"PROJEKTE.DBF", "table"}, {QByteArray(c.name), "payload"}});
        const QString out = path("out");
        ASSERT_TRUE(QDir().mkpath(out));
        const zip::ExtractResult r = zip::extractBareEntries(archive, out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.offendingName, QString::fromUtf8(c.name));
        EXPECT_TRUE(r.files.isEmpty());
        EXPECT_TRUE(folderContents(out).isEmpty());
        EXPECT_FALSE(QFile::exists(path("evil.txt")));
        ASSERT_TRUE(QDir(out).removeRecursively());
    }
    for (const char* good : {"PROJEKTE.DBF", "Müller Plan.FPT", "x.y.z"})
        EXPECT_TRUE(zip::isBareName(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", ".", "evil\x01.txt", "evil.", "a\\b"})
        EXPECT_FALSE(zip::isBareName(QString::fromUtf8(bad))) << bad;
}

TEST_F(ZipTest, DamagedArchivesAndBusyFoldersAreRefusedAndLeaveNothing)
{
    ASSERT_TRUE(QDir().mkpath(path("out")));
    // Not an archive at all.
    ASSERT_TRUE(writeHostFile(path("text.PED"), "this is no archive"));
    EXPECT_FALSE(zip::looksLikeArchive(path("text.PED")));
    EXPECT_EQ(zip::extractBareEntries(path("text.PED"), path("out")).status, ExtractStatus::NotAnArchive);
    EXPECT_FALSE(zip::entries(path("text.PED")));

    // Cut short: the central directory is gone.
    const QString whole = craft("whole.zip", {{"A.DBF", QByteArray(3000, 'a')}});
    const QByteArray bytes = readHostFile(whole);
    ASSERT_TRUE(writeHostFile(path("cut.zip"), bytes.left(bytes.size() / 2)));
    EXPECT_TRUE(zip::looksLikeArchive(path("cut.zip")));
    EXPECT_EQ(zip::extractBareEntries(path("cut.zip"), path("out")).status, ExtractStatus::NotAnArchive);

    // A stored entry with a changed byte fails its checksum; the part written is removed again.
    const QString stored = craft("stored.zip", {{"A.DBF", QByteArray(3000, 'a')}, {"B.FPT", QByteArray(3000, 'b')}}, true);
    QByteArray damaged = readHostFile(stored);
    const qsizetype at = damaged.indexOf(QByteArray(100, 'b'));
    ASSERT_GT(at, 0);
    damaged[at + 50] = 'X';
    ASSERT_TRUE(writeHostFile(path("damaged.zip"), damaged));
    zip::ExtractResult r = zip::extractBareEntries(path("damaged.zip"), path("out"));
    EXPECT_EQ(r.status, ExtractStatus::Failed) << r.error.toStdString();
    EXPECT_TRUE(folderContents(path("out")).isEmpty());

    // Larger than the limit, announced or read.
    r = zip::extractBareEntries(stored, path("out"), 4000);
    EXPECT_EQ(r.status, ExtractStatus::TooLarge);
    EXPECT_TRUE(folderContents(path("out")).isEmpty());

    // Only into an empty folder.
    ASSERT_TRUE(writeHostFile(path("out/A.DBF"), "mine"));
    EXPECT_EQ(zip::extractBareEntries(stored, path("out")).status, ExtractStatus::TargetNotEmpty);
    EXPECT_EQ(readHostFile(path("out/A.DBF")), QByteArray("mine"));
    EXPECT_EQ(zip::extractBareEntries(stored, path("nowhere")).status, ExtractStatus::TargetNotEmpty);
}

// An archive whose entry declares fewer bytes than it holds (its headers patched, as a hostile
// tool writes them) passes the size limits on its word, so the extraction counts what it really
// writes and refuses the entry at the first byte beyond its word; nothing stays behind.
TEST_F(ZipTest, AnEntryThatHoldsMoreThanItDeclaresIsRefused)
{
    for (bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored" : "deflated");
        const QByteArray data(200000, 'A');
        const QString archive = craft(stored ? "lies-stored.zip" : "lies-deflated.zip", {{"PROFIL.DBF", data}}, stored);
        QByteArray bytes = test::readHostFile(archive);
        // The uncompressed size sits at offset 22 of the local header and 24 of the central
        // directory header; both claim 10 bytes.
        const auto patch = [&bytes](const QByteArray& signature, int offset) {
            const qsizetype at = bytes.indexOf(signature);
            ASSERT_GE(at, 0);
            const char ten[4] = {10, 0, 0, 0};
            bytes.replace(at + offset, 4, QByteArray(ten, 4));
        };
        patch(QByteArray("PK\x03\x04", 4), 22);
        patch(QByteArray("PK\x01\x02", 4), 24);
        ASSERT_TRUE(writeHostFile(archive, bytes));
        const QString out = path(stored ? "out-stored" : "out-deflated");
        ASSERT_TRUE(QDir().mkpath(out));
        const zip::ExtractResult r = zip::extractBareEntries(archive, out);
        EXPECT_EQ(r.status, zip::ExtractStatus::TooLarge) << r.error.toStdString();
        EXPECT_TRUE(folderContents(out).isEmpty()) << folderContents(out).join(' ').toStdString();
    }
}

} // namespace
} // namespace orbi::test
