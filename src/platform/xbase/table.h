#pragma once
// A DBF table with its memo file and orders: the engine behind "DBFCDX" and "DBFNTX".
//
// Positioning follows the classic drivers: records are numbered from 1, the position after the
// last record is the phantom record RecCount()+1 (EOF, blank fields), the controlling order
// (0 = natural order) decides what skip, top and bottom mean, and the global "hide deleted
// records" switch and the table's filter hide records from every movement except goTo().
//
// Shared handles derive the record count from the file size under the append lock, lock
// records, the file and the index files with byte-range locks at the classic offsets and
// re-read what another process may have changed. Record changes are kept in the record buffer
// until the record is left, committed or unlocked; commit() hands everything to the operating
// system (write(2)), closing does the same.
//
// A shared change takes every lock it needs (its record's, its intent's in the intent log, the
// memo file's, each index file's it changes) before it writes its first byte, and then writes
// without waiting, never without its intent; the waits of one call together last at most one
// bound (LockWaitScope). A write that ends with an error has
// changed nothing, on a shared handle as on an exclusive one: what the change wrote before the
// refused write is taken back byte for byte (the record, its memo texts, every index file), an
// append keeps only its reserved record, deleted and in no order (check() accepts it), and
// nothing of the change is pending for another handle to finish. Only where the put back is
// refused as well (a file that refuses every write from then on) the change is left to the next
// writer of the record or opener of the table, as its intent (shared handles), as an index file's
// mark of a change in progress, or whole; the log says so. The values stay in the record buffer:
// an explicit commit() writes them again (after what was left pending is finished), any other
// write of the buffer (a move, an append, unlock(), close()) drops them, so that the program's way
// on after the error neither waits once more nor writes what the error said was not written. A
// write into a file another process cut (its bytes past the file's end) is never made: it is the
// corruption error naming the file, and the values stay for the commit once the bytes are back;
// an append whose place the cut took is gone, as the next commit() says too.
//
// A shared change that moves keys in several index files updates them side by side, each under
// its own lock on one of the handle's worker threads (workers.h); the handle is still used from
// one thread at a time.
#include "platform/xbase/dbf.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/index.h"
#include "platform/xbase/intent.h"
#include "platform/xbase/mapped.h"
#include "platform/xbase/workers.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orbi::xbase {

class MemoFile;

struct OpenOptions {
    bool shared = true;
    bool readOnly = false;
    Driver driver = Driver::DBFCDX;
    bool openProductionIndex = true; // the CDX of the table's own name, when the header says so
    // A shared handle finishes what a writer that stopped left half made (its pending change, an
    // index it was changing) before it reads on, so that no read sees it; a read-only handle does
    // it through a writable handle of its own. Opening the table and its index files removes what
    // stopped index builds left beside them. Off: the files are read as they are, and check()
    // reports what is left unfinished (a look at the files that changes nothing).
    bool repairLeftovers = true;
};

struct OrderInfo {
    int number = 0; // 1-based
    QString name;
    QString bagPath; // host path of the index file
    QString keyExpr;
    QString forExpr;
    bool unique = false;
    bool descending = false;
    char keyType = 'C';
    int keyLen = 0;
};

enum class DeletedRecords { FollowSetting, Include, Exclude };

struct CopyOptions {
    // 0 = all records from the top; n = the next n records from the current one
    std::uint32_t next = 0;
    DeletedRecords deleted = DeletedRecords::FollowSetting;
};

class Table {
public:
    // Opens a table (host path; ".DBF" is added when the name has no extension). Throws Error:
    // EG_OPEN when a file cannot be opened or the share mode is refused, EG_CORRUPTION for a
    // damaged file.
    static std::unique_ptr<Table> open(const QString& path, const OpenOptions& options = {});
    // Creates a table and, with memo fields, its memo file (FPT for DBFCDX, DBT for DBFNTX).
    // An existing table of that name is replaced (its production index is removed).
    static void create(const QString& path, const Structure& structure, Driver driver);
    // The structure of a table file without opening it for use.
    static Structure readStructure(const QString& path);

    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    void close();
    const QString& path() const { return m_path; }
    Driver driver() const { return m_driver; }
    bool isShared() const { return m_shared; }
    bool isReadOnly() const { return m_readOnly; }
    const DbfHeader& header() const { return m_hdr; }

    // ---- structure ----
    Structure structure() const { return structureOf(m_hdr); }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    int fieldIndex(QStringView name) const; // 0-based, -1 when missing
    QString fieldName(int index) const;
    const FieldInfo& field(int index) const
    {
        if (index < 0 || index >= static_cast<int>(m_fields.size()))
            throwNoField(index);
        return m_fields[static_cast<std::size_t>(index)];
    }

