// Crash consistency of shared writes: every change of a shared handle is announced in the intent
// log before the record and its keys are written, and whoever finds the intent of a writer that
// stopped halfway finishes that change in every order (see intent.h for the log, index.h for
// index files left half written).
#include "platform/xbase/table.h"

#include "platform/xbase/cdx.h"
#include "platform/xbase/error.h"
#include "platform/xbase/intent.h"
#include "platform/xbase/memo.h"
#include "platform/xbase/ntx.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace orbi::xbase {

namespace {

QString canonicalPath(const QString& path)
{
    const QFileInfo fi(path);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}

// The folder the name of a file lies in as the kernel reaches it: through links, with ".." the
// parent of where a link leads, not the text before it (QFileInfo::absolutePath takes "link/.."
// away by its text). Names an intent records are resolved from it, and ways back lead to it.
QString physicalFolder(const QString& path)
{
    const QString c = QFileInfo(QFileInfo(path).path()).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(path).absolutePath() : c;
}

// The index files an intent names (see Table::bagList), relative to the writer's folder.
QStringList bagNames(const QByteArray& bags)
{
    QStringList names;
    for (qsizetype pos = 0; pos + 2 <= bags.size();) {
        const int len = static_cast<std::uint8_t>(bags[pos]) | (static_cast<std::uint8_t>(bags[pos + 1]) << 8);
        names << QString::fromUtf8(bags.mid(pos + 2, len));
        pos += 2 + len;
    }
    return names;
}

std::int64_t monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

void Table::openIntents()
{
    struct stat st;
    if (::fstat(m_dbf.fd(), &st) == 0) {
        m_tableId = static_cast<std::uint64_t>(st.st_ino);
        m_tableDev = static_cast<std::uint64_t>(st.st_dev);
    }
    m_blank.assign(m_hdr.recordLen, ' ');
    m_deletedBlank = m_blank;
    m_deletedBlank[0] = '*';
    m_skipForeign = m_skipForeign || m_readOnly; // a reader writes nothing for another copy's writer
    if (m_readOnly) {
        if (!m_repairLeftovers)
            return;
        if (m_shared) {
            openReaderLog();
            return;
        }
        // alone with the files and unable to write them: what a writer left is read from a copy
        m_asideRefused = true;
        m_intents = IntentLog::open(m_path, false, true);
        if (m_intents && m_intents->anyPendingOthers())
            m_wantPrivate = true;
        return;
    }
    if (m_shared) {
        m_intents = IntentLog::open(m_path, true, false);
        if (m_intents) {
            if (m_repairLeftovers)
                finishLingering(true);
            return;
        }
        static std::mutex told;
        static QSet<QString> toldAbout;
        const std::lock_guard<std::mutex> lock(told);
        if (!toldAbout.contains(m_path)) { // once per table: tables are opened often
            toldAbout.insert(m_path);
            logLine(QStringLiteral("%1: the intent log %2 cannot be kept; changes to the table are not protected against a crash of their "
                                   "writer")
                        .arg(m_path, IntentLog::pathFor(m_path)));
        }
        return;
    }
    // Opened exclusively: whoever left an intent has gone, and the log goes with the last one
    // (an intent of another copy stays in it for index files of this copy not opened yet).
    m_intents = IntentLog::open(m_path, false, false);
    if (!m_intents)
        return;
    finishOthersAndLeaveLog();
}

const QByteArray& Table::bagList()
{
    if (m_bagListValid)
        return m_bagList;
    m_bagList.clear();
    m_bagIds.clear();
    auto put = [](QByteArray& to, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(m_bagIds, m_tableDev, 8);
    // computed when the set of index files changes, not for each write; physically, as the
    // kernel reaches the files, so that a handle through a link to the folder finds the same
    const QString folder = physicalFolder(m_path);
    const QString table = folder + QLatin1Char('/') + QFileInfo(m_path).fileName();
    const QDir named(QFileInfo(m_path).absolutePath());
    for (const auto& b : m_bags) {
        struct stat st;
        std::memset(&st, 0, sizeof st);
        (void)::stat(QFile::encodeName(b->path()).constData(), &st);
        const QString at = canonicalPath(b->path());
        // the name as the program gave it, where it leads to the file from the folder
        QString rel = named.relativeFilePath(b->path());
        struct stat via;
        if (::stat(QFile::encodeName(folder + QLatin1Char('/') + rel).constData(), &via) != 0 || via.st_dev != st.st_dev || via.st_ino != st.st_ino)
            rel = QDir(folder).relativeFilePath(at);
        const QByteArray name = rel.toUtf8().left(0xFFFF);
        const char len[2] = {static_cast<char>(name.size() & 0xFF), static_cast<char>(name.size() >> 8)};
        m_bagList.append(len, 2).append(name);
        const QByteArray back = QDir(QFileInfo(at).absolutePath()).relativeFilePath(table).toUtf8();
        put(m_bagIds, static_cast<std::uint64_t>(st.st_dev), 8);
        put(m_bagIds, static_cast<std::uint64_t>(st.st_ino), 8);
        put(m_bagIds, 0, 4);
        put(m_bagIds, static_cast<std::uint64_t>(back.size()), 4);
        m_bagIds.append(back);
    }
    m_bagListValid = true;
    return m_bagList;
}

const QByteArray& Table::bagIds()
{
    bagList();
    return m_bagIds;
}

bool Table::notOurs(const IndexFile& bag) const
{
    if (m_notOurs.empty())
        return false;
    struct stat st;
    if (::stat(QFile::encodeName(bag.path()).constData(), &st) != 0)
        return false;
    const std::pair<std::uint64_t, std::uint64_t> id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return std::find(m_notOurs.begin(), m_notOurs.end(), id) != m_notOurs.end();
}

void Table::snapshotGenerations(Generations& g) const
{
    g.clear();
    for (const auto& b : m_bags)
        g.emplace_back(b.get(), b->generation());
}

bool Table::rebuiltSince(const IndexFile& bag, const Generations& g)
{
    for (const auto& [file, generation] : g)
        if (file == &bag)
            return generation != bag.generation();
    return true;
}

void Table::finishPending(std::uint32_t recno)
{
    if (!m_intents || m_readOnly)
        return;
    for (const IntentLog::Pending& p : m_intents->pendingOthers())
        if (recno == 0 || p.recno == recno)
            finishPendingIntent(p, true);
}

void Table::finishOwnLeft(std::uint32_t recno)
{
    if (!m_intents || m_readOnly)
        return;
    for (const IntentLog::Pending& p : m_intents->pendingOthers()) {
        if (p.recno != recno)
            continue;
        m_unfinished.erase(std::remove(m_unfinished.begin(), m_unfinished.end(), p.state), m_unfinished.end());
        finishPendingIntent(p, true, true);
    }
}

void Table::finishLingering(bool force)
{
    if (!m_intents || m_readOnly)
        return;
    const std::vector<IntentLog::Pending> pending = m_intents->pendingOthers();
    if (pending.empty())
        return;
    const std::int64_t now = monotonicMs();
    for (const IntentLog::Pending& p : pending) {
        if (!force && !m_intents->lingering(p, now))
            continue;
        finishUnderLock(p);
    }
}

// Finishes a pending intent under its record's lock, when this handle holds it or gets it at
// once: its writer holds that lock for as long as the intent is pending.
void Table::finishUnderLock(const IntentLog::Pending& p)
{
    if (m_fileLocked || std::find(m_locks.begin(), m_locks.end(), p.recno) != m_locks.end()) {
        finishPendingIntent(p);
        return;
    }
    const std::uint64_t off = recLockOffset(p.recno);
    if (!m_dbf.lockRange(off, 1, true, false))
        return;
    try {
        finishPendingIntent(p);
    } catch (...) {
        m_dbf.unlockRange(off, 1);
        throw;
    }
    m_dbf.unlockRange(off, 1);
}

void Table::finishPendingIntent(const IntentLog::Pending& p, bool needed, bool own)
{
    const auto lockedOut = std::find(m_lockedOut.begin(), m_lockedOut.end(), p.state);
    if (std::find(m_unfinished.begin(), m_unfinished.end(), p.state) != m_unfinished.end()
        || std::find(m_foreignLeft.begin(), m_foreignLeft.end(), p.state) != m_foreignLeft.end() || (lockedOut != m_lockedOut.end() && !needed))
        return;
    if (lockedOut != m_lockedOut.end())
        m_lockedOut.erase(lockedOut);
    IntentLog::Body b;
    if (!m_intents->takeOver(p, b)) {
        settleCount(); // an unreadable intent was dropped (of an append, maybe)
        return;
    }
    const auto rl = static_cast<qsizetype>(m_hdr.recordLen);
    const bool sameLength = (b.before.isEmpty() || b.before.size() == rl) && (b.after.isEmpty() || b.after.size() == rl);
    try {
        if (!sameLength)
            logLine(QStringLiteral("%1: an intent for record %2 that belongs to another copy of the table (of another record length) was dropped")
                        .arg(m_path)
                        .arg(b.recno));
        else if (const Whose whose = whoseChange(b); whose == Whose::Undecided) {
            logLine(QStringLiteral("%1: the change of record %2 by a writer that stopped is kept pending: the index files it names are the "
                                   "very files it changed, but they do not lead back to this table file, nor to another, so whose change "
                                   "it is cannot be told until they do")
                        .arg(m_path)
                        .arg(b.recno));
            m_foreignLeft.push_back(p.state);
            m_intents->giveBack(p);
            return;
        } else if (whose == Whose::Copy) {
            if (!applyForeignIntent(p, b)) { // (a reader's writer only learns from it)
                m_foreignLeft.push_back(p.state);
                m_intents->giveBack(p);
                if (!m_skipForeign)
                    settleCount();
                return;
            }
        } else
            applyIntent(b.before, b.after, (b.flags & IntentLog::Appended) != 0, b.recno, b.bags,
                        b.tableId == m_tableId ? QStringLiteral("a writer that stopped")
                                               : QStringLiteral("a writer that stopped (before the table file was replaced)"));
    } catch (const Error& e) {
        if (own) {
            m_intents->giveBack(p);
            throw; // the caller's change waits for it
        }
        logLine(QStringLiteral("%1: the change of record %2 by a writer that stopped could not be finished: %3").arg(m_path).arg(b.recno).arg(e.message()));
        m_intents->giveBack(p);
        if (e.genCode() == EG_LOCK) {
            // Left for a lock another workstation holds: tried again by a call that needs the
            // record, not by every read (each would wait). The record is not the caller's to
            // change meanwhile (it would be written over when the change is finished): the lock
            // error is the caller's then.
            m_lockedOut.push_back(p.state);
            if (needed)
                throw;
            return;
        }
        m_unfinished.push_back(p.state);
        return;
    }
    m_intents->finished(p);
    settleCount();
}

std::vector<std::unique_ptr<IndexFile>> Table::openWriterBags(const QByteArray& bags)
{
    std::vector<std::unique_ptr<IndexFile>> extra;
    const QDir dir(physicalFolder(m_path));
    for (const QString& name : bagNames(bags)) {
        const QString path = dir.filePath(name);
        const QString canon = canonicalPath(path);
        IndexFile* open = nullptr;
        for (const auto& b : m_bags)
            if (!open && canonicalPath(b->path()) == canon)
                open = b.get();
        for (const auto& b : extra)
            if (!open && canonicalPath(b->path()) == canon)
                open = b.get();
        if (open || !QFileInfo::exists(path))
            continue;
        try {
            std::unique_ptr<IndexFile> f;
            if (path.endsWith(QLatin1String(".CDX"), Qt::CaseInsensitive))
                f = std::make_unique<CdxFile>(path, false, m_shared);
            else
                f = std::make_unique<NtxFile>(path, false, m_shared);
            for (auto& t : f->tags())
                compileTag(*t);
            f->repair = [this](IndexFile& bag) { rebuildInterrupted(bag); };
            extra.push_back(std::move(f));
        } catch (const Error& e) {
            // a file another workstation holds now: the change waits for it (it is finished whole
            // or not at all); one that cannot be read is no longer the change's to mend
            if (e.genCode() == EG_LOCK)
                throw;
            logLine(QStringLiteral("%1: the index %2 the stopped writer kept cannot be repaired: %3").arg(m_path, path, e.message()));
        }
    }
    return extra;
}

int Table::mendEntries(IndexFile& bag, const std::uint8_t* const (&stale)[2], const std::uint8_t* target, std::uint32_t recno)
{
    int mended = 0;
    std::uint8_t keys[3][kMaxKeyLen];
    {
        IndexFile::Guard g(&bag, true);
        for (auto& tp : bag.tags()) {
            Tag& t = *tp;
            if (t.key.isNull())
                continue;
            const auto kl = static_cast<std::size_t>(t.keyLen);
            const std::uint8_t* recs[3] = {stale[0], stale[1], target};
            bool have[3];
            for (int i = 0; i < 3; ++i) {
                have[i] = recs[i] && inOrder(t, recs[i], recno);
                if (have[i])
                    makeKey(t, recs[i], recno, keys[i]);
            }
            for (int i = 0; i < 2; ++i) {
                if (!have[i] || (have[2] && std::memcmp(keys[i], keys[2], kl) == 0))
                    continue;
                if (t.remove(keys[i], recno)) {
                    ++mended;
                    if (t.unique)
                        refillUnique(t, keys[i], recno, have[2] ? keys[2] : nullptr);
                }
            }
            if (!have[2])
                continue;
            Cursor c;
            if (t.unique) {
                if (t.seek(c, SeekTarget{keys[2], t.keyLen, 0, SeekTarget::GePrefix}) && std::memcmp(c.key, keys[2], kl) == 0)
                    continue;
            } else if (t.locate(c, keys[2], recno)) {
                continue;
            }
            t.insert(keys[2], recno);
            ++mended;
        }
        bag.bumpVersion();
    }
    if (!m_shared)
        bag.flush();
    return mended;
}

// Makes record recno and its entries in every order what the change wanted: the record as
// `after` (or as it is, when the intent holds none), every order with the record's key of that
// record and without the keys it had before or has now. Each step may have been done already:
// whatever is there is taken out only when it is wrong and put in only when it is missing.
void Table::applyIntent(const QByteArray& before, const QByteArray& after, bool appended, std::uint32_t recno, const QByteArray& bags,
                        const QString& who)
{
    const std::size_t rl = m_hdr.recordLen;
    refreshCount();
    if (recno < 1 || recno > m_count) {
        logLine(QStringLiteral("%1: %2 had reserved record %3 but not written it; nothing to finish").arg(m_path, who).arg(recno));
        return;
    }
    m_dbf.flush();
    std::vector<std::uint8_t> cur(rl);
    readRecordBytes(recno, cur.data());
    const auto* old = reinterpret_cast<const std::uint8_t*>(before.constData());
    if (before.isEmpty())
        old = appended ? m_blank.data() : nullptr;
    // A reservation whose writer stopped before it wrote the record's values (its change was to
    // come): nobody filled the record, and it goes as an append that failed goes, deleted and in
    // no order. So does one whose failed change was being taken back to that (see rollBack).
    const bool unfilled = unfilledReservation(appended, after, cur.data())
        || (appended && after.size() == static_cast<qsizetype>(rl) && deletedBlank(reinterpret_cast<const std::uint8_t*>(after.constData())));
    const auto* target = unfilled ? m_deletedBlank.data() : after.isEmpty() ? cur.data() : reinterpret_cast<const std::uint8_t*>(after.constData());

    // the writer's index files that this handle has not opened are opened for the repair
    const std::vector<std::unique_ptr<IndexFile>> extra = openWriterBags(bags);
    // The change is finished whole or left as it is: every index file's lock is taken before
    // the first byte (a lock error leaves the intent pending).
    std::vector<IndexFile*> all;
    for (auto& b : m_bags)
        all.push_back(b.get());
    for (auto& b : extra)
        all.push_back(b.get());
    ChangeLocks locks;
    locks.take(nullptr, all);
    int mended = 0;
    const std::uint8_t* const stale[2] = {old, cur.data()};
    for (IndexFile* b : all)
        mended += mendEntries(*b, stale, unfilled ? nullptr : target, recno);
    const bool rewrite = (!after.isEmpty() || unfilled) && std::memcmp(cur.data(), target, rl) != 0;
    if (rewrite) {
        writeRecordRaw(recno, target);
        m_dbf.flush();
    }
    if (recno == m_recno && !m_dirty)
        m_recValid = false;
    m_blockCount = 0;
    if (unfilled)
        logLine(QStringLiteral("%1: %2 had reserved record %3 but not filled it; it was marked deleted and is in no order (%4 index "
                               "entries taken out)")
                    .arg(m_path, who)
                    .arg(recno)
                    .arg(mended));
    else if (mended > 0 || rewrite)
        logLine(QStringLiteral("%1: %2 left the change of record %3 unfinished; it was finished (%4%5 index entries mended)")
                    .arg(m_path, who)
                    .arg(recno)
                    .arg(rewrite ? QStringLiteral("record written, ") : QString())
                    .arg(mended));
    else
        logLine(QStringLiteral("%1: %2 had changed record %3 and its orders completely; its intent was cleared").arg(m_path, who).arg(recno));
}

bool Table::unfilledReservation(bool appended, const QByteArray& after, const std::uint8_t* cur) const
{
    return appended && after.isEmpty() && (deletedBlank(cur) || std::memcmp(cur, m_blank.data(), m_blank.size()) == 0);
}

// The values of a copy's change are not written over the copy's record (see applyForeignIntent):
// where they never reached it, an appended record holds none, whatever the intent holds.
bool Table::unfilledInCopy(const IntentLog::Body& b, const std::uint8_t* cur) const
{
    if ((b.flags & IntentLog::Appended) == 0 || !(deletedBlank(cur) || std::memcmp(cur, m_blank.data(), m_blank.size()) == 0))
        return false;
    return b.after.size() != static_cast<qsizetype>(m_blank.size()) || std::memcmp(b.after.constData(), cur, m_blank.size()) != 0;
}

// A table folder copied, or put back from a backup, while writers ran carries their pending
// intents, for a table file that is no longer this one. The record is left as it stands: the copy
// may hold other data than the table the change was made in, and its after image is not written
// over it. Where the record is still what the change began from or already what it wrote, the
// intent says which entries it may have left wrong, and they are made the record's; else the
// index file is rebuilt from the table. Only in the copy's own index files, though: a name
// relative to the writer's folder ("../idx/") may lead the copy to the original's file, or to
// another table's of the same name.
// A reservation nobody filled in this copy holds no data of either table: the copy finishes it as
// an append that failed (deleted, in no order of the copy's own files), so that it never becomes
// a live blank record there. Its files take their entries out together, under all their locks,
// or none does.
bool Table::applyForeignIntent(const IntentLog::Pending& p, const IntentLog::Body& b)
{
    refreshCount();
    if (b.recno < 1 || b.recno > m_count) {
        if (m_skipForeign)
            return false;
        logLine(QStringLiteral("%1: an intent for record %2 that belongs to another copy of the table was dropped (the record is not in this one)")
                    .arg(m_path)
                    .arg(b.recno));
        return true;
    }
    const bool appended = (b.flags & IntentLog::Appended) != 0;
    const auto* before = b.before.isEmpty() ? (appended ? m_blank.data() : nullptr) : reinterpret_cast<const std::uint8_t*>(b.before.constData());
    const auto* after = b.after.isEmpty() ? nullptr : reinterpret_cast<const std::uint8_t*>(b.after.constData());
    QStringList made, others, waiting, untold;
    struct Own {
        IndexFile* bag;
        QString name;
        const IntentLog::BagId* id;
    };
    std::vector<Own> own;
    const QDir dir(physicalFolder(m_path));
    const QStringList names = bagNames(b.bags);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = dir.filePath(names[i]);
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue; // not in this copy
        const Back owner = ownCopy(path, names[i], b, static_cast<std::size_t>(i));
        if (owner == Back::Elsewhere) {
            const std::pair<std::uint64_t, std::uint64_t> id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
            if (std::find(m_notOurs.begin(), m_notOurs.end(), id) == m_notOurs.end())
                m_notOurs.push_back(id);
            others << names[i];
            continue;
        }
        const IntentLog::BagId* id = b.hasIds && static_cast<std::size_t>(i) < b.ids.size() ? &b.ids[static_cast<std::size_t>(i)] : nullptr;
        if (id && id->done)
            continue;
        if (owner == Back::Nowhere) {
            // a copy of the file whose way back leads to no table (a folder renamed since): whose
            // copy it is cannot be told, and the change waits until it leads to one
            untold << names[i];
            continue;
        }
        if (m_skipForeign) { // only learns which files are not this copy's
            waiting << names[i];
            continue;
        }
        const QString canon = canonicalPath(path);
        IndexFile* open = nullptr;
        for (const auto& bag : m_bags)
            if (!open && canonicalPath(bag->path()) == canon)
                open = bag.get();
        if (!open) {
            waiting << names[i];
            continue;
        }
        own.push_back({open, names[i], id});
    }
    if (m_skipForeign)
        return false;
    if (b.recno == m_recno && m_dirty)
        flushRecord(); // this handle's own change of the record first
    const std::size_t rl = m_hdr.recordLen;
    m_dbf.flush();
    std::vector<std::uint8_t> cur(rl);
    readRecordBytes(b.recno, cur.data());
    const bool unfilled = unfilledInCopy(b, cur.data());
    if (unfilled) {
        std::vector<IndexFile*> files;
        for (const Own& o : own)
            files.push_back(o.bag);
        ChangeLocks locks;
        locks.take(nullptr, files);
        // the keys of the values it was to hold too: a folder is copied file by file, and an
        // index file copied later may hold what the table file copied before did not
        const std::uint8_t* const stale[2] = {m_blank.data(), m_deletedBlank.data()};
        const std::uint8_t* const meant[2] = {after, nullptr};
        for (const Own& o : own) {
            int out = mendEntries(*o.bag, stale, nullptr, b.recno);
            if (after)
                out += mendEntries(*o.bag, meant, nullptr, b.recno);
            made << QStringLiteral("%1 (%2 index entries taken out)").arg(o.name).arg(out);
        }
        if (!deletedBlank(cur.data())) {
            writeRecordRaw(b.recno, m_deletedBlank.data());
            m_dbf.flush();
        }
        if (b.recno == m_recno && !m_dirty)
            m_recValid = false;
        m_blockCount = 0;
        for (const Own& o : own)
            if (o.id)
                m_intents->markBagDone(p, *o.id);
    } else {
        for (const Own& o : own) {
            const std::vector<IndexFile*> one{o.bag};
            made << QStringLiteral("%1 (%2)").arg(o.name, mendForeign(one, one, before, after, b.recno));
            if (o.id)
                m_intents->markBagDone(p, *o.id);
        }
    }
    // an earlier engine's intent has no marks: it goes once one handle had all of them open
    QStringList said;
    if (!made.isEmpty())
        said << QStringLiteral("made in this copy's %1").arg(made.join(QStringLiteral(", ")));
    if (!others.isEmpty())
        said << QStringLiteral("left to their own table: %1").arg(others.join(QStringLiteral(", ")));
    if (!waiting.isEmpty())
        said << QStringLiteral("kept for %1 until opened").arg(waiting.join(QStringLiteral(", ")));
    if (!untold.isEmpty())
        said << QStringLiteral("kept pending for %1, whose way back to the table leads to no table: whose copy it is cannot be told until "
                               "it does")
                    .arg(untold.join(QStringLiteral(", ")));
    if (said.isEmpty())
        said << QStringLiteral("no index file of this copy waits for it");
    if (unfilled)
        logLine(QStringLiteral("%1: a writer of another copy of the table had reserved record %2 but not filled it; it was marked deleted "
                               "and is in no order; %3")
                    .arg(m_path)
                    .arg(b.recno)
                    .arg(said.join(QStringLiteral("; "))));
    else
        logLine(QStringLiteral("%1: the change of record %2 by a writer of another copy of the table: the record stays as it is; %3")
                    .arg(m_path)
                    .arg(b.recno)
                    .arg(said.join(QStringLiteral("; "))));
    return waiting.isEmpty() && untold.isEmpty();
}

Table::Back Table::ownCopy(const QString& path, const QString& name, const IntentLog::Body& b, std::size_t i) const
{
    if (!b.hasIds || i >= b.ids.size()) // an earlier engine's intent: only a file the folder's copy took along
        return name.contains(QLatin1Char('/')) ? Back::Elsewhere : Back::Here;
    const IntentLog::BagId& id = b.ids[i];
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return Back::Elsewhere;
    if (static_cast<std::uint64_t>(st.st_dev) == id.dev && static_cast<std::uint64_t>(st.st_ino) == id.ino)
        return Back::Elsewhere; // the very file the writer changed
    // a copy taken along with the table leads back to this table, as the original led to its own
    return wayBack(path, id.back);
}

Table::Back Table::wayBack(const QString& indexPath, const QByteArray& back) const
{
    const QString at = QFileInfo(indexPath).canonicalFilePath();
    if (at.isEmpty())
        return Back::Nowhere;
    struct stat tb;
    if (::stat(QFile::encodeName(QFileInfo(at).absolutePath() + QLatin1Char('/') + QString::fromUtf8(back)).constData(), &tb) != 0)
        return Back::Nowhere;
    return static_cast<std::uint64_t>(tb.st_dev) == m_tableDev && static_cast<std::uint64_t>(tb.st_ino) == m_tableId ? Back::Here
                                                                                                                      : Back::Elsewhere;
}

// An intent of another table file is this table's where an index file it names, reached from this
// table's folder, is the very file the writer changed (same device and inode) and leads back to
// this table file: the table file was given a new inode in place. Where such a file leads back
// to another table, the intent is a copy's of the original's (see applyForeignIntent); where none
// leads back to a table, or they disagree, whose it is cannot be told.
Table::Whose Table::whoseChange(const IntentLog::Body& b) const
{
    if (b.tableId == m_tableId && (!b.hasIds || b.tableDev == m_tableDev))
        return Whose::Ours;
    if (!b.hasIds)
        return Whose::Copy; // an earlier engine's: told by the names alone (see ownCopy)
    const QDir dir(physicalFolder(m_path));
    const QStringList names = bagNames(b.bags);
    bool here = false, elsewhere = false, nowhere = false;
    for (qsizetype i = 0; i < names.size() && static_cast<std::size_t>(i) < b.ids.size(); ++i) {
        const IntentLog::BagId& id = b.ids[static_cast<std::size_t>(i)];
        const QString path = dir.filePath(names[i]);
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != id.dev
            || static_cast<std::uint64_t>(st.st_ino) != id.ino)
            continue; // a copy of it, another file of its name, or none
        const Back back = wayBack(path, id.back);
        here = here || back == Back::Here;
        elsewhere = elsewhere || back == Back::Elsewhere;
        nowhere = nowhere || back == Back::Nowhere;
    }
    if (here)
        return elsewhere ? Whose::Undecided : Whose::Ours;
    if (elsewhere)
        return Whose::Copy;
    return nowhere ? Whose::Undecided : Whose::Copy;
}

