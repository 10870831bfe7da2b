#pragma once
// What the fuzz targets share: a private scratch folder, the input written as the file it
// stands for, companion files taken from the table fixtures, and walks that touch everything a
// table offers to a reader.
//
// Only the engine's own errors (orbi::xbase::Error) count as a clean answer to a bad file. Any
// other exception, a sanitizer report, a walk that does not end or a run past libFuzzer's
// timeout is a finding.
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <memory>

namespace fuzz {

using namespace orbi::xbase;

// A private folder for the files of one fuzzing process, removed when the process ends.
inline const QString& scratch()
{
    static const QString path = [] {
        static std::string dir = (std::filesystem::temp_directory_path() / "orbi-fuzz-XXXXXX").string();
        if (!::mkdtemp(dir.data())) {
            std::fprintf(stderr, "fuzz: cannot create a scratch folder\n");
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        return QString::fromStdString(dir);
    }();
    return path;
}

inline QString file(const char* name) { return scratch() + QLatin1Char('/') + QLatin1String(name); }

inline void writeFile(const QString& path, const void* data, std::size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(static_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size)) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

inline void writeFile(const QString& path, const QByteArray& bytes) { writeFile(path, bytes.constData(), static_cast<std::size_t>(bytes.size())); }

// The bytes of a fixture file (relative to the table fixtures, tests/fixtures/dbf).
inline QByteArray fixture(const char* relative)
{
    QFile f(QStringLiteral(ORBI_FIXTURES_DIR "/dbf/") + QLatin1String(relative));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fuzz: fixture %s is missing (%s)\n", relative, ORBI_FIXTURES_DIR);
        std::abort();
    }
    return f.readAll();
}

[[noreturn]] inline void finding(const char* what)
{
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

inline OpenOptions options(Driver d, bool shared, bool readOnly)
{
    OpenOptions o;
    o.driver = d;
    o.shared = shared;
    o.readOnly = readOnly;
    return o;
}

enum class Fields { None, Memos, All };

// The fields of the current record (all, or the memo texts only).
inline void readRecord(Table& t, Fields which = Fields::All)
{
    for (int i = 0; i < t.fieldCount(); ++i) {
        if (which == Fields::None || (which == Fields::Memos && !t.field(i).isMemo()))
            continue;
        try {
            (void)t.fieldGet(i);
            const QByteArrayView raw = t.fieldRaw(i);
            if (!raw.isEmpty()) // the sanitizer checks the whole range
                (void)std::memchr(raw.data(), 0x1A, static_cast<std::size_t>(raw.size()));
        } catch (const Error&) {
            // a broken memo reference is reported per field; the walk goes on
        }
    }
    (void)t.deleted();
}

// A walk forward and backward in the controlling order. `limit` bounds the steps a sound file
// can give; a walk past it does not end (an index page loop that went unnoticed).
inline void walk(Table& t, std::uint64_t limit, Fields fields)
{
    std::uint64_t n = 0;
    for (t.goTop(); !t.eof(); t.skip(1)) {
        if (++n > limit)
            finding("a walk forward does not end");
        readRecord(t, fields);
    }
    n = 0;
    for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1))
        if (++n > limit)
            finding("a walk backward does not end");
}

// Seeks of a few keys suited to the order's type.
inline void seeks(Table& t, char keyType)
{
    auto one = [&](const QVariant& key) {
        try {
            t.seek(key);
            t.seek(key, true);
            t.seek(key, false, true);
            t.seek(key, true, false, true);
            if (!t.eof())
                readRecord(t);
        } catch (const Error&) {
        }
    };
    switch (keyType) {
    case 'C':
        one(QStringLiteral("A"));
        one(QStringLiteral("       7"));
        one(QStringLiteral("\u00c4"));
        one(QString());
        break;
    case 'N':
        one(7.0);
        one(-1.5);
        break;
    case 'D':
        one(QDate(2003, 4, 15));
        one(QDate());
        break;
    default:
        one(true);
        break;
    }
}

// Everything a reader does with an open table: every order walked (with deleted records shown
// and hidden), seeks, the natural order with every field, and the consistency check.
inline void exercise(Table& t, std::uint64_t limit, Fields fields = Fields::All)
{
    const std::uint64_t bound = limit + t.recCount() + 16;
    for (int i = 1; i <= t.orderCount(); ++i) {
        try {
            t.setOrder(i);
            walk(t, bound, Fields::None);
            Table::setHideDeleted(true);
            walk(t, bound, Fields::None);
            Table::setHideDeleted(false);
            seeks(t, t.orderInfo(i).keyType);
        } catch (const Error&) {
            Table::setHideDeleted(false);
        }
    }
    try {
        t.setOrder(0);
        walk(t, bound, fields);
    } catch (const Error&) {
    }
    try {
        (void)t.check();
    } catch (const Error&) {
    }
}

// Writes a value of the field's type into every field of the current record.
inline void putSample(Table& t, int salt)
{
    for (int i = 0; i < t.fieldCount(); ++i) {
        QVariant v;
        switch (t.field(i).type) {
        case 'C':
            v = salt % 2 ? QStringLiteral("\u00c4nderung %1").arg(salt) : QStringLiteral("A");
            break;
        case 'N':
        case 'F':
        case 'I':
            v = salt;
            break;
        case 'D':
            v = QDate(2003, 4, 15).addDays(salt);
            break;
        case 'L':
            v = salt % 2 == 0;
            break;
        case 'M':
            v = QString(salt * 37 % 700, QLatin1Char('m'));
            break;
        default:
            continue;
        }
        try {
            t.fieldPut(i, v);
        } catch (const Error&) {
        }
    }
}

// A writer on the same files: a record changed, one appended and deleted, committed.
inline void change(const QString& path, const OpenOptions& o)
{
    try {
        auto t = Table::open(path, o);
        if (t->recCount() > 0) {
            t->goTo(1);
            if (t->lockRecord())
                putSample(*t, 3);
        }
        t->append();
        putSample(*t, 8);
        t->deleteRecord();
        t->commit();
        t->goTop();
        if (!t->eof() && t->lockRecord())
            putSample(*t, 21);
        t->close();
    } catch (const Error&) {
    }
}

// Walk bound for an index file of the given size: no page holds more than 600 entries.
inline std::uint64_t indexBound(std::size_t size) { return 600ull * (size / 512 + 1); }

} // namespace fuzz
