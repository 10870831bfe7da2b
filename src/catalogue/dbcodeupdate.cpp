/*
 * Translates codes of the standard numbering into the older one through a two-column table, and
 * writes such a table from a list of pairs. The constructor leaves the server closed when the
 * table file is missing, and both lookups then return an empty result. The single and the bulk
 * lookup compare codes in the form CATALOGUECODEKEY gives them, and each puts back the order that
 * was active before it. WRITECODETABLE creates the same tags on the same expressions that the
 * constructor asks for, so the two have to change together.
 */
#include "catalogue/dbcodeupdate.h"

#include "maker/catalogueservers.h"
#include "maker/tablebeside.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/table.h"

#include <memory>

namespace orbi::catalogue {

namespace {

const QString kTsr = QStringLiteral("CODE_TSR");
const QString k14 = QStringLiteral("CODE_14");

} // namespace

xbase::Structure DBCODEUPDATE::STRUCTURE()
{
    return {{kTsr, 'C', 20, 0}, {k14, 'C', 20, 0}};
}

DBCODEUPDATE::DBCODEUPDATE()
{
    const QString dbf = maker::WORKTABLEPATH(kCodeTable);
    if (!vfs::isFile(dbf))
        return;
    // An index that is missing, incomplete or unreadable is built here.
    if (OPENWITHORDERS(dbf, true, false, {{kTsr, QStringLiteral("UPPER(CODE_TSR)")}, {k14, QStringLiteral("UPPER(CODE_14)")}}))
        SETORDER(k14);
}

QString DBCODEUPDATE::OLDCODE(const QString& standardCode)
{
    if (!USED())
        return {};
    // The lookup needs CODE_TSR, while the constructor leaves CODE_14 active; a caller walking the
    // table must find its order unchanged afterwards.
    const int order = INDEXORD();
    const QString key = maker::CATALOGUECODEKEY(standardCode);
    QString old;
    // A code that merely begins a longer one is no match.
    if (SETORDER(kTsr) && SEEK(key) && maker::CATALOGUECODEKEY(FIELDGET(kTsr).toString()) == key)
        old = FIELDGET(k14).toString().trimmed();
    SETORDER(order);
    return old;
}

QHash<QString, QString> DBCODEUPDATE::OLDCODES()
{
    QHash<QString, QString> codes;
    if (!USED())
        return codes;
    const int order = INDEXORD();
    // In the order a seek walks, so that the first record of a code is the one kept.
    SETORDER(kTsr);
    for (GOTOP(); !EOF_(); SKIP(1)) {
        if (DELETED())
            continue;
        const QString key = maker::CATALOGUECODEKEY(FIELDGET(kTsr).toString());
        if (!codes.contains(key))
            codes.insert(key, FIELDGET(k14).toString().trimmed());
    }
    SETORDER(order);
    return codes;
}

bool WRITECODETABLE(const QString& hostPath, const QList<QPair<QString, QString>>& pairs, QString* error)
{
    return maker::BUILDTABLEBESIDE(
        hostPath,
        [&](const QString& temp) {
            xbase::Table::create(temp, DBCODEUPDATE::STRUCTURE(), xbase::Driver::DBFCDX);
            xbase::OpenOptions o;
            // Opened exclusively, as this build is the only user of the temporary table.
            o.shared = false;
            std::unique_ptr<xbase::Table> t = xbase::Table::open(temp, o);
            for (const auto& [tsr, old] : pairs) {
                t->append();
                t->fieldPut(kTsr, tsr);
                t->fieldPut(k14, old);
            }
            t->commit();
            // Both orders are created once the rows are in, so the append loop has no index to
            // keep up to date.
            t->createOrder(kTsr, QString(), QStringLiteral("UPPER(CODE_TSR)"));
            t->createOrder(k14, QString(), QStringLiteral("UPPER(CODE_14)"));
            t->close();
        },
        error);
}

} // namespace orbi::catalogue