// An exclusive handle finishes what writers before it left and keeps no log open.
void Table::finishOthersAndLeaveLog()
{
    try {
        for (const IntentLog::Pending& p : m_intents->pendingOthers())
            finishPendingIntent(p);
    } catch (...) {
        m_intents.reset();
        throw;
    }
    m_intents.reset();
}

// An index file opened later may be one an intent of another copy kept waiting for.
void Table::finishForeignLeft()
{
    if (m_foreignLeft.empty() || m_readOnly)
        return;
    m_foreignLeft.clear();
    if (m_intents) {
        for (const IntentLog::Pending& p : m_intents->pendingOthers())
            if (!m_intents->ownerAlive(p))
                finishUnderLock(p);
        return;
    }
    m_intents = IntentLog::open(m_path, false, false); // an exclusive handle keeps no log
    if (!m_intents)
        return;
    finishOthersAndLeaveLog();
}

QString Table::mendForeign(const std::vector<IndexFile*>& mend, const std::vector<IndexFile*>& rebuild, const std::uint8_t* before,
                           const std::uint8_t* after, std::uint32_t recno)
{
    const std::size_t rl = m_hdr.recordLen;
    m_dbf.flush();
    std::vector<std::uint8_t> cur(rl);
    readRecordBytes(recno, cur.data());
    auto holds = [&](const std::uint8_t* image) { return image && std::memcmp(image, cur.data(), rl) == 0; };
    QString done;
    if (holds(before) || holds(after)) {
        int mended = 0;
        const std::uint8_t* const stale[2] = {before, after};
        for (IndexFile* bag : mend)
            mended += mendEntries(*bag, stale, cur.data(), recno);
        done = QStringLiteral("%1 index entries mended to the record").arg(mended);
    } else {
        for (IndexFile* bag : rebuild) {
            const std::uint64_t generation = bag->generation();
            IndexFile::Guard g(bag, true); // may rebuild it already (a change left half made)
            if (bag->generation() == generation)
                rebuildInterrupted(*bag, "a writer of another copy of the table may have left this index wrong");
        }
        done = QStringLiteral("the record holds neither what the change began from nor what it wrote: rebuilt");
    }
    if (recno == m_recno && !m_dirty)
        m_recValid = false;
    m_blockCount = 0;
    return done;
}

