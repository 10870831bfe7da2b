#include "core/Reorganisation.h"

#include "core/dbStructure.h"
#include "core/errorsystem.h"
#include "core/fun_ChkDB.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/oleerror.h"

#include "maker/mydir.h"
#include "platform/text/cp1252.h"
#include "platform/uicore/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/ntx.h"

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

// Keeps the table closed to every other opener, unless some handle (this process or another)
// holds it open: our engine keeps a share lock on every open table file for as long as it is
// open. False when it is open; `kept` then holds nothing.
bool keepClosed(const QString& virtualTable, xbase::File& kept)
{
    const auto host = vfs::toHost(virtualTable);
    if (!host || !QFileInfo(*host).isFile())
        return true;
    try {
        kept.open(*host, xbase::File::Mode::ReadOnly);
        if (kept.shareLock(true))
            return true;
        kept.close();
        return false;
    } catch (const xbase::Error&) {
        kept.close();
        return true; // unreadable: nobody can be using it through the engine
    }
}

// The lock a writer of an index file holds while it changes the file, by the file's format; none
// for a file that is no index file.
std::optional<std::uint64_t> indexLockOffset(const QString& virtualPath)
{
    const QString ext = QFileInfo(vfs::fileNameOf(virtualPath)).suffix().toUpper();
    if (ext == QLatin1String("CDX"))
        return xbase::CdxFile::kLockOffset;
    if (ext == QLatin1String("NTX"))
        return xbase::NtxFile::kLockOffset;
    return std::nullopt;
}

// What the menu command did with the tables of the work directory, for its closing words when
// another workstation's lock stopped it.
struct ReorganisedTables {
    QStringList done; // their index files went: their orders are built anew when they open
    QStringList left; // a file of theirs stayed (open, held by another workstation)
    QString lockedFile; // the first file whose lock another workstation kept (as files are named)
    std::optional<ErrorObject> locked; // its error, for the log's refusal line of the box

    void note(const QString& virtualPath, Erasure what)
    {
        const QString table = vfs::fileNameOf(owningTable(virtualPath)).toUpper();
        QStringList& list = what == Erasure::Erased ? done : left;
        if (!table.isEmpty() && !list.contains(table))
            list << table;
    }
    QString unfinishedText() const
    {
        QStringList finished = done;
        for (const QString& table : left)
            finished.removeAll(table);
        const auto tables = [](const QStringList& names) {
            return names.isEmpty() ? QStringLiteral("keine") : names.join(QStringLiteral(", "));
        };
        return QStringLiteral("Ich konnte die Reorganisation nicht abschließen!\r\nReorganisiert: ") + tables(finished)
               + QStringLiteral("\r\nNicht reorganisiert: ") + tables(left);
    }
};

// Erases the index files of the work directory that match one mask, showing each in the status
// bar as the menu command does.
void eraseIndexFiles(const QString& work, const QString& mask, ReorganisedTables& tables)
{
    for (const maker::MYDIRROW& row : maker::MyDir(work + mask)) {
        SETSTATUSBARTEXT(QStringLiteral("Lösche Indexdatei ") + row.name);
        std::optional<xbase::Error> locked;
        const Erasure what = ERASEUNLESSINUSE(work + row.name, &locked);
        tables.note(work + row.name, what);
        if (locked && tables.lockedFile.isEmpty()) {
            tables.lockedFile = SHOWNFILENAME(locked->fileName());
            tables.locked = tableErrorObject(*locked, QStringLiteral("DBFCDX"), QStringLiteral("Indexdatei löschen"));
        }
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

Erasure ERASEUNLESSINUSE(const QString& virtualPath, std::optional<xbase::Error>* locked)
{
    // Nobody opens the table while its file goes.
    xbase::File table;
    const QString owner = owningTable(virtualPath);
    if (!owner.isEmpty() && !keepClosed(owner, table)) {
        LOGGING(QStringLiteral("Datei in Gebrauch, nicht gelöscht: ") + virtualPath);
        return Erasure::InUse;
    }
    // An index file goes only under the lock its writers hold, as every change of it: one that a
    // workstation holds (stopped in the middle of a change) stays as it is.
    xbase::File index;
    const std::optional<std::uint64_t> lock = indexLockOffset(virtualPath);
    const auto host = vfs::toHost(virtualPath);
    if (lock && host && QFileInfo(*host).isFile()) {
        try {
            index.open(*host, xbase::File::Mode::ReadWrite);
            index.lockRange(*lock, 1, true, true);
        } catch (const xbase::Error& e) {
            if (ISLOCKERROR(e)) {
                LOGGING(QStringLiteral("Datei an einem anderen Arbeitsplatz gesperrt, nicht gelöscht: ") + virtualPath
                        + QStringLiteral(" (") + e.message() + QLatin1Char(')'));
                if (locked)
                    *locked = e;
                return Erasure::Locked;
            }
            // a file that cannot be written, a file system without locks: erased or not as the
            // file system lets it
        }
    }
    return vfs::remove(virtualPath) ? Erasure::Erased : Erasure::Failed;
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
    ReorganisedTables tables;
    {
        // Every wait for another workstation's lock in the run ends within one bound together.
        const xbase::LockWaitScope waits;
        eraseIndexFiles(work, QStringLiteral("*.NTX"), tables);
        eraseIndexFiles(work, QStringLiteral("*.CDX"), tables);

        // The project table's orders, built now when its index went. A lock another workstation
        // keeps there is said below with the rest; any other fault in the handler's box.
        const ErrorHandler handler = errorHandler();
        const ErrorHandlerScope saidBelow([&](const ErrorObject& e) -> ErrorAnswer {
            if (!ISLOCKERROR(e))
                return handler(e);
            if (tables.lockedFile.isEmpty()) {
                tables.lockedFile = e.fileName;
                tables.locked = e;
            } else {
                LOGGING(kTitle + QStringLiteral(": ") + e.detail);
            }
            tables.note(e.fileName, Erasure::Locked);
            breakOut(e);
        });
        CHKPROJEKTDB();
    }

    // A lock another workstation kept ends the run unfinished: the tables it did not do stay as
    // they are, the list for the next start is not written and the program goes on.
    if (!tables.lockedFile.isEmpty()) {
        SETSTATUSBARTEXT(QString());
        if (tables.locked)
            REPORTERROR(*tables.locked);
        LOCKEDBOX(mainWindow, kTitle, tables.unfinishedText(), tables.lockedFile);
        return;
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
    // A file another workstation holds is waited for once in the whole check.
    const xbase::LockWaitScope waits;
    const QStringList lines = content.split(QLatin1Char('\n'));
    // Index files another workstation held stay as they are; the list keeps them for the next
    // start, so that the reorganisation asked for is finished once the lock is free.
    QStringList held;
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
            if (ERASEUNLESSINUSE(root + directory + row.name) == Erasure::Locked)
                held << directory + row.name;
    }
    held.removeDuplicates();
    if (held.isEmpty() || !host) {
        vfs::remove(listFile);
        return;
    }
    QSaveFile again(*host);
    const QByteArray text = text::toCp1252(held.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (!again.open(QIODevice::WriteOnly) || again.write(text) != text.size() || !again.commit()) {
        vfs::remove(listFile);
        return;
    }
    LOGGING(QStringLiteral("REORG.TXT: beim nächsten Start erneut: ") + held.join(QStringLiteral(", ")));
}

} // namespace orbi::core
