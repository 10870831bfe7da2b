#include "layering.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace orbi::test {

namespace {

// The system's folders in their order: a folder may use the ones before it, with the exceptions
// below. The platform layers use nothing of the system; the shell (the application frame and the
// project manager) reaches the catalogue and the balances only through the class registry and
// service tables; the balances do not use the catalogue's windows.
const QStringList kOrder = {QStringLiteral("maker"),    QStringLiteral("maker_ui"),  QStringLiteral("core"),
                            QStringLiteral("core_ui"),  QStringLiteral("autocad"),   QStringLiteral("shell"),
                            QStringLiteral("projects"), QStringLiteral("catalogue"), QStringLiteral("catalogue_pages"),
                            QStringLiteral("balances"), QStringLiteral("app")};

const QMap<QString, QStringList>& forbidden()
{
    static const QMap<QString, QStringList> table = {
        {QStringLiteral("maker"), {QStringLiteral("maker_ui")}},
        {QStringLiteral("core"), {QStringLiteral("maker_ui")}},
        {QStringLiteral("balances"), {QStringLiteral("catalogue_pages")}},
    };
    return table;
}

bool isPlatform(const QString& lib) { return lib.startsWith(QLatin1String("platform_")); }

QString folderOf(const QString& lib)
{
    return isPlatform(lib) ? QStringLiteral("platform/") + lib.mid(9) : lib;
}

} // namespace

QString libraryOf(const QString& pathBelowSrc)
{
    const QStringList parts = pathBelowSrc.split(QLatin1Char('/'));
    if (parts.size() >= 3 && parts.first() == QLatin1String("platform"))
        return QStringLiteral("platform_") + parts.at(1);
    return parts.size() >= 2 ? parts.first() : QString();
}

bool edgeAllowed(const QString& from, const QString& to)
{
    if (from == to || isPlatform(to))
        return true;
    if (isPlatform(from))
        return false;
    const qsizetype a = kOrder.indexOf(from);
    const qsizetype b = kOrder.indexOf(to);
    if (a < 0 || b < 0 || b >= a)
        return false;
    return !forbidden().value(from).contains(to);
}

QList<LayeringFault> checkLayering(const QString& root)
{
    QList<LayeringFault> faults;
    const QString src = root + QStringLiteral("/src");
    static const QRegularExpression includeLine(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""));
    QMap<QString, QSet<QString>> used; // library -> project libraries its files include
    QStringList files;
    QDirIterator it(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString& path : files) {
        const QString rel = path.mid(src.size() + 1);
        const QString lib = libraryOf(rel);
        if (lib.isEmpty())
            continue;
        used[lib];
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        int number = 0;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine());
            ++number;
            const auto m = includeLine.match(line);
            if (!m.hasMatch())
                continue;
            const QString header = m.captured(1);
            if (!header.contains(QLatin1Char('/')))
                continue; // a header of the same folder
            const QString to = libraryOf(header);
            if (!QFileInfo::exists(src + QLatin1Char('/') + header))
                continue; // not a project header
            if (to != lib)
                used[lib].insert(to);
            if (!edgeAllowed(lib, to))
                faults.append({QStringLiteral("src/") + rel, number,
                               QStringLiteral("%1 may not include %2 (\"%3\")").arg(folderOf(lib), folderOf(to), header)});
        }
    }

    // Each folder's library lists exactly the project libraries its files include.
    static const QRegularExpression libraryCall(QStringLiteral("orbi_library\\(\\s*(\\w+)([^)]*)\\)"));
    for (auto i = used.cbegin(); i != used.cend(); ++i) {
        const QString folder = folderOf(i.key());
        const QString cmake = src + QLatin1Char('/') + folder + QStringLiteral("/CMakeLists.txt");
        QFile f(cmake);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const auto m = libraryCall.match(QString::fromUtf8(f.readAll()));
        if (!m.hasMatch())
            continue; // a folder that builds no library of its own (the program)
        QSet<QString> listed;
        for (const QString& word : m.captured(2).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (used.contains(word))
                listed.insert(word);
        const QString where = QStringLiteral("src/") + folder + QStringLiteral("/CMakeLists.txt");
        for (const QString& missing : i.value() - listed)
            faults.append({where, 0, QStringLiteral("%1 includes %2 but does not list it").arg(i.key(), missing)});
        for (const QString& extra : listed - i.value())
            faults.append({where, 0, QStringLiteral("%1 lists %2 but includes none of it").arg(i.key(), extra)});
    }
    return faults;
}

} // namespace orbi::test
