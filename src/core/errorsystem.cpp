#include "core/errorsystem.h"

#include "core/oleerror.h"
#include "platform/uicore/command.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

namespace orbi::core {

namespace {
ErrorHandler& slot()
{
    static ErrorHandler handler;
    return handler;
}
int g_depth = 0;
bool g_netErr = false;
} // namespace

ErrorBreak::ErrorBreak(ErrorObject error)
    : m_error(std::move(error))
    , m_what((m_error.subSystem + QStringLiteral(": ") + m_error.description).toUtf8())
{
}

ErrorHandler errorHandler()
{
    if (!slot())
        return ErrorHandler(&STANDARDERRORHANDLER);
    return slot();
}

ErrorHandler setErrorHandler(ErrorHandler handler)
{
    ErrorHandler previous = errorHandler();
    slot() = std::move(handler);
    return previous;
}

ErrorHandlerScope::ErrorHandlerScope(ErrorHandler handler)
    : m_previous(setErrorHandler(std::move(handler)))
{
}

ErrorHandlerScope::~ErrorHandlerScope()
{
    setErrorHandler(std::move(m_previous));
}

ErrorAnswer raiseError(const ErrorObject& error)
{
    const ErrorHandler handler = errorHandler();
    const ErrorAnswer answer = handler(error);
    // An answer the error does not allow cannot be followed: the operation ends.
    if ((answer == ErrorAnswer::Retry && !error.canRetry)
        || (answer == ErrorAnswer::Default && !error.canDefault) || answer == ErrorAnswer::Abort)
        breakOut(error);
    return answer;
}

void breakOut(const ErrorObject& error)
{
    throw ErrorBreak(error);
}

namespace {

// The sentence of an error class, for a fault the engine's text tells no more about.
QString classSentence(int genCode)
{
    switch (genCode) {
    case eg::ARG: return QStringLiteral("Ein Tabellenvorgang wurde mit einem ungültigen Wert aufgerufen.");
    case eg::SYNTAX: return QStringLiteral("Ein Ausdruck der Tabelle enthält einen Syntaxfehler.");
    case eg::NOFUNC: return QStringLiteral("Ein Ausdruck der Tabelle enthält eine unbekannte Funktion.");
    case eg::NOVAR: return QStringLiteral("Ein Feld ist in der Tabelle nicht vorhanden.");
    case eg::CREATE: return QStringLiteral("Die Datei kann nicht angelegt werden.");
    case eg::OPEN: return QStringLiteral("Die Datei kann nicht geöffnet werden.");
    case eg::CLOSE: return QStringLiteral("Die Datei kann nicht geschlossen werden.");
    case eg::READ: return QStringLiteral("Die Datei kann nicht gelesen werden.");
    case eg::WRITE: return QStringLiteral("Die Datei kann nicht geschrieben werden.");
    case eg::UNSUPPORTED: return QStringLiteral("Dieser Vorgang ist mit der Tabelle nicht möglich.");
    case eg::LIMIT: return QStringLiteral("Eine Grenze der Tabelle ist überschritten.");
    case eg::CORRUPTION: return QStringLiteral("Die Datei ist beschädigt.");
    case eg::DATATYPE: return QStringLiteral("Ein Wert hat nicht den Datentyp, den die Tabelle erwartet.");
    case eg::DATAWIDTH: return QStringLiteral("Ein Wert passt nicht in sein Feld.");
    case eg::NOTABLE: return QStringLiteral("Es ist keine Tabelle geöffnet.");
    case eg::NOORDER: return QStringLiteral("Die Sortierfolge ist nicht vorhanden.");
    case eg::SHARED: return QStringLiteral("Der Vorgang braucht die Tabelle für sich allein (exklusiv).");
    case eg::UNLOCKED: return QStringLiteral("Der Satz ist nicht gesperrt.");
    case eg::READONLY: return QStringLiteral("Die Datei ist schreibgeschützt.");
    case eg::APPENDLOCK: return QStringLiteral("An die Tabelle kann gerade nicht angefügt werden.");
    case eg::LOCK: return QStringLiteral("Die Sperre kann nicht gesetzt werden.");
    default: return QStringLiteral("Bei der Arbeit mit der Tabelle ist ein Fehler aufgetreten.");
    }
}

// The system's reason in the user's words; empty when it adds nothing a user could act on.
QString systemReason(int osCode)
{
    if (ISMEDIUMGONE(osCode))
        return QStringLiteral("der Datenträger ist nicht mehr erreichbar");
    switch (osCode) {
    case ENOENT: return QStringLiteral("Datei oder Ordner nicht vorhanden");
    case EACCES:
    case EPERM: return QStringLiteral("keine Berechtigung");
    case EWOULDBLOCK: return QStringLiteral("von einem anderen Arbeitsplatz belegt");
    case EISDIR: return QStringLiteral("der Name bezeichnet einen Ordner");
    case ENOTDIR: return QStringLiteral("ein Teil des Pfades ist kein Ordner");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("der Datenträger ist voll");
    case EROFS: return QStringLiteral("der Datenträger ist schreibgeschützt");
    case EIO: return QStringLiteral("Ein-/Ausgabefehler des Datenträgers");
    case EMFILE:
    case ENFILE: return QStringLiteral("zu viele offene Dateien");
    // A file size limit (of the file system or the process) is no full disk: the disk may have
    // room, the file may not grow.
    case EFBIG: return QStringLiteral("die Datei wird zu groß");
    case ENAMETOOLONG: return QStringLiteral("der Name ist zu lang");
    case ETIMEDOUT: return QStringLiteral("der Datenträger antwortet nicht");
    case EBUSY: return QStringLiteral("die Datei ist belegt");
    case ENOLCK: return QStringLiteral("das System hat keine Sperren mehr frei");
    case ENOMEM: return QStringLiteral("zu wenig Arbeitsspeicher");
    default: return {};
    }
}

// The engine's phrases that carry more than their error class: its text (matched whole) and the
// German sentence, %1... taking the names the text carries.
struct KnownPhrase {
    QRegularExpression text;
    QString german;
};

const std::vector<KnownPhrase>& knownPhrases()
{
    static const std::vector<KnownPhrase> phrases = [] {
        const auto phrase = [](const char* pattern, const char* german) {
            return KnownPhrase{QRegularExpression(QLatin1Char('^') + QString::fromUtf8(pattern) + QLatin1Char('$')),
                               QString::fromUtf8(german)};
        };
        return std::vector<KnownPhrase>{
            phrase(R"re(Order (\S+) does not exist)re", "Die Sortierfolge %1 ist nicht vorhanden."),
            phrase(R"re(The order (\S+) is missing)re", "Die Sortierfolge %1 ist nicht vorhanden."),
            phrase(R"re(Seek without a controlling order)re", "Suchen ist ohne eingestellte Sortierfolge nicht möglich."),
            phrase(R"re(Unknown field (\S+) in expression "(.*)")re", "Das Feld %1 im Ausdruck \"%2\" ist nicht vorhanden."),
            phrase(R"re(Unknown field (\S+))re", "Das Feld %1 ist in der Tabelle nicht vorhanden."),
            phrase(R"re(Unknown function (\S+) in expression "(.*)")re", "Die Funktion %1 im Ausdruck \"%2\" ist unbekannt."),
            phrase(R"re(Syntax error in expression "(.*)" at position (\d+).*)re",
                   "Der Ausdruck \"%1\" enthält an Stelle %2 einen Syntaxfehler."),
            phrase(R"re(Record (\d+) is not locked)re", "Der Satz %1 ist nicht gesperrt."),
            phrase(R"re(Append lock failed: record (\d+) is locked)re",
                   "An die Tabelle kann nicht angefügt werden: Der Satz %1 ist gesperrt."),
            phrase(R"re(Open error: the table is open exclusively elsewhere)re",
                   "Die Tabelle ist an einem anderen Arbeitsplatz exklusiv geöffnet."),
            phrase(R"re(Open error: the table is in use elsewhere)re", "Die Tabelle wird an einem anderen Arbeitsplatz benutzt."),
            phrase(R"re(Open error: the drive is not mapped)re", "Das Laufwerk der Datei ist nicht zugeordnet."),
            phrase(R"re(The table has no memo file)re", "Die Memodatei der Tabelle (.FPT, .DBT) fehlt."),
            phrase(R"re(The table is open read-only)re", "Die Tabelle ist nur zum Lesen geöffnet."),
            phrase(R"re(Create error: the folder does not exist)re", "Der Ordner für die Datei ist nicht vorhanden."),
            phrase(R"re(Create error: the table is in use)re", "Die Tabelle wird gerade benutzt und kann nicht neu angelegt werden."),
            phrase(R"re(Table is full)re", "Die Tabelle ist voll."),
            phrase(R"re(Index file is full)re", "Die Indexdatei ist voll."),
            phrase(R"re(Memo file full)re", "Die Memodatei ist voll."),
            phrase(R"re(Corruption detected: .*)re", "Die Datei ist beschädigt."),
        };
    }();
    return phrases;
}

} // namespace

bool ISMEDIUMGONE(int osCode)
{
    switch (osCode) {
    case ESTALE:
    case ENOTCONN:
    case ECONNRESET:
    case ECONNABORTED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENXIO:
    case ENODEV: return true;
    default: return false;
    }
}

namespace {
// Whether a folder's name is one of those a new file is built in before it is moved to its place
// beside it: the table engine's (".xbase-<process>-<n>"), the table servers' (".table-...") and
// the profile update's (".profilupdate").
bool isBuildFolder(QStringView name)
{
    return name.startsWith(QLatin1String(".xbase-")) || name.startsWith(QLatin1String(".table-"))
        || name == QLatin1String(".profilupdate");
}

// The name without the ending a file has while it is written beside its place
// ("OPNT0001.BA1.tmp-<process>-<n>").
QStringView withoutTempEnding(QStringView name)
{
    const qsizetype at = name.lastIndexOf(QLatin1String(".tmp-"));
    if (at <= 0)
        return name;
    const QStringView rest = name.mid(at + 5);
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    const auto digits = [](QStringView v) {
        return !v.isEmpty() && std::all_of(v.begin(), v.end(), [](QChar c) { return c.isDigit(); });
    };
    return dash > 0 && digits(rest.left(dash)) && digits(rest.mid(dash + 1)) ? name.left(at) : name;
}
} // namespace

QString SHOWNFILENAME(const QString& fileName)
{
    if (!fileName.startsWith(QLatin1Char('/')))
        return fileName;
    // Files no planner knows are named as the file they become or belong to; the log's detail
    // keeps the file itself. The engine notes a table's changes in a hidden file beside it
    // (".OPNT.DBF.intents"): a failure there is the table's. A file that is being written in a
    // build folder beside its place, or under a temporary name there, is the file at its place.
    QString folder = fileName.left(fileName.lastIndexOf(QLatin1Char('/')));
    QString name = fileName.mid(folder.size() + 1);
    for (qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
         slash > 0 && isBuildFolder(QStringView(folder).mid(slash + 1)); slash = folder.lastIndexOf(QLatin1Char('/')))
        folder.truncate(slash);
    static const QString kIntents = QStringLiteral(".intents");
    if (name.size() > kIntents.size() + 1 && name.startsWith(QLatin1Char('.')) && name.endsWith(kIntents))
        name = name.mid(1, name.size() - 1 - kIntents.size());
    const QString host = folder + QLatin1Char('/') + withoutTempEnding(name).toString();
    return vfs::toVirtual(host).value_or(host);
}

QString TABLEERRORTEXT(const xbase::Error& error)
{
    for (const KnownPhrase& known : knownPhrases()) {
        const QRegularExpressionMatch m = known.text.match(error.description());
        if (!m.hasMatch())
            continue;
        // One pass over the sentence, so that a name holding "%2" stays a name.
        QString sentence;
        const QString& german = known.german;
        for (qsizetype i = 0; i < german.size(); ++i) {
            const QChar c = german.at(i);
            if (c == QLatin1Char('%') && i + 1 < german.size() && german.at(i + 1).isDigit()) {
                sentence += m.captured(german.at(++i).digitValue());
                continue;
            }
            sentence += c;
        }
        return sentence;
    }
    QString sentence = classSentence(error.genCode());
    const QString reason = systemReason(error.osCode());
    if (!reason.isEmpty()) {
        sentence.chop(1); // the full stop goes behind the reason
        sentence += QStringLiteral(" (%1).").arg(reason);
    }
    return sentence;
}

ErrorObject tableErrorObject(const xbase::Error& error, const QString& driver, const QString& operation)
{
    ErrorObject e;
    e.subSystem = driver;
    e.genCode = error.genCode();
    e.osCode = error.osCode();
    e.description = TABLEERRORTEXT(error);
    e.detail = error.message();
    e.fileName = SHOWNFILENAME(error.fileName());
    e.operation = operation;
    e.record = static_cast<int>(error.record());
    // The engine and the table servers say how long a lock was waited for in their words
    // ("... (waited 2.0 s)"), measured where the wait ran out.
    static const QRegularExpression waited(QStringLiteral("\\(waited (\\d+(?:\\.\\d+)?) s\\)"));
    if (const QRegularExpressionMatch m = waited.match(error.description()); m.hasMatch())
        e.waitedMs = qRound(m.captured(1).toDouble() * 1000.0);
    e.command = ui::currentCommand();
    return e;
}

bool ISTABLEERROR(const ErrorObject& error)
{
    return error.subSystem == QLatin1String("DBFCDX") || error.subSystem == QLatin1String("DBFNTX");
}

void RAISETABLEERROR(const xbase::Error& error, const QString& operation)
{
    raiseError(tableErrorObject(error, QStringLiteral("DBFCDX"), operation));
}

ErrorAnswer breakingHandler(const ErrorObject& error)
{
    breakOut(error);
}

int recoveryDepth()
{
    return g_depth;
}

namespace detail {
RecoveryDepth::RecoveryDepth()
{
    ++g_depth;
}

RecoveryDepth::~RecoveryDepth()
{
    leave();
}

void RecoveryDepth::leave()
{
    if (m_active) {
        m_active = false;
        --g_depth;
    }
}
} // namespace detail

bool NETERR()
{
    return g_netErr;
}

void setNetErr(bool value)
{
    g_netErr = value;
}

} // namespace orbi::core
