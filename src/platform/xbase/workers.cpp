#include "platform/xbase/workers.h"

#include <chrono>

#include <pthread.h>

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
        for (int i = 0; i < 64; ++i) {
            if (pred())
                return true;
            ORBI_PAUSE();
        }
        if (std::chrono::steady_clock::now() >= until)
            return pred();
    }
}

} // namespace

Workers::Workers(int threads)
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
        auto posted = [&] {
            const int v = s.state.load(std::memory_order_acquire);
            return v == Posted || v == Stop;
        };
        if (!spinUntil(posted)) {
            // Announce the sleep before looking once more: the caller looks at the flag after
            // it posted, so one of the two sees the other.
            s.sleeping.store(true);
            for (int v = s.state.load(); v != Posted && v != Stop; v = s.state.load())
                s.state.wait(v);
            s.sleeping.store(false);
        }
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
        auto done = [&] { return s.state.load(std::memory_order_acquire) == Done; };
        if (!spinUntil(done)) {
            // a worker waiting for another process's lock: sleep until it is through
            s.callerWaits.store(true);
            for (int v = s.state.load(); v != Done; v = s.state.load())
                s.state.wait(v);
            s.callerWaits.store(false);
        }
        s.state.store(Idle, std::memory_order_relaxed);
    }
}

} // namespace orbi::xbase
