#pragma once
// Helpers of the table engine tests: temporary folders, fixture copies, reading manifests.
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace xbt {

// A file's bytes, "(unreadable)" where it cannot be read: a file that is gone is not an empty one.
inline QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Makes `bytes` the whole file; false where it cannot be written.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

inline QString fixtureDir(const char* name) { return QStringLiteral(ORBI_FIXTURES_DIR "/dbf/") + QLatin1String(name); }

inline QJsonObject manifest(const char* name)
{
    QFile f(fixtureDir(name) + QStringLiteral("/manifest.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Copies a fixture folder into dir (writable copies).
inline void copyFixture(const char* name, const QString& dir)
{
    const QDir src(fixtureDir(name));
    for (const QString& n : src.entryList(QDir::Files)) {
        const QString to = dir + QLatin1Char('/') + n;
        QFile::remove(to);
        QFile::copy(src.filePath(n), to);
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
}

inline orbi::xbase::OpenOptions opts(bool shared, orbi::xbase::Driver d = orbi::xbase::Driver::DBFCDX, bool readOnly = false)
{
    orbi::xbase::OpenOptions o;
    o.shared = shared;
    o.readOnly = readOnly;
    o.driver = d;
    return o;
}

// Record numbers of a walk from the top in the controlling order.
inline std::vector<std::uint32_t> walk(orbi::xbase::Table& t)
{
    std::vector<std::uint32_t> r;
    for (t.goTop(); !t.eof(); t.skip(1))
        r.push_back(t.recNo());
    return r;
}

inline std::vector<std::uint32_t> walkBack(orbi::xbase::Table& t)
{
    std::vector<std::uint32_t> r;
    for (t.goBottom(); !t.eof() && !t.bof(); t.skip(-1))
        r.push_back(t.recNo());
    return r;
}

inline std::vector<std::uint32_t> toRecnos(const QJsonArray& a)
{
    std::vector<std::uint32_t> r;
    for (const auto& v : a)
        r.push_back(static_cast<std::uint32_t>(v.toInt()));
    return r;
}

// Runs xbase-tool; its exit code and everything it printed.
inline std::pair<int, QString> tool(const QStringList& args, const QString& cwd = {})
{
    QProcess p;
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(ORBI_BINARY_DIR "/bin/xbase-tool"), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// Restores the global hide-deleted switch when a test ends.
struct HideDeleted {
    bool saved;
    explicit HideDeleted(bool on)
        : saved(orbi::xbase::Table::hideDeleted())
    {
        orbi::xbase::Table::setHideDeleted(on);
    }
    ~HideDeleted() { orbi::xbase::Table::setHideDeleted(saved); }
};

} // namespace xbt