// Settled under the append lock, so that no shared writer appends meanwhile.
void Table::settleCount()
{
    if (m_readOnly || !m_dbf.isOpen())
        return;
    std::uint8_t h[8];
    auto stated = [&] {
        if (m_map) {
            std::memcpy(h, m_map, 8);
            mappedReadDone(m_map, 8, h, "table header");
        } else
            m_dbf.readExact(0, h, 8, "table header");
        return getLE32(h + 4);
    };
    m_dbf.flush();
    if (stated() >= wholeCount())
        return;
    // A writer that holds the append lock is appending: it writes the count itself.
    bool locked = false;
    if (m_shared && !m_appendHeld) {
        if (!m_dbf.lockRange(m_scheme.appendOff, 1, true, false))
            return;
        locked = true;
    }
    try {
        const std::uint32_t from = stated();
        const std::uint32_t room = wholeCount(); // whole records only: a tail of zeros stays outside
        if (from < room) {
            if (m_shared)
                m_count = room;
            int mended = 0;
            bool onlyReservations = true;
            std::vector<std::uint8_t> rec(m_hdr.recordLen);
            const std::uint8_t* const none[2] = {nullptr, nullptr};
            for (std::uint32_t r = from + 1; r <= room; ++r) {
                readRecordBytes(r, rec.data());
                if (deletedBlank(rec.data()))
                    continue; // a reservation nobody filled: in no order
                onlyReservations = false;
                for (auto& b : m_bags)
                    if (!notOurs(*b)) // a copy's name for the original's file, or another table's
                        mended += mendEntries(*b, none, rec.data(), r);
            }
            writeHeaderCount(room);
            m_dbf.flush();
            if (!m_shared) {
                m_hdr.recCount = room;
                m_headerDirty = false;
                m_settledFrom = from + 1;
                m_settledTo = room;
            }
            if (onlyReservations) // an append whose header was refused leaves them so, as one that stopped before it filled its record
                logLine(QStringLiteral("%1: the header counted %2 records, the file holds %3 (%4, deleted, blank and in no order); the "
                                       "header now counts them")
                            .arg(m_path)
                            .arg(from)
                            .arg(room)
                            .arg(room == from + 1 ? QStringLiteral("record %1 is the reservation of an append that failed").arg(room)
                                                  : QStringLiteral("records %1 to %2 are the reservations of appends that failed").arg(from + 1).arg(room)));
            else
                logLine(QStringLiteral("%1: the header counted %2 records, the file holds %3 (a writer stopped between a new record and the "
                                       "header); the header now counts them (%4 index entries added)")
                            .arg(m_path)
                            .arg(from)
                            .arg(room)
                            .arg(mended));
        }
    } catch (...) {
        if (locked)
            unlockAppend();
        throw;
    }
    if (locked)
        unlockAppend();
}

