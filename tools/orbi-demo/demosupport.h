#pragma once
// The AutoCAD support folder of the demo installation: our hatch patterns and line types, and a
// few block drawings of our own made by the simulated AutoCAD's drawing writer, each with a
// preview; and the simulated AutoCAD's support path that leads to it.
#include <QString>
#include <QStringList>

namespace orbi::demo {

struct DemoBlock {
    QString file; // "BAUM.DWG"
    QByteArray bytes;
};
// The block drawings, each with a preview of its own.
QList<DemoBlock> demoBlocks();

// Puts the virtual folder in front of the support path of every profile of the simulated
// AutoCAD's release-15 products in the registry, unless it is on it already, and takes the
// product's folders of other installations (an earlier demo's support folder) off it. The names
// of the profiles changed; false with `error` when the registry cannot be written.
bool putOnSupportPath(const QString& folder, QStringList* changed, QString* error);

} // namespace orbi::demo
