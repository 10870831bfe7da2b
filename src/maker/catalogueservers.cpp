/*
 * Finds, creates and opens the profile list and the catalogue tables in the work directory.
 * Opening the list also repairs it: the standard profile is added if absent, and missing profile
 * tables are copied from the standard table, which a registered writer produces on demand. The
 * current profile is resolved by looking up the stored name in that list, and its file is then
 * opened through the one routine that the catalogue servers share. New tables go through
 * BUILDTABLEBESIDE, and code searches compare keys in one normalised form.
 */
#include "maker/catalogueservers.h"

#include "maker/globals_store.h"
#include "maker/inifilespec.h"
#include "maker/registry_functions.h"
#include "platform/text/cp1252.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/table.h"

#include <QFile>
#include <QMetaObject>

#include <memory>

namespace orbi::maker {

namespace {

QString trimRight(const QString& s)
{
    // Any Unicode white space counts here, not just the blanks that pad a character field; leading
    // space stays significant.
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The next profile number from the counter object of the start-up, when there is one. Without
// it (tools, an installation being prepared) the number 0 is taken: the counter hands out
// numbers from 1, so the profile made here can never share its table with a later one.
qint64 nextProfileNumber()
{
    if (QObject* counter = GetGlobalObject<QObject>(QStringLiteral("DBZAEHLER"))) {
        qint64 id = 0;
        // The counter is reached by method name, so its class need not be known here. A return
        // value requires the direct connection. Numbers above 9999 are refused because the table
        // name has room for four digits.
        if (QMetaObject::invokeMethod(counter, "NEWID", Qt::DirectConnection, Q_RETURN_ARG(qint64, id),
                                      Q_ARG(QString, QStringLiteral("OBJPROF")))
            && id > 0 && id < 10000)
            return id;
    }
    return 0;
}

// A copy of the standard table (records not marked deleted, memo texts included) with the
// catalogue order, built beside the target.
bool copyStandardTable(const QString& targetHost, QString* error)
{
    // The source has to exist before it can be copied, so a missing standard table is written
    // first.
    if (!ENSURESTANDARDTABLE(error))
        return false;
    const std::optional<QString> source = vfs::toHost(WORKTABLEPATH(kStandardTableName));
    if (!source)
        return fail(error, QStringLiteral("Standardtabelle nicht erreichbar"));
    return COPYCATALOGUETABLE(*source, targetHost, error);
}

bool seekCode(MYSERVER& server, const QString& code)
{
    if (!server.USED())
        return false;
    const QString key = CATALOGUECODEKEY(code);
    // SEEK may stop at a record that merely begins with the key: "011" can land on "01100".
    // Comparing the whole normalised field rejects that hit.
    if (!key.isEmpty() && server.SEEK(key) && CATALOGUECODEKEY(server.FIELDGET(QStringLiteral("CODE_NR")).toString()) == key)
        return true;
    // One step past the last record gives a failed search a defined position, the end of the
    // table, instead of leaving it on a record that did not match.
    server.GOBOTTOM();
    server.SKIP(1);
    return false;
}

} // namespace

bool COPYCATALOGUETABLE(const QString& sourceHost, const QString& targetHost, QString* error,
                        std::optional<xbase::Error>* cause, xbase::File* hold)
{
    return BUILDTABLEBESIDE(
        targetHost,
        [&](const QString& temp) {
            // The source is opened shared and read-only, so it can be copied while other windows
            // have it open.
            xbase::OpenOptions in;
            in.shared = true;
            in.readOnly = true;
            std::unique_ptr<xbase::Table> from = xbase::Table::open(sourceHost, in);
            xbase::CopyOptions copy;
            copy.deleted = xbase::DeletedRecords::Exclude;
            from->copyTo(temp, copy);
            from->close();
            // The catalogue window opens its table in this order; built here once.
            xbase::OpenOptions out;
            // The copy is still private under its temporary name, so it can be opened exclusively
            // to build the order.
            out.shared = false;
            std::unique_ptr<xbase::Table> to = xbase::Table::open(temp, out);
            to->createOrder(kCatalogueOrder, QString(), kCatalogueOrderKey);
            to->close();
        },
        error, cause, hold);
}

Service<STANDARDTABLEWRITER>& standardTableWriter()
{
    // A function-local static is created on first use, so a writer can be registered regardless of
    // the order in which other static objects are initialised.
    static Service<STANDARDTABLEWRITER> slot;
    return slot;
}

bool HASSTANDARDTABLEWRITER() { return bool(standardTableWriter().get()); }

QString PROFILETABLENAME(qint64 number)
{
    // 7 becomes "OPNT0007" and 0 becomes "OPNT0000". Padding does not cut: 12345 would give nine
    // characters, a name that ISPROFILETABLENAME refuses.
    return kStandardTableName + QString::number(number).rightJustified(4, QLatin1Char('0'));
}

bool ISPROFILETABLENAME(const QString& file)
{
    // The exact length is tested first, so "OPNT" itself and "OPNT0007.DBF" fail here, while
    // "opnt0007" passes.
    if (file.size() != kStandardTableName.size() + 4 || !file.startsWith(kStandardTableName, Qt::CaseInsensitive))
        return false;
    // The explicit range admits ASCII digits alone; QChar::isDigit would also accept digits of
    // other scripts.
    for (qsizetype i = kStandardTableName.size(); i < file.size(); ++i)
        if (file.at(i) < QLatin1Char('0') || file.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

QString WORKTABLEPATH(const QString& name)
{
    QString file = name;
    if (!file.endsWith(QStringLiteral(".DBF"), Qt::CaseInsensitive))
        file += QStringLiteral(".DBF");
    return vfs::absolute(WorkDirectoryFile(file));
}

QString CATALOGUECODEKEY(const QString& code)
{
    // Upper-casing works in place on single bytes, so the key keeps its length. QString::toUpper
    // would turn "ß" into "SS", and the key could then differ from the one in the index.
    QByteArray bytes = text::toCp1252(code.trimmed());
    text::upperCp1252InPlace(bytes.data(), std::size_t(bytes.size()));
    return text::fromCp1252(bytes);
}

QString STOREDPROFILENAME()
{
    INIFILESPEC* ini = GetGlobalObject<INIFILESPEC>(QStringLiteral("OINI"));
    // Owns the fallback object until the function returns; an INI object found among the globals
    // is just borrowed.
    std::unique_ptr<INIFILESPEC> own;
    if (!ini) {
        own = std::make_unique<INIFILESPEC>(WorkDirectoryFile(QStringLiteral("Orbiplan.INI")));
        ini = own.get();
    }
    if (ini->GETSTRING(QStringLiteral("System"), QStringLiteral("ACADVersion")) == QLatin1String("15"))
        return trimRight(ini->GETSTRING(QStringLiteral("System"), QStringLiteral("Profil")));
    return trimRight(RegistryReadString(QStringLiteral("CU"), kProductKey, QStringLiteral("CurrentProfile")));
}

QString GetCurrentProfile(bool full)
{
    // Constructing the list may create it and the missing profile tables, so even this plain query
    // can write files.
    DBOBJPROF list;
    if (!list.USED())
        return {};
    const QString stored = STOREDPROFILENAME();
    // An empty name must not reach the search, since it would match a list entry whose name is
    // blank.
    if (stored.isEmpty() || !list.LOCATEPROFILE(stored)) {
        if (!list.LOCATEPROFILE(kStandardProfile))
            return {};
    }
    // The file name is read before CLOSE, while the record is still available.
    const QString file = list.FIELDGETTRIM(QStringLiteral("DATEI")).toString().trimmed();
    list.CLOSE();
    if (file.isEmpty())
        return {};
    return full ? WORKTABLEPATH(file) : file;
}

bool ENSURESTANDARDTABLE(QString* error)
{
    const QString path = WORKTABLEPATH(kStandardTableName);
    // A table already present is left as it is; an order it lacks is built when OPENCATALOGUETABLE
    // opens it.
    if (!vfs::isFile(path)) {
        const std::optional<QString> host = vfs::toHost(path);
        if (!host)
            return fail(error, QStringLiteral("%1 liegt auf keinem Laufwerk").arg(path));
        const STANDARDTABLEWRITER& writer = standardTableWriter().get();
        if (!writer)
            return fail(error, QStringLiteral("%1 fehlt").arg(path));
        QString why;
        if (!BUILDTABLEBESIDE(
                *host,
                [&](const QString& temp) {
                    // Throwing turns a writer's false into a failed build, so the temporary table
                    // is not taken for a finished one.
                    if (!writer(temp, &why))
                        throw xbase::Error(xbase::EG_CREATE, why, temp);
                },
                &why))
            return fail(error, why);
    }
    return true;
}

bool OPENCATALOGUETABLE(MYSERVER& server, const QString& virtualPath, bool createMissing)
{
    if (virtualPath.isEmpty())
        return false;
    if (createMissing && !vfs::isFile(virtualPath)) {
        const std::optional<QString> host = vfs::toHost(virtualPath);
        // The standard table cannot be a copy of itself: it comes from the writer, every other
        // table from a copy.
        const bool standard = vfs::fileNameOf(virtualPath).compare(kStandardTableName + QStringLiteral(".DBF"),
                                                                   Qt::CaseInsensitive)
            == 0;
        if (host) {
            if (standard)
                ENSURESTANDARDTABLE();
            else
                copyStandardTable(*host, nullptr);
        }
        // When it could not be made, the open below reports the missing file.
    }
    // An index without the order (erased by the reorganisation, or none at all) is built here.
    if (server.OPENWITHORDERS(virtualPath, true, false, {{kCatalogueOrder, kCatalogueOrderKey}}))
        return true;
    // After a failed open the server is left closed, so callers can rely on USED().
    server.CLOSE();
    return false;
}

// ---- DBOBJPROF ----

xbase::Structure DBOBJPROF::STRUCTURE()
{
    return {
        {QStringLiteral("NR"), 'N', 4, 0},
        {QStringLiteral("PNAME"), 'C', kNameWidth, 0},
        {QStringLiteral("INFO"), 'M', 10, 0},
        {QStringLiteral("DATEI"), 'C', kFileWidth, 0},
    };
}

DBOBJPROF::DBOBJPROF(QObject* parent) : MYSERVER(parent)
{
    m_path = WORKTABLEPATH(kProfileListTable);
    // Repair needs an open list; after a failed open the object just stays closed.
    if (openOrCreate())
        completeProfiles();
}

bool DBOBJPROF::openOrCreate()
{
    if (!vfs::isFile(m_path)) {
        const std::optional<QString> host = vfs::toHost(m_path);
        if (host) {
            const qint64 number = nextProfileNumber();
            // The result is not examined: if the build fails, INIT below meets the missing file.
            // The new list holds one record, "Standard", whose catalogue table completeProfiles
            // creates afterwards.
            BUILDTABLEBESIDE(*host, [&](const QString& temp) {
                xbase::Table::create(temp, STRUCTURE(), xbase::Driver::DBFCDX);
                xbase::OpenOptions options;
                options.shared = false;
                std::unique_ptr<xbase::Table> t = xbase::Table::open(temp, options);
                t->append();
                t->fieldPut(QStringLiteral("NR"), double(number));
                t->fieldPut(QStringLiteral("PNAME"), kStandardProfile);
                t->fieldPut(QStringLiteral("DATEI"), PROFILETABLENAME(number));
                t->close();
            });
        }
    }
    return INIT(m_path, true, false);
}

void DBOBJPROF::completeProfiles()
{
    // This step comes before the loop so that the table of a newly added "Standard" is created in
    // the same pass.
    if (!LOCATEPROFILE(kStandardProfile)) {
        // The fallback of every other rule: the list always names it.
        const qint64 number = nextProfileNumber();
        if (APPEND()) {
            FIELDPUT(QStringLiteral("NR"), double(number));
            FIELDPUT(QStringLiteral("PNAME"), kStandardProfile);
            FIELDPUT(QStringLiteral("DATEI"), PROFILETABLENAME(number));
            // The record was appended and is locked here, so only an error of the table can stop
            // the save, and the error handler has said it. The blank record the append left goes
            // again: a list entry without a name is no profile. Should that fail as well, the
            // handler has said so too, and the next opening of the list tries anew.
            if (!SAVERECORD()) {
                REFRESH();
                (void)DELETE();
            }
        }
    }
    for (GOTOP(); !EOF_(); SKIP(1)) {
        const QString file = FIELDGETTRIM(QStringLiteral("DATEI")).toString().trimmed();
        if (file.isEmpty() || DELETED())
            continue;
        const QString path = WORKTABLEPATH(file);
        if (vfs::isFile(path))
            continue;
        // A failed copy does not end the loop, so the remaining profiles still get their tables.
        if (const std::optional<QString> host = vfs::toHost(path))
            copyStandardTable(*host, nullptr);
    }
    GOTOP();
}

bool DBOBJPROF::LOCATEPROFILE(const QString& name)
{
    if (!USED())
        return false;
    // Stored names are padded to the field width, so both sides lose trailing blanks: "Standard "
    // finds "Standard", "standard" does not.
    const QString wanted = trimRight(name);
    // A deleted profile is gone, whether or not the moves hide deleted records.
    for (GOTOP(); !EOF_(); SKIP(1)) {
        if (!DELETED() && trimRight(FIELDGET(QStringLiteral("PNAME")).toString()) == wanted)
            return true;
    }
    return false;
}

// ---- DBOBJVERW ----

DBOBJVERW::DBOBJVERW(QObject* parent) : MYSERVER(parent)
{
    m_path = GetCurrentProfile(true);
    // Without a resolvable profile the path is empty; OPENCATALOGUETABLE refuses it and the server
    // stays closed.
    OPENCATALOGUETABLE(*this, m_path, true);
}

DBOBJVERW::DBOBJVERW(const QString& file, QObject* parent) : MYSERVER(parent)
{
    m_path = file.isEmpty() ? QString() : WORKTABLEPATH(file);
    // An absolute path keeps its own folder; a bare name is placed in the work directory.
    if (vfs::isAbsolute(file))
        m_path = file.endsWith(QStringLiteral(".DBF"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".DBF");
    OPENCATALOGUETABLE(*this, m_path, true);
}

bool DBOBJVERW::SEEKCODE(const QString& code) { return seekCode(*this, code); }

// ---- DBFESTSETZ ----

DBFESTSETZ::DBFESTSETZ(QObject* parent) : MYSERVER(parent)
{
    m_path = WORKTABLEPATH(kStandardTableName);
    OPENCATALOGUETABLE(*this, m_path, true);
}

DBFESTSETZ::DBFESTSETZ(const QString& catalogueFile, bool catalogue, QObject* parent) : MYSERVER(parent)
{
    // Without the catalogue flag the given file name is ignored.
    if (!catalogue) {
        m_path = WORKTABLEPATH(kStandardTableName);
        OPENCATALOGUETABLE(*this, m_path, true);
        return;
    }
    m_path = vfs::isAbsolute(catalogueFile) ? catalogueFile : WORKTABLEPATH(catalogueFile);
    if (!m_path.endsWith(QStringLiteral(".DBF"), Qt::CaseInsensitive))
        m_path += QStringLiteral(".DBF");
    // Nothing is created here, so a wrong path leaves the server closed instead of producing a new
    // table under that name.
    OPENCATALOGUETABLE(*this, m_path, false);
}

bool DBFESTSETZ::SEEKCODE(const QString& code) { return seekCode(*this, code); }

} // namespace orbi::maker