void Table::rebuildInterrupted(IndexFile& bag, const char* why)
{
    std::vector<TagDef> defs;
    for (auto& t : bag.tags()) {
        if (auto* c = dynamic_cast<CdxTag*>(t.get()); c && c->gone)
            continue;
        if (t->key.isNull())
            compileTag(*t);
        defs.push_back(defFromTag(*t, true));
    }
    if (defs.empty())
        return;
    std::vector<TagDef*> ptrs;
    for (auto& d : defs)
        ptrs.push_back(&d);
    if (notOurs(bag))
        throw Error(EG_LOCK, QStringLiteral("Index file belongs to another copy of the table"), bag.path());
    // nothing is renamed over a file that a writer of another table that uses it is changing
    if (!m_shared && !bag.lockAlone())
        throw Error(EG_LOCK, QStringLiteral("Index file is being changed by a writer of another table"), bag.path());
    struct Unlock {
        IndexFile& f;
        bool held;
        ~Unlock()
        {
            if (held)
                f.unlockAlone();
        }
    } unlock{bag, !m_shared};
    buildBag(&bag, ptrs, bag.path(), bag.isCdx());
    bag.adoptRebuilt();
    m_bagListValid = false; // another file now: the intents name it by its identity
    logLine(QStringLiteral("%1: %2; it was rebuilt from the table").arg(bag.path(), QLatin1String(why)));
}