    // ---- position ----
    std::uint32_t recNo() const { return m_recno; }
    std::uint32_t recCount();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool found() const { return m_found; }
    void goTop();
    void goBottom();
    void goTo(std::uint32_t recno);
    void skip(std::int64_t n = 1);

    // ---- fields ----
    // C -> QString (blank-padded), N/F -> double, D -> QDate (null when blank), L -> bool,
    // M -> QString, I -> int, others -> QString of the raw bytes.
    QVariant fieldGet(int index);
    QVariant fieldGet(QStringView name);
    QString fieldString(int index); // C and M as text, others as their stored text
    // Raw bytes of a field in the current record (no memo lookup).
    QByteArrayView fieldRaw(int index);
    // Writes into the current record; throws EG_DATATYPE / EG_DATAWIDTH for values that do not
    // fit, EG_UNLOCKED on a shared record that is not locked, EG_READONLY.
    void fieldPut(int index, const QVariant& value);
    void fieldPut(QStringView name, const QVariant& value);
    QByteArray memoRaw(int index); // memo bytes as stored
    // Writes a field's bytes as fieldRaw read them into the current record (a change put back);
    // not for a memo field, whose text goes back with fieldPut. EG_DATAWIDTH for bytes that are
    // not the field's width.
    void fieldPutRaw(int index, QByteArrayView bytes);

    bool deleted();
    void deleteRecord();
    void recall();
    void blankRecord(); // every field blank
    // Appends a blank record and makes it current (locked in shared mode).
    void append(bool releaseLocks = true);
    // Writes the record buffer's change (again, after one that failed) and hands every change to
    // the operating system.
    void commit();
    // Re-reads the current record, dropping changes not yet written.
    void refresh();

    // ---- locks ----
    [[nodiscard]] bool lockRecord(std::uint32_t recno = 0, bool releaseOthers = true); // 0 = current
    [[nodiscard]] bool lockFile();
    void unlock(); // writes pending changes, releases every lock
    void unlockRecord(std::uint32_t recno);
    bool isLocked(std::uint32_t recno) const;
    bool fileLocked() const { return m_fileLocked; }
    std::vector<std::uint32_t> lockedRecords() const { return m_locks; }

    // ---- orders ----
    int orderCount() const { return static_cast<int>(m_orders.size()); }
    int order() const { return m_order; } // 0 = natural order
    // Selects an order (0 = natural). The record position is kept. Throws EG_NOORDER.
    void setOrder(int number);
    void setOrder(const QString& name);
    int orderNumber(const QString& name) const; // 0 when missing
    OrderInfo orderInfo(int number) const;
    // Grows whenever the keys of an order's index file may have changed: a write through this
    // handle, or another process's change, which the handle takes in at its next read of the
    // file (a seek or a step in one of its orders). What a caller keeps of an order holds as
    // long as this stays the same.
    std::uint64_t orderVersion(int number) const;
    // Creates an order and makes it the controlling one. CDX: tag in the bag (empty = the
    // production CDX; an existing tag of that name is rebuilt). NTX: the bag is the index file
    // (empty = tag name); an existing file is replaced.
    void createOrder(const QString& tag, const QString& bag, const QString& keyExpr, const QString& forExpr = {},
                     bool unique = false, bool descending = false);
    // Deletes an order. Its NTX, or the CDX whose last order it is, is removed (under its lock):
    // every handle that has the file open writes it no more, and one made later under its name is
    // a new file to them.
    void deleteOrder(const QString& tag);
    // Opens another index file (NTX, or a further CDX); its orders are numbered after the
    // existing ones. The index files added right after open(), with no other call of the engine
    // on the thread in between, are part of the open: it waits one bound in all.
    void addIndex(const QString& bagPath);
    void closeIndexes(); // all but the production CDX
    void reindex(); // rebuilds every open index file beside and renames it into place

    // Seeks a key in the controlling order. Text keys shorter than the key length match as a
    // prefix unless exact is set; soft leaves the table on the next greater key when there
    // is no match (else at EOF); last finds the last of equal keys.
    bool seek(const QVariant& key, bool soft = false, bool last = false, bool exact = false);
    // An expression (compiled against this table's fields) on the current record.
    bool matches(const Expression& condition);
    QVariant evaluate(const Expression& expr);

    // The key of the current record in an order (bytes as stored), for tests and tools.
    QByteArray currentKey(int order);

    // ---- filters and the deleted switch ----
    void setFilter(const QString& expr);
    void clearFilter();
    QString filter() const { return m_filterText; }
    static void setHideDeleted(bool hide);
    static bool hideDeleted();

