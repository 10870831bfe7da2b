#pragma once
// Small conversions the catalogue pages share between their controls and the record's fields.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>

namespace orbi::catalogue_pages {

// A field's value as text; an empty (null) field is the empty text.
inline QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Without the blanks a character field is padded with at its end (leading blanks are kept).
inline QString rightTrimmed(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

inline QStringList names(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* n : list)
        out << QString::fromLatin1(n);
    return out;
}

// The value the checked button of a group stands for (kept in the button's `property`); empty
// when none is checked.
inline QString checkedValue(const QButtonGroup* group, const char* property)
{
    const QAbstractButton* b = group->checkedButton();
    return b ? b->property(property).toString() : QString();
}

// Checks the button that stands for `value`; none when no button does (an exclusive group has to
// let go of its check for that).
inline void showChecked(QButtonGroup* group, const char* property, const QString& value)
{
    for (QAbstractButton* b : group->buttons())
        if (!value.isEmpty() && b->property(property).toString() == value) {
            b->setChecked(true);
            return;
        }
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

} // namespace orbi::catalogue_pages
