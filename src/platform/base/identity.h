#pragma once
// Who the program is, as the platform layers need to know it: the names its settings and its
// user's registry files are filed under, the namespace of its D-Bus interfaces, and the folder of
// an installation that holds the program. The program hands it over at start (each program and
// test main installs it); nothing of the product is written into the layers themselves.
#include "platform/base/service.h"

#include <QString>

namespace orbi {

struct Identity {
    QString organisation;       // the settings' organisation ("Maltrix")
    QString application;        // the settings' application ("TessaronZelvi")
    QString busNamespace;       // D-Bus interfaces "<namespace>.Dispatch", "<namespace>.Dde"
    QString installationFolder; // the installation folder the program lies in ("DBK")
};

inline Service<Identity>& identity()
{
    static Service<Identity> slot(Identity{QStringLiteral("orbi"), QStringLiteral("orbi"), QStringLiteral("orbi"), QString()});
    return slot;
}

} // namespace orbi
