#pragma once
// A few threads that stay with a table handle, for work that waits mostly on system calls: the
// index files of a shared table are each locked, changed and written by themselves, so a change
// that touches several of them need not wait for one after the other.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace orbi::xbase {

class Workers {
public:
    // Throws std::system_error when the system refuses a thread.
    explicit Workers(int threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int threads() const { return static_cast<int>(m_slots.size()); }
    // False in a forked child: it has the object but none of the threads. Asking costs no system
    // call (getpid does, and every change of several index files asks).
    bool inThisProcess() const { return m_forks == forks(); }
    // Runs task(ctx, i) for every i below n: 0 on the calling thread, the others on the workers
    // (n - 1 <= threads()). Returns when all are done. The task must not throw.
    void run(int n, void (*task)(void*, int), void* ctx);

private:
    enum State : int { Idle, Posted, Done, Stop };
    struct alignas(64) Slot {
        std::atomic<int> state{Idle};
        std::atomic<bool> sleeping{false}; // the worker waits in the kernel for its next task
        std::atomic<bool> callerWaits{false}; // the caller waits in the kernel for this one
        int index = 0;
        std::thread thread;
    };
    void loop(Slot& s);
    void stop();
    static unsigned forks(); // forks of this process so far, as the child counts them
    unsigned m_forks = 0;
    std::vector<std::unique_ptr<Slot>> m_slots;
    void (*m_task)(void*, int) = nullptr;
    void* m_ctx = nullptr;
};

// Whether handing work to the workers pays on this machine now. Side by side is faster only
// while the workers have cores of their own: polling workers take cores that other programs
// (or other writers of the same table on this machine) would use, and with more busy threads
// than cores a worker waits for its turn, and the caller with it. So the workers are only used
// while about half the machine is idle, and then the work is timed both ways now and then (a trial of
// a few pieces each, the first ones not counted: sleeping workers must wake) and done the faster
// way in between, but only when it is not dearer in processor time: the cores the workers take
// (polling included) belong to the other programs of the machine, so side by side must do at
// least as much work per processor second as one after the other.
class Gauge {
public:
    // the way for the next piece of work, and whether it is timed (done() wants its duration)
    bool together() const
    {
        const int p = s_policy.load(std::memory_order_relaxed);
        return p == Always || (p == Measure && (m_phase == TrialTogether || (m_phase == Run && m_together)));
    }
    bool timing() const { return s_policy.load(std::memory_order_relaxed) == Measure && (m_phase == TrialTogether || m_phase == TrialApart); }
    // before the next piece: how many workers it would use (and, for tests, what runs besides)
    void prepare(int workers) { prepare(workers, m_phase == Check ? othersRunning() : 0); }
    void prepare(int workers, int othersRunning);
    void done(std::int64_t nanoseconds = 0);
    // Threads running on this machine now besides the caller (the kernel's count of runnable
    // threads); -1 when unknown.
    static int othersRunning();
    // Measure is the rule; the engine's tests hand every change to the workers (Always) so that
    // the side-by-side way is tested whatever else runs on the machine.
    enum Policy { Measure, Always, Never };
    static void setPolicy(Policy p) { s_policy.store(p, std::memory_order_relaxed); }
    // The processor time of the whole process so far (every thread), in nanoseconds; tests
    // replace it.
    using CpuClock = std::int64_t (*)();
    static std::int64_t processCpu();
    static inline std::atomic<CpuClock> s_cpuClock{&processCpu};

private:
    static inline std::atomic<int> s_policy{Measure};
    static constexpr int kTrial = 16;
    static constexpr int kWarm = 3;
    static constexpr int kRun = 500;
    enum Phase { Check, TrialTogether, TrialApart, Run };
    Phase m_phase = Check;
    int m_n = 0;
    // the timed pieces of both trials (apart, together): their medians are compared, so that one
    // piece the machine held up cannot decide for the next kRun pieces
    std::int64_t m_took[2][kTrial - kWarm] = {};
    // processor time of the timed pieces of each trial, with everything the workers did meanwhile
    std::int64_t m_cpu[2] = {};
    std::int64_t m_cpuFrom = 0;
    bool m_together = false;
};

} // namespace orbi::xbase
