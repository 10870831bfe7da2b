/*
 * Keeps the table files of the work directory in step with a data dictionary made of three tables,
 * DATABASE, STRUCTURE and INDEX. DBSTRUCTURE opens the three together and relates them by table
 * number, so that a seek for a table name places the other two on that table's rows. From these
 * rows tables and orders are created, and a table that lacks dictionary fields is migrated: a
 * longer copy is built beside it, filled with default values, and put in its place once it is on
 * disk. WRITEDICTIONARY produces the dictionary itself in a similar way, staged first and
 * exchanged afterwards. Engine errors reach the user either through TABLEWORK, which can repeat
 * the work, or through the migration's own warning box.
 */
#include "core/dbStructure.h"

#include "core/dbzaehler.h"
#include "core/dbzeichnung_vo.h"
#include "core/errorsystem.h"
#include "core/funApp.h"
#include "core/lockbox.h"
#include "core/oleerror.h"
#include "core/pm_DB_VO.h"
#include "core/services.h"

#include "platform/uicore/uiservice.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/memo.h"
#include "platform/xbase/table.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QScopeGuard>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace orbi::core {

namespace {


// Base names without an ending. DBSTRUCTURE opens the tables by them and WRITEDICTIONARY creates
// them by them, so a changed name changes both sides together.
const QString kDatabase = QStringLiteral("DATABASE");
const QString kStructure = QStringLiteral("STRUCTURE");
const QString kIndex = QStringLiteral("INDEX");

// Character fields come back padded with blanks to their full width, so names are compared only
// after this: "p_nr      " and "P_NR" are then equal.
QString upperTrim(const QString& s) { return s.trimmed().toUpper(); }

// "   1": the number right-aligned in the width of the dictionary's NR field.
QString nrText(int nr) { return QStringLiteral("%1").arg(nr, 4); }

std::optional<QString> hostOf(const QString& virtualPath) { return vfs::toHost(virtualPath); }

// Host path of a virtual path, or an error naming it when its drive is not mapped.
QString requireHost(const QString& virtualPath)
{
    const auto h = hostOf(virtualPath);
    if (!h)
        throw xbase::Error(xbase::EG_OPEN, QStringLiteral("Open error: the drive is not mapped"), virtualPath, ENOENT);
    return *h;
}

} // namespace

// Without a describe function the error object goes to the handler just as tableErrorObject made
// it.
bool TABLEWORK(const std::function<void()>& body, const QString& driver)
{
    return TABLEWORK(body, driver, {});
}

// Runs the body until it ends without an engine error or the error handler answers something other
// than Retry. A retry starts the body again from its beginning, so the body must bear being run
// twice. The result is true only when the body came to its end; an error that was answered
// otherwise, or a handler that left the section, gives false. Exceptions that are no xbase::Error
// are not caught here.
bool TABLEWORK(const std::function<void()>& body, const QString& driver, const std::function<void(ErrorObject&)>& describe)
{
    bool done = false;
    recoverySection([&] {
        for (;;) {
            try {
                body();
                done = true;
                return;
            } catch (const xbase::Error& e) {
                ErrorObject error = tableErrorObject(e, driver);
                // Called anew for each failed attempt and before the handler sees the error, so
                // the caller can still change what the handler is told.
                if (describe)
                    describe(error);
                if (raiseError(error) != ErrorAnswer::Retry)
                    return;
            }
        }
    });
    return done;
}

