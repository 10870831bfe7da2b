/*
 * Builds the notice and the maker's contact block. Every year shown comes from noticeDate, and the
 * home page and support address are both taken from MAKERCONTACT, so a registry override reaches
 * all of them.
 */
#include "shell/installtexts.h"

#include "maker/registry_functions.h"

namespace orbi::shell {

namespace {

const QString kInstallKey = QStringLiteral("SOFTWARE\\Maltrix\\Orbiplan\\TessaronZelvi");

} // namespace

Service<std::function<QDate()>>& noticeClock()
{
    static Service<std::function<QDate()>> slot;
    return slot;
}

// The clock is asked on each call, so the year moves on in a program left running over New Year.
QDate noticeDate() { return noticeClock().get() ? noticeClock().get()() : QDate::currentDate(); }

QString NOTICETEXT()
{
    return QStringLiteral("Copyright © Maltrix Software GmbH 1998-%1\r\n"
                          "Alle Rechte vorbehalten.\r\n"
                          "Orbiplan ist ein Warenzeichen der Maltrix Software GmbH.")
        .arg(noticeDate().year());
}

QString NOTICELINE() { return QStringLiteral("© Maltrix Software GmbH 1998-%1").arg(noticeDate().year()); }

MakerContact MAKERCONTACT()
{
    MakerContact c;
    c.company = QStringLiteral("Maltrix Software GmbH");
    c.street = QStringLiteral("Am Planwerk 7");
    c.town = QStringLiteral("12345 Musterstadt");
    c.phone = QStringLiteral("Telefon: 01234 / 56 78-0");
    c.fax = QStringLiteral("Telefax: 01234 / 56 78-99");
    QString web = maker::RegistryReadString(QStringLiteral("LM"), kInstallKey, QStringLiteral("Homepage")).trimmed();
    // Trimming comes first, so a value of blanks counts as not set. The registry is read on every
    // call; nothing is cached here.
    if (web.isEmpty())
        web = QStringLiteral("www.orbiplan.example");
    c.internet = web;
    QString mail = maker::RegistryReadString(QStringLiteral("LM"), kInstallKey, QStringLiteral("SupportMail")).trimmed();
    if (mail.isEmpty())
        mail = QStringLiteral("support@orbiplan.example");
    c.email = mail;
    c.authors = QStringLiteral("Orbiplan-Entwicklung");
    return c;
}

QString HOMEPAGEADDRESS()
{
    const QString web = MAKERCONTACT().internet;
    // An override that brings its own scheme is kept as it is; otherwise it would get a second one
    // in front.
    if (web.contains(QLatin1String("://")))
        return web;
    return QStringLiteral("https://") + web;
}

QString SUPPORTADDRESS() { return MAKERCONTACT().email; }

} // namespace orbi::shell
