#pragma once
// The maker's splitter: a text cut into its parts at a separator ("C:\A;C:\B" at ";").
#include <QString>
#include <QStringList>

namespace orbi::maker {

// The parts in order, unchanged (not trimmed); the count is the list's size. An empty text has no
// parts; a separator at the very end opens no empty last part ("A;B;" gives "A", "B"), while
// empty parts inside are kept ("A;;B" gives "A", "", "B"). An empty separator gives the whole
// text as the one part.
QStringList STRARR(const QString& text, const QString& separator);

} // namespace orbi::maker
