#include "platform/xbase/intent.h"

#include "platform/xbase/dbf.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orbi::xbase {

FaultHook g_faultHook = nullptr;

namespace {

// File layout: a 64-byte header, then up to kMaxSlots slot headers of 64 bytes (the directory,
// 16 KB), then the slots' buffers, allocated as slots are first claimed.
constexpr char kMagic[8] = {'X', 'B', 'I', 'N', 'T', 'E', 'N', 'T'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kDirectoryBytes = 16384;
constexpr std::size_t kSlotHeader = 64;
constexpr int kMaxSlots = static_cast<int>((kDirectoryBytes - 64) / kSlotHeader);
constexpr std::size_t kMapReserve = std::size_t{1} << 30;
// header: magic (8), version (4), slots ever used (4)
constexpr std::size_t kSlotsUsedAt = 12;
constexpr std::size_t kHeadBytes = 16;
// slot header: state (4), capacity of one buffer (4), buffer offset (8)
// buffer: magic (4), recno (4), flags (4), record length (4), table id (8), bag list length (4),
// identity length (4), then the images, the bag list and the identities: the table's device (8),
// then for each index file its device (8), inode (8), flags (4), length (4) and bytes of the way
// back to the table. An earlier engine wrote zero for the identity length (and reads past it).
constexpr std::uint32_t kBodyMagic = 0x31544E49; // "INT1"
constexpr std::size_t kBodyHead = 32;
// byte-range locks (beyond anything the file holds)
constexpr std::uint64_t kUsersLock = 0x40000000;
constexpr std::uint64_t kDirectoryLock = 0x40000001;
constexpr std::uint64_t kSlotLocks = 0x40000100;
constexpr std::int64_t kLingerMs = 20;
constexpr std::size_t kMinBuffer = 1024;

// The bytes of one buffer that an intent of a record of recordLen bytes, with both images and
// `names` bytes of bag list and identities, takes.
std::size_t bodyBytes(std::size_t recordLen, std::size_t names) { return (kBodyHead + 2 * recordLen + names + 63) / 64 * 64; }

// wait: within the bound of the operation (see LockWaitScope); one that runs out ends with the
// lock error naming the log (path, else the descriptor's)
bool lockByte(int fd, std::uint64_t off, short type, bool wait, const QString* path = nullptr)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = 1;
    if (wait) {
        const int err = waitForLock(fd, fl);
        if (err == ETIMEDOUT)
            throwLockWaitExpired(path ? *path : pathOfDescriptor(fd));
        return err == 0;
    }
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void unlockByte(int fd, std::uint64_t off) { lockByte(fd, off, F_UNLCK, false); }

std::uint32_t load32(const std::uint8_t* p)
{
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(p))).load(std::memory_order_acquire);
}

void store32(std::uint8_t* p, std::uint32_t v)
{
    std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(p)).store(v, std::memory_order_release);
}

// A header that no making of a log has finished (see IntentLog::makeWhole).
bool unmade(const std::uint8_t* head)
{
    return std::all_of(head, head + kHeadBytes, [](std::uint8_t b) { return b == 0; });
}

// pread or pwrite of all n bytes at off; false (errno set) where the system refused or the file
// ended.
template <typename Call, typename Buffer>
bool allAt(int fd, Buffer* buf, std::size_t n, std::uint64_t off, Call call)
{
    for (std::size_t done = 0; done < n;) {
        const ssize_t r = call(fd, buf + done, n - done, static_cast<off_t>(off + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            if (r == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}

// Whether the file of `size` bytes holds nothing but zeros where a log's directory lies: a making
// writes no other byte there before the header, so a file without a header that holds any is no
// log whose making was refused, but another program's. False where it cannot be read.
bool zerosOnly(int fd, std::uint64_t size)
{
    const auto zeros = [](const std::vector<std::uint8_t>& b) { return std::all_of(b.begin(), b.end(), [](std::uint8_t c) { return c == 0; }); };
    // the header first: a log's, read at every writer's open, tells at once
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeadBytes)));
    if (!allAt(fd, bytes.data(), bytes.size(), 0, ::pread) || !zeros(bytes))
        return false;
    if (size <= kHeadBytes)
        return true;
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kDirectoryBytes)) - kHeadBytes);
    return allAt(fd, bytes.data(), bytes.size(), kHeadBytes, ::pread) && zeros(bytes);
}

