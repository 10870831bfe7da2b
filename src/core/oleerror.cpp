#include "core/oleerror.h"

#include "core/funApp.h"
#include "core/lockbox.h"
#include "maker/globals_store.h"
#include "maker/ts_logfile.h"
#include "platform/uicore/uiservice.h"
#include "platform/vfs/vfs.h"

#include <QStringList>

#include <cerrno>

namespace orbi::core {

namespace {
const QString kBstdError = QStringLiteral("BSTDERROR");

// The program global of the same name; the named-value store holds a copy for the maker's
// libraries.
ErrorHandler g_bstdError;

QString genCodeName(int genCode)
{
    switch (genCode) {
    case eg::ARG: return QStringLiteral("Falsches Argument");
    case eg::BOUND: return QStringLiteral("Bereichsüberschreitung");
    case eg::STROVERFLOW: return QStringLiteral("Zeichenkette zu lang");
    case eg::NUMOVERFLOW: return QStringLiteral("Zahlenüberlauf");
    case eg::ZERODIV: return QStringLiteral("Division durch Null");
    case eg::NUMERR: return QStringLiteral("Rechenfehler");
    case eg::SYNTAX: return QStringLiteral("Syntaxfehler");
    case eg::MEM: return QStringLiteral("Kein Speicher");
    case eg::NOFUNC: return QStringLiteral("Unbekannte Funktion");
    case eg::NOMETHOD: return QStringLiteral("Unbekannte Methode");
    case eg::NOVAR: return QStringLiteral("Unbekannte Variable");
    case eg::CREATE: return QStringLiteral("Datei anlegen");
    case eg::OPEN: return QStringLiteral("Datei öffnen");
    case eg::CLOSE: return QStringLiteral("Datei schließen");
    case eg::READ: return QStringLiteral("Lesefehler");
    case eg::WRITE: return QStringLiteral("Schreibfehler");
    case eg::PRINT: return QStringLiteral("Druckfehler");
    case eg::UNSUPPORTED: return QStringLiteral("Nicht unterstützt");
    case eg::LIMIT: return QStringLiteral("Grenze überschritten");
    case eg::CORRUPTION: return QStringLiteral("Beschädigte Datei");
    case eg::DATATYPE: return QStringLiteral("Falscher Datentyp");
    case eg::DATAWIDTH: return QStringLiteral("Falsche Feldbreite");
    case eg::NOTABLE: return QStringLiteral("Keine Tabelle geöffnet");
    case eg::NOORDER: return QStringLiteral("Keine Sortierfolge");
    case eg::SHARED: return QStringLiteral("Gemeinsamer Zugriff nötig");
    case eg::UNLOCKED: return QStringLiteral("Satz nicht gesperrt");
    case eg::READONLY: return QStringLiteral("Schreibgeschützt");
    case eg::APPENDLOCK: return QStringLiteral("Anfügen gesperrt");
    case eg::LOCK: return QStringLiteral("Sperre fehlgeschlagen");
    default: return {};
    }
}

// The system's answers that say the cause lies with the file, its folder or its medium, not with
// the program's request.
bool refusedBySystem(int osCode)
{
    if (ISMEDIUMGONE(osCode))
        return true;
    switch (osCode) {
    case EPERM:
    case EACCES:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EROFS:
    case EIO:
    case ETIMEDOUT: return true;
    default: return false;
    }
}

bool isTableSharingError(const ErrorObject& error)
{
    // Another workstation holds the table: opening or appending just fails, the caller tests
    // NETERR() and tells the user in its own words. An error that cannot go on would end its
    // operation without a word that way: it is told as every refusal.
    return error.canDefault && ((error.genCode == eg::OPEN && ISINUSEELSEWHERE(error)) || error.genCode == eg::APPENDLOCK);
}
} // namespace

namespace {
// The error's fields, one line each, as the box and the report show them.
QStringList errorFields(const ErrorObject& error)
{
    QStringList lines;
    lines << QStringLiteral("Subsystem: %1").arg(error.subSystem);
    const QString name = genCodeName(error.genCode);
    lines << (name.isEmpty() ? QStringLiteral("Fehlerklasse: %1").arg(error.genCode)
                             : QStringLiteral("Fehlerklasse: %1 (%2)").arg(error.genCode).arg(name));
    if (error.subCode != 0)
        lines << QStringLiteral("Fehlercode: %1").arg(error.subCode);
    if (error.osCode != 0)
        lines << QStringLiteral("Betriebssystem-Fehler: %1").arg(error.osCode);
    lines << QStringLiteral("Beschreibung: %1").arg(error.description);
    if (!error.fileName.isEmpty())
        lines << QStringLiteral("Datei: %1").arg(error.fileName);
    // The command the planner started (the one the error arose in, else the one in force); the
    // step of it that failed.
    const QString command = COMMANDOF(error);
    if (!command.isEmpty())
        lines << QStringLiteral("Vorgang: %1").arg(command);
    if (!error.operation.isEmpty())
        lines << (command.isEmpty() ? QStringLiteral("Vorgang: %1") : QStringLiteral("Schritt: %1")).arg(error.operation);
    if (error.tries > 0)
        lines << QStringLiteral("Versuche: %1").arg(error.tries);
    return lines;
}
} // namespace

QString ERRORTEXT(const ErrorObject& error)
{
    QStringList lines = errorFields(error);
    lines << QString();
    if (error.canRetry && error.canDefault)
        lines << QStringLiteral("Abbrechen beendet den Vorgang, Wiederholen versucht ihn erneut, "
                                "Ignorieren setzt ihn fort.");
    else if (error.canRetry)
        lines << QStringLiteral("Wiederholen versucht den Vorgang erneut, Abbrechen beendet ihn.");
    else if (error.canDefault)
        lines << QStringLiteral("OK setzt den Vorgang fort, Abbrechen beendet ihn.");
    else
        lines << QStringLiteral("Der Vorgang wird abgebrochen.");
    return lines.join(QStringLiteral("\r\n"));
}

QString ERRORLOGFILE()
{
    if (const maker::TS_LOGFILE* log = LOGFILE())
        return log->fileName();
    // Where the log lies with logging on: the directory current at start-up.
    QString directory = WORKDIRECTORY();
    if (gcStartDrive.size() >= 2 && !gcStartDirectory.isEmpty())
        directory = gcStartDrive.left(2) + gcStartDirectory;
    return directory + COMPUTERNAME() + QStringLiteral(".LOG");
}

QString ERRORREPORTFILE()
{
    return SIBLINGPATH(WORKDIRECTORY(), QStringLiteral("USR"), false) + QStringLiteral("FEHLER.TXT");
}

namespace {
// The log's line, with the failing component's own words.
void writeLogLine(QString line, const QString& detail)
{
    if (!detail.isEmpty())
        line += QStringLiteral(" [") + detail + QLatin1Char(']');
    if (LOGFILE()) {
        LOGGING(line);
    } else {
        maker::TS_LOGFILE log(ERRORLOGFILE(), true);
        log.WRITEDATETIME(COMPUTERNAME() + QLatin1Char('\t') + line);
    }
}

// What the other workstation did or holds, "Datei an einem anderen Arbeitsplatz gesperrt"; the
// file; and in brackets the planner's command, the step that met it and how long it waited.
QString refusalLine(const QString& what, const QString& fileName, const QString& command, const QString& step,
                    const QString& waited)
{
    QString line = what;
    if (!fileName.isEmpty())
        line += QStringLiteral(": ") + SHOWNFILENAME(fileName);
    QStringList how;
    if (!command.isEmpty())
        how << QStringLiteral("Vorgang: ") + command;
    if (!step.isEmpty())
        how << (command.isEmpty() ? QStringLiteral("Vorgang: ") : QStringLiteral("Schritt: ")) + step;
    if (!waited.isEmpty())
        how << QStringLiteral("gewartet ") + waited;
    if (!how.isEmpty())
        line += QStringLiteral(" (") + how.join(QStringLiteral(", ")) + QLatin1Char(')');
    return line;
}

QString refusalWhat(const ErrorObject& error)
{
    QString record = error.record > 0 ? QStringLiteral("Datensatz %1").arg(error.record) : QStringLiteral("Datensatz");
    if (!error.recordName.isEmpty())
        record += QStringLiteral(" (") + error.recordName + QLatin1Char(')');
    if (ISLOCKERROR(error))
        return (error.record > 0 || !error.recordName.isEmpty() ? record : QStringLiteral("Datei"))
            + QStringLiteral(" an einem anderen Arbeitsplatz gesperrt");
    if (ISINUSEELSEWHERE(error))
        return QStringLiteral("Tabelle an einem anderen Arbeitsplatz benutzt");
    return record + QStringLiteral(" an einem anderen Arbeitsplatz gelöscht");
}
} // namespace

void ERRORLOG(const QString& line)
{
    if (gcDBKPath.isEmpty())
        return;
    writeLogLine(line, QString());
}

void REPORTREFUSAL(const QString& what, const QString& fileName, const QString& step)
{
    ERRORLOG(refusalLine(what, fileName, CURRENTCOMMAND(), step, QString()));
}

void REPORTERROR(const ErrorObject& error)
{
    if (gcDBKPath.isEmpty())
        return;
    // Another workstation holding a file, using a table or having deleted a record is no fault of
    // the program: the log says what happened, and the report for support gets nothing. The log
    // is written even while logging is off.
    if (ISREFUSAL(error)) {
        const QString waited = ISLOCKERROR(error) ? WAITEDTEXT(error) : QString();
        writeLogLine(refusalLine(refusalWhat(error), error.fileName, COMMANDOF(error), error.operation, waited), error.detail);
        return;
    }
    const QStringList fields = errorFields(error);
    const QString heading = ERRORHEADING(error);
    writeLogLine(heading + QStringLiteral(": ") + fields.join(QStringLiteral(", ")), error.detail);

    const QString report = ERRORREPORTFILE();
    vfs::makePath(vfs::directoryOf(report));
    maker::TS_LOGFILE file(report, true);
    QString version = GETVERSION();
    file.WRITEDATETIME(QStringLiteral("---- %1 auf %2, %3%4 ----")
                           .arg(heading, COMPUTERNAME(), kProductTitle,
                                version.isEmpty() ? QString() : QLatin1Char(' ') + version));
    for (const QString& field : fields)
        file.WRITEDATETIME(field);
    if (!error.detail.isEmpty())
        file.WRITEDATETIME(QStringLiteral("Originalmeldung: ") + error.detail);
}

bool ISSYSTEMREFUSAL(const ErrorObject& error)
{
    switch (error.genCode) {
    case eg::CREATE:
    case eg::OPEN:
    case eg::CLOSE:
    case eg::READ:
    case eg::WRITE: return refusedBySystem(error.osCode);
    default: return false;
    }
}

QString ERRORHEADING(const ErrorObject& error)
{
    const QString name = ISSYSTEMREFUSAL(error) ? genCodeName(error.genCode) : QString();
    return name.isEmpty() ? QStringLiteral("Programmfehler") : name;
}

ErrorAnswer STANDARDERRORHANDLER(const ErrorObject& error)
{
    REPORTERROR(error);
    if (isTableSharingError(error)) {
        setNetErr(true);
        return ErrorAnswer::Default;
    }
    // Another workstation's lock is no fault of the program: the box of the program's lock boxes,
    // with the words of the action that met it; the operation ends.
    if (ISREFUSAL(error)) {
        SHOWLOCKEDERROR(error);
        return ErrorAnswer::Abort;
    }
    // A table error that ends an action with its words in place (a save that cannot write) is
    // said in the action's box: what was not done, why and the file. It is a fault all the same:
    // the report above has it.
    if (ISTABLEERROR(error) && !error.canRetry && !error.canDefault && SHOWACTIONERROR(error))
        return ErrorAnswer::Abort;
    const QString title = ERRORHEADING(error);
    const QString text = ERRORTEXT(error);
    if (error.canRetry && error.canDefault) {
        switch (ui::messageBox(nullptr, title, text, ui::mb::ABORTRETRYIGNORE | ui::mb::ICONSTOP)) {
        case ui::id::RETRY: return ErrorAnswer::Retry;
        case ui::id::IGNORE: return ErrorAnswer::Default;
        default: return ErrorAnswer::Abort;
        }
    }
    if (error.canRetry) {
        return ui::messageBox(nullptr, title, text, ui::mb::RETRYCANCEL | ui::mb::ICONSTOP)
                       == ui::id::RETRY
                   ? ErrorAnswer::Retry
                   : ErrorAnswer::Abort;
    }
    if (error.canDefault) {
        return ui::messageBox(nullptr, title, text, ui::mb::OKCANCEL | ui::mb::ICONSTOP) == ui::id::OK
                   ? ErrorAnswer::Default
                   : ErrorAnswer::Abort;
    }
    ui::messageBox(nullptr, title, text, ui::mb::OK | ui::mb::ICONSTOP);
    return ErrorAnswer::Abort;
}

ErrorAnswer OLEERROR(const ErrorObject& error)
{
    // The handler to hand the rest to is read afresh on every call.
    const ErrorHandler standard = BSTDERROR();

    if (error.subSystem == kSubsystemAutomation)
        breakOut(error);

    if (error.subSystem == kSubsystemAutoCAD) {
        ui::warningBox(nullptr, QStringLiteral("Systemmeldung"), error.description);
        breakOut(error);
    }

    const QString upper = error.subSystem.toUpper();
    if (upper == QLatin1String("DWGTHU~") || upper == QLatin1String("DWGTHUMBNAIL")) {
        ui::warningBox(nullptr, QStringLiteral("Systemmeldung"),
                       QStringLiteral("Ungültiges Dateiformat\r\nIch kann die Voransicht nicht anzeigen!"));
        breakOut(error);
    }

    if (error.subSystem == kSubsystemBase && error.genCode == eg::OPEN) {
        REPORTERROR(error);
        ui::messageBox(nullptr, QStringLiteral("Fehler"),
                       QStringLiteral("Ich konnte die Datei ") + error.fileName
                           + QStringLiteral(" nicht öffnen!"),
                       ui::mb::OK | ui::mb::ICONSTOP);
        breakOut(error);
    }

    ui::beep(ui::BeepKind::Error);
    return standard(error);
}

void SAVESTANDARDERRORHANDLER()
{
    g_bstdError = errorHandler();
    maker::SetGlobal(kBstdError, QVariant::fromValue(g_bstdError));
}

void INSTALLOLEERROR()
{
    setErrorHandler(ErrorHandler(&OLEERROR));
}

namespace {
// OLEERROR kept as its own fallback would hand errors to itself for ever.
bool usable(const ErrorHandler& h)
{
    using Fn = ErrorAnswer (*)(const ErrorObject&);
    if (!h)
        return false;
    const Fn* fn = h.target<Fn>();
    return !(fn && *fn == &OLEERROR);
}
} // namespace

ErrorHandler BSTDERROR()
{
    const QVariant stored = maker::GetGlobal(kBstdError);
    if (stored.metaType() == QMetaType::fromType<ErrorHandler>()) {
        ErrorHandler h = stored.value<ErrorHandler>();
        if (usable(h))
            return h;
    }
    if (usable(g_bstdError))
        return g_bstdError;
    return ErrorHandler(&STANDARDERRORHANDLER);
}

} // namespace orbi::core