    // ---- whole-table operations ----
    void pack(); // exclusive: drops deleted records (rewrite beside + rename), rebuilds orders
    void zap(); // exclusive: removes every record
    // Writes the visible records (see CopyOptions) to a new table of the same structure.
    void copyTo(const QString& path, const CopyOptions& options = {});
    // Appends the records of another table, fields matched by name, deleted flags carried;
    // returns the number of records appended. Honours the hide-deleted switch on the source.
    std::uint32_t appendFrom(const QString& sourcePath, Driver sourceDriver);
    // The same from a table that is open already (another handle, which may hold the source
    // exclusively); deleted records are left out or carried as `deleted` says.
    std::uint32_t appendFrom(Table& source, DeletedRecords deleted);
    // REPLACE ... WITH from another work area: copies fields of the source's current record into
    // this table's current record, given as pairs (this table's field index, the source's field
    // index). Bytes are taken as they stand where both definitions agree, other values are
    // converted (one that does not convert or fit leaves the field blank), memo texts are written
    // into this table's memo file. The record is written when it is left or committed.
    void replaceFrom(Table& source, const std::vector<std::pair<int, int>>& fields);

    // Verifies every order against the records and every memo reference; returns the first
    // fault ("" when everything is consistent).
    QString check();
    // Bytes after the counted records that hold no whole record (the zeros of a file that grew
    // while its data never reached the disk): no damage of the records, but named beside
    // check's verdict. Empty when the records end the file (with their end mark).
    QString tailOutsideCount();

    // Exclusive handles may defer writing appended records and index pages until commit();
    // bulk loops can switch the record read-ahead off or on.
    void setReadAhead(bool on) { m_readAheadOn = on; }

private:
    Table() = default;
    struct Lockscheme {
        std::uint64_t appendOff = 0;
        std::uint64_t fileOff = 0;
        std::uint64_t fileLen = 0;
        bool descendingRecords = false; // FoxPro: record n at base - n
        std::uint64_t recBase = 0;
        bool byOffset = false; // FoxPro without CDX: base + record offset
    };

    void openFiles(const QString& path, const OpenOptions& o);
    void openBag(const QString& path, bool production);
    void adoptBag(IndexFile& bag);
    void compileTag(Tag& t);
    void rebuildOrderList();
    std::uint64_t recordOffset(std::uint32_t recno) const
    {
        return m_hdr.headerLen + static_cast<std::uint64_t>(recno - 1) * m_hdr.recordLen;
    }
    std::uint32_t countFromSize(); // the records the file has room for
    std::uint32_t wholeCount();
    void refreshCount();
    void loadRecord();
    void loadCurrent();
    void readRecordBytes(std::uint32_t recno, std::uint8_t* out);
    // Writes the change in the record buffer. One that failed before is written again only when
    // retryFailed is set (an explicit commit), else dropped. Inline: every move asks.
    void flushRecord(bool retryFailed = false)
    {
        if (m_dirty || m_lostAppend)
            writeBuffer(retryFailed);
    }
    void writeBuffer(bool retryFailed);
    void commitChanges(bool retryFailed);
    void writeRecordAndKeys(std::uint32_t recno, bool isNew);
    // ---- a change that takes its locks first (table.cpp) ----
    // The locks of the files a change writes, taken before its first byte and let go after its
    // last: the memo file's, then the index files' in the order of their identity (the same in
    // every process). Taking them fails as a whole: those taken are let go again.
    class ChangeLocks {
    public:
        ChangeLocks() = default;
        ~ChangeLocks() { release(); }
        ChangeLocks(const ChangeLocks&) = delete;
        ChangeLocks& operator=(const ChangeLocks&) = delete;
        void take(MemoFile* memo, std::vector<IndexFile*>& bags);
        void release() noexcept;
        const std::vector<IndexFile*>& bags() const { return m_bags; }
        MemoFile* memo() const { return m_memo; }

