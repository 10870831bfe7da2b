#pragma once
// The shell logo: a bitmap class that loads the bitmap resource "BRENMOLOGO".
#include <QPixmap>

namespace orbi::core {

class MYSHELLLOGO : public QPixmap {
public:
    MYSHELLLOGO();
    // (Re)loads the resource; false when it is missing from the program.
    bool INIT();
    // Resource path of a bitmap of this library by its resource name.
    static QString resourcePath(const QString& name);
};

} // namespace orbi::core
