// Whole-table operations: creation, pack, zap, copy, append from another table and the
// consistency check.
#include "platform/xbase/table.h"

#include "platform/text/cp1252.h"
#include "platform/xbase/error.h"
#include "platform/xbase/memo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace orbi::xbase {

namespace {

QString suffixed(const QString& path)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".DBF") : path;
}

QString baseOf(const QString& path)
{
    const QFileInfo fi(path);
    return fi.suffix().isEmpty() ? path : path.left(path.size() - fi.suffix().size() - 1);
}

// The spelling an existing file has in its folder (names are matched without regard to case).
QString existingSpelling(const QString& path)
{
    const QFileInfo fi(path);
    if (fi.exists())
        return path;
    const QDir d(fi.absolutePath());
    for (const QString& n : d.entryList(QDir::Files))
        if (n.compare(fi.fileName(), Qt::CaseInsensitive) == 0)
            return d.filePath(n);
    return path;
}

// New table files are written into a private folder beside the target and renamed into place.
struct Staging {
    QString dir;
    QString dbf;
    QString memo;
    QString targetDbf;
    QString targetMemo;
    MemoKind kind = MemoKind::None;

    ~Staging()
    {
        if (!dir.isEmpty()) {
            QFile::remove(dbf);
            if (!memo.isEmpty())
                QFile::remove(memo);
            QDir().rmdir(dir);
        }
    }
};

void writeEmptyTable(const QString& path, const std::vector<FieldInfo>& fields, std::uint8_t version, std::uint16_t recordLen)
{
    DbfHeader h;
    h.version = version;
    h.recordLen = recordLen;
    h.fields = fields;
    std::vector<std::uint8_t> bytes = buildDbfHeader(h);
    bytes.push_back(0x1A);
    File f;
    f.create(path);
    f.writeAt(0, bytes.data(), bytes.size());
    // a new table holds no data yet: it reaches the disk when the program asks for that (hard
    // commit); the staging already makes a killed process leave the old table or the new one
    if (hardCommit())
        f.sync();
    else
        f.flush();
}

void stage(Staging& s, const QString& target, const Structure& structure, Driver driver)
{
    const std::vector<FieldInfo> fields = layoutFields(structure);
    int recordLen = 1;
    bool memo = false;
    for (const auto& f : fields) {
        recordLen += f.len;
        memo = memo || f.type == 'M';
    }
    s.targetDbf = existingSpelling(suffixed(target));
    const QFileInfo fi(s.targetDbf);
    if (!QFileInfo(fi.absolutePath()).isDir())
        throw Error(EG_CREATE, QStringLiteral("Create error: the folder does not exist"), s.targetDbf, ENOENT);
    static std::atomic<int> counter{0};
    s.dir = QStringLiteral("%1/.xbase-%2-%3").arg(fi.absolutePath()).arg(::getpid()).arg(counter.fetch_add(1));
    if (!QDir().mkpath(s.dir))
        throw Error(EG_CREATE, QStringLiteral("Create error"), s.targetDbf, EACCES);
    s.dbf = s.dir + QLatin1Char('/') + fi.fileName();
    s.kind = memo ? (driver == Driver::DBFCDX ? MemoKind::Fpt : MemoKind::Dbt) : MemoKind::None;
    const std::uint8_t version = memo ? (driver == Driver::DBFCDX ? 0xF5 : 0x83) : 0x03;
    writeEmptyTable(s.dbf, fields, version, static_cast<std::uint16_t>(recordLen));
    if (memo) {
        const char* ext = s.kind == MemoKind::Fpt ? ".FPT" : ".DBT";
        s.memo = baseOf(s.dbf) + QLatin1String(ext);
        s.targetMemo = existingSpelling(baseOf(s.targetDbf) + QLatin1String(ext));
        MemoFile::create(s.memo, s.kind);
    }
}

