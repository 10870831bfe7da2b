#pragma once
// Texts of the installation that the welcome window and the about box show: the notice, which
// always ends with the current year, and the maker's contact block. The maker's web address and
// support address can be replaced per installation (HKEY_LOCAL_MACHINE
// "SOFTWARE\Maltrix\Orbiplan\TessaronZelvi", values "Homepage" and "SupportMail").
#include "platform/base/service.h"

#include <QDate>
#include <QString>

#include <functional>

namespace orbi::shell {

// Three lines (line breaks "\r\n"); the first ends with the current year in four digits.
QString NOTICETEXT();
// The notice as one line, ending with the current year.
QString NOTICELINE();

struct MakerContact {
    QString company;
    QString street;
    QString town;     // postcode and town
    QString phone;
    QString fax;
    QString internet; // web address without scheme ("www....")
    QString email;
    QString authors;
};
MakerContact MAKERCONTACT();
// The maker's home page as an address for the desktop ("https://...").
QString HOMEPAGEADDRESS();
QString SUPPORTADDRESS();

// Today's date as the notice reads it; tests fix it (empty: the system's clock).
Service<std::function<QDate()>>& noticeClock();
QDate noticeDate();

} // namespace orbi::shell