// A read-only handle maps the log as a writer does, so that it sees the intents of writers that
// come after it: it keeps the log in place (the last user removes it) and creates it where it may.
void Table::openReaderLog()
{
    m_intents = IntentLog::open(m_path, true, false);
    if (!m_intents)
        m_intents = IntentLog::open(m_path, false, true);
    if (!m_intents)
        m_intentsRetryAt = monotonicMs() + 100;
}

bool Table::intentsDue()
{
    // a writer that may write here and this handle not: the log comes with the first such writer
    return monotonicMs() >= m_intentsRetryAt;
}

// The pending intents whose writer is gone: its slot is free and nobody holds its record (an
// intent is pending only while its writer holds the record; a record held by another handle is
// that writer's, or being finished by whoever took it over).
std::vector<IntentLog::Pending> Table::stoppedIntents()
{
    std::vector<IntentLog::Pending> stopped;
    if (!m_intents && m_shared)
        openReaderLog();
    if (!m_intents)
        return stopped;
    for (const IntentLog::Pending& p : m_intents->pendingOthers()) {
        if (std::find(m_unfinished.begin(), m_unfinished.end(), p.state) != m_unfinished.end()
            || std::find(m_lockedOut.begin(), m_lockedOut.end(), p.state) != m_lockedOut.end()
            || std::find(m_foreignLeft.begin(), m_foreignLeft.end(), p.state) != m_foreignLeft.end() || m_intents->ownerAlive(p))
            continue;
        const bool ours = m_fileLocked || std::find(m_locks.begin(), m_locks.end(), p.recno) != m_locks.end();
        if (!ours && m_dbf.lockedElsewhere(recLockOffset(p.recno), 1))
            continue;
        stopped.push_back(p);
    }
    return stopped;
}

