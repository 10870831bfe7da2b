/*
 * Opens law texts and help files in the desktop's viewer. The law menu commands look for a ".CHM"
 * file, then a ".HLP" file, and pass the name they found to SHOWGESETZE, which checks it against
 * the fixed list before it builds a path. Help files skip that list and go from SHOWHELP or MYHELP
 * straight to OPENDESKTOPFILE. Both routes look in directories derived from the program's own
 * paths, and MYHELP also keeps the outcome as an error code for HELPERROR.
 */
#include "shell/gesetze.h"

#include "shell/desktop.h"

#include "core/funApp.h"

#include "platform/ui/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QWidget>

namespace orbi::shell {

using namespace orbi::ui;

QString LAWDIRECTORY()
{
    // Callers append file names directly to the result, so either source has to end with a
    // backslash.
    if (!core::gcSYSPath.isEmpty())
        return core::gcSYSPath;
    return core::SIBLINGPATH(core::GETEXEPATH(), QStringLiteral("SYS"));
}

QStringList LAWTEXTNAMES()
{
    return {QStringLiteral("BAUGB"), QStringLiteral("BAUGBMAS"), QStringLiteral("BAUNVO"), QStringLiteral("BNATSCHG")};
}

namespace {

// A law text's name as the outside may give it: one of the four names, optionally with ".CHM" or
// ".HLP"; nothing that could leave the law directory.
bool isLawTextName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QLatin1String("..")))
        return false;
    QString base = name.toUpper();
    // Only one extension is cut before the exact comparison: "baunvo.hlp" becomes "BAUNVO" and
    // passes, while "BAUGB.CHM.CHM" leaves "BAUGB.CHM" and is refused.
    if (base.endsWith(QLatin1String(".CHM")) || base.endsWith(QLatin1String(".HLP")))
        base.chop(4);
    return LAWTEXTNAMES().contains(base);
}

QString rtrimmed(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

} // namespace

int SHOWGESETZE(const QString& fileName)
{
    QString name = rtrimmed(fileName).trimmed();
    // The check has to come before the name is joined to the directory, since it is what keeps the
    // path inside the law directory.
    if (!isLawTextName(name)) {
        core::LOGGING(QStringLiteral("Gesetzestext abgelehnt: ") + fileName);
        return shellresult::kAccessDenied;
    }
    const QString dir = LAWDIRECTORY();
    // The fourth character from the end tells whether the name carries a three-letter extension.
    const bool hasExtension = name.size() >= 4 && name.at(name.size() - 4) == QLatin1Char('.');
    // "BAUGB.CHM" has its dot at index 5 of 9 characters, so it is used as given; "BAUGB" has an
    // "A" in that place and goes through the search.
    if (!hasExtension) {
        if (vfs::isFile(dir + name + QStringLiteral(".CHM")))
            name += QStringLiteral(".CHM");
        else if (vfs::isFile(dir + name + QStringLiteral(".HLP")))
            name += QStringLiteral(".HLP");
    }
    const QString path = dir + name;
    if (!vfs::isFile(path))
        return shellresult::kFileNotFound;
    // kOpened says that the desktop took the request. A viewer that fails later shows the warning
    // box, but the caller already has 42.
    return OPENDESKTOPFILE(path, QStringLiteral("Gesetzestexte")) ? shellresult::kOpened : shellresult::kNoAssociation;
}

namespace {

// Looks for the file itself so that a missing one gets the command's own message instead of a
// result code. The base must match an entry of LAWTEXTNAMES apart from letter case, as "BauNVO"
// does, or SHOWGESETZE refuses it with no more than a log line.
void openLawText(const QString& base, const QString& title, const QString& missingText)
{
    const QString dir = LAWDIRECTORY();
    const QString chm = base + QStringLiteral(".CHM");
    const QString hlp = base + QStringLiteral(".HLP");
    if (vfs::isFile(dir + chm))
        SHOWGESETZE(chm);
    else if (vfs::isFile(dir + hlp))
        SHOWGESETZE(hlp);
    else
        infoBox(nullptr, title, dir + QStringLiteral("\r\n") + missingText);
}

} // namespace

void GESETZEBAUGB(QWidget*)
{
    openLawText(QStringLiteral("BAUGB"), QStringLiteral("BauGB"),
                QStringLiteral("Ich habe die Datei für das BauGB nicht gefunden!"));
}

void GESETZEBAUNVO(QWidget*)
{
    openLawText(QStringLiteral("BauNVO"), QStringLiteral("BauNVO"),
                QStringLiteral("Ich habe die Datei für die Baunutzungsverordnung nicht gefunden!"));
}

void GESETZEBNATSCHG(QWidget*)
{
    openLawText(QStringLiteral("BNATSCHG"), QStringLiteral("BNatSchG"),
                QStringLiteral("Ich habe die Datei für das Bundesnaturschutz-Gesetz nicht gefunden!"));
}

void GESETZEBAUGBMASSNAHMENG(QWidget*)
{
    openLawText(QStringLiteral("BAUGBMAS"), QStringLiteral("BauGBMas"),
                QStringLiteral("Ich habe die Datei für das BauGB-Massnahmen Gesetz nicht gefunden!"));
}

QString HELPDIRECTORY() { return core::SIBLINGPATH(core::WORKDIRECTORY(), QStringLiteral("HLP"), false); }

void OPNTDDEHLP(QWidget*)
{
    const QString dir = HELPDIRECTORY();
    if (vfs::isFile(dir + QStringLiteral("DDE.HLP")))
        SHOWHELP(dir, QStringLiteral("DDE"));
    else
        infoBox(nullptr, QStringLiteral("DDE-Hilfe"), dir + QStringLiteral("DDE.HLP nicht gefunden!"));
}

bool SHOWHELP(const QString& directory, const QString& baseName)
{
    QString dir = directory;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('\\');
    return OPENDESKTOPFILE(dir + baseName + QStringLiteral(".HLP"), QStringLiteral("Hilfe"));
}

// ---- MYHELP -------------------------------------------------------------------------------------

MYHELP::MYHELP(const QString& helpFile, QObject* parent) : QObject(parent), m_file(helpFile) {}

bool MYHELP::SHOW(const QString& key)
{
    Q_UNUSED(key); // the desktop's viewers open a help file at its start
    QString path = m_file;
    if (!vfs::isAbsolute(path))
        path = HELPDIRECTORY() + path;
    // The extension is added only when the path as given is no file, so both "DDE" and "DDE.HLP"
    // work.
    if (!vfs::isFile(path) && vfs::isFile(path + QStringLiteral(".HLP")))
        path += QStringLiteral(".HLP");
    if (!vfs::isFile(path)) {
        m_error = 1;
        return false;
    }
    // SHOW itself sets only 0, 1 and 4; codes 2 and 3 can come only from setLastError.
    m_error = OPENDESKTOPFILE(path, QStringLiteral("Hilfe")) ? 0 : 4;
    return m_error == 0;
}

int MYHELP::HELPERROR()
{
    static const char* const texts[] = {
        "The help operation could not open the help database.",
        "The operation failed due TO insufficient memory or OTHER system resources.",
        "An invalid key was used FOR HelpDisplay:Show().",
        "It was not possible TO determine why the last operation failed.",
    };
    const int code = m_error;
    // The texts start at index 0 for code 1. Any other code is returned without a box, and the
    // stored code stays until the next SHOW or setLastError.
    if (code >= 1 && code <= 4)
        infoBox(qobject_cast<QWidget*>(parent()), QStringLiteral("Fehler"), QString::fromLatin1(texts[code - 1]));
    return code;
}

} // namespace orbi::shell
