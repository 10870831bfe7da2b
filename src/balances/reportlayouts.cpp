/*
 * Resolves a layout name to its compiled-in resource path, registering the resources on the first
 * lookup.
 */
#include "balances/reportlayouts.h"

#include <QtGlobal>

// Must stay outside any namespace, or the function Q_INIT_RESOURCE declares would not link.
static void registerReportLayouts() { Q_INIT_RESOURCE(balance_reports); }

namespace orbi::balances {

QStringList REPORTLAYOUTNAMES()
{
    return {QStringLiteral("flbil.rpt"), QStringLiteral("Linbil.rpt"), QStringLiteral("Mengbil.rpt"),
            QStringLiteral("FlBilSch.rpt")};
}

QString BUILTINREPORTLAYOUT(const QString& name)
{
    static const bool registered = (registerReportLayouts(), true);
    Q_UNUSED(registered);
    // Resource paths are case-sensitive, so the list's spelling is used: "LINBIL.RPT" gives
    // ":/balances/reports/Linbil.rpt".
    for (const QString& known : REPORTLAYOUTNAMES())
        if (known.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral(":/balances/reports/") + known;
    return {};
}

} // namespace orbi::balances