std::uint64_t get64(const std::uint8_t* p) { return getLE32(p) | (static_cast<std::uint64_t>(getLE32(p + 4)) << 32); }

void put64(std::uint8_t* p, std::uint64_t v)
{
    putLE32(p, static_cast<std::uint32_t>(v));
    putLE32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

} // namespace

QString IntentLog::pathFor(const QString& tablePath)
{
    const QFileInfo fi(tablePath);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".intents");
}

std::unique_ptr<IntentLog> IntentLog::open(const QString& tablePath, bool create, bool readOnly)
{
    std::unique_ptr<IntentLog> log(new IntentLog);
    log->m_path = pathFor(tablePath);
    log->m_readOnly = readOnly;
    const QByteArray name = QFile::encodeName(log->m_path);
    const int flags = (readOnly ? O_RDONLY : O_RDWR) | (create && !readOnly ? O_CREAT : 0) | O_CLOEXEC;
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(name.constData(), flags, 0666);
        if (fd < 0)
            return nullptr;
        // every user holds a read lock on one byte: the last one to leave can tell that it is
        // the last and remove the file
        struct stat st;
        if (!lockByte(fd, kUsersLock, F_RDLCK, true) || ::fstat(fd, &st) != 0) {
            ::close(fd);
            return nullptr;
        }
        if (st.st_nlink == 0 && attempt < 20) { // removed by the last user while we opened it
            ::close(fd);
            continue;
        }
        log->m_fd = fd;
        break;
    }
    if (!readOnly) {
        lockByte(log->m_fd, kDirectoryLock, F_WRLCK, true);
        const bool made = log->makeWhole();
        unlockByte(log->m_fd, kDirectoryLock);
        if (!made) {
            log->m_unmade = true; // the last user removes it
            return nullptr;
        }
    }
    log->m_map = log->m_mapping.map(log->m_fd, kMapReserve, PROT_READ | (readOnly ? 0 : PROT_WRITE), 0, log->m_path);
    if (!log->m_map)
        return nullptr;
    std::uint8_t head[kHeadBytes] = {};
    const std::uint64_t size = log->fileSize();
    try {
        if (size >= kDirectoryBytes) {
            std::memcpy(head, log->m_map, sizeof head);
            mappedReadDone(log->m_map, sizeof head, head, "intent log header");
        }
    } catch (const Error&) {
        return nullptr; // cut or refused under us: as a log that cannot be kept
    }
    if (unmade(head) && zerosOnly(log->m_fd, size)) {
        // being made by another opener this moment, or its making was refused (a full disk): no
        // log yet, which the next writer makes
        log->m_unmade = true;
        return nullptr;
    }
    if (size < kDirectoryBytes || std::memcmp(head, kMagic, sizeof kMagic) != 0 || getLE32(head + 8) != kVersion) {
        logLine(QStringLiteral("%1 is not an intent log of this program; changes to the table are not protected against a crash")
                    .arg(log->m_path));
        return nullptr;
    }
    log->m_whole = true;
    log->m_seen.resize(kMaxSlots);
    return log;
}

