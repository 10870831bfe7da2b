#pragma once
// The maker's directory listing: one row per file matching a mask such as "C:\PLAN\*.DWG"
// (a mask without a folder lists the current virtual directory). Matching follows Windows:
// '*' and '?' without regard to case, "*.*" also matches names without a dot. No count limit.
// Rows come in name order (compared without regard to case).
//
// A row holds, in this order: name (as on disk, without folder), size in bytes, modification
// date, modification time as text "hh:mm:ss", attributes ("A" file, "D" folder, plus "R"
// read-only, "H" hidden).
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

namespace orbi::maker {

struct MYDIRROW {
    enum Column { F_NAME = 1, F_SIZE = 2, F_DATE = 3, F_TIME = 4, F_ATTR = 5 };
    QString name;
    qint64 size = 0;
    QDate date;
    QString time;
    QString attributes;

    // The five values in column order (QString, qint64, QDate, QString, QString).
    QVariantList toList() const;
};

// Files only; withDirectories adds the matching folders (attribute "D", size 0).
QList<MYDIRROW> MyDir(const QString& mask, bool withDirectories = false);

} // namespace orbi::maker
