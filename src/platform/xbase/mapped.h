#pragma once
// Shared mappings of the engine's files, safe against a file that shrinks under them.
//
// Another process may cut a file while a handle has it mapped (a copy over the file truncates it
// first, and so does a restore of a backup over a table in use). A page of the mapping past the
// new end then raises SIGBUS on its next access. So does a page the system refuses while the file
// still reaches it: a write into a file made immutable after it was opened, a write into a hole
// on a full disk, an I/O error, a network drive gone. The engine keeps every mapping it makes in
// a table that a SIGBUS handler looks at: a fault inside one of them gets a page of zeros mapped
// over the faulting page, so the access completes, and the faulting thread is marked. Every
// access through a mapping is followed by mappedWriteDone() or mappedReadDone(), naming the bytes
// it wrote or read (those and no others: the call copies them), before the thread's next access
// through a mapping. For a marked thread they map the file over every range of the thread that
// holds zeros again, and where the access went into zeros they tell the two causes apart by the
// file's size. Where the file ends before the bytes, they throw the corruption error naming the
// file. Where it reaches them, the access is made again with a system call (pwrite of the very
// bytes written, pread of those read): it is done when the system takes it now, else it ends in
// the read or write error with the system's reason. An access that did not go into zeros is done,
// whatever another access of the thread met before it. A fault outside the engine's mappings goes
// on to the handler that was there before (the sanitizers' or the default, which ends the process
// as before).
//
// The mark belongs to the thread that faulted, so several threads may work on handles of their
// own; a mapping is used by one thread at a time (its handle's).
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orbi::xbase {

class Mapping {
public:
    Mapping() = default;
    ~Mapping() { unmap(); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    // Maps len bytes of the file fd from off (MAP_SHARED); null when the system refuses, or when
    // the engine has too many mappings to watch (the callers then use system calls).
    std::uint8_t* map(int fd, std::size_t len, int prot, std::uint64_t off, const QString& path);
    void unmap();
    std::uint8_t* data() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_len = 0;
    int m_slot = -1;
};

namespace detail {
// Not 0 while this thread met a fault in one of the engine's mappings that no Done call settled
// yet (or whose zeros the system did not let go).
extern constinit thread_local int t_mapFault __attribute__((tls_model("initial-exec")));
void mapFaultAfterWrite(const std::uint8_t* at, std::size_t n, const char* what);
void mapFaultAfterRead(const std::uint8_t* at, std::size_t n, void* out, const char* what);
} // namespace detail

// After a write of the n bytes at `at` through a Mapping, every one of them the writer's (a
// write again rewrites exactly these: another process may write other bytes of the same page
// meanwhile). what: what was written ("table record"). Throws the corruption error when the file
// ends before them, the write error with the system's reason when the system refused them.
inline void mappedWriteDone(const std::uint8_t* at, std::size_t n, const char* what)
{
    std::atomic_signal_fence(std::memory_order_seq_cst); // the access is done before the look
    if (detail::t_mapFault != 0) [[unlikely]]
        detail::mapFaultAfterWrite(at, n, what);
}

// After a read of the n bytes at `at` through a Mapping. out: where they were copied to, which
// gets them from a read call when the mapping could not give them; null for a read that used
// them in place, which is done only where what it used (zeros for a refused page) is what the
// file holds, else the read error.
inline void mappedReadDone(const std::uint8_t* at, std::size_t n, void* out, const char* what)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (detail::t_mapFault != 0) [[unlikely]]
        detail::mapFaultAfterRead(at, n, out, what);
}

} // namespace orbi::xbase
