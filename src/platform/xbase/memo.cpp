#include "platform/xbase/memo.h"

#include "platform/xbase/error.h"

#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace orbi::xbase {

namespace {
constexpr std::uint32_t kHeaderSize = 512;
constexpr std::uint64_t kMaxMemo = 64u * 1024 * 1024; // larger texts are taken as damage

// A block of zeros where a memo should start (or go on): the range was cut away and written
// over later, or never written.
bool allZero(const std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

struct MemoLock {
    File& f;
    bool active;
    MemoLock(File& file, bool shared, bool exclusive)
        : f(file)
        , active(shared)
    {
        if (active)
            f.lockRange(0, 1, exclusive, true);
    }
    ~MemoLock()
    {
        if (active)
            f.unlockRange(0, 1);
    }
};
} // namespace

int MemoFile::parseHeader(const std::uint8_t* data, std::size_t size, MemoKind kind, const QString& fileName)
{
    if (size < 8)
        throwCorrupt(fileName, QStringLiteral("memo header is truncated"));
    if (kind == MemoKind::Fpt) {
        int bs = getBE16(data + 6);
        if (bs == 0)
            bs = static_cast<int>(getBE32(data + 4));
        if (bs <= 0 || bs > 65536)
            throwCorrupt(fileName, QStringLiteral("wrong memo block size %1").arg(bs));
        return bs;
    }
    // dBASE IV puts the block size at offset 20; dBASE III and Clipper always use 512.
    if (size >= 22) {
        const int bs4 = getLE16(data + 20);
        if (bs4 >= 64 && bs4 <= 32768 && bs4 % 64 == 0 && data[16] == 0 && data[17] != 0)
            return bs4;
    }
    return 512;
}

MemoFile::MemoFile(const QString& path, MemoKind kind, bool readOnly, bool shared)
    : m_kind(kind)
    , m_shared(shared)
{
    m_file.open(path, readOnly ? File::Mode::ReadOnly : File::Mode::ReadWrite);
    m_file.setWriteBehind(!shared);
    std::uint8_t h[32] = {};
    const std::size_t n = m_file.readAt(0, h, sizeof h);
    m_blockSize = parseHeader(h, n, kind, path);
    if (shared && !readOnly && n >= 8) {
        m_hdrMap = m_mapping.map(m_file.fd(), 4096, PROT_READ | PROT_WRITE, 0, path);
    }
}

MemoFile::~MemoFile() = default;

void MemoFile::create(const QString& path, MemoKind kind, int blockSize, bool sync)
{
    File f;
    f.create(path);
    std::vector<std::uint8_t> h(kHeaderSize, 0);
    if (kind == MemoKind::Fpt) {
        const int bs = blockSize > 0 ? blockSize : 64;
        putBE32(h.data(), (kHeaderSize + bs - 1) / bs);
        putBE32(h.data() + 4, static_cast<std::uint32_t>(bs));
    } else {
        putLE32(h.data(), 1);
        h[16] = 0x03; // dBASE III
    }
    f.writeAt(0, h.data(), h.size());
    if (sync)
        f.sync();
    else
        f.flush();
}

std::uint32_t MemoFile::nextFree()
{
    std::uint8_t b[4];
    if (m_hdrMap) {
        std::memcpy(b, m_hdrMap, 4);
        mappedReadDone(m_hdrMap, 4, b, "memo header");
    } else {
        m_file.readExact(0, b, 4, "memo header");
    }
    const std::uint32_t next = m_kind == MemoKind::Fpt ? getBE32(b) : getLE32(b);
    if (m_inChange && !m_change.nextKnown) {
        m_change.nextFree = next;
        m_change.nextKnown = true;
    }
    return next;
}

void MemoFile::setNextFree(std::uint32_t block)
{
    if (m_inChange && !m_change.nextKnown)
        (void)nextFree(); // kept for undoChange
    if (m_hdrMap) {
        beforeWrite(m_file.path());
        if (m_kind == MemoKind::Fpt)
            putBE32(m_hdrMap, block);
        else
            putLE32(m_hdrMap, block);
        mappedWriteDone(m_hdrMap, 4, "memo header");
        return;
    }
    std::uint8_t b[4];
    if (m_kind == MemoKind::Fpt)
        putBE32(b, block);
    else
        putLE32(b, block);
    m_file.writeAt(0, b, 4);
}

// The block an append starts at. A header whose next free block lies past the file's end belongs
// to a file that was cut (a copy or restore over it while it was open): blocks written there
// would leave a hole of zeros before them, and the memos that were in the cut part would read as
// nothing. Such a file is refused. Other programs do not pad the last memo to whole blocks, so
// the file may end inside the block before the next free one.
std::uint64_t MemoFile::appendBlock()
{
    const std::uint64_t next = nextFree();
    const std::uint64_t bs = static_cast<std::uint64_t>(m_blockSize);
    const std::uint64_t size = m_file.size();
    if (m_inChange && m_change.size == kUnknownSize)
        m_change.size = size; // where undoChange cuts the file back to
    const std::uint64_t blocks = (size + bs - 1) / bs;
    if (next > blocks)
        throwCorrupt(m_file.path(), QStringLiteral("the next free memo block %1 lies past the end of the file (block %2): the file was cut")
                                        .arg(next)
                                        .arg(blocks));
    return next;
}

// Length of the text of a block (and the text when out is given); throws on damage.
std::uint64_t MemoFile::textLength(std::uint32_t block, std::uint64_t fileSize, QByteArray* out, const std::uint8_t* header)
{
    const std::uint64_t off = static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(m_blockSize);
    if (block == 0 || off >= fileSize)
        throwCorrupt(m_file.path(), QStringLiteral("memo block %1 lies past the end of the file").arg(block));
    if (off < kHeaderSize)
        throwCorrupt(m_file.path(), QStringLiteral("memo block %1 points into the header").arg(block));
    if (m_kind == MemoKind::Fpt) {
        std::uint8_t bh[8];
        if (header)
            std::memcpy(bh, header, 8);
        else
            m_file.readExact(off, bh, 8, "memo block header");
        const std::uint64_t len = getBE32(bh + 4);
        if (len > kMaxMemo || off + 8 + len > fileSize)
            throwCorrupt(m_file.path(), QStringLiteral("memo block %1 lies past the end of the file").arg(block));
        if (out) {
            out->resize(static_cast<qsizetype>(len));
            m_file.readExact(off + 8, out->data(), len, "memo text");
        }
        return len;
    }
    // DBT: dBASE IV blocks start with FF FF 08 00 and the length (header included).
    std::uint8_t bh[8];
    const std::size_t got = m_file.readAt(off, bh, 8);
    if (got == 8 && bh[0] == 0xFF && bh[1] == 0xFF && bh[2] == 0x08 && bh[3] == 0x00) {
        const std::uint64_t len = getLE32(bh + 4);
        if (len < 8 || len - 8 > kMaxMemo || off + len > fileSize)
            throwCorrupt(m_file.path(), QStringLiteral("memo block %1 lies past the end of the file").arg(block));
        if (out) {
            out->resize(static_cast<qsizetype>(len - 8));
            m_file.readExact(off + 8, out->data(), len - 8, "memo text");
        }
        return len - 8;
    }
    // dBASE III: the text runs to the first 0x1A (or the end of the file).
    QByteArray text;
    std::uint8_t chunk[512];
    std::uint64_t pos = off;
    for (;;) {
        const std::size_t n = m_file.readAt(pos, chunk, sizeof chunk);
        if (n == 0)
            break;
        // a text never holds a block of NUL bytes: the read stops there instead of running
        // through the zeros up to the next end mark
        if (allZero(chunk, n))
            throwCorrupt(m_file.path(), QStringLiteral("memo block %1 runs into a range of zeros (the file was cut and written past)").arg(block));
        const void* eof = std::memchr(chunk, 0x1A, n);
        const std::size_t take = eof ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(eof) - chunk) : n;
        if (out)
            text.append(reinterpret_cast<const char*>(chunk), static_cast<qsizetype>(take));
        if (eof)
            break;
        pos += n;
        if (pos - off > kMaxMemo)
            throwCorrupt(m_file.path(), QStringLiteral("memo block %1 has no end").arg(block));
    }
    if (out)
        *out = text;
    return static_cast<std::uint64_t>(text.size());
}

