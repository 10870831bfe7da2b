#pragma once
// The names the program goes by, handed to the platform layers at start by every program of the
// product (opnt14, the simulated AutoCAD, the demo maker) and by the test programs.
#include "platform/base/identity.h"

namespace orbi::app {

inline Identity programIdentity()
{
    return {QStringLiteral("Maltrix"), QStringLiteral("TessaronZelvi"), QStringLiteral("TessaronZelvi"),
            QStringLiteral("DBK")};
}

} // namespace orbi::app