void install(Staging& s, Driver driver)
{
    // a table in use elsewhere is not replaced under its users
    File guard;
    if (QFileInfo::exists(s.targetDbf)) {
        guard.open(s.targetDbf, File::Mode::ReadOnly);
        if (!guard.shareLock(true))
            throw Error(EG_CREATE, QStringLiteral("Create error: the table is in use"), s.targetDbf, EWOULDBLOCK);
    }
    if (!s.memo.isEmpty())
        atomicReplace(s.targetMemo, s.memo, hardCommit());
    atomicReplace(s.targetDbf, s.dbf, hardCommit());
    if (driver == Driver::DBFCDX) {
        // the new table has no orders yet: an old production index would describe other data
        const QString cdx = existingSpelling(baseOf(s.targetDbf) + QStringLiteral(".CDX"));
        if (QFileInfo::exists(cdx))
            QFile::remove(cdx);
    }
    s.memo.clear();
    QFile::remove(s.dbf);
    QDir().rmdir(s.dir);
    s.dir.clear();
}

std::uint32_t memoBlock(const FieldInfo& f, const std::uint8_t* rec, bool* junk)
{
    const std::uint8_t* p = rec + f.offset;
    if (f.len == 4)
        return getLE32(p);
    std::uint32_t v = 0;
    for (int i = 0; i < f.len; ++i) {
        const std::uint8_t c = p[i];
        if (c >= '0' && c <= '9')
            v = v * 10 + (c - '0');
        else if (c != ' ' && c != 0) {
            if (junk)
                *junk = true;
            return 0;
        }
    }
    return v;
}

} // namespace

void Table::create(const QString& path, const Structure& structure, Driver driver)
{
    Staging s;
    stage(s, path, structure, driver);
    install(s, driver);
}

// ---- pack and zap ----------------------------------------------------------------------------------

// Every new file (the table, a zap's memo file, each index file built from the new table) is
// written beside the old one and synced before the first is put in place, and they go in place
// together (placeTogether): a call that ends with an error leaves the old files, and a process
// that stops on the way leaves the old table or the new one, with its index files marked for a
// rebuild where they are not its own.
void Table::rewriteTable(const std::function<void(File&, std::uint32_t&)>& body, bool recreateMemo)
{
    requireWritable();
    if (m_shared)
        throw Error(EG_SHARED, QStringLiteral("The operation needs exclusive use of the table"), m_path);
    commitChanges(false);
    // The index files are built anew from the records written: each one's lock is taken before
    // the table is touched, so that a call that ends with the lock error has changed nothing.
    RebuildLocks locks;
    locks.take(openBags());
    struct Staged {
        QString path;
        ~Staged()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } table{tempPathBeside(m_path)}, memo;
    File f;
    std::uint32_t n = 0;
    f.create(table.path);
    f.shareLock(true);
    std::vector<std::uint8_t> header(m_hdr.headerLen);
    m_dbf.readExact(0, header.data(), header.size(), "table header");
    f.writeAt(0, header.data(), header.size());
    body(f, n);
    const std::uint8_t eof = 0x1A;
    f.writeAt(recordOffset(n + 1), &eof, 1);
    stampHeaderDate(header.data());
    putLE32(header.data() + 4, n);
    f.writeAt(0, header.data(), 8);
    f.sync();
    const bool newMemo = recreateMemo && m_memo;
    const QString memoPath = m_memo ? m_memo->path() : QString();
    if (newMemo) {
        memo.path = tempPathBeside(memoPath);
        MemoFile::create(memo.path, m_memo->kind(), m_memo->blockSize(), true);
    }
    std::vector<std::unique_ptr<BuiltBag>> built;
    {
        // the keys are those of the new table's records: it is read in the old one's stead
        struct ReadNew {
            Table& t;
            File& other;
            std::uint32_t count;
            ReadNew(Table& table, File& f, std::uint32_t n)
                : t(table)
                , other(f)
                , count(n)
            {
                swap();
            }
            ~ReadNew() { swap(); }
            void swap()
            {
                std::swap(t.m_dbf, other);
                std::swap(t.m_count, count);
                t.m_blockCount = 0;
            }
        } readNew(*this, f, n);
        built = buildBagsBeside(true);
    }
    Replacement files;
    files.add(m_path, table.path);
    if (newMemo)
        files.add(memoPath, memo.path);
    std::exception_ptr refused;
    try {
        placeTogether(files, built);
    } catch (...) {
        if (files.stayed() == 0)
            throw;
        refused = std::current_exception(); // the new table stays: this handle takes it up
    }
    table.path.clear();
    m_dbf = std::move(f);
    m_aloneEnd = 0;
    m_dbf.setWriteBehind(true);
    struct stat st;
    if (::fstat(m_dbf.fd(), &st) == 0)
        m_tableId = static_cast<std::uint64_t>(st.st_ino);
    m_count = n;
    m_hdr.recCount = n;
    m_blockCount = 0;
    m_recValid = false;
    m_dirty = false;
    m_newRecord = false;
    m_headerDirty = false;
    if (newMemo && files.stayed() > 1) {
        memo.path.clear();
        const MemoKind kind = m_memo->kind();
        m_memo.reset();
        m_memo = std::make_unique<MemoFile>(memoPath, kind, m_readOnly, m_shared);
    }
    reopenBags(locks, built);
    if (refused) {
        setPhantom(); // an index file left marked is rebuilt at its first use, which is not this call's
        std::rethrow_exception(refused);
    }
    goTop();
}

