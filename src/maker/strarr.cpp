/*
 * Splits a text at a separator and drops at most one empty part at the end: "A;;" gives "A" and
 * "".
 */
#include "maker/strarr.h"

namespace orbi::maker {

QStringList STRARR(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return {};
    if (separator.isEmpty())
        return {text};
    QStringList parts = text.split(separator, Qt::KeepEmptyParts);
    if (parts.size() > 1 && parts.constLast().isEmpty())
        parts.removeLast();
    return parts;
}

} // namespace orbi::maker