QByteArray MemoFile::read(std::uint32_t block)
{
    if (block == 0)
        return {};
    MemoLock lock(m_file, locking(), false);
    QByteArray out;
    textLength(block, m_file.size(), &out);
    return out;
}

bool MemoFile::verify(std::uint32_t block, QString* why)
{
    try {
        MemoLock lock(m_file, locking(), false);
        const std::uint64_t size = m_file.size();
        textLength(block, size, nullptr);
        // An FPT block header of zeros reads as an empty text; what a writer past a cut left
        // (a hole of zeros where memos were) looks so, and so does nothing the engine writes.
        std::uint8_t bh[8];
        if (m_kind == MemoKind::Fpt && m_file.readAt(static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(m_blockSize), bh, 8) == 8
            && allZero(bh, sizeof bh))
            throwCorrupt(m_file.path(), QStringLiteral("memo block %1 lies in a range of zeros (the file was cut and written past)").arg(block));
        return true;
    } catch (const Error& e) {
        if (why)
            *why = e.message();
        return false;
    }
}

void MemoFile::beginChange()
{
    if (m_inChange)
        return;
    if (m_shared)
        m_file.lockRange(0, 1, true, true);
    m_inChange = true;
    m_change.nextKnown = false; // learnt by the change's first read of it
    m_change.size = kUnknownSize;
    m_change.rewritten.clear();
}

void MemoFile::undoChange()
{
    if (!m_inChange)
        return;
    m_file.discardPending(); // an exclusive handle's texts of the change that were not written yet
    std::vector<std::uint8_t> stands;
    for (auto it = m_change.rewritten.rbegin(); it != m_change.rewritten.rend(); ++it) {
        // a text whose own write the system refused stands as it was: nothing to write back (a
        // file that refuses every write would refuse that too)
        stands.resize(it->second.size());
        if (m_file.readAt(it->first, stands.data(), stands.size()) == stands.size() && stands == it->second)
            continue;
        m_file.writeAt(it->first, it->second.data(), it->second.size());
    }
    m_change.rewritten.clear();
    if (m_change.nextKnown)
        setNextFree(m_change.nextFree);
    if (m_change.size != kUnknownSize && m_file.size() > m_change.size)
        m_file.truncate(m_change.size);
    m_file.flush();
}