void Table::pack()
{
    const LockWaitScope waits;
    rewriteTable(
        [&](File& out, std::uint32_t& n) {
            const std::size_t rl = m_hdr.recordLen;
            std::vector<std::uint8_t> buf;
            scanRecords([&](std::uint32_t, const std::uint8_t* r) {
                if (r[0] == '*')
                    return;
                ++n;
                out.writeAt(recordOffset(n), r, rl);
            });
        },
        false);
}

void Table::zap()
{
    const LockWaitScope waits;
    rewriteTable([](File&, std::uint32_t&) {}, true);
}

// ---- copy and append from ------------------------------------------------------------------------------

void Table::copyRecordsTo(Table& dst, const CopyOptions& options)
{
    struct Restore {
        Table* t;
        DeletedRecords saved;
        ~Restore() { t->m_deletedOverride = saved; }
    } restore{this, m_deletedOverride};
    m_deletedOverride = options.deleted;
    std::uint32_t remaining = options.next;
    if (options.next == 0) {
        goTop();
    } else if (!m_eof && !visible()) {
        settleForward();
    }
    std::vector<const FieldInfo*> memos;
    for (const auto& f : m_fields)
        if (f.isMemo())
            memos.push_back(&f);
    while (!m_eof && (options.next == 0 || remaining-- > 0)) {
        loadRecord();
        dst.append();
        std::memcpy(dst.m_rec.data(), m_rec.data(), m_rec.size());
        for (const FieldInfo* f : memos) {
            const std::uint32_t block = memoBlock(*f, m_rec.data(), nullptr);
            std::uint32_t nb = 0;
            if (block && m_memo && dst.m_memo)
                nb = dst.m_memo->write(m_memo->read(block), 0);
            dst.putMemoRef(*f, dst.m_rec.data(), nb);
        }
        skip(1);
    }
    dst.commit();
}

void Table::copyTo(const QString& path, const CopyOptions& options)
{
    const LockWaitScope waits;
    flushRecord();
    Staging s;
    stage(s, path, structure(), m_driver);
    {
        OpenOptions o;
        o.shared = false;
        o.driver = m_driver;
        o.openProductionIndex = false;
        auto dst = Table::open(s.dbf, o);
        copyRecordsTo(*dst, options);
        dst->close();
    }
    install(s, m_driver);
}

std::uint32_t Table::appendFrom(const QString& sourcePath, Driver sourceDriver)
{
    const LockWaitScope waits;
    requireWritable();
    OpenOptions o;
    o.shared = true;
    o.readOnly = true;
    o.driver = sourceDriver;
    o.openProductionIndex = false;
    auto src = Table::open(sourcePath, o);
    return appendFrom(*src, DeletedRecords::FollowSetting);
}

void Table::copyFieldValue(const FieldInfo& d, Table& src, const FieldInfo& sf, const std::uint8_t* srec)
{
    if (d.isMemo() && sf.isMemo()) {
        const std::uint32_t block = memoBlock(sf, srec, nullptr);
        QByteArray text;
        if (block && src.m_memo)
            text = src.m_memo->read(block);
        if (deferMemo(d, m_rec.data(), text))
            return;
        std::uint32_t nb = 0;
        if (m_memo)
            nb = m_memo->write(text, memoBlock(d, m_rec.data(), nullptr));
        putMemoRef(d, m_rec.data(), nb);
    } else if (d.type == sf.type && d.len == sf.len && d.dec == sf.dec && !d.isMemo()) {
        std::memcpy(m_rec.data() + d.offset, srec + sf.offset, static_cast<std::size_t>(d.len));
    } else {
        try {
            QVariant v = src.valueOf(sf, srec);
            if (d.type == 'C' || d.type == 'M') {
                // other types arrive as the text the source field holds
                if (sf.type == 'N' || sf.type == 'F')
                    v = QString::number(v.toDouble(), 'f', sf.dec);
                else if (sf.type == 'D')
                    v = v.toDate().isValid() ? v.toDate().toString(QStringLiteral("yyyyMMdd")) : QString();
                else if (sf.type == 'L')
                    v = v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
                else
                    v = v.toString();
            }
            putValue(d, m_rec.data(), v, m_memo.get());
        } catch (const Error&) {
            // a value that does not convert or fit stays blank
            std::memset(m_rec.data() + d.offset, ' ', static_cast<std::size_t>(d.len));
        }
    }
}