void Table::settleStopped()
{
    if (m_private) {
        if (!m_wantPrivate && privateViewHolds())
            return;
        dropPrivateView();
    }
    // a repair in the middle of a walk could wait for a lock the walk holds: the next step does it
    for (const auto& b : m_bags)
        if (b->inSection())
            return;
    std::vector<IntentLog::Pending> stopped = stoppedIntents();
    if (!stopped.empty()) {
        if (!m_readOnly) {
            for (const IntentLog::Pending& p : stopped)
                finishUnderLock(p);
            stopped.clear();
        } else if (!m_asideRefused) {
            std::vector<std::uint32_t> left;
            repairAside(QString(), &left);
            std::erase_if(stopped, [&](const IntentLog::Pending& p) { return !m_intents->stillPending(p); });
            if (!m_asideRefused) {
                // finished by nobody although the files could be written: not tried on every read;
                // another copy's changes are never made for this handle, it reads them repaired,
                // as it does those its writer left as they were (a lock another workstation holds)
                std::erase_if(stopped, [&](const IntentLog::Pending& p) {
                    IntentLog::Body b;
                    if (m_intents->peek(p, b)) {
                        if (const Whose whose = whoseChange(b); whose != Whose::Ours) {
                            if (whose == Whose::Copy)
                                applyForeignIntent(p, b); // learns which files are not this copy's
                            return false;
                        }
                    }
                    m_unfinished.push_back(p.state);
                    return std::find(left.begin(), left.end(), p.state) == left.end();
                });
            }
        }
        if (!m_dirty)
            m_recValid = false;
        m_blockCount = 0;
    }
    if (!stopped.empty() || m_wantPrivate)
        buildPrivateView(stopped);
}

