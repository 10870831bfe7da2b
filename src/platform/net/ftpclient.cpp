/*
 * Talks FTP, with or without TLS, through one libcurl easy handle in one multi handle, and turns
 * directory listings into entries. An operation builds a URL, resets the handle with prepare() and
 * repeats step() until the transfer ends, the deadline passes or the event pump cancels, while
 * onWrite and onHeader store what arrives in the shared Impl. connect() has to succeed before a
 * directory can be changed or listed or a file opened, and an open file has to be closed before
 * the next of these. read() drives a download on demand, and onWrite pauses it while too much lies
 * unread. Failures are kept as a code and a German text for the caller to fetch.
 */
#include "platform/net/ftpclient.h"

#include "platform/text/cp1252.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace orbi::net {

namespace {

// How much of a download may wait unread before the transfer is paused.
constexpr qsizetype kHighWater = 1 << 20;
// A listing larger than this is refused rather than held in memory.
constexpr qsizetype kMaxListing = 64 << 20;
// One wait for the network before the event pump runs again.
constexpr int kSliceMs = 50;

void globalInit()
{
    // libcurl wants its global set-up done before other use, and the constructor of each client
    // comes through here, so the flag lets the first one do it while clients made at the same time
    // on other threads wait.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString decodeName(QByteArrayView bytes)
{
    // Decided for each text on its own, as one listing may mix encodings. A lone byte 0xC4
    // followed by an ASCII letter is not valid UTF-8 and so reads as Ä from Windows-1252.
    return text::isValidUtf8(bytes) ? QString::fromUtf8(bytes) : text::fromCp1252(bytes);
}

int mapCurlError(CURLcode code)
{
    // step() reports its own stops in libcurl's codes, so CURLE_OPERATION_TIMEDOUT may also mean
    // the deadline and CURLE_ABORTED_BY_CALLBACK the event pump.
    switch (code) {
    case CURLE_OK:
        return error::None;
    case CURLE_COULDNT_RESOLVE_HOST:
        return error::NameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return error::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return error::Timeout;
    case CURLE_LOGIN_DENIED:
        return error::LoginFailure;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return error::InvalidUrl;
    case CURLE_ABORTED_BY_CALLBACK:
        return error::OperationCancelled;
    case CURLE_PEER_FAILED_VERIFICATION:
        return error::InvalidCa;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
        return error::SecurityChannelError;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return error::ConnectionAborted;
    case CURLE_SEND_ERROR:
        return error::ConnectionReset;
    // Codes in this group count as a refusal in isServerRefusal(), so adding one here also makes
    // setCurlError() show the server's last reply instead of libcurl's own message.
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_QUOTE_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        return error::ExtendedError;
    case CURLE_OUT_OF_MEMORY:
        return error::OutOfHandles;
    default:
        return error::InternalError;
    }
}

// Tells whether the server's own words explain the failure best. A denied login has its own error
// code and therefore needs the second test.
bool isServerRefusal(CURLcode code) { return mapCurlError(code) == error::ExtendedError || code == CURLE_LOGIN_DENIED; }

QByteArray encodeSegment(const QString& segment) { return QUrl::toPercentEncoding(segment); }

} // namespace

QString errorMessage(int code)
{
    switch (code) {
    case error::OutOfHandles:
        return QStringLiteral("Es sind keine weiteren Handles verfügbar.");
    case error::Timeout:
        return QStringLiteral("Das Zeitlimit für den Vorgang wurde überschritten.");
    case error::ExtendedError:
        return QStringLiteral("Der Server hat einen erweiterten Fehler zurückgegeben.");
    case error::InternalError:
        return QStringLiteral("Ein interner Fehler ist aufgetreten.");
    case error::InvalidUrl:
        return QStringLiteral("Die Serveradresse ist ungültig.");
    case error::NameNotResolved:
        return QStringLiteral("Der Servername oder die Serveradresse konnte nicht aufgelöst werden.");
    case error::LoginFailure:
        return QStringLiteral("Die Anmeldung am Server ist fehlgeschlagen.");
    case error::OperationCancelled:
        return QStringLiteral("Der Vorgang wurde abgebrochen.");
    case error::IncorrectHandleState:
        return QStringLiteral("Der Vorgang ist im aktuellen Zustand der Verbindung nicht möglich.");
    case error::CannotConnect:
        return QStringLiteral("Es konnte keine Verbindung mit dem Server hergestellt werden.");
    case error::ConnectionAborted:
        return QStringLiteral("Die Verbindung mit dem Server wurde beendet.");
    case error::ConnectionReset:
        return QStringLiteral("Die Verbindung mit dem Server wurde zurückgesetzt.");
    case error::InvalidCa:
        return QStringLiteral("Das Zertifikat des Servers ist nicht vertrauenswürdig.");
    case error::SecurityChannelError:
        return QStringLiteral("Beim Aufbau der gesicherten Verbindung ist ein Fehler aufgetreten.");
    case error::FtpTransferInProgress:
        return QStringLiteral("Der Vorgang ist nicht möglich, solange eine Übertragung läuft.");
    case error::FtpDropped:
        return QStringLiteral("Die FTP-Übertragung wurde abgebrochen.");
    default:
        // The empty string marks a code without a text; setError() then writes "Internet Error"
        // and the number.
        return QString();
    }
}

// ---- listings -------------------------------------------------------------------------------------

namespace {

QString attributesOf(bool isDirectory, bool readOnly, const QString& name)
{
    // The letters come in a fixed order: D or A, then R, then H for a leading dot. A read-only
    // directory named .cache gives "DRH".
    QString a = isDirectory ? QStringLiteral("D") : QStringLiteral("A");
    if (readOnly)
        a += QLatin1Char('R');
    if (name.startsWith(QLatin1Char('.')))
        a += QLatin1Char('H');
    return a;
}

bool isDotEntry(const QString& name) { return name == QLatin1String(".") || name == QLatin1String(".."); }

std::optional<FtpEntry> parseMlsdLine(QByteArrayView line)
{
    // facts, one blank, the name (which may hold blanks and semicolons)
    const qsizetype blank = line.indexOf(' ');
    // The first blank ends the facts, so "type=file;size=12; a b;c.txt" gives the name "a
    // b;c.txt". A line without a blank has no name and is dropped.
    if (blank < 0)
        return std::nullopt;
    FtpEntry e;
    e.name = decodeName(line.sliced(blank + 1));
    if (e.name.isEmpty() || isDotEntry(e.name))
        return std::nullopt;
    QString type;
    QString perm;
    bool havePerm = false;
    for (const QByteArray& fact : line.first(blank).toByteArray().split(';')) {
        const qsizetype eq = fact.indexOf('=');
        // Skips the empty piece after the last semicolon as well as facts without a key or without
        // an equals sign.
        if (eq <= 0)
            continue;
        const QByteArray key = fact.first(eq).toLower();
        const QByteArray value = fact.sliced(eq + 1);
        if (key == "type") {
            type = QString::fromLatin1(value).toLower();
        } else if (key == "size") {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            // A size that is no number or is negative leaves the entry's size as it was, and the
            // entry is still listed.
            if (ok && size >= 0)
                e.size = size;
        } else if (key == "modify" && value.size() >= 14) {
            // The value is YYYYMMDDHHMMSS in UTC, perhaps with a fraction, which is ignored:
            // "20240305093000.123" gives 5 March 2024, 09:30:00. Date and time are converted
            // together, because the local date can differ from the UTC one.
            const QDate date = QDate::fromString(QString::fromLatin1(value.first(8)), QStringLiteral("yyyyMMdd"));
            const QTime time = QTime::fromString(QString::fromLatin1(value.sliced(8, 6)), QStringLiteral("HHmmss"));
            if (date.isValid() && time.isValid()) {
                const QDateTime local = QDateTime(date, time, Qt::UTC).toLocalTime();
                e.date = local.date();
                e.time = local.time();
            }
        } else if (key == "perm") {
            perm = QString::fromLatin1(value).toLower();
            havePerm = true;
        }
    }
    // These two stand for the listed directory itself and its parent, under whatever name the
    // server gives them, so the test for dot names alone would not catch them.
    if (type == QLatin1String("cdir") || type == QLatin1String("pdir"))
        return std::nullopt;
    e.isDirectory = type == QLatin1String("dir");
    bool readOnly = false;
    // Without a perm fact nothing is known and the entry counts as writable. A directory is
    // read-only when neither creating files (c) nor making directories (m) is allowed, a file when
    // neither storing (w) nor appending (a) is; "perm=r" on a file therefore gives R.
    if (havePerm)
        readOnly = e.isDirectory ? !perm.contains(QLatin1Char('c')) && !perm.contains(QLatin1Char('m'))
                                 : !perm.contains(QLatin1Char('w')) && !perm.contains(QLatin1Char('a'));
    e.attributes = attributesOf(e.isDirectory, readOnly, e.name);
    return e;
}

int monthOf(QStringView name)
{
    // The names are fixed in English, independent of the locale. An unknown name gives 0, which
    // makes the QDate built from it invalid but keeps the entry.
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i) {
        if (name.compare(QLatin1String(months[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

std::optional<FtpEntry> parseListLine(const QString& line, const QDate& today)
{
    // Groups: type, nine permission letters, size, month, day, year or time, name. The \S* after
    // the permissions takes a trailing mark such as "+", the group column may be absent, and just
    // one blank is eaten before the name, so further leading blanks stay part of it.
    static const QRegularExpression unixLine(QStringLiteral(
        R"(^([-dlbcps])(\S{9})\S*\s+\d+\s+\S+\s+(?:\S+\s+)?(\d+)\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{1,2}:\d{2}|\d{4})\s(.+)$)"));
    // Groups: month, day, year, hour, minute, AM or PM, <DIR> or size, name. "03-05-24  02:15PM
    // <DIR>  pub" is 5 March 2024, 14:15, the directory pub.
    static const QRegularExpression dosLine(QStringLiteral(
        R"(^(\d{2})-(\d{2})-(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+(<DIR>|\d+)\s+(.+)$)"));

    FtpEntry e;
    if (const QRegularExpressionMatch m = unixLine.match(line); m.hasMatch()) {
        const QChar kind = m.captured(1).at(0);
        e.isDirectory = kind == QLatin1Char('d');
        e.name = m.captured(7);
        // A link is listed as "name -> target" and only the name is wanted. Links count as files
        // here, since only the type d makes a directory.
        if (kind == QLatin1Char('l')) {
            const qsizetype arrow = e.name.indexOf(QLatin1String(" -> "));
            if (arrow > 0)
                e.name.truncate(arrow);
        }
        e.size = m.captured(3).toLongLong();
        const int month = monthOf(m.captured(4));
        const int day = m.captured(5).toInt();
        const QString yearOrTime = m.captured(6);
        if (yearOrTime.contains(QLatin1Char(':'))) {
            // Padding turns "9:05" into "09:05", as the format wants two digits. The time is taken
            // as the server shows it, without the conversion from UTC that MLSD lines get.
            e.time = QTime::fromString(yearOrTime.rightJustified(5, QLatin1Char('0')), QStringLiteral("HH:mm"));
            // The current year is tried first. With today at 10 January 2024, "Dec 24 18:00" would
            // be 24 December 2024 and is moved to 2023. One day of tolerance keeps an entry dated
            // tomorrow, as a server in a time zone further ahead can show, in this year.
            QDate d(today.year(), month, day);
            // A listing without a year shows the last twelve months.
            if (d.isValid() && d > today.addDays(1))
                d = QDate(today.year() - 1, month, day);
            e.date = d;
        } else {
            e.date = QDate(yearOrTime.toInt(), month, day);
            e.time = QTime(0, 0);
        }
        // Index 1 of the nine letters is the owner's write permission: "rw-r--r--" is writable,
        // "r--r--r--" is read-only. Group and others are not looked at.
        const bool readOnly = m.captured(2).at(1) != QLatin1Char('w');
        if (isDotEntry(e.name) || e.name.isEmpty())
            return std::nullopt;
        e.attributes = attributesOf(e.isDirectory, readOnly, e.name);
        return e;
    }
    if (const QRegularExpressionMatch m = dosLine.match(line); m.hasMatch()) {
        // Two digits below 70 belong to the 2000s, the others to the 1900s: 24 is 2024 and 99 is
        // 1999. Four digits are taken as they are.
        int year = m.captured(3).toInt();
        if (m.captured(3).size() == 2)
            year += year < 70 ? 2000 : 1900;
        e.date = QDate(year, m.captured(1).toInt(), m.captured(2).toInt());
        // In the twelve-hour clock 12 AM is hour 0 and 12 PM stays 12, while 2 PM becomes 14.
        // Without AM or PM the hour is already in the 24-hour form.
        int hour = m.captured(4).toInt();
        const QString ampm = m.captured(6).toUpper();
        if (ampm == QLatin1String("PM") && hour < 12)
            hour += 12;
        else if (ampm == QLatin1String("AM") && hour == 12)
            hour = 0;
        e.time = QTime(hour, m.captured(5).toInt());
        e.isDirectory = m.captured(7) == QLatin1String("<DIR>");
        e.size = e.isDirectory ? 0 : m.captured(7).toLongLong();
        e.name = m.captured(8);
        if (isDotEntry(e.name) || e.name.isEmpty())
            return std::nullopt;
        // This format carries no permissions, so such an entry never gets the R.
        e.attributes = attributesOf(e.isDirectory, false, e.name);
        return e;
    }
    // Lines that match neither form, such as the "total 12" at the head of a Unix listing, are no
    // entries, and parseListing() passes over them.
    return std::nullopt;
}

} // namespace

QList<FtpEntry> parseListing(const QByteArray& listing, bool mlsd, const QDate& today)
{
    QList<FtpEntry> entries;
    for (QByteArray line : listing.split('\n')) {
        // Only line ends are cut, not blanks, because a file name may end in a blank.
        while (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // MLSD lines go in as bytes and only the name is decoded, while a classic line is decoded
        // whole before the patterns see it.
        const std::optional<FtpEntry> e = mlsd ? parseMlsdLine(line) : parseListLine(decodeName(line), today);
        if (e)
            entries << *e;
    }
    return entries;
}

std::optional<HostPort> parseHostPort(const QString& input, int defaultPort)
{
    QString text = input.trimmed();
    if (text.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        text.remove(0, 6);
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    // Runs after the scheme and one closing slash are gone, so a slash found now means a path, and
    // an @ means credentials; both refuse the input, as do blanks and control characters.
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\@?#%\"'<>`{}|^").contains(c))
            return std::nullopt;
    }
    HostPort hp;
    hp.port = defaultPort;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        // Refuses a missing bracket (-1) as well as the empty "[]" (1).
        if (close < 2)
            return std::nullopt;
        hp.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            portText = rest.mid(1);
        }
        static const QRegularExpression v6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
        // Checks only which characters occur, not whether they form a proper address.
        if (!v6.match(hp.host).hasMatch())
            return std::nullopt;
    } else if (text.count(QLatin1Char(':')) == 1) {
        // One colon separates host and port; two or more can only be an IPv6 address without
        // brackets, where a port could not be told from the last group.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        hp.host = text.left(colon);
        portText = text.mid(colon + 1);
    } else if (text.count(QLatin1Char(':')) > 1) {
        static const QRegularExpression v6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
        if (!v6.match(text).hasMatch())
            return std::nullopt;
        hp.host = text; // a bare IPv6 address
    } else {
        hp.host = text;
    }
    if (hp.host.isEmpty() || hp.host.contains(QLatin1Char('[')) || hp.host.contains(QLatin1Char(']')))
        return std::nullopt;
    if (!hp.host.contains(QLatin1Char(':'))) {
        // A name or an IPv4 address: letters (also of other scripts), digits, '-', '.', '_'.
        for (const QChar c : hp.host) {
            if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_')))
                return std::nullopt;
        }
    }
    // Null means that no colon was given and the default port stands. "host:" yields an empty but
    // not null text, which fails the pattern and is refused.
    if (!portText.isNull()) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        if (!digits.match(portText).hasMatch())
            return std::nullopt;
        hp.port = portText.toInt();
    }
    // Five digits reach 99999, so the range needs its own test. It covers the default port too.
    if (hp.port < 1 || hp.port > 65535)
        return std::nullopt;
    return hp;
}

// ---- the session ----------------------------------------------------------------------------------

class FtpFile {
public:
    // Bytes before readPos have already been handed out by read(); the rest waits for the caller.
    QByteArray buffer;
    qsizetype readPos = 0;
    // Counts what has arrived from the server, not what the caller has read.
    qint64 received = 0;
    // Size named by the server, or -1 while unknown. The first source to supply it wins: the SIZE
    // reply, the text of the 150 reply or libcurl's content length.
    qint64 total = -1;
    bool started = false; // the server accepted the download (125/150) or data arrived
    bool done = false;
    // Set by onWrite when it asks libcurl to hold the transfer, and cleared by read() just before
    // it resumes it.
    bool paused = false;
    CURLcode result = CURLE_OK;

    qsizetype available() const { return buffer.size() - readPos; }
};

// State of one client. The callbacks get a plain pointer to it and libcurl writes into errbuf, so
// it must stay at one address and outlive the easy handle.
struct FtpClient::Impl {
    QString agent;
    int defaultPort = 21;
    FtpOptions options;
    EventPump pump;
    ProgressHandler progress;
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    // libcurl's connect wait was cut to what remained of the deadline: when it runs out, the
    // deadline has, even where the two clocks part by a millisecond.
    bool connectCutToDeadline = false;
    bool deadlineRanOut = false; // the last error is the deadline's
    // Why the last wait loop stopped early: the deadline (CURLE_OPERATION_TIMEDOUT) or the pump.
    CURLcode stopped = CURLE_OK;
    // libcurl keeps a pointer to this list rather than a copy, so it has to live until the
    // transfer is over or the option is reset.
    curl_slist* prequote = nullptr;

    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool attached = false; // the easy handle is in the multi
    bool busy = false;     // an operation is running (guards re-entry from the event pump)

    QString host;
    int port = 21;
    QByteArray user;
    QByteArray password;
    bool connected = false;
    bool tls = false;

    // Path segments confirmed by the server, relative to the login directory unless cwdAbsolute is
    // set. Each request builds its URL from them anew.
    QStringList cwd;
    bool cwdAbsolute = false;

    int errorCode = 0;
    QString errorText;
    char errbuf[CURL_ERROR_SIZE] = {};
    // Last reply line that begins with a digit, without its line end. In a refusal it supplies the
    // detail of the error text.
    QByteArray lastResponse;

    // Tells onWrite where incoming data belongs; with None it is accepted and thrown away.
    enum class Sink { None, Listing, File };
    Sink sink = Sink::None;
    QByteArray listing;
    bool listingTooLarge = false;
    // The client owns the open file, and callers hold only a plain pointer. While it is set,
    // ready() turns other operations down, as they would need the same easy handle.
    std::unique_ptr<FtpFile> file;

    // ---- callbacks ------------------------------------------------------------------------------
    static size_t onWrite(char* data, size_t size, size_t count, void* user)
    {
        auto* d = static_cast<Impl*>(user);
        const size_t n = size * count;
        switch (d->sink) {
        case Sink::Listing:
            if (d->listing.size() + qsizetype(n) > kMaxListing) {
                d->listingTooLarge = true;
                // Returning less than was offered makes libcurl end the transfer with a write
                // error; the flag lets list() name the real reason.
                return 0;
            }
            d->listing.append(data, qsizetype(n));
            return n;
        case Sink::File: {
            FtpFile* f = d->file.get();
            if (!f)
                return 0;
            // Tested before appending, so the buffer can exceed the limit by one block. On a pause
            // libcurl keeps this block and offers it again later, which is why it must be neither
            // stored nor counted here.
            if (f->available() >= kHighWater) {
                f->paused = true;
                return CURL_WRITEFUNC_PAUSE;
            }
            f->buffer.append(data, qsizetype(n));
            f->received += qint64(n);
            f->started = true;
            curl_off_t length = -1;
            if (f->total < 0 && curl_easy_getinfo(d->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK
                && length >= 0)
                f->total = qint64(length);
            if (d->progress)
                d->progress(f->received, f->total);
            return n;
        }
        case Sink::None:
            break;
        }
        return n;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* d = static_cast<Impl*>(user);
        const size_t n = size * count;
        QByteArray line(data, qsizetype(n));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // In a reply of several lines each numbered line replaces the one before, so the closing
        // line remains.
        if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])))
            d->lastResponse = line;
        // The greeting comes before the answer to AUTH on a connection, so the flag follows the
        // newest connection, also when libcurl has to reconnect between two requests.
        if (line.startsWith("220"))
            d->tls = false; // a new connection greets us
        else if (line.startsWith("234"))
            d->tls = true; // AUTH TLS accepted
        if (d->sink == Sink::File && d->file && line.startsWith("213 ") && d->file->total < 0) {
            // the answer to SIZE
            bool ok = false;
            const qint64 size = line.mid(4).trimmed().toLongLong(&ok);
            if (ok && size >= 0)
                d->file->total = size;
        }
        // Preliminary replies say that the download was accepted. They end the wait in openFile()
        // even before the first byte, which matters for an empty file that will never send one.
        if (d->sink == Sink::File && d->file && (line.startsWith("150") || line.startsWith("125"))) {
            d->file->started = true;
            // "150 Opening BINARY mode data connection for x (1234 bytes)"
            static const QRegularExpression bytes(QStringLiteral(R"(\((\d+) bytes\))"));
            const QRegularExpressionMatch m = bytes.match(QString::fromLatin1(line));
            if (m.hasMatch() && d->file->total < 0)
                d->file->total = m.captured(1).toLongLong();
        }
        return n;
    }

