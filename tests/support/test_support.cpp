#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orbi::test {

QString fixturesDir() { return QStringLiteral(ORBI_FIXTURES_DIR); }
QString ownFixturesDir() { return QStringLiteral(ORBI_FIXTURES_DIR); }

QByteArray readHostFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeHostFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

QProcessEnvironment childTestEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    return env;
}

} // namespace orbi::test