bool Table::repairAside(const QString& bag, std::vector<std::uint32_t>* left)
{
    std::unique_ptr<Table> w(new Table);
    OpenOptions o;
    o.shared = true;
    o.readOnly = false;
    o.driver = m_driver;
    // the stopped changes are finished in the index files this handle has open (an intent of
    // another copy of the table touches no other); their own writers' files are opened from
    // their intents
    o.openProductionIndex = bag.isEmpty() && m_production;
    o.repairLeftovers = false; // it does only what it is asked for here
    w->m_skipForeign = true; // another copy's changes are read repaired, never made for a reader
    w->m_notOurs = m_notOurs;
    try {
        faultPoint("repair:aside");
        w->openFiles(m_path, o);
        if (bag.isEmpty()) {
            for (const auto& b : m_bags)
                if (!m_production || b->path() != m_production->path())
                    w->openBag(b->path(), false);
            w->rebuildOrderList();
            w->finishLingering(true);
            if (left)
                *left = w->m_unfinished;
        } else {
            w->openBag(bag, false);
            w->rebuildOrderList();
            IndexFile::Guard g(w->m_bags.back().get(), false); // repairs it
        }
        w->close();
    } catch (const Error& e) {
        if (!m_asideRefused)
            logLine(QStringLiteral("%1: a writer that stopped left a change unfinished, and this read-only handle cannot finish it: %2")
                        .arg(m_path, e.message()));
        m_asideRefused = true;
        return false;
    }
    return true;
}

void Table::overlayRecords(std::uint32_t first, std::uint32_t n, std::uint8_t* block) const
{
    const std::size_t rl = m_hdr.recordLen;
    for (const auto& [recno, rec] : m_private->records)
        if (recno >= first && recno - first < n)
            std::memcpy(block + static_cast<std::size_t>(recno - first) * rl, rec.data(), rl);
}

std::vector<std::uint64_t> Table::filesState(const std::vector<IntentLog::Pending>& stopped)
{
    std::vector<std::uint64_t> state;
    for (const IntentLog::Pending& p : stopped)
        state.push_back((static_cast<std::uint64_t>(p.slot) << 32) | p.state);
    for (const auto& b : m_bags) {
        state.push_back(b->headerCounter());
        state.push_back(b->busyMarkSet() ? 1 : 0);
    }
    state.push_back(m_dbf.size());
    return state;
}