    private:
        void releaseBags() noexcept;
        MemoFile* m_memo = nullptr;
        std::vector<IndexFile*> m_bags;
    };
    std::vector<IndexFile*> m_changeBags; // the index files the change in hand moves keys in
    // The change in the buffer ended with an error and wrote nothing (see the top of the file);
    // a value put into it since makes it a change as any other again.
    bool m_changeFailed = false;
    // The appended record in the buffer is the reservation of an append that failed, marked
    // deleted in the file (its blank is the deleted blank).
    bool m_reservationMarked = false;
    // Such a reservation whose change was dropped, while this handle holds its lock: the next
    // append takes it instead of reserving another record.
    std::uint32_t m_failedReservation = 0;
    std::vector<std::uint8_t> m_deletedBlank; // '*' and blanks
    // The record of a rollback that failed, left to the next writer of the record (as its intent).
    std::uint32_t m_rollbackLeft = 0;
    // An append whose record's place another process cut away: the change was dropped with the
    // error, and the next explicit commit() says again that it is not written (a move, an append
    // or a new value forget it).
    std::uint32_t m_lostAppend = 0;
    // ---- an exclusive handle's change (table.cpp) ----
    // Alone with the files, an exclusive handle waits for nothing and has no intent. A change of
    // the record alone that a move writes joins the write-behind run, which keeps it through a
    // refusal for the next flush. Any other change (one that moves keys, brings memo texts, or is
    // written by a commit) is written at once, its parts in order (the runs of earlier changes,
    // the memo texts, the record, its keys) and can be taken back up to the end of the call that
    // writes it (a commit: the header and the index counters as well): what each file held before
    // it is kept here until then.
    struct AloneChange {
        bool open = false;
        std::uint32_t recno = 0;
        bool isNew = false;
        std::uint64_t endBefore = 0; // a new record: the file's end before it
        std::vector<std::uint8_t> under; // and the bytes it wrote over there (the end mark)
        std::vector<std::uint8_t> before; // the record in place as it was
        bool memo = false; // the memo file's change is open
        std::vector<std::pair<int, QByteArray>> memoTexts; // written by it, for a retry
        std::vector<std::uint8_t> memoRefs;
        std::vector<IndexFile*> bags;
    };
    AloneChange m_alone;
    // Where the record this handle appended last ends, with its end mark (0: not known): the next
    // append's place, the end of the file, without asking the file (an append after an append).
    std::uint64_t m_aloneEnd = 0;
    bool m_committing = false; // flushRecord inside commitChanges: the change stays open
    void writeAlone(std::uint32_t recno, bool isNew, const std::uint8_t* oldRec);
    void writeTextsAlone(std::uint32_t recno, bool isNew);
    void commitAlone(bool retryFailed);
    void flushCompanions();
    // Takes back what the open change wrote; false where a part could not be (the change is then
    // in the files, whole as far as they hold together, and said in the log).
    bool takeBackAlone();
    void endAlone() noexcept;
    // The memo fields of the record buffer as they were before its texts were written (they go
    // back where the change fails, so that a retry writes the texts again).
    void keepMemoRefs();
    void restoreMemoRefs();
    void undoMemoTexts(std::uint32_t recno);
    // Memo texts of the change in the buffer, by field: written with the record (a shared
    // handle's under the locks of the change), and read from here until then.
    std::vector<std::pair<int, QByteArray>> m_memoTexts;
    std::vector<std::uint8_t> m_memoRefs; // their fields as they were while the change is written
    const QByteArray* pendingMemo(int field) const;
    // A field of a record read already, other than a memo, is in the handle's buffer: reading it
    // takes no lock, and the bound of an operation's waits is set up only for a read that may
    // wait (a walk through a table reads several fields per record).
    bool readsOnlyBuffer(const FieldInfo& f) const { return m_recValid && !f.isMemo() && f.type != 'B'; }
    [[noreturn]] void throwNoField(int index) const;
    bool deferMemo(const FieldInfo& f, const std::uint8_t* rec, const QByteArray& text);
    void putMemoRef(const FieldInfo& f, std::uint8_t* rec, std::uint32_t block);
    void writeMemoTexts();
    void prepareIntent();
    void keepFailedChange(bool isNew);
    void dropChange();
    bool rollBack(bool isNew, IntentLog* log, const ChangeLocks& locks);
    void unreferencedMemoBack(std::uint32_t recno);
    void putBackKeys(IndexFile& bag, const std::uint8_t* before, std::uint32_t recno);
    std::vector<IndexFile*>& planIndexes(const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew);
    void writeHeader(bool force = false);
    void writeHeaderCount(std::uint32_t count);
    void setPhantom();
    void setRecord(std::uint32_t recno);
    void requireWritable();
    void requireLocked();
    void prepareChange();
    // A record deleted and otherwise blank: what an append that failed leaves (see check()).
    bool deletedBlank(const std::uint8_t* rec) const;
    bool visible();
    void makeKey(Tag& t, const std::uint8_t* rec, std::uint32_t recno, std::uint8_t* out);
    bool inOrder(Tag& t, const std::uint8_t* rec, std::uint32_t recno);
    void refillUnique(Tag& t, const std::uint8_t* key, std::uint32_t except, const std::uint8_t* exceptNewKey);
    void updateIndexes(const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew);
    // what a change does to the keys of one bag: old and new key and membership per tag
    struct BagChange {
        std::vector<std::uint8_t> keys; // old and new key per tag, kMaxKeyLen each
        std::vector<std::uint8_t> flags; // per tag: 1 was in the order, 2 is in it, 0 unchanged
        bool careful = false; // the bag was rebuilt meanwhile: nothing is taken for granted
        bool any = false;
        std::uint64_t seen = 0; // the bag's version the keys were worked out on
        bool again = false; // left by a worker to the owner
        std::exception_ptr error;
    };
    std::vector<BagChange> m_bagChanges;
    bool planBag(std::size_t b, const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew);
    bool bagChanges(IndexFile& bag, BagChange& c, const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew);
    void updateBag(IndexFile& bag, BagChange& c, const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew);
    void changeBag(IndexFile& bag, BagChange& c, const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew);
    std::vector<IndexFile*> m_openBags; // updateApart's write sections
    void updateTogether(const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew);
    void updateApart(const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew);
    Gauge m_gauge; // side by side or one after the other, whichever is faster here
    static const int kMaxWorkers; // none on a machine with one core
    std::unique_ptr<Workers> m_workers;
    bool m_workersRefused = false;
    void dropWorkers();
    bool haveWorkers(int bags);
    Tag* activeTag() const { return m_order > 0 ? m_orders[static_cast<std::size_t>(m_order - 1)] : nullptr; }
    bool syncCursor(Tag& t, bool& exact);
    void readOrder(const std::function<void(Tag&)>& step); // on the controlling order
    bool seekIn(Tag& t, const std::uint8_t* target, int len, bool soft, bool last);
    bool stepOrder(Tag& t, bool forward);
    bool stepBackVisible(Tag& t);
    void skipOrdered(std::int64_t n);
    void skipInOrder(Tag& t, std::int64_t n);
    void skipNatural(std::int64_t n);
    void settleForward();
    void settleBackward();
    std::uint64_t recLockOffset(std::uint32_t recno) const;
    bool lockAppend();
    void unlockAppend();
    void releaseLocks();
    // ---- replacing index files (table_orders.cpp) ----
    // A complete index file built beside the one it is to replace (target), under a temporary
    // name that is locked until it is put in place (so that nobody takes it for what a stopped
    // build left), and removed again where it is not.
    struct BuiltBag {
        QString target;
        QString temp;
        File file;
        BuiltBag() = default;
        ~BuiltBag() { discard(); }
        BuiltBag(const BuiltBag&) = delete;
        BuiltBag& operator=(const BuiltBag&) = delete;
        void discard() noexcept;
        void putInPlace(); // renamed over the target
        void inPlace() noexcept; // put in place by another (see Replacement)
    };
    // sync: the file reaches the disk before it is put in place (else only with a hard commit)
    void writeBag(BuiltBag& out, const std::vector<TagDef*>& defs, const QString& targetPath, bool cdx, bool sync = false);
    // Builds a file beside targetPath and puts it in place; bag: the file there, whose write lock
    // the caller holds, told of its replacement first.
    void buildBag(IndexFile* bag, const std::vector<TagDef*>& defs, const QString& targetPath, bool cdx);
    // The write locks of the index files a rebuild replaces (IndexFile::lockForRebuild), taken
    // before it reads what it builds from, in the order ChangeLocks takes a change's, and kept
    // until the new files are in place. A file this handle has not open (one that cannot be read,
    // or no order's here) is locked by name, at the offset its format's writers lock, on the file
    // in place. Taking them fails as a whole.
    class RebuildLocks {
    public:
        RebuildLocks() = default;
        ~RebuildLocks() { release(); }
        RebuildLocks(const RebuildLocks&) = delete;
        RebuildLocks& operator=(const RebuildLocks&) = delete;
        void take(std::vector<IndexFile*> bags);
        void takeByName(const QString& path, bool cdx);
        // Tells the handles of the old file, under its lock, that it is replaced, then puts the
        // new one in place. bag: one of those taken; null: the one taken by name (if any).
        void replace(IndexFile* bag, BuiltBag& built);
        void release() noexcept;

