#include "platform/xbase/mapped.h"

#include "platform/xbase/error.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orbi::xbase {

namespace detail {
constinit thread_local int t_mapFault = 0;
}

namespace {
// This thread, as the slots it met a fault in name it.
const void* thisThread() { return &detail::t_mapFault; }
} // namespace

namespace {
// Enough for hundreds of open tables with their memos and indexes; past it a handle reads and
// writes with system calls.
constexpr int kSlots = 4096;

// A watched mapping. The handler reads a slot only while it is live; its fields are set before
// and cleared after that.
struct Slot {
    std::atomic<int> state{0}; // Free, Taken (being set up or torn down), Live
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> zeroed{false}; // pages of zeros stand in for pages past the file's end
    // The thread whose access met them (a mapping is used by one thread at a time), and the pages
    // they lie in, from the lowest to past the highest: whatever an access of that thread did
    // there since went into the zeros, not into the file.
    std::atomic<const void*> zeroedBy{nullptr};
    std::atomic<std::uintptr_t> zeroFrom{0};
    std::atomic<std::uintptr_t> zeroTo{0};
    int prot = 0;
    int fd = -1;
    std::uint64_t off = 0;
};
enum : int { Free, Taken, Live };

Slot g_slots[kSlots];
std::atomic<int> g_used{0}; // slots below this were taken at some time
struct sigaction g_previous;
std::uintptr_t g_pageMask = 0;

// Names of the mapped files, read outside the handler only.
std::mutex g_namesMutex;
QStringList& names()
{
    static auto* n = new QStringList(kSlots); // never freed: mappings may outlive static objects
    return *n;
}

void passOn(int sig, siginfo_t* info, void* context)
{
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    // nobody else handles it: the default action, as without us (a fault repeats on return)
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    if (info->si_code <= 0)
        ::raise(sig);
}

void onBusError(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code == BUS_ADRERR) {
        const int used = g_used.load(std::memory_order_acquire);
        for (int i = 0; i < used; ++i) {
            Slot& s = g_slots[i];
            if (s.state.load(std::memory_order_acquire) != Live || addr < s.begin.load(std::memory_order_relaxed)
                || addr >= s.end.load(std::memory_order_relaxed))
                continue;
            const std::uintptr_t page = addr & g_pageMask;
            const std::uintptr_t pageEnd = page + (~g_pageMask + 1);
            if (s.zeroed.load(std::memory_order_relaxed) && s.zeroedBy.load(std::memory_order_relaxed) == thisThread()) {
                s.zeroFrom.store(std::min(s.zeroFrom.load(std::memory_order_relaxed), page), std::memory_order_relaxed);
                s.zeroTo.store(std::max(s.zeroTo.load(std::memory_order_relaxed), pageEnd), std::memory_order_relaxed);
            } else {
                s.zeroFrom.store(page, std::memory_order_relaxed);
                s.zeroTo.store(pageEnd, std::memory_order_relaxed);
                s.zeroedBy.store(thisThread(), std::memory_order_relaxed);
            }
            s.zeroed.store(true, std::memory_order_release);
            // the system call itself: the library's wrapper may be intercepted (sanitizers)
            const long r = ::syscall(SYS_mmap, page, ~g_pageMask + 1, s.prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (static_cast<std::uintptr_t>(r) != page)
                break;
            detail::t_mapFault = i + 1;
            errno = savedErrno;
            return;
        }
    }
    errno = savedErrno;
    passOn(sig, info, context);
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_pageMask = ~(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1);
        struct sigaction sa = {};
        sa.sa_sigaction = onBusError;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &g_previous);
    });
}

// A write past the process's file size limit (ulimit -f, prlimit --fsize) raises SIGXFSZ, whose
// default action ends the process, where a full disk only refuses the write. Ignored, the write
// ends in EFBIG, which the engine says as the write error naming the file, and the same call goes
// through once the limit is lifted. So it is ignored from the start of every program that uses the
// engine (a tool's or the program's own writes of other files included), unless the program chose
// otherwise: a disposition set before us stays.
[[maybe_unused]] const bool g_fileSizeSignalIgnored = [] {
    struct sigaction now = {};
    if (::sigaction(SIGXFSZ, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL)
        return false;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return ::sigaction(SIGXFSZ, &ignore, nullptr) == 0;
}();

int takeSlot()
{
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (g_slots[i].state.compare_exchange_strong(expected, Taken, std::memory_order_acq_rel)) {
            int used = g_used.load(std::memory_order_relaxed);
            while (used <= i && !g_used.compare_exchange_weak(used, i + 1, std::memory_order_acq_rel)) {
            }
            return i;
        }
    }
    return -1;
}
} // namespace

