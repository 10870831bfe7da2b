/*
 * Derives the program's process-wide settings from the folder of the program file, hands some of
 * them by name to the maker's global store, and takes them down again at the end. INITGLOBALS
 * fills the state in a fixed order, because the log needs the INI object and the computer name,
 * and the sibling folders need gcDBKPath. DESTROYGLOBALS withdraws the named objects before it
 * releases them and closes the log late enough to take its closing lines. The language goes its
 * own way: CHOOSELANGUAGE sets the library name, LOADLANGUAGELIB turns it into a handle, and
 * GETRESSTRING looks texts up by the name.
 */
#include "core/funApp.h"

#include "core/services.h"

#include "core/fun_Allgemein.h"
#include "core/langlib.h"
#include "maker/globals_store.h"
#include "maker/inifilespec.h"
#include "maker/registry_functions.h"
#include "maker/ts_logfile.h"
#include "platform/text/cp1252.h"
#include "platform/uicore/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSysInfo>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace orbi::core {

QString gcDBKPath;
QString gcSYSPath;
QString gcPRGPath;
QString gcGFKPath;
QString gcMNUPath;
QString gcComputerName;
bool glLogging = false;
quintptr ghAcadWindow = 0;
QString gcWindowsPath;
QString gcSystemPath;
QString gcStartDrive;
QString gcStartDirectory;

QString gcLanguage;
QString gcLanguageLib;
quintptr ghLanguageLib = 0;

namespace {
// Empty means not set; PROGRAMFILE then asks Qt for the running executable.
QString g_programFile;
// Owned here, while the maker's store gets only the raw pointer under "OINI". That name therefore
// has to go before the object does.
std::unique_ptr<maker::INIFILESPEC> g_ini;
std::unique_ptr<maker::TS_LOGFILE> g_log;
// Not owned: the hook that opened the counter also releases it, through its close function.
QObject* g_counter = nullptr;

const QString kIniName = QStringLiteral("Orbiplan.INI");

void publishPath(const QString& name, const QString& value)
{
    maker::SetGlobal(name, value);
}

// An empty path becomes a single backslash, so GETEXEPATH returns "\" where WORKDIRECTORY returns
// an empty string.
QString withBackslash(QString path)
{
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    return path;
}
} // namespace

// ---- program file and work directory ------------------------------------------------------------

void SETPROGRAMFILE(const QString& virtualPath)
{
    g_programFile = virtualPath;
}

// Empty when nothing was set and either no application object exists yet or no virtual drive
// reaches the executable's host path.
QString PROGRAMFILE()
{
    if (!g_programFile.isEmpty())
        return g_programFile;
    if (QCoreApplication::instance()) {
        const QString host = QCoreApplication::applicationFilePath();
        if (const auto v = vfs::toVirtual(host))
            return *v;
    }
    return {};
}

QString WORKDIRECTORY()
{
    const QString file = PROGRAMFILE();
    const qsizetype cut = file.lastIndexOf(QLatin1Char('\\'));
    // Keeps the backslash itself: for "C:\Plan\DBK\op.exe" the cut is 11, and the first 12
    // characters are "C:\Plan\DBK\".
    return cut < 0 ? QString() : file.left(cut + 1);
}

QString GETEXEPATH()
{
    // The limit of 255 applies before the last backslash is sought, so a longer path yields the
    // last folder that ends within those characters, not a name cut in half.
    QString file = PROGRAMFILE().left(255).toUpper();
    const qsizetype cut = file.lastIndexOf(QLatin1Char('\\'));
    file = cut < 0 ? QString() : file.left(cut + 1);
    return withBackslash(file);
}