    private:
        std::vector<IndexFile*> m_bags;
        File m_byName;
        bool m_byNameCdx = false;
    };
    // A new file of the orders defs built beside targetPath and put in place of the old one,
    // whose lock is among those taken (bag: the file open here; null: the one taken by name).
    void replaceBag(RebuildLocks& locks, IndexFile* bag, std::vector<TagDef>& defs, const QString& targetPath, bool cdx);
    std::vector<IndexFile*> openBags() const;
    // Every index file built anew from the records beside its place, under the locks taken
    // (reindex, pack, zap); none where a file has no order left.
    std::vector<std::unique_ptr<BuiltBag>> buildBagsBeside(bool sync);
    // Puts the files built beside in place together (see Replacement): the table's own ones that
    // `files` holds first (pack, zap: the table, then its memo), then the index files. Each old
    // index file is marked first (IndexFile::markReplacement), so that a process that stops on
    // the way leaves it to be rebuilt from the table in place. Where the system refuses a step,
    // the files go back and the marks are taken back; where the way back is refused as well,
    // the files that stayed new stay, with the old index files marked whose table is no longer
    // theirs (the log says so), and the error is thrown either way.
    void placeTogether(Replacement& files, std::vector<std::unique_ptr<BuiltBag>>& built);
    // This handle's index files, opened again after their replacement (under the locks, which
    // go first).
    void reopenBags(RebuildLocks& locks, const std::vector<std::unique_ptr<BuiltBag>>& built);
    TagDef defFromTag(Tag& t, bool evaluate);
    void evaluateKeys(TagDef& def, const Expression& key, const Expression* cond, std::size_t budget = KeySorter::kDefaultBudget);
    QString bagPathFor(const QString& bag, const QString& tag) const;
    void setProductionFlag(bool on);
    // Writes the table anew beside and renames it into place (pack, zap), then builds every index
    // file anew from it.
    void rewriteTable(const std::function<void(File&, std::uint32_t&)>& body, bool recreateMemo);
    QVariant valueOf(const FieldInfo& f, const std::uint8_t* rec);
    void putValue(const FieldInfo& f, std::uint8_t* rec, const QVariant& value, MemoFile* memo);
    void copyRecordsTo(Table& dst, const CopyOptions& options);
    void copyFieldValue(const FieldInfo& d, Table& src, const FieldInfo& sf, const std::uint8_t* srec);
    void scanRecords(const std::function<void(std::uint32_t, const std::uint8_t*)>& fn);
    template <typename F>
    void forEachRecord(F&& fn); // scanRecords without the indirect call (table_orders.cpp)
    template <typename F>
    void forEachStored(F&& fn); // every record as the file (and a private view) holds it
    QString checkOrder(Tag& t);

