#pragma once
// Clipper index files (.NTX): one order per file, a B-tree of 1024-byte pages.
#include "platform/xbase/index.h"

#include <unordered_set>

namespace orbi::xbase {

class NtxFile;

class NtxTag : public Tag {
public:
    explicit NtxTag(NtxFile* file);
    bool first(Cursor& c) override;
    bool last(Cursor& c) override;
    bool next(Cursor& c) override;
    bool prev(Cursor& c) override;
    bool seek(Cursor& c, const SeekTarget& t) override;
    void insert(const std::uint8_t* key, std::uint32_t recno) override;
    bool remove(const std::uint8_t* key, std::uint32_t recno) override;
    QString verifyTree(std::uint64_t* entries) override;
    int pageCapacity(bool) const override { return maxItems + 1; }

    int maxItems = 0;
    int half = 0;

private:
    struct Split {
        bool split = false;
        std::vector<std::uint8_t> key;
        std::uint32_t recno = 0;
        std::uint32_t right = 0;
    };
    Split insertRec(std::uint32_t off, const std::uint8_t* key, std::uint32_t recno, int depth);
    Split splitPage(Page* p);
    bool descend(Cursor& c, std::uint32_t off, bool leftmost);
    bool end(Cursor& c, bool leftmost);
    bool climbNext(Cursor& c);
    bool seekRawLeaf(Cursor& c, std::uint32_t off, const std::uint8_t* raw, const SeekTarget& t, bool& isLeaf);
    void fixUnderflow(Cursor& c, int level);
    void setRoot(std::uint32_t off);
    QString verifyRec(std::uint32_t off, int depth, int& leafDepth, std::uint64_t& n, std::unordered_set<std::uint32_t>& seen);

    NtxFile* m_file;
};

class NtxFile : public IndexFile {
public:
    static constexpr std::uint64_t kLockOffset = 1000000000ull;
    static constexpr int kPage = 1024;
    static constexpr std::uint64_t kMarkOffset = 1020; // unused bytes of the header page

    NtxFile(const QString& path, bool readOnly, bool shared);

    static void write(File& f, TagDef& def, int keyDecimals);

    struct Header {
        std::uint16_t flags = 0;
        std::uint16_t version = 0;
        std::uint32_t root = 0;
        int itemSize = 0;
        int keyLen = 0;
        int keyDec = 0;
        int maxItems = 0;
        int half = 0;
        bool unique = false;
        bool descending = false;
        QString keyText;
        QString forText;
    };
    // Parses the 1024-byte header page (fuzzing entry); throws CorruptionError.
    static Header parseHeader(const std::uint8_t* data, std::size_t size, const QString& fileName);
    // Decodes one page (fuzzing entry).
    static void decodePage(const std::uint8_t* raw, Page& p, int keyLen, int maxItems, const QString& fileName);
    static int maxItemsFor(int keyLen);

    NtxTag* tag() { return static_cast<NtxTag*>(m_tags.front().get()); }
    void writeRoot(std::uint32_t root);
    void announceReplacement() override;
    // The same in a file opened by name, which need not be readable as an NTX (one replaced for
    // its damage): the mark and the counter where every NTX keeps them.
    static void announceReplacementOf(File& f);

protected:
    void decode(const std::uint8_t* raw, Page& p, Tag& tag) override;
    void encode(const Page& p, std::uint8_t* raw) override;
    std::uint32_t readCounter() override;
    void writeCounter(std::uint32_t value) override;
    void reload() override;
    void forgetTags() override;

private:
    void readHeader(bool first);
};

} // namespace orbi::xbase