void Table::buildPrivateView(const std::vector<IntentLog::Pending>& stopped)
{
    m_wantPrivate = false;
    std::vector<std::uint64_t> state = filesState(stopped);
    if (!m_privateFailedFor.empty() && state == m_privateFailedFor)
        return; // read as they are (told once)
    m_privateFailedFor.clear();
    auto view = std::make_unique<PrivateView>();
    refreshCount();
    const auto rl = static_cast<qsizetype>(m_hdr.recordLen);
    for (const IntentLog::Pending& p : stopped) {
        IntentLog::Body b;
        if (!m_intents->peek(p, b))
            continue;
        view->intents.push_back(p);
        if (b.recno < 1 || b.recno > m_count || (b.after.size() != rl && !b.after.isEmpty()))
            continue;
        const Whose whose = whoseChange(b);
        if (whose == Whose::Undecided)
            continue;
        if (whose == Whose::Ours && !b.after.isEmpty()) {
            view->records.emplace_back(b.recno, std::vector<std::uint8_t>(b.after.begin(), b.after.end()));
            continue;
        }
        // read as a writer finishes it (see applyIntent, applyForeignIntent): another copy's
        // change as the copy holds it, but for a reservation nobody filled there
        std::vector<std::uint8_t> cur(m_hdr.recordLen);
        readRecordBytes(b.recno, cur.data());
        if (whose == Whose::Ours ? unfilledReservation((b.flags & IntentLog::Appended) != 0, b.after, cur.data()) : unfilledInCopy(b, cur.data())) {
            view->records.emplace_back(b.recno, m_deletedBlank);
            view->unfilled.push_back(b.recno);
        }
    }
    // a stopped change may have left any order wrong for its record; else the files marked busy
    std::vector<std::size_t> copy;
    for (std::size_t i = 0; i < m_bags.size(); ++i)
        if (!view->intents.empty() || m_bags[i]->busyMarkSet())
            copy.push_back(i);
    if (view->intents.empty() && copy.empty())
        return;
    const int keep = m_order;
    m_private = std::move(view); // the copies are built from the records as the changes write them
    std::vector<std::unique_ptr<IndexFile>> copies;
    removeLeftoverPrivateCopies();
    try {
        for (std::size_t i : copy) {
            const std::uint32_t counter = m_bags[i]->headerCounter();
            copies.push_back(privateCopy(*m_bags[i]));
            m_private->positions.push_back(i);
            m_private->counters.push_back(counter);
        }
    } catch (const Error& e) {
        if (!m_privateFailed)
            logLine(QStringLiteral("%1: a writer that stopped left a change unfinished; this handle can neither finish it nor read a "
                                   "repaired copy (%2), and reads the files as they are until they change")
                        .arg(m_path, e.message()));
        m_privateFailed = true;
        m_privateFailedFor = std::move(state);
        m_private.reset();
        return;
    }
    for (std::size_t k = 0; k < copies.size(); ++k) {
        const std::size_t i = m_private->positions[k];
        m_private->real.push_back(std::move(m_bags[i]));
        m_bags[i] = std::move(copies[k]);
    }
    rebuildOrderList();
    m_order = keep;
    m_recValid = false;
    m_blockCount = 0;
    if (!m_privateTold)
        logLine(QStringLiteral("%1: a writer that stopped left a change unfinished that this handle may not finish; it reads a repaired "
                               "copy until the change is finished")
                    .arg(m_path));
    m_privateTold = true;
}

std::unique_ptr<IndexFile> Table::privateCopy(IndexFile& real)
{
    faultPoint("repair:copy");
    std::vector<TagDef> defs;
    for (auto& t : real.tags()) {
        if (auto* c = dynamic_cast<CdxTag*>(t.get()); c && c->gone)
            continue;
        if (t->key.isNull())
            compileTag(*t);
        defs.push_back(defFromTag(*t, true));
    }
    std::vector<TagDef*> ptrs;
    for (auto& d : defs)
        ptrs.push_back(&d);
    const QString path = privateCopyPath(real.isCdx());
    if (!defs.empty())
        buildBag(nullptr, ptrs, path, real.isCdx());
    faultPoint("repair:copied");
    std::unique_ptr<IndexFile> f;
    try {
        if (defs.empty())
            throw Error(EG_CORRUPTION, QStringLiteral("Index file without orders"), real.path());
        if (real.isCdx())
            f = std::make_unique<CdxFile>(path, true, false);
        else
            f = std::make_unique<NtxFile>(path, true, false);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    QFile::remove(path); // it lives on in the open file
    f->standFor(real.path());
    for (auto& t : f->tags())
        compileTag(*t);
    return f;
}

// The copy stands while the stopped changes are still pending and the files set aside unchanged.
bool Table::privateViewHolds()
{
    for (const IntentLog::Pending& p : m_private->intents)
        if (!m_intents->stillPending(p))
            return false;
    for (std::size_t k = 0; k < m_private->real.size(); ++k)
        if (m_private->real[k]->headerCounter() != m_private->counters[k])
            return false;
    return true;
}

void Table::dropPrivateView()
{
    const int keep = m_order;
    for (std::size_t k = 0; k < m_private->real.size(); ++k)
        m_bags[m_private->positions[k]] = std::move(m_private->real[k]);
    m_private.reset();
    rebuildOrderList();
    m_order = keep;
    m_recValid = false;
    m_blockCount = 0;
}

QString Table::pendingIntentFault()
{
    auto log = IntentLog::open(m_path, false, true);
    if (!log)
        return {};
    for (const IntentLog::Pending& p : log->pendingOthers())
        if (!log->ownerAlive(p))
            return QStringLiteral("record %1: a change by a writer that stopped is not finished (pending in %2)").arg(p.recno).arg(log->path());
    return {};
}

} // namespace orbi::xbase
