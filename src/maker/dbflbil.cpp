/*
 * Builds, opens and maintains the two balance-schema tables, one holding the schemas and one their
 * nodes, tied together by BIL_NR. The structure and order functions are the one definition that
 * creation, opening, index checking and the demo writer share, so a change there reaches them all.
 * Each constructor creates a missing table first, opens it with its orders, then compares the keys
 * and closes the server again if that check fails. Callers therefore test USED() after
 * construction.
 */
#include "maker/dbflbil.h"

#include "maker/globals_store.h"
#include "maker/tablebeside.h"
#include "platform/vfs/vfs.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace orbi::maker {

namespace {

// Key expressions are compared without blanks and without regard to case: "upper( name )" is
// the key "UPPER(NAME)".
QString normalisedKey(const QString& key)
{
    QString k = key.toUpper();
    k.remove(QLatin1Char(' '));
    return k;
}

// Stops at the first order that cannot be built. Orders in the index that the list does not name
// are left alone.
bool checkOrders(MYSERVER& server, const QList<SCHEMAORDER>& orders)
{
    if (!server.USED())
        return false;
    for (const SCHEMAORDER& order : orders) {
        const int number = server.table()->orderNumber(order.name);
        if (number > 0 && normalisedKey(server.table()->orderInfo(number).keyExpr) == normalisedKey(order.key))
            continue;
        // An order of the right name but with another key is built anew too, because a seek with a
        // key made for the expected expression would miss in it.
        if (!server.CREATEORDER(order.name, QString(), order.key))
            return false;
    }
    return true;
}

} // namespace

xbase::Structure FLBILSTRUCTURE()
{
    return {
        {QStringLiteral("NAME"), 'C', DBFLBIL::kNameWidth, 0},
        {QStringLiteral("BIL_NR"), 'N', 6, 0},
    };
}

// BIL_NR has six places here, but the orders use only three of them, so the limit of
// SCHEMANUMBERKEY is the one that counts.
xbase::Structure FLBILDEFSTRUCTURE()
{
    return {
        {QStringLiteral("BIL_NR"), 'N', 6, 0},
        {QStringLiteral("ART"), 'N', 1, 0},
        {QStringLiteral("NAME"), 'C', DBFLBILDEF::kNameWidth, 0},
        {QStringLiteral("EBENE"), 'N', 1, 0},
        {QStringLiteral("CODE_NR"), 'C', DBFLBILDEF::kCodeWidth, 0},
        {QStringLiteral("PARENTCODE"), 'C', DBFLBILDEF::kCodeWidth, 0},
        {QStringLiteral("PARENTNAME"), 'C', DBFLBILDEF::kNameWidth, 0},
    };
}

QList<SCHEMAORDER> FLBILORDERS() { return {{QStringLiteral("FLBILN"), QStringLiteral("UPPER(NAME)")}}; }

// The constructor selects the first entry, so the sequence of this list matters. In the first
// order, schema 7 at level 2 has the key "  72": three places for the number, one for the level.
QList<SCHEMAORDER> FLBILDEFORDERS()
{
    return {
        {QStringLiteral("EBENE"), QStringLiteral("STR(BIL_NR,3)+STR(EBENE,1)")},
        {QStringLiteral("NAME"), QStringLiteral("STR(BIL_NR,3)+UPPER(NAME)")},
        {QStringLiteral("CODE"), QStringLiteral("STR(BIL_NR,3)+CODE_NR+PARENTNAME")},
        {QStringLiteral("PARENTNAME"), QStringLiteral("STR(BIL_NR,3)+PARENTNAME")},
    };
}

QString SCHEMANUMBERKEY(qint64 number)
{
    // STR() fills a field that is too narrow with asterisks, so every number above 999 would share
    // the one key "***". Thus 42 gives " 42", while 0 and 1000 give the empty string.
    if (number < 1 || number > 999)
        return {};
    return QString::number(number).rightJustified(3, QLatin1Char(' '));
}

// ---- the demo schema ----------------------------------------------------------------------------