namespace {

// The process a temporary name beside a file carries ("<name>.tmp-<process>-<n>"), 0 for any
// other name; the name it stands for in *target.
long copyProcess(const QString& name, QString* target)
{
    // The last ".tmp-" counts, and something must stand before it. "ACADDWG.DBF.tmp-4711-2" gives
    // process 4711 and the target "ACADDWG.DBF"; ".tmp-4711-2" gives 0.
    const qsizetype at = name.lastIndexOf(QLatin1String(".tmp-"));
    if (at <= 0)
        return 0;
    const QStringList parts = name.mid(at + 5).split(QLatin1Char('-'));
    bool pidOk = false;
    bool nOk = false;
    const long pid = parts.size() == 2 ? parts.at(0).toLong(&pidOk) : 0;
    // The comma expression parses the second part only after the first has passed, so parts.at(1)
    // is not reached when there are not exactly two parts. *target is left untouched whenever 0 is
    // returned.
    if (parts.size() != 2 || !pidOk || pid <= 0 || (parts.at(1).toLong(&nOk), !nOk))
        return 0;
    *target = name.left(at);
    return pid;
}

// Closes a descriptor when it goes.
struct Descriptor {
    // -1 stands for no descriptor, which is also what a failed open returns; the destructor then
    // has nothing to close.
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// The function installed here gets the temporary path while a copy is still under way, once the
// first block has been written.
Service<std::function<void(const QString& tempPath)>>& durableCopyHook()
{
    static Service<std::function<void(const QString& tempPath)>> slot;
    return slot;
}

// Copies a file so that the target name carries either its former content or the whole copy: the
// bytes go to a temporary name beside the target, are flushed to disk, and then take the target's
// name. Every failure is thrown as an xbase::Error and the temporary file is removed on the way
// out.
void DURABLECOPY(const QString& hostFrom, const QString& hostTo)
{
    const QString temp = xbase::tempPathBeside(hostTo);
    Descriptor in;
    in.fd = ::open(QFile::encodeName(hostFrom).constData(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        throw xbase::Error(xbase::EG_OPEN, QStringLiteral("Open error"), hostFrom, errno);
    // Only the permission bits are needed: the copy is created with those of the source, less what
    // the process's umask takes away.
    struct stat st = {};
    if (::fstat(in.fd, &st) != 0)
        throw xbase::Error(xbase::EG_READ, QStringLiteral("Read error"), hostFrom, errno);
    const QByteArray tempName = QFile::encodeName(temp);
    Descriptor out;
    // O_EXCL makes the open fail when the temporary name already exists, so two copies cannot
    // write into one file.
    out.fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    // The failure is the target's: its temporary name is nothing the planner knows.
    if (out.fd < 0)
        throw xbase::Error(xbase::EG_CREATE, QStringLiteral("Create error"), hostTo, errno);
    // Set once the temporary name has become the target; from then on there is nothing left for
    // the guard to remove.
    bool placed = false;
    // Declared after the descriptor and the encoded name, so it runs before both are destroyed:
    // the file is unlinked while its lock is still held.
    const auto removeTemp = qScopeGuard([&] {
        if (!placed)
            ::unlink(tempName.constData());
    });
    // Held until the copy carries its name: a start that cleans up leaves a copy in progress alone.
    ::flock(out.fd, LOCK_EX | LOCK_NB);
    // One block of 65536 bytes, on the heap rather than the stack.
    std::vector<char> buffer(std::size_t(1) << 16);
    bool told = false;
    for (;;) {
        // A short read is no end of file; only 0 is. A read interrupted by a signal before it got
        // any data is repeated.
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw xbase::Error(xbase::EG_READ, QStringLiteral("Read error"), hostFrom, errno);
        if (n == 0)
            break;
        // write may take fewer bytes than offered. If 65536 were read and 4096 went out, the next
        // round offers the remaining 61440 from offset 4096.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer.data() + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Write error"), hostTo, errno);
            done += w;
        }
        // Told once per copy however many blocks follow; an empty source has no block, so the hook
        // is not called for it.
        if (const auto& hook = durableCopyHook().get(); hook && !told) {
            told = true;
            hook(temp);
        }
    }
    // The data must be on disk before the name changes. Otherwise a power failure could leave the
    // target's name on a file whose content never arrived.
    if (::fsync(out.fd) != 0)
        throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Write error"), hostTo, errno);
    xbase::atomicReplace(hostTo, temp);
    placed = true;
}

// Removes temporary copies left by processes that have ended, and returns the paths removed. A
// file goes only when its name has the form copyProcess knows, ofFile accepts the name it stands
// for, its process does not exist on this machine, and its lock is free. In every doubtful case,
// such as a process number too large for pid_t, the file stays.
QStringList REMOVEENDEDCOPIES(const QString& hostFolder, const std::function<bool(const QString& name)>& ofFile)
{
    QStringList removed;
    const QDir dir(hostFolder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QString target;
        const long pid = copyProcess(name, &target);
        // ofFile is asked about the name the copy was meant to get, not about the temporary name
        // itself.
        if (pid <= 0 || !ofFile(target))
            continue;
        // A copy of a process that runs here, or that we may not ask about, may still be written.
        if (pid > 0x7FFFFFFF || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        const QString path = dir.filePath(name);
        Descriptor fd;
        // O_NOFOLLOW makes the open fail on a symbolic link, so a link that carries such a name is
        // passed over. The lock taken on this descriptor lasts until the end of the round and so
        // covers the unlink.
        fd.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // The lock held by a copy of another machine that writes into a shared folder.
        if (fd.fd < 0 || ::flock(fd.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::unlink(QFile::encodeName(path).constData()) == 0)
            removed << path;
    }
    return removed;
}

namespace {

// The driver named here serves the error object only; the body picks the driver it really opens
// with.
bool tableWork(const std::function<void()>& body, const QString& driver = QStringLiteral("DBFCDX"))
{
    return TABLEWORK(body, driver);
}

// Opens for writing in every case. With production set to false the index beside the table is not
// opened, which the migration needs because it erases that index and builds a file that has none.
std::unique_ptr<xbase::Table> openTable(const QString& host, bool shared, xbase::Driver driver, bool production = true)
{
    xbase::OpenOptions o;
    o.shared = shared;
    o.readOnly = false;
    o.driver = driver;
    o.openProductionIndex = production;
    return xbase::Table::open(host, o);
}

// Flushes a file that was written and closed through another handle. The flush concerns the file
// and not the handle, so opening it once more is enough.
void syncFile(const QString& host)
{
    xbase::File f;
    f.open(host, xbase::File::Mode::ReadWrite);
    f.sync();
}

// Where no progress window is installed, the migration runs without one.
class NoProgress final : public UpdateProgress {
public:
    void setANZAHLDATEIEN(std::uint32_t) override {}
    void setANZAHLSAETZE(std::uint32_t) override {}
    void setDATEI(const QString&) override {}
    void setSATZ(const QString&) override {}
    void UPDATEBARDATEI(std::uint32_t) override {}
    void UPDATEBARSATZ(std::uint32_t) override {}
};

// Tells an installed hook how far the migration has come: "copied", "record", "defaults",
// "backup", "index", "memo", "table". Each name is reported after its step is done. An
// xbase::Error thrown by the hook is handled like a failure of the migration at that point.
void hook(const char* step)
{
    if (const MigrationHook& h = migrationHook().get())
        h(QString::fromLatin1(step));
}

QString withoutDbfEnding(const QString& name)
{
    // The ending is cut in any case of letters, since the callers append ".DBF" themselves:
    // "Projekte.dbf" becomes "Projekte".
    if (name.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive))
        return name.left(name.size() - 4);
    return name;
}

// The existing spelling of a file of a host folder, else the name as given.
QString hostFileIn(const QString& hostDir, const QString& name)
{
    // Host file systems may tell upper from lower case while table names do not. The exact
    // spelling wins; otherwise the first entry that differs only in case is taken. A file that
    // does not exist yet gets the spelling asked for.
    const QString exact = hostDir + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact))
        return exact;
    const QDir d(hostDir);
    for (const QString& n : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return d.filePath(n);
    return exact;
}

} // namespace

// ---- shared -------------------------------------------------------------------------------------


void SETSTATUSBARTEXT(const QString& text)
{
    // Without an installed sink the text is dropped, so the table work can run with no main
    // window.
    if (const auto& sink = services()->statusText)
        sink(text);
}

QString DBKPATH()
{
    // The global path goes before the configured work directory, and only the latter is put into
    // upper case. The result ends in a backslash so that callers can append a file name directly;
    // an empty path stays empty.
    QString p = gcDBKPath;
    if (p.isEmpty())
        p = WORKDIRECTORY().toUpper();
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('\\')))
        p += QLatin1Char('\\');
    return p;
}

QString STOREPATH(const QString& fileName)
{
    // A bare name belongs to the work directory, while anything with a separator or a drive goes
    // its own way: "PROJEKTE" becomes DBKPATH() + "PROJEKTE", and "SUB\PROJEKTE" is resolved by
    // vfs::absolute instead.
    const QString f = fileName.trimmed();
    if (!f.contains(QLatin1Char('\\')) && !f.contains(QLatin1Char('/')) && !f.contains(QLatin1Char(':')))
        return DBKPATH() + f;
    return vfs::absolute(f);
}

Service<MigrationHook>& migrationHook()
{
    static Service<MigrationHook> slot;
    return slot;
}

// ---- DBSTRUCTURE --------------------------------------------------------------------------------

DBSTRUCTURE::DBSTRUCTURE()
{
    // A missing DATABASE.DBF is answered with a message and an object that stays closed. Callers
    // learn of it through isOpen, as the constructor throws nothing of its own for it.
    const QString work = DBKPATH();
    if (!vfs::isFile(work + kDatabase + QStringLiteral(".DBF"))) {
        ui::messageBox(nullptr, QStringLiteral("Dateninkonsistenz"),
                       QStringLiteral("Ich konnte die Datenbanken nicht initialisieren!\r\nBitte installieren Sie das Programm neu!"),
                       ui::mb::OK | ui::mb::ICONWARNING);
        return;
    }
    // The shared opens name the tables in the work directory; an index file that is missing or
    // lacks an order is built on the way.
    OPENWITHORDERS(work + kDatabase, true, false,
                   {{QStringLiteral("NR"), QStringLiteral("STR(NR)")}, {QStringLiteral("NAME"), QStringLiteral("UPPER(DBF_NAME)")}});
    m_structure.OPENWITHORDERS(work + kStructure, true, false, {{QStringLiteral("NR"), QStringLiteral("STR(NR)+UPPER(NAME)")}});
    m_index.OPENWITHORDERS(work + kIndex, true, false, {{QStringLiteral("NR"), QStringLiteral("STR(NR)")}});
    // All or nothing: when one of the three tables or the NAME order is missing, whatever did open
    // is closed again.
    if (!isOpen()) {
        CLOSE();
        return;
    }
    // The relations move both member servers to the first row of the current table's number. For
    // STRUCTURE the key STR(NR) is just the beginning of its longer order key STR(NR)+UPPER(NAME),
    // which the seek accepts.
    SETRELATION(&m_structure, QStringLiteral("STR(NR)"));
    SETRELATION(&m_index, QStringLiteral("STR(NR)"));
}

DBSTRUCTURE::~DBSTRUCTURE() { CLOSE(); }

bool DBSTRUCTURE::isOpen() const
{
    // The NAME order is part of the condition because seekTable cannot find a table without it.
    return USED() && m_structure.USED() && m_index.USED() && table()->orderNumber(QStringLiteral("NAME")) > 0;
}

void DBSTRUCTURE::CLOSE()
{
    // The relations go first, as they refer to the two member servers that are closed next. The
    // destructor calls this again after an explicit CLOSE or a failed opening, so it has to work
    // on closed servers too.
    SETRELATION(nullptr, QString());
    m_index.CLOSE();
    m_structure.CLOSE();
    MYSERVER::CLOSE();
}

// Gives the dictionary number of a table, or -1 when the name is empty or unknown. It also moves
// the record pointer, and through the relations STRUCTURE and INDEX; GETSTRUCTURE and GETINDEX
// start reading from that position. Searching "ACAD" lands on "ACADDWG", and the comparison of the
// whole name turns it down.
int DBSTRUCTURE::seekTable(const QString& tableName)
{
    const QString wanted = upperTrim(tableName);
    int nr = -1;
    SETORDER(QStringLiteral("NAME"));
    // The seek matches a beginning; only the whole name counts. An exact match sorts first.
    if (!wanted.isEmpty() && SEEK(wanted) && upperTrim(FIELDGET(QStringLiteral("DBF_NAME")).toString()) == wanted)
        nr = FIELDGET(QStringLiteral("NR")).toInt();
    SETORDER(QStringLiteral("NR"));
    return nr;
}

// Reads the fields of one table; an empty list means that the dictionary is closed or does not
// know the table. The walk follows the order STR(NR)+UPPER(NAME), so the fields come sorted by
// name and not as they were entered.
STRUCTURE DBSTRUCTURE::GETSTRUCTURE(const QString& tableName)
{
    STRUCTURE rows;
    if (!isOpen())
        return rows;
    const int nr = seekTable(tableName);
    if (nr < 0)
        return rows;
    // The related server stands on the table's first row.
    for (; !m_structure.EOF_() && m_structure.FIELDGET(QStringLiteral("NR")).toInt() == nr; m_structure.SKIP(1)) {
        STRUCTUREROW r;
        r.name = upperTrim(m_structure.FIELDGET(QStringLiteral("NAME")).toString());
        const QString type = upperTrim(m_structure.FIELDGET(QStringLiteral("TYPE")).toString());
        // A blank type counts as a character field; of a longer text the first letter decides.
        r.type = type.isEmpty() ? 'C' : type.at(0).toLatin1();
        r.len = m_structure.FIELDGET(QStringLiteral("LENGTH")).toInt();
        r.dec = m_structure.FIELDGET(QStringLiteral("DECS")).toInt();
        rows.append(r);
    }
    return rows;
}

// Same walk as GETSTRUCTURE on the INDEX table: it begins where the relation placed the server and
// ends at the first row with another number. All three texts are trimmed, since they go on as
// names and as a key expression.
QList<INDEXROW> DBSTRUCTURE::GETINDEX(const QString& tableName)
{
    QList<INDEXROW> rows;
    if (!isOpen())
        return rows;
    const int nr = seekTable(tableName);
    if (nr < 0)
        return rows;
    for (; !m_index.EOF_() && m_index.FIELDGET(QStringLiteral("NR")).toInt() == nr; m_index.SKIP(1))
        rows.append({m_index.FIELDGET(QStringLiteral("FILENAME")).toString().trimmed(),
                     m_index.FIELDGET(QStringLiteral("INDEXNAME")).toString().trimmed(),
                     m_index.FIELDGET(QStringLiteral("INDEXKEY")).toString().trimmed()});
    return rows;
}

// Gives the default text of one field, empty when there is none or when table or field is unknown.
// Unlike the two readers above it does not start from the related position but seeks the field
// itself. Table 1 and "P_NR" give the key "   1P_NR", the number filled to four places as STR(NR)
// yields it.
QString DBSTRUCTURE::GETDEFAULTVALUE(const QString& tableName, const QString& fieldName)
{
    if (!isOpen())
        return {};
    const int nr = seekTable(tableName);
    const QString field = upperTrim(fieldName);
    if (nr < 0 || field.isEmpty())
        return {};
    // Number and the whole field name: "P_NR" must not find "P_NRALT".
    if (!m_structure.SEEK(nrText(nr) + field) || m_structure.FIELDGET(QStringLiteral("NR")).toInt() != nr
        || upperTrim(m_structure.FIELDGET(QStringLiteral("NAME")).toString()) != field)
        return {};
    // Only the blanks at the end are taken off, as they are the padding of the field; blanks at
    // the beginning belong to the value.
    QString d = m_structure.FIELDGET(QStringLiteral("DEFAULT")).toString();
    while (d.endsWith(QLatin1Char(' ')))
        d.chop(1);
    return d;
}

// ---- the table additions ------------------------------------------------------------------------

STRUCTURE GETNEWFIELDS(const STRUCTURE& dictionaryStructure, const STRUCTURE& tableStructure)
{
    // Names alone decide. A field that exists with another type or length counts as present and is
    // not reported. The missing fields keep the order of the dictionary.
    QStringList have;
    for (const STRUCTUREROW& r : tableStructure)
        have << upperTrim(r.name);
    STRUCTURE out;
    for (const STRUCTUREROW& r : dictionaryStructure)
        if (!have.contains(upperTrim(r.name)))
            out.append(r);
    return out;
}

// Creates an empty table with the dictionary's fields, without any order. When no dictionary name
// is given it is taken from the file name, and an ending "_NEW" is dropped: "PROJEKTE_New" is
// built after the entry "PROJEKTE". An unknown table gives false without an error being raised.
bool CREATEFROMDIC(const QString& fileName, const QString& driverName, const QString& dictionaryName)
{
    QString file = withoutDbfEnding(fileName.trimmed());
    QString dic = dictionaryName.trimmed();
    if (dic.isEmpty()) {
        dic = vfs::fileNameOf(STOREPATH(file));
        if (dic.endsWith(QLatin1String("_NEW"), Qt::CaseInsensitive))
            dic.chop(4);
    }
    bool created = false;
    tableWork(
        [&] {
            // Resolved inside the guarded body, so that an engine error over an unknown driver
            // name reaches the error handler as well.
            const xbase::Driver driver = xbase::driverFromName(driverName.isEmpty() ? QStringLiteral("DBFCDX") : driverName);
            STRUCTURE rows;
            {
                // The block closes the dictionary tables before the new table is created.
                DBSTRUCTURE d;
                rows = d.GETSTRUCTURE(dic);
            }
            if (rows.isEmpty())
                return;
            xbase::Table::create(requireHost(STOREPATH(file) + QStringLiteral(".DBF")), rows, driver);
            // A flag of its own is needed: the body also ends normally, and tableWork then returns
            // true, when the dictionary has no fields for the table.
            created = true;
        },
        driverName);
    return created;
}

// Builds on an open table every order the dictionary lists for it. It stops at the first order
// that fails; those built before remain. False also stands for a table without any listed order,
// so the result alone does not tell an error from an empty list.
bool CHKINDEXFROMDIC(xbase::Table& table, const QString& dictionaryName)
{
    QList<INDEXROW> rows;
    {
        DBSTRUCTURE d;
        rows = d.GETINDEX(dictionaryName);
    }
    if (rows.isEmpty())
        return false;
    for (const INDEXROW& r : rows) {
        const bool ok = tableWork([&] { table.createOrder(r.indexName, r.fileName, r.indexKey); },
                                  xbase::driverName(table.driver()));
        if (!ok)
            return false;
    }
    return true;
}

// The same for a table opened through a server, whose CREATEORDER reports success by its result
// instead of by an exception.
bool CHKINDEXFROMDIC(maker::MYSERVER& server, const QString& dictionaryName)
{
    QList<INDEXROW> rows;
    {
        DBSTRUCTURE d;
        rows = d.GETINDEX(dictionaryName);
    }
    if (rows.isEmpty())
        return false;
    for (const INDEXROW& r : rows)
        if (!server.CREATEORDER(r.indexName, r.fileName, r.indexKey))
            return false;
    return true;
}

namespace {

// A default value of the dictionary in the type of its field.
QVariant defaultFor(const QString& text, char type)
{
    // The trimmed text serves numbers, dates and logicals. The default branch returns the text as
    // it came, so that leading blanks of a character value survive.
    const QString t = text.trimmed();
    switch (type) {
    case 'N':
    case 'F': {
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok)
            return d;
        const QByteArray b = t.toLatin1();
        return xbase::parseNumber(b.constData(), static_cast<int>(b.size()));
    }
    case 'D': {
        // The system's date format is German with four-digit years; a stored form is taken too.
        for (const char* f : {"dd.MM.yyyy", "d.M.yyyy", "yyyyMMdd", "yyyy-MM-dd"}) {
            // The patterns are tried in turn and the first valid date wins: "01.02.2003" is the
            // first of February. A text that fits none gives an empty QVariant.
            const QDate d = QDate::fromString(t, QLatin1String(f));
            if (d.isValid())
                return d;
        }
        return QVariant();
    }
    case 'L': {
        const QString u = t.toUpper();
        static const QStringList yes = {QStringLiteral("T"), QStringLiteral(".T."), QStringLiteral("J"), QStringLiteral("Y"),
                                        QStringLiteral("1"), QStringLiteral("TRUE"), QStringLiteral("JA"), QStringLiteral("WAHR")};
        static const QStringList no = {QStringLiteral("F"), QStringLiteral(".F."), QStringLiteral("N"), QStringLiteral("0"),
                                       QStringLiteral("FALSE"), QStringLiteral("NEIN"), QStringLiteral("FALSCH")};
        // Both lists are in upper case to match u. A text found in neither gives an empty QVariant
        // instead of a guess.
        if (yes.contains(u))
            return true;
        if (no.contains(u))
            return false;
        return QVariant();
    }
    default:
        return text;
    }
}

xbase::MemoKind memoKindOf(const xbase::DbfHeader& h, const QString& hostDir, const QString& base, xbase::Driver driver)
{
    // The kind is settled in three steps: the header's own hint, then the driver's usual format,
    // then the file that is really there. When neither memo file exists the first choice stands,
    // and copying it later fails with an open error that ends the migration.
    if (!h.hasMemoFields())
        return xbase::MemoKind::None;
    xbase::MemoKind k = h.memoHint();
    if (k == xbase::MemoKind::None)
        k = driver == xbase::Driver::DBFCDX ? xbase::MemoKind::Fpt : xbase::MemoKind::Dbt;
    if (!QFileInfo::exists(hostFileIn(hostDir, base + (k == xbase::MemoKind::Fpt ? ".FPT" : ".DBT")))) {
        const xbase::MemoKind other = k == xbase::MemoKind::Fpt ? xbase::MemoKind::Dbt : xbase::MemoKind::Fpt;
        if (QFileInfo::exists(hostFileIn(hostDir, base + (other == xbase::MemoKind::Fpt ? ".FPT" : ".DBT"))))
            k = other;
    }
    return k;
}

const char* memoExt(xbase::MemoKind k) { return k == xbase::MemoKind::Fpt ? ".FPT" : ".DBT"; }

// Says why, in the planner's words (a full disk, a file size limit, a table in use elsewhere),
// naming the file at its place; logged as every error of the engine is (a write the system
// refused with its report).
void warnNotUpdated(const QString& file, const xbase::Error& why)
{
    const QString title = QStringLiteral("Datenprüfung");
    REPORTERROR(tableErrorObject(why, QStringLiteral("DBFCDX"), title));
    ui::messageBox(nullptr, title,
                   REFUSEDTEXT(QStringLiteral("Ich konnte die Datei ") + file + QStringLiteral(" nicht aktualisieren!"), why),
                   ui::mb::OK | ui::mb::ICONWARNING);
}

// Writes the records of the old table with blank room for the new fields behind them into a new
// table file: the old fields keep their bytes, memo references included.
void writeExtendedTable(xbase::Table& old, const QString& oldHost, const QString& newHost, const STRUCTURE& newStructure,
                        std::uint8_t version, std::uint32_t count)
{
    // Requires that the new structure begins with the old fields in their old order. Records are
    // copied as raw bytes, so each old field has to keep its offset and length; this is checked
    // before the new file is created.
    const xbase::DbfHeader& oh = old.header();
    const std::vector<xbase::FieldInfo> fields = xbase::layoutFields(newStructure);
    for (std::size_t i = 0; i < oh.fields.size(); ++i) {
        if (oh.fields[i].offset != fields[i].offset || oh.fields[i].len != fields[i].len)
            throw xbase::Error(xbase::EG_UNSUPPORTED, QStringLiteral("The record layout of the table cannot be extended"),
                               oldHost);
    }
    xbase::DbfHeader nh;
    nh.version = version;
    nh.flags = 0; // no production index: the orders are built afresh
    nh.language = oh.language;
    nh.recCount = count;
    // Starts at 1 because each record begins with its deletion mark. Fields of 4 and 20 characters
    // make a record of 25 bytes.
    int recordLen = 1;
    for (const auto& f : fields)
        recordLen += f.len;
    // The header holds the record length in 16 bits; a longer one would be cut off by the cast
    // below.
    if (recordLen > 0xFFFF)
        throw xbase::Error(xbase::EG_LIMIT, QStringLiteral("Record too long"), newHost);
    nh.recordLen = static_cast<std::uint16_t>(recordLen);
    nh.fields = fields;
    const std::vector<std::uint8_t> header = xbase::buildDbfHeader(nh);

    xbase::File in;
    in.open(oldHost, xbase::File::Mode::ReadOnly);
    xbase::File out;
    out.create(newHost);
    out.writeAt(0, header.data(), header.size());
    const std::size_t oldLen = oh.recordLen;
    const std::size_t newLen = nh.recordLen;
    constexpr std::uint32_t kBatch = 256;
    std::vector<std::uint8_t> src(oldLen * kBatch);
    std::vector<std::uint8_t> dst(newLen * kBatch, ' ');
    std::uint64_t pos = header.size();
    for (std::uint32_t r = 0; r < count; r += kBatch) {
        // The last batch may be smaller: 600 records are copied as 256, 256 and 88.
        const std::uint32_t n = std::min(kBatch, count - r);
        // The offset is computed in 64 bits, since record number times record length can exceed 32
        // bits in a large table.
        in.readExact(oh.headerLen + static_cast<std::uint64_t>(r) * oldLen, src.data(), n * oldLen, "table records");
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint8_t* d = dst.data() + i * newLen;
            // The first byte copied is the deletion mark, so deleted records stay deleted and
            // every record keeps its number. The room behind the old bytes is blanked, which is
            // how an xBase table shows an empty field.
            std::memcpy(d, src.data() + i * oldLen, oldLen);
            std::memset(d + oldLen, ' ', newLen - oldLen);
        }
        out.writeAt(pos, dst.data(), n * newLen);
        pos += n * newLen;
    }
    // The customary end mark of a DBF file, one byte behind the last record.
    const std::uint8_t eof = 0x1A;
    out.writeAt(pos, &eof, 1);
    out.flush();
    out.sync();
    out.close();
}

