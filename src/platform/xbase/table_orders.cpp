// Orders of a table: selection, seek, key maintenance, creation and rebuilding of index files.
#include "platform/xbase/table.h"

#include "platform/text/cp1252.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/error.h"
#include "platform/xbase/intent.h"
#include "platform/xbase/memo.h"
#include "platform/xbase/ntx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <sys/stat.h>
#include <thread>

namespace orbi::xbase {

namespace {
// An order another handle deleted from its file, or whose file it removed.
bool gone(const Tag& t)
{
    const auto* c = dynamic_cast<const CdxTag*>(&t);
    return (c && c->gone) || t.bag->removed();
}

QString canonical(const QString& path)
{
    const QFileInfo fi(path);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}

// Numbers in NTX keys: digits with leading zeros; negative numbers complemented so that byte
// order is numeric order.
void ntxNumberKey(double v, int len, int dec, std::uint8_t* out)
{
    char* p = reinterpret_cast<char*>(out);
    if (!formatNumber(std::fabs(v), len, dec, p, true))
        return;
    if (v < 0) {
        for (int i = 0; i < len; ++i)
            if (p[i] >= '0' && p[i] <= '9')
                p[i] = static_cast<char>('0' + '9' - p[i]);
        p[0] = ',';
    }
}
} // namespace

void Table::makeKey(Tag& t, const std::uint8_t* rec, std::uint32_t recno, std::uint8_t* out)
{
    const Value& v = t.key.eval(rec, recno);
    switch (t.keyType) {
    case 'C': {
        const int n = std::min(v.len, t.keyLen);
        std::memcpy(out, v.s, static_cast<std::size_t>(n));
        std::memset(out + n, ' ', static_cast<std::size_t>(t.keyLen - n));
        return;
    }
    case 'N':
        if (t.bag->isCdx())
            encodeDoubleKey(v.n, out);
        else
            ntxNumberKey(v.n, t.keyLen, t.key.decimals(), out);
        return;
    case 'D':
        if (t.bag->isCdx())
            encodeDoubleKey(v.n, out);
        else
            dtosFromJulian(static_cast<long>(v.n), reinterpret_cast<char*>(out));
        return;
    default:
        out[0] = v.b ? 'T' : 'F';
        std::memset(out + 1, ' ', static_cast<std::size_t>(t.keyLen - 1));
        return;
    }
}

bool Table::inOrder(Tag& t, const std::uint8_t* rec, std::uint32_t recno)
{
    return t.cond.isNull() || t.cond.evalLogical(rec, recno);
}

// Works out which keys of a bag the change moves; false when none does (the bag is then not
// even locked).
bool Table::bagChanges(IndexFile& bag, BagChange& c, const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew)
{
    const std::size_t kl = kMaxKeyLen;
    auto& tags = bag.tags();
    // a failed append's reservation taken again is a deleted blank
    const std::uint8_t* before = isNew ? (c.careful ? (m_reservationMarked ? m_deletedBlank.data() : m_blank.data()) : nullptr) : oldRec;
    c.keys.resize(tags.size() * 2 * kl);
    c.flags.assign(tags.size(), 0);
    bool any = false;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        Tag& t = *tags[i];
        // a field the order does not look at changed: its key and membership stay
        if (before && !c.careful && t.key.sameOn(before, newRec) && (t.cond.isNull() || t.cond.sameOn(before, newRec)))
            continue;
        std::uint8_t* oldKey = c.keys.data() + i * 2 * kl;
        std::uint8_t* newKey = oldKey + kl;
        const bool wasIn = before && inOrder(t, before, recno);
        const bool isIn = inOrder(t, newRec, recno);
        if (wasIn)
            makeKey(t, before, recno, oldKey);
        if (isIn)
            makeKey(t, newRec, recno, newKey);
        if (wasIn && isIn && std::memcmp(oldKey, newKey, static_cast<std::size_t>(t.keyLen)) == 0 && !c.careful)
            continue;
        c.flags[i] = static_cast<std::uint8_t>((wasIn ? 1 : 0) | (isIn ? 2 : 0));
        any = any || c.flags[i] != 0;
    }
    return any;
}

// The keys of one bag moved in its write section, in its cache: the pages go to the file when the
// section ends. Runs on a worker thread as well: it touches nothing of the table but the bag, its
// tags and the record images, and the bag calls nothing back while its owner is away
// (IndexFile::setOwnerAway). (Inline: every change of a bag's keys runs it.)
[[gnu::always_inline]] inline void Table::changeBag(IndexFile& bag, BagChange& c, const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew)
{
    const std::size_t kl = kMaxKeyLen;
    const Generations& gens = isNew ? m_appendGens : m_writeGens;
    auto& tags = bag.tags();
    if (bag.removed())
        return; // its orders went with the file
    if (bag.redefinedWaiting())
        throw IndexFile::LeftToOwner{}; // its keys are compiled by the owner
    // another handle may have added, redefined or rebuilt tags meanwhile
    if (!c.careful && rebuiltSince(bag, gens)) {
        c.careful = true;
        if (!bagChanges(bag, c, oldRec, newRec, recno, isNew))
            return;
    } else if (bag.version() != c.seen && !bagChanges(bag, c, oldRec, newRec, recno, isNew)) {
        return;
    }
    for (std::size_t i = 0; i < tags.size(); ++i) {
        Tag& t = *tags[i];
        const std::uint8_t* oldKey = c.keys.data() + i * 2 * kl;
        const std::uint8_t* newKey = oldKey + kl;
        const bool wasIn = c.flags[i] & 1;
        const bool isIn = c.flags[i] & 2;
        const bool same = wasIn && isIn && std::memcmp(oldKey, newKey, static_cast<std::size_t>(t.keyLen)) == 0;
        if (wasIn && !same && t.remove(oldKey, recno) && t.unique)
            refillUnique(t, oldKey, recno, isIn ? newKey : nullptr);
        if (isIn) {
            Cursor cur;
            if (t.unique) {
                SeekTarget st{newKey, t.keyLen, 0, SeekTarget::GePrefix};
                if (t.seek(cur, st) && std::memcmp(cur.key, newKey, static_cast<std::size_t>(t.keyLen)) == 0)
                    continue;
            } else if (c.careful && t.locate(cur, newKey, recno)) {
                continue;
            }
            t.insert(newKey, recno);
        }
    }
    bag.bumpVersion();
}