    // ---- helpers -----------------------------------------------------------------------------------
    void clearError()
    {
        errorCode = 0;
        errorText.clear();
    }

    void setError(int code, const QString& detail = QString())
    {
        // The deadline flag is cleared here, so setCurlError() can only set it after this call.
        errorCode = code;
        deadlineRanOut = false;
        QString text = errorMessage(code);
        if (text.isEmpty())
            text = QStringLiteral("Internet Error %1").arg(code);
        if (!detail.isEmpty())
            text += QStringLiteral(" (") + detail + QLatin1Char(')');
        errorText = text;
    }

    void setCurlError(CURLcode code)
    {
        // A timeout is put down to the deadline when that has passed or when it had shortened the
        // connect wait; other timeouts, such as a stalled transfer, get the general text from
        // below.
        if (code == CURLE_OPERATION_TIMEDOUT && (deadline.hasExpired() || connectCutToDeadline)) {
            setError(error::Timeout, QStringLiteral("die Frist für die Verbindung ist abgelaufen"));
            deadlineRanOut = true;
            return;
        }
        QString detail;
        // The detail comes from the server's reply for a refusal, otherwise from libcurl's message
        // for this transfer, and as a last resort from the general text for the code.
        if (isServerRefusal(code) && !lastResponse.isEmpty())
            detail = decodeName(lastResponse);
        else if (errbuf[0])
            detail = QString::fromUtf8(errbuf);
        else
            detail = QString::fromUtf8(curl_easy_strerror(code));
        setError(mapCurlError(code), detail);
    }

