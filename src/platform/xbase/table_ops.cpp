// Whole-table operations: creation, pack, zap, copy, append from another table and the
// consistency check.
#include "platform/xbase/table.h"

#include "platform/text/cp1252.h"
#include "platform/xbase/error.h"
#include "platform/xbase/memo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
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
    f.sync();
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
            throw Error(EG_CREATE, QStringLiteral("Create error: the table is in use"), s.targetDbf, EACCES);
    }
    if (!s.memo.isEmpty())
        atomicReplace(s.targetMemo, s.memo);
    atomicReplace(s.targetDbf, s.dbf);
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

void setMemoRef(const FieldInfo& f, std::uint8_t* rec, std::uint32_t block)
{
    char* p = reinterpret_cast<char*>(rec + f.offset);
    if (block == 0) {
        std::memset(p, ' ', static_cast<std::size_t>(f.len));
    } else if (f.len == 4) {
        putLE32(rec + f.offset, block);
    } else {
        char tmp[24];
        std::snprintf(tmp, sizeof tmp, "%*u", f.len, block);
        std::memcpy(p, tmp, static_cast<std::size_t>(f.len));
    }
}

} // namespace

void Table::create(const QString& path, const Structure& structure, Driver driver)
{
    Staging s;
    stage(s, path, structure, driver);
    install(s, driver);
}

// ---- pack and zap ----------------------------------------------------------------------------------

void Table::rewriteTable(const std::function<void(File&, std::uint32_t&)>& body, bool recreateMemo)
{
    requireWritable();
    if (m_shared)
        throw Error(EG_SHARED, QStringLiteral("The operation needs exclusive use of the table"), m_path);
    commit();
    const QString tmp = tempPathBeside(m_path);
    File f;
    std::uint32_t n = 0;
    try {
        f.create(tmp);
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
        if (recreateMemo && m_memo) {
            const QString memoTmp = tempPathBeside(m_memo->path());
            MemoFile::create(memoTmp, m_memo->kind(), m_memo->blockSize());
            const QString memoPath = m_memo->path();
            const MemoKind kind = m_memo->kind();
            m_memo.reset();
            atomicReplace(memoPath, memoTmp);
            m_memo = std::make_unique<MemoFile>(memoPath, kind, m_readOnly, m_shared);
        }
    } catch (...) {
        f.close();
        QFile::remove(tmp);
        throw;
    }
    atomicReplace(m_path, tmp);
    m_dbf = std::move(f);
    m_dbf.setWriteBehind(true);
    m_count = n;
    m_hdr.recCount = n;
    m_blockCount = 0;
    m_recValid = false;
    m_dirty = false;
    m_newRecord = false;
    m_headerDirty = false;
}

void Table::pack()
{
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
    reindex();
}

void Table::zap()
{
    rewriteTable([](File&, std::uint32_t&) {}, true);
    reindex();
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
            setMemoRef(*f, dst.m_rec.data(), nb);
        }
        skip(1);
    }
    dst.commit();
}

void Table::copyTo(const QString& path, const CopyOptions& options)
{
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
        std::uint32_t nb = 0;
        if (m_memo)
            nb = m_memo->write(text, memoBlock(d, m_rec.data(), nullptr));
        setMemoRef(d, m_rec.data(), nb);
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
    commit();
    if (m_shared && !m_fileLocked) {
        for (std::uint32_t r : ownLocks)
            unlockRecord(r);
    }
    goTop();
    return added;
}