    QString m_path; // host path of the .DBF
    Driver m_driver = Driver::DBFCDX;
    bool m_shared = true;
    bool m_readOnly = false;
    File m_dbf;
    // shared handles: the header and the first records, mapped (m_hdrMap: writable)
    static constexpr std::uint64_t kMappedRecords = 12u << 20;
    std::uint8_t* m_map = nullptr;
    std::uint8_t* m_hdrMap = nullptr;
    std::uint64_t m_mapEnd = 0; // the mapping is used below this offset (inside the file)
    Mapping m_mapping; // m_map's
    void mapHeader();
    void unmapHeader();
    // shared writers: a window at the records they append beyond the mapping above, so that the
    // contents of a new record are a copy instead of a write call
    static constexpr std::uint64_t kAppendWindow = 256u << 10;
    std::uint8_t* m_appendMap = nullptr;
    std::uint64_t m_appendMapOff = 0;
    Mapping m_appendMapping;
    void unmapAppendWindow();
    void writeRecordRaw(std::uint32_t recno, const std::uint8_t* rec, bool appended = false);
    // a new record's place at the end of a file that may be cut under the writer
    bool mappedByteAt(std::uint64_t off, std::uint8_t& b);
    bool mappedReaches(std::uint64_t end);
    std::uint64_t sizeSeen();
    bool wholeAt(std::uint32_t recno, std::uint32_t* tail = nullptr);
    bool reachesPast(std::uint32_t recno);
    bool wholeThroughPage(std::uint32_t last, std::uint32_t tailBefore);
    std::uint64_t m_endSeen = 0; // the file's end as countFromSize() last saw it
    std::uint32_t m_tailBefore = 0; // where the record before a new one ends in a byte other than zero, seen before the write
    void requireWholeBefore(std::uint32_t recno, bool afterWrite = false);
    void undoWritePastCut(std::uint32_t recno, std::uint64_t wroteEnd);
    DbfHeader m_hdr;
    std::vector<FieldInfo> m_fields; // visible fields
    std::unique_ptr<MemoFile> m_memo;
    std::vector<std::unique_ptr<IndexFile>> m_bags;
    std::shared_ptr<IndexFile::CacheShare> m_cacheShare;
    std::vector<Tag*> m_orders;
    IndexFile* m_production = nullptr;
    Lockscheme m_scheme;
    Tag* m_cursorTag = nullptr;
    DeletedRecords m_deletedOverride = DeletedRecords::FollowSetting;

    std::uint32_t m_count = 0; // record count as last known
    bool m_headerDirty = false;
    std::uint32_t m_recno = 1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_found = false;
    std::vector<std::uint8_t> m_rec;
    std::vector<std::uint8_t> m_orig; // the record as read, while it has unwritten changes
    bool m_recValid = false;
    bool m_dirty = false;
    bool m_newRecord = false;

    // read-ahead of consecutive records (exclusive handles)
    bool m_readAheadOn = true;
    std::vector<std::uint8_t> m_block;
    std::uint32_t m_blockFirst = 0;
    std::uint32_t m_blockCount = 0;

    int m_order = 0;
    Cursor m_cursor;
    std::vector<std::uint8_t> m_keyBuf;
    std::vector<std::uint8_t> m_keyBuf2;
    std::vector<std::uint8_t> m_appendBuf;

    Expression m_filter;
    QString m_filterText;

    std::vector<std::uint32_t> m_locks;
    bool m_fileLocked = false;

