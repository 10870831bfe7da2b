#include "core_ui/myshelllogo.h"

// A static library's resources are registered only when something refers to them.
static void initCoreBitmaps()
{
    Q_INIT_RESOURCE(core_bitmaps);
}

namespace orbi::core {

QString MYSHELLLOGO::resourcePath(const QString& name)
{
    return QStringLiteral(":/core/bitmaps/") + name;
}

MYSHELLLOGO::MYSHELLLOGO()
{
    INIT();
}

bool MYSHELLLOGO::INIT()
{
    static const bool registered = (initCoreBitmaps(), true);
    Q_UNUSED(registered);
    return load(resourcePath(QStringLiteral("BRENMOLOGO")));
}

} // namespace orbi::core
