#include "platform/xbase/mapped.h"

#include "platform/xbase/error.h"

#include <QStringList>

#include <cerrno>
#include <csignal>
#include <mutex>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orbi::xbase {

namespace detail {
constinit thread_local int t_mapFault = 0;
}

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

namespace detail {
void raiseMapFault(const char* what)
{
    const int slot = t_mapFault - 1;
    t_mapFault = 0;
    Slot& s = g_slots[slot];
    QString path;
    {
        const std::lock_guard<std::mutex> lock(g_namesMutex);
        path = names()[slot];
    }
    // The pages of zeros go: the file is mapped over the whole range again, so that what the file
    // holds once it has grown again (a copy over it that went on) is seen, not the zeros.
    if (s.state.load(std::memory_order_acquire) == Live && s.zeroed.exchange(false, std::memory_order_acq_rel)) {
        const std::uintptr_t b = s.begin.load(std::memory_order_relaxed);
        ::mmap(reinterpret_cast<void*>(b), s.end.load(std::memory_order_relaxed) - b, s.prot, MAP_SHARED | MAP_FIXED, s.fd,
               static_cast<off_t>(s.off));
    }
    throwCorrupt(path, QStringLiteral("%1 lies past the end of the file (it was cut while it was open)").arg(QLatin1String(what)));
}
} // namespace detail

} // namespace orbi::xbase
