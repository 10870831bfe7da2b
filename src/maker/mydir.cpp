/*
 * Turns the virtual file system's listing for a mask into rows, keeping its order.
 */
#include "maker/mydir.h"

#include "platform/vfs/vfs.h"

namespace orbi::maker {

QVariantList MYDIRROW::toList() const
{
    // Column counts from 1, this list from 0: F_SIZE = 2 is at index 1.
    return {name, size, date, time, attributes};
}

QList<MYDIRROW> MyDir(const QString& mask, bool withDirectories)
{
    QList<MYDIRROW> rows;
    const QList<orbi::vfs::DirEntry> entries = orbi::vfs::list(mask, withDirectories);
    rows.reserve(entries.size());
    for (const auto& e : entries) {
        MYDIRROW r;
        r.name = e.name;
        r.size = e.size;
        r.date = e.date;
        // Zero-padded, so five past nine gives "09:05:00".
        r.time = e.time.toString(QStringLiteral("hh:mm:ss"));
        r.attributes = e.attributes;
        rows.append(r);
    }
    return rows;
}

} // namespace orbi::maker