    QByteArray baseUrl() const
    {
        // An IPv6 address needs brackets, or its colons would run into the port. Names in other
        // scripts are turned into their ASCII form.
        const QByteArray h = host.contains(QLatin1Char(':')) ? "[" + host.toUtf8() + "]" : QUrl::toAce(host);
        return "ftp://" + h + ":" + QByteArray::number(port) + "/";
    }

    QByteArray pathUrl(const QStringList& segments, bool absolute, bool directory) const
    {
        QByteArray url = baseUrl();
        QList<QByteArray> parts;
        for (const QString& s : segments)
            parts << encodeSegment(s);
        if (absolute) {
            // The root has no segments, so an empty one carries the encoded slash and the path
            // becomes %2F/.
            if (parts.isEmpty())
                parts << QByteArray();
            parts.first().prepend("%2F");
        }
        url += parts.join('/');
        // Without the closing slash libcurl would take the last segment for a file to fetch.
        if (directory && !parts.isEmpty())
            url += '/';
        return url;
    }

    bool ready()
    {
        // Checked by the operations that send a request, before they touch any state. The pump can
        // call back into the client in the middle of a transfer, and busy keeps it from using the
        // handle a second time.
        if (busy) {
            setError(error::IncorrectHandleState);
            return false;
        }
        if (!connected) {
            setError(error::IncorrectHandleState, QStringLiteral("keine Verbindung"));
            return false;
        }
        if (file) {
            setError(error::FtpTransferInProgress);
            return false;
        }
        if (deadline.hasExpired()) {
            setCurlError(CURLE_OPERATION_TIMEDOUT);
            return false;
        }
        return true;
    }