// The migration proper, on a table that lacks dictionary fields. True when the new table is in
// place; every failure leaves the old pair in use and says so.
bool migrate(const QString& virtualDbf, const QString& bare, xbase::Driver driver, const QString& dictionaryName,
             const STRUCTURE& newFields, DBSTRUCTURE& dic, bool* fieldsAdded)
{
    // The work has two halves. The first writes only files named "_New" and leaves the old pair
    // alone; the second makes backups and exchanges the files. The old table is held exclusively
    // throughout, so no other workstation can add a record that the copy would miss.
    const QString hostDbf = requireHost(virtualDbf);
    const QString hostDir = QFileInfo(hostDbf).absolutePath();
    std::unique_ptr<xbase::Table> old;
    try {
        // Nobody else may hold the table while its files are replaced.
        old = openTable(hostDbf, false, driver, false);
    } catch (const xbase::Error& e) {
        warnNotUpdated(bare, e);
        return false;
    }

    const xbase::DbfHeader& oh = old->header();
    // Hidden fields are refused before any file has been written.
    for (const auto& f : oh.fields) {
        if (f.hidden) {
            warnNotUpdated(bare, xbase::Error(xbase::EG_UNSUPPORTED, QStringLiteral("The table has system fields"), hostDbf));
            return false;
        }
    }
    // The new fields must go behind the old ones, because writeExtendedTable relies on unchanged
    // offsets.
    STRUCTURE newStructure = old->structure();
    newStructure.append(newFields);
    const std::uint32_t oldCount = old->recCount();

    const xbase::MemoKind oldKind = memoKindOf(oh, hostDir, bare, driver);
    // The new table needs a memo file when the old one had one or when a new field is of type M.
    // An existing kind is kept even if the driver would choose another, as the memo file is copied
    // as it is.
    bool newHasMemo = oldKind != xbase::MemoKind::None;
    for (const auto& f : newFields)
        newHasMemo = newHasMemo || f.type == 'M';
    const xbase::MemoKind newKind = oldKind != xbase::MemoKind::None
        ? oldKind
        : (newHasMemo ? (driver == xbase::Driver::DBFCDX ? xbase::MemoKind::Fpt : xbase::MemoKind::Dbt) : xbase::MemoKind::None);
    // The version byte changes only when the table gets its first memo field: 0xF5 with an FPT
    // file, 0x83 with a DBT file. In all other cases the old byte is carried over.
    std::uint8_t version = oh.version;
    if (oldKind == xbase::MemoKind::None && newHasMemo)
        version = newKind == xbase::MemoKind::Fpt ? 0xF5 : 0x83;

    const QString newBase = bare + QStringLiteral("_New");
    const QString newDbf = hostFileIn(hostDir, newBase + QStringLiteral(".DBF"));
    const QString oldMemo = oldKind != xbase::MemoKind::None ? hostFileIn(hostDir, bare + memoExt(oldKind)) : QString();
    const QString newMemo = newHasMemo ? hostFileIn(hostDir, newBase + memoExt(newKind)) : QString();
    const QString targetMemo = newHasMemo ? hostFileIn(hostDir, bare + memoExt(newKind)) : QString();

    try {
        // 1. The new pair beside the old one.
        QFile::remove(newDbf);
        // Files of an earlier attempt that failed may still lie there under the same names; they
        // are cleared so that the copy starts afresh.
        if (!newMemo.isEmpty())
            QFile::remove(newMemo);
        writeExtendedTable(*old, hostDbf, newDbf, newStructure, version, oldCount);
        if (oldKind != xbase::MemoKind::None)
            DURABLECOPY(oldMemo, newMemo); // the old table reads every memo from the new file too
        else if (newHasMemo) {
            xbase::MemoFile::create(newMemo, newKind);
            syncFile(newMemo);
        }
        hook("copied");

        // 2. Default values of the new fields, with the progress dialog.
        {
            // Opened through the engine to write the defaults, and to confirm that it reads as
            // many records as the old table had.
            auto fresh = openTable(newDbf, false, driver, false);
            const std::uint32_t newCount = fresh->recCount();
            if (newCount != oldCount)
                throw xbase::Error(xbase::EG_CORRUPTION,
                                   QStringLiteral("%1 of %2 records copied").arg(newCount).arg(oldCount), newDbf);
            NoProgress none;
            std::unique_ptr<UpdateProgress> window;
            if (const auto& open = services()->updateProgress)
                window = open();
            UpdateProgress& dialog = window ? *window : none;
            dialog.setANZAHLDATEIEN(static_cast<std::uint32_t>(newFields.size()));
            dialog.setANZAHLSAETZE(newCount);
            // Reported ahead of time; both failure branches below set it back to false.
            if (fieldsAdded)
                *fieldsAdded = !newFields.isEmpty();
            const int n = static_cast<int>(newFields.size());
            // Counted from 1 because the number is shown to the user; the list itself starts at 0.
            for (int i = 1; i <= n; ++i) {
                const STRUCTUREROW& f = newFields.at(i - 1);
                const QString fieldName = f.name.trimmed();
                const QString text = dic.GETDEFAULTVALUE(dictionaryName, fieldName);
                dialog.setDATEI(fieldName);
                dialog.UPDATEBARDATEI(static_cast<std::uint32_t>(i));
                // Without a default the field stays blank, as the copy left it, and the records
                // need not be touched.
                if (text.isEmpty())
                    continue;
                const QVariant value = defaultFor(text, static_cast<char>(QChar(QLatin1Char(f.type)).toUpper().toLatin1()));
                const int index = fresh->fieldIndex(fieldName);
                for (std::uint32_t r = 1; r <= newCount; ++r) {
                    fresh->goTo(r);
                    dialog.setSATZ(QString::number(r));
                    dialog.UPDATEBARSATZ(r);
                    fresh->fieldPut(index, value);
                    SETSTATUSBARTEXT(QStringLiteral("Ich aktualisiere Feld %1 von %2, Satz %3 von %4")
                                         .arg(i, 3)
                                         .arg(n, 3)
                                         .arg(r, 6)
                                         .arg(newCount, 6));
                    // Reported once for each field that has a default, after its first record was
                    // changed.
                    if (r == 1)
                        hook("record");
                }
                fresh->commit();
            }
            // The progress window goes before the table is closed and the files are flushed and
            // exchanged.
            window.reset();
            fresh->close();
        }
        // Both new files must be on disk before the exchange begins, since the old ones are given
        // up there.
        syncFile(newDbf);
        if (!newMemo.isEmpty())
            syncFile(newMemo);
        hook("defaults");
    } catch (const xbase::Error& e) {
        // The old table is still in use without the new fields, so the caller must not hear that
        // any were added.
        if (fieldsAdded)
            *fieldsAdded = false;
        warnNotUpdated(bare, e);
        return false;
    }

    try {
        // 3. Keep the old pair, then put the new one in place: memo file first (the old table
        // still reads its memos from it), table last.
        DURABLECOPY(hostDbf, hostFileIn(hostDir, bare + QStringLiteral(".BAK")));
        if (!oldMemo.isEmpty())
            DURABLECOPY(oldMemo, hostFileIn(hostDir, bare + QStringLiteral(".BA1")));
        hook("backup");
        // The old orders would describe the old file; the callers' checks build them anew.
        const QString index = hostFileIn(hostDir, bare + (driver == xbase::Driver::DBFCDX ? QStringLiteral(".CDX")
                                                                                          : QStringLiteral(".NTX")));
        // An index that cannot be erased stops the exchange while table and memo file are still
        // the old ones.
        if (QFileInfo::exists(index) && !QFile::remove(index))
            throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Cannot erase the old index"), index, EACCES);
        hook("index");
        if (!newMemo.isEmpty())
            xbase::atomicReplace(targetMemo, newMemo);
        hook("memo");
        xbase::atomicReplace(hostDbf, newDbf);
        hook("table");
    } catch (const xbase::Error& e) {
        if (fieldsAdded)
            *fieldsAdded = false;
        warnNotUpdated(bare, e);
        return false;
    }
    // The exclusive hold ends only after the exchange, so nobody could open the old table in the
    // middle of it.
    old->close();
    LOGGING(QStringLiteral("Datenprüfung: ") + bare + QStringLiteral(" um %1 Felder erweitert").arg(newFields.size()));
    return true;
}

} // namespace

