// xbase-tool: a look into DBF tables and their indexes from the command line.
//
//   xbase-tool structure FILE          one line per field: name, type, length, decimals
//   xbase-tool dump FILE               one JSON object per record (UTF-8)
//   xbase-tool order FILE TAG          record numbers in the order of a tag (deleted ones
//                                      included); for NTX tables the index file instead of TAG
//   xbase-tool check FILE [INDEX...]   verifies every order and every memo reference;
//                                      exit 1 with the first fault; names the index files
//                                      beside the table that it left aside, and why. A look at
//                                      the files that changes nothing: it names what stopped
//                                      index builds left and what removes it (the next use of
//                                      the table; beside an index kept in another folder, the
//                                      next opening of that index)
//                                      and reports a writer's unfinished change; names bytes
//                                      after the last record that hold no whole record, and
//                                      number fields whose texts hold more decimals than the
//                                      field declares (a note: readers read the values as
//                                      stored, but what goes by the declaration rounds them)
//   xbase-tool reindex FILE [INDEX...] rebuilds the indexes
//
// Tables with a production CDX are opened with it. For other tables the index files named after
// FILE are used; without any, every .NTX file of the table's folder whose key fits the table.
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <vector>

using namespace orbi::xbase;

namespace {

int usage()
{
    std::fputs("usage: xbase-tool structure|dump|check|reindex FILE [INDEX...]\n"
               "       xbase-tool order FILE TAG|INDEXFILE\n"
               "check changes nothing: it names the files stopped index builds left, which the next\n"
               "use of the table removes (beside an index kept in another folder: the next opening\n"
               "of that index)\n",
               stderr);
    return 2;
}

void out(const QString& s)
{
    const QByteArray b = s.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<std::size_t>(b.size()), stdout);
    std::fputc('\n', stdout);
}

QString jsonString(const QString& s)
{
    QString r;
    r.reserve(s.size() + 2);
    r += QLatin1Char('"');
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"':
            r += QLatin1String("\\\"");
            break;
        case '\\':
            r += QLatin1String("\\\\");
            break;
        case '\n':
            r += QLatin1String("\\n");
            break;
        case '\r':
            r += QLatin1String("\\r");
            break;
        case '\t':
            r += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                r += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                r += c;
        }
    }
    r += QLatin1Char('"');
    return r;
}

QString rtrim(const QString& s)
{
    int n = static_cast<int>(s.size());
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.left(n);
}

bool isNtxName(const QString& s) { return s.endsWith(QLatin1String(".NTX"), Qt::CaseInsensitive); }