    void prepare(const QByteArray& url)
    {
        // The easy handle keeps its options from one request to the next, so each request starts
        // from this common state. Callers must set their own options, such as NOBODY or a command,
        // after this call, or they are lost.
        errbuf[0] = 0;
        lastResponse.clear();
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(easy, CURLOPT_DIRLISTONLY, 0L);
        curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 0L);
        // The option is reset before the list is freed, so that the handle does not keep a pointer
        // to freed memory.
        curl_easy_setopt(easy, CURLOPT_PREQUOTE, nullptr);
        freePrequote();
        applyTimeouts();
    }

    void freePrequote()
    {
        if (prequote) {
            curl_slist_free_all(prequote);
            prequote = nullptr;
        }
    }

    // libcurl's own waits for the server are cut to what remains of the deadline.
    void applyTimeouts()
    {
        // At least 1 ms, because libcurl takes 0 as its own default wait.
        qint64 connectMs = std::max(1, options.connectTimeoutMs);
        qint64 responseMs = std::max(1, options.responseTimeoutMs);
        connectCutToDeadline = false;
        if (!deadline.isForever()) {
            const qint64 left = std::max<qint64>(1, deadline.remainingTime());
            connectCutToDeadline = left < connectMs;
            connectMs = std::min(connectMs, left);
            responseMs = std::min(responseMs, left);
        }
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs));
        // This option counts whole seconds, so the value is rounded up: 1500 ms become 2 s. The
        // deadline is still kept closer than that, as step() checks it itself.
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(std::max<qint64>(1, (responseMs + 999) / 1000)));
    }

    void attach()
    {
        curl_multi_add_handle(multi, easy);
        attached = true;
    }

    void detach()
    {
        if (attached) {
            curl_multi_remove_handle(multi, easy);
            attached = false;
        }
    }

    // One round: let libcurl work, note a finished transfer, otherwise wait a slice for the
    // network and run the event pump. False when the pump cancelled.
    bool step(bool& done, CURLcode& result)
    {
        int running = 0;
        // The callbacks run inside this call, so buffers, flags and the last reply may have
        // changed when it returns.
        const CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            done = true;
            result = CURLE_OUT_OF_MEMORY;
            return true;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                done = true;
                result = msg->data.result;
            }
        }
        // The end of the transfer is looked at before deadline and pump, so a request that
        // finished in this round counts as finished even if the deadline has just passed.
        if (done)
            return true;
        int sliceMs = kSliceMs;
        // An unlimited deadline reports -1 as remaining time and must not be clamped to 0. With 20
        // ms left the wait is 20 ms instead of 50.
        if (!deadline.isForever())
            sliceMs = int(std::clamp<qint64>(deadline.remainingTime(), 0, kSliceMs));
        curl_multi_poll(multi, nullptr, 0, sliceMs, nullptr);
        if (deadline.hasExpired()) {
            stopped = CURLE_OPERATION_TIMEDOUT;
            return false;
        }
        // Runs after each wait, so a waiting transfer comes by here at least about every 50 ms. An
        // empty pump never cancels.
        if (pump && !pump()) {
            stopped = CURLE_ABORTED_BY_CALLBACK;
            return false;
        }
        return true;
    }

    // Runs a prepared request to its end.
    CURLcode run()
    {
        attach();
        bool done = false;
        CURLcode result = CURLE_OK;
        while (!done) {
            if (!step(done, result)) {
                result = stopped;
                break;
            }
        }
        // Taking the handle out after a finished request leaves the connection in the multi's
        // cache, so the next request can go on with the same login.
        detach();
        return result;
    }

    void configure()
    {
        // Called once for each connect(), after the credentials are set; what differs between
        // requests belongs in prepare(). libcurl copies the strings passed here, so temporary ones
        // are fine, but errbuf is used in place.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
#else
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_FTP));
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_FTP));
#endif
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
        // With TRY the session goes on unencrypted when the server offers no TLS, with ALL it
        // fails. usesTls() tells which it became.
        long ssl = CURLUSESSL_TRY;
        if (options.tls == TlsMode::Require)
            ssl = CURLUSESSL_ALL;
        else if (options.tls == TlsMode::Off)
            ssl = CURLUSESSL_NONE;
        curl_easy_setopt(easy, CURLOPT_USE_SSL, ssl);
        curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options.caFile.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.toLocal8Bit().constData());
        applyTimeouts();
        // Less than 1 byte per second over the stall time ends the transfer as a timeout. The time
        // is in whole seconds, rounded up and at least 1, since 0 would switch the check off.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(std::max(1, (options.stallTimeoutMs + 999) / 1000)));
        curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        // Each directory gets its own CWD. The SIZE command in openFile() relies on this, as it
        // names only the last segment.
        curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_MULTICWD));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    }

    void wipePassword()
    {
        if (!password.isEmpty()) {
            std::memset(password.data(), 0, size_t(password.size()));
            password.clear();
        }
    }

    void endFile()
    {
        // The handle leaves the multi first, so that no transfer is running any more when its
        // target is destroyed.
        detach();
        file.reset();
        sink = Sink::None;
    }

    void shutdown()
    {
        // Can be called at any stage, also half-way through connect() or twice. The open file goes
        // first, as its handle must leave the multi before both are cleaned up, and the command
        // list goes after the easy handle that points to it. Error code and text are left alone.
        if (file)
            endFile();
        if (easy) {
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (multi) {
            curl_multi_cleanup(multi); // closes the cached connection (QUIT)
            multi = nullptr;
        }
        freePrequote();
        wipePassword();
        user.clear();
        connected = false;
        tls = false;
        cwd.clear();
        cwdAbsolute = false;
    }
};

