#include "core/Reorganisation.h"

#include "core/dbStructure.h"
#include "core/fun_ChkDB.h"
#include "core/funApp.h"
#include "core/lockbox.h"

#include "maker/mydir.h"
#include "platform/text/cp1252.h"
#include "platform/uicore/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"

#include <QFileInfo>
#include <QSaveFile>

namespace orbi::core {

namespace {

const QString kReorgFile = QStringLiteral("REORG.TXT");
const QString kTitle = QStringLiteral("Datenreorganisation");

// The table a file belongs to: the file itself for a table, the table of the same base name for
// its index and memo files; empty for anything else.
QString owningTable(const QString& virtualPath)
{
    const QString name = vfs::fileNameOf(virtualPath);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString ext = name.mid(dot + 1).toUpper();
    if (ext == QLatin1String("DBF"))
        return virtualPath;
    static const QStringList belonging = {QStringLiteral("CDX"), QStringLiteral("NTX"), QStringLiteral("FPT"),
                                          QStringLiteral("DBT")};
    if (!belonging.contains(ext))
        return {};
    return vfs::directoryOf(virtualPath) + name.left(dot) + QStringLiteral(".DBF");
}

// Whether some handle (this process or another) holds the table open: our engine keeps a share
// lock on every open table file for as long as it is open.
bool tableInUse(const QString& virtualTable)
{
    const auto host = vfs::toHost(virtualTable);
    if (!host || !QFileInfo(*host).isFile())
        return false;
    try {
        xbase::File f;
        f.open(*host, xbase::File::Mode::ReadOnly);
        return !f.shareLock(true);
    } catch (const xbase::Error&) {
        return false; // unreadable: nobody can be using it through the engine
    }
}

// Erases the index files of the work directory that match one mask, showing each in the status
// bar as the menu command does.
void eraseIndexFiles(const QString& work, const QString& mask)
{
    for (const maker::MYDIRROW& row : maker::MyDir(work + mask)) {
        SETSTATUSBARTEXT(QStringLiteral("Lösche Indexdatei ") + row.name);
        ERASEUNLESSINUSE(work + row.name);
    }
}

// Whether a mask of "REORG.TXT" stays inside the installation: relative, without a drive, a
// host path or a component "..".
bool maskStaysInside(const QString& mask)
{
    if (mask.startsWith(QLatin1Char('\\')) || mask.startsWith(QLatin1Char('/')) || mask.contains(QLatin1Char(':')))
        return false;
    const QStringList parts = QString(mask).replace(QLatin1Char('/'), QLatin1Char('\\')).split(QLatin1Char('\\'));
    for (const QString& p : parts)
        if (p.trimmed() == QLatin1String(".."))
            return false;
    return true;
}

} // namespace

QString REORGROOT(const QString& workDirectory)
{
    // Only the work directory's own folder: a "DBK" higher up the path is the user's, and taking
    // it out too would send the masks into another folder tree.
    return INSTALLATIONROOT(workDirectory);
}

bool ERASEUNLESSINUSE(const QString& virtualPath)
{
    const QString table = owningTable(virtualPath);
    if (!table.isEmpty() && tableInUse(table)) {
        LOGGING(QStringLiteral("Datei in Gebrauch, nicht gelöscht: ") + virtualPath);
        return false;
    }
    return vfs::remove(virtualPath);
}

bool WRITEREORGTXT()
{
    const auto host = vfs::toHost(DBKPATH() + kReorgFile);
    if (!host)
        return false;
    QSaveFile file(*host);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = text::toCp1252(QStringLiteral("DBK\\*.NTX\r\nDBK\\*.CDX\r\n"));
    if (file.write(text) != text.size())
        return false;
    return file.commit();
}

void EXTRASREORGANISATION(QWidget* mainWindow, const std::function<void()>& endProgram)
{
    const unsigned type = ui::mb::YESNO | ui::mb::ICONWARNING | ui::mb::DEFBUTTON2;
    const int answer = ui::messageBox(mainWindow, kTitle,
                                      QStringLiteral("Das Programm muß nach der Reorganisation neu gestartet werden!\r\n"
                                                     "Wollen Sie die Reorganisation jetzt durchführen?"),
                                      type);
    if (answer != ui::id::YES)
        return;

    const QString work = DBKPATH();
    eraseIndexFiles(work, QStringLiteral("*.NTX"));
    eraseIndexFiles(work, QStringLiteral("*.CDX"));

    {
        // The project table's orders are checked while another workstation may hold its index:
        // its lock is said in the lock box, and the reorganisation goes on.
        const LockedOutcome words(mainWindow, kTitle,
                                  QStringLiteral("Die Sortierfolgen der Projekttabelle konnte ich nicht neu aufbauen."));
        CHKPROJEKTDB();
    }

    ui::beep(ui::BeepKind::Default);
    WRITEREORGTXT();
    SETSTATUSBARTEXT(QString());

    ui::messageBox(mainWindow, kTitle, QStringLiteral("Reorganisation abgeschlossen, das Programm wird beendet!"),
                   ui::mb::OK | ui::mb::ICONINFORMATION);
    if (endProgram)
        endProgram();
}

void CHKREORG()
{
    const QString work = DBKPATH();
    const QString root = REORGROOT(work);
    const QString listFile = work + kReorgFile;
    if (!vfs::isFile(listFile))
        return;

    const auto host = vfs::toHost(listFile);
    QByteArray bytes;
    if (host) {
        QFile f(*host);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
    }
    // Lines end in CR LF; a lone LF (a list edited on this system) ends a line as well, and the
    // last line needs no end at all.
    const QString content = text::decodeTextFile(bytes).text;
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Windows ignores trailing blanks of a path as well.
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        if (!maskStaysInside(t)) {
            LOGGING(QStringLiteral("REORG.TXT: Maske außerhalb der Installation ignoriert: ") + t);
            continue;
        }
        const int slash = t.lastIndexOf(QLatin1Char('\\'));
        const QString directory = slash >= 0 ? t.left(slash + 1) : QString();
        if (slash == t.size() - 1)
            continue; // a folder without a file mask names no files
        for (const maker::MYDIRROW& row : maker::MyDir(root + t))
            ERASEUNLESSINUSE(root + directory + row.name);
    }
    vfs::remove(listFile);
}

} // namespace orbi::core