// Under the directory lock. A file at the log's place that holds nothing but zeros (none at all,
// fewer than its directory, or a directory without its header) was never made: an opener's making
// was refused (a full disk, a file size limit), or an earlier engine set its size and was refused
// its header. It is made now, whole or not at all: the directory's bytes are written first (not a
// size set, which a full disk grants without the room), so that the header, written last, never
// stands without them; a making that is refused leaves the file as it was. Any other file is left
// as it is (made, or another program's: the look at it after mapping tells). False where it
// cannot be made.
bool IntentLog::makeWhole()
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (!zerosOnly(m_fd, size))
        return true;
    std::vector<std::uint8_t> directory(kDirectoryBytes, 0);
    std::memcpy(directory.data(), kMagic, sizeof kMagic);
    putLE32(directory.data() + 8, kVersion);
    if (allAt(m_fd, directory.data() + kHeadBytes, kDirectoryBytes - kHeadBytes, kHeadBytes, ::pwrite)
        && allAt(m_fd, directory.data(), kHeadBytes, 0, ::pwrite))
        return true;
    if (size < kDirectoryBytes)
        (void)!::ftruncate(m_fd, static_cast<off_t>(size));
    return false;
}

IntentLog::~IntentLog()
{
    if (m_fd < 0)
        return;
    abandon();
    if (!m_readOnly && (m_whole || m_unmade) && lockByte(m_fd, kUsersLock, F_WRLCK, false)) {
        // nobody else has the log open: it goes unless an intent is still pending in it (one that
        // cannot be read stays), or when it was never made
        bool pending = false;
        if (m_whole) {
            try {
                pending = anyPendingOthers(); // ours were given up: any intent at all
            } catch (const Error&) {
                pending = true;
            }
        }
        if (!pending)
            ::unlink(QFile::encodeName(m_path).constData());
    }
    m_mapping.unmap();
    ::close(m_fd);
}

