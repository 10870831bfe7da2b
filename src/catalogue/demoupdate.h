#pragma once
// What a demo installation needs to walk the road of the profile update: a small code table
// "OP_CODE" of our own (the plan symbols of sections 1 and 2, the older code being the symbol's
// number in the annex, "1.1.3"), a profile "Altbestand 1999" of the older numbering (no ALT_CODE,
// no stencil fields; one record changed by its user, one of its own) and the marker
// "UPDATE.INI", so that the next start merges the standard table into every profile.
#include <QString>
#include <QStringList>

#include <functional>

namespace orbi::catalogue {

inline const QString kDemoOlderProfile = QStringLiteral("Altbestand 1999");

// Writes the three into the host folder of a "DBK" directory whose standard table and profile list
// exist (WRITEDEMOCATALOGUE), only when the code table is missing: a demo whose update has run
// keeps its profiles. The profile's number comes from newNumber (the installation's counter).
// Names of the files made are appended to *written.
bool WRITEDEMOPROFILEUPDATE(const QString& dbkHostDir, const std::function<qint64()>& newNumber,
                            QStringList* written = nullptr, QString* error = nullptr);

} // namespace orbi::catalogue