// Makes sure that a table has all fields of its dictionary entry. True means nothing was missing
// or the migration succeeded. False means the driver, the dictionary or the table could not be
// used, the table is not listed, or the migration failed. *fieldsAdded tells whether fields really
// came in, so that the caller can tell the two cases of true apart.
bool CHKSTRUCFROMDIC(const QString& fileName, const QString& driverName, const QString& dictionaryName, bool* fieldsAdded)
{
    if (fieldsAdded)
        *fieldsAdded = false;
    const QString file = withoutDbfEnding(fileName.trimmed());
    const QString virtualDbf = STOREPATH(file) + QStringLiteral(".DBF");
    // The name without folder and ending serves three purposes: the default dictionary entry, the
    // base of the backup and "_New" files, and the name shown in messages.
    const QString bare = vfs::fileNameOf(STOREPATH(file));
    const QString dic = dictionaryName.trimmed().isEmpty() ? bare : dictionaryName.trimmed();
    const QString driverText = driverName.isEmpty() ? QStringLiteral("DBFCDX") : driverName;
    bool result = false;
    recoverySection([&] {
        xbase::Driver driver;
        try {
            // Handled outside tableWork because a retry would meet the same name again; the
            // handler's answer is therefore not looked at.
            driver = xbase::driverFromName(driverText);
        } catch (const xbase::Error& e) {
            raiseError(tableErrorObject(e, driverText));
            return;
        }
        // Stays open until the section ends, as the migration still fetches the default values
        // from it.
        DBSTRUCTURE d;
        if (!d.isOpen())
            return;
        const STRUCTURE dicStructure = d.GETSTRUCTURE(dic);
        STRUCTURE tableStructure;
        if (!tableWork([&] {
                // A shared open is enough to read the structure. It is closed before the migration
                // starts, because our own handle would otherwise stand in the way of the exclusive
                // open.
                auto t = openTable(requireHost(virtualDbf), true, driver, false);
                tableStructure = t->structure();
                t->close();
            },
                       driverText))
            return;
        // Only the count is compared: a table with as many fields as the dictionary stays as it
        // is, whatever its fields are called.
        if (tableStructure.size() == dicStructure.size()) {
            result = true;
            return;
        }
        if (dicStructure.isEmpty())
            return; // not in the dictionary
        const STRUCTURE newFields = GETNEWFIELDS(dicStructure, tableStructure);
        // Reached when the counts differ but no name is missing, for instance with 12 fields in
        // the table and 10 in the dictionary, all 10 among them.
        if (newFields.isEmpty()) {
            // Every dictionary field is there; the table's own further fields stay.
            result = true;
            return;
        }
        result = migrate(virtualDbf, bare, driver, dic, newFields, d, fieldsAdded);
    });
    return result;
}

