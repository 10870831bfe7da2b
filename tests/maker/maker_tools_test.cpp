// The maker's named-value store, program starter and splitter.
#include "maker/globals_store.h"
#include "maker/startextern.h"
#include "maker/strarr.h"
#include "platform/vfs/vfs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

using namespace orbi;

namespace {

// Gives each test a drive C: of its own on a temporary directory, with C:\PLAN\DBK as current
// directory. The host directories are created in lower case, so entering them by the upper-case
// path already relies on the lookup ignoring case.
class MakerToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        vfs::resetToDefaults();
        vfs::setDrive('C', m_dir.path());
        vfs::setCurrentDrive('C');
        QDir(m_dir.path()).mkpath(QStringLiteral("plan/dbk"));
        ASSERT_TRUE(vfs::setCurrentDirectory(QStringLiteral("C:\\PLAN\\DBK")));
    }
    void TearDown() override
    {
        vfs::resetToDefaults();
    }
    // Host path of a file below drive C:, for checks that go past the virtual file system. The
    // case of rel must be that of the disk.
    QString host(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }

    QTemporaryDir m_dir;
};

TEST(MakerGlobals, NamesIgnoreCaseAndAxitEmptiesTheStore)
{
    // The store outlives a single test, so it is emptied first; the last check needs it to hold
    // nothing else.
    maker::AxitGlobal(0);
    maker::SetGlobal(QStringLiteral("cDbkPath"), QStringLiteral("C:\\PLAN\\DBK\\"));
    EXPECT_EQ(maker::GetGlobal(QStringLiteral("CDBKPATH")).toString(), QStringLiteral("C:\\PLAN\\DBK\\"));
    EXPECT_FALSE(maker::GetGlobal(QStringLiteral("OINI")).isValid());

    QObject owner;
    owner.setObjectName(QStringLiteral("ini"));
    maker::SetGlobalObject("OINI", &owner);
    EXPECT_EQ(maker::GetGlobalObject<QObject>(QStringLiteral("oini")), &owner);
    // A stored object never comes back as an unrelated type.
    EXPECT_EQ(maker::GetGlobalObject<QThread>(QStringLiteral("OINI")), nullptr);
    // An entry that holds text gives a null pointer when asked for as an object.
    EXPECT_EQ(maker::GetGlobalObject<QObject>(QStringLiteral("CDBKPATH")), nullptr);

    // Emptied while owner is still alive, so no pointer to this local object stays in the store.
    maker::AxitGlobal(0);
    EXPECT_TRUE(maker::GlobalNames().isEmpty());
    EXPECT_EQ(maker::GetGlobalObject<QObject>(QStringLiteral("OINI")), nullptr);
}

TEST(MakerStrArr, SplitsAtTheSeparator)
{
    struct Case {
        QString text;
        QString sep;
        QStringList parts;
    };
    // An empty part between two separators is kept, but a separator at the end adds none: "A;;B"
    // gives three parts and "C:\A;C:\B;" two. Blanks around parts stay, empty text gives an empty
    // list, and a separator may be longer than one character.
    const QList<Case> cases = {
        {QStringLiteral("C:\\A;C:\\B"), QStringLiteral(";"), {QStringLiteral("C:\\A"), QStringLiteral("C:\\B")}},
        {QStringLiteral("C:\\A;C:\\B;"), QStringLiteral(";"), {QStringLiteral("C:\\A"), QStringLiteral("C:\\B")}},
        {QStringLiteral("A;;B"), QStringLiteral(";"), {QStringLiteral("A"), QString(), QStringLiteral("B")}},
        {QStringLiteral(" A ; B "), QStringLiteral(";"), {QStringLiteral(" A "), QStringLiteral(" B ")}},
        {QString(), QStringLiteral(";"), {}},
        {QStringLiteral("ohne"), QStringLiteral(";"), {QStringLiteral("ohne")}},
        {QStringLiteral("a, b"), QStringLiteral(", "), {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maker::STRARR(c.text, c.sep), c.parts) << c.text.toStdString();
}

TEST_F(MakerToolsTest, StartExternPassesArgumentsWithoutAShell)
{
    const QString touch = QStringLiteral("/usr/bin/touch");
    if (!QFileInfo(touch).isExecutable())
        GTEST_SKIP() << "no /usr/bin/touch";
    // Blanks, ";" and "$(...)" would mean something to a shell; here they are one file name.
    const QString name = QStringLiteral("a b; rm -rf x $(echo y)");
    qint64 pid = 0;
    // The program is given by its host path and the working directory by its virtual one; the file
    // must then appear in the host directory behind it.
    ASSERT_TRUE(maker::StartExtern(touch, QStringLiteral("C:\\PLAN\\DBK\\"), {name}, &pid))
        << maker::StartExternError().toStdString();
    EXPECT_GT(pid, 0);
    const QString created = host(QStringLiteral("plan/dbk/") + name);
    QElapsedTimer timer;
    timer.start();
    // The started program runs on its own, so its file may appear only after the call has
    // returned. Polling every 10 ms ends as soon as it exists and gives up after 10 s.
    while (!QFileInfo::exists(created) && timer.elapsed() < 10000)
        QThread::msleep(10);
    EXPECT_TRUE(QFileInfo::exists(created));
    // Exactly one file: split at the blanks, the name would have left separate files such as "a"
    // and "b".
    EXPECT_EQ(QDir(host(QStringLiteral("plan/dbk"))).entryList(QDir::Files).size(), 1);
}

TEST_F(MakerToolsTest, StartExternReportsWhatIsMissing)
{
    EXPECT_FALSE(maker::StartExtern(QStringLiteral("C:\\PLAN\\DBK\\IMPPOINT.EXE"), QString()));
    EXPECT_FALSE(maker::StartExternError().isEmpty());
    // Here the working directory is what is missing: SetUp creates only plan/dbk.
    EXPECT_FALSE(maker::StartExtern(QStringLiteral("/usr/bin/true"), QStringLiteral("C:\\FEHLT\\")));
    EXPECT_TRUE(maker::StartExternResolve(QStringLiteral("kein-solches-programm-xyz")).isEmpty());
}

} // namespace