FtpClient::FtpClient(const QString& agent, int port) : d(std::make_unique<Impl>())
{
    globalInit();
    d->agent = agent;
    d->defaultPort = port;
}

FtpClient::~FtpClient() { d->shutdown(); }

QString FtpClient::agent() const { return d->agent; }
// While connected this is the port in use, which the host text may have set; otherwise it is the
// default.
int FtpClient::port() const { return d->connected ? d->port : d->defaultPort; }
// The two timeouts for connecting and for replies are read again for each request. TLS mode, CA
// file and stall timeout take effect only with the next connect().
void FtpClient::setOptions(const FtpOptions& options) { d->options = options; }
const FtpOptions& FtpClient::options() const { return d->options; }
void FtpClient::setEventPump(EventPump pump) { d->pump = std::move(pump); }
// One deadline covers all following operations until it is replaced, rather than each of them
// starting a new one.
void FtpClient::setDeadline(QDeadlineTimer deadline) { d->deadline = deadline; }
QDeadlineTimer FtpClient::deadline() const { return d->deadline; }
void FtpClient::setProgressHandler(ProgressHandler handler) { d->progress = std::move(handler); }
bool FtpClient::isConnected() const { return d->connected; }
bool FtpClient::usesTls() const { return d->connected && d->tls; }
int FtpClient::lastErrorCode() const { return d->errorCode; }
// clearError() leaves the flag as it was, so it counts only together with an error code.
bool FtpClient::deadlineRanOut() const { return d->errorCode != 0 && d->deadlineRanOut; }
QString FtpClient::lastErrorText() const { return d->errorText; }

