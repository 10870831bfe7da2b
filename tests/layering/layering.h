#pragma once
// The layering rules of the source tree, checked from the files themselves: which folder may
// include which, and that each folder's library lists exactly the project libraries it includes.
#include <QList>
#include <QString>
#include <QStringList>

namespace orbi::test {

struct LayeringFault {
    QString file; // relative to the source root, e.g. "src/core/funApp.cpp"
    int line = 0; // 0 for a fault of the folder's build description
    QString text;
};

// The library a file below src/ belongs to: "platform_xbase" for src/platform/xbase/..., else the
// first folder ("core", "shell", ...).
QString libraryOf(const QString& pathBelowSrc);
// Whether files of library `from` may include headers of library `to`.
bool edgeAllowed(const QString& from, const QString& to);

// Every include of a project header under root/src that breaks the table of allowed edges, and
// every library whose CMakeLists.txt lists other project libraries than its files include.
QList<LayeringFault> checkLayering(const QString& root);

} // namespace orbi::test
