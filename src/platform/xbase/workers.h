#pragma once
// A few threads that stay with a table handle, for work that waits mostly on system calls: the
// index files of a shared table are each locked, changed and written by themselves, so a change
// that touches several of them need not wait for one after the other.
#include <atomic>
#include <cstddef>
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
    std::vector<std::unique_ptr<Slot>> m_slots;
    void (*m_task)(void*, int) = nullptr;
    void* m_ctx = nullptr;
};

} // namespace orbi::xbase