void FtpClient::setLastError(int code, const QString& text)
{
    d->errorCode = code;
    d->deadlineRanOut = false;
    d->errorText = text;
}

bool FtpClient::connect(const QString& host, const QString& user, const QString& password)
{
    // Tested before shutdown(), which would otherwise free the handles while a transfer further up
    // the call stack is using them.
    if (d->busy) {
        d->setError(error::IncorrectHandleState);
        return false;
    }
    // An earlier session ends here even if the new one then fails. A file pointer from that
    // session is no longer valid.
    d->shutdown();
    d->clearError();
    if (d->deadline.hasExpired()) {
        d->setCurlError(CURLE_OPERATION_TIMEDOUT);
        return false;
    }
    const std::optional<HostPort> hp = parseHostPort(host, d->defaultPort);
    if (!hp) {
        d->setError(error::InvalidUrl);
        return false;
    }
    d->multi = curl_multi_init();
    d->easy = curl_easy_init();
    if (!d->multi || !d->easy) {
        d->shutdown();
        d->setError(error::OutOfHandles);
        return false;
    }
    d->host = hp->host;
    d->port = hp->port;
    d->user = user.toUtf8();
    d->password = password.toUtf8();
    d->configure();

    d->busy = true;
    d->prepare(d->baseUrl());
    // Without a body libcurl connects and logs in but transfers nothing, which is enough to test
    // host and credentials.
    curl_easy_setopt(d->easy, CURLOPT_NOBODY, 1L);
    const CURLcode result = d->run();
    d->busy = false;
    if (result != CURLE_OK) {
        d->setCurlError(result);
        const int code = d->errorCode;
        const QString text = d->errorText;
        d->shutdown();
        setLastError(code, text);
        return false;
    }
    d->connected = true;
    return true;
}