void Table::replaceFrom(Table& src, const std::vector<std::pair<int, int>>& fields)
{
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
    TagDef expected;
    expected.keyLen = t.keyLen;
    expected.keyType = t.keyType;
    expected.unique = t.unique;
    evaluateKeys(expected, t.key, t.cond.isNull() ? nullptr : &t.cond);
    KeyList actual;
    actual.keyLen = t.keyLen;
    try {
        t.collect(actual);
    } catch (const Error& e) {
        return QStringLiteral("%1: %2").arg(who, e.message());
    }
    const std::size_t kl = static_cast<std::size_t>(t.keyLen);
    auto keyText = [&](const std::uint8_t* k) {
        if (t.keyType == 'C' || !t.bag->isCdx())
            return QStringLiteral("\"%1\"").arg(text::fromCp1252(QByteArrayView(reinterpret_cast<const char*>(k), static_cast<qsizetype>(kl))).trimmed());
        return QStringLiteral("%1").arg(decodeDoubleKey(k));
    };
    if (t.unique) {
        // one entry per key; the record kept may be any record that holds the key
        if (actual.size() != expected.entries.size())
            return QStringLiteral("%1: %2 keys in the index, %3 distinct keys in the table").arg(who).arg(actual.size()).arg(expected.entries.size());
        std::vector<std::uint8_t> rec(m_hdr.recordLen);
        std::uint8_t kbuf[kMaxKeyLen];
        for (std::size_t i = 0; i < actual.size(); ++i) {
            const std::uint32_t r = actual.recno(i);
            if (r < 1 || r > m_count)
                return QStringLiteral("%1: entry for record %2, which does not exist").arg(who).arg(r);
            m_dbf.readExact(recordOffset(r), rec.data(), rec.size(), "record");
            makeKey(t, rec.data(), r, kbuf);
            if (!inOrder(t, rec.data(), r) || std::memcmp(kbuf, actual.key(i), kl) != 0
                || std::memcmp(actual.key(i), expected.entries.key(i), kl) != 0)
                return QStringLiteral("%1: record %2 has the key %3 in the index but %4 in the table").arg(who).arg(r).arg(keyText(actual.key(i)), keyText(kbuf));
        }
        return {};
    }
    const std::size_t m = std::min(actual.size(), expected.entries.size());
    for (std::size_t i = 0; i < m; ++i) {
        if (actual.recno(i) == expected.entries.recno(i) && std::memcmp(actual.key(i), expected.entries.key(i), kl) == 0)
            continue;
        const std::uint32_t r = expected.entries.recno(i);
        // name the record whose entry is wrong or missing
        for (std::size_t j = 0; j < actual.size(); ++j)
            if (actual.recno(j) == r)
                return QStringLiteral("%1: record %2 has the key %3 in the index but %4 in the table")
                    .arg(who)
                    .arg(r)
                    .arg(keyText(actual.key(j)), keyText(expected.entries.key(i)));
        return QStringLiteral("%1: record %2 is missing").arg(who).arg(r);
    }
    if (actual.size() > expected.entries.size())
        return QStringLiteral("%1: record %2 is in the index but should not be").arg(who).arg(actual.recno(m));
    if (actual.size() < expected.entries.size())
        return QStringLiteral("%1: record %2 is missing").arg(who).arg(expected.entries.recno(m));
    return {};
}

QString Table::check()
{
    if (!m_readOnly)
        commit();
    refreshCount();
    QString fault;
    std::vector<const FieldInfo*> memos;
    for (const auto& f : m_fields)
        if (f.isMemo())
            memos.push_back(&f);
    try {
        if (!memos.empty()) {
            scanRecords([&](std::uint32_t r, const std::uint8_t* rec) {
                if (!fault.isEmpty())
                    return;
                for (const FieldInfo* f : memos) {
                    bool junk = false;
                    const std::uint32_t block = memoBlock(*f, rec, &junk);
                    if (junk) {
                        fault = QStringLiteral("record %1: memo field %2 holds no block number").arg(r).arg(QLatin1String(f->name));
                        return;
                    }
                    if (block == 0)
                        continue;
                    QString why;
                    if (!m_memo)
                        fault = QStringLiteral("record %1: memo field %2 refers to a missing memo file").arg(r).arg(QLatin1String(f->name));
                    else if (!m_memo->verify(block, &why))
                        fault = QStringLiteral("record %1: memo field %2: %3").arg(r).arg(QLatin1String(f->name), why);
                    if (!fault.isEmpty())
                        return;
                }
            });
        }
        if (!fault.isEmpty())
            return fault;
        for (Tag* t : m_orders) {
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