    // ---- crash consistency of shared writes (table_intents.cpp) ----
    // Shared writers record each change in the intent log before making it; see intent.h.
    std::unique_ptr<IntentLog> m_intents;
    std::uint64_t m_tableId = 0; // inode of the .DBF: an intent of another copy is not applied
    std::uint64_t m_tableDev = 0;
    QByteArray m_bagList; // the index files, as intents name them
    QByteArray m_bagIds; // and which files they are (see IntentLog::BagId)
    bool m_bagListValid = false;
    std::vector<std::uint8_t> m_blank; // a blank record
    std::vector<std::uint32_t> m_unfinished; // intents this handle failed to finish (not retried)
    // intents left pending for a lock another workstation holds: tried again only by a call
    // that needs their record (see finishPending)
    std::vector<std::uint32_t> m_lockedOut;
    // Generations of the index files when the current record was appended or last written: a file
    // rebuilt since may already hold the record's keys (or a blank record's).
    using Generations = std::vector<std::pair<const IndexFile*, std::uint64_t>>;
    Generations m_appendGens;
    Generations m_writeGens;
    void snapshotGenerations(Generations& g) const;
    static bool rebuiltSince(const IndexFile& bag, const Generations& g);
    void openIntents();
    const QByteArray& bagList();
    const QByteArray& bagIds();
    // Finishes pending intents of writers that are gone: those for recno (0: all), whose record
    // lock this handle holds (one that waits for a lock another workstation holds ends the call
    // with the lock error), and, when lingering is set, those that have been pending for a
    // while and whose record can be locked (force: without waiting for a while). A change is
    // finished whole or left pending as it was.
    void finishPending(std::uint32_t recno);
    void finishLingering(bool force);
    // needed: the caller is about to change the record (holds its lock for that); a lock error
    // that leaves the change pending is the caller's then
    // own: the intent this handle left for a change that failed (see m_rollbackLeft), finished
    // before the change is written again: its error is the caller's, and it is tried again later
    void finishPendingIntent(const IntentLog::Pending& p, bool needed = false, bool own = false);
    void finishOwnLeft(std::uint32_t recno);
    void finishUnderLock(const IntentLog::Pending& p);
    void applyIntent(const QByteArray& before, const QByteArray& after, bool appended, std::uint32_t recno, const QByteArray& bags,
                     const QString& who);
    // Whether a pending intent is that of an append whose writer stopped before it wrote the
    // record's values, cur being the record as it stands (blank, or deleted blank).
    bool unfilledReservation(bool appended, const QByteArray& after, const std::uint8_t* cur) const;
    // The same in a copy of the table, for an intent of another copy's writer: an appended record
    // none of whose values the copy holds.
    bool unfilledInCopy(const IntentLog::Body& b, const std::uint8_t* cur) const;
    // The intent of a writer that worked on another copy of the table (a folder copied or put back
    // while writers ran). The index files it names are told apart by identity: those it recorded
    // (and any whose way back leads to another table) belong to the original or to another table,
    // whose own openers finish the change, and are never written here; the copy's own copies of
    // them get the change, each once, as this or a later handle opens them. A copy whose way back
    // leads to no table (its folder renamed) may be either: it waits, and the change with it. True
    // when none of them waits for it any more (the intent can go).
    bool applyForeignIntent(const IntentLog::Pending& p, const IntentLog::Body& b);
    // Whose change an intent is. Of another table file it may still be this table's: the file
    // given a new inode in place (a sync tool, a restore of one file) while the index files stayed.
    // Undecided: it is kept pending, never applied nor dropped.
    enum class Whose { Ours, Copy, Undecided };
    Whose whoseChange(const IntentLog::Body& b) const;
    // Where the way back an intent recorded for an index file leads from that file: to this table,
    // to another file, or to none.
    enum class Back { Here, Elsewhere, Nowhere };
    Back wayBack(const QString& indexPath, const QByteArray& back) const;
    // Whether the file at path, which an intent of another copy names, is this copy's own copy
    // of it (Here), the original's or another table's (Elsewhere), or a copy whose way back leads
    // to no table, so that whose it is cannot be told (Nowhere; see applyForeignIntent).
    Back ownCopy(const QString& path, const QString& name, const IntentLog::Body& b, std::size_t i) const;
    // Intents of another copy left pending for index files of this copy not opened yet: looked at
    // again when this handle opens an index file (addIndex).
    std::vector<std::uint32_t> m_foreignLeft;
    void finishOthersAndLeaveLog();
    void finishForeignLeft();
    // The files such intents showed to be another table's: no repair of this handle writes them.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_notOurs;
    bool notOurs(const IndexFile& bag) const;
    bool m_skipForeign = false; // the writer of a read-only handle's repair: never another copy's changes
    // Mends the files `mend` for the record as it stands, or rebuilds the files `rebuild` when the
    // record is neither what the change began from nor what it wrote; returns what it did, for
    // the log.
    QString mendForeign(const std::vector<IndexFile*>& mend, const std::vector<IndexFile*>& rebuild, const std::uint8_t* before,
                        const std::uint8_t* after, std::uint32_t recno);
    // The index files an intent of this table names that this handle has not open, opened for
    // the repair of its writer's change.
    std::vector<std::unique_ptr<IndexFile>> openWriterBags(const QByteArray& bags);
    // Makes the entries of record recno in every order of bag those of `target`: a key one of the
    // `stale` records gives (null: none) is taken out where it differs from target's, target's
    // key put in where it is missing. Returns the entries changed.
    int mendEntries(IndexFile& bag, const std::uint8_t* const (&stale)[2], const std::uint8_t* target, std::uint32_t recno);
    // A header that counts fewer records than the file holds: a shared writer stopped between
    // its new record and the header (it writes them in that order). Whoever finishes or drops a
    // change of a writer that stopped, and an exclusive open, settles it: the records get their
    // keys in the orders open here, the header their count, so that every opener (and every
    // other engine) counts the same.
    void settleCount();
    bool m_appendHeld = false; // append() holds the append lock
    // an exclusive handle's records that the header did not count when it was opened: an index
    // file added later (NTX) gets their keys too
    std::uint32_t m_settledFrom = 0;
    std::uint32_t m_settledTo = 0;
    void rebuildInterrupted(IndexFile& bag, const char* why = "a writer stopped in the middle of changing this index");
    QString pendingIntentFault();