void MemoFile::endChange() noexcept
{
    if (!m_inChange)
        return;
    m_inChange = false;
    m_change.rewritten.clear();
    if (m_shared)
        m_file.unlockRange(0, 1);
}

std::uint32_t MemoFile::write(const QByteArray& text, std::uint32_t oldBlock)
{
    if (text.isEmpty())
        return 0;
    if (static_cast<std::uint64_t>(text.size()) > kMaxMemo)
        throw Error(EG_LIMIT, QStringLiteral("Memo text too long"), m_file.path());
    MemoLock lock(m_file, locking(), true);
    const std::uint64_t bs = static_cast<std::uint64_t>(m_blockSize);
    std::vector<std::uint8_t> buf;
    if (m_kind == MemoKind::Fpt) {
        const std::uint64_t need = (8 + static_cast<std::uint64_t>(text.size()) + bs - 1) / bs;
        std::uint32_t target = 0;
        const std::uint64_t used = static_cast<std::uint64_t>(nextFree()) * bs; // end of the allocated blocks
        std::vector<std::uint8_t> old; // inside a change: the old text where the new one goes, for undoChange
        if (oldBlock != 0 && oldBlock < nextFree()) {
            // Rewrite in place when the old allocation is large enough.
            try {
                const std::uint64_t at = static_cast<std::uint64_t>(oldBlock) * bs;
                if (m_inChange && at < used) { // read with its header in one go
                    old.resize(std::min<std::uint64_t>(8 + static_cast<std::uint64_t>(text.size()), used - at));
                    old.resize(m_file.readAt(at, old.data(), old.size()));
                }
                const std::uint64_t oldLen = textLength(oldBlock, used, nullptr, old.size() >= 8 ? old.data() : nullptr);
                if ((8 + oldLen + bs - 1) / bs >= need)
                    target = oldBlock;
            } catch (const CorruptionError&) {
                target = 0; // a broken old reference is simply abandoned
            }
        }
        buf.assign(8 + static_cast<std::size_t>(text.size()), 0);
        putBE32(buf.data(), 1);
        putBE32(buf.data() + 4, static_cast<std::uint32_t>(text.size()));
        std::memcpy(buf.data() + 8, text.constData(), static_cast<std::size_t>(text.size()));
        if (target == 0) {
            std::uint64_t next = appendBlock();
            const std::uint64_t minBlock = (kHeaderSize + bs - 1) / bs;
            if (next < minBlock) // a damaged pointer is not trusted
                next = std::max(minBlock, (m_file.size() + bs - 1) / bs);
            if (next + need > 0xFFFFFFFFull)
                throw Error(EG_LIMIT, QStringLiteral("Memo file full"), m_file.path());
            target = static_cast<std::uint32_t>(next);
            buf.resize(static_cast<std::size_t>(need * bs), 0); // whole blocks, so the next one is aligned
            m_file.writeAt(static_cast<std::uint64_t>(target) * bs, buf.data(), buf.size());
            setNextFree(static_cast<std::uint32_t>(next + need));
        } else {
            const std::uint64_t at = static_cast<std::uint64_t>(target) * bs;
            if (m_inChange) {
                if (old.size() < buf.size()) { // read short: the file ends inside the old allocation
                    old.resize(buf.size());
                    old.resize(m_file.readAt(at, old.data(), old.size()));
                }
                m_change.rewritten.emplace_back(at, std::move(old));
            }
            m_file.writeAt(at, buf.data(), buf.size());
        }
        if (m_shared)
            m_file.flush();
        return target;
    }
    // DBT: appended at the end, ended by two 0x1A; old blocks are left alone.
    const std::uint64_t need = (static_cast<std::uint64_t>(text.size()) + 2 + bs - 1) / bs;
    std::uint64_t next = appendBlock();
    if (next < 1) // a damaged pointer is not trusted
        next = std::max<std::uint64_t>(1, (m_file.size() + bs - 1) / bs);
    if (next + need > 0xFFFFFFFFull)
        throw Error(EG_LIMIT, QStringLiteral("Memo file full"), m_file.path());
    buf.assign(static_cast<std::size_t>(need * bs), 0);
    std::memcpy(buf.data(), text.constData(), static_cast<std::size_t>(text.size()));
    buf[static_cast<std::size_t>(text.size())] = 0x1A;
    buf[static_cast<std::size_t>(text.size()) + 1] = 0x1A;
    m_file.writeAt(next * bs, buf.data(), buf.size());
    setNextFree(static_cast<std::uint32_t>(next + need));
    if (m_shared)
        m_file.flush();
    (void)oldBlock;
    return static_cast<std::uint32_t>(next);
}

} // namespace orbi::xbase