bool WRITEDEMOSCHEMA(const QString& dbkHostDir, const std::function<qint64()>& newNumber, QStringList* written,
                     QString* error)
{
    const QDir dbk(dbkHostDir);
    const auto present = [&dbk](const QString& name) {
        return !dbk.entryList({name}, QDir::Files | QDir::Hidden).isEmpty(); // names match without case
    };
    // One table of the two is enough to leave the folder alone. This counts as success, with
    // nothing added to written.
    if (present(kSchemaTable) || present(kSchemaNodeTable))
        return true;
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Drawn only after the presence check, so that a skipped run uses up no number. Without a
    // callback the 0 is refused just below.
    const qint64 number = newNumber ? newNumber() : 0;
    if (SCHEMANUMBERKEY(number).isEmpty())
        return fail(QStringLiteral("keine Bilanznummer für das Beispielschema (%1)").arg(number));

    // The work folder lies inside the target folder, so that the renames at the end stay within
    // one file system. Whatever is left in it goes when the object is destroyed, on the failure
    // paths too.
    QTemporaryDir work(dbk.filePath(QStringLiteral(".flbil-XXXXXX")));
    if (!work.isValid())
        return fail(QStringLiteral("kann in %1 nicht schreiben").arg(dbkHostDir));
    struct Node {
        int art;
        const char* name;
        int ebene;
        const char* code;
        const char* parent;
    };
    // A parent is written as the upper-cased name of its node: "Bauflächen" is referred to as
    // "BAUFLÄCHEN". The records are appended in this sequence, which the order "EBENE" keeps among
    // equal keys.
    static const Node nodes[] = {
        {0, "Plangebiet gesamt", 1, "", "ROOT"},
        {0, "Bauflächen", 2, "", "PLANGEBIET GESAMT"},
        {1, "01103 Allgemeine Wohngebiete", 2, "01103", "BAUFLÄCHEN"},
        {1, "01203 Mischgebiete", 2, "01203", "BAUFLÄCHEN"},
        {1, "01301 Gewerbegebiete", 2, "01301", "BAUFLÄCHEN"},
        {0, "Grün- und Verkehrsflächen", 2, "", "PLANGEBIET GESAMT"},
        {1, "09000 Grünflächen", 2, "09000", "GRÜN- UND VERKEHRSFLÄCHEN"},
        {1, "06100 Straßenverkehrsflächen", 2, "06100", "GRÜN- UND VERKEHRSFLÄCHEN"},
    };
    try {
        const QString schemaFile = work.filePath(kSchemaTable);
        const QString nodeFile = work.filePath(kSchemaNodeTable);
        xbase::OpenOptions exclusive;
        exclusive.shared = false;
        xbase::Table::create(schemaFile, FLBILSTRUCTURE(), xbase::Driver::DBFCDX);
        {
            std::unique_ptr<xbase::Table> t = xbase::Table::open(schemaFile, exclusive);
            t->append();
            t->fieldPut(u"NAME", QStringLiteral("Flächennutzung"));
            t->fieldPut(u"BIL_NR", number);
            // Built after the record is in, and before the close, so that the files renamed later
            // are complete.
            for (const SCHEMAORDER& order : FLBILORDERS())
                t->createOrder(order.name, QString(), order.key);
            t->close();
        }
        xbase::Table::create(nodeFile, FLBILDEFSTRUCTURE(), xbase::Driver::DBFCDX);
        {
            std::unique_ptr<xbase::Table> t = xbase::Table::open(nodeFile, exclusive);
            // PARENTCODE is not filled here; the tree hangs together by PARENTNAME alone.
            for (const Node& n : nodes) {
                t->append();
                t->fieldPut(u"BIL_NR", number);
                t->fieldPut(u"ART", n.art);
                t->fieldPut(u"NAME", QString::fromUtf8(n.name));
                t->fieldPut(u"EBENE", n.ebene);
                t->fieldPut(u"CODE_NR", QString::fromLatin1(n.code));
                t->fieldPut(u"PARENTNAME", QString::fromUtf8(n.parent));
            }
            for (const SCHEMAORDER& order : FLBILDEFORDERS())
                t->createOrder(order.name, QString(), order.key);
            t->close();
        }
    } catch (const xbase::Error& e) {
        return fail(e.message());
    }
    // The node table first: the schema table is the one whose presence says the demo is there.
    for (const QString& table : {kSchemaNodeTable, kSchemaTable}) {
        const QString base = QFileInfo(table).completeBaseName();
        // The index moves before its table, so that a new table never stands in the folder without
        // its orders.
        for (const QString& ext : {QStringLiteral(".CDX"), QStringLiteral(".DBF")}) {
            const QString from = work.filePath(base + ext);
            const QString to = dbk.filePath(base + ext);
            if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
                return fail(QStringLiteral("kann %1 nicht anlegen").arg(to));
            // Noted file by file, so after a failed rename the list still tells which files have
            // arrived.
            if (written)
                *written << base + ext;
        }
    }
    // A rename changes the directory, not the file, so the directory itself has to be synced for
    // the new names to survive a crash.
    xbase::fsyncDirectoryOf(dbk.filePath(kSchemaTable));
    return true;
}

