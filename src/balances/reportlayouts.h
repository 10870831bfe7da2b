#pragma once
// The report layouts of the balances' printouts ("flbil.rpt", "Linbil.rpt", "Mengbil.rpt",
// "FlBilSch.rpt") are built into the program. A layout of the same name in the work directory
// takes their place when it is in our layout format, so an installation can adapt its printouts;
// one that is missing or in another format (a Windows report writer's ".rpt") prints with the
// built-in layout, and the log says so.
#include <QString>
#include <QStringList>

namespace orbi::balances {

// The names of the built-in layouts.
QStringList REPORTLAYOUTNAMES();

// The resource path of the built-in layout of that name (without regard to case); empty when
// there is none.
QString BUILTINREPORTLAYOUT(const QString& name);

} // namespace orbi::balances