// ---- the delivered content ----------------------------------------------------------------------

QList<DICTIONARYTABLE> DICTIONARYCONTENT()
{
    // Gives each field an empty default value. The index rows are written as file name, order
    // name, key, so PROJEKTE gets two orders in one index file.
    auto table = [](int nr, const QString& name, const STRUCTURE& fields, const QList<INDEXROW>& indexes) {
        DICTIONARYTABLE t;
        t.nr = nr;
        t.name = name;
        for (const STRUCTUREROW& f : fields)
            t.fields.append({f, QString()});
        t.indexes = indexes;
        return t;
    };
    return {
        table(1, QStringLiteral("PROJEKTE"), PROJEKTESTRUCTURE(),
              {{QStringLiteral("PROJEKTE"), QStringLiteral("PROJEKTE"), QStringLiteral("UPPER(P_NAME)")},
               {QStringLiteral("PROJEKTE"), QStringLiteral("PROJ_NR"), QStringLiteral("STR(P_NR,8,0)")}}),
        table(2, QStringLiteral("AUTOINC"), AUTOINCSTRUCTURE(),
              {{QStringLiteral("AUTOINC"), QStringLiteral("AUTOINC"), QStringLiteral("UPPER(SEARCHKEY)")}}),
        table(3, QStringLiteral("ACADDWG"), ACADDWGSTRUCTURE(),
              {{QStringLiteral("ACADDWG"), QStringLiteral("ACADDWG"), QStringLiteral("UPPER(PROJEKT)+UPPER(NAME)")}}),
    };
}