std::uint64_t IntentLog::fileSize() const
{
    struct stat st;
    return ::fstat(m_fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::uint8_t* IntentLog::slotHeader(int slot) const { return m_map + 64 + static_cast<std::size_t>(slot) * kSlotHeader; }

std::uint32_t IntentLog::slotState(int slot) const { return load32(slotHeader(slot)); }

std::uint32_t IntentLog::stateOf(int slot) const
{
    const std::uint8_t* sh = slotHeader(slot);
    std::uint8_t b[4];
    putLE32(b, load32(sh));
    mappedReadDone(sh, sizeof b, b, "intent");
    return getLE32(b);
}

bool IntentLog::stillPending(const Pending& p) const { return stateOf(p.slot) == p.state; }

std::uint32_t IntentLog::usedSlots() const { return std::min<std::uint32_t>(load32(m_map + kSlotsUsedAt), kMaxSlots); }

void IntentLog::setSlotState(int slot, std::uint32_t state)
{
    std::uint8_t* sh = slotHeader(slot);
    store32(sh, state);
    mappedWriteDone(sh, 4, "intent");
}

// Makes buffers of `capacity` bytes this handle's to write its intents in: its own slot's while no
// intent is pending in it (grown where they are too small), else a free slot's, which it keeps
// until it closes. A slot whose intent is pending stays current, and locked, until the next
// intent is written (see begin). The directory's lock is waited for as any lock of the change
// that claims, within its bound. The next slot's byte, held by another handle though the slot is
// not in use yet, is waited for alone, without the directory's lock, and the round begins again.
void IntentLog::claim(std::size_t capacity)
{
    for (int busy; (busy = claimRound(capacity)) >= 0;) {
        lockByte(m_fd, kSlotLocks + static_cast<std::uint64_t>(busy), F_WRLCK, true, &m_path);
        unlockByte(m_fd, kSlotLocks + static_cast<std::uint64_t>(busy));
    }
}

// One round of claim() under the directory's lock: -1 when a slot is ours, else the slot whose
// byte another handle holds.
int IntentLog::claimRound(std::size_t capacity)
{
    lockByte(m_fd, kDirectoryLock, F_WRLCK, true, &m_path);
    struct Unlock {
        int fd;
        ~Unlock() { unlockByte(fd, kDirectoryLock); }
    } unlock{m_fd};
    std::uint8_t* head = m_map;
    const auto used = std::min<std::uint32_t>(getLE32(head + kSlotsUsedAt), kMaxSlots);
    const std::uint32_t ownState = m_slot >= 0 ? slotState(m_slot) : 0;
    int chosen = m_slot >= 0 && ownState == 0 ? m_slot : -1;
    // the slot headers up to the last one looked at
    std::uint32_t looked = m_slot >= 0 ? static_cast<std::uint32_t>(m_slot) + 1 : 0;
    for (std::uint32_t i = 0; i < used && chosen < 0; ++i) {
        if (static_cast<int>(i) == m_slot || static_cast<int>(i) == m_retired)
            continue; // ours (a lock of our own would be granted again)
        if (!lockByte(m_fd, kSlotLocks + i, F_WRLCK, false))
            continue; // its handle is open
        looked = std::max(looked, i + 1);
        if (slotState(static_cast<int>(i)) != 0) {
            // the pending intent of a writer that is gone: left to whoever locks its record
            unlockByte(m_fd, kSlotLocks + i);
            continue;
        }
        chosen = static_cast<int>(i);
    }
    try {
        // what the round read of the directory came from the file
        mappedReadDone(head + kSlotsUsedAt, 64 - kSlotsUsedAt + looked * kSlotHeader, nullptr, "intent log header");
    } catch (...) {
        if (chosen >= 0 && chosen != m_slot)
            unlockByte(m_fd, kSlotLocks + static_cast<std::uint64_t>(chosen));
        throw;
    }
    if (chosen < 0) {
        if (used >= static_cast<std::uint32_t>(kMaxSlots))
            throw Error(EG_LIMIT, QStringLiteral("Too many handles write the table at once"), m_path);
        if (!lockByte(m_fd, kSlotLocks + used, F_WRLCK, false))
            return static_cast<int>(used);
        chosen = static_cast<int>(used);
    }
    std::uint8_t* sh = slotHeader(chosen);
    std::uint32_t cap = 0;
    std::uint64_t buffers = 0;
    try {
        if (chosen == static_cast<int>(used)) {
            putLE32(head + kSlotsUsedAt, used + 1);
            mappedWriteDone(head + kSlotsUsedAt, 4, "intent log header");
        }
        std::uint8_t where[12];
        std::memcpy(where, sh + 4, sizeof where);
        mappedReadDone(sh + 4, sizeof where, where, "intent log header");
        cap = getLE32(where);
        buffers = get64(where + 4);
        if (cap < capacity || buffers == 0) {
            const std::uint64_t size = fileSize();
            const std::uint64_t off = (std::max<std::uint64_t>(size, kDirectoryBytes) + 4095) / 4096 * 4096;
            if (off + 2 * capacity > kMapReserve || ::ftruncate(m_fd, static_cast<off_t>(off + 2 * capacity)) != 0)
                throw Error(EG_WRITE, QStringLiteral("Write error (intent log)"), m_path, errno);
            cap = static_cast<std::uint32_t>(capacity);
            buffers = off;
            putLE32(sh + 4, cap);
            put64(sh + 8, buffers);
            mappedWriteDone(sh + 4, 12, "intent log header");
        }
    } catch (...) {
        if (chosen != m_slot)
            unlockByte(m_fd, kSlotLocks + static_cast<std::uint64_t>(chosen));
        throw;
    }
    if (chosen != m_slot) {
        if (m_slot >= 0 && ownState != 0)
            m_retired = m_slot;
        else if (m_slot >= 0)
            unlockByte(m_fd, kSlotLocks + static_cast<std::uint64_t>(m_slot));
        m_slot = chosen;
    }
    m_capacity = cap;
    m_buffers = buffers;
    m_state = 0; // a slot is chosen only where no intent is pending in it
    return -1;
}

void IntentLog::prepare(std::size_t recordLen, std::size_t names)
{
    const std::size_t need = bodyBytes(recordLen, names);
    if (m_slot < 0 || m_capacity < need) [[unlikely]]
        claim(std::max(need, kMinBuffer));
}

void IntentLog::begin(std::uint32_t recno, std::uint32_t flags, std::uint64_t tableId, const std::uint8_t* before,
                      const std::uint8_t* after, std::size_t recordLen, const QByteArray& bags, const QByteArray& ids)
{
    prepare(recordLen, static_cast<std::size_t>(bags.size() + ids.size()));
    const std::uint32_t buf = m_state == 0 ? 0 : (m_state & 1) ^ 1;
    std::uint8_t* b = m_map + m_buffers + buf * m_capacity;
    if (!before)
        flags &= ~static_cast<std::uint32_t>(HasBefore);
    else
        flags |= HasBefore;
    if (!after)
        flags &= ~static_cast<std::uint32_t>(HasAfter);
    else
        flags |= HasAfter;
    putLE32(b, kBodyMagic);
    putLE32(b + 4, recno);
    putLE32(b + 8, flags);
    putLE32(b + 12, static_cast<std::uint32_t>(recordLen));
    put64(b + 16, tableId);
    putLE32(b + 24, static_cast<std::uint32_t>(bags.size()));
    putLE32(b + 28, static_cast<std::uint32_t>(ids.size()));
    std::uint8_t* p = b + kBodyHead;
    if (before) {
        std::memcpy(p, before, recordLen);
        p += recordLen;
    }
    if (after) {
        std::memcpy(p, after, recordLen);
        p += recordLen;
    }
    std::memcpy(p, bags.constData(), static_cast<std::size_t>(bags.size()));
    p += bags.size();
    std::memcpy(p, ids.constData(), static_cast<std::size_t>(ids.size()));
    p += ids.size();
    // the body stands in the file before the state makes it the intent (a refused write ends the
    // call with no intent begun)
    mappedWriteDone(b, static_cast<std::size_t>(p - b), "intent");
    if (++m_seq >= 0x7FFFFFFFu)
        m_seq = 1;
    const std::uint32_t state = (m_seq << 1) | buf;
    setSlotState(m_slot, state);
    m_state = state;
    endRetired(); // replaced: never a moment without the intent
}

void IntentLog::endRetired()
{
    if (m_retired < 0)
        return;
    setSlotState(m_retired, 0);
    unlockByte(m_fd, kSlotLocks + static_cast<std::uint64_t>(m_retired));
    m_retired = -1;
}

void IntentLog::end()
{
    if (m_slot >= 0) {
        setSlotState(m_slot, 0);
        m_state = 0;
    }
    endRetired();
}

bool IntentLog::active() const
{
    if (m_retired >= 0)
        return true;
    if (m_slot < 0)
        return false;
    // Asked where a change failed, to end its intent. A state that cannot be read now (the log
    // cut or refused under us) cannot be written either: the intent is left as it stands in the
    // file, for whoever locks its record next.
    try {
        return stateOf(m_slot) != 0;
    } catch (const Error&) {
        return false;
    }
}

void IntentLog::abandon()
{
    for (int* slot : {&m_retired, &m_slot}) {
        if (*slot >= 0)
            unlockByte(m_fd, kSlotLocks + static_cast<std::uint64_t>(*slot));
        *slot = -1;
    }
    m_state = 0;
}

bool IntentLog::anyPendingOthers() const
{
    const std::uint32_t used = usedSlots();
    for (std::uint32_t i = 0; i < used; ++i)
        if (static_cast<int>(i) != m_slot && static_cast<int>(i) != m_retired && slotState(static_cast<int>(i)) != 0) {
            // the count and the slot headers up to this one
            mappedReadDone(m_map + kSlotsUsedAt, 64 - kSlotsUsedAt + (i + 1) * kSlotHeader, nullptr, "intent log header");
            return true;
        }
    mappedReadDone(m_map + kSlotsUsedAt, 64 - kSlotsUsedAt + used * kSlotHeader, nullptr, "intent log header");
    return false;
}

std::vector<IntentLog::Pending> IntentLog::pendingOthers() const
{
    std::vector<Pending> out;
    const std::uint32_t used = usedSlots();
    std::uint64_t size = 0;
    for (std::uint32_t i = 0; i < used; ++i) {
        const int slot = static_cast<int>(i);
        if (slot == m_slot || slot == m_retired)
            continue;
        const std::uint32_t state = slotState(slot);
        if (state == 0)
            continue;
        const std::uint8_t* sh = slotHeader(slot);
        const std::uint64_t cap = getLE32(sh + 4);
        const std::uint64_t at = get64(sh + 8) + (state & 1) * cap;
        // the directory as read so far came from the file, before its buffer is looked at
        mappedReadDone(m_map + kSlotsUsedAt, 64 - kSlotsUsedAt + (i + 1) * kSlotHeader, nullptr, "intent log header");
        if (size == 0)
            size = fileSize(); // a buffer another process added lies beyond what we knew
        if (cap < kBodyHead || at + cap > size || at + cap > kMapReserve)
            continue;
        faultPoint("intent:pending");
        std::uint8_t recno[4];
        std::memcpy(recno, m_map + at + 4, sizeof recno);
        mappedReadDone(m_map + at + 4, sizeof recno, recno, "intent");
        // The writer may have ended this intent and begun its next one in the same buffer
        // meanwhile: a record number read so belongs to a change not seen, maybe of a record
        // past the count, whose lock the caller would take. It is looked at next time.
        std::atomic_thread_fence(std::memory_order_acquire); // the number is read before the second look
        if (stateOf(slot) != state)
            continue;
        out.push_back({slot, state, getLE32(recno)});
    }
    mappedReadDone(m_map + kSlotsUsedAt, 64 - kSlotsUsedAt + used * kSlotHeader, nullptr, "intent log header");
    return out;
}

bool IntentLog::lingering(const Pending& p, std::int64_t now)
{
    Seen& s = m_seen[static_cast<std::size_t>(p.slot)];
    if (s.state != p.state) {
        s = {p.state, now};
        return false;
    }
    if (now - s.since < kLingerMs)
        return false;
    s.since = now;
    return true;
}

bool IntentLog::readBody(int slot, std::uint32_t state, Body& out)
{
    const std::uint8_t* sh = slotHeader(slot);
    std::uint8_t where[12];
    std::memcpy(where, sh + 4, sizeof where);
    mappedReadDone(sh + 4, sizeof where, where, "intent");
    const std::uint64_t cap = getLE32(where);
    const std::uint64_t at = get64(where + 4) + (state & 1) * cap;
    if (cap < kBodyHead || at + cap > fileSize() || at + cap > kMapReserve)
        return false;
    const std::uint8_t* b = m_map + at;
    std::uint8_t head[kBodyHead];
    std::memcpy(head, b, sizeof head);
    mappedReadDone(b, sizeof head, head, "intent");
    if (getLE32(head) != kBodyMagic)
        return false;
    out.recno = getLE32(head + 4);
    out.flags = getLE32(head + 8);
    const std::uint64_t recordLen = getLE32(head + 12);
    out.tableId = get64(head + 16);
    const std::uint64_t bags = getLE32(head + 24);
    const std::uint64_t ids = getLE32(head + 28);
    const std::uint64_t images = ((out.flags & HasBefore) ? recordLen : 0) + ((out.flags & HasAfter) ? recordLen : 0);
    if (kBodyHead + images + bags + ids > cap)
        return false;
    // the images, the bag list and the identities, copied out in one go
    std::vector<std::uint8_t> rest(static_cast<std::size_t>(images + bags + ids));
    std::memcpy(rest.data(), b + kBodyHead, rest.size());
    mappedReadDone(b + kBodyHead, rest.size(), rest.data(), "intent");
    const auto* p = reinterpret_cast<const char*>(rest.data());
    const auto rl = static_cast<qsizetype>(recordLen);
    out.before = (out.flags & HasBefore) ? QByteArray(p, rl) : QByteArray();
    p += (out.flags & HasBefore) ? rl : 0;
    out.after = (out.flags & HasAfter) ? QByteArray(p, rl) : QByteArray();
    p += (out.flags & HasAfter) ? rl : 0;
    out.bags = QByteArray(p, static_cast<qsizetype>(bags));
    p += bags;
    readIds(reinterpret_cast<const std::uint8_t*>(p), ids, at + kBodyHead + images + bags, out);
    return true;
}

void IntentLog::readIds(const std::uint8_t* p, std::uint64_t len, std::uint64_t at, Body& out)
{
    out.hasIds = false;
    out.ids.clear();
    if (len < 8)
        return; // of an earlier engine
    out.tableDev = get64(p);
    for (std::uint64_t pos = 8; pos < len;) {
        if (pos + 24 > len)
            return;
        BagId id;
        id.dev = get64(p + pos);
        id.ino = get64(p + pos + 8);
        id.done = (getLE32(p + pos + 16) & 1) != 0;
        id.at = at + pos + 16;
        const std::uint64_t backLen = getLE32(p + pos + 20);
        if (pos + 24 + backLen > len)
            return;
        id.back = QByteArray(reinterpret_cast<const char*>(p + pos + 24), static_cast<qsizetype>(backLen));
        out.ids.push_back(std::move(id));
        pos += 24 + backLen;
    }
    out.hasIds = true;
}

void IntentLog::markBagDone(const Pending& p, const BagId& id)
{
    if (m_readOnly || !stillPending(p) || id.at + 4 > fileSize())
        return;
    std::atomic_ref<std::uint8_t>(m_map[id.at]).fetch_or(1, std::memory_order_release); // a byte: the field is not aligned
    mappedWriteDone(m_map + id.at, 1, "intent");
}

bool IntentLog::takeOver(const Pending& p, Body& out)
{
    // Another process finishing the same intent holds the slot for a moment only; the writer
    // itself cannot hold it while its intent is pending and we hold the record.
    // The wait holds the record's lock: it ends at once when the intent is no longer the one
    // seen (its writer, alive, went on), so that others' locks of the record are not refused.
    bool got = false;
    for (int i = 0; i < 100 && !got; ++i) {
        if (!stillPending(p))
            return false;
        got = lockByte(m_fd, kSlotLocks + static_cast<std::uint64_t>(p.slot), F_WRLCK, false);
        if (!got)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!got)
        return false;
    try {
        if (!stillPending(p)) {
            unlockByte(m_fd, kSlotLocks + static_cast<std::uint64_t>(p.slot));
            return false;
        }
        if (!readBody(p.slot, p.state, out)) {
            logLine(QStringLiteral("%1: an unreadable intent in slot %2 was dropped").arg(m_path).arg(p.slot));
            finished(p);
            return false;
        }
    } catch (...) { // a read or write the log refused: the slot is not ours
        unlockByte(m_fd, kSlotLocks + static_cast<std::uint64_t>(p.slot));
        throw;
    }
    return true;
}

bool IntentLog::peek(const Pending& p, Body& out)
{
    // a buffer is rewritten only after the state moved to the other one: a read between two
    // equal looks at the state is whole
    return stillPending(p) && readBody(p.slot, p.state, out) && stillPending(p);
}

void IntentLog::finished(const Pending& p)
{
    setSlotState(p.slot, 0);
    unlockByte(m_fd, kSlotLocks + static_cast<std::uint64_t>(p.slot));
}

void IntentLog::giveBack(const Pending& p) { unlockByte(m_fd, kSlotLocks + static_cast<std::uint64_t>(p.slot)); }

bool IntentLog::ownerAlive(const Pending& p)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(kSlotLocks + static_cast<std::uint64_t>(p.slot));
    fl.l_len = 1;
    if (::fcntl(m_fd, F_OFD_GETLK, &fl) != 0)
        return true;
    return fl.l_type != F_UNLCK;
}

} // namespace orbi::xbase
