/*
 * Looks up external codes in small translation tables and writes such tables. A table object opens
 * its file from the work directory when constructed and stays closed if that fails; a caller then
 * positions it with SEEKCODE and reads fields of the found record as text. Writing works on host
 * paths instead: a complete table with its order is built in a temporary folder and moved into
 * place. The demo writer uses this path for tables that do not exist yet.
 */
#include "maker/codetables.h"

#include "maker/globals_store.h"
#include "platform/text/cp1252.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace orbi::maker {

namespace {

QString rtrimmed(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

xbase::Structure CODETABLESTRUCTURE()
{
    return {
        {QStringLiteral("EXT_CODE"), 'C', 20, 0},
        {QStringLiteral("CODE_NR"), 'C', 20, 0},
        {QStringLiteral("DESCRIPT"), 'C', 80, 0},
        {QStringLiteral("SPECIFY"), 'C', 80, 0},
    };
}

QString CODETABLEKEY(const QString& code)
{
    // Trimming removes the field's padding, and single-byte upper-casing keeps the length, so "wa
    // " and "WA" give the same key. SEEKCODE applies this form to the wanted code and to the
    // stored one.
    QByteArray bytes = text::toCp1252(code.trimmed());
    text::upperCp1252InPlace(bytes.data(), std::size_t(bytes.size()));
    return text::fromCp1252(bytes);
}

// ---- the table classes --------------------------------------------------------------------------

CODETABLE::CODETABLE(const QString& fileName, QObject* parent) : MYSERVER(parent)
{
    m_path = vfs::absolute(WorkDirectoryFile(fileName));
    // A missing table is no error of the table engine: the object simply stays closed.
    if (!vfs::isFile(m_path))
        return;
    // An index without the order (or without an index at all) is built here.
    if (!OPENWITHORDERS(m_path, true, false, {{kCodeTableOrder, kCodeTableOrderKey}}))
        CLOSE();
}

bool CODETABLE::SEEKCODE(const QString& code)
{
    if (!USED())
        return false;
    const QString key = CODETABLEKEY(code);
    // An empty key names no code, and as a prefix it could match any record, so it goes straight
    // to the end of the table.
    if (key.isEmpty()) {
        GOBOTTOM();
        SKIP(1);
        return false;
    }
    // The order's seek takes a shorter key as a prefix; only the whole code counts.
    if (!SEEK(key))
        return false;
    // "WA" may stop at "WA-01" when no plain "WA" exists; the comparison of the whole field turns
    // that into a miss.
    if (CODETABLEKEY(FIELDGET(QStringLiteral("EXT_CODE")).toString()) == key)
        return true;
    // Moving past the last record keeps FIELDTEXT from returning texts of the rejected record.
    GOBOTTOM();
    SKIP(1);
    return false;
}

QString CODETABLE::FIELDTEXT(const QString& fieldName) const
{
    // A closed table, the end of the table and an unknown field all read as empty text, so a
    // caller can ask for a field without checking first.
    if (!USED() || EOF_() || fieldName.isEmpty() || FIELDPOS(fieldName) == 0)
        return {};
    const QVariant v = FIELDGET(fieldName);
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // Whole numbers appear without decimals, others with ten: 7.0 gives "7", 2.5 gives
        // "2.5000000000".
        return QString::number(d, 'f', d == qint64(d) ? 0 : 10).trimmed();
    }
    return rtrimmed(v.toString()).trimmed();
}

DBNUTZZUORD::DBNUTZZUORD(QObject* parent) : CODETABLE(kArcInfoCodeTable, parent) {}
DBSTADTBAU::DBSTADTBAU(QObject* parent) : CODETABLE(kStadtbauCodeTable, parent) {}
DBWSLC::DBWSLC(QObject* parent) : CODETABLE(kWslcCodeTable, parent) {}

// ---- writing tables -----------------------------------------------------------------------------

bool CREATECODETABLE(const QString& hostPath, const QList<CODETABLEROW>& rows, QString* error)
{
    QFileInfo target(hostPath);
    // A path without an extension gets ".DBF"; one that has an extension keeps it.
    if (target.suffix().isEmpty())
        target = QFileInfo(hostPath + QStringLiteral(".DBF"));
    const QString dir = target.absolutePath();
    if (!QDir().mkpath(dir))
        return fail(error, QStringLiteral("Ordner %1 kann nicht angelegt werden").arg(dir));
    // Built in a folder beside the target, then moved into place: the index first, the table
    // last, so that an earlier table is replaced only by a complete one.
    QTemporaryDir work(dir + QStringLiteral("/.codetable-XXXXXX"));
    if (!work.isValid())
        return fail(error, QStringLiteral("Arbeitsordner in %1 kann nicht angelegt werden").arg(dir));
    const QString base = target.completeBaseName();
    const QString tempTable = work.filePath(target.fileName());
    try {
        xbase::Table::create(tempTable, CODETABLESTRUCTURE(), xbase::Driver::DBFCDX);
        xbase::OpenOptions options;
        options.shared = false;
        std::unique_ptr<xbase::Table> table = xbase::Table::open(tempTable, options);
        // The order is created on the empty table, so it is kept up to date as the rows are
        // appended.
        table->createOrder(kCodeTableOrder, QString(), kCodeTableOrderKey);
        for (const CODETABLEROW& row : rows) {
            table->append();
            table->fieldPut(u"EXT_CODE", row.externalCode);
            table->fieldPut(u"CODE_NR", row.code);
            table->fieldPut(u"DESCRIPT", row.description);
            table->fieldPut(u"SPECIFY", row.specify);
        }
        table->commit();
        // The table has to be closed before its files are moved, so that nothing is still being
        // written to them.
        table->close();
    } catch (const xbase::Error& e) {
        // No file has been moved at this point, so an earlier table in the target folder is
        // untouched.
        return fail(error, e.message());
    }
    // The names are listed from the folder because the table brings companion files, such as its
    // index, with it. The list is taken before the first move, so moving files does not disturb
    // the loop.
    const QStringList built = QDir(work.path()).entryList(QDir::Files);
    QString tableFile;
    for (const QString& name : built) {
        if (QFileInfo(name).completeBaseName().compare(base, Qt::CaseInsensitive) != 0)
            continue;
        // The table itself is merely noted here and moved after the loop, once all its companions
        // are in place.
        if (name == target.fileName()) {
            tableFile = name;
            continue;
        }
        // QFile::rename refuses an existing target, whereas std::rename replaces it on POSIX
        // systems. If a companion cannot be moved, the function returns before the table is
        // touched.
        if (std::rename(QFile::encodeName(work.filePath(name)).constData(),
                        QFile::encodeName(dir + QLatin1Char('/') + name).constData()) != 0)
            return fail(error, QStringLiteral("%1 kann nicht nach %2 verschoben werden").arg(name, dir));
    }
    if (tableFile.isEmpty()
        || std::rename(QFile::encodeName(tempTable).constData(), QFile::encodeName(target.absoluteFilePath()).constData())
               != 0)
        return fail(error, QStringLiteral("%1 kann nicht geschrieben werden").arg(target.absoluteFilePath()));
    return true;
}

bool WRITEDEMOCODETABLES(const QString& dbkHostDir, QStringList* written, QString* error)
{
    struct Demo {
        QString file;
        QList<CODETABLEROW> rows;
    };
    // The three tables reach common codes from different external ones: "01300" belongs to "WA",
    // "1.1.3" and "WA-01".
    const QList<Demo> demos{
        {kArcInfoCodeTable,
         {{QStringLiteral("W1"), QStringLiteral("01100"), QStringLiteral("Kleinsiedlungsgebiet"), QString()},
          {QStringLiteral("WR"), QStringLiteral("01200"), QStringLiteral("Reines Wohngebiet"), QString()},
          {QStringLiteral("WA"), QStringLiteral("01300"), QStringLiteral("Allgemeines Wohngebiet"), QString()},
          {QStringLiteral("MI"), QStringLiteral("02200"), QStringLiteral("Mischgebiet"), QString()},
          {QStringLiteral("GE"), QStringLiteral("03100"), QStringLiteral("Gewerbegebiet"), QString()}}},
        {kStadtbauCodeTable,
         {{QStringLiteral("1.1.1"), QStringLiteral("01100"), QStringLiteral("Kleinsiedlungsgebiet"), QString()},
          {QStringLiteral("1.1.3"), QStringLiteral("01300"), QStringLiteral("Allgemeines Wohngebiet"), QString()},
          {QStringLiteral("1.2.2"), QStringLiteral("02200"), QStringLiteral("Mischgebiet"), QString()},
          {QStringLiteral("9.1"), QStringLiteral("09100"), QStringLiteral("Grünfläche"), QString()}}},
        {kWslcCodeTable,
         {{QStringLiteral("WA-01"), QStringLiteral("01300"), QStringLiteral("Allgemeines Wohngebiet"),
           QStringLiteral("Wohnen, nicht störendes Gewerbe")},
          {QStringLiteral("MI-01"), QStringLiteral("02200"), QStringLiteral("Mischgebiet"),
           QStringLiteral("Wohnen und Gewerbe")},
          {QStringLiteral("GR-01"), QStringLiteral("09100"), QStringLiteral("Öffentliche Grünfläche"),
           QStringLiteral("Parkanlage")}}},
    };
    for (const Demo& demo : demos) {
        const QString path = dbkHostDir + QLatin1Char('/') + demo.file;
        // An existing file is kept, whatever it contains, so a repeated call fills gaps and never
        // overwrites a user's table.
        if (QFileInfo::exists(path))
            continue;
        if (!CREATECODETABLE(path, demo.rows, error))
            return false;
        if (written)
            written->append(demo.file);
    }
    return true;
}

} // namespace orbi::maker