namespace {

// Where the last folder of a path begins and ends (before its trailing backslash), when that
// folder is the installation's "DBK". Only the last folder counts: a "DBK" earlier in the path
// ("D:\DBKDATA", "C:\DBK\A\DBK\") belongs to the user's folder names and stays.
std::optional<std::pair<qsizetype, qsizetype>> lastDbkFolder(const QString& path, bool caseSensitive)
{
    const bool trailing = path.endsWith(QLatin1Char('\\'));
    const qsizetype end = trailing ? path.size() - 1 : path.size();
    // The search starts before the trailing backslash, which would otherwise be found itself and
    // leave an empty last name. For "D:\DBKDATA\DBK\" the end is 14, the backslash found is at 10
    // and the start is 11, so the result is the pair 11 and 14.
    const qsizetype start = path.lastIndexOf(QLatin1Char('\\'), end - 1) + 1;
    const QStringView last = QStringView(path).mid(start, end - start);
    if (last.compare(QLatin1String("DBK"), caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return std::pair{start, end};
}

} // namespace

QString SIBLINGPATH(const QString& dbkPath, const QString& name, bool caseSensitive)
{
    QString path = dbkPath;
    // Only the characters of the folder name are exchanged, so a trailing backslash stays if there
    // was one and is not added if there was none.
    if (const auto folder = lastDbkFolder(path, caseSensitive))
        path.replace(folder->first, folder->second - folder->first, name);
    return path;
}

QString INSTALLATIONROOT(const QString& dbkPath, bool caseSensitive)
{
    if (const auto folder = lastDbkFolder(dbkPath, caseSensitive))
        return dbkPath.left(folder->first);
    return dbkPath;
}

QString COMPUTERNAME()
{
    QString name = QSysInfo::machineHostName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    name = name.toUpper().left(15);
    // An empty host name, or one that starts with a dot, would leave nothing to name the log file
    // or the workstation by.
    return name.isEmpty() ? QStringLiteral("LOCALHOST") : name;
}

QString WORKSTATIONOF(const QString& computer, const QString& driveCFolder)
{
    // One folder however it is written: its real path when it exists.
    QString folder = QFileInfo(driveCFolder).canonicalFilePath();
    // canonicalFilePath() is empty for a folder that does not exist. The cleaned path is then only
    // tidied as text, with links left unresolved.
    if (folder.isEmpty())
        folder = QDir::cleanPath(driveCFolder);
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1);
    quint32 value = 0;
    // Packs the first four digest bytes into one number, highest byte first, so the tag does not
    // depend on the machine's byte order.
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<quint8>(digest.at(i));
    constexpr quint32 kTags = 36 * 36 * 36 * 36;
    // The remainder stays below 36^4 = 1679616 and so fits four base-36 digits; padding keeps the
    // width fixed. The bytes 00 19 A1 04 give 1679620, remainder 4, tag "0004". Two folders can
    // share a tag, since the digest is reduced this far.
    const QString tag = QString::number(value % kTags, 36).toUpper().rightJustified(4, QLatin1Char('0'));
    // 15 + 1 + 4 characters give the maximum of 20 that the record field holds.
    return computer.left(15) + QLatin1Char('\\') + tag;
}

QString WORKSTATION() { return WORKSTATIONOF(COMPUTERNAME(), vfs::drives().value(QLatin1Char('C'))); }

// ---- globals ------------------------------------------------------------------------------------

maker::INIFILESPEC* OINI()
{
    return g_ini.get();
}

maker::TS_LOGFILE* LOGFILE()
{
    return g_log.get();
}

QObject* DBZAEHLER()
{
    return g_counter;
}

Service<CounterTableHook>& counterTableHook()
{
    // Built on first use, so a hook can be registered however early the caller runs.
    static Service<CounterTableHook> slot;
    return slot;
}


// ---- start-up and shut-down ---------------------------------------------------------------------

void INITGLOBALS(QObject* /*application*/)
{
    const QString work = WORKDIRECTORY();

    // 1. INI object
    g_ini = std::make_unique<maker::INIFILESPEC>(work + kIniName);
    maker::SetGlobalObject("OINI", g_ini.get());

    // 2. computer name
    gcComputerName = COMPUTERNAME();

    // 3. log
    glLogging = g_ini->GETINT(QStringLiteral("System"), QStringLiteral("Logging")) == 1;
    // LOGGING and LOGFILE go by this pointer and not by glLogging, so it has to be null when
    // logging is off.
    g_log.reset();
    if (glLogging)
        g_log = std::make_unique<maker::TS_LOGFILE>(gcComputerName + QStringLiteral(".LOG"), true);

    // 4. and 5. directories
    gcDBKPath = work.toUpper();
    LOGGING(QStringLiteral("Setze Verzeichnisvariable gcDBKPath: ") + gcDBKPath);
    // gcDBKPath is already upper case, so the case-sensitive match also finds a folder written
    // "dbk" on disk. If the last folder has another name, all the sibling paths equal gcDBKPath.
    gcSYSPath = SIBLINGPATH(gcDBKPath, QStringLiteral("SYS"));
    LOGGING(QStringLiteral("Setze Verzeichnisvariable gcSYSPath: ") + gcSYSPath);
    gcPRGPath = SIBLINGPATH(gcDBKPath, QStringLiteral("PRG"));
    LOGGING(QStringLiteral("Setze Verzeichnisvariable gcPRGPath: ") + gcPRGPath);
    gcGFKPath = SIBLINGPATH(gcDBKPath, QStringLiteral("GFK"));
    LOGGING(QStringLiteral("Setze Verzeichnisvariable gcGFKPath: ") + gcGFKPath);
    gcMNUPath = SIBLINGPATH(gcDBKPath, QStringLiteral("MNU"));
    LOGGING(QStringLiteral("Setze Verzeichnisvariable gcMNUPath: ") + gcMNUPath);

    // 6. values for the maker's libraries
    const QString dgm = SIBLINGPATH(gcDBKPath, QStringLiteral("DGM"));
    publishPath(QStringLiteral("CGFKPATH"), gcGFKPath);
    publishPath(QStringLiteral("CDBKPATH"), gcDBKPath);
    publishPath(QStringLiteral("CDGMPATH"), dgm);
    LOGGING(QStringLiteral("Setze Verzeichnisvariable gcDGMPath: ") + dgm);

    // 7. AutoCAD window, Windows and start-up directories. The "Windows directory" is where the
    // system's programs live on this host.
    ghAcadWindow = 0;
    QString windows = vfs::toVirtual(QStringLiteral("/usr/bin/")).value_or(QStringLiteral("C:\\WINDOWS\\"));
    gcWindowsPath = MAKEFULLPATHNAME(windows.left(256).trimmed());
    gcSystemPath = gcWindowsPath + QStringLiteral("SYSTEM32\\");
    gcStartDrive = QString(vfs::currentDrive()) + QStringLiteral(":\\");
    gcStartDirectory = vfs::currentDirectory();

    // 8. counter table
    g_counter = nullptr;
    // Without a registered open function the counter stays null and "DBZAEHLER" is not published.
    if (const auto& open = counterTableHook()->open)
        g_counter = open(work + QStringLiteral("AUTOINC.DBF"));
    if (g_counter)
        maker::SetGlobalObject("DBZAEHLER", g_counter);

    // 9. edit fields: the brushes and the font are the window layer's
    maker::SetGlobal(QStringLiteral("GLEDITSELECTALL"), true);
    if (const auto& publish = services()->publishEditFieldGlobals)
        publish();
}

void INITREGISTRY(const QString& defaultFilePath)
{
    maker::RegistryWrite(QStringLiteral("CU"), kRegistryKey, QStringLiteral("WorkDir"), defaultFilePath);
    QString profile = kProductTitle;
    profile.replace(QLatin1Char(' '), QLatin1Char('_'));
    maker::RegistryWrite(QStringLiteral("CU"), kRegistryKey, QStringLiteral("StandardProfile"), profile);
}

void INITREGISTRY(QObject* application)
{
    QString path;
    if (application) {
        const QVariant v = application->property("DEFAULTFILEPATH");
        if (v.isValid())
            path = v.toString();
    }
    // Covers a missing property as well as one that is present but empty.
    if (path.isEmpty())
        path = WORKDIRECTORY();
    INITREGISTRY(path);
}

void DESTROYGLOBALS()
{
    // 1. The INI object and the work directory it was read from
    gcDBKPath.clear();
    maker::RemoveGlobal(QStringLiteral("OINI"));
    g_ini.reset();
    // 2. The counter table, closed by the layer that opened it
    maker::RemoveGlobal(QStringLiteral("DBZAEHLER"));
    // Uses the hook registered at this moment, so it has to stay registered until shutdown.
    if (g_counter && counterTableHook()->close)
        counterTableHook()->close(g_counter);
    g_counter = nullptr;
    // 3. AutoCAD's window and the language chosen
    ghAcadWindow = 0;
    gcLanguage.clear();
    // 4. The log, with its closing lines
    if (g_log) {
        // Has to come before CLOSE. LOGGING also prefixes gcComputerName, which is why that global
        // is not cleared above.
        LOGGING(QStringLiteral("Ende..."));
        LOGGING(QString(50, QLatin1Char('*')));
        g_log->CLOSE();
        g_log.reset();
    }
    // 5. The language texts
    FREELANGUAGELIB();
    // 6. Whatever the maker's libraries still keep by name
    maker::AxitGlobal(0);
}

// ---- configuration functions --------------------------------------------------------------------

QStringList GETFILETYPES()
{
    QStringList types;
    const maker::CLASS_HKLM hklm;
    for (const QString& key : hklm.GETSUBKEYS(QStringLiteral("\\Software\\Classes"))) {
        if (key.startsWith(QLatin1Char('.')))
            types << QStringLiteral("*") + key;
    }
    return types;
}

bool PREVIEWCOMPONENTAVAILABLE()
{
    return !previewComponentFault().get();
}

Service<bool>& previewComponentFault()
{
    static Service<bool> slot(false);
    return slot;
}

bool REGISTEROCX(const QString& file)
{
    if (vfs::isFile(file))
        return PREVIEWCOMPONENTAVAILABLE();
    QString text = GETRESSTRING(
        QStringLiteral("%text1% ist nicht vorhanden!\r\nBitte installieren Sie Orbiplan neu!"), 60801);
    // Filled in after the lookup, so that each translation can place the file name where its
    // sentence needs it.
    text.replace(QStringLiteral("%text1%"), file);
    ui::warningBox(nullptr, QStringLiteral("ActiveX-Control"), text);
    return false;
}

void WAITSECONDS(unsigned seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The deadline is fixed once and tested again after each sleep, so an early wake-up does not
    // shorten the wait. Zero seconds returns at once.
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_until(until);
}

void DEB() {}

// ---- log, version, texts ------------------------------------------------------------------------

void LOGGING(const QString& text)
{
    if (g_log)
        g_log->WRITEDATETIME(gcComputerName + QLatin1Char('\t') + text);
}

QString READVERSIONFILE(const QString& virtualPath)
{
    const auto host = vfs::toHost(virtualPath);
    if (!host)
        return {};
    QFile file(*host);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(50);
    QString text = text::fromCp1252(head);
    // A NUL ends the text, as it ended the buffer of the original.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    // Trimming comes after the cut at the NUL, so blanks that stood just before it go too.
    return text.trimmed();
}

QString GETVER()
{
    // Works before INITGLOBALS, since it does not read gcSYSPath. The path keeps its own letter
    // case, so only a last folder written "DBK" leads to "SYS".
    return READVERSIONFILE(SIBLINGPATH(WORKDIRECTORY(), QStringLiteral("SYS")) + QStringLiteral("VERSION.DAT"));
}

QString GETVERSION()
{
    // Needs INITGLOBALS first: until then gcSYSPath is empty and the bare file name is looked up.
    return READVERSIONFILE(gcSYSPath + QStringLiteral("VERSION.DAT"));
}

QString LANGUAGELIBRARY(const QString& language)
{
    const QString upper = language.toUpper();
    if (upper == QLatin1String("ENGLISH"))
        return QStringLiteral("OP_ENGLISH.DLL");
    if (upper == QLatin1String("ITALIANO"))
        return QStringLiteral("OP_ITALIANO.DLL");
    if (upper == QLatin1String("FRANCAIS"))
        return QStringLiteral("OP_FRANCAIS.DLL");
    return QStringLiteral("OP_DEUTSCH.DLL");
}

void CHOOSELANGUAGE()
{
    gcLanguage = maker::RegistryReadString(QStringLiteral("CU"), kRegistryExtrasKey, QStringLiteral("Language"))
                     .toUpper();
    // Only the name changes here; a library already loaded stays in ghLanguageLib until
    // LOADLANGUAGELIB replaces it.
    gcLanguageLib = LANGUAGELIBRARY(gcLanguage);
}

quintptr LOADLANGUAGELIB()
{
    // Releases the previous library first, because the handle is overwritten next and could no
    // longer be freed.
    if (ghLanguageLib)
        langlib::free(ghLanguageLib);
    ghLanguageLib = gcLanguageLib.isEmpty() ? 0 : langlib::load(gcLanguageLib);
    return ghLanguageLib;
}

void FREELANGUAGELIB()
{
    if (ghLanguageLib)
        langlib::free(ghLanguageLib);
    // Zero marks the library as released, so a second call, or a later LOADLANGUAGELIB, does not
    // free it again.
    ghLanguageLib = 0;
}

QString GETRESSTRING(const QString& defaultText, int number)
{
    // Searches by library name and not through ghLanguageLib, so callers must have a default text
    // ready for a number that is not found.
    if (const auto found = langlib::text(gcLanguageLib, number))
        return *found;
    return defaultText;
}

} // namespace orbi::core