// Changes the keys of one bag under its write lock, and writes them.
void Table::updateBag(IndexFile& bag, BagChange& c, const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew)
{
    IndexFile::Guard g(&bag, true);
    changeBag(bag, c, oldRec, newRec, recno, isNew);
}

// Works out a bag's changes before its lock is taken, on the bag's version as it stands.
bool Table::planBag(std::size_t b, const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew)
{
    IndexFile& bag = *m_bags[b];
    BagChange& c = m_bagChanges[b];
    // A file rebuilt from the table since the record was read or appended may hold its new keys
    // already, or the keys of the blank record appended: then nothing is taken for granted. Nor
    // for a reservation an append left unfilled (deleted and blank) that gets values: it is in no
    // order, unless a rebuild put it in as any deleted record.
    c.careful = rebuiltSince(bag, isNew ? m_appendGens : m_writeGens)
        || (!isNew && oldRec[0] == '*' && deletedBlank(oldRec) && !deletedBlank(newRec));
    c.seen = bag.version();
    c.any = bagChanges(bag, c, oldRec, newRec, recno, isNew);
    return c.any;
}

std::vector<IndexFile*>& Table::planIndexes(const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew)
{
    m_bagChanges.resize(m_bags.size());
    m_changeBags.clear();
    for (std::size_t b = 0; b < m_bags.size(); ++b)
        if (planBag(b, oldRec, newRec, recno, isNew))
            m_changeBags.push_back(m_bags[b].get());
    return m_changeBags;
}

// The keys planIndexes worked out, under the locks the change took.
void Table::updateIndexes(const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew)
{
    int changed = 0;
    bool together = m_shared && !g_faultHook && !g_writeHook;
    for (std::size_t b = 0; b < m_bags.size(); ++b) {
        IndexFile& bag = *m_bags[b];
        if (!m_bagChanges[b].any)
            continue;
        ++changed;
        // a unique order fills a gap from the table; a walk of the owner holds pages of the bag
        for (auto& t : bag.tags())
            together = together && !t->unique;
        together = together && !bag.inSection();
    }
    if (changed < 2 || !together || kMaxWorkers == 0) {
        updateApart(oldRec, newRec, recno, isNew);
        return;
    }
    m_gauge.prepare(std::min(changed - 1, kMaxWorkers));
    const bool timing = m_gauge.timing();
    const auto start = timing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    if (m_gauge.together() && haveWorkers(changed))
        updateTogether(oldRec, newRec, recno, isNew);
    else
        updateApart(oldRec, newRec, recno, isNew);
    m_gauge.done(timing ? std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() : 0);
}

// One bag after the other. Where the keys of several move, every bag's tree is changed in its
// cache first, and only then are the pages written: a bag's growth that a full disk or a file size
// limit refuses comes before any bag has written a page, and the change is taken back exactly
// (IndexFile::takeBack). (Each bag is marked as being changed only when its own pages are written:
// a writer that stops leaves the mark on no file it did not write.)
void Table::updateApart(const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew)
{
    std::size_t changing = 0;
    if (m_bags.size() > 1)
        for (std::size_t b = 0; b < m_bags.size(); ++b)
            changing += m_bagChanges[b].any ? 1 : 0;
    if (changing < 2) {
        for (std::size_t b = 0; b < m_bags.size(); ++b) {
            if (!m_bagChanges[b].any)
                continue;
            updateBag(*m_bags[b], m_bagChanges[b], oldRec, newRec, recno, isNew);
            faultPoint("flush:bag");
        }
        return;
    }
    std::vector<IndexFile*>& open = m_openBags;
    open.clear();
    try {
        for (std::size_t b = 0; b < m_bags.size(); ++b) {
            if (!m_bagChanges[b].any)
                continue;
            IndexFile& bag = *m_bags[b];
            bag.beginWrite();
            open.push_back(&bag);
            changeBag(bag, m_bagChanges[b], oldRec, newRec, recno, isNew);
        }
        while (!open.empty()) {
            IndexFile* bag = open.front();
            open.erase(open.begin());
            bag->endWrite();
            faultPoint("flush:bag");
        }
    } catch (...) {
        for (IndexFile* bag : open)
            bag->abortWrite();
        open.clear();
        throw;
    }
}

const int Table::kMaxWorkers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 0, 3);

void Table::dropWorkers()
{
    // a forked child has the handle but not the parent's threads: they are left alone
    if (m_workers && !m_workers->inThisProcess())
        (void)m_workers.release();
    m_workers.reset();
}

// Threads for the bags a change touches besides the first; false when the system refuses them
// (the change is then made one bag after the other).
bool Table::haveWorkers(int bags)
{
    // a thread or two more than the bags' count would only wait for the disk
    const int want = std::min(bags - 1, kMaxWorkers);
    if (m_workers && m_workers->threads() >= want && m_workers->inThisProcess())
        return true;
    if (m_workersRefused)
        return false; // said once in the log
    dropWorkers();
    try {
        m_workers = std::make_unique<Workers>(want);
    } catch (const std::system_error& e) {
        logLine(QStringLiteral("%1: the index files are updated one after the other: %2").arg(m_path, QString::fromLocal8Bit(e.what())));
        m_workersRefused = true;
        return false;
    }
    return true;
}

