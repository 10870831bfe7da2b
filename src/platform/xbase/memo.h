#pragma once
// Memo files: FoxPro FPT (block header with type and length, big-endian) and dBASE III / Clipper
// DBT (512-byte blocks, text ended by 0x1A). Texts are kept as the bytes of the file.
#include "platform/xbase/dbf.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/mapped.h"

#include <QByteArray>

namespace orbi::xbase {

class MemoFile {
public:
    // Opens a memo file; shared handles lock byte 0 around every access (shared to read,
    // exclusive to write).
    MemoFile(const QString& path, MemoKind kind, bool readOnly, bool shared);
    ~MemoFile();
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;
    static void create(const QString& path, MemoKind kind, int blockSize = 0);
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
    void flush() { m_file.flush(); }
    void sync() { m_file.sync(); }

private:
    std::uint32_t nextFree();
    // nextFree() for an append: refused (corruption error) when it lies past the file's end.
    std::uint64_t appendBlock();
    void setNextFree(std::uint32_t block);
    std::uint64_t textLength(std::uint32_t block, std::uint64_t fileSize, QByteArray* out);

    File m_file;
    std::uint8_t* m_hdrMap = nullptr; // shared handles: the header page, mapped
    Mapping m_mapping;
    MemoKind m_kind;
    bool m_shared;
    int m_blockSize = 512;
};

} // namespace orbi::xbase
