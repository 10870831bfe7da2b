#pragma once
// FoxPro compound index files (.CDX): a tag directory and any number of tags, each a B+ tree of
// 512-byte pages with compressed leaves.
#include "platform/xbase/index.h"

#include <unordered_set>

namespace orbi::xbase {

class CdxFile;

class CdxTag : public Tag {
public:
    explicit CdxTag(CdxFile* file);
    bool first(Cursor& c) override;
    bool last(Cursor& c) override;
    bool next(Cursor& c) override;
    bool prev(Cursor& c) override;
    bool seek(Cursor& c, const SeekTarget& t) override;
    void insert(const std::uint8_t* key, std::uint32_t recno) override;
    bool remove(const std::uint8_t* key, std::uint32_t recno) override;
    QString verifyTree(std::uint64_t* entries) override;
    int pageCapacity(bool leaf) const override { return leaf ? 0 : maxInterior() + 1; }

    int maxInterior() const { return 500 / (keyLen + 8); }
    bool gone = false; // removed from the file by another process, or the file removed

private:
    struct InsertResult {
        bool maxChanged = false;
        Page* right = nullptr;
        // The interior page holds one entry more than fits and is left to the caller, which
        // moves an entry to a neighbour with room or splits the page (orders whose interior
        // pages hold two entries: see settleOverfull). added: where the new entry went.
        bool overfull = false;
        int added = -1;
    };
    struct RemoveResult {
        bool found = false;
        bool maxChanged = false;
        bool empty = false;
    };
    InsertResult insertRec(std::uint32_t off, const std::uint8_t* key, std::uint32_t recno, int depth);
    // along: the path of a cursor standing on the entry (for runs of equal keys that are not in
    // record order); without it the way down is searched by (key, recno).
    RemoveResult removeRec(std::uint32_t off, const std::uint8_t* key, std::uint32_t recno, int depth, const Cursor* along);
    bool descend(Cursor& c, std::uint32_t off, bool leftmost);
    void linkAfter(Page* p, Page* q);
    Page* splitLeaf(Page* p, int insertedAt, bool series);
    Page* splitInterior(Page* p, int keep);
    int interiorCut(Page* p, int added);
    InsertResult settleOverfull(Page* p, int i, int added);
    void setRoot(std::uint32_t off);
    Page* child(Page* p, int i, int depth);
    QString verifyRec(std::uint32_t off, int depth, int& leafDepth, std::uint64_t& n, std::unordered_set<std::uint32_t>& seen,
                      std::vector<std::uint8_t>* maxKey, std::uint32_t* maxRec);

    CdxFile* m_file;
};

class CdxFile : public IndexFile {
public:
    static constexpr std::uint64_t kLockOffset = 0x7FFFFFFEull;
    static constexpr std::uint64_t kMarkOffset = 496; // unused bytes of the directory header

    // Opens a bag and reads its directory and tag headers (not the trees).
    CdxFile(const QString& path, bool readOnly, bool shared);

    // Writes a complete bag with the given tags (each with its sorted entries) to a new file.
    static void write(File& f, std::vector<TagDef>& defs);

    struct Header {
        std::uint32_t root = 0;
        std::uint32_t freeList = 0;
        std::uint32_t counter = 0;
        int keyLen = 0;
        std::uint8_t options = 0;
        bool descending = false;
        QString keyText;
        QString forText;
    };
    // Parses a 1024-byte tag header (fuzzing entry); throws CorruptionError.
    static Header parseHeader(const std::uint8_t* data, std::size_t size, const QString& fileName);
    // Decodes one 512-byte page with the given key length and fill byte (fuzzing entry).
    static void decodePage(const std::uint8_t* raw, Page& p, int keyLen, std::uint8_t fill, const QString& fileName);

    void writeRoot(CdxTag& tag, std::uint32_t root);
    // Adds a new tag in place: its pages and a new tag directory are written after the end of
    // the file and synced, then the directory root is switched with one 4-byte write, so a
    // crash leaves the old directory intact. Needs a write section; reloads the tag list.
    void appendTag(TagDef& def);
    void announceReplacement() override;
    // The same in a file opened by name, which need not be readable as a bag (one replaced for its
    // damage): the mark and the counter where every bag keeps them.
    static void announceReplacementOf(File& f);

protected:
    void decode(const std::uint8_t* raw, Page& p, Tag& tag) override;
    void encode(const Page& p, std::uint8_t* raw) override;
    std::uint32_t readCounter() override;
    void writeCounter(std::uint32_t value) override;
    void reload() override;
    void forgetTags() override;

private:
    void readDirectory(std::vector<std::unique_ptr<Tag>>& out);
    std::unique_ptr<CdxTag> m_dir;
};

} // namespace orbi::xbase