void FtpClient::close()
{
    // A call from the event pump has no effect, because the running operation still needs the
    // handles.
    if (d->busy)
        return;
    d->shutdown();
}

bool FtpClient::setCurrentDirectory(const QString& directory)
{
    if (!d->ready())
        return false;
    d->clearError();
    if (directory.isEmpty())
        return true;
    // A leading slash starts from the root, anything else from the current directory. Once a path
    // is absolute, relative changes keep it so.
    QStringList segments = directory.startsWith(QLatin1Char('/')) ? QStringList() : d->cwd;
    const bool absolute = directory.startsWith(QLatin1Char('/')) || d->cwdAbsolute;
    for (const QString& s : directory.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (s == QLatin1String("."))
            continue;
        // Resolves ".." without the server where a parent is known: from a/b, "../c" gives a/c.
        // From the relative a, "../.." first removes a and then keeps one "..", because what lies
        // above the login directory is unknown here.
        if (s == QLatin1String("..") && !segments.isEmpty() && segments.last() != QLatin1String("..")) {
            segments.removeLast();
            continue;
        }
        if (s == QLatin1String("..") && absolute)
            continue; // the root has no parent
        segments << s;
    }
    d->busy = true;
    d->prepare(d->pathUrl(segments, absolute, true));
    curl_easy_setopt(d->easy, CURLOPT_NOBODY, 1L);
    const CURLcode result = d->run();
    d->busy = false;
    if (result != CURLE_OK) {
        d->setCurlError(result);
        return false;
    }
    // Stored only after the server accepted the whole path, so a failed change leaves the old
    // directory in force.
    d->cwd = segments;
    d->cwdAbsolute = absolute;
    return true;
}

QString FtpClient::currentDirectory() const
{
    const QString path = d->cwd.join(QLatin1Char('/'));
    // Empty after login, as the name of the login directory is not asked for; the root reads as
    // "/".
    return d->cwdAbsolute ? QLatin1Char('/') + path : path;
}

std::optional<QList<FtpEntry>> FtpClient::list()
{
    if (!d->ready())
        return std::nullopt;
    d->clearError();
    const QByteArray url = d->pathUrl(d->cwd, d->cwdAbsolute, true);
    const auto fetch = [&](const char* command) {
        d->listing.clear();
        d->listingTooLarge = false;
        d->sink = Impl::Sink::Listing;
        d->prepare(url);
        // Set after prepare(), which clears it. With nullptr libcurl uses its own LIST command.
        curl_easy_setopt(d->easy, CURLOPT_CUSTOMREQUEST, command);
        const CURLcode result = d->run();
        d->sink = Impl::Sink::None;
        return result;
    };
    d->busy = true;
    bool mlsd = true;
    CURLcode result = fetch("MLSD");
    long response = 0;
    curl_easy_getinfo(d->easy, CURLINFO_RESPONSE_CODE, &response);
    // Replies 500 to 504 say that the command or its parameters are not understood or not
    // supported. Other failures, such as a missing directory with 550, would hit LIST as well and
    // are reported at once.
    if (result != CURLE_OK && response >= 500 && response <= 504 && !d->listingTooLarge) {
        // A server without MLSD: the classic listing.
        mlsd = false;
        result = fetch(nullptr);
    }
    d->busy = false;
    if (result != CURLE_OK) {
        if (d->listingTooLarge)
            d->setError(error::InternalError, QStringLiteral("Verzeichnisliste zu groß"));
        else
            d->setCurlError(result);
        d->listing.clear();
        return std::nullopt;
    }
    QList<FtpEntry> entries = parseListing(d->listing, mlsd);
    d->listing.clear();
    return entries;
}