std::uint8_t* Mapping::map(int fd, std::size_t len, int prot, std::uint64_t off, const QString& path)
{
    unmap();
    installHandler();
    const int slot = takeSlot();
    if (slot < 0)
        return nullptr;
    void* p = ::mmap(nullptr, len, prot, MAP_SHARED, fd, static_cast<off_t>(off));
    if (p == MAP_FAILED) {
        g_slots[slot].state.store(Free, std::memory_order_release);
        return nullptr;
    }
    {
        const std::lock_guard<std::mutex> lock(g_namesMutex);
        names()[slot] = path;
    }
    Slot& s = g_slots[slot];
    s.prot = prot;
    s.fd = fd;
    s.off = off;
    s.zeroed.store(false, std::memory_order_relaxed);
    s.zeroedBy.store(nullptr, std::memory_order_relaxed);
    s.begin.store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_relaxed);
    s.end.store(reinterpret_cast<std::uintptr_t>(p) + len, std::memory_order_relaxed);
    s.state.store(Live, std::memory_order_release);
    m_data = static_cast<std::uint8_t*>(p);
    m_len = len;
    m_slot = slot;
    return m_data;
}

namespace {

// Whether a mapping of this thread holds pages of zeros still (the system refused to map its file
// over them again).
bool holdsZeros()
{
    const int used = g_used.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        const Slot& s = g_slots[i];
        if (s.state.load(std::memory_order_acquire) == Live && s.zeroed.load(std::memory_order_acquire)
            && s.zeroedBy.load(std::memory_order_relaxed) == thisThread())
            return true;
    }
    return false;
}

} // namespace

void Mapping::unmap()
{
    if (!m_data)
        return;
    Slot& s = g_slots[m_slot];
    s.state.store(Taken, std::memory_order_release);
    s.begin.store(0, std::memory_order_relaxed);
    s.end.store(0, std::memory_order_relaxed);
    ::munmap(m_data, m_len);
    // its pages of zeros go with it (met by an access whose error nobody asked for)
    const bool zeroedHere = s.zeroed.exchange(false, std::memory_order_acq_rel) && s.zeroedBy.load(std::memory_order_relaxed) == thisThread();
    s.state.store(Free, std::memory_order_release);
    if (zeroedHere && detail::t_mapFault != 0)
        detail::t_mapFault = holdsZeros() ? 1 : 0;
    m_data = nullptr;
    m_len = 0;
    m_slot = -1;
}

namespace {

// The access a Done call names: the mapping it lies in, and whether it went into pages of zeros
// (pages in which this thread met a fault since the file was last mapped there, whichever of its
// accesses met it: an access that did not fault itself used the zeros all the same).
struct Access {
    const Slot* slot = nullptr;
    bool zeroed = false;
    QString path;
    std::uint64_t off = 0; // in the file
    std::size_t len = 0;
};

Access accessAt(const std::uint8_t* at, std::size_t n)
{
    Access a;
    const auto from = reinterpret_cast<std::uintptr_t>(at);
    const int used = g_used.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        const Slot& s = g_slots[i];
        const std::uintptr_t begin = s.begin.load(std::memory_order_relaxed);
        if (s.state.load(std::memory_order_acquire) != Live || from < begin || from + n > s.end.load(std::memory_order_relaxed))
            continue;
        a.slot = &s;
        a.zeroed = n > 0 && s.zeroed.load(std::memory_order_acquire) && s.zeroedBy.load(std::memory_order_relaxed) == thisThread()
            && from < s.zeroTo.load(std::memory_order_relaxed) && from + n > s.zeroFrom.load(std::memory_order_relaxed);
        a.off = s.off + (from - begin);
        a.len = n;
        const std::lock_guard<std::mutex> lock(g_namesMutex);
        a.path = names()[i];
        break;
    }
    return a;
}

// The pages of zeros go: every mapping in which this thread met a fault is mapped over its whole
// range again (not only the one the access lies in: an access that ended without its Done call
// left its zeros as well), so that what the file holds (once it has grown again after a cut, or
// once the system gives the page) is seen, not the zeros, and what is written reaches the file.
// Where the system refuses that, the zeros stay and so does the thread's mark: every access of
// the thread is looked at, and one that goes into them is made again with a system call.
void mapAgain()
{
    bool left = false;
    const int used = g_used.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        Slot& s = g_slots[i];
        if (s.state.load(std::memory_order_acquire) != Live || !s.zeroed.load(std::memory_order_acquire)
            || s.zeroedBy.load(std::memory_order_relaxed) != thisThread())
            continue;
        const std::uintptr_t b = s.begin.load(std::memory_order_relaxed);
        if (::mmap(reinterpret_cast<void*>(b), s.end.load(std::memory_order_relaxed) - b, s.prot, MAP_SHARED | MAP_FIXED, s.fd,
                   static_cast<off_t>(s.off))
            == MAP_FAILED) {
            left = true;
            continue;
        }
        s.zeroed.store(false, std::memory_order_release);
    }
    if (left)
        detail::t_mapFault = 1;
}