// The bags of a shared table are locked, changed and written by themselves, and most of that
// is waiting on system calls: the bags a change touches are updated side by side, the first on
// this thread, the others on the table's workers.
void Table::updateTogether(const std::uint8_t* oldRec, const std::uint8_t* newRec, std::uint32_t recno, bool isNew)
{
    struct Job {
        Table* table;
        const std::uint8_t* oldRec;
        const std::uint8_t* newRec;
        std::uint32_t recno;
        bool isNew;
        std::vector<std::size_t> bags;
        std::size_t stride = 1;
    };
    Job job{this, oldRec, newRec, recno, isNew, {}};
    for (std::size_t b = 0; b < m_bags.size(); ++b) {
        if (!m_bagChanges[b].any)
            continue;
        m_bagChanges[b].error = nullptr;
        m_bagChanges[b].again = false;
        job.bags.push_back(b);
    }
    const int n = std::min<int>(static_cast<int>(job.bags.size()), kMaxWorkers + 1);
    job.stride = static_cast<std::size_t>(n);
    for (std::size_t b : job.bags) {
        m_bags[b]->keepSpares(4); // a split and the pages a seek reads
        m_bags[b]->setOwnerAway(true);
    }
    m_workers->run(n, [](void* ctx, int i) {
        Job& j = *static_cast<Job*>(ctx);
        for (std::size_t k = static_cast<std::size_t>(i); k < j.bags.size(); k += j.stride) {
            const std::size_t b = j.bags[k];
            BagChange& c = j.table->m_bagChanges[b];
            try {
                j.table->updateBag(*j.table->m_bags[b], c, j.oldRec, j.newRec, j.recno, j.isNew);
            } catch (const IndexFile::LeftToOwner&) {
                c.again = true;
            } catch (...) {
                c.error = std::current_exception();
            }
        } }, &job);
    std::exception_ptr error;
    for (std::size_t b : job.bags) {
        IndexFile& bag = *m_bags[b];
        bag.setOwnerAway(false);
        if (bag.redefinedWaiting()) {
            try {
                bag.defineWaitingTags();
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        if (!error && m_bagChanges[b].error)
            error = m_bagChanges[b].error;
    }
    if (error)
        std::rethrow_exception(error);
    // what a worker left: a repair or a tag to compile, both done here
    for (std::size_t b : job.bags) {
        if (m_bagChanges[b].again && planBag(b, oldRec, newRec, recno, isNew))
            updateBag(*m_bags[b], m_bagChanges[b], oldRec, newRec, recno, isNew);
    }
    m_bags[job.bags.front()]->trimCache();
}

// A unique order holds every key once: when the record that carried a key lets go of it, the
// first other record with that key takes its place.
void Table::refillUnique(Tag& t, const std::uint8_t* key, std::uint32_t except, const std::uint8_t* exceptNewKey)
{
    if (exceptNewKey && std::memcmp(key, exceptNewKey, static_cast<std::size_t>(t.keyLen)) == 0)
        return;
    std::vector<std::uint8_t> wanted(key, key + t.keyLen);
    std::uint8_t kbuf[kMaxKeyLen];
    std::uint32_t found = 0;
    scanRecords([&](std::uint32_t r, const std::uint8_t* rec) {
        if (found || r == except || !inOrder(t, rec, r))
            return;
        makeKey(t, rec, r, kbuf);
        if (std::memcmp(kbuf, wanted.data(), wanted.size()) == 0)
            found = r;
    });
    if (found)
        t.insert(wanted.data(), found);
}

// ---- selection -----------------------------------------------------------------------------------------

void Table::setOrder(int number)
{
    const LockWaitScope waits;
    if (number < 0 || number > static_cast<int>(m_orders.size()))
        throw Error(EG_NOORDER, QStringLiteral("Order %1 does not exist").arg(number), m_path);
    flushRecord();
    m_order = number;
    m_cursor.reset();
    m_cursorTag = nullptr;
}

void Table::setOrder(const QString& name)
{
    const LockWaitScope waits;
    const QString n = name.trimmed();
    if (n.isEmpty()) {
        setOrder(0);
        return;
    }
    const int i = orderNumber(n);
    if (i == 0)
        throw Error(EG_NOORDER, QStringLiteral("Order %1 does not exist").arg(n), m_path);
    setOrder(i);
}

int Table::orderNumber(const QString& name) const
{
    const QString n = name.trimmed().toUpper();
    for (std::size_t i = 0; i < m_orders.size(); ++i)
        if (m_orders[i]->name == n)
            return static_cast<int>(i) + 1;
    // an NTX may also be named by its file name
    for (std::size_t i = 0; i < m_orders.size(); ++i)
        if (QFileInfo(m_orders[i]->bag->path()).fileName().toUpper() == n)
            return static_cast<int>(i) + 1;
    return 0;
}

OrderInfo Table::orderInfo(int number) const
{
    if (number < 1 || number > static_cast<int>(m_orders.size()))
        throw Error(EG_NOORDER, QStringLiteral("Order %1 does not exist").arg(number), m_path);
    const Tag& t = *m_orders[static_cast<std::size_t>(number - 1)];
    OrderInfo o;
    o.number = number;
    o.name = t.name;
    o.bagPath = t.bag->path();
    o.keyExpr = t.keyText;
    o.forExpr = t.forText;
    o.unique = t.unique;
    o.descending = t.descending;
    o.keyType = t.keyType;
    o.keyLen = t.keyLen;
    return o;
}

std::uint64_t Table::orderVersion(int number) const
{
    if (number < 1 || number > static_cast<int>(m_orders.size()))
        throw Error(EG_NOORDER, QStringLiteral("Order %1 does not exist").arg(number), m_path);
    return m_orders[static_cast<std::size_t>(number - 1)]->bag->version();
}

bool Table::matches(const Expression& condition)
{
    const LockWaitScope waits;
    loadRecord();
    return condition.evalLogical(m_rec.data(), m_recno);
}

QVariant Table::evaluate(const Expression& expr)
{
    const LockWaitScope waits;
    loadRecord();
    const Value& v = expr.eval(m_rec.data(), m_recno);
    switch (v.type) {
    case VType::C:
        return text::fromCp1252(QByteArrayView(v.s, v.len));
    case VType::N:
        return v.n;
    case VType::D: {
        if (v.n <= 0)
            return QDate();
        int y, m, d;
        ymdFromJulian(static_cast<long>(v.n), &y, &m, &d);
        return QDate(y, m, d);
    }
    default:
        return v.b;
    }
}

QByteArray Table::currentKey(int order)
{
    const LockWaitScope waits;
    if (order < 1 || order > static_cast<int>(m_orders.size()))
        throw Error(EG_NOORDER, QStringLiteral("Order %1 does not exist").arg(order), m_path);
    Tag& t = *m_orders[static_cast<std::size_t>(order - 1)];
    loadRecord();
    QByteArray k(t.keyLen, ' ');
    makeKey(t, m_rec.data(), m_recno, reinterpret_cast<std::uint8_t*>(k.data()));
    return k;
}

// ---- seek ---------------------------------------------------------------------------------------------------

bool Table::seek(const QVariant& key, bool soft, bool last, bool exact)
{
    const LockWaitScope waits;
    Tag* tp = activeTag();
    if (!tp)
        throw Error(EG_NOORDER, QStringLiteral("Seek without a controlling order"), m_path);
    Tag& t = *tp;
    flushRecord();
    settle();
    std::uint8_t target[kMaxKeyLen];
    int len = t.keyLen;
    const int tid = key.typeId();
    const bool isText = tid == QMetaType::QString || tid == QMetaType::QByteArray;
    auto mismatch = [&]() {
        throw Error(EG_DATATYPE, QStringLiteral("Seek value of type %1 does not suit order %2")
                                     .arg(QLatin1String(key.typeName() ? key.typeName() : "none"), t.name),
                    m_path);
    };
    switch (t.keyType) {
    case 'C': {
        if (!isText)
            mismatch();
        const QByteArray b = tid == QMetaType::QByteArray ? key.toByteArray() : text::toCp1252(key.toString());
        len = std::min<int>(static_cast<int>(b.size()), t.keyLen);
        std::memcpy(target, b.constData(), static_cast<std::size_t>(len));
        if (exact) {
            std::memset(target + len, ' ', static_cast<std::size_t>(t.keyLen - len));
            len = t.keyLen;
        }
        break;
    }
    case 'N': {
        double d;
        if (tid == QMetaType::Int || tid == QMetaType::Double || tid == QMetaType::LongLong || tid == QMetaType::UInt
            || tid == QMetaType::ULongLong || tid == QMetaType::Float)
            d = key.toDouble();
        else
            mismatch();
        if (t.bag->isCdx())
            encodeDoubleKey(d, target);
        else
            ntxNumberKey(d, t.keyLen, t.key.decimals(), target);
        break;
    }
    case 'D': {
        long jd = 0;
        if (tid == QMetaType::QDate) {
            const QDate dt = key.toDate();
            jd = dt.isValid() ? julianFromYmd(dt.year(), dt.month(), dt.day()) : 0;
        } else if (isText) {
            const QByteArray b = key.toString().toLatin1();
            jd = julianFromDtos(b.constData(), static_cast<int>(b.size()));
        } else {
            mismatch();
        }
        if (t.bag->isCdx())
            encodeDoubleKey(static_cast<double>(jd), target);
        else
            dtosFromJulian(jd, reinterpret_cast<char*>(target));
        break;
    }
    default:
        if (tid != QMetaType::Bool)
            mismatch();
        target[0] = key.toBool() ? 'T' : 'F';
        len = 1;
        break;
    }

    bool result = false;
    readOrder([&](Tag& o) { result = seekIn(o, target, len, soft, last); });
    return result;
}

bool Table::seekIn(Tag& t, const std::uint8_t* target, int len, bool soft, bool last)
{
    t.bag->trimCache();
    m_cursorTag = &t;
    auto matches = [&]() { return std::memcmp(m_cursor.key, target, static_cast<std::size_t>(len)) == 0; };
    // The first match in walking order is the first physical one for ascending orders (and for
    // "last" on descending ones), else the last physical one.
    const bool fromStart = last == t.descending;
    bool hit;
    if (fromStart) {
        hit = t.seek(m_cursor, SeekTarget{target, len, 0, SeekTarget::GePrefix}) && matches();
    } else {
        const bool beyond = t.seek(m_cursor, SeekTarget{target, len, 0, SeekTarget::GtPrefix});
        const bool back = beyond ? t.prev(m_cursor) : t.last(m_cursor);
        hit = back && matches();
    }
    if (!hit) {
        // where a soft seek ends: the next key in walking order
        const bool ge = t.seek(m_cursor, SeekTarget{target, len, 0, SeekTarget::GePrefix});
        if (t.descending) {
            const bool ok = ge ? t.prev(m_cursor) : t.last(m_cursor);
            if (!ok)
                m_cursor.reset();
        } else if (!ge) {
            m_cursor.reset();
        }
    }
    m_bof = false;
    if (!hit && !(soft && m_cursor.valid())) {
        setPhantom();
        m_found = false;
        return false;
    }
    setRecord(m_cursor.recno);
    if (!hit) {
        settleForward();
        m_found = false;
        return false;
    }
    if (!visible()) {
        if (!last)
            settleForward();
        else if (!stepBackVisible(t))
            setPhantom();
    }
    m_found = !m_eof && m_cursor.valid() && m_cursor.recno == m_recno && matches();
    if (!m_found && !soft)
        setPhantom();
    return m_found;
}

// ---- filters -----------------------------------------------------------------------------------------------------

void Table::setFilter(const QString& expr)
{
    const LockWaitScope waits;
    if (expr.trimmed().isEmpty()) {
        clearFilter();
        return;
    }
    Expression e = Expression::compile(expr, m_hdr.fields);
    if (e.type() != VType::L)
        throw Error(EG_DATATYPE, QStringLiteral("Filter \"%1\" is not a logical expression").arg(expr), m_path);
    m_filter = std::move(e);
    m_filterText = expr.trimmed();
}

void Table::clearFilter()
{
    m_filter = Expression();
    m_filterText.clear();
}

// ---- building index files -------------------------------------------------------------------------------------------

template <typename F>
void Table::forEachRecord(F&& fn)
{
    if (m_private && !m_private->unfilled.empty()) [[unlikely]] {
        // a private copy of an order is what a writer leaves: without a reservation nobody filled
        const std::vector<std::uint32_t> unfilled = m_private->unfilled;
        forEachStored([&](std::uint32_t recno, const std::uint8_t* r) {
            if (std::find(unfilled.begin(), unfilled.end(), recno) == unfilled.end())
                fn(recno, r);
        });
        return;
    }
    forEachStored(fn);
}

template <typename F>
void Table::forEachStored(F&& fn)
{
    m_dbf.flush();
    const std::size_t rl = m_hdr.recordLen;
    const std::uint32_t per = static_cast<std::uint32_t>(std::max<std::size_t>(1, (256 * 1024) / rl));
    std::vector<std::uint8_t> block;
    for (std::uint32_t first = 1; first <= m_count; first += per) {
        const std::uint32_t n = std::min(per, m_count - first + 1);
        block.resize(static_cast<std::size_t>(n) * rl);
        m_dbf.readExact(recordOffset(first), block.data(), block.size(), "record");
        if (m_private)
            overlayRecords(first, n, block.data());
        // the buffer holds what the file will hold
        const bool substitute = m_recValid && m_dirty && m_recno >= first && m_recno < first + n;
        const std::uint8_t* r = block.data();
        for (std::uint32_t i = 0; i < n; ++i, r += rl) {
            const std::uint32_t recno = first + i;
            fn(recno, substitute && recno == m_recno ? m_rec.data() : r);
        }
    }
}

void Table::evaluateKeys(TagDef& def, const Expression& key, const Expression* cond, std::size_t budget)
{
    def.entries.start(def.keyLen, def.unique, m_path, budget);
    refreshCount();
    const bool cdx = m_driver == Driver::DBFCDX;
    const std::size_t kl = static_cast<std::size_t>(def.keyLen);
    std::uint8_t kbuf[kMaxKeyLen + 8];
    Expression::FieldText field;
    if (def.keyType == 'C' && !cond && key.fieldText(field) && static_cast<std::size_t>(field.len) == kl) {
        // the most common key, a name field (upper-cased): its bytes straight from the records
        const auto at = static_cast<std::size_t>(field.offset);
        if (field.mapCase == Expression::FieldText::Keep) {
            forEachRecord([&](std::uint32_t recno, const std::uint8_t* r) { def.entries.add(r + at, recno); });
        } else {
            const bool upper = field.mapCase == Expression::FieldText::Upper;
            forEachRecord([&](std::uint32_t recno, const std::uint8_t* r) {
                Expression::mapCase(r + at, field.len, kbuf, upper);
                def.entries.add(kbuf, recno);
            });
        }
        def.entries.finish();
        return;
    }
    forEachRecord([&](std::uint32_t recno, const std::uint8_t* r) {
        if (cond && !cond->evalLogical(r, recno))
            return;
        const Value& v = key.eval(r, recno);
        switch (def.keyType) {
        case 'C': {
            const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(v.len), kl);
            std::memcpy(kbuf, v.s, k);
            std::memset(kbuf + k, ' ', kl - k);
            break;
        }
        case 'N':
            if (cdx)
                encodeDoubleKey(v.n, kbuf);
            else
                ntxNumberKey(v.n, def.keyLen, key.decimals(), kbuf);
            break;
        case 'D':
            if (cdx)
                encodeDoubleKey(v.n, kbuf);
            else
                dtosFromJulian(static_cast<long>(v.n), reinterpret_cast<char*>(kbuf));
            break;
        default:
            kbuf[0] = v.b ? 'T' : 'F';
            std::memset(kbuf + 1, ' ', kl - 1);
            break;
        }
        def.entries.add(kbuf, recno);
    });
    def.entries.finish();
}

void Table::scanRecords(const std::function<void(std::uint32_t, const std::uint8_t*)>& fn) { forEachRecord(fn); }

TagDef Table::defFromTag(Tag& t, bool evaluate)
{
    TagDef d;
    d.name = t.name;
    d.keyText = t.keyText;
    d.forText = t.forText;
    d.unique = t.unique;
    d.descending = t.descending;
    d.keyLen = t.keyLen;
    d.keyType = t.keyType;
    if (!evaluate) {
        try {
            d.entries.start(t.keyLen, d.unique, m_path);
            t.collect(d.entries);
            d.entries.finish();
            return d;
        } catch (const CorruptionError&) {
            // a damaged tree is rebuilt from the records (a lock error is the caller's)
        }
    }
    evaluateKeys(d, t.key, t.cond.isNull() ? nullptr : &t.cond);
    return d;
}

QString Table::bagPathFor(const QString& bag, const QString& tag) const
{
    const QString dir = QFileInfo(m_path).absolutePath();
    QString b = bag.trimmed();
    if (b.isEmpty())
        b = m_driver == Driver::DBFCDX ? QFileInfo(m_path).completeBaseName() : tag.trimmed();
    QFileInfo fi(b);
    if (fi.suffix().isEmpty())
        b += m_driver == Driver::DBFCDX ? QStringLiteral(".CDX") : QStringLiteral(".NTX");
    if (QFileInfo(b).isRelative())
        b = dir + QLatin1Char('/') + b;
    // an existing file of another spelling is the same bag
    const QFileInfo target(b);
    if (!target.exists()) {
        const QDir d(target.absolutePath());
        const QStringList names = d.entryList(QDir::Files);
        for (const QString& n : names)
            if (n.compare(target.fileName(), Qt::CaseInsensitive) == 0)
                return d.filePath(n);
    }
    return b;
}

void Table::setProductionFlag(bool on)
{
    if (m_readOnly)
        return;
    const std::uint8_t want = static_cast<std::uint8_t>(on ? (m_hdr.flags | 0x01) : (m_hdr.flags & ~0x01));
    if (want == m_hdr.flags)
        return;
    m_hdr.flags = want;
    m_dbf.writeAt(28, &want, 1);
    m_dbf.flush();
}

void Table::BuiltBag::discard() noexcept
{
    if (temp.isEmpty())
        return;
    file.close();
    QFile::remove(temp);
    temp.clear();
}

void Table::BuiltBag::putInPlace()
{
    atomicReplace(target, temp, hardCommit());
    inPlace();
}

void Table::BuiltBag::inPlace() noexcept
{
    file.close();
    temp.clear();
}

void Table::writeBag(BuiltBag& out, const std::vector<TagDef*>& defs, const QString& targetPath, bool cdx, bool sync)
{
    out.discard();
    out.target = targetPath;
    out.temp = tempPathBeside(targetPath);
    File& f = out.file;
    try {
        f.create(out.temp);
        f.shareLock(true); // until it is in place: nobody takes it for a stopped build's leftover
        f.setWriteBehind(true);
        if (cdx) {
            std::vector<TagDef> all;
            for (TagDef* d : defs)
                all.push_back(std::move(*d));
            CdxFile::write(f, all);
            for (std::size_t i = 0; i < defs.size(); ++i)
                *defs[i] = std::move(all[i]);
        } else {
            Expression e = Expression::compile(defs.front()->keyText, m_hdr.fields);
            NtxFile::write(f, *defs.front(), e.type() == VType::N ? e.decimals() : 0);
        }
        // an index can always be built again from the table: it reaches the disk when the
        // program asks for that (hard commit), else whenever the system writes it
        if (sync || hardCommit())
            f.sync();
        else
            f.flush();
        faultPoint("index:built");
    } catch (...) {
        out.discard();
        throw;
    }
}

void Table::buildBag(IndexFile* bag, const std::vector<TagDef*>& defs, const QString& targetPath, bool cdx)
{
    BuiltBag built;
    writeBag(built, defs, targetPath, cdx);
    if (bag)
        bag->announceReplacement();
    built.putInPlace();
}

void Table::RebuildLocks::takeByName(const QString& path, bool cdx)
{
    const std::uint64_t offset = cdx ? CdxFile::kLockOffset : NtxFile::kLockOffset;
    for (;;) {
        File f;
        f.open(path, File::Mode::ReadWrite);
        f.setWriteBehind(false);
        f.lockRange(offset, 1, true, true);
        // another handle may have put a new file in place while this one waited for the lock
        struct stat held, now;
        if (::fstat(f.fd(), &held) != 0 || ::stat(QFile::encodeName(path).constData(), &now) != 0)
            return; // gone meanwhile: nothing is there to replace
        if (held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
            m_byName = std::move(f);
            m_byNameCdx = cdx;
            return;
        }
    }
}

void Table::RebuildLocks::replace(IndexFile* bag, BuiltBag& built)
{
    if (bag)
        bag->announceReplacement();
    else if (m_byName.isOpen() && m_byNameCdx)
        CdxFile::announceReplacementOf(m_byName);
    else if (m_byName.isOpen())
        NtxFile::announceReplacementOf(m_byName);
    built.putInPlace();
}

void Table::replaceBag(RebuildLocks& locks, IndexFile* bag, std::vector<TagDef>& defs, const QString& targetPath, bool cdx)
{
    std::vector<TagDef*> ptrs;
    for (auto& d : defs)
        ptrs.push_back(&d);
    BuiltBag built;
    writeBag(built, ptrs, targetPath, cdx);
    locks.replace(bag, built);
}

std::vector<IndexFile*> Table::openBags() const
{
    std::vector<IndexFile*> bags;
    for (const auto& b : m_bags)
        bags.push_back(b.get());
    return bags;
}

void Table::createOrder(const QString& tagName, const QString& bagName, const QString& keyExpr, const QString& forExpr, bool unique,
                        bool descending)
{
    const LockWaitScope waits;
    requireWritable();
    flushRecord();
    commitChanges(false);
    const QString name = tagName.trimmed().toUpper();
    if (name.isEmpty())
        throw Error(EG_ARG, QStringLiteral("An order needs a name"), m_path);
    Expression key = Expression::compile(keyExpr, m_hdr.fields);
    Expression cond;
    if (!forExpr.trimmed().isEmpty()) {
        cond = Expression::compile(forExpr, m_hdr.fields);
        if (cond.type() != VType::L)
            throw Error(EG_DATATYPE, QStringLiteral("FOR condition \"%1\" is not logical").arg(forExpr), m_path);
    }
    const bool cdx = m_driver == Driver::DBFCDX;
    TagDef def;
    def.name = cdx ? name.left(10) : name;
    def.keyText = keyExpr.trimmed();
    def.forText = forExpr.trimmed();
    def.unique = unique;
    def.descending = descending;
    switch (key.type()) {
    case VType::C:
        def.keyType = 'C';
        def.keyLen = key.width();
        break;
    case VType::N:
        def.keyType = 'N';
        def.keyLen = cdx ? 8 : std::max(1, key.width());
        break;
    case VType::D:
        def.keyType = 'D';
        def.keyLen = 8;
        break;
    case VType::L:
        def.keyType = 'L';
        def.keyLen = 1;
        break;
    }
    if (def.keyLen < 1 || def.keyLen > (cdx ? 240 : kMaxKeyLen))
        throw Error(EG_LIMIT, QStringLiteral("Key \"%1\" has the unusable length %2").arg(keyExpr).arg(def.keyLen), m_path);

    const QString bagPath = bagPathFor(bagName, name);
    const QString canon = canonical(bagPath);
    IndexFile* open = nullptr;
    for (auto& b : m_bags)
        if (canonical(b->path()) == canon)
            open = b.get();
    const bool production = cdx && canon == canonical(bagPathFor(QString(), QString()));

    std::unique_ptr<IndexFile> temp; // a bag on disk that this table has not opened
    RebuildLocks locks; // let go of before temp is closed
    if (!open && QFileInfo::exists(bagPath)) {
        if (cdx) {
            try {
                temp = std::make_unique<CdxFile>(bagPath, false, m_shared);
                for (auto& t : temp->tags())
                    compileTag(*t);
                temp->tagDefined = [this](Tag& t) { compileTag(t); };
                temp->repair = [this](IndexFile& f) { rebuildInterrupted(f); };
            } catch (const CorruptionError&) {
                // A damaged bag is replaced without its tags, under its lock all the same. Any
                // other error (its lock held by another workstation among them) is the call's.
                temp.reset();
            }
        }
        if (!temp)
            locks.takeByName(bagPath, cdx);
    }
    IndexFile* lockBag = open ? open : temp.get();
    if (lockBag)
        locks.take({lockBag});
    if (lockBag && lockBag->removed())
        lockBag = nullptr; // removed by another handle: the order goes into a new file of the name
    {
        std::unique_ptr<IndexFile::Guard> guard;
        if (lockBag)
            guard = std::make_unique<IndexFile::Guard>(lockBag, true);
        bool exists = false;
        if (lockBag)
            for (auto& t : lockBag->tags())
                exists = exists || t->name == def.name;
        evaluateKeys(def, key, cond.isNull() ? nullptr : &cond);
        if (cdx && lockBag && !exists) {
            // a new tag goes into the bag in place; the other tags stay untouched
            static_cast<CdxFile*>(lockBag)->appendTag(def);
        } else {
            // a rebuilt tag (or a new bag) is written as a whole new file beside the old one
            std::vector<TagDef> defs;
            int position = -1;
            if (cdx && lockBag) {
                for (auto& t : lockBag->tags()) {
                    if (t->name == def.name) {
                        position = static_cast<int>(defs.size());
                        continue;
                    }
                    if (gone(*t))
                        continue;
                    // in shared mode the records are the truth: other handles may be writing
                    defs.push_back(defFromTag(*t, m_shared));
                }
            }
            if (position < 0)
                defs.push_back(std::move(def));
            else
                defs.insert(defs.begin() + position, std::move(def));
            replaceBag(locks, lockBag, defs, bagPath, cdx);
        }
    }
    locks.release(); // the handles waiting for it follow to the new file
    temp.reset();
    // reopen the bag in place of the old one, keeping the numbering of the other bags
    std::size_t slot = m_bags.size();
    for (std::size_t i = 0; i < m_bags.size(); ++i)
        if (m_bags[i].get() == open)
            slot = i;
    if (open) {
        if (m_production == open)
            m_production = nullptr;
        m_bags.erase(m_bags.begin() + static_cast<std::ptrdiff_t>(slot));
    }
    std::unique_ptr<IndexFile> fresh;
    if (cdx)
        fresh = std::make_unique<CdxFile>(bagPath, m_readOnly, m_shared);
    else
        fresh = std::make_unique<NtxFile>(bagPath, m_readOnly, m_shared);
    for (auto& t : fresh->tags())
        compileTag(*t);
    adoptBag(*fresh);
    if (production) {
        m_production = fresh.get();
        slot = 0; // the production bag's orders come first
    }
    m_bags.insert(m_bags.begin() + static_cast<std::ptrdiff_t>(std::min(slot, m_bags.size())), std::move(fresh));
    if (production)
        setProductionFlag(true);
    rebuildOrderList();
    m_order = orderNumber(name);
    if (m_order == 0)
        m_order = static_cast<int>(m_orders.size());
    goTop();
}

void Table::deleteOrder(const QString& tagName)
{
    const LockWaitScope waits;
    requireWritable();
    commitChanges(false);
    const int n = orderNumber(tagName);
    if (n == 0)
        throw Error(EG_NOORDER, QStringLiteral("Order %1 does not exist").arg(tagName), m_path);
    Tag* victim = m_orders[static_cast<std::size_t>(n - 1)];
    IndexFile* bag = victim->bag;
    const QString bagPath = bag->path();
    bool others = false; // a CDX keeps the orders besides the victim in a new file
    bool removed = false;
    {
        RebuildLocks locks;
        locks.take({bag});
        // the file as it stands under its lock: another handle may have deleted orders of it, or
        // removed it, which leaves nothing to do to it
        others = bag->isCdx() && std::any_of(bag->tags().begin(), bag->tags().end(), [&](const auto& t) { return t.get() != victim && !gone(*t); });
        if (others) {
            IndexFile::Guard g(bag, true);
            std::vector<TagDef> defs;
            for (auto& t : bag->tags())
                if (t.get() != victim && !gone(*t))
                    defs.push_back(defFromTag(*t, m_shared));
            replaceBag(locks, bag, defs, bagPath, true);
        } else if (!bag->removed()) {
            bag->removeFromPlace(); // under its lock: no change of another handle is cut short
            removed = true;
        }
    }
    const bool wasProduction = bag == m_production;
    std::size_t slot = 0;
    for (std::size_t i = 0; i < m_bags.size(); ++i)
        if (m_bags[i].get() == bag)
            slot = i;
    m_bags.erase(m_bags.begin() + static_cast<std::ptrdiff_t>(slot));
    if (wasProduction)
        m_production = nullptr;
    if (others) {
        auto fresh = std::make_unique<CdxFile>(bagPath, m_readOnly, m_shared);
        for (auto& t : fresh->tags())
            compileTag(*t);
        adoptBag(*fresh);
        if (wasProduction)
            m_production = fresh.get();
        m_bags.insert(m_bags.begin() + static_cast<std::ptrdiff_t>(slot), std::move(fresh));
    } else if (wasProduction && removed) {
        setProductionFlag(false);
    }
    rebuildOrderList();
    m_order = 0;
}

void Table::addIndex(const QString& bagPath)
{
    const LockWaitScope waits;
    // the index files added right after the open, one by one, are still the open: their waits
    // end where its waits ended, or will (a lock it ran out waiting for is tried once)
    struct Opening {
        LockWaitCarry& carry;
        bool goesOn;
        ~Opening()
        {
            if (goesOn)
                carry.keep();
        }
    } opening{m_openWaits, m_openWaits.resume()};
    QString p = bagPath;
    if (QFileInfo(p).suffix().isEmpty())
        p += m_driver == Driver::DBFCDX ? QStringLiteral(".CDX") : QStringLiteral(".NTX");
    if (QFileInfo(p).isRelative())
        p = QFileInfo(m_path).absolutePath() + QLatin1Char('/') + p;
    p = bagPathFor(p, QString());
    const QString canon = canonical(p);
    for (auto& b : m_bags)
        if (canonical(b->path()) == canon)
            return;
    const bool hadOrders = !m_orders.empty();
    openBag(p, false);
    rebuildOrderList();
    if (m_settledFrom > 0 && !m_readOnly && !notOurs(*m_bags.back())) {
        std::vector<std::uint8_t> rec(m_hdr.recordLen);
        const std::uint8_t* const none[2] = {nullptr, nullptr};
        for (std::uint32_t r = m_settledFrom; r <= m_settledTo && r <= m_count; ++r) {
            readRecordBytes(r, rec.data());
            if (!deletedBlank(rec.data())) // a reservation nobody filled is in no order
                mendEntries(*m_bags.back(), none, rec.data(), r);
        }
    }
    finishForeignLeft();
    if (!hadOrders && !m_orders.empty()) {
        m_order = 1;
        goTop();
    }
}

void Table::closeIndexes()
{
    const LockWaitScope waits;
    commitChanges(false);
    m_bags.erase(std::remove_if(m_bags.begin(), m_bags.end(), [&](const auto& b) { return b.get() != m_production; }), m_bags.end());
    rebuildOrderList();
    if (m_order > static_cast<int>(m_orders.size()))
        m_order = 0;
}

void Table::reindex()
{
    const LockWaitScope waits;
    requireWritable();
    commitChanges(false);
    RebuildLocks locks;
    locks.take(openBags());
    std::vector<std::unique_ptr<BuiltBag>> built = buildBagsBeside(false);
    Replacement files;
    std::exception_ptr refused;
    try {
        placeTogether(files, built);
    } catch (...) {
        if (files.stayed() == 0)
            throw;
        refused = std::current_exception(); // the index files that stayed new are this handle's
    }
    reopenBags(locks, built);
    if (refused) {
        setPhantom(); // an index file left marked is rebuilt at its first use, which is not this call's
        std::rethrow_exception(refused);
    }
    goTop();
}

std::vector<std::unique_ptr<Table::BuiltBag>> Table::buildBagsBeside(bool sync)
{
    // a file another handle removed is made again by none (its orders are gone)
    std::vector<std::unique_ptr<BuiltBag>> built;
    for (const auto& bag : m_bags) {
        built.emplace_back();
        std::vector<TagDef> defs;
        for (auto& t : bag->tags())
            if (!gone(*t))
                defs.push_back(defFromTag(*t, true));
        if (defs.empty())
            continue;
        std::vector<TagDef*> ptrs;
        for (auto& d : defs)
            ptrs.push_back(&d);
        built.back() = std::make_unique<BuiltBag>();
        writeBag(*built.back(), ptrs, bag->path(), bag->isCdx(), sync);
    }
    return built;
}

void Table::placeTogether(Replacement& files, std::vector<std::unique_ptr<BuiltBag>>& built)
{
    const std::size_t own = files.size(); // the table's own files come first
    std::vector<std::pair<std::size_t, std::size_t>> marked; // the index files, and where each new one is among the files
    try {
        for (std::size_t i = 0; i < m_bags.size(); ++i) {
            if (!built[i])
                continue;
            marked.emplace_back(i, files.size());
            files.add(built[i]->target, built[i]->temp, true);
            m_bags[i]->markReplacement();
        }
        // a new table reaches the disk in its place, as every rewrite of a table does
        files.place(own > 0 || hardCommit());
    } catch (...) {
        // The old index files that are still in place describe the table in place where that is
        // the old one again (or was never replaced): their marks go. Else they stay marked.
        const bool tableBack = own == 0 || files.stayed() == 0;
        QStringList left;
        for (const auto& [i, at] : marked) {
            IndexFile& bag = *m_bags[i];
            if (at < files.stayed())
                built[i]->inPlace(); // the new file stayed in place
            else if (tableBack)
                (void)bag.unmarkReplacement(); // said where it cannot be
            else
                left << QFileInfo(bag.path()).fileName();
        }
        if (!left.isEmpty())
            logLine(QStringLiteral("%1: the rewritten table stays in place, but the index files %2 could not follow it; they are rebuilt from "
                                   "it at their next use")
                        .arg(m_path, left.join(QStringLiteral(", "))));
        throw;
    }
    for (auto& b : built)
        if (b)
            b->inPlace();
}

void Table::reopenBags(RebuildLocks& locks, const std::vector<std::unique_ptr<BuiltBag>>& built)
{
    const int keep = m_order;
    locks.release(); // the handles waiting for them follow to the new files
    for (std::size_t i = 0; i < m_bags.size(); ++i) {
        if (!built[i])
            continue;
        IndexFile* bag = m_bags[i].get();
        const QString path = bag->path();
        const bool cdx = bag->isCdx();
        const bool production = bag == m_production;
        std::unique_ptr<IndexFile> fresh;
        if (cdx)
            fresh = std::make_unique<CdxFile>(path, m_readOnly, m_shared);
        else
            fresh = std::make_unique<NtxFile>(path, m_readOnly, m_shared);
        for (auto& t : fresh->tags())
            compileTag(*t);
        adoptBag(*fresh);
        if (production)
            m_production = fresh.get();
        m_bags[i] = std::move(fresh);
    }
    rebuildOrderList();
    m_order = keep <= static_cast<int>(m_orders.size()) ? keep : 0;
}

} // namespace orbi::xbase
