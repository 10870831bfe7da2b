#pragma once
// Memo files: FoxPro FPT (block header with type and length, big-endian) and dBASE III / Clipper
// DBT (512-byte blocks, text ended by 0x1A). Texts are kept as the bytes of the file.
#include "platform/xbase/dbf.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/mapped.h"

#include <QByteArray>

#include <utility>
#include <vector>

namespace orbi::xbase {

class MemoFile {
public:
    // Opens a memo file; shared handles lock byte 0 around every access (shared to read,
    // exclusive to write).
    MemoFile(const QString& path, MemoKind kind, bool readOnly, bool shared);
    ~MemoFile();
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;
    static void create(const QString& path, MemoKind kind, int blockSize = 0, bool sync = false); // sync: fsync
    // Parses a memo header from bytes (fuzzing entry); returns the block size, throws on faults.
    static int parseHeader(const std::uint8_t* data, std::size_t size, MemoKind kind, const QString& fileName);

    MemoKind kind() const { return m_kind; }
    int blockSize() const { return m_blockSize; }
    const QString& path() const { return m_file.path(); }

    // The text of a block; empty for block 0. Throws CorruptionError for a block past the end.
    QByteArray read(std::uint32_t block);
    // Stores text and returns its block (0 for empty text). The old block is rewritten in place
    // when the text still fits there (FPT), else the text goes to the end of the file.
    std::uint32_t write(const QByteArray& text, std::uint32_t oldBlock);
    // Verifies that a block reference lies inside the file and is well-formed; fills why.
    bool verify(std::uint32_t block, QString* why);

    // A change of a record takes the memo file's lock before its first byte (see
    // Table::flushRecord): waited for within the operation's bound, kept until endChange().
    // Reads and writes meanwhile take no lock of their own. What the writes of the change did
    // can be taken back (undoChange) until then: the next free block and the file's end as they
    // were, and the old text of a block rewritten in place. Exclusive handles take no lock.
    void beginChange();
    void undoChange();
    void endChange() noexcept;
    void flush() { m_file.flush(); }
    void sync() { m_file.sync(); }

private:
    std::uint32_t nextFree();
    // nextFree() for an append: refused (corruption error) when it lies past the file's end.
    std::uint64_t appendBlock();
    void setNextFree(std::uint32_t block);
    // header: the block's first 8 bytes when the caller read them already (FPT)
    std::uint64_t textLength(std::uint32_t block, std::uint64_t fileSize, QByteArray* out, const std::uint8_t* header = nullptr);

    static constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};
    struct Change {
        // the header's next free block before the change, learnt by its first read in the
        // change (every write reads it before it sets it)
        std::uint32_t nextFree = 0;
        bool nextKnown = false;
        std::uint64_t size = kUnknownSize; // the file's end before the first text appended
        std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> rewritten; // offset, old bytes
    };
    bool m_inChange = false;
    Change m_change;
    bool locking() const { return m_shared && !m_inChange; }

    File m_file;
    std::uint8_t* m_hdrMap = nullptr; // shared handles: the header page, mapped
    Mapping m_mapping;
    MemoKind m_kind;
    bool m_shared;
    int m_blockSize = 512;
};

} // namespace orbi::xbase