std::uint32_t Table::appendFrom(Table& src, DeletedRecords deleted)
{
    const LockWaitScope waits;
    requireWritable();
    flushRecord();
    src.flushRecord();
    std::vector<int> map(m_fields.size(), -1);
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        map[i] = src.fieldIndex(QString::fromLatin1(m_fields[i].name));
    const bool hide = deleted == DeletedRecords::FollowSetting ? hideDeleted() : deleted == DeletedRecords::Exclude;
    const std::uint32_t total = src.recCount();
    std::uint32_t added = 0;
    std::vector<std::uint32_t> ownLocks;
    for (std::uint32_t r = 1; r <= total; ++r) {
        src.goTo(r);
        src.loadRecord();
        const std::uint8_t* srec = src.m_rec.data();
        if (hide && srec[0] == '*')
            continue;
        append(false);
        ownLocks.push_back(m_recno);
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            if (map[i] >= 0)
                copyFieldValue(m_fields[i], src, src.m_fields[static_cast<std::size_t>(map[i])], srec);
        }
        m_rec[0] = srec[0] == '*' ? '*' : ' ';
        ++added;
        flushRecord();
    }
    commitChanges(false);
    if (m_shared && !m_fileLocked) {
        for (std::uint32_t r : ownLocks)
            unlockRecord(r);
    }
    goTop();
    return added;
}

void Table::replaceFrom(Table& src, const std::vector<std::pair<int, int>>& fields)
{
    const LockWaitScope waits;
    if (src.m_eof)
        throw Error(EG_ARG, QStringLiteral("No current record to copy from (end of file)"), src.m_path);
    src.loadRecord();
    prepareChange();
    const std::uint8_t* srec = src.m_rec.data();
    for (const auto& [to, from] : fields)
        copyFieldValue(field(to), src, src.field(from), srec);
}

// ---- consistency check -------------------------------------------------------------------------------------

