#include "platform/xbase/workers.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <pthread.h>
#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORBI_PAUSE() _mm_pause()
#else
#define ORBI_PAUSE() std::atomic_signal_fence(std::memory_order_seq_cst)
#endif

namespace orbi::xbase {

namespace {

// A writer in a loop hands over its next task within some 20 microseconds; waking a sleeping
// thread costs more than that on a virtual machine. So a worker polls for a while before it
// sleeps, and so does the caller for the workers.
constexpr auto kSpin = std::chrono::microseconds(60);

template <class Pred>
bool spinUntil(Pred pred)
{
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (pred())
                return true;
            ORBI_PAUSE();
        }
        // a thread that waits to run on this core goes first
        ::sched_yield();
        if (std::chrono::steady_clock::now() >= until)
            return pred();
    }
}

// Polls until the state is wanted, then sleeps on it with `sleeping` raised. The other side
// looks at that flag after it changed the state and wakes the sleeper; the flag is raised before
// the state is looked at once more, so one of the two always sees the other.
template <class Wanted>
void await(const std::atomic<int>& state, std::atomic<bool>& sleeping, Wanted wanted)
{
    if (spinUntil([&] { return wanted(state.load(std::memory_order_acquire)); }))
        return;
    sleeping.store(true);
    for (int v = state.load(); !wanted(v); v = state.load())
        state.wait(v);
    sleeping.store(false);
}

std::atomic<unsigned> g_forks{0};

} // namespace

unsigned Workers::forks()
{
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)registered;
    return g_forks.load(std::memory_order_relaxed);
}

Workers::Workers(int threads)
    : m_forks(forks())
{
    m_slots.reserve(static_cast<std::size_t>(threads));
    try {
        for (int i = 0; i < threads; ++i) {
            m_slots.push_back(std::make_unique<Slot>());
            Slot& s = *m_slots.back();
            s.thread = std::thread([this, &s] {
                ::pthread_setname_np(::pthread_self(), "xbase-index"); // for ps, top and the debugger
                loop(s);
            });
        }
    } catch (...) {
        stop(); // the threads started so far
        throw;
    }
}

Workers::~Workers() { stop(); }

void Workers::stop()
{
    for (auto& s : m_slots) {
        s->state.store(Stop);
        s->state.notify_one();
    }
    for (auto& s : m_slots)
        if (s->thread.joinable())
            s->thread.join();
}

void Workers::loop(Slot& s)
{
    for (;;) {
        await(s.state, s.sleeping, [](int v) { return v == Posted || v == Stop; });
        if (s.state.load(std::memory_order_acquire) == Stop)
            return;
        m_task(m_ctx, s.index);
        s.state.store(Done);
        if (s.callerWaits.load())
            s.state.notify_one();
    }
}

void Workers::run(int n, void (*task)(void*, int), void* ctx)
{
    m_task = task;
    m_ctx = ctx;
    for (int i = 1; i < n; ++i) {
        Slot& s = *m_slots[static_cast<std::size_t>(i - 1)];
        s.index = i;
        s.state.store(Posted);
        if (s.sleeping.load())
            s.state.notify_one();
    }
    task(ctx, 0);
    for (int i = 1; i < n; ++i) {
        Slot& s = *m_slots[static_cast<std::size_t>(i - 1)];
        // a worker may wait for another process's lock: the caller then sleeps until it is through
        await(s.state, s.callerWaits, [](int v) { return v == Done; });
        s.state.store(Idle, std::memory_order_relaxed);
    }
}

void Gauge::prepare(int workers, int others)
{
    if (m_phase != Check)
        return;
    m_n = 0;
    if (others >= 0 && m_together)
        others = std::max(0, others - workers); // our own, polling since the last piece
    static const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // the kernel's own writers (page write-back, the journal) often run beside a writer: one
    // such thread is allowed for
    if (others < 0 || others + 1 + workers > std::max(cores / 2 + 1, 3)) {
        m_together = false;
        m_phase = Run;
        return;
    }
    m_phase = TrialTogether;
}

void Gauge::done(std::int64_t nanoseconds)
{
    ++m_n;
    if (m_phase == Run) {
        if (m_n >= kRun)
            m_phase = Check;
        return;
    }
    const int way = m_phase == TrialTogether ? 1 : 0;
    if (m_n > kWarm)
        m_took[way][m_n - kWarm - 1] = nanoseconds;
    if (m_n == kWarm)
        m_cpuFrom = s_cpuClock.load(std::memory_order_relaxed)();
    if (m_n < kTrial)
        return;
    m_cpu[way] = s_cpuClock.load(std::memory_order_relaxed)() - m_cpuFrom;
    m_n = 0;
    if (m_phase == TrialTogether) {
        m_phase = TrialApart;
        return;
    }
    auto median = [](std::int64_t* took) {
        std::int64_t* mid = took + (kTrial - kWarm) / 2;
        std::nth_element(took, mid, took + (kTrial - kWarm));
        return *mid;
    };
    m_together = median(m_took[1]) < median(m_took[0]) && m_cpu[1] <= m_cpu[0];
    m_phase = Run;
}

std::int64_t Gauge::processCpu()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int Gauge::othersRunning()
{
    // "0.52 0.58 0.59 3/250 12345": the fourth field counts the runnable threads, this one included
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buf[128];
    const ssize_t got = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    buf[got] = 0;
    const char* p = buf;
    for (int field = 0; field < 3 && p; ++field) {
        p = std::strchr(p, ' ');
        if (p)
            ++p;
    }
    if (!p)
        return -1;
    char* end = nullptr;
    const long running = std::strtol(p, &end, 10);
    if (end == p || *end != '/' || running < 1)
        return -1;
    return static_cast<int>(running - 1);
}

} // namespace orbi::xbase
