/*
 * Finds the text file that stands for a language library, parses it into a number-to-text hash and
 * keeps each loaded table in one process-wide map. load locates the file, converts its virtual
 * path to a host path, parses the bytes and stores the result under a fresh handle. text goes by
 * library name instead of handle and searches that map. The map and the handle counter have no
 * lock of their own, so calls that load, free or look up must not overlap between threads.
 */
#include "core/langlib.h"

#include "core/funApp.h"
#include "platform/text/cp1252.h"
#include "platform/vfs/vfs.h"

#include <QFile>
#include <QMap>

namespace orbi::core::langlib {

namespace {
struct Table {
    QString libraryName; // upper case
    QHash<int, QString> texts;
};

// Sorted by handle, and text relies on this: since handles grow, the last entry is the newest
// load.
QMap<Handle, Table>& tables()
{
    static QMap<Handle, Table> loaded;
    return loaded;
}

// Incremented before use, so the first handle is 0x1001 and 0 stays free as the failure value of
// load. A freed handle's number is not given out again.
Handle g_nextHandle = 0x1000;
} // namespace

QString tableFileName(const QString& libraryName)
{
    QString name = vfs::fileNameOf(libraryName.trimmed());
    if (name.endsWith(QLatin1String(".DLL"), Qt::CaseInsensitive))
        name.chop(4);
    return name + QStringLiteral(".txt");
}

QStringList searchFolders()
{
    QStringList folders;
    const QString work = WORKDIRECTORY();
    if (!work.isEmpty())
        folders << work;
    const QString current = QString(vfs::currentDrive()) + QLatin1Char(':') + vfs::currentDirectory();
    if (folders.isEmpty() || folders.first().compare(current, Qt::CaseInsensitive) != 0)
        folders << current;
    return folders;
}

QString locate(const QString& libraryName)
{
    const QString file = tableFileName(libraryName);
    if (libraryName.contains(QLatin1Char('\\'))) {
        // A library named with its folder is looked for only there.
        const QString path = vfs::directoryOf(vfs::absolute(libraryName)) + file;
        return vfs::isFile(path) ? path : QString();
    }
    for (const QString& folder : searchFolders()) {
        QString dir = folder;
        // A root such as "C:\" already ends with the backslash and must not get a second one.
        if (!dir.endsWith(QLatin1Char('\\')))
            dir += QLatin1Char('\\');
        if (vfs::isFile(dir + file))
            return dir + file;
    }
    return {};
}

// One pass from left to right, so an escaped backslash cannot join the letter after it: backslash,
// backslash, n gives a backslash and the letter n, not a line break. Replacing the escapes one
// kind after another would lose that difference.
QString unescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar n = text.at(i + 1);
            if (n == QLatin1Char('r')) {
                out += QLatin1Char('\r');
                ++i;
                continue;
            }
            if (n == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (n == QLatin1Char('t')) {
                out += QLatin1Char('\t');
                ++i;
                continue;
            }
            if (n == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QHash<int, QString> parse(const QByteArray& bytes, int* badLines)
{
    QHash<int, QString> texts;
    int bad = 0;
    const QString content = text::decodeTextFile(bytes).text;
    // The pieces are views into content, which must therefore outlive the loop.
    const auto lines = QStringView(content).split(QLatin1Char('\n'));
    for (QStringView line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        bool ok = false;
        // A line without a tab, or with the tab in first place, has no number and counts as bad.
        // Only the first tab separates; later ones belong to the text.
        const int number = tab > 0 ? line.left(tab).trimmed().toInt(&ok) : 0;
        if (!ok) {
            ++bad;
            continue;
        }
        texts.insert(number, unescape(line.mid(tab + 1).toString()));
    }
    if (badLines)
        *badLines = bad;
    return texts;
}

Handle load(const QString& libraryName)
{
    const QString path = locate(libraryName);
    if (path.isEmpty())
        return 0;
    const auto host = vfs::toHost(path);
    if (!host)
        return 0;
    QFile file(*host);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    Table table;
    // The extension stays in the stored name. "OP_DEUTSCH" and "OP_DEUTSCH.DLL" load the same file
    // but are different names to text.
    table.libraryName = vfs::fileNameOf(libraryName.trimmed()).toUpper();
    table.texts = parse(file.readAll());
    const Handle handle = ++g_nextHandle;
    tables().insert(handle, std::move(table));
    return handle;
}

bool free(Handle handle)
{
    return tables().remove(handle) > 0;
}

bool isLoaded(Handle handle)
{
    return tables().contains(handle);
}

std::optional<QString> text(const QString& libraryName, int number)
{
    const QString name = vfs::fileNameOf(libraryName.trimmed()).toUpper();
    if (name.isEmpty())
        return std::nullopt;
    // The newest load of that library answers, as a module loaded again would.
    const auto& all = tables();
    // Walks back from the newest handle. The first table of that name decides: if it lacks the
    // number, an older load of the same library is not asked.
    for (auto it = all.constEnd(); it != all.constBegin();) {
        --it;
        if (it->libraryName == name) {
            const auto found = it->texts.constFind(number);
            if (found == it->texts.constEnd())
                return std::nullopt;
            return *found;
        }
    }
    return std::nullopt;
}

} // namespace orbi::core::langlib