QString Table::checkOrder(Tag& t)
{
    const QString who = QStringLiteral("order %1 (%2)").arg(t.name, QFileInfo(t.bag->path()).fileName());
    std::uint64_t n = 0;
    const QString tree = t.verifyTree(&n);
    if (!tree.isEmpty())
        return QStringLiteral("%1: %2").arg(who, tree);
    const std::size_t kl = static_cast<std::size_t>(t.keyLen);
    auto keyText = [&](const std::uint8_t* k) {
        if (t.keyType == 'C' || !t.bag->isCdx())
            return QStringLiteral("\"%1\"").arg(text::fromCp1252(QByteArrayView(reinterpret_cast<const char*>(k), static_cast<qsizetype>(kl))).trimmed());
        return QStringLiteral("%1").arg(decodeDoubleKey(k));
    };
    // The key a record holds in the table (empty when the record does not belong to the order).
    std::vector<std::uint8_t> rec(m_hdr.recordLen);
    auto tableKey = [&](std::uint32_t r) {
        QByteArray k;
        if (r < 1 || r > m_count)
            return k;
        m_dbf.readExact(recordOffset(r), rec.data(), rec.size(), "record");
        if (!inOrder(t, rec.data(), r))
            return k;
        k.resize(static_cast<qsizetype>(kl));
        makeKey(t, rec.data(), r, reinterpret_cast<std::uint8_t*>(k.data()));
        return k;
    };
    auto same = [&](const QByteArray& a, const std::uint8_t* b) { return !a.isEmpty() && std::memcmp(a.constData(), b, kl) == 0; };
    // The reserved record of an append that failed is deleted and otherwise blank, and in no
    // order (see Table::keepFailedChange); a reindex puts it in, as any deleted record: both are
    // whole orders.
    auto reservation = [&](std::uint32_t r) {
        if (r < 1 || r > m_count)
            return false;
        m_dbf.readExact(recordOffset(r), rec.data(), rec.size(), "record");
        return deletedBlank(rec.data());
    };
    auto kt = [&](const QByteArray& k) { return keyText(reinterpret_cast<const std::uint8_t*>(k.constData())); };
    // What is wrong with the entry (key k, record r) as seen from its record; empty when the
    // record holds that key.
    auto wrongEntry = [&](const std::uint8_t* k, std::uint32_t r) {
        if (r < 1 || r > m_count)
            return QStringLiteral("%1: entry for record %2, which does not exist").arg(who).arg(r);
        const QByteArray real = tableKey(r);
        if (real.isEmpty())
            return QStringLiteral("%1: record %2 is in the index but should not be").arg(who).arg(r);
        if (!same(real, k))
            return QStringLiteral("%1: record %2 has the key %3 in the index but %4 in the table").arg(who).arg(r).arg(keyText(k), kt(real));
        return QString();
    };
    struct Entry {
        QByteArray key;
        std::uint32_t recno = 0;
        bool valid = false;
    };
    auto entryOf = [&](const Cursor& c) { return Entry{QByteArray(reinterpret_cast<const char*>(c.key), static_cast<qsizetype>(kl)), c.recno, true}; };
    auto bytes = [](const Entry& e) { return reinterpret_cast<const std::uint8_t*>(e.key.constData()); };

    // The entries along the order. Keys never decrease; equal keys may stand in any record order
    // (other engines keep them in the order they were added). Of two entries out of order, the one
    // whose key is not its record's is wrong, else the one without which its neighbours are in
    // order. Meanwhile the entries go into a sorter, to be compared with the table's.
    // the two sides of the comparison share one build's memory
    KeySorter actual;
    actual.start(t.keyLen, false, m_path, KeySorter::kDefaultBudget / 2);
    try {
        IndexFile::Guard g(t.bag, false);
        Cursor c;
        Entry before, prev;
        std::size_t steps = 0;
        for (bool ok = t.first(c); ok; ok = t.next(c)) {
            actual.add(c.key, c.recno);
            if (++steps % 256 == 0)
                t.bag->trimCache();
            if (prev.valid && std::memcmp(prev.key.constData(), c.key, kl) > 0) {
                Entry cur = entryOf(c);
                Entry after;
                if (t.next(c))
                    after = entryOf(c);
                Entry bad = prev;
                if (same(tableKey(prev.recno), bytes(prev))) {
                    if (!same(tableKey(cur.recno), bytes(cur)))
                        bad = cur;
                    else if (before.valid && std::memcmp(before.key.constData(), cur.key.constData(), kl) > 0)
                        bad = cur;
                    else if (!before.valid && after.valid && std::memcmp(prev.key.constData(), after.key.constData(), kl) <= 0)
                        bad = cur;
                }
                const QString fault = wrongEntry(bytes(bad), bad.recno);
                if (!fault.isEmpty())
                    return fault;
                return QStringLiteral("%1: record %2 stands out of order with the key %3").arg(who).arg(bad.recno).arg(keyText(bytes(bad)));
            }
            if (t.unique && prev.valid && std::memcmp(prev.key.constData(), c.key, kl) == 0)
                return QStringLiteral("%1: the key %2 is in the unique index twice (records %3 and %4)")
                    .arg(who, keyText(c.key))
                    .arg(prev.recno)
                    .arg(c.recno);
            before = std::move(prev);
            prev = entryOf(c);
        }
    } catch (const Error& e) {
        return QStringLiteral("%1: %2").arg(who, e.message());
    }
    actual.finish();

    TagDef expected;
    expected.keyLen = t.keyLen;
    expected.keyType = t.keyType;
    expected.unique = t.unique;
    evaluateKeys(expected, t.key, t.cond.isNull() ? nullptr : &t.cond, KeySorter::kDefaultBudget / 2);
    KeySorter& want = expected.entries;

    // a key the index lacks that only such reservations hold
    auto onlyReservations = [&](const std::uint8_t* key) {
        if (!reservation(want.recno()))
            return false;
        bool other = false;
        std::uint8_t k[kMaxKeyLen];
        scanRecords([&](std::uint32_t r, const std::uint8_t* each) {
            if (other || deletedBlank(each) || !inOrder(t, each, r))
                return;
            makeKey(t, each, r, k);
            other = std::memcmp(k, key, kl) == 0;
        });
        return !other;
    };
    if (t.unique) {
        // one entry per key; the record kept may be any record that holds the key
        bool haveWant = want.next();
        bool haveActual = actual.next();
        while (haveActual) {
            const QString fault = wrongEntry(actual.key(), actual.recno());
            if (!fault.isEmpty())
                return fault;
            if (haveWant && std::memcmp(actual.key(), want.key(), kl) > 0 && onlyReservations(want.key())) {
                haveWant = want.next();
                continue;
            }
            if (!haveWant || std::memcmp(actual.key(), want.key(), kl) != 0)
                break; // a key the table has and the index lacks comes before this one
            haveWant = want.next();
            haveActual = actual.next();
        }
        while (haveWant && !haveActual && onlyReservations(want.key()))
            haveWant = want.next();
        if (haveWant)
            return QStringLiteral("%1: the key %2 of record %3 is missing").arg(who, keyText(want.key())).arg(want.recno());
        return {};
    }

    // Both sides in (key, record) order, merged: an entry only the index has is extra, one only
    // the table has is missing. The first fault is told about its own record.
    bool haveA = actual.next();
    bool haveW = want.next();
    while (haveA || haveW) {
        int c = !haveA ? 1 : !haveW ? -1 : std::memcmp(actual.key(), want.key(), kl);
        if (c == 0 && actual.recno() != want.recno())
            c = actual.recno() < want.recno() ? -1 : 1;
        if (c == 0) {
            haveA = actual.next();
            haveW = want.next();
            continue;
        }
        if (c < 0) { // an entry the table does not account for
            const std::uint32_t r = actual.recno();
            const QByteArray real = tableKey(r);
            Cursor at;
            if (!real.isEmpty() && !same(real, actual.key())) {
                IndexFile::Guard g(t.bag, false);
                if (t.locate(at, reinterpret_cast<const std::uint8_t*>(real.constData()), r))
                    return QStringLiteral("%1: record %2 is in the index twice (also with the old key %3)").arg(who).arg(r).arg(keyText(actual.key()));
            }
            const QString fault = wrongEntry(actual.key(), r);
            if (!fault.isEmpty())
                return fault;
            return QStringLiteral("%1: record %2 is in the index twice").arg(who).arg(r);
        }
        // an entry the index lacks; when the record is in the index under another key, say so
        const std::uint32_t r = want.recno();
        if (reservation(r)) {
            haveW = want.next();
            continue;
        }
        IndexFile::Guard g(t.bag, false);
        Cursor at;
        for (bool ok = t.first(at); ok; ok = t.next(at))
            if (at.recno == r)
                return QStringLiteral("%1: record %2 has the key %3 in the index but %4 in the table")
                    .arg(who)
                    .arg(r)
                    .arg(keyText(at.key), keyText(want.key()));
        return QStringLiteral("%1: record %2 is missing").arg(who).arg(r);
    }
    return {};
}

