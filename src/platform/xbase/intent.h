#pragma once
// The intent log of a shared table: before a writer changes a record and its keys it records
// what it is about to do where every other process can see it, and clears it when it is done. A
// writer that dies in between leaves its intent behind; the next process that holds the record's
// lock finds it and finishes the change in every order (see Table::recoverIntent).
//
// The log is a small file beside the table (".NAME.DBF.intents", which no other xBase program
// looks at), mapped into every process that writes the table. Each writing handle owns a slot
// for as long as it is open and holds a byte-range lock on it; the kernel drops that lock with the
// process. A slot has two buffers: a new intent is written into the one not in use and made
// current with one 4-byte store, so an intent is never seen half written, and replacing one
// (an appended record gets its contents) never leaves a moment without one. Writing an intent
// costs a copy into the mapping, no system call.
//
// An intent is pending only while its writer holds the lock of its record (or the file lock):
// whoever gets that lock and finds an intent for the record knows that its writer is gone.
//
// The log is copied along with the table (a backup, a folder copied after a power cut), so an
// intent names the files it changes by identity as well as by name: a copy, whose table file is
// another, tells its own copies of the index files from the original's (or another table's) that
// the same names lead to, and the intent stays in the copy's log until each of its own was made
// consistent. A copy keeps a change of another copy's writer as its record stands, values it
// never got are not written over it; an appended record that holds none of them is a reservation
// nobody filled there, and goes as an append that failed, as it does in the table itself. A
// table file given a new inode in place (a sync tool, a restore of one file) is no copy: the
// index files its names lead to are the very files the writer changed, and the ways back from
// them lead to it (see Table::whoseChange). Names and ways back are taken physically, through
// links as the kernel follows them.
#include "platform/xbase/mapped.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace orbi::xbase {

class IntentLog {
public:
    enum Flags : std::uint32_t {
        Appended = 1, // the record was appended by this change: before it, it was blank
        HasBefore = 2, // the record as the orders know it
        HasAfter = 4, // the record as the change writes it
    };

    // Which file an index file the writer names is, and the way back from its folder to the
    // writer's table: a copy of the table tells its own copies of the index files by them.
    struct BagId {
        std::uint64_t dev = 0;
        std::uint64_t ino = 0;
        bool done = false; // made consistent in a copy of the table (see markBagDone)
        QByteArray back; // the table, relative to the index file's folder
        std::uint64_t at = 0; // where its flags lie in the log
    };

    // An intent as read back from the log.
    struct Body {
        std::uint32_t recno = 0;
        std::uint32_t flags = 0;
        std::uint64_t tableId = 0; // inode of the table file it belongs to
        QByteArray before;
        QByteArray after;
        QByteArray bags; // index files of the writer (see Table::bagList)
        // The identities (see Table::bagIds): present in intents of this engine, absent in those
        // an earlier one left (hasIds false), one for each name in bags.
        bool hasIds = false;
        std::uint64_t tableDev = 0;
        std::vector<BagId> ids;
    };

    // A pending intent of another handle, as last seen.
    struct Pending {
        int slot = 0;
        std::uint32_t state = 0;
        std::uint32_t recno = 0;
    };

    // The log beside a table: opened (created when create is set) with the table's handle.
    // Returns null when there is none and none is to be made, or when it cannot be made. A log is
    // made whole or not at all (see makeWhole): a file whose making was refused is no log of
    // another program, and the next writer that opens it makes it.
    static std::unique_ptr<IntentLog> open(const QString& tablePath, bool create, bool readOnly);
    static QString pathFor(const QString& tablePath);
    // Leaves the log; the last handle removes the file when no intent is pending in it.
    ~IntentLog();
    IntentLog(const IntentLog&) = delete;
    IntentLog& operator=(const IntentLog&) = delete;

    const QString& path() const { return m_path; }