// Paths on the command line are taken from the current folder (the engine would take a relative
// index path from the table's folder).
QString fromHere(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// Opens a table the way the tool needs it: with its production CDX, or with NTX files. What it
// leaves aside of the index files beside the table goes to leftAside, with the reason.
// repair false: the files as they are, with nothing finished that a writer that stopped left
// (check reports it instead).
std::unique_ptr<Table> openTable(const QString& file, const QStringList& indexes, bool exclusive, bool repair = true,
                                 QStringList* leftAside = nullptr)
{
    const DbfHeader probe = [&] {
        OpenOptions o;
        o.shared = true;
        o.readOnly = true;
        o.openProductionIndex = false;
        o.repairLeftovers = false;
        return Table::open(file, o)->header();
    }();
    bool ntx = probe.version == 0x83 || probe.version == 0x87;
    for (const QString& i : indexes)
        ntx = ntx || isNtxName(i);
    if (probe.flags & 0x01)
        ntx = false;
    OpenOptions o;
    o.shared = !exclusive;
    o.readOnly = !exclusive;
    o.driver = ntx ? Driver::DBFNTX : Driver::DBFCDX;
    o.repairLeftovers = repair;
    auto t = Table::open(file, o);
    const QFileInfo fi(t->path());
    const QDir dir(fi.absolutePath());
    const QStringList names = dir.entryList(QStringList() << QStringLiteral("*.ntx") << QStringLiteral("*.cdx"), QDir::Files, QDir::Name);
    QStringList aside;
    if (ntx && indexes.isEmpty()) {
        for (const QString& n : names) {
            if (!isNtxName(n))
                continue;
            try {
                t->addIndex(dir.filePath(n));
            } catch (const Error& e) {
                // An index whose key names fields this table lacks belongs to another table; one
                // that cannot be read, or whose key does not compile, is damage.
                if (e.genCode() != EG_NOVAR)
                    throw;
                aside << QStringLiteral("%1 (its key names a field the table lacks)").arg(n);
            }
        }
    }
    for (const QString& i : indexes)
        t->addIndex(fromHere(i));
    if (indexes.isEmpty()) {
        QStringList used;
        for (int i = 1; i <= t->orderCount(); ++i)
            used << QFileInfo(t->orderInfo(i).bagPath).fileName();
        for (const QString& n : names) {
            if (used.contains(n, Qt::CaseInsensitive))
                continue;
            if (isNtxName(n) && !ntx)
                aside << QStringLiteral("%1 (the table's header does not say it is indexed with NTX files)").arg(n);
            else if (!isNtxName(n) && QFileInfo(n).completeBaseName().compare(fi.completeBaseName(), Qt::CaseInsensitive) == 0)
                aside << QStringLiteral("%1 (the table's header does not name it as its index)").arg(n);
        }
    }
    if (leftAside)
        *leftAside = aside;
    return t;
}

int structure(const QString& file)
{
    for (const FieldDef& f : Table::readStructure(file))
        out(QStringLiteral("%1\t%2\t%3\t%4").arg(f.name).arg(QLatin1Char(f.type)).arg(f.len).arg(f.dec));
    return 0;
}

int dump(const QString& file)
{
    OpenOptions o;
    o.shared = true;
    o.readOnly = true;
    o.openProductionIndex = false;
    auto t = Table::open(file, o);
    Table::setHideDeleted(false);
    const std::uint32_t n = t->recCount();
    for (std::uint32_t r = 1; r <= n; ++r) {
        t->goTo(r);
        QString line = QStringLiteral("{\"recno\":%1,\"deleted\":%2,\"values\":{").arg(r).arg(t->deleted() ? "true" : "false");
        for (int i = 0; i < t->fieldCount(); ++i) {
            const FieldInfo& f = t->field(i);
            if (i)
                line += QLatin1Char(',');
            line += jsonString(QString::fromLatin1(f.name)) + QLatin1Char(':');
            const QVariant v = t->fieldGet(i);
            switch (f.type) {
            case 'N':
            case 'F':
            case 'Y':
            case 'B':
                line += QString::number(v.toDouble(), 'f', f.type == 'N' || f.type == 'F' ? f.dec : 4);
                break;
            case 'I':
                line += QString::number(v.toInt());
                break;
            case 'L':
                line += v.toBool() ? QLatin1String("true") : QLatin1String("false");
                break;
            case 'D':
            case 'T':
            case '@': {
                const QDate d = v.toDate();
                line += jsonString(d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString());
                break;
            }
            case 'C':
                line += jsonString(rtrim(v.toString()));
                break;
            default:
                line += jsonString(v.toString());
            }
        }
        line += QLatin1String("}}");
        out(line);
    }
    return 0;
}

int order(const QString& file, const QString& tag)
{
    Table::setHideDeleted(false);
    std::unique_ptr<Table> t;
    if (isNtxName(tag)) {
        OpenOptions o;
        o.shared = true;
        o.readOnly = true;
        o.driver = Driver::DBFNTX;
        t = Table::open(file, o);
        t->addIndex(fromHere(tag));
        t->setOrder(t->orderCount());
    } else {
        t = openTable(file, {}, false);
        t->setOrder(tag);
    }
    for (t->goTop(); !t->eof(); t->skip(1))
        out(QString::number(t->recNo()));
    return 0;
}

// What stopped index builds left beside the table and beside the index files named (paths from
// the table's folder), each with what removes it: the opening of the table looks into its own
// folder, the opening of an index kept in another folder beside that index. Check leaves them
// where they are.
QStringList leftBuilds(const QString& table, const QStringList& indexes)
{
    const QDir dir(QFileInfo(table).absolutePath());
    QStringList lines;
    const QStringList beside = leftoverIndexBuilds(dir.absolutePath());
    if (!beside.isEmpty())
        lines << QStringLiteral("left by stopped index builds (the next use of the table removes them): ") + beside.join(QStringLiteral(", "));
    for (const QString& i : indexes) {
        const QFileInfo fi(fromHere(i));
        if (QFileInfo(fi.absolutePath()).canonicalFilePath() == QFileInfo(dir.absolutePath()).canonicalFilePath())
            continue;
        QStringList found;
        for (const QString& n : leftoverIndexBuilds(fi.absolutePath(), fi.absoluteFilePath()))
            found << dir.relativeFilePath(QDir(fi.absolutePath()).filePath(n));
        if (!found.isEmpty())
            lines << QStringLiteral("left by stopped index builds (the next opening of the index %1 removes them): %2")
                         .arg(dir.relativeFilePath(fi.absoluteFilePath()), found.join(QStringLiteral(", ")));
    }
    return lines;
}

// The number fields some of whose stored texts hold more decimals than the field declares, as
// other software writes them ("0.4" in a field of no decimals): how many records, and the first.
QStringList decimalsBeyondDeclared(Table& t)
{
    struct Seen {
        int records = 0;
        std::uint32_t first = 0;
        QString text;
    };
    std::vector<Seen> seen(static_cast<std::size_t>(t.fieldCount()));
    const bool hide = Table::hideDeleted();
    Table::setHideDeleted(false);
    const std::uint32_t n = t.recCount();
    for (std::uint32_t r = 1; r <= n; ++r) {
        t.goTo(r);
        for (int i = 0; i < t.fieldCount(); ++i) {
            const FieldInfo& f = t.field(i);
            if (f.type != 'N' && f.type != 'F')
                continue;
            const QByteArrayView raw = t.fieldRaw(i);
            const qsizetype point = raw.indexOf('.');
            if (point < 0)
                continue;
            qsizetype end = point + 1;
            while (end < raw.size() && raw[end] >= '0' && raw[end] <= '9')
                ++end;
            qsizetype last = end;
            while (last > point + 1 && raw[last - 1] == '0')
                --last;
            if (last - point - 1 <= f.dec)
                continue;
            Seen& s = seen[static_cast<std::size_t>(i)];
            if (s.records++ == 0) {
                s.first = r;
                s.text = QString::fromLatin1(raw.data(), raw.size()).trimmed();
            }
        }
    }
    Table::setHideDeleted(hide);
    QStringList notes;
    for (int i = 0; i < t.fieldCount(); ++i) {
        const Seen& s = seen[static_cast<std::size_t>(i)];
        if (s.records > 0)
            notes << QStringLiteral("field %1 (%2) holds more decimals than its %3: %4 records, the first record %5 (\"%6\")")
                         .arg(i + 1)
                         .arg(QLatin1String(t.field(i).name))
                         .arg(t.field(i).dec)
                         .arg(s.records)
                         .arg(s.first)
                         .arg(s.text);
    }
    return notes;
}

int check(const QString& file, const QStringList& indexes)
{
    QStringList aside;
    auto t = openTable(file, indexes, false, false, &aside);
    const QString fault = t->check();
    const QString tail = t->tailOutsideCount();
    const QStringList builds = leftBuilds(t->path(), indexes);
    if (!fault.isEmpty()) {
        out(fault);
        if (!tail.isEmpty())
            out(tail);
        for (const QString& b : builds)
            out(b);
        return 1;
    }
    QString line = QStringLiteral("OK: %1 records, %2 orders").arg(t->recCount()).arg(t->orderCount());
    if (!tail.isEmpty())
        line += QStringLiteral("; ") + tail;
    if (!aside.isEmpty())
        line += QStringLiteral("; index files beside the table left aside: ") + aside.join(QStringLiteral(", "));
    for (const QString& b : builds)
        line += QStringLiteral("; ") + b;
    for (const QString& note : decimalsBeyondDeclared(*t))
        line += QStringLiteral("; ") + note;
    out(line);
    return 0;
}

int reindex(const QString& file, const QStringList& indexes)
{
    auto t = openTable(file, indexes, true);
    t->reindex();
    t->close();
    out(QStringLiteral("reindexed"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString cmd = args[0];
    const QString file = args[1];
    const QStringList rest = args.mid(2);
    try {
        if (cmd == QLatin1String("structure"))
            return structure(file);
        if (cmd == QLatin1String("dump"))
            return dump(file);
        if (cmd == QLatin1String("order") && rest.size() == 1)
            return order(file, rest[0]);
        if (cmd == QLatin1String("check"))
            return check(file, rest);
        if (cmd == QLatin1String("reindex"))
            return reindex(file, rest);
    } catch (const Error& e) {
        const QByteArray m = e.message().toUtf8();
        std::fprintf(stderr, "xbase-tool: %s\n", m.constData());
        return cmd == QLatin1String("check") ? 1 : 3;
    }
    return usage();
}