// The file ends before the bytes of the access: it was cut under the handle. Else the system
// refused the page.
void throwIfCut(const Access& a, const char* what)
{
    struct stat st;
    if (::fstat(a.slot->fd, &st) != 0)
        throw Error(EG_READ, QStringLiteral("Read error"), a.path, errno);
    if (static_cast<std::uint64_t>(st.st_size) < a.off + a.len)
        throwCorrupt(a.path, QStringLiteral("%1 lies past the end of the file (it was cut while it was open)").arg(QLatin1String(what)));
}

// pread/pwrite of all n bytes: the bytes done (short only at the end of the file), -1 with errno.
template <typename Call>
long long whole(Call call, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = call(done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(done);
}

long long readAt(int fd, std::uint8_t* out, std::size_t n, std::uint64_t off)
{
    return whole([&](std::size_t done) { return ::pread(fd, out + done, n - done, static_cast<off_t>(off + done)); }, n);
}

// Copies the n bytes at `at` of an access that went into pages of zeros, in the fault path itself:
// false where a page of them faults now (one that was the file's when the access was made, gone
// since), which settles that fault here (its zeros go with the others).
bool copyOf(const std::uint8_t* at, std::size_t n, std::vector<std::uint8_t>& to)
{
    std::atomic_signal_fence(std::memory_order_seq_cst); // the mark was cleared before the copy
    to.assign(at, at + n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const bool whole = detail::t_mapFault == 0;
    detail::t_mapFault = 0;
    return whole;
}

} // namespace

namespace detail {

// A fault whose access did not go into the zeros was met by an access that ended without its
// Done call (an error took it away): its pages are the file's again, and nothing of it is this
// access's to tell.
void mapFaultAfterWrite(const std::uint8_t* at, std::size_t n, const char* what)
{
    t_mapFault = 0;
    const Access a = accessAt(at, n);
    // the bytes as the access wrote them, taken before the file is mapped over the zeros again
    std::vector<std::uint8_t> meant;
    const bool copied = !a.zeroed || copyOf(at, n, meant);
    mapAgain();
    if (!a.zeroed)
        return;
    throwIfCut(a, what);
    if (!copied) // what the access wrote into a page of the file is gone with the page
        throw Error(EG_WRITE, QStringLiteral("Write error"), a.path, EIO);
    const int fd = a.slot->fd;
    const long long wrote = whole(
        [&](std::size_t done) { return ::pwrite(fd, meant.data() + done, n - done, static_cast<off_t>(a.off + done)); }, n);
    if (wrote == static_cast<long long>(n))
        return; // the system took them this time: the write is done
    const int err = wrote < 0 ? errno : EIO;
    // A write of what the file holds already (a change put back whose own write never reached
    // the file) changed nothing: it is done as well.
    std::vector<std::uint8_t> stands(n);
    if (readAt(fd, stands.data(), n, a.off) == static_cast<long long>(n) && stands == meant)
        return;
    throw Error(EG_WRITE, QStringLiteral("Write error"), a.path, err);
}

void mapFaultAfterRead(const std::uint8_t* at, std::size_t n, void* out, const char* what)
{
    t_mapFault = 0;
    const Access a = accessAt(at, n);
    // what a read in place used: zeros where the page was refused
    std::vector<std::uint8_t> seen;
    const bool copied = !a.zeroed || out || copyOf(at, n, seen);
    mapAgain();
    if (!a.zeroed)
        return;
    throwIfCut(a, what);
    std::vector<std::uint8_t> scratch;
    if (!out)
        scratch.resize(n);
    auto* into = out ? static_cast<std::uint8_t*>(out) : scratch.data();
    const long long got = readAt(a.slot->fd, into, n, a.off);
    if (got < 0)
        throw Error(EG_READ, QStringLiteral("Read error"), a.path, errno);
    if (static_cast<std::size_t>(got) < n)
        throwCorrupt(a.path, QStringLiteral("%1 lies past the end of the file (it was cut while it was open)").arg(QLatin1String(what)));
    // The system gave them this time: a copy is done. A read in place is done where it used what
    // the file holds (a hole, which reads as zeros, of a file system that had no room to map it).
    if (out || (copied && scratch == seen))
        return;
    throw Error(EG_READ, QStringLiteral("Read error"), a.path, EIO);
}

} // namespace detail

} // namespace orbi::xbase