// ---- DBFLBIL --------------------------------------------------------------------------------------

DBFLBIL::DBFLBIL(QObject* parent) : MYSERVER(parent)
{
    m_path = vfs::absolute(WorkDirectoryFile(kSchemaTable));
    // The result is not tested, because the open that follows decides whether the server is
    // usable.
    CreateFlBil();
    // An index that is missing or cannot be read is built from the records.
    if (OPENWITHORDERS(m_path, true, false, FLBILORDERS()) && !CheckIndex())
        CLOSE();
    // This is the class's own SETORDER, so the server also stands on the first schema by name.
    if (USED())
        SETORDER(FLBILORDERS().first().name);
}

bool DBFLBIL::CreateFlBil()
{
    if (vfs::isFile(m_path))
        return true;
    const std::optional<QString> host = vfs::toHost(m_path);
    return host && CREATETABLEBESIDE(*host, FLBILSTRUCTURE(), FLBILORDERS());
}

bool DBFLBIL::CheckIndex() { return checkOrders(*this, FLBILORDERS()); }

bool DBFLBIL::SETORDER(const QString& name)
{
    if (!MYSERVER::SETORDER(name))
        return false;
    GOTOP();
    return true;
}

// Both overloads are needed: declaring one of them in this class hides the base class's other one.
bool DBFLBIL::SETORDER(int order)
{
    if (!MYSERVER::SETORDER(order))
        return false;
    GOTOP();
    return true;
}

// ---- DBFLBILDEF -----------------------------------------------------------------------------------

DBFLBILDEF::DBFLBILDEF(QObject* parent) : MYSERVER(parent)
{
    m_path = vfs::absolute(WorkDirectoryFile(kSchemaNodeTable));
    CreateFlBilDef();
    // An index that is missing or cannot be read is built from the records.
    if (OPENWITHORDERS(m_path, true, false, FLBILDEFORDERS()) && !CheckIndex())
        CLOSE();
    if (USED()) {
        // The base method only sets the order, so the move to the first record follows separately.
        MYSERVER::SETORDER(FLBILDEFORDERS().first().name);
        GOTOP();
    }
}

bool DBFLBILDEF::CreateFlBilDef()
{
    if (vfs::isFile(m_path))
        return true;
    const std::optional<QString> host = vfs::toHost(m_path);
    return host && CREATETABLEBESIDE(*host, FLBILDEFSTRUCTURE(), FLBILDEFORDERS());
}

bool DBFLBILDEF::CheckIndex() { return checkOrders(*this, FLBILDEFORDERS()); }

bool DBFLBILDEF::BLANKRECORD()
{
    if (!USED() || EOF_())
        return false;
    REFRESH(); // what the buffer held is dropped: the record is emptied anyway
    const bool ok = changeLockedRecord("BLANKRECORD", [&] { table()->blankRecord(); });
    // blankRecord() works on the table directly, so the server is refreshed afterwards, whether or
    // not the change went through.
    REFRESH();
    return ok;
}

bool DBFLBILDEF::PACK()
{
    if (!USED())
        return false;
    if (!SHARED())
        return MYSERVER::PACK();
    // Order and path are taken while the table is open, since they are needed after CLOSE().
    const QString order = ORDERNAME();
    const QString host = HOSTPATH();
    // Does nothing about opening if the table is already open. The earlier record position is not
    // restored: the caller stands on the first record, as a pack can renumber the others.
    const auto reopen = [&] {
        if (!USED() && INIT(m_path, true, false) && !order.isEmpty())
            MYSERVER::SETORDER(order);
        GOTOP();
    };
    // The server's own shared handle has to go first, or it would itself keep the probe from
    // getting the file alone.
    CLOSE();
    bool packed = false;
    try {
        bool alone = false;
        // A probe that fails to open or lock leaves alone false, which ends as "in use" and not as
        // an error. The probe goes out of scope here, before INIT opens the same file.
        try {
            xbase::File probe;
            probe.open(host, xbase::File::Mode::ReadWrite);
            alone = probe.shareLock(true);
        } catch (const xbase::Error&) {
        }
        // Somebody who opened it between the probe and this open keeps it from being packed, as
        // one before the probe does: no error.
        if (alone)
            READQUIETLY([&] { alone = INIT(m_path, false, false); });
        if (alone) {
            packed = MYSERVER::PACK();
            CLOSE();
        }
    } catch (...) {
        // An error the handler ends the pack with: the table is open again, shared, for the
        // caller's next step.
        CLOSE();
        reopen();
        throw;
    }
    reopen();
    return packed;
}

} // namespace orbi::maker