// Returns once the server has accepted the download or it has ended, not when the data is
// complete. The client owns the result, which is valid until closeFile(), close(), a new connect()
// or the end of the client.
FtpFile* FtpClient::openFile(const QString& name)
{
    if (!d->ready())
        return nullptr;
    d->clearError();
    QStringList segments = d->cwd;
    for (const QString& s : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << s;
    // Something must follow the last slash: an empty name, "dir/" and "/" name no file.
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || segments.size() == d->cwd.size()) {
        d->setError(error::InvalidUrl, QStringLiteral("kein Dateiname"));
        return nullptr;
    }
    d->file = std::make_unique<FtpFile>();
    d->sink = Impl::Sink::File;
    d->prepare(d->pathUrl(segments, d->cwdAbsolute, false));
    // libcurl would end the transfer at the size SIZE announced and call a longer one complete;
    // the transfer runs to the end of what the server sends, and the size is only asked for
    // (a server without SIZE is no error) so that the caller can compare.
    curl_easy_setopt(d->easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    const QByteArray last = segments.last().toUtf8();
    // A line break in the name would cut the command in two, so names with control characters go
    // without SIZE; their total may still come from the 150 reply.
    if (std::none_of(last.begin(), last.end(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; })) {
        // The asterisk tells libcurl to go on when the command fails. It is sent after the
        // directory changes, so for a/b/x.bin only x.bin is named.
        d->prequote = curl_slist_append(nullptr, QByteArray("*SIZE " + last).constData());
        curl_easy_setopt(d->easy, CURLOPT_PREQUOTE, d->prequote);
    }
    d->busy = true;
    d->attach();
    FtpFile* f = d->file.get();
    bool cancelled = false;
    // Received data, the 125 or 150 reply, or the end of the transfer leaves this loop. From then
    // on the transfer only moves while read() is running.
    while (!f->started && !f->done) {
        if (!d->step(f->done, f->result)) {
            cancelled = true;
            break;
        }
    }
    d->busy = false;
    // A transfer that broke after the server accepted it opens all the same: its reads fail.
    if (cancelled || (f->done && f->result != CURLE_OK && !f->started)) {
        d->setCurlError(cancelled ? d->stopped : f->result);
        d->endFile();
        return nullptr;
    }
    if (f->done)
        d->detach();
    return f;
}

// Waits until maxBytes bytes are there or the transfer has ended, so a shorter count means the end
// of the file and 0 for a positive maxBytes that nothing is left. -1 reports a failure.
qint64 FtpClient::read(FtpFile* file, char* buffer, qint64 maxBytes)
{
    // The pointer is only compared until it is known to be the open file, so null or a handle of
    // another client is refused without being read.
    if (!file || file != d->file.get() || d->busy) {
        d->setError(error::IncorrectHandleState);
        return -1;
    }
    if (maxBytes <= 0)
        return 0;
    d->busy = true;
    while (file->available() < maxBytes && !file->done) {
        if (file->paused) {
            // Cleared before the call, because libcurl may deliver the held data from inside it
            // and onWrite may then set the flag again.
            file->paused = false;
            curl_easy_pause(d->easy, CURLPAUSE_CONT);
            continue;
        }
        if (!d->step(file->done, file->result)) {
            // A passed deadline or a cancel ends the download for good: the result is kept, and
            // each later read() fails in the same way.
            file->done = true;
            file->result = d->stopped;
        }
    }
    d->busy = false;
    if (file->done)
        d->detach();
    // A failed transfer gives nothing more, not even bytes that arrived before the break and still
    // lie in the buffer.
    if (file->done && file->result != CURLE_OK) {
        file->buffer.clear();
        file->readPos = 0;
        d->setCurlError(file->result);
        return -1;
    }
    const qint64 n = std::min<qint64>(maxBytes, file->available());
    std::memcpy(buffer, file->buffer.constData() + file->readPos, size_t(n));
    file->readPos += qsizetype(n);
    // Frees the space of bytes already read, but moves data only when more than 64 KiB and over
    // half of the buffer are used up. With 200 KiB held and 120 KiB read, the remaining 80 KiB
    // move to the front, so less is moved than was read.
    if (file->readPos == file->buffer.size()) {
        file->buffer.clear();
        file->readPos = 0;
    } else if (file->readPos > (64 << 10) && file->readPos > file->buffer.size() / 2) {
        file->buffer.remove(0, file->readPos);
        file->readPos = 0;
    }
    // Resumes only below half of the limit, 512 KiB, so the transfer does not stop and start with
    // each small read.
    if (file->paused && file->available() < kHighWater / 2) {
        file->paused = false;
        curl_easy_pause(d->easy, CURLPAUSE_CONT);
    }
    d->clearError();
    return n;
}

bool FtpClient::closeFile(FtpFile* file)
{
    // The same test as in read(), so closing a file a second time is refused.
    if (!file || file != d->file.get() || d->busy) {
        d->setError(error::IncorrectHandleState);
        return false;
    }
    // An unfinished transfer is abandoned; libcurl drops that connection and the next request
    // logs in again.
    d->endFile();
    return true;
}

qint64 FtpClient::announcedSize(const FtpFile* file) const
{
    // As openFile() lets the transfer run past the announced size, callers can compare this with
    // the bytes they read. -1 means that no size was named or that the file is not the open one.
    return file && file == d->file.get() ? file->total : -1;
}

} // namespace orbi::net
