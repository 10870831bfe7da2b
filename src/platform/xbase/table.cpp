#include "platform/xbase/table.h"

#include "platform/text/cp1252.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/error.h"
#include "platform/xbase/intent.h"
#include "platform/xbase/memo.h"
#include "platform/xbase/ntx.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

namespace orbi::xbase {

namespace {
std::atomic<bool> g_hideDeleted{false};
constexpr std::size_t kReadAheadBytes = 64 * 1024;

// A new record's place that a cut of the file under the writer took away: the change is not made,
// and its intent goes with it (the table it was for is no longer there to finish it in).
class CutUnderWrite : public CorruptionError {
public:
    using CorruptionError::CorruptionError;
};

[[noreturn]] void throwRecordCut(std::uint32_t recno, const QString& path)
{
    throw CutUnderWrite(QStringLiteral("record %1 lies past the end of the file (it was cut while it was open)").arg(recno), path);
}

// A file name with the given extension in either spelling, preferring one that exists.
QString withSuffix(const QString& base, const char* upperSuffix)
{
    const QString up = base + QLatin1String(upperSuffix);
    if (QFileInfo::exists(up))
        return up;
    const QString low = base + QString::fromLatin1(upperSuffix).toLower();
    if (QFileInfo::exists(low))
        return low;
    // files copied from Windows keep whatever spelling they had there
    const QFileInfo fi(up);
    const QDir dir(fi.absolutePath());
    for (const QString& n : dir.entryList(QDir::Files))
        if (n.compare(fi.fileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(n);
    return up;
}

QString basePath(const QString& path)
{
    const QFileInfo fi(path);
    const QString suffix = fi.suffix();
    if (suffix.isEmpty())
        return path;
    return path.left(path.size() - suffix.size() - 1);
}
} // namespace

void Table::setHideDeleted(bool hide) { g_hideDeleted.store(hide); }
bool Table::hideDeleted() { return g_hideDeleted.load(); }

// ---- opening and closing ------------------------------------------------------------------------

std::unique_ptr<Table> Table::open(const QString& path, const OpenOptions& options)
{
    const LockWaitScope waits;
    std::unique_ptr<Table> t(new Table);
    t->openFiles(path, options);
    t->m_openWaits.keep();
    return t;
}

void Table::openFiles(const QString& rawPath, const OpenOptions& o)
{
    QString path = rawPath;
    if (QFileInfo(path).suffix().isEmpty())
        path = withSuffix(path, ".DBF");
    m_path = path;
    m_driver = o.driver;
    m_shared = o.shared;
    m_readOnly = o.readOnly;
    m_repairLeftovers = o.repairLeftovers;
    m_watchStopped = o.repairLeftovers && (o.shared || o.readOnly);
    m_dbf.open(path, o.readOnly ? File::Mode::ReadOnly : File::Mode::ReadWrite);
    // The share lock's own code (EWOULDBLOCK) says another opener refused it; a file the system
    // does not let us open carries EACCES.
    if (!m_dbf.shareLock(!o.shared))
        throw Error(EG_OPEN, o.shared ? QStringLiteral("Open error: the table is open exclusively elsewhere")
                                      : QStringLiteral("Open error: the table is in use elsewhere"),
                    path, EWOULDBLOCK);
    m_dbf.setWriteBehind(!o.shared);
    if (o.repairLeftovers) { // else a look at the files that changes nothing
        removeLeftoverIndexBuilds(QFileInfo(path).absolutePath());
        // once a process: the private copies of readers that were stopped while they made them
        static std::once_flag once;
        if (o.readOnly)
            std::call_once(once, removeLeftoverPrivateCopies);
    }
    std::uint8_t prefix[kDbfPrefix];
    const std::size_t got = m_dbf.readAt(0, prefix, sizeof prefix);
    if (got < kDbfPrefix)
        throwCorrupt(path, QStringLiteral("table header is truncated"));
    const std::uint16_t hl = getLE16(prefix + 8);
    std::vector<std::uint8_t> hb(std::max<std::size_t>(hl, kDbfPrefix));
    const std::size_t n = m_dbf.readAt(0, hb.data(), hb.size());
    m_hdr = parseDbfHeader(hb.data(), n, path);
    for (const auto& f : m_hdr.fields)
        if (!f.hidden)
            m_fields.push_back(f);
    const std::uint32_t room = countFromSize();
    if (m_hdr.recCount > room)
        throwCorrupt(path, QStringLiteral("record count %1 lies past the end of the file (room for %2)").arg(m_hdr.recCount).arg(room));
    // Shared handles count the records the file holds. So does an exclusive one: a header that
    // counts fewer was left by a shared writer that stopped in the middle of an append, and is
    // settled below (a read-only handle reads the records as every other opener counts them).
    m_count = wholeCount();
    if (m_count < room && o.repairLeftovers) {
        static std::mutex told;
        static QSet<QString> toldAbout;
        const std::lock_guard<std::mutex> lock(told);
        if (!toldAbout.contains(path)) { // once per table: tables are opened often
            toldAbout.insert(path);
            logLine(QStringLiteral("%1: %2").arg(path, tailOutsideCount()));
        }
    }
    m_rec.assign(m_hdr.recordLen, ' ');
    if (m_shared)
        mapHeader();

    if (m_hdr.hasMemoFields()) {
        const QString base = basePath(path);
        MemoKind kind = m_hdr.memoHint();
        if (kind == MemoKind::None)
            kind = m_driver == Driver::DBFCDX ? MemoKind::Fpt : MemoKind::Dbt;
        QString memoPath = withSuffix(base, kind == MemoKind::Fpt ? ".FPT" : ".DBT");
        if (!QFileInfo::exists(memoPath)) {
            const MemoKind other = kind == MemoKind::Fpt ? MemoKind::Dbt : MemoKind::Fpt;
            const QString alt = withSuffix(base, other == MemoKind::Fpt ? ".FPT" : ".DBT");
            if (QFileInfo::exists(alt)) {
                kind = other;
                memoPath = alt;
            }
        }
        m_memo = std::make_unique<MemoFile>(memoPath, kind, m_readOnly, m_shared);
    }

    if (m_driver == Driver::DBFCDX && o.openProductionIndex && (m_hdr.flags & 0x01)) {
        const QString cdx = withSuffix(basePath(path), ".CDX");
        // a missing production index is no damage: the callers' checks build it anew (a
        // restructure drops it on purpose)
        if (QFileInfo::exists(cdx))
            openBag(cdx, true);
    }
    rebuildOrderList();
    if (!m_orders.empty())
        m_order = 1;
    openIntents();
    if (!m_shared && m_hdr.recCount < m_count)
        settleCount();
    try {
        goTop();
    } catch (const CorruptionError&) {
        // A damaged index must not keep the table closed: the records are fine, and a reindex
        // (or the next use of the order, which reports the damage) follows.
        m_cursor.reset();
        m_cursorTag = nullptr;
        if (m_count > 0)
            setRecord(1);
        else
            setPhantom();
        m_bof = m_count == 0;
    }
}

// Shared handles map the header and the first kMappedRecords bytes of the table: a record
// there is read and written with a copy instead of a system call (a lock, a read, a write and an
// unlock are what a shared change costs; two of them go). Each page costs a fault the first time
// and stays mapped, so the mapping is bounded; records beyond it are read and written with
// system calls as before. Pages are touched only inside the size the file is known to have.
void Table::mapHeader()
{
    unmapHeader();
    const int prot = PROT_READ | (m_readOnly ? 0 : PROT_WRITE);
    m_map = m_mapping.map(m_dbf.fd(), kMappedRecords + 4096, prot, 0, m_path);
    if (!m_map)
        return;
    if (!m_readOnly)
        m_hdrMap = m_map;
    m_mapEnd = std::min<std::uint64_t>(m_dbf.size(), kMappedRecords + 4096);
}

void Table::unmapHeader()
{
    unmapAppendWindow();
    m_mapping.unmap();
    m_map = nullptr;
    m_hdrMap = nullptr;
    m_mapEnd = 0;
}

void Table::unmapAppendWindow()
{
    m_appendMapping.unmap();
    m_appendMap = nullptr;
    m_appendMapOff = 0;
}

// appended: a record this handle reserved at the end of the file under the append lock (the file
// reaches past it). Its pages are written through a window that moves along with the appends:
// one page fault for every few dozen records instead of a write call for each, and never more
// than the window resident.
void Table::writeRecordRaw(std::uint32_t recno, const std::uint8_t* rec, bool appended)
{
    const std::uint64_t off = recordOffset(recno);
    const std::size_t rl = m_hdr.recordLen;
    if (m_hdrMap && off + rl <= m_mapEnd) {
        beforeWrite(m_path);
        std::memcpy(m_hdrMap + off, rec, rl);
        mappedWriteDone(m_hdrMap + off, rl, "table record");
        // A file cut inside the page the record lies in keeps the rest of that page mapped, and
        // the write goes there without a fault, past the file's end, never into the file: its
        // end alone tells (a record appended lies where the file reaches, see writeRecordAndKeys).
        if (!appended && !mappedReaches(off + rl) && sizeSeen() < off + rl) [[unlikely]]
            throwRecordCut(recno, m_path);
        return;
    }
    if (appended && m_hdrMap && rl <= kAppendWindow / 2) {
        if (!m_appendMap || off < m_appendMapOff || off + rl > m_appendMapOff + kAppendWindow) {
            unmapAppendWindow();
            const std::uint64_t start = off / 4096 * 4096;
            m_appendMap = m_appendMapping.map(m_dbf.fd(), kAppendWindow, PROT_READ | PROT_WRITE, start, m_path);
            if (m_appendMap)
                m_appendMapOff = start;
        }
        if (m_appendMap) {
            beforeWrite(m_path);
            std::memcpy(m_appendMap + (off - m_appendMapOff), rec, rl);
            mappedWriteDone(m_appendMap + (off - m_appendMapOff), rl, "table record");
            return;
        }
    }
    if (m_shared && !appended && m_dbf.size() < off + rl) [[unlikely]]
        throwRecordCut(recno, m_path);
    if (m_alone.open)
        m_dbf.writeNow(off, rec, rl);
    else
        m_dbf.writeAt(off, rec, rl);
}

// Whether the file reaches `end`, known without asking it, by a look through the mapping at the
// last byte the file was seen to hold (m_mapEnd). A cut before the page that byte lies in takes
// the page away, and the look faults; a cut inside it leaves every page before it whole, and
// zeros the rest of the page, the end mark included. So a write into an earlier page is known to
// be in the file when the page is still there, and one into the last page when the end mark after
// it still is; others ask the file for its end.
bool Table::mappedReaches(std::uint64_t end)
{
    static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    if (!m_map || m_mapEnd == 0)
        return false;
    const std::uint64_t lastByte = m_mapEnd - 1;
    std::uint8_t b = m_map[lastByte];
    try {
        mappedReadDone(m_map + lastByte, 1, &b, "table record");
    } catch (const Error&) {
        return false; // the file is shorter than it was seen: asked
    }
    return end <= lastByte / page * page || (b == 0x1A && end <= lastByte);
}

// The file's end, asked; the mapping is used up to it from then on.
std::uint64_t Table::sizeSeen()
{
    const std::uint64_t size = m_dbf.size();
    if (m_map)
        m_mapEnd = std::min<std::uint64_t>(size, kMappedRecords + 4096);
    return size;
}

Table::~Table()
{
    try {
        close();
    } catch (...) {
    }
    dropWorkers();
}

void Table::close()
{
    const LockWaitScope waits;
    if (!m_dbf.isOpen())
        return;
    std::exception_ptr failure;
    try {
        if (!m_readOnly)
            commitChanges(false);
        // changes of writers that stopped and that nobody has met since
        if (m_repairLeftovers)
            finishLingering(true);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    releaseLocks();
    m_intents.reset();
    dropWorkers();
    m_private.reset();
    m_bags.clear();
    m_orders.clear();
    m_production = nullptr;
    m_memo.reset();
    unmapHeader();
    m_dbf.close();
    if (failure)
        std::rethrow_exception(failure);
}

void Table::compileTag(Tag& t)
{
    try {
        t.key = Expression::compile(t.keyText, m_hdr.fields);
        if (!t.forText.isEmpty())
            t.cond = Expression::compile(t.forText, m_hdr.fields);
    } catch (const Error& e) {
        throw Error(e.genCode(), QStringLiteral("Order %1: %2").arg(t.name, e.description()), t.bag->path());
    }
    if (!t.cond.isNull() && t.cond.type() != VType::L)
        throw Error(EG_DATATYPE, QStringLiteral("Order %1: the FOR condition is not logical").arg(t.name), t.bag->path());
    switch (t.key.type()) {
    case VType::C:
        t.keyType = 'C';
        break;
    case VType::N:
        t.keyType = 'N';
        break;
    case VType::D:
        t.keyType = 'D';
        break;
    case VType::L:
        t.keyType = 'L';
        break;
    }
    t.fill = t.keyType == 'C' ? ' ' : 0;
    if (t.bag->isCdx() && (t.keyType == 'N' || t.keyType == 'D') && t.keyLen != 8)
        throwCorrupt(t.bag->path(), QStringLiteral("order %1 has key length %2 for a numeric key").arg(t.name).arg(t.keyLen));
    m_keyBuf.resize(kMaxKeyLen);
    m_keyBuf2.resize(kMaxKeyLen);
}

void Table::openBag(const QString& path, bool production)
{
    if (m_repairLeftovers) {
        // the table's folder is looked at when the table is opened; an index kept elsewhere has
        // its own stopped builds beside it
        const QString folder = QFileInfo(path).absolutePath();
        if (folder != QFileInfo(m_path).absolutePath())
            removeLeftoverIndexBuilds(folder, path);
    }
    std::unique_ptr<IndexFile> bag;
    if (m_driver == Driver::DBFCDX || path.endsWith(QLatin1String(".CDX"), Qt::CaseInsensitive))
        bag = std::make_unique<CdxFile>(path, m_readOnly, m_shared);
    else
        bag = std::make_unique<NtxFile>(path, m_readOnly, m_shared);
    for (auto& t : bag->tags())
        compileTag(*t);
    if (production)
        m_production = bag.get();
    adoptBag(*bag);
    m_bags.push_back(std::move(bag));
    if (m_private)
        m_wantPrivate = true; // the copy is made again with this file
}

void Table::adoptBag(IndexFile& bag)
{
    bag.repair = [this](IndexFile& f) { rebuildInterrupted(f, f.repairReason()); };
    bag.entryBound = [this] { return std::uint64_t{countFromSize()}; };
    if (m_readOnly && m_repairLeftovers) {
        bag.repairAside = [this](IndexFile& f) {
            if (!m_asideRefused && repairAside(f.path()))
                return true;
            m_wantPrivate = true; // read from a private repaired copy (settleStopped)
            return false;
        };
        // an exclusive handle is alone with the file: what is left in it now stays
        if (!m_shared && bag.busyMarkSet())
            m_wantPrivate = true;
    }
    bag.tagDefined = [this](Tag& t) {
        compileTag(t);
        const int keep = m_order;
        Tag* active = activeTag();
        rebuildOrderList();
        m_order = keep;
        for (std::size_t i = 0; i < m_orders.size(); ++i)
            if (m_orders[i] == active)
                m_order = static_cast<int>(i) + 1;
    };
}

void Table::rebuildOrderList()
{
    m_bagListValid = false;
    // one budget of decoded pages for the table, whatever the number of its index files
    if (!m_cacheShare) {
        m_cacheShare = std::make_shared<IndexFile::CacheShare>();
        // A shared handle also keeps records and hot index pages mapped; its decoded pages get
        // less, so that the two together stay about what an exclusive handle's cache alone takes.
        m_cacheShare->budget = IndexFile::budgetFor(m_shared);
    }
    for (auto& b : m_bags)
        b->joinCache(m_cacheShare);
    m_orders.clear();
    for (auto& b : m_bags)
        for (auto& t : b->tags())
            m_orders.push_back(t.get());
    m_cursor.reset();
    m_cursorTag = nullptr;
    // lock offsets: FoxPro's extended scheme once a production index is in play
    if (m_driver == Driver::DBFNTX) {
        m_scheme.appendOff = 1000000000ull;
        m_scheme.fileOff = 1000000001ull;
        m_scheme.fileLen = 1000000000ull;
        m_scheme.recBase = 1000000000ull;
        m_scheme.descendingRecords = false;
        m_scheme.byOffset = false;
    } else if (m_production || (m_hdr.flags & 0x01)) {
        m_scheme.appendOff = 0x7FFFFFFEull;
        m_scheme.fileOff = 0x77FFFFFFull;
        m_scheme.fileLen = 0x07FFFFFFull;
        m_scheme.recBase = 0x7FFFFFFEull;
        m_scheme.descendingRecords = true;
        m_scheme.byOffset = false;
    } else {
        m_scheme.appendOff = 0x40000000ull;
        m_scheme.fileOff = 0x40000001ull;
        m_scheme.fileLen = 0x3FFFFFFDull;
        m_scheme.recBase = 0x40000000ull;
        m_scheme.descendingRecords = false;
        m_scheme.byOffset = true;
    }
}

// ---- structure ----------------------------------------------------------------------------------

int Table::fieldIndex(QStringView name) const
{
    const QString n = name.trimmed().toString().toUpper();
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (n == QLatin1String(m_fields[i].name))
            return static_cast<int>(i);
    return -1;
}

QString Table::fieldName(int index) const { return QString::fromLatin1(field(index).name); }

void Table::throwNoField(int index) const
{
    throw Error(EG_ARG, QStringLiteral("Field number %1 does not exist").arg(index + 1), m_path);
}

Structure Table::readStructure(const QString& path)
{
    File f;
    f.open(path, File::Mode::ReadOnly);
    std::uint8_t prefix[kDbfPrefix];
    if (f.readAt(0, prefix, sizeof prefix) < kDbfPrefix)
        throwCorrupt(path, QStringLiteral("table header is truncated"));
    std::vector<std::uint8_t> hb(std::max<std::size_t>(getLE16(prefix + 8), kDbfPrefix));
    const std::size_t n = f.readAt(0, hb.data(), hb.size());
    return structureOf(parseDbfHeader(hb.data(), n, path));
}

// ---- record count and record buffer -------------------------------------------------------------

std::uint32_t Table::countFromSize()
{
    const std::uint64_t size = m_dbf.size();
    m_endSeen = size;
    if (m_map)
        m_mapEnd = std::min<std::uint64_t>(size, kMappedRecords + 4096);
    // cut under the open table (a copy over it): records appended now would go behind a header
    // of zeros
    if (size < m_hdr.headerLen)
        throwCorrupt(m_path, QStringLiteral("the table's header lies past the end of the file"));
    const std::uint64_t n = (size - m_hdr.headerLen) / m_hdr.recordLen;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFEull));
}

// The records the file holds as every opener counts them: those the header counts, and after them
// those a writer added before it wrote the header (a shared append writes its blank record, deleted
// flag and all, in one go before the header). What follows the first place that holds no such
// record (the zeros of a file that grew while its data never reached the disk) is a tail outside
// the count; an append writes over it.
std::uint32_t Table::wholeCount()
{
    const std::uint32_t room = countFromSize();
    std::uint8_t h[8];
    if (m_map) {
        std::memcpy(h, m_map, 8);
        mappedReadDone(m_map, 8, h, "table header");
    } else if (m_dbf.readAt(0, h, 8) != 8) {
        return room;
    }
    std::uint32_t n = getLE32(h + 4);
    if (n >= room)
        return room;
    for (; n < room; ++n) {
        const std::uint64_t off = recordOffset(n + 1);
        std::uint8_t flag = 0;
        if (m_map && off < m_mapEnd) {
            flag = m_map[off];
            mappedReadDone(m_map + off, 1, &flag, "table record");
        } else if (m_dbf.readAt(off, &flag, 1) != 1) {
            break;
        }
        if (flag != ' ' && flag != '*')
            break;
    }
    return n;
}

void Table::refreshCount()
{
    if (m_shared)
        m_count = wholeCount();
}

QString Table::tailOutsideCount()
{
    const LockWaitScope waits;
    refreshCount();
    const std::uint32_t room = countFromSize();
    if (m_count >= room)
        return {};
    std::uint8_t flag = 0;
    m_dbf.readAt(recordOffset(m_count + 1), &flag, 1);
    const std::uint64_t bytes = m_dbf.size() - recordOffset(m_count + 1);
    return QStringLiteral("%1 bytes after record %2 hold no whole record (the deleted flag of record %3 holds 0x%4: data that never reached "
                          "the disk); they are left outside the count of %2 records")
        .arg(bytes)
        .arg(m_count)
        .arg(m_count + 1)
        .arg(flag, 2, 16, QLatin1Char('0'));
}

std::uint32_t Table::recCount()
{
    refreshCount();
    return m_count;
}

void Table::readRecordBytes(std::uint32_t recno, std::uint8_t* out)
{
    const std::size_t rl = m_hdr.recordLen;
    if (!m_shared && m_readAheadOn) {
        if (recno < m_blockFirst || recno >= m_blockFirst + m_blockCount) {
            const std::uint32_t per = static_cast<std::uint32_t>(std::max<std::size_t>(1, kReadAheadBytes / rl));
            std::uint32_t first = recno;
            if (m_blockCount && recno + 1 == m_blockFirst) // walking backwards
                first = recno >= per ? recno - per + 1 : 1;
            const std::uint32_t n = std::min<std::uint32_t>(per, m_count - first + 1);
            m_block.resize(static_cast<std::size_t>(n) * rl);
            const std::size_t got = m_dbf.readAt(recordOffset(first), m_block.data(), m_block.size());
            m_blockFirst = first;
            m_blockCount = static_cast<std::uint32_t>(got / rl);
            if (m_private) [[unlikely]]
                overlayRecords(first, m_blockCount, m_block.data());
            if (recno >= first + m_blockCount)
                throwCorrupt(m_path, QStringLiteral("record %1 lies past the end of the file").arg(recno));
        }
        std::memcpy(out, m_block.data() + static_cast<std::size_t>(recno - m_blockFirst) * rl, rl);
        return;
    }
    const std::uint64_t off = recordOffset(recno);
    if (m_map && off + rl <= m_mapEnd) {
        std::memcpy(out, m_map + off, rl);
        mappedReadDone(m_map + off, rl, out, "table record");
        // A file cut inside a page reads as zeros in the rest of that page, without a fault: a
        // record never starts with a zero byte, so only such a one costs a look at the size.
        if (out[0] == 0 && off + rl > m_dbf.size()) [[unlikely]]
            throwCorrupt(m_path, QStringLiteral("record %1 lies past the end of the file").arg(recno));
        if (m_private) [[unlikely]]
            overlayRecords(recno, 1, out);
        return;
    }
    if (m_private) [[unlikely]] {
        if (m_dbf.readAt(off, out, rl) == rl) {
            overlayRecords(recno, 1, out);
            return;
        }
    }
    if (m_dbf.readAt(off, out, rl) != rl)
        throwCorrupt(m_path, QStringLiteral("record %1 lies past the end of the file").arg(recno));
}

void Table::loadRecord()
{
    if (m_recValid)
        return;
    if (m_recno > m_count) // another handle may have appended it
        refreshCount();
    if (m_recno >= 1 && m_recno <= m_count) {
        readRecordBytes(m_recno, m_rec.data());
    } else {
        std::fill(m_rec.begin(), m_rec.end(), ' ');
    }
    m_recValid = true;
}

// The current record for a caller: a record not read since the last move is read as the table
// stands once what writers that stopped left is finished.
void Table::loadCurrent()
{
    if (!m_recValid)
        settle();
    loadRecord();
}

void Table::setRecord(std::uint32_t recno)
{
    m_recno = recno;
    m_recValid = false;
    m_eof = false;
}

void Table::setPhantom()
{
    refreshCount();
    m_recno = m_count + 1;
    m_recValid = false;
    m_eof = true;
    m_cursor.reset();
}

void Table::writeHeader(bool force)
{
    if (m_readOnly || (!m_headerDirty && !force))
        return;
    if (m_shared && !force) {
        // shared handles keep the header under the append lock only (see append())
        m_headerDirty = false;
        return;
    }
    std::uint8_t h[8];
    m_dbf.readExact(0, h, 8, "table header");
    stampHeaderDate(h);
    if (!m_shared)
        putLE32(h + 4, m_count);
    m_dbf.writeAt(0, h, 8);
    m_headerDirty = false;
}

// The header's date of the last change and its record count (bytes 1 to 7), nothing else of it.
void Table::writeHeaderCount(std::uint32_t count)
{
    std::uint8_t h[8];
    stampHeaderDate(h);
    putLE32(h + 4, count);
    if (m_hdrMap) {
        beforeWrite(m_path);
        std::memcpy(m_hdrMap + 1, h + 1, 7);
        mappedWriteDone(m_hdrMap + 1, 7, "table header");
    } else
        m_dbf.writeAt(1, h + 1, 7);
}

namespace {

// Lets go of the locks taken (last first).
template <typename Unlock>
void unlockEach(std::vector<IndexFile*>& taken, Unlock unlock) noexcept
{
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        unlock(*it);
    taken.clear();
}

// Takes a lock of each index file (lock, let go of by unlock) in the order of their identity, the
// same in every process, so that two callers never hold one each and wait for the other's. Taking
// one may follow it to the file another handle rebuilt and renamed into place, whose identity
// sorts elsewhere: so only the first is waited for while none is held. A later one that is busy
// lets go of those taken, is waited for alone and the round begins again in the order as it
// stands then, all within the call's one bound. taken: empty at first, the files locked.
template <typename Lock, typename Unlock, typename Taken>
void lockInIdentityOrder(std::vector<IndexFile*>& bags, std::vector<IndexFile*>& taken, Lock lock, Unlock unlock, Taken onTaken)
{
    for (;;) {
        std::sort(bags.begin(), bags.end(), [](IndexFile* a, IndexFile* b) { return a->identity() < b->identity(); });
        IndexFile* busy = nullptr;
        for (IndexFile* b : bags) {
            if (taken.empty()) {
                lock(b);
            } else {
                try {
                    const LockWaitScope noWait(LockWaitScope::NoWait);
                    lock(b);
                } catch (const Error& e) {
                    if (e.genCode() != EG_LOCK)
                        throw;
                    busy = b;
                    break;
                }
            }
            taken.push_back(b);
            onTaken();
        }
        if (!busy)
            return;
        unlockEach(taken, unlock);
        lock(busy);
        unlock(busy);
    }
}

struct ReleaseChangeLock {
    void operator()(IndexFile* b) const noexcept { b->releaseChangeLock(); }
};
struct ReleaseRebuildLock {
    void operator()(IndexFile* b) const noexcept { b->releaseRebuildLock(); }
};

} // namespace

void Table::ChangeLocks::take(MemoFile* memo, std::vector<IndexFile*>& bags)
{
    m_bags.reserve(bags.size()); // one allocation per change, not one per index file
    try {
        if (memo) {
            memo->beginChange();
            m_memo = memo;
        }
        lockInIdentityOrder(
            bags, m_bags, [](IndexFile* b) { b->lockForChange(); }, ReleaseChangeLock{}, [] { faultPoint("change:index-locked"); });
    } catch (...) {
        release();
        throw;
    }
}

void Table::ChangeLocks::releaseBags() noexcept { unlockEach(m_bags, ReleaseChangeLock{}); }

void Table::RebuildLocks::take(std::vector<IndexFile*> bags)
{
    try {
        lockInIdentityOrder(bags, m_bags, [](IndexFile* b) { b->lockForRebuild(); }, ReleaseRebuildLock{}, [] {});
    } catch (...) {
        release();
        throw;
    }
}

void Table::RebuildLocks::release() noexcept
{
    unlockEach(m_bags, ReleaseRebuildLock{});
    m_byName.close(); // its lock goes with it
}

void Table::ChangeLocks::release() noexcept
{
    releaseBags();
    if (m_memo)
        m_memo->endChange();
    m_memo = nullptr;
}

// A change of a shared handle is written in two steps. First it takes every lock it needs (the
// record's it holds already): its intent's (a slot in the intent log, see prepareIntent), the
// memo file's when it writes memo texts, each index file's whose keys it moves, all within the
// call's one bound. When one cannot be had, those taken are let go and the change ends with the
// lock error, having written nothing. Then it writes the memo texts, its intent, the record and
// its keys, waiting for nothing; no change is written without its intent. An error meanwhile
// takes back what it wrote (rollBack): each index file gets back the bytes it held. Either way
// the change stays in the buffer (keepFailedChange).
void Table::writeBuffer(bool retryFailed)
{
    if (!retryFailed)
        m_lostAppend = 0;
    if (!m_dirty)
        return;
    if (m_changeFailed && !retryFailed) {
        dropChange();
        return;
    }
    m_lostAppend = 0;
    const std::uint32_t recno = m_recno;
    const std::size_t rl = m_hdr.recordLen;
    const bool isNew = m_newRecord;
    if (!isNew)
        snapshotGenerations(m_writeGens);
    const std::uint8_t* oldRec = isNew ? nullptr : m_orig.data();
    if (!m_shared) { // alone with the files: nothing to wait for
        writeAlone(recno, isNew, oldRec);
        return;
    }
    if (m_rollbackLeft) {
        // a change of this handle that could not be taken back is taken back first (a lock it
        // waits for is this change's lock error when it is of this record)
        if (m_rollbackLeft == recno) {
            // what is left of this handle's change of the record is finished first; where the
            // files still refuse it, so is the change (kept for the next commit)
            finishOwnLeft(recno);
            // an append whose reservation could not be marked deleted: its intent made it so
            if (isNew && !m_reservationMarked) {
                std::vector<std::uint8_t> cur(rl);
                readRecordBytes(recno, cur.data());
                m_reservationMarked = deletedBlank(cur.data());
            }
        } else {
            finishLingering(true);
        }
        m_rollbackLeft = 0;
    }
    IntentLog* log = m_intents.get();
    ChangeLocks locks;
    try {
        prepareIntent();
        locks.take(m_memoTexts.empty() ? nullptr : m_memo.get(), planIndexes(oldRec, m_rec.data(), recno, isNew));
    } catch (...) {
        keepFailedChange(isNew);
        throw;
    }
    // What each index file holds is kept until the change is written or taken back; forgotten
    // before the locks go.
    struct Kept {
        const ChangeLocks& locks;
        ~Kept()
        {
            for (IndexFile* b : locks.bags())
                b->forgetBefore();
        }
    } kept{locks};
    for (IndexFile* b : locks.bags())
        b->keepBefore();
    if (!m_memoTexts.empty())
        keepMemoRefs();
    try {
        writeMemoTexts();
        if (log) {
            // a failed append's reservation went back to a deleted blank
            const std::uint8_t* before = isNew ? (m_reservationMarked ? m_deletedBlank.data() : nullptr) : m_orig.data();
            log->begin(recno, isNew ? std::uint32_t{IntentLog::Appended} : 0u, m_tableId, before, m_rec.data(), rl, bagList(), bagIds());
        }
    } catch (...) {
        const LockWaitScope noWait(LockWaitScope::NoWait);
        undoMemoTexts(recno);
        restoreMemoRefs();
        keepFailedChange(isNew);
        throw;
    }
    if (log)
        faultPoint("flush:intent");
    try {
        writeRecordAndKeys(recno, isNew);
    } catch (const CutUnderWrite&) {
        // The file was cut under the record: there is nothing to take back in it, nor a table for
        // the intent to finish the change in. The keys written go again; the memo texts as well.
        const LockWaitScope noWait(LockWaitScope::NoWait);
        if (log)
            log->end();
        try {
            for (IndexFile* b : locks.bags())
                putBackKeys(*b, isNew ? nullptr : m_orig.data(), recno);
            if (m_memo)
                m_memo->undoChange();
        } catch (const Error& e) {
            logLine(QStringLiteral("%1: what the change of record %2 wrote before the cut could not be taken back: %3").arg(m_path).arg(recno).arg(e.message()));
        }
        restoreMemoRefs();
        if (isNew) {
            // the append failed: nothing of it is left to write, nor its place to take again
            m_reservationMarked = false;
            dropChange();
            m_lostAppend = recno;
        } else {
            // the values stay for an explicit commit() once the file's bytes are back
            m_dirty = true;
            m_changeFailed = true;
        }
        throw;
    } catch (...) {
        if (!rollBack(isNew, log, locks)) {
            // Left to the next writer of the record as its intent. The values stay for an
            // explicit commit(), which finishes that intent first (the record and its keys as
            // they were) and then writes them; any other write of the buffer drops them.
            restoreMemoRefs();
            m_dirty = true;
            m_newRecord = isNew;
            m_changeFailed = true;
            m_rollbackLeft = recno;
            throw;
        }
        restoreMemoRefs();
        keepFailedChange(isNew);
        throw;
    }
    if (log)
        log->end();
    m_memoTexts.clear();
    m_changeFailed = false;
    m_reservationMarked = false;
}

// The memo texts a failed change wrote go again; where the file refuses that, they stay as blocks
// nobody refers to (no damage), said in the log.
void Table::undoMemoTexts(std::uint32_t recno)
{
    if (!m_memo)
        return;
    try {
        m_memo->undoChange();
    } catch (const Error& e) {
        logLine(QStringLiteral("%1: the memo texts of record %2 that failed could not be taken back: %3").arg(m_path).arg(recno).arg(e.message()));
    }
}

void Table::keepMemoRefs()
{
    m_memoRefs.clear();
    for (const auto& [field, text] : m_memoTexts) {
        const FieldInfo& f = m_fields[static_cast<std::size_t>(field)];
        m_memoRefs.insert(m_memoRefs.end(), m_rec.data() + f.offset, m_rec.data() + f.offset + f.len);
    }
}

void Table::restoreMemoRefs()
{
    std::size_t at = 0;
    for (const auto& [field, text] : m_memoTexts) {
        const FieldInfo& f = m_fields[static_cast<std::size_t>(field)];
        if (at + static_cast<std::size_t>(f.len) > m_memoRefs.size())
            break;
        std::memcpy(m_rec.data() + f.offset, m_memoRefs.data() + at, static_cast<std::size_t>(f.len));
        at += static_cast<std::size_t>(f.len);
    }
}

// An exclusive handle's change (see AloneChange). A change of the record alone joins the
// write-behind run. One that moves keys or brings memo texts writes the runs of earlier changes
// first (a refusal there is theirs, and nothing of this change is written), then its memo texts,
// the record and its keys, each handed to the system at once. When a part fails the parts before
// it are taken back, and the change stays in the buffer for an explicit commit().
void Table::writeAlone(std::uint32_t recno, bool isNew, const std::uint8_t* oldRec)
{
    if (m_alone.open)
        endAlone(); // the change before is whole
    if (!m_bags.empty())
        planIndexes(oldRec, m_rec.data(), recno, isNew);
    else
        m_changeBags.clear();
    if (m_changeBags.empty() && !m_committing) {
        if (!m_memoTexts.empty()) {
            writeTextsAlone(recno, isNew);
            return;
        }
        try {
            writeRecordAndKeys(recno, isNew);
        } catch (...) {
            keepFailedChange(isNew);
            throw;
        }
        return;
    }
    const std::size_t rl = m_hdr.recordLen;
    AloneChange& a = m_alone;
    if (!m_memoTexts.empty())
        keepMemoRefs();
    // What the record's place holds before the change. A new record's: what the file holds from
    // there (its end mark), whose length tells where the file ended (one read for both).
    const std::uint64_t off = recordOffset(recno);
    std::uint64_t end = 0;
    try {
        m_dbf.flush();
        if (m_memo && !m_memoTexts.empty())
            m_memo->flush();
        if (isNew && m_aloneEnd == off + 1) {
            a.under.assign(1, 0x1A); // the end mark this handle wrote after the record before
            end = off + 1;
        } else if (isNew) {
            // an end mark with nothing after it is the file's end (one read for both)
            std::uint8_t two[2];
            const std::size_t got = m_dbf.readAt(off, two, sizeof two);
            a.under.assign(two, two + got);
            end = got == 1 ? off + 1 : m_dbf.size();
            if (end > off + got) { // more after it: the bytes the record and its end mark go over
                a.under.resize(static_cast<std::size_t>(std::min<std::uint64_t>(end - off, rl + 1)));
                a.under.resize(m_dbf.readAt(off, a.under.data(), a.under.size()));
            }
        } else {
            a.before.assign(oldRec, oldRec + rl);
            end = m_dbf.size();
        }
    } catch (...) {
        keepFailedChange(isNew);
        throw;
    }
    a.open = true;
    a.recno = recno;
    a.isNew = isNew;
    a.endBefore = end;
    a.memo = false;
    a.bags.swap(m_changeBags); // given back by endAlone
    try {
        // another process cut the file: a write would fill the cut part with zeros
        if (end < (isNew ? off : off + rl))
            throwRecordCut(recno, m_path);
        if (!m_memoTexts.empty()) {
            m_memo->beginChange();
            a.memo = true;
            writeMemoTexts();
            m_memo->flush();
        }
        for (IndexFile* b : a.bags)
            b->keepBefore();
        writeRecordAndKeys(recno, isNew);
    } catch (...) {
        if (!takeBackAlone()) {
            // The change is in the files: what is left of it is the commit's (header, counters).
            // Where the record in the file is not all of it (a write back refused part way), an
            // explicit commit writes it whole, its keys as they are.
            m_memoTexts.clear();
            m_headerDirty = true;
            std::vector<std::uint8_t> stands(rl);
            if (m_dbf.readAt(off, stands.data(), rl) == rl && stands == m_rec) {
                m_dirty = false;
                m_newRecord = false;
                m_changeFailed = false;
            } else {
                m_orig = m_rec;
                m_dirty = true;
                m_newRecord = false;
                m_changeFailed = true;
            }
            throw;
        }
        restoreMemoRefs();
        keepFailedChange(isNew);
        throw;
    }
    if (!m_memoTexts.empty()) {
        a.memoTexts = std::move(m_memoTexts);
        a.memoRefs = m_memoRefs;
        m_memoTexts.clear();
    }
    m_changeFailed = false;
    if (!m_committing)
        endAlone();
}

// A change of the record alone that brings memo texts: the runs of earlier texts first (a refusal
// there is theirs, and nothing of this change is written), then its texts, handed to the system at
// once, as the record refers to them; the record then joins the write-behind run as any change of
// the record alone does. Where the record cannot join it (the run before it is refused), the texts
// are taken back.
void Table::writeTextsAlone(std::uint32_t recno, bool isNew)
{
    try {
        m_memo->flush();
    } catch (...) {
        keepFailedChange(isNew);
        throw;
    }
    keepMemoRefs();
    const auto failed = [&] {
        const LockWaitScope noWait(LockWaitScope::NoWait);
        try {
            m_memo->undoChange();
        } catch (const Error& e) {
            logLine(QStringLiteral("%1: the change of record %2 failed halfway, and its memo texts could not be taken back (the blocks are left over, no damage) (%3)")
                        .arg(m_path)
                        .arg(recno)
                        .arg(e.message()));
        }
        m_memo->endChange();
        restoreMemoRefs();
        keepFailedChange(isNew);
    };
    try {
        m_memo->beginChange();
        writeMemoTexts();
        m_memo->flush();
        writeRecordAndKeys(recno, isNew);
    } catch (...) {
        failed();
        throw;
    }
    m_memo->endChange();
    m_memoTexts.clear();
    m_changeFailed = false;
}

bool Table::takeBackAlone()
{
    AloneChange& a = m_alone;
    if (!a.open)
        return true;
    a.open = false;
    m_aloneEnd = 0;
    const LockWaitScope noWait(LockWaitScope::NoWait);
    const std::uint64_t off = recordOffset(a.recno);
    bool taken = false;
    // Bytes the file holds as they were need no write (the file may refuse every write now), and
    // none goes past its end (another process cut it: a write there would make it long again).
    std::vector<std::uint8_t> stands;
    const auto putBack = [&](std::uint64_t at, const std::vector<std::uint8_t>& was) {
        stands.resize(was.size());
        stands.resize(m_dbf.readAt(at, stands.data(), stands.size()));
        if (!std::equal(stands.begin(), stands.end(), was.begin()))
            m_dbf.writeNow(at, was.data(), stands.size());
    };
    const auto told = [&](const Error& e, const char* what) {
        logLine(QStringLiteral("%1: the change of record %2 failed halfway, and %3 could not be taken back (%4)")
                    .arg(m_path)
                    .arg(a.recno)
                    .arg(QLatin1String(what), e.message()));
    };
    // The table first: where its record cannot go back, the change stays whole as it is (its
    // keys and texts with it), and the commit's header and counters are what is left of it.
    try {
        if (a.isNew) {
            // the file as long as it was, with the bytes the record was written over
            if (m_dbf.size() > a.endBefore)
                m_dbf.truncate(a.endBefore);
            putBack(off, a.under);
        } else {
            putBack(off, a.before);
        }
        taken = true;
    } catch (const Error& e) {
        // a write back refused part way may have put back what the change had changed
        if (!a.isNew) {
            stands.resize(a.before.size());
            taken = m_dbf.readAt(off, stands.data(), stands.size()) == stands.size() && stands == a.before;
        }
        if (!taken)
            told(e, "the record (it stays written)");
    }
    if (taken) {
        // a new record is no longer in the file: nothing reads it while its keys go
        const std::uint32_t count = m_count;
        if (a.isNew && m_count == a.recno)
            m_count = a.recno - 1;
        for (IndexFile* b : a.bags) {
            try {
                putBackKeys(*b, a.isNew ? nullptr : a.before.data(), a.recno);
            } catch (const Error& e) {
                told(e, "an index file (it is repaired at its next use)");
            }
        }
        m_count = count;
        try {
            if (a.memo)
                m_memo->undoChange();
        } catch (const Error& e) {
            told(e, "its memo texts (the blocks are left over, no damage)");
        }
    }
    m_blockCount = 0;
    // the texts of a change written whole go back into the buffer with it
    if (m_memoTexts.empty() && !a.memoTexts.empty()) {
        m_memoTexts = std::move(a.memoTexts);
        m_memoRefs = a.memoRefs;
    }
    a.open = true; // forgotten by endAlone
    endAlone();
    return taken;
}

void Table::endAlone() noexcept
{
    AloneChange& a = m_alone;
    if (!a.open)
        return;
    a.open = false;
    for (IndexFile* b : a.bags)
        b->forgetBefore();
    a.bags.swap(m_changeBags);
    if (a.memo)
        m_memo->endChange();
    a.memo = false;
    if (!a.memoTexts.empty())
        a.memoTexts.clear();
}

// The intent of a change is one of its locks: a handle's first change claims its slot in the log
// under the log's directory lock (so does one whose intent outgrew the slot), waited for within
// the call's bound like the others. Afterwards the slot is the handle's until it closes, and an
// intent costs a copy into the log's mapping.
void Table::prepareIntent()
{
    if (m_intents)
        m_intents->prepare(m_hdr.recordLen, static_cast<std::size_t>(bagList().size() + bagIds().size()));
}

// The change in the buffer failed and wrote nothing: it is kept for an explicit commit(). A
// failed append's reserved record is marked deleted (under its record lock, which this handle
// holds) and its intent ended, so that it is in no order and nobody finishes it: the one thing
// an append leaves, as the file has no way to give back a record in its middle. Where the file
// refuses that as well, the intent stays pending: whoever locks the record next (this handle's
// next change first) finishes it as an append whose values never came, deleted and in no order.
void Table::keepFailedChange(bool isNew)
{
    m_dirty = true;
    m_newRecord = isNew;
    m_changeFailed = true;
    if (!isNew || !m_shared)
        return;
    const LockWaitScope noWait(LockWaitScope::NoWait);
    if (!m_reservationMarked) {
        try {
            writeRecordRaw(m_recno, m_deletedBlank.data(), true);
            m_dbf.flush();
            m_reservationMarked = true;
        } catch (const Error& e) {
            logLine(QStringLiteral("%1: the reserved record %2 of an append that failed could not be marked deleted: %3").arg(m_path).arg(m_recno).arg(e.message()));
        }
    }
    if (m_intents && m_intents->active()) {
        if (m_reservationMarked) {
            m_intents->end();
        } else {
            m_intents->abandon();
            m_rollbackLeft = m_recno;
        }
    }
}

// Drops the change in the buffer (one that failed): the record reads as it stands again.
void Table::dropChange()
{
    if (m_newRecord && m_reservationMarked)
        m_failedReservation = m_recno;
    if (m_newRecord && !m_shared && m_recno == m_count) {
        // an exclusive handle's append is in the file once its change is written: it goes with
        // the change
        --m_count;
        m_eof = true;
    }
    m_dirty = false;
    m_newRecord = false;
    m_recValid = false;
    m_memoTexts.clear();
    m_changeFailed = false;
    m_reservationMarked = false;
}

// Takes back what a change that failed halfway wrote, under the locks it holds, without waiting:
// the record goes back to what it was (a new record to the deleted blank of a failed
// reservation), each index file it locked gets the record's old entries back, the memo file its
// old end. Its intent says so meanwhile: should this fail as well, whoever locks the record next
// takes it back. True when it was taken back.
bool Table::rollBack(bool isNew, IntentLog* log, const ChangeLocks& locks)
{
    const LockWaitScope noWait(LockWaitScope::NoWait);
    const std::uint32_t recno = m_recno;
    const std::size_t rl = m_hdr.recordLen;
    const std::uint8_t* back = isNew ? m_deletedBlank.data() : m_orig.data();
    bool recordBack = false;
    try {
        if (log)
            log->begin(recno, isNew ? std::uint32_t{IntentLog::Appended} : 0u, m_tableId, m_rec.data(), back, rl, bagList(), bagIds());
        writeRecordRaw(recno, back, isNew);
        m_dbf.flush();
        recordBack = true;
        // the record refers to its old memo texts again: the new ones go whatever the index
        // files do (a block left over is no damage)
        undoMemoTexts(recno);
        // each index file as it was, each on its own (one that refuses leaves the others put back)
        std::exception_ptr failed;
        for (IndexFile* b : locks.bags()) {
            try {
                putBackKeys(*b, isNew ? nullptr : back, recno);
            } catch (...) {
                if (!failed)
                    failed = std::current_exception();
            }
        }
        if (failed)
            std::rethrow_exception(failed);
    } catch (const Error& e) {
        if (!recordBack)
            unreferencedMemoBack(recno);
        logLine(QStringLiteral("%1: the change of record %2 failed halfway and could not be taken back (%3); the next writer of the record "
                               "takes it back")
                    .arg(m_path)
                    .arg(recno)
                    .arg(e.message()));
        if (log)
            log->abandon();
        return false;
    }
    if (log)
        log->end();
    if (isNew)
        m_reservationMarked = true;
    m_blockCount = 0;
    return true;
}

// An index file of a change that failed goes back to what it held: byte for byte where the change
// wrote no page of it yet (IndexFile::takeBack), else by the record's entries, those of the record
// in the buffer taken out and those of `before` (null: none, a new record) put in, on the tree as
// the change left it in this handle's cache: the mend writes the pages the change wrote and those
// it changes itself, never the whole file. The pages of the change stay, holding the same entries
// as before it; the log says so.
void Table::putBackKeys(IndexFile& bag, const std::uint8_t* before, std::uint32_t recno)
{
    if (bag.takeBack())
        return;
    const std::uint8_t* const stale[2] = {m_rec.data(), nullptr};
    mendEntries(bag, stale, before, recno);
    logLine(QStringLiteral("%1: the change of record %2 was taken back from the index %3 (it had written pages of it; its entries are as "
                           "they were)")
                .arg(m_path)
                .arg(recno)
                .arg(bag.path()));
}

// A change that cannot be taken back stays pending as its intent, which writes the record back as
// it was. Its memo texts go now where the record in the file refers to none of them (its own write
// never reached the file), as nobody reads them.
void Table::unreferencedMemoBack(std::uint32_t recno)
{
    if (!m_memo || m_memoTexts.empty())
        return;
    try {
        std::vector<std::uint8_t> cur(m_hdr.recordLen);
        readRecordBytes(recno, cur.data());
        std::size_t at = 0;
        for (const auto& [field, text] : m_memoTexts) {
            const FieldInfo& f = m_fields[static_cast<std::size_t>(field)];
            if (at + static_cast<std::size_t>(f.len) > m_memoRefs.size()
                || std::memcmp(cur.data() + f.offset, m_memoRefs.data() + at, static_cast<std::size_t>(f.len)) != 0)
                return;
            at += static_cast<std::size_t>(f.len);
        }
        m_memo->undoChange();
    } catch (const Error& e) {
        logLine(QStringLiteral("%1: the memo texts of record %2 that failed could not be taken back: %3").arg(m_path).arg(recno).arg(e.message()));
    }
}

void Table::writeRecordAndKeys(std::uint32_t recno, bool isNew)
{
    const std::size_t rl = m_hdr.recordLen;
    if (m_newRecord && !m_shared) {
        // the new last record and the end-of-file mark in one write
        std::vector<std::uint8_t>& buf = m_keyBuf2;
        buf.resize(std::max<std::size_t>(buf.size(), rl + 1));
        std::memcpy(buf.data(), m_rec.data(), rl);
        buf[rl] = 0x1A;
        m_aloneEnd = 0;
        if (m_alone.open) {
            m_dbf.writeNow(recordOffset(recno), buf.data(), rl + 1);
            m_aloneEnd = recordOffset(recno) + rl + 1;
        } else {
            m_dbf.writeAt(recordOffset(recno), buf.data(), rl + 1);
        }
        buf.resize(kMaxKeyLen);
    } else if (isNew && m_shared) {
        // the record's place was reserved at the end of the file; a cut since (a copy over the
        // file) took it away, and a write there would fill the cut part with zeros
        requireWholeBefore(recno);
        faultPoint("flush:checked");
        try {
            writeRecordRaw(recno, m_rec.data(), true);
        } catch (const Error&) {
            bool whole = true;
            try {
                whole = wholeAt(recno);
            } catch (const Error&) {
                // the write's own error says more
            }
            if (!whole)
                throwRecordCut(recno, m_path);
            throw;
        }
        try {
            requireWholeBefore(recno, true); // cut between the look and the write
        } catch (const CutUnderWrite&) {
            undoWritePastCut(recno, recordOffset(recno) + rl);
            throw;
        }
    } else {
        writeRecordRaw(recno, m_rec.data());
    }
    if (recno >= m_blockFirst && recno < m_blockFirst + m_blockCount)
        std::memcpy(m_block.data() + static_cast<std::size_t>(recno - m_blockFirst) * rl, m_rec.data(), rl);
    m_headerDirty = true;
    m_dirty = false;
    m_newRecord = false;
    faultPoint("flush:record");
    if (!m_bags.empty())
        updateIndexes(isNew ? nullptr : m_orig.data(), m_rec.data(), recno, isNew);
    faultPoint("flush:indexes");
    // a cut after the record was written took it away again: its writer is told, as is every
    // writer after it (the count lies past the end of the file)
    if (isNew && m_shared && !(reachesPast(recno) && wholeAt(recno) && (recno == 1 || wholeAt(recno - 1))))
        throwRecordCut(recno, m_path);
}

// The byte at off through the mappings where they reach it (a copy, no system call); false where
// neither does.
bool Table::mappedByteAt(std::uint64_t off, std::uint8_t& b)
{
    const std::uint8_t* at;
    if (m_map && off < kMappedRecords + 4096)
        at = m_map + off;
    else if (m_appendMap && off >= m_appendMapOff && off < m_appendMapOff + kAppendWindow)
        at = m_appendMap + (off - m_appendMapOff);
    else
        return false;
    b = *at;
    mappedReadDone(at, 1, &b, "table record");
    return true;
}

// Whether record recno is in the file as a record: its deleted flag a blank or "*", and its last
// byte in the file. A cut inside the record keeps its flag; the rest of the page the file now ends
// in reads as zeros, and a page past the end faults. So a last byte other than zero is in the file;
// only a record that ends in a zero byte (a binary number last) costs a look at the size. Through
// the mappings where they reach it (a copy, no system call), else a read; a record the file no
// longer reaches (a page past a cut, or the zeros a write past the end filled in) is not.
// tail: where in the record its last byte other than zero is (its flag at least), for the look
// after a write (see wholeThroughPage).
bool Table::wholeAt(std::uint32_t recno, std::uint32_t* tail)
{
    const std::uint64_t off = recno ? recordOffset(recno) : 0;
    auto byteAt = [&](std::uint64_t at, std::uint8_t& b) { return mappedByteAt(at, b) || m_dbf.readAt(at, &b, 1) == 1; };
    std::uint8_t b = 0;
    try {
        if (!byteAt(off, b))
            return false;
        if (recno == 0)
            return b != 0; // the header's version byte
        if (b != ' ' && b != '*')
            return false;
        const std::uint32_t rl = m_hdr.recordLen;
        const std::uint64_t end = off + rl;
        if (!byteAt(end - 1, b))
            return false;
        if (tail)
            *tail = rl - 1;
        if (b != 0)
            return true;
        if (m_dbf.size() < end)
            return false;
        if (tail) {
            std::vector<std::uint8_t> rec(rl);
            if (m_dbf.readAt(off, rec.data(), rl) != rl)
                return false;
            std::uint32_t i = rl - 1;
            while (i > 0 && rec[i] == 0)
                --i;
            *tail = i;
        }
        return true;
    } catch (const CorruptionError&) {
        return false; // a page past the end (a read the system refused is its own error)
    }
}

// Whether the file holds all of record recno. Its deleted flag does not tell: a write through the
// mapping into the page the file now ends in is kept in that page past the end and read back from
// it, without a fault. The end mark written with the record's blank does: a cut zeroes the rest
// of the page it ends in, and only a write that extends the file puts the mark there again. Where
// the next record follows (another writer appended), the size is asked for.
bool Table::reachesPast(std::uint32_t recno)
{
    const std::uint64_t end = recordOffset(recno) + m_hdr.recordLen;
    std::uint8_t b = 0;
    try {
        mappedByteAt(end, b);
    } catch (const Error&) {
        b = 0;
    }
    return b == 0x1A || m_dbf.size() >= end;
}

// Whether record `last` and the records before it that start in the same page of the file are
// whole. A write past a cut fills the cut part with zeros; where the cut lies in that page, what
// other writers wrote there through their mappings after the cut (kept in the page past the end
// of the file, and in the file again once the write extended it) may stand between the zeros and
// the new record. A cut inside `last` itself leaves its flag and zeros the rest: its last byte
// other than zero as the look before the write saw it (at tailBefore) is zero now. A cut past
// that byte took only zeros, and the write filled in the same.
bool Table::wholeThroughPage(std::uint32_t last, std::uint32_t tailBefore)
{
    static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    if (last == 0)
        return wholeAt(0);
    const std::uint64_t rl = m_hdr.recordLen;
    const std::uint64_t off = recordOffset(last);
    const std::uint64_t end = off + rl;
    const std::uint64_t start = off / page * page;
    std::uint32_t first = 1;
    if (start > m_hdr.headerLen)
        first = static_cast<std::uint32_t>(std::min<std::uint64_t>(last, 1 + (start - m_hdr.headerLen + rl - 1) / rl));
    const std::uint64_t from = recordOffset(first);
    const std::uint8_t* p = nullptr;
    std::vector<std::uint8_t> local;
    try {
        if (m_map && end <= kMappedRecords + 4096) {
            p = m_map + from;
        } else if (m_appendMap && from >= m_appendMapOff && end <= m_appendMapOff + kAppendWindow) {
            p = m_appendMap + (from - m_appendMapOff);
        } else {
            local.resize(end - from);
            if (m_dbf.readAt(from, local.data(), local.size()) != local.size())
                return false;
            p = local.data();
        }
        const std::uint64_t tail = off + std::min<std::uint64_t>(tailBefore, rl - 1) - from;
        bool whole = p[tail] != 0;
        mappedReadDone(p + tail, 1, nullptr, "table record");
        for (std::uint64_t at = 0; at <= off - from; at += rl)
            whole = (p[at] == ' ' || p[at] == '*') && whole;
        mappedReadDone(p, static_cast<std::size_t>(off - from + 1), nullptr, "table record"); // the flags
        return whole;
    } catch (const CorruptionError&) {
        return false;
    }
}

// A new record goes right after data: after a whole record, or after the header for the first.
// After a write: the whole page before the new record (see wholeThroughPage), with the end of the
// record before it as the look before the write saw it.
void Table::requireWholeBefore(std::uint32_t recno, bool afterWrite)
{
    bool whole = false;
    if (afterWrite) {
        whole = wholeThroughPage(recno - 1, m_tailBefore);
    } else {
        m_tailBefore = 0;
        whole = wholeAt(recno - 1, &m_tailBefore);
    }
    if (!whole)
        throw CutUnderWrite(QStringLiteral("the file ends before the place of record %1 (it was cut while it was open)").arg(recno), m_path);
}

// A write at record recno's place met a file cut under it and filled the cut part with zeros up
// to wroteEnd. The file goes back to where its data ends, so that it is no longer than the cut
// left it and the count in its header lies past its end for every opener and writer. Data written
// after the write (a copy over the file that went on) belongs to its writer and stays.
void Table::undoWritePastCut(std::uint32_t recno, std::uint64_t wroteEnd)
{
    try {
        if (m_dbf.size() != wroteEnd)
            return;
        // where the data before the zeros ends, looked for backwards a block at a time: a cut
        // inside a record leaves part of it, a flag does not tell where (a record's trailing zero
        // bytes cannot be told from the fill, and go with it)
        std::vector<std::uint8_t> buf(kReadAheadBytes);
        std::uint64_t end = 0;
        for (std::uint64_t to = recordOffset(recno); to > m_hdr.headerLen && end == 0;) {
            const std::uint64_t from = std::max<std::uint64_t>(m_hdr.headerLen, to > buf.size() ? to - buf.size() : 0);
            const std::size_t got = m_dbf.readAt(from, buf.data(), static_cast<std::size_t>(to - from));
            for (std::size_t i = got; i > 0 && end == 0; --i)
                if (buf[i - 1] != 0)
                    end = from + i;
            to = from;
        }
        if (end == 0 && wholeAt(0))
            end = m_hdr.headerLen;
        m_dbf.truncate(end);
    } catch (const Error& e) {
        // the refusal that follows matters more
        logLine(QStringLiteral("%1: the zeros a write past the cut end of the file left could not be taken away: %2").arg(m_path, e.message()));
    }
}

void Table::commit()
{
    const LockWaitScope waits;
    commitChanges(true);
}

void Table::commitChanges(bool retryFailed)
{
    if (m_readOnly)
        return;
    if (retryFailed && m_lostAppend && !m_dirty) [[unlikely]] {
        const std::uint32_t lost = m_lostAppend;
        m_lostAppend = 0;
        throw CorruptionError(QStringLiteral("the appended record %1 is not written: its place in the file was cut away while it was open").arg(lost),
                              m_path);
    }
    if (!m_shared) {
        commitAlone(retryFailed);
        return;
    }
    flushRecord(retryFailed);
    m_dbf.flush();
    writeHeader();
    m_dbf.flush();
    flushCompanions();
}

// The memo and index files after the table's own bytes; on a hard commit all of them to the disk.
void Table::flushCompanions()
{
    if (m_memo)
        m_memo->flush();
    for (auto& b : m_bags)
        b->flush();
    if (hardCommit()) {
        m_dbf.sync();
        if (m_memo)
            m_memo->sync();
        for (auto& b : m_bags)
            b->sync();
    }
}

// An exclusive handle's commit: the change in the buffer, then the runs, the header, the memo file
// and the index counters. Should any of these fail, what the commit wrote is taken back (the
// change in the buffer, see AloneChange; the header; the records earlier calls left in the
// write-behind run, pending again), and the change stays in the buffer.
void Table::commitAlone(bool retryFailed)
{
    m_dbf.keepRun(true);
    struct Forget {
        File& f;
        ~Forget() { f.keepRun(false); }
    } forget{m_dbf};
    bool headerWritten = false;
    std::uint8_t headerBefore[8] = {};
    const auto takeBack = [&] {
        const LockWaitScope noWait(LockWaitScope::NoWait);
        m_aloneEnd = 0;
        try {
            if (headerWritten) {
                std::uint8_t stands[8];
                if (m_dbf.readAt(0, stands, sizeof stands) != sizeof stands || std::memcmp(stands, headerBefore, sizeof stands) != 0)
                    m_dbf.writeNow(0, headerBefore, sizeof headerBefore);
                m_headerDirty = true;
            }
            m_dbf.takeBackRun();
        } catch (const Error& e) {
            logLine(QStringLiteral("%1: what the failed commit wrote before could not be taken back (it stays written): %2").arg(m_path, e.message()));
        }
    };
    m_committing = true;
    try {
        flushRecord(retryFailed);
    } catch (...) {
        m_committing = false;
        takeBack();
        throw;
    }
    m_committing = false;
    try {
        m_dbf.flush();
        if (m_headerDirty) {
            // date of the last change and the record count, after the data
            std::uint8_t h[8];
            m_dbf.readExact(0, h, 8, "table header");
            std::memcpy(headerBefore, h, sizeof h);
            stampHeaderDate(h);
            putLE32(h + 4, m_count);
            m_dbf.writeNow(0, h, 8);
            headerWritten = true;
            m_headerDirty = false;
        }
        flushCompanions();
    } catch (...) {
        if (m_alone.open) {
            const bool isNew = m_alone.isNew;
            if (takeBackAlone()) {
                restoreMemoRefs();
                m_recValid = true;
                keepFailedChange(isNew);
            }
        }
        takeBack();
        throw;
    }
    endAlone();
}

void Table::refresh()
{
    const LockWaitScope waits;
    if (m_dirty && m_newRecord && !m_changeFailed) {
        // an appended record is in the table already (or reserved there): it stays, blank, and
        // gets its keys
        std::fill(m_rec.begin(), m_rec.end(), ' ');
        m_memoTexts.clear();
        flushRecord();
    }
    if (m_changeFailed)
        dropChange(); // a failed append's reservation stays as it is: deleted, in no order
    m_dirty = false;
    m_newRecord = false;
    m_memoTexts.clear();
    m_recValid = false;
    m_blockCount = 0;
    refreshCount();
}

// ---- field access ---------------------------------------------------------------------------------

static std::uint32_t memoBlockOf(const FieldInfo& f, const std::uint8_t* rec)
{
    const std::uint8_t* p = rec + f.offset;
    if (f.len == 4)
        return getLE32(p);
    std::uint32_t v = 0;
    for (int i = 0; i < f.len; ++i) {
        const std::uint8_t c = p[i];
        if (c >= '0' && c <= '9')
            v = v * 10 + (c - '0');
        else if (c != ' ' && c != 0)
            return 0;
    }
    return v;
}

QVariant Table::valueOf(const FieldInfo& f, const std::uint8_t* rec)
{
    const char* p = reinterpret_cast<const char*>(rec + f.offset);
    switch (f.type) {
    case 'C':
        return text::fromCp1252(QByteArrayView(p, f.len));
    case 'N':
    case 'F':
        return parseNumber(p, f.len);
    case 'D': {
        const long jd = julianFromDtos(p, f.len);
        if (jd == 0)
            return QDate();
        int y, m, d;
        ymdFromJulian(jd, &y, &m, &d);
        return QDate(y, m, d);
    }
    case 'L':
        return *p == 'T' || *p == 't' || *p == 'Y' || *p == 'y';
    case 'I': {
        std::int32_t i;
        std::memcpy(&i, p, 4);
        return i;
    }
    case 'Y': {
        std::int64_t i;
        std::memcpy(&i, p, 8);
        return static_cast<double>(i) / 10000.0;
    }
    case 'B':
        if (f.len == 8) {
            double d;
            std::memcpy(&d, p, 8);
            return d;
        }
        [[fallthrough]];
    case 'M':
    case 'G':
    case 'P': {
        const std::uint32_t block = memoBlockOf(f, rec);
        if (!m_memo || block == 0)
            return QString();
        return text::fromCp1252(m_memo->read(block));
    }
    case 'T':
    case '@': {
        std::int32_t jd;
        std::memcpy(&jd, p, 4);
        if (jd <= 0)
            return QDate();
        int y, m, d;
        ymdFromJulian(jd, &y, &m, &d);
        return QDate(y, m, d);
    }
    default:
        return text::fromCp1252(QByteArrayView(p, f.len));
    }
}

QVariant Table::fieldGet(int index)
{
    const FieldInfo& f = field(index);
    if (readsOnlyBuffer(f))
        return valueOf(f, m_rec.data());
    const LockWaitScope waits;
    loadCurrent();
    if (const QByteArray* text = m_memoTexts.empty() ? nullptr : pendingMemo(index))
        return text::fromCp1252(*text);
    return valueOf(f, m_rec.data());
}

QVariant Table::fieldGet(QStringView name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(EG_NOVAR, QStringLiteral("Unknown field %1").arg(name.toString()), m_path);
    return fieldGet(i);
}

QString Table::fieldString(int index)
{
    const FieldInfo& f = field(index);
    std::optional<LockWaitScope> waits;
    if (!readsOnlyBuffer(f))
        waits.emplace();
    loadCurrent();
    if (const QByteArray* text = m_memoTexts.empty() ? nullptr : pendingMemo(index))
        return text::fromCp1252(*text);
    if (f.type == 'C' || f.isMemo())
        return valueOf(f, m_rec.data()).toString();
    return text::fromCp1252(QByteArrayView(reinterpret_cast<const char*>(m_rec.data() + f.offset), f.len));
}

QByteArrayView Table::fieldRaw(int index)
{
    const FieldInfo& f = field(index);
    if (!m_recValid) {
        const LockWaitScope waits;
        loadCurrent();
    }
    return QByteArrayView(reinterpret_cast<const char*>(m_rec.data() + f.offset), f.len);
}

QByteArray Table::memoRaw(int index)
{
    const LockWaitScope waits;
    const FieldInfo& f = field(index);
    loadCurrent();
    if (const QByteArray* text = m_memoTexts.empty() ? nullptr : pendingMemo(index))
        return *text;
    const std::uint32_t block = f.isMemo() ? memoBlockOf(f, m_rec.data()) : 0;
    if (!m_memo || block == 0)
        return {};
    return m_memo->read(block);
}

void Table::requireWritable()
{
    if (m_readOnly)
        throw Error(EG_READONLY, QStringLiteral("The table is open read-only"), m_path);
}

void Table::requireLocked()
{
    if (!m_shared || m_fileLocked || isLocked(m_recno))
        return;
    throw Error(EG_UNLOCKED, QStringLiteral("Record %1 is not locked").arg(m_recno), m_path);
}

void Table::prepareChange()
{
    requireWritable();
    if (m_eof || m_recno < 1 || m_recno > m_count)
        throw Error(EG_ARG, QStringLiteral("No current record to change (end of file)"), m_path);
    requireLocked();
    loadRecord();
    if (!m_dirty) {
        m_orig = m_rec;
        m_dirty = true;
    }
    m_changeFailed = false; // worked on again: written as any change
}

void Table::putValue(const FieldInfo& f, std::uint8_t* rec, const QVariant& value, MemoFile* memo)
{
    char* p = reinterpret_cast<char*>(rec + f.offset);
    const QString fname = QString::fromLatin1(f.name);
    const bool blank = !value.isValid() || value.isNull();
    auto typeError = [&]() {
        throw Error(EG_DATATYPE, QStringLiteral("Field %1 (%2) cannot take a value of type %3")
                                     .arg(fname)
                                     .arg(QLatin1Char(f.type))
                                     .arg(QLatin1String(value.typeName() ? value.typeName() : "none")),
                    m_path);
    };
    const int tid = value.typeId();
    const bool isText = tid == QMetaType::QString || tid == QMetaType::QByteArray || tid == QMetaType::QChar;
    const bool isNumber = tid == QMetaType::Int || tid == QMetaType::UInt || tid == QMetaType::LongLong || tid == QMetaType::ULongLong
        || tid == QMetaType::Double || tid == QMetaType::Float || tid == QMetaType::Long || tid == QMetaType::Short;
    switch (f.type) {
    case 'C': {
        if (blank) {
            std::memset(p, ' ', static_cast<std::size_t>(f.len));
            return;
        }
        if (!isText)
            typeError();
        const QByteArray b = tid == QMetaType::QByteArray ? value.toByteArray() : text::toCp1252(value.toString());
        const int n = std::min<int>(static_cast<int>(b.size()), f.len);
        std::memcpy(p, b.constData(), static_cast<std::size_t>(n));
        std::memset(p + n, ' ', static_cast<std::size_t>(f.len - n));
        return;
    }
    case 'N':
    case 'F': {
        if (blank) {
            std::memset(p, ' ', static_cast<std::size_t>(f.len));
            return;
        }
        double d = 0;
        if (isNumber)
            d = value.toDouble();
        else if (tid == QMetaType::Bool)
            d = value.toBool() ? 1 : 0;
        else if (isText) {
            const QByteArray b = value.toString().trimmed().toLatin1();
            d = parseNumber(b.constData(), static_cast<int>(b.size()));
        } else
            typeError();
        if (!formatNumber(d, f.len, f.dec, p))
            throw Error(EG_DATAWIDTH, QStringLiteral("Value %1 does not fit field %2 (%3,%4)").arg(d).arg(fname).arg(f.len).arg(f.dec), m_path);
        return;
    }
    case 'D': {
        QDate date;
        if (!blank) {
            if (tid == QMetaType::QDate)
                date = value.toDate();
            else if (tid == QMetaType::QDateTime)
                date = value.toDateTime().date();
            else if (isText) {
                const QString s = value.toString().trimmed();
                if (!s.isEmpty()) {
                    date = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
                    if (!date.isValid())
                        typeError();
                }
            } else
                typeError();
        }
        if (!date.isValid()) {
            std::memset(p, ' ', 8);
            return;
        }
        dtosFromJulian(julianFromYmd(date.year(), date.month(), date.day()), p);
        return;
    }
    case 'L':
        if (blank) {
            *p = ' ';
            return;
        }
        if (tid != QMetaType::Bool && !isNumber)
            typeError();
        *p = value.toBool() ? 'T' : 'F';
        return;
    case 'I': {
        if (!blank && !isNumber)
            typeError();
        const std::int32_t i = blank ? 0 : static_cast<std::int32_t>(value.toLongLong());
        std::memcpy(p, &i, 4);
        return;
    }
    case 'M': {
        if (!blank && !isText)
            typeError();
        if (!memo)
            throw Error(EG_OPEN, QStringLiteral("The table has no memo file"), m_path);
        const QByteArray b = blank ? QByteArray() : (tid == QMetaType::QByteArray ? value.toByteArray() : text::toCp1252(value.toString()));
        if (memo == m_memo.get() && deferMemo(f, rec, b))
            return;
        putMemoRef(f, rec, memo->write(b, memoBlockOf(f, rec)));
        return;
    }
    default:
        throw Error(EG_UNSUPPORTED, QStringLiteral("Field %1 of type %2 cannot be written").arg(fname).arg(QLatin1Char(f.type)), m_path);
    }
}

void Table::putMemoRef(const FieldInfo& f, std::uint8_t* rec, std::uint32_t block)
{
    char* p = reinterpret_cast<char*>(rec + f.offset);
    if (block == 0) {
        std::memset(p, ' ', static_cast<std::size_t>(f.len));
    } else if (f.len == 4) {
        putLE32(reinterpret_cast<std::uint8_t*>(p), block);
    } else {
        // the block number right-aligned in the field, whatever width the field has
        const QByteArray digits = QByteArray::number(block);
        if (digits.size() > f.len)
            throw Error(EG_DATAWIDTH,
                        QStringLiteral("Memo block %1 does not fit field %2 (%3)").arg(block).arg(QLatin1String(f.name)).arg(f.len), m_path);
        const std::size_t pad = static_cast<std::size_t>(f.len - digits.size());
        std::memset(p, ' ', pad);
        std::memcpy(p + pad, digits.constData(), static_cast<std::size_t>(digits.size()));
    }
}

// A memo text waits in the buffer for the change's write: a block written now, before the change
// has its locks (or, alone with the files, before the record can be written), would stay in the
// memo file when the change fails.
bool Table::deferMemo(const FieldInfo& f, const std::uint8_t* rec, const QByteArray& text)
{
    // A field too narrow for every block number (another engine's table) refuses one that does
    // not fit: an exclusive handle says so when the text is put, as it always has.
    if (!m_shared && f.len != 4 && f.len < 10)
        return false;
    if (!m_memo || rec != m_rec.data() || &f < m_fields.data() || &f >= m_fields.data() + m_fields.size())
        return false;
    const int field = static_cast<int>(&f - m_fields.data());
    if (text.isEmpty()) {
        // An empty text writes nothing into the memo file (the field refers to no block), so it
        // has nothing to wait for: the buffer takes it at once, and the change stays one of the
        // record alone (no memo lock, and for an exclusive handle the write-behind run).
        if (!m_memoTexts.empty())
            m_memoTexts.erase(std::remove_if(m_memoTexts.begin(), m_memoTexts.end(), [field](const auto& t) { return t.first == field; }),
                              m_memoTexts.end());
        return false;
    }
    for (auto& [i, t] : m_memoTexts)
        if (i == field) {
            t = text;
            return true;
        }
    m_memoTexts.emplace_back(field, text);
    return true;
}

const QByteArray* Table::pendingMemo(int field) const
{
    for (const auto& [i, t] : m_memoTexts)
        if (i == field)
            return &t;
    return nullptr;
}

// Under the memo lock of the change: each text into the block its field refers to (rewritten in
// place where it fits) or new ones, their numbers into the record.
void Table::writeMemoTexts()
{
    for (const auto& [field, text] : m_memoTexts) {
        const FieldInfo& f = m_fields[static_cast<std::size_t>(field)];
        putMemoRef(f, m_rec.data(), m_memo->write(text, memoBlockOf(f, m_rec.data())));
    }
}

bool Table::deletedBlank(const std::uint8_t* rec) const { return std::memcmp(rec, m_deletedBlank.data(), m_deletedBlank.size()) == 0; }

void Table::fieldPut(int index, const QVariant& value)
{
    const FieldInfo& f = field(index);
    prepareChange();
    putValue(f, m_rec.data(), value, m_memo.get());
}

void Table::fieldPutRaw(int index, QByteArrayView bytes)
{
    const FieldInfo& f = field(index);
    if (f.isMemo() || bytes.size() != f.len)
        throw Error(EG_DATAWIDTH,
                    QStringLiteral("Field %1 cannot take %2 stored bytes").arg(QString::fromLatin1(f.name)).arg(bytes.size()),
                    m_path);
    prepareChange();
    std::memcpy(m_rec.data() + f.offset, bytes.data(), static_cast<std::size_t>(f.len));
}

void Table::fieldPut(QStringView name, const QVariant& value)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(EG_NOVAR, QStringLiteral("Unknown field %1").arg(name.toString()), m_path);
    fieldPut(i, value);
}

bool Table::deleted()
{
    const LockWaitScope waits;
    if (m_eof)
        return false;
    loadCurrent();
    return m_rec[0] == '*';
}

void Table::deleteRecord()
{
    prepareChange();
    m_rec[0] = '*';
}

void Table::recall()
{
    prepareChange();
    m_rec[0] = ' ';
}

void Table::blankRecord()
{
    prepareChange();
    std::fill(m_rec.begin() + 1, m_rec.end(), ' ');
    m_memoTexts.clear();
}

void Table::append(bool releaseLocks)
{
    const LockWaitScope waits;
    requireWritable();
    flushRecord();
    if (m_rollbackLeft && m_shared) {
        // an append of this handle whose reservation could not be marked deleted: its intent
        // does that first, so that no live blank record is counted before the new one
        finishLingering(true);
        m_rollbackLeft = 0;
    }
    std::uint32_t recno;
    bool reused = false;
    if (m_shared && m_failedReservation) {
        // the reserved record of this handle's append that failed, deleted and in no order, whose
        // lock it still holds: it is taken instead of another one
        recno = m_failedReservation;
        m_failedReservation = 0;
        refreshCount();
        if (isLocked(recno) && recno <= m_count) {
            readRecordBytes(recno, m_rec.data());
            reused = deletedBlank(m_rec.data());
        }
    }
    if (reused) {
        if (releaseLocks && !m_fileLocked) {
            for (std::uint32_t r : m_locks)
                if (r != recno)
                    m_dbf.unlockRange(recLockOffset(r), 1);
            m_locks.assign(1, recno);
        }
    } else if (m_shared) {
        // the intent of the whole change, its values to come included: the commit writes it
        // without another lock
        prepareIntent();
        if (!lockAppend())
            throw Error(EG_APPENDLOCK, QStringLiteral("Append lock failed"), m_path);
        m_appendHeld = true;
        bool lockedHere = false;
        bool reserved = false; // the blank record is in the file
        recno = 0;
        // the locks of an append that failed
        const auto letGo = [&] {
            if (lockedHere) {
                m_dbf.unlockRange(recLockOffset(recno), 1);
                m_locks.erase(std::remove(m_locks.begin(), m_locks.end(), recno), m_locks.end());
            }
            m_appendHeld = false;
            unlockAppend();
        };
        try {
            recno = wholeCount() + 1;
            if (m_map) {
                // the header is written after the data: one that counts more records than the
                // file holds belongs to a file cut under us, and an append would settle the cut
                std::uint8_t count[4];
                std::memcpy(count, m_map + 4, 4);
                mappedReadDone(m_map + 4, 4, count, "table header");
                const std::uint32_t stated = getLE32(count);
                if (stated >= recno)
                    throwCorrupt(m_path, QStringLiteral("record count %1 lies past the end of the file (room for %2)").arg(stated).arg(recno - 1));
            }
            if (recno == 0 || recno > 0x7FFFFFF0u)
                throw Error(EG_LIMIT, QStringLiteral("Table is full"), m_path);
            if (!m_fileLocked) {
                if (!m_dbf.lockRange(recLockOffset(recno), 1, true, false))
                    throw Error(EG_APPENDLOCK, QStringLiteral("Append lock failed: record %1 is locked").arg(recno), m_path);
                m_locks.push_back(recno);
                lockedHere = true;
            }
            // a writer that stopped before it wrote this record may have left an intent for it
            finishPending(recno);
            if (m_intents) {
                m_intents->begin(recno, IntentLog::Appended, m_tableId, nullptr, nullptr, m_hdr.recordLen, bagList(), bagIds());
                faultPoint("append:intent");
            }
            // the blank record reserves its place; the header follows the data
            std::vector<std::uint8_t>& buf = m_appendBuf;
            buf.assign(m_hdr.recordLen + 1u, ' ');
            buf[m_hdr.recordLen] = 0x1A;
            // the file may have been cut since the count was taken (a copy over it): a write past
            // its end would fill the cut part with zeros that the new count then takes in
            requireWholeBefore(recno);
            faultPoint("append:checked");
            // A part the disk took goes again. The file's end is the one the count was taken
            // from where the place still holds the end mark (nothing wrote there since).
            const std::uint64_t at = recordOffset(recno);
            std::uint8_t mark = 0;
            bool marked = false;
            if (m_endSeen == at + 1) {
                try {
                    marked = mappedByteAt(at, mark) && mark == 0x1A;
                } catch (const Error&) {
                    marked = false; // the write says what the file is
                }
            }
            if (marked)
                m_dbf.writeWhole(at, buf.data(), buf.size(), at + 1, &mark, 1);
            else
                m_dbf.writeWhole(at, buf.data(), buf.size());
            reserved = true;
            try {
                requireWholeBefore(recno, true); // cut between the look and the write
            } catch (const CutUnderWrite&) {
                undoWritePastCut(recno, recordOffset(recno) + buf.size());
                throw;
            }
            faultPoint("append:blank");
            // date of the last change and the record count, written after the data
            writeHeaderCount(recno);
            if (m_map)
                m_mapEnd = std::min<std::uint64_t>(recordOffset(recno) + m_hdr.recordLen + 1, kMappedRecords + 4096);
            faultPoint("append:reserved");
        } catch (const CutUnderWrite&) {
            if (m_intents && m_intents->active())
                m_intents->end(); // the table it was for is no longer there to finish it in
            letGo();
            throw;
        } catch (...) {
            // A header refused after the blank record: the reservation stays as a failed append
            // leaves it, deleted and in no order. Where that cannot be written either, its intent
            // stays pending, for the next writer of the record (this handle's next change first)
            // or the next opener to finish once the file can be written.
            bool pending = false;
            if (reserved) {
                const LockWaitScope noWait(LockWaitScope::NoWait);
                try {
                    writeRecordRaw(recno, m_deletedBlank.data(), true);
                    m_dbf.flush();
                } catch (const Error& e) {
                    pending = m_intents && m_intents->active();
                    logLine(QStringLiteral("%1: the reserved record %2 of an append that failed could not be marked deleted: %3%4")
                                .arg(m_path)
                                .arg(recno)
                                .arg(e.message())
                                .arg(pending ? QStringLiteral("; its intent is left to the next writer of the record") : QString()));
                }
            }
            if (pending) {
                m_intents->abandon();
                m_rollbackLeft = recno;
            } else if (m_intents && m_intents->active()) {
                m_intents->end(); // nothing of the record is in the table, or what is, is finished
            }
            letGo();
            throw;
        }
        m_appendHeld = false;
        unlockAppend();
        // the locks the caller held go once the append has succeeded
        if (releaseLocks && !m_fileLocked) {
            m_failedReservation = 0;
            for (std::uint32_t r : m_locks)
                if (r != recno)
                    m_dbf.unlockRange(recLockOffset(r), 1);
            m_locks.assign(1, recno);
        }
        m_count = recno;
        finishLingering(false);
    } else {
        recno = m_count + 1;
        if (recno > 0x7FFFFFF0u)
            throw Error(EG_LIMIT, QStringLiteral("Table is full"), m_path);
        m_count = recno;
        m_headerDirty = true;
    }
    m_recno = recno;
    std::fill(m_rec.begin(), m_rec.end(), ' ');
    m_recValid = true;
    m_dirty = true;
    m_newRecord = true;
    m_reservationMarked = reused;
    // a reservation taken again keeps the generations of the append that made it: an index file
    // rebuilt since holds its deleted blank's keys
    if (!reused)
        snapshotGenerations(m_appendGens);
    m_eof = m_bof = false;
    m_found = false;
    m_cursor.reset();
}

// ---- locks ------------------------------------------------------------------------------------------

std::uint64_t Table::recLockOffset(std::uint32_t recno) const
{
    if (m_scheme.byOffset)
        return m_scheme.recBase + recordOffset(recno);
    if (m_scheme.descendingRecords)
        return m_scheme.recBase - recno;
    return m_scheme.recBase + recno;
}

bool Table::lockAppend()
{
    return m_dbf.lockRange(m_scheme.appendOff, 1, true, true);
}

void Table::unlockAppend() { m_dbf.unlockRange(m_scheme.appendOff, 1); }

bool Table::isLocked(std::uint32_t recno) const
{
    if (!m_shared || m_fileLocked)
        return true;
    return std::find(m_locks.begin(), m_locks.end(), recno) != m_locks.end();
}

bool Table::lockRecord(std::uint32_t recno, bool releaseOthers)
{
    const LockWaitScope waits;
    if (recno == 0)
        recno = m_recno;
    if (recno > m_count)
        refreshCount();
    if (recno < 1 || recno > m_count)
        return false;
    if (!m_shared)
        return true;
    // The record's lock is had before anything else changes: a refused one leaves the handle's
    // other locks, and its change in the buffer, as they were.
    const bool have = m_fileLocked || std::find(m_locks.begin(), m_locks.end(), recno) != m_locks.end();
    const std::uint64_t byte = recLockOffset(recno);
    const bool inFileLock = byte >= m_scheme.fileOff && byte < m_scheme.fileOff + m_scheme.fileLen;
    bool taken = false; // by this call
    if (!have || (releaseOthers && m_fileLocked && !inFileLock)) {
        if (!m_dbf.lockRange(byte, 1, true, false))
            return false;
        taken = true;
    }
    const auto giveBack = [&] {
        // a lock the call did not give its caller is not kept
        if (!taken)
            return;
        m_locks.erase(std::remove(m_locks.begin(), m_locks.end(), recno), m_locks.end());
        m_dbf.unlockRange(byte, 1);
    };
    if (taken) {
        m_locks.push_back(recno);
        try {
            // an intent for the record is pending only while its writer holds the lock: we hold it now
            finishPending(recno);
            finishLingering(false);
        } catch (...) {
            giveBack();
            throw;
        }
    }
    if (releaseOthers) {
        try {
            flushRecord();
            m_dbf.flush();
        } catch (...) {
            giveBack();
            throw;
        }
        if (m_failedReservation != recno)
            m_failedReservation = 0;
        for (std::uint32_t r : m_locks)
            if (r != recno)
                m_dbf.unlockRange(recLockOffset(r), 1);
        m_locks.assign(1, recno);
        if (m_fileLocked) {
            // the file's range goes around the record's byte, which is kept all the while
            if (inFileLock) {
                if (byte > m_scheme.fileOff)
                    m_dbf.unlockRange(m_scheme.fileOff, byte - m_scheme.fileOff);
                if (m_scheme.fileOff + m_scheme.fileLen > byte + 1)
                    m_dbf.unlockRange(byte + 1, m_scheme.fileOff + m_scheme.fileLen - byte - 1);
            } else {
                m_dbf.unlockRange(m_scheme.fileOff, m_scheme.fileLen);
            }
            m_fileLocked = false;
        }
    }
    // what we read before the lock may be stale
    if (taken && recno == m_recno && !m_dirty)
        m_recValid = false;
    return true;
}

bool Table::lockFile()
{
    const LockWaitScope waits;
    if (!m_shared) {
        m_fileLocked = false;
        return true;
    }
    if (m_fileLocked)
        return true;
    flushRecord();
    m_dbf.flush();
    if (!m_dbf.lockRange(m_scheme.fileOff, m_scheme.fileLen, true, false))
        return false;
    m_fileLocked = true;
    try {
        finishPending(0); // every record's lock is ours
    } catch (...) {
        // The call failed: the handle keeps the record locks it held before and no file lock.
        // The range is let go around their bytes, which it took over, so that they are never
        // free for a moment.
        m_fileLocked = false;
        std::vector<std::uint64_t> kept;
        for (std::uint32_t r : m_locks)
            if (recLockOffset(r) >= m_scheme.fileOff && recLockOffset(r) < m_scheme.fileOff + m_scheme.fileLen)
                kept.push_back(recLockOffset(r));
        std::sort(kept.begin(), kept.end());
        std::uint64_t from = m_scheme.fileOff;
        for (std::uint64_t k : kept) {
            if (k > from)
                m_dbf.unlockRange(from, k - from);
            from = k + 1;
        }
        if (m_scheme.fileOff + m_scheme.fileLen > from)
            m_dbf.unlockRange(from, m_scheme.fileOff + m_scheme.fileLen - from);
        throw;
    }
    for (std::uint32_t r : m_locks)
        if (!(recLockOffset(r) >= m_scheme.fileOff && recLockOffset(r) < m_scheme.fileOff + m_scheme.fileLen))
            m_dbf.unlockRange(recLockOffset(r), 1);
    m_locks.clear();
    if (!m_dirty)
        m_recValid = false;
    return true;
}

void Table::unlockRecord(std::uint32_t recno)
{
    const LockWaitScope waits;
    if (!m_shared)
        return;
    if (recno == m_recno)
        flushRecord();
    m_dbf.flush();
    auto it = std::find(m_locks.begin(), m_locks.end(), recno);
    if (it == m_locks.end())
        return;
    m_locks.erase(it);
    if (!m_fileLocked) {
        m_dbf.unlockRange(recLockOffset(recno), 1);
        if (recno == m_failedReservation)
            m_failedReservation = 0;
    }
}

void Table::releaseLocks()
{
    m_failedReservation = 0; // taken again only while its lock was held throughout
    if (!m_dbf.isOpen() || !m_shared)
        return;
    for (std::uint32_t r : m_locks)
        m_dbf.unlockRange(recLockOffset(r), 1);
    m_locks.clear();
    if (m_fileLocked)
        m_dbf.unlockRange(m_scheme.fileOff, m_scheme.fileLen);
    m_fileLocked = false;
}

void Table::unlock()
{
    const LockWaitScope waits;
    if (!m_readOnly)
        commitChanges(false);
    releaseLocks();
}

// ---- navigation ----------------------------------------------------------------------------------------

bool Table::visible()
{
    const bool hide = m_deletedOverride == DeletedRecords::FollowSetting ? hideDeleted() : m_deletedOverride == DeletedRecords::Exclude;
    if (!hide && m_filter.isNull())
        return true;
    loadRecord();
    if (hide && m_rec[0] == '*')
        return false;
    if (!m_filter.isNull() && !m_filter.evalLogical(m_rec.data(), m_recno))
        return false;
    return true;
}

// One step of navigation in the controlling order. A shared handle reads the order without its
// lock while nothing changed in the index since it last held the lock (its cached pages are then
// current); when a page has to come from a file that changed meanwhile, the step is undone and
// done again under the lock. A step that met an index a writer that stopped left half changed,
// which this handle cannot have repaired, is done again on a private repaired copy.
void Table::readOrder(const std::function<void(Tag&)>& step)
{
    Tag* t = activeTag();
    if (!m_shared || t->bag->readDepth() > 0) {
        IndexFile::Guard g(t->bag, false);
        step(*t);
        return;
    }
    struct Saved {
        std::uint32_t recno;
        bool eof, bof, found;
        Cursor cursor;
        Tag* cursorTag;
    } const saved{m_recno, m_eof, m_bof, m_found, m_cursor, m_cursorTag};
    auto restore = [&] {
        m_recno = saved.recno;
        m_eof = saved.eof;
        m_bof = saved.bof;
        m_found = saved.found;
        m_cursor = saved.cursor;
        m_cursorTag = saved.cursorTag;
        m_recValid = false;
    };
    bool optimistic = true;
    bool copied = false;
    for (;;) {
        try {
            IndexFile::Guard g(t->bag, false, optimistic);
            step(*t);
        } catch (const IndexFile::Stale&) {
            restore();
            optimistic = false;
            continue;
        }
        if (!m_wantPrivate || copied)
            return;
        restore();
        settleStopped();
        copied = true;
        t = activeTag();
        optimistic = false;
    }
}

void Table::goTop()
{
    const LockWaitScope waits;
    flushRecord();
    settle();
    m_found = false;
    m_bof = false;
    if (activeTag()) {
        bool ok = false;
        readOrder([&](Tag& o) {
            o.bag->trimCache();
            ok = o.descending ? o.last(m_cursor) : o.first(m_cursor);
            m_cursorTag = &o;
            if (!ok)
                return;
            setRecord(m_cursor.recno);
            settleForward();
        });
        if (!ok) {
            setPhantom();
            m_bof = true;
            return;
        }
    } else {
        if (m_count == 0)
            refreshCount();
        if (m_count == 0) {
            setPhantom();
            m_bof = true;
            return;
        }
        setRecord(1);
        settleForward();
    }
    if (m_eof)
        m_bof = true;
}

void Table::goBottom()
{
    const LockWaitScope waits;
    flushRecord();
    settle();
    m_found = false;
    m_bof = false;
    if (activeTag()) {
        bool ok = false;
        readOrder([&](Tag& o) {
            o.bag->trimCache();
            ok = o.descending ? o.first(m_cursor) : o.last(m_cursor);
            m_cursorTag = &o;
            if (!ok)
                return;
            setRecord(m_cursor.recno);
            settleBackward();
        });
        if (!ok) {
            setPhantom();
            m_bof = true;
            return;
        }
    } else {
        refreshCount();
        if (m_count == 0) {
            setPhantom();
            m_bof = true;
            return;
        }
        setRecord(m_count);
        settleBackward();
    }
    if (m_bof) { // nothing visible
        setPhantom();
        m_bof = true;
    }
}

void Table::goTo(std::uint32_t recno)
{
    const LockWaitScope waits;
    flushRecord();
    settle();
    if (recno > m_count)
        refreshCount();
    m_found = false;
    m_bof = false;
    if (recno >= 1 && recno <= m_count) {
        setRecord(recno);
    } else {
        setPhantom();
        m_bof = m_count == 0;
    }
}

void Table::skip(std::int64_t n)
{
    const LockWaitScope waits;
    flushRecord();
    settle();
    m_found = false;
    if (n == 0) {
        m_recValid = false;
        m_blockCount = 0;
        return;
    }
    if (activeTag())
        skipOrdered(n);
    else
        skipNatural(n);
}

// Moves forward from the current record to the first visible one (EOF when none).
void Table::settleForward()
{
    if (Tag* t = activeTag()) {
        while (!m_eof && !visible())
            if (!stepOrder(*t, true))
                setPhantom();
        return;
    }
    while (!m_eof && !visible()) {
        std::uint32_t r = m_recno + 1;
        if (r > m_count)
            refreshCount();
        if (r > m_count)
            setPhantom();
        else
            setRecord(r);
    }
}

// Moves backward to the first visible record; at the beginning BOF is set and the table stands
// on the first visible record (or EOF when there is none).
void Table::settleBackward()
{
    if (Tag* t = activeTag()) {
        while (!visible()) {
            if (!stepOrder(*t, false)) {
                goTop();
                m_bof = true;
                return;
            }
        }
        return;
    }
    while (!visible()) {
        if (m_recno <= 1) {
            goTop();
            m_bof = true;
            return;
        }
        setRecord(m_recno - 1);
    }
}

void Table::skipNatural(std::int64_t n)
{
    if (n < 0 && m_eof)
        refreshCount();
    if (n > 0) {
        m_bof = false;
        for (std::int64_t i = 0; i < n && !m_eof; ++i) {
            std::uint32_t r = m_recno + 1;
            for (;;) {
                if (r > m_count)
                    refreshCount();
                if (r > m_count) {
                    setPhantom();
                    break;
                }
                setRecord(r);
                if (visible())
                    break;
                ++r;
            }
        }
        return;
    }
    m_bof = false;
    for (std::int64_t i = 0; i < -n; ++i) {
        std::uint32_t r = m_eof ? m_count : m_recno - 1;
        bool ok = false;
        while (r >= 1) {
            setRecord(r);
            if (visible()) {
                ok = true;
                break;
            }
            --r;
        }
        if (!ok) {
            goTop();
            m_bof = true;
            return;
        }
    }
}

// Positions the cursor of an order on the current record. exact is false when the record is
// not in the order and the cursor stands on the entry that follows its key.
bool Table::syncCursor(Tag& t, bool& exact)
{
    if (m_cursorTag == &t && m_cursor.valid() && m_cursor.version == t.bag->version() && m_cursor.recno == m_recno && !m_eof) {
        exact = true;
        return true;
    }
    m_cursorTag = &t;
    m_cursor.reset();
    if (m_eof)
        return false;
    loadRecord();
    makeKey(t, m_rec.data(), m_recno, m_keyBuf.data());
    if (t.locate(m_cursor, m_keyBuf.data(), m_recno)) {
        exact = true;
        return true;
    }
    // Not in the order: the cursor goes where the key would be added (NTX: after the keys equal
    // to it, CDX: in record order among them).
    exact = false;
    const SeekTarget target = t.bag->isCdx() ? SeekTarget{m_keyBuf.data(), t.keyLen, m_recno, SeekTarget::GeEntry}
                                             : SeekTarget{m_keyBuf.data(), t.keyLen, 0, SeekTarget::GtPrefix};
    return t.seek(m_cursor, target);
}

// One entry on in the walking order of the order (descending orders walk backwards).
bool Table::stepOrder(Tag& t, bool forward)
{
    bool exact = false;
    const bool physForward = forward != t.descending;
    bool ok;
    if (!syncCursor(t, exact)) {
        // the record's key lies beyond the last entry
        if (physForward)
            return false;
        ok = t.last(m_cursor);
    } else if (exact) {
        ok = physForward ? t.next(m_cursor) : t.prev(m_cursor);
    } else {
        ok = physForward ? true : t.prev(m_cursor);
    }
    if (!ok)
        return false;
    setRecord(m_cursor.recno);
    return true;
}

bool Table::stepBackVisible(Tag& t)
{
    for (;;) {
        if (!stepOrder(t, false))
            return false;
        if (visible())
            return true;
    }
}

void Table::skipOrdered(std::int64_t n)
{
    if (!m_shared) { // the plain way: a walk of many skips
        Tag& t = *activeTag();
        IndexFile::Guard g(t.bag, false);
        skipInOrder(t, n);
        return;
    }
    readOrder([&](Tag& t) { skipInOrder(t, n); });
}

void Table::skipInOrder(Tag& t, std::int64_t n)
{
    t.bag->trimCache();
    if (n > 0) {
        m_bof = false;
        for (std::int64_t i = 0; i < n && !m_eof; ++i) {
            for (;;) {
                if (!stepOrder(t, true)) {
                    setPhantom();
                    break;
                }
                if (m_recno > m_count)
                    refreshCount();
                if (visible())
                    break;
            }
        }
        return;
    }
    m_bof = false;
    for (std::int64_t i = 0; i < -n; ++i) {
        bool ok = false;
        if (m_eof) {
            const bool got = t.descending ? t.first(m_cursor) : t.last(m_cursor);
            m_cursorTag = &t;
            if (got) {
                setRecord(m_cursor.recno);
                ok = visible() || stepBackVisible(t);
            }
        } else {
            ok = stepBackVisible(t);
        }
        if (!ok) {
            goTop();
            m_bof = true;
            return;
        }
    }
}

} // namespace orbi::xbase