namespace {

// Describes one dictionary table for WRITEDICTIONARY. Each order is a pair of name and key, and
// its index file carries the table's own name. The fill functions refer to the caller's content,
// so they must not outlive that call.
struct DictionaryFile {
    QString name;
    STRUCTURE structure;
    QList<QPair<QString, QString>> orders;
    std::function<void(xbase::Table&)> fill;
};

void putRow(xbase::Table& t, const QList<QPair<QString, QVariant>>& values)
{
    t.append();
    for (const auto& v : values)
        t.fieldPut(v.first, v.second);
}

} // namespace

bool WRITEDICTIONARY(const QString& hostDirectory, QString* error, const QList<DICTIONARYTABLE>& content)
{
    using xbase::FieldDef;
    // The layout has to agree with the reader: NR is four wide as in nrText, and the orders have
    // the names and keys that the DBSTRUCTURE constructor asks for.
    const QList<DictionaryFile> files = {
        {kDatabase,
         {FieldDef{QStringLiteral("NR"), 'N', 4, 0}, FieldDef{QStringLiteral("DBF_NAME"), 'C', 20, 0}},
         {{QStringLiteral("NR"), QStringLiteral("STR(NR)")}, {QStringLiteral("NAME"), QStringLiteral("UPPER(DBF_NAME)")}},
         [&](xbase::Table& t) {
             for (const DICTIONARYTABLE& d : content)
                 putRow(t, {{QStringLiteral("NR"), d.nr}, {QStringLiteral("DBF_NAME"), d.name}});
         }},
        {kStructure,
         {FieldDef{QStringLiteral("NR"), 'N', 4, 0}, FieldDef{QStringLiteral("NAME"), 'C', 10, 0},
          FieldDef{QStringLiteral("TYPE"), 'C', 1, 0}, FieldDef{QStringLiteral("LENGTH"), 'N', 5, 0},
          FieldDef{QStringLiteral("DECS"), 'N', 2, 0}, FieldDef{QStringLiteral("DEFAULT"), 'C', 60, 0}},
         {{QStringLiteral("NR"), QStringLiteral("STR(NR)+UPPER(NAME)")}},
         [&](xbase::Table& t) {
             for (const DICTIONARYTABLE& d : content)
                 for (const DICTIONARYFIELD& f : d.fields)
                     putRow(t, {{QStringLiteral("NR"), d.nr},
                                {QStringLiteral("NAME"), f.field.name},
                                {QStringLiteral("TYPE"), QString(QLatin1Char(f.field.type))},
                                {QStringLiteral("LENGTH"), f.field.len},
                                {QStringLiteral("DECS"), f.field.dec},
                                {QStringLiteral("DEFAULT"), f.defaultValue}});
         }},
        {kIndex,
         {FieldDef{QStringLiteral("NR"), 'N', 4, 0}, FieldDef{QStringLiteral("FILENAME"), 'C', 20, 0},
          FieldDef{QStringLiteral("INDEXNAME"), 'C', 10, 0}, FieldDef{QStringLiteral("INDEXKEY"), 'C', 120, 0}},
         {{QStringLiteral("NR"), QStringLiteral("STR(NR)")}},
         [&](xbase::Table& t) {
             for (const DICTIONARYTABLE& d : content)
                 for (const INDEXROW& r : d.indexes)
                     putRow(t, {{QStringLiteral("NR"), d.nr},
                                {QStringLiteral("FILENAME"), r.fileName},
                                {QStringLiteral("INDEXNAME"), r.indexName},
                                {QStringLiteral("INDEXKEY"), r.indexKey}});
         }},
    };

    static std::atomic<int> counter{0};
    // Process number and counter keep simultaneous calls apart, for example ".dictionary-4711-0"
    // and ".dictionary-4711-1". The folder lies inside the target directory so that the finished
    // files are moved and not copied across file systems.
    const QString staging =
        QStringLiteral("%1/.dictionary-%2-%3").arg(hostDirectory).arg(::getpid()).arg(counter.fetch_add(1));
    auto cleanUp = [&] { QDir(staging).removeRecursively(); };
    try {
        if (!QDir().mkpath(staging))
            throw xbase::Error(xbase::EG_CREATE, QStringLiteral("Cannot create a folder"), staging, errno);
        // All three tables are filled, indexed and flushed before the first delivered file is
        // touched; an error up to this point leaves the existing dictionary as it was.
        for (const DictionaryFile& f : files) {
            const QString dbf = staging + QLatin1Char('/') + f.name + QStringLiteral(".DBF");
            xbase::Table::create(dbf, f.structure, xbase::Driver::DBFCDX);
            auto t = openTable(dbf, false, xbase::Driver::DBFCDX);
            f.fill(*t);
            // Built after the rows are in, so one pass over the table fills each order.
            for (const auto& o : f.orders)
                t->createOrder(o.first, f.name, o.second);
            t->close();
            syncFile(dbf);
            syncFile(staging + QLatin1Char('/') + f.name + QStringLiteral(".CDX"));
        }
        // For each table the old index goes first, then the table is exchanged, then its index. A
        // stop in between leaves a table without an index, which the next DBSTRUCTURE builds on
        // opening, and not a new table beside an old index.
        for (const DictionaryFile& f : files) {
            const QString targetCdx = hostFileIn(hostDirectory, f.name + QStringLiteral(".CDX"));
            if (QFileInfo::exists(targetCdx) && !QFile::remove(targetCdx))
                throw xbase::Error(xbase::EG_WRITE, QStringLiteral("Cannot replace the index"), targetCdx, EACCES);
            xbase::atomicReplace(hostFileIn(hostDirectory, f.name + QStringLiteral(".DBF")),
                                 staging + QLatin1Char('/') + f.name + QStringLiteral(".DBF"));
            xbase::atomicReplace(hostFileIn(hostDirectory, f.name + QStringLiteral(".CDX")),
                                 staging + QLatin1Char('/') + f.name + QStringLiteral(".CDX"));
        }
    } catch (const xbase::Error& e) {
        // The staging folder goes on failure as on success; the message is handed out only when
        // the caller asked for it.
        cleanUp();
        if (error)
            *error = e.message();
        return false;
    }
    cleanUp();
    return true;
}

} // namespace orbi::core
