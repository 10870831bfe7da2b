#pragma once
// Shared mappings of the engine's files, safe against a file that shrinks under them.
//
// Another process may cut a file while a handle has it mapped (a copy over the file truncates it
// first, and so does a restore of a backup over a table in use). A page of the mapping past the
// new end then raises SIGBUS on its next access. The engine keeps every mapping it makes in a
// table that a SIGBUS handler looks at: a fault inside one of them gets a page of zeros mapped
// over the faulting page, so the access completes, and the faulting thread is marked. Every
// access through a mapping is followed by mappedAccessDone(), which for a marked thread maps the
// file over the range again and throws the corruption error naming the file. A fault outside
// the engine's mappings goes on to the handler that was there before (the sanitizers' or the
// default, which ends the process as before).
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
// 1 + the slot of the mapping that this thread's last access faulted in; 0 when none.
extern constinit thread_local int t_mapFault __attribute__((tls_model("initial-exec")));
[[noreturn]] void raiseMapFault(const char* what);
} // namespace detail

// After a read or write through a Mapping: throws the corruption error naming the file when the
// access met a page past the file's end. what: what was read or written ("table record").
inline void mappedAccessDone(const char* what)
{
    std::atomic_signal_fence(std::memory_order_seq_cst); // the access is done before the look
    if (detail::t_mapFault != 0) [[unlikely]]
        detail::raiseMapFault(what);
}

} // namespace orbi::xbase