    // Reads after writers that stopped: every navigation and every fresh look at the current
    // record first looks for a pending change whose writer is gone (a few loads from the mapped
    // log) and finishes it; index files marked busy by a writer that is gone are repaired when
    // their lock is taken (index.h).
    bool m_repairLeftovers = true;
    // what a handle looks for: a shared one the others' pending changes, a read-only one also a
    // private copy to make or to leave (an exclusive writer, alone with the files, nothing)
    bool m_watchStopped = false;
    std::int64_t m_intentsRetryAt = 0; // a handle without the log looks for it again from then on
    void settle()
    {
        if (m_watchStopped
            && (m_wantPrivate || m_private || (m_shared && (m_intents ? m_intents->anyPendingOthers() : intentsDue()))))
            settleStopped();
    }
    bool intentsDue();
    void settleStopped();
    void openReaderLog();
    std::vector<IntentLog::Pending> stoppedIntents();
    // Repairs through a writable handle of its own, for a read-only one: the pending changes of
    // writers that are gone (bag empty), or the index file bag marked busy by one. False when
    // the table's files cannot be written here.
    // left: the pending changes its writer left as they were (they wait for a lock)
    bool repairAside(const QString& bag, std::vector<std::uint32_t>* left = nullptr);
    bool m_asideRefused = false; // the files cannot be written here (or the handle is exclusive)
    // Where the repair cannot be made (a read-only handle of files it may not write), the handle
    // reads a private repaired copy for as long as what the writer left stays as it is: the
    // records as the stopped changes write them, and the index files rebuilt from the table with
    // them, in temporary files removed at once.
    struct PrivateView {
        std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> records;
        // reservations whose writer never filled them: read deleted (in records), and in no order
        std::vector<std::uint32_t> unfilled;
        std::vector<IntentLog::Pending> intents; // the stopped changes it stands for
        std::vector<std::size_t> positions; // in m_bags, of the copies
        std::vector<std::unique_ptr<IndexFile>> real; // the files in place, set aside
        std::vector<std::uint32_t> counters; // their counters when the copies were made
    };
    std::unique_ptr<PrivateView> m_private;
    bool m_wantPrivate = false; // an index needs the repair this handle cannot have made
    bool m_privateFailed = false; // told once that not even a copy could be made
    // What the files were like when a copy could not be made: it is not tried again (each try
    // reads the whole table) until they change; meanwhile the handle reads them as they are.
    std::vector<std::uint64_t> m_privateFailedFor;
    std::vector<std::uint64_t> filesState(const std::vector<IntentLog::Pending>& stopped);
    bool m_privateTold = false;
    void buildPrivateView(const std::vector<IntentLog::Pending>& stopped);
    std::unique_ptr<IndexFile> privateCopy(IndexFile& real);
    bool privateViewHolds();
    void dropPrivateView();
    void overlayRecords(std::uint32_t first, std::uint32_t n, std::uint8_t* block) const;

    // The program opens a table and then adds its index files (NTX) call by call: the waits of
    // them all are one operation's, within one bound (see addIndex). (At the end, away from the
    // members every record's step uses.)
    LockWaitCarry m_openWaits;
};

} // namespace orbi::xbase
