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
// Where this thread's first fault since its mark was last cleared lay.
constinit thread_local std::uintptr_t t_faultAt __attribute__((tls_model("initial-exec"))) = 0;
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
            s.zeroed.store(true, std::memory_order_release);
            // the system call itself: the library's wrapper may be intercepted (sanitizers)
            const long r = ::syscall(SYS_mmap, page, ~g_pageMask + 1, s.prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (static_cast<std::uintptr_t>(r) != page)
                break;
            if (detail::t_mapFault == 0)
                t_faultAt = addr;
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
    s.begin.store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_relaxed);
    s.end.store(reinterpret_cast<std::uintptr_t>(p) + len, std::memory_order_relaxed);
    s.state.store(Live, std::memory_order_release);
    m_data = static_cast<std::uint8_t*>(p);
    m_len = len;
    m_slot = slot;
    return m_data;
}

void Mapping::unmap()
{
    if (!m_data)
        return;
    Slot& s = g_slots[m_slot];
    s.state.store(Taken, std::memory_order_release);
    s.begin.store(0, std::memory_order_relaxed);
    s.end.store(0, std::memory_order_relaxed);
    ::munmap(m_data, m_len);
    if (detail::t_mapFault == m_slot + 1) // met by an access whose error nobody asked for
        detail::t_mapFault = 0;
    s.state.store(Free, std::memory_order_release);
    m_data = nullptr;
    m_len = 0;
    m_slot = -1;
}

namespace {

// The fault this thread met, taken off its mark: the slot's file, and the bytes of the access
// when the fault lay among them (else the fault's own place: an access that did not look, or
// looked at other bytes).
struct Fault {
    Slot* slot = nullptr;
    QString path;
    bool ours = false;
    std::uint64_t off = 0; // in the file
    std::size_t len = 0;
};

Fault takeFault(const std::uint8_t* at, std::size_t n)
{
    const int index = detail::t_mapFault - 1;
    const std::uintptr_t faultAt = t_faultAt;
    detail::t_mapFault = 0;
    t_faultAt = 0;
    Fault f;
    f.slot = &g_slots[index];
    {
        const std::lock_guard<std::mutex> lock(g_namesMutex);
        f.path = names()[index];
    }
    const std::uintptr_t begin = f.slot->begin.load(std::memory_order_relaxed);
    const std::uintptr_t end = f.slot->end.load(std::memory_order_relaxed);
    const auto from = reinterpret_cast<std::uintptr_t>(at);
    f.ours = from >= begin && from + n <= end && faultAt >= (from & g_pageMask) && faultAt < from + n;
    const std::uintptr_t place = f.ours ? from : std::max(begin, std::min(faultAt, end - 1));
    f.off = f.slot->off + (place - begin);
    f.len = f.ours ? n : 1;
    return f;
}

// The pages of zeros go: the file is mapped over the whole range again, so that what the file
// holds (once it has grown again after a cut, or once the system gives the page) is seen, not the
// zeros.
void mapAgain(Slot& s)
{
    if (s.state.load(std::memory_order_acquire) == Live && s.zeroed.exchange(false, std::memory_order_acq_rel)) {
        const std::uintptr_t b = s.begin.load(std::memory_order_relaxed);
        ::mmap(reinterpret_cast<void*>(b), s.end.load(std::memory_order_relaxed) - b, s.prot, MAP_SHARED | MAP_FIXED, s.fd,
               static_cast<off_t>(s.off));
    }
}

// The file ends before the bytes of the access: it was cut under the handle. Else the system
// refused the page.
void throwIfCut(const Fault& f, const char* what)
{
    struct stat st;
    if (::fstat(f.slot->fd, &st) != 0)
        throw Error(EG_READ, QStringLiteral("Read error"), f.path, errno);
    if (static_cast<std::uint64_t>(st.st_size) < f.off + f.len)
        throwCorrupt(f.path, QStringLiteral("%1 lies past the end of the file (it was cut while it was open)").arg(QLatin1String(what)));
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

// The read that an access which was not the one that faulted (or that used the bytes in place)
// leaves to the caller: the read error with the system's reason, or with EIO where a read call
// gets the bytes now (the mapping did not).
[[noreturn]] void throwReadError(const Fault& f)
{
    std::vector<std::uint8_t> scratch(f.len);
    const long long got = readAt(f.slot->fd, scratch.data(), f.len, f.off);
    if (got >= 0 && static_cast<std::size_t>(got) < f.len)
        throwCorrupt(f.path, QStringLiteral("a page lies past the end of the file (it was cut while it was open)"));
    throw Error(EG_READ, QStringLiteral("Read error"), f.path, got < 0 ? errno : EIO);
}

} // namespace

namespace detail {

void mapFaultAfterWrite(const std::uint8_t* at, std::size_t n, const char* what)
{
    Fault f = takeFault(at, n);
    // the bytes as the access wrote them, taken before the file is mapped over the zeros again
    std::vector<std::uint8_t> meant;
    if (f.ours)
        meant.assign(at, at + n);
    mapAgain(*f.slot);
    throwIfCut(f, what);
    if (!f.ours)
        throwReadError(f);
    const int fd = f.slot->fd;
    const long long wrote = whole(
        [&](std::size_t done) { return ::pwrite(fd, meant.data() + done, n - done, static_cast<off_t>(f.off + done)); }, n);
    if (wrote == static_cast<long long>(n))
        return; // the system took them this time: the write is done
    const int err = wrote < 0 ? errno : EIO;
    // A write of what the file holds already (a change put back whose own write never reached
    // the file) changed nothing: it is done as well.
    std::vector<std::uint8_t> stands(n);
    if (readAt(fd, stands.data(), n, f.off) == static_cast<long long>(n) && stands == meant)
        return;
    throw Error(EG_WRITE, QStringLiteral("Write error"), f.path, err);
}

void mapFaultAfterRead(const std::uint8_t* at, std::size_t n, void* out, const char* what)
{
    Fault f = takeFault(at, n);
    // what a read in place used: zeros where the page was refused
    std::vector<std::uint8_t> seen;
    if (f.ours && !out)
        seen.assign(at, at + n);
    mapAgain(*f.slot);
    throwIfCut(f, what);
    if (!f.ours)
        throwReadError(f);
    std::vector<std::uint8_t> scratch;
    if (!out)
        scratch.resize(n);
    auto* into = out ? static_cast<std::uint8_t*>(out) : scratch.data();
    const long long got = readAt(f.slot->fd, into, n, f.off);
    if (got < 0)
        throw Error(EG_READ, QStringLiteral("Read error"), f.path, errno);
    if (static_cast<std::size_t>(got) < n)
        throwCorrupt(f.path, QStringLiteral("%1 lies past the end of the file (it was cut while it was open)").arg(QLatin1String(what)));
    // The system gave them this time: a copy is done. A read in place is done where it used what
    // the file holds (a hole, which reads as zeros, of a file system that had no room to map it).
    if (out || scratch == seen)
        return;
    throw Error(EG_READ, QStringLiteral("Read error"), f.path, EIO);
}

} // namespace detail

} // namespace orbi::xbase
