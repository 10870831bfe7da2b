/*
 * Gathers line-type names in two passes. READLINETYPEFILES first lists the matching files of each
 * directory, then opens them in that order and passes the decoded text to LINETYPENAMES, which
 * picks out the definition lines. Nothing is kept between calls, so each call reads the files
 * again.
 */
#include "catalogue_pages/linetypes.h"

#include "core/funApp.h"
#include "core/fun_Allgemein.h"
#include "maker/mydir.h"
#include "platform/text/cp1252.h"
#include "platform/vfs/vfs.h"

#include <QFile>

namespace orbi::catalogue_pages {

QStringList LINETYPENAMES(const QString& fileText)
{
    QStringList names;
    for (QStringView line : QStringView(fileText).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('*')))
            continue;
        // In "*DASHED,Dashed __ __" the comma is at index 7, so mid(1, 6) gives "DASHED". A
        // starred line without a comma adds no name.
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (comma < 0)
            continue;
        names.append(line.mid(1, comma - 1).toString());
    }
    return names;
}

QStringList READLINETYPEFILES(const QStringList& directories, bool metric)
{
    // The files first, so that a file found twice is read twice, as the directories list it.
    QStringList files;
    for (const QString& directory : directories) {
        const QString dir = core::MAKEFULLPATHNAME(directory);
        for (const maker::MYDIRROW& row : maker::MyDir(dir + QStringLiteral("*.LIN"))) {
            const QString upper = row.name.toUpper();
            // "ACADISO.LIN" does not contain "ACAD.LIN", so the two tests never drop the same
            // file.
            if (upper.contains(QLatin1String("ACADISO.LIN")) && !metric)
                continue;
            if (upper.contains(QLatin1String("ACAD.LIN")) && metric)
                continue;
            files.append(dir + row.name);
        }
    }
    QStringList names{QStringLiteral("continuous")};
    for (const QString& file : std::as_const(files)) {
        const std::optional<QString> host = vfs::toHost(file);
        if (!host)
            continue;
        QFile f(*host);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The size is checked before readAll, so an oversized file is never loaded into memory.
        if (f.size() > kMaxLineTypeFileBytes) {
            core::LOGGING(QStringLiteral("Linientypdatei übergangen (zu groß): ") + file);
            continue;
        }
        names += LINETYPENAMES(text::decodeTextFile(f.readAll()).text);
    }
    return names;
}

} // namespace orbi::catalogue_pages