namespace {

// Why a stored value cannot be read as its field's type (empty when it can). Blanks and NUL
// bytes stand for an empty value, as other engines leave them.
QString unreadableValue(const FieldInfo& f, const std::uint8_t* rec)
{
    const auto* p = reinterpret_cast<const char*>(rec + f.offset);
    const int n = f.len;
    auto blank = [](char c) { return c == ' ' || c == '\0'; };
    auto shown = [&] { return QString::fromLatin1(p, n).trimmed(); };
    switch (f.type) {
    case 'N':
    case 'F': {
        int i = 0;
        while (i < n && blank(p[i]))
            ++i;
        if (i < n && (p[i] == '-' || p[i] == '+'))
            ++i;
        int digits = 0, dots = 0;
        for (; i < n && !blank(p[i]); ++i) {
            if (p[i] >= '0' && p[i] <= '9')
                ++digits;
            else if (p[i] == '.' && dots == 0)
                ++dots;
            else // a letter, a second point, an exponent ("1e3": a number field holds none)
                return QStringLiteral("holds \"%1\", which is no number").arg(shown());
        }
        while (i < n && blank(p[i]))
            ++i;
        if (i < n || (digits == 0 && (dots > 0 || shown() == QLatin1String("-") || shown() == QLatin1String("+"))))
            return QStringLiteral("holds \"%1\", which is no number").arg(shown());
        return {};
    }
    case 'D': {
        if (std::all_of(p, p + n, blank))
            return {};
        if (n != 8 || julianFromDtos(p, n) == 0)
            return QStringLiteral("holds \"%1\", which is no date").arg(shown());
        return {};
    }
    case 'L':
        if (blank(p[0]) || std::strchr("TtFfYyNn?", p[0]))
            return {};
        return QStringLiteral("holds \"%1\", which is no logical value").arg(shown());
    default:
        return {};
    }
}

} // namespace

