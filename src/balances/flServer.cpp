#include "balances/flServer.h"

namespace orbi::balances {

FLSERVER::FLSERVER(const QString& file, QObject* parent) : maker::MYSERVER(parent) { INIT(file); }

bool FLSERVER::INIT(const QString& file)
{
    if (!maker::MYSERVER::INIT(file, true, false, QStringLiteral("DBFCDX")))
        return false;
    // The index file is the table's own compound index. Building a tag that is there replaces
    // it, so every open makes the index agree with the records.
    if (!CREATEORDER(kCodeOrder, QString(), kCodeKey) || !CREATEORDER(kObjectOrder, QString(), kObjectKey)
        || !SETORDER(kCodeOrder)) {
        CLOSE();
        return false;
    }
    GOTOP();
    return true;
}

} // namespace orbi::balances