    // Makes this handle's slot ready to take an intent of a record of recordLen bytes with
    // `names` bytes of bag list and identities, so that begin() then writes it without a lock or
    // a system call: a first intent claims a slot, one that outgrew its slot a larger one, under
    // the log's directory lock. That is one of the locks of the change, taken before its first
    // byte and waited for within the operation's bound: the lock error names the log. Also
    // EG_LIMIT (too many handles) and EG_WRITE (the log cannot grow).
    void prepare(std::size_t recordLen, std::size_t names);
    // This handle's intent. begin() prepares the slot itself where the caller has not (and may
    // throw as prepare() does).
    void begin(std::uint32_t recno, std::uint32_t flags, std::uint64_t tableId, const std::uint8_t* before,
               const std::uint8_t* after, std::size_t recordLen, const QByteArray& bags, const QByteArray& ids = {});
    void end();
    bool active() const;
    // Gives up the slot with its intent still pending, for whoever locks the record next.
    void abandon();

    // Intents of other handles that are pending now.
    std::vector<Pending> pendingOthers() const;
    // Whether any other handle's intent is pending: a few loads from the mapping, for every read.
    bool anyPendingOthers() const;
    // Whether a pending intent has been seen unchanged for a while (its writer may be gone);
    // remembers what it saw. now: milliseconds of a monotonic clock.
    bool lingering(const Pending& p, std::int64_t now);
    // Takes a pending intent over to finish it: false when it is no longer pending or its
    // writer still holds its slot. The caller must hold the record's lock.
    bool takeOver(const Pending& p, Body& out);
    void finished(const Pending& p); // clears the taken intent and lets the slot go
    void giveBack(const Pending& p); // lets the slot go with the intent still pending
    // Notes in a taken intent (still pending) that a copy of the table made the change in its own
    // copy of an index file the intent names; the log is that copy's own file.
    void markBagDone(const Pending& p, const BagId& id);
    // Whether the writer of a pending intent still holds its slot (a read-only test).
    bool ownerAlive(const Pending& p);
    // Reads a pending intent without taking it over (read-only handles); false when it is no
    // longer pending as seen.
    bool peek(const Pending& p, Body& out);
    bool stillPending(const Pending& p) const;

private:
    IntentLog() = default;
    std::uint8_t* slotHeader(int slot) const;
    std::uint32_t slotState(int slot) const; // a load, for a look whose Done call follows
    std::uint32_t stateOf(int slot) const; // a look of its own
    bool makeWhole();
    std::uint32_t usedSlots() const;
    void setSlotState(int slot, std::uint32_t state);
    void claim(std::size_t capacity);
    int claimRound(std::size_t capacity);
    void endRetired();
    bool readBody(int slot, std::uint32_t state, Body& out);
    static void readIds(const std::uint8_t* p, std::uint64_t len, std::uint64_t at, Body& out);
    std::uint64_t fileSize() const;

    int m_fd = -1;
    bool m_readOnly = false;
    bool m_whole = false; // a log of this program, mapped
    bool m_unmade = false; // a file whose making as a log no opener finished
    QString m_path;
    std::uint8_t* m_map = nullptr;
    Mapping m_mapping; // m_map's
    int m_slot = -1; // our slot, -1 before the first intent
    // Its header as we wrote it or found it when we chose it: nobody else writes it while the
    // slot is ours (its lock is), so begin() reads nothing of the log.
    std::size_t m_capacity = 0; // of each of its buffers
    std::uint64_t m_buffers = 0; // where they lie
    std::uint32_t m_state = 0;
    // The slot we left for a larger one while an intent was pending in it: it stays current until
    // the next intent is written in the new one, or ended.
    int m_retired = -1;
    std::uint32_t m_seq = 0;
    struct Seen {
        std::uint32_t state = 0;
        std::int64_t since = 0;
    };
    std::vector<Seen> m_seen;
};

// Points where a test makes a writer stop, to see that every interruption is repaired. Unset
// (the normal case) it costs a test of one pointer.
using FaultHook = void (*)(const char* point);
extern FaultHook g_faultHook;
inline void faultPoint(const char* point)
{
    if (g_faultHook)
        g_faultHook(point);
}

} // namespace orbi::xbase