QString Table::check()
{
    const LockWaitScope waits;
    if (!m_readOnly) {
        commitChanges(false);
        finishLingering(true); // what writers that stopped left, as far as it is not locked
    } else {
        const QString pending = pendingIntentFault();
        if (!pending.isEmpty())
            return pending;
    }
    if (!m_hdr.descriptorFault.isEmpty())
        return m_hdr.descriptorFault;
    refreshCount();
    for (const auto& bag : m_bags) {
        const QString file = QFileInfo(bag->path()).fileName();
        if (bag->tags().empty())
            return QStringLiteral("index %1 has no orders (its tag directory is empty)").arg(file);
        // an order is chosen by its name: one without a name of its own cannot be
        QStringList names;
        for (const auto& t : bag->tags()) {
            const bool readable = !t->name.isEmpty() && std::none_of(t->name.begin(), t->name.end(), [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7F; });
            if (!readable)
                return QStringLiteral("index %1: order %2 has no readable name (its entry in the tag directory is damaged)")
                    .arg(file)
                    .arg(names.size() + 1);
            if (names.contains(t->name))
                return QStringLiteral("index %1: two orders are named %2 (the tag directory is damaged)").arg(file, t->name);
            names << t->name;
        }
        try {
            IndexFile::Guard g(bag.get(), false); // a writable handle repairs an interrupted change here
        } catch (const Error& e) {
            return e.message();
        }
        if (bag->removed())
            continue; // no longer one of the table's files
        if (bag->interrupted())
            return QStringLiteral("index %1: a writer stopped in the middle of changing it (a reindex repairs it)")
                .arg(QFileInfo(bag->path()).fileName());
    }
    // this handle reads private copies: the files in place are what check is about
    if (m_private)
        for (const auto& bag : m_private->real)
            if (bag->busyMarkSet())
                return QStringLiteral("index %1: a writer stopped in the middle of changing it (a reindex repairs it)")
                    .arg(QFileInfo(bag->path()).fileName());
    QString fault;
    try {
        scanRecords([&](std::uint32_t r, const std::uint8_t* rec) {
            if (!fault.isEmpty())
                return;
            if (rec[0] != ' ' && rec[0] != '*') {
                fault = QStringLiteral("record %1: the deleted flag holds 0x%2").arg(r).arg(rec[0], 2, 16, QLatin1Char('0'));
                return;
            }
            for (const FieldInfo& f : m_fields) {
                if (!f.isMemo()) {
                    const QString why = unreadableValue(f, rec);
                    if (!why.isEmpty()) {
                        fault = QStringLiteral("record %1: field %2 (%3) %4").arg(r).arg(QLatin1String(f.name)).arg(QLatin1Char(f.type)).arg(why);
                        return;
                    }
                    continue;
                }
                bool junk = false;
                const std::uint32_t block = memoBlock(f, rec, &junk);
                if (junk) {
                    fault = QStringLiteral("record %1: memo field %2 holds no block number").arg(r).arg(QLatin1String(f.name));
                    return;
                }
                if (block == 0)
                    continue;
                QString why;
                if (!m_memo)
                    fault = QStringLiteral("record %1: memo field %2 refers to a missing memo file").arg(r).arg(QLatin1String(f.name));
                else if (!m_memo->verify(block, &why))
                    fault = QStringLiteral("record %1: memo field %2: %3").arg(r).arg(QLatin1String(f.name), why);
                if (!fault.isEmpty())
                    return;
            }
        });
        if (!fault.isEmpty())
            return fault;
        for (Tag* t : m_orders) {
            if (t->bag->removed())
                continue;
            fault = checkOrder(*t);
            if (!fault.isEmpty())
                return fault;
        }
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

} // namespace orbi::xbase
