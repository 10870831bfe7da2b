#include "projects/projectnames.h"

#include "core/lockbox.h"
#include "core/pm_DB_VO.h"
#include "shell/myshell.h"

#include "platform/text/cp1252.h"
#include "platform/xbase/error.h"
#include "platform/xbase/fileio.h"
#include "platform/xbase/table.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QScopeGuard>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <array>
#include <atomic>
#include <cstring>

namespace orbi::shell {

namespace {

std::atomic<std::uint64_t> g_namesRead{0};
std::atomic<std::uint64_t> g_orderSteps{0};

// The project key of a name, as the windows make it.
QString foldedKey(const QString& name) { return MYSHELLWINDOW::PROJECTKEY(name); }

// What each byte of an upper-case key of the order stands for in a project key ("Ä" for "AE",
// " " for "_"), and which bytes a letter of a project key may come from.
struct Spellings {
    std::array<QString, 256> folded;
    QHash<QChar, QVarLengthArray<std::uint8_t, 4>> byFirst;

    Spellings()
    {
        for (int b = 1; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            if (text::upperCp1252(byte) != byte)
                continue; // the order holds no small letters
            const QString f = foldedKey(QString(QChar(text::cp1252ToUnicode(byte))));
            if (f.isEmpty())
                continue;
            folded[static_cast<std::size_t>(b)] = f;
            byFirst[f.front()].push_back(byte);
        }
    }
};

const Spellings& spellings()
{
    static const Spellings s;
    return s;
}

// What the order holds before every letter: blanks, tabs, line breaks and the other control
// characters from the tab on.
constexpr char kFirstLead = '\x09';
bool isLead(char c) { return std::uint8_t(c) >= std::uint8_t(kFirstLead) && std::uint8_t(c) <= 0x20; }

// The hash a ProjectNameIndex keeps of a project key.
std::uint64_t keyHash(const QString& key)
{
    const std::size_t h = qHash(key, 0);
    return std::uint64_t(std::uint32_t(h ^ (std::uint64_t(h) >> 32))) << 32;
}

// One look-up of a name in the project table.
class Lookup {
public:
    Lookup(xbase::Table& t, const QString& name, std::uint32_t except, ProjectNameIndex* index)
        : m_t(t), m_index(index), m_except(except)
    {
        const QString stored = STOREDPROJECTNAME(name.trimmed());
        m_key = foldedKey(stored);
        m_upper = core::PROJECTNAMEKEY(stored);
        m_nameField = t.fieldIndex(u"P_NAME");
        if (m_nameField < 0)
            throw xbase::Error(xbase::EG_NOVAR, QStringLiteral("Unknown field P_NAME"), t.path());
        m_order = t.orderNumber(core::kProjectOrderName);
    }

    std::uint32_t run()
    {
        if (m_key.isEmpty())
            return 0;
        if (m_order <= 0)
            return walkAll();
        const int saved = m_t.order();
        struct Restore {
            xbase::Table& t;
            int order;
            ~Restore()
            {
                try {
                    t.setOrder(order);
                } catch (const xbase::Error&) {
                }
            }
        } restore{m_t, saved};
        m_t.setOrder(m_order);
        m_keyLen = m_t.orderInfo(m_order).keyLen;
        // The whole name as the order holds it and its other spellings, then the names stored
        // with blanks or control characters in front, which the order keeps before every letter.
        std::uint32_t found = behind(QByteArray());
        if (!found)
            found = m_index ? fromIndex(*m_index) : withLeadingBlanks();
        return found;
    }

private:
    // The record here is a project of the wanted key.
    bool matchesHere()
    {
        if (m_t.eof() || m_t.deleted() || m_t.recNo() == m_except)
            return false;
        g_namesRead.fetch_add(1, std::memory_order_relaxed);
        const QByteArray name = m_t.fieldRaw(m_nameField).toByteArray().trimmed();
        return !name.isEmpty() && foldedKey(text::fromCp1252(name)) == m_key;
    }

    QByteArray keyHere() { return m_t.currentKey(m_order); }

    // Every move of a look-up through the order goes through these two, so that it is counted.
    bool seekKey(const QByteArray& key, bool last = false)
    {
        ++m_moves;
        g_orderSteps.fetch_add(1, std::memory_order_relaxed);
        return m_t.seek(key, true, last);
    }
    void step()
    {
        ++m_moves;
        g_orderSteps.fetch_add(1, std::memory_order_relaxed);
        m_t.skip(1);
    }

    // The first matching record from the first key at or after `from` while `within` holds.
    template <typename Within>
    std::uint32_t walk(const QByteArray& from, bool last, Within within)
    {
        if (seekKey(from, last) && last)
            step();
        for (; !m_t.eof(); step()) {
            const QByteArray k = keyHere();
            if (!within(k))
                break;
            if (matchesHere())
                return m_t.recNo();
        }
        return 0;
    }

    // Names whose key is `prefix` followed by blanks and control characters only: the whole key
    // (the name padded with blanks) and the names stored with a line break or a tab at their end,
    // which sort just before it.
    std::uint32_t withTail(const QByteArray& prefix)
    {
        QByteArray padded = prefix;
        padded.append(m_keyLen - padded.size(), ' ');
        const QByteArray from = prefix.size() < m_keyLen ? prefix + '\x09' : prefix;
        return walk(from, false, [&](const QByteArray& k) { return std::memcmp(k.constData(), padded.constData(), std::size_t(m_keyLen)) <= 0; });
    }

    // The name and its spellings behind `lead` (blanks or control characters the order holds in
    // front of the letters).
    std::uint32_t behind(const QByteArray& lead)
    {
        if (const std::uint32_t found = withTail((lead + m_upper).left(m_keyLen)))
            return found;
        QByteArray prefix = lead;
        return spelled(prefix, 0, lead.size());
    }

    // Names stored with blanks or control characters in front sort before every letter, each
    // run of them (" ", "  ", "\t") apart. Each run is looked up like a name of its own, and the
    // records behind it are passed over in one seek: the cost grows with the different runs the
    // table holds, not with its names. Keys of nothing but blanks (empty names) are passed over
    // in one step too. Where the runs are so many (each name its own) that their seeks cost more
    // than a quarter of a pass over the table would, the names with blanks in front are taken in
    // as an import takes them, in one pass, which costs at most a step for each record: a seek and
    // a step cost about the same.
    std::uint32_t withLeadingBlanks()
    {
        const std::uint64_t budget = m_moves + m_t.recCount() / 4;
        QByteArray from(1, kFirstLead);
        bool past = false; // from is a key already seen: go on behind its last copy
        for (;;) {
            if (m_moves > budget) {
                ProjectNameIndex once;
                return fromIndex(once);
            }
            if (seekKey(from, past) && past)
                step();
            if (m_t.eof())
                return 0;
            const QByteArray k = keyHere();
            if (k.isEmpty() || !isLead(k.at(0)))
                return 0;
            qsizetype n = 0;
            while (n < k.size() && isLead(k.at(n)))
                ++n;
            if (n == k.size()) {
                from = k;
                past = true;
                continue;
            }
            const QByteArray lead = k.left(n);
            if (const std::uint32_t found = behind(lead))
                return found;
            // Every key with this run in front: the run followed by bytes above it. Longer runs
            // beginning with it sort before those and have been passed already.
            from = lead;
            from.append(m_keyLen - from.size(), '\xFF');
            past = true;
        }
    }

    // The same from the names the index keeps; the seeks above have read the order, so that the
    // index sees whether it changed.
    std::uint32_t fromIndex(ProjectNameIndex& index)
    {
        for (const std::uint32_t r : index.candidates(m_t, m_order, m_key)) {
            m_t.goTo(r);
            if (matchesHere())
                return r;
        }
        return 0;
    }

    bool anyKeyBeginsWith(const QByteArray& prefix)
    {
        seekKey(prefix);
        return !m_t.eof() && keyHere().startsWith(prefix);
    }

    // Follows the project key through the order: `prefix` (upper-case bytes) spells m_key up to
    // `pos`. Where two bytes could spell the next letters, only those that begin a key go on.
    std::uint32_t spelled(QByteArray& prefix, qsizetype pos, qsizetype lead)
    {
        if (prefix.size() > m_keyLen)
            return 0;
        if (pos == m_key.size())
            return prefix.size() == lead ? 0 : withTail(prefix);
        const Spellings& s = spellings();
        const auto options = s.byFirst.constFind(m_key.at(pos));
        if (options == s.byFirst.constEnd())
            return 0;
        const QStringView rest = QStringView(m_key).mid(pos);
        QVarLengthArray<std::uint8_t, 4> fit;
        for (std::uint8_t b : *options)
            if (rest.startsWith(s.folded[b]))
                fit.push_back(b);
        for (std::uint8_t b : fit) {
            prefix.append(char(b));
            if (fit.size() == 1 || anyKeyBeginsWith(prefix)) {
                if (const std::uint32_t found = spelled(prefix, pos + s.folded[b].size(), lead))
                    return found;
            }
            prefix.chop(1);
        }
        return 0;
    }

    // Without the order: every record.
    std::uint32_t walkAll()
    {
        const std::uint32_t count = m_t.recCount();
        for (std::uint32_t r = 1; r <= count; ++r) {
            m_t.goTo(r);
            if (matchesHere())
                return r;
        }
        return 0;
    }

    xbase::Table& m_t;
    ProjectNameIndex* m_index = nullptr;
    QString m_key;
    QByteArray m_upper;
    int m_nameField = -1;
    int m_order = 0;
    int m_keyLen = 0;
    std::uint32_t m_except = 0;
    std::uint64_t m_moves = 0; // through the order, by this look-up
};

} // namespace

ProjectNameProblem PROJECTNAMEPROBLEM(const QString& name)
{
    if (name.trimmed().isEmpty())
        return ProjectNameProblem::Empty;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return ProjectNameProblem::ControlCharacter;
    if (name.size() > kProjectNameLength)
        return ProjectNameProblem::TooLong;
    return ProjectNameProblem::None;
}

QString STOREDPROJECTNAME(const QString& name) { return text::fromCp1252(text::toCp1252(name)); }

std::uint32_t FINDSAMEPROJECT(xbase::Table& projects, const QString& name, std::uint32_t except, ProjectNameIndex* index)
{
    return Lookup(projects, name, except, index).run();
}

std::uint64_t PROJECTNAMESREAD() { return g_namesRead.load(std::memory_order_relaxed); }

std::uint64_t PROJECTORDERSTEPS() { return g_orderSteps.load(std::memory_order_relaxed); }

std::vector<std::uint32_t> ProjectNameIndex::candidates(xbase::Table& projects, int order, const QString& key)
{
    if (m_table != &projects || m_order != order || projects.orderVersion(order) != m_version)
        takeIn(projects, order);
    std::vector<std::uint32_t> out;
    const std::uint64_t h = keyHash(key);
    for (auto it = std::lower_bound(m_entries.begin(), m_entries.end(), h); it != m_entries.end() && (*it & ~0xFFFFFFFFull) == h; ++it)
        out.push_back(std::uint32_t(*it));
    return out;
}

void ProjectNameIndex::takeIn(xbase::Table& projects, int order)
{
    // The version the pass starts from: a change another handle makes meanwhile (a pass outside
    // the table's lock) makes the next look-up pass again.
    m_table = &projects;
    m_order = order;
    m_version = projects.orderVersion(order);
    m_nameField = projects.fieldIndex(u"P_NAME");
    m_wholeKey = projects.orderInfo(order).keyLen >= projects.field(m_nameField).len;
    m_entries.clear();
    const int saved = projects.order();
    const auto restore = qScopeGuard([&] {
        try {
            projects.setOrder(saved);
        } catch (const xbase::Error&) {
        }
    });
    projects.setOrder(order);
    g_orderSteps.fetch_add(1, std::memory_order_relaxed);
    projects.seek(QByteArray(1, kFirstLead), true);
    for (; !projects.eof(); projects.skip(1)) {
        g_orderSteps.fetch_add(1, std::memory_order_relaxed);
        if (!takeHere(projects))
            break;
    }
    std::sort(m_entries.begin(), m_entries.end());
    m_entries.shrink_to_fit();
}

bool ProjectNameIndex::takeHere(xbase::Table& projects)
{
    const QByteArray k = projects.currentKey(m_order);
    if (k.isEmpty() || !isLead(k.at(0)))
        return false;
    // As a look-up compares a record's name: without the blanks around it, by its project key
    // (which the order's upper case does not change). The key holds the whole name unless the
    // order cuts it: then the record says it.
    QByteArray name = k;
    if (!m_wholeKey) {
        g_namesRead.fetch_add(1, std::memory_order_relaxed);
        name = projects.fieldRaw(m_nameField).toByteArray();
    }
    name = name.trimmed();
    if (!name.isEmpty())
        m_entries.push_back(keyHash(foldedKey(text::fromCp1252(name))) | projects.recNo());
    return true;
}

void ProjectNameIndex::wrote(xbase::Table& projects, std::uint32_t recno)
{
    if (m_table != &projects)
        return;
    const std::size_t before = m_entries.size();
    try {
        if (projects.recNo() != recno)
            projects.goTo(recno);
        takeHere(projects);
        m_version = projects.orderVersion(m_order);
    } catch (const xbase::Error&) {
        m_table = nullptr; // the next look-up passes again
    }
    if (m_entries.size() > before)
        std::inplace_merge(m_entries.begin(), m_entries.begin() + std::ptrdiff_t(before), m_entries.end());
}

QString FREEPROJECTNAME(xbase::Table& projects, const QString& name, const QString& suffix, ProjectNameIndex* index)
{
    for (int n = 1; n <= 9999; ++n) {
        const QString tail = n == 1 ? suffix : suffix + QLatin1Char(' ') + QString::number(n);
        QString base = name;
        // The field would cut the number off, and with it the difference to the name before.
        if (base.size() + tail.size() > kProjectNameLength) {
            base.truncate(qMax(0, kProjectNameLength - int(tail.size())));
            while (base.endsWith(QLatin1Char(' ')))
                base.chop(1);
        }
        const QString candidate = base + tail;
        if (!candidate.trimmed().isEmpty() && FINDSAMEPROJECT(projects, candidate, 0, index) == 0)
            return candidate;
    }
    return {};
}

bool LOCKPROJECTTABLE(xbase::Table& projects, const std::function<void()>& waiting)
{
    const xbase::LockWaitScope waits;
    return xbase::retryLock([&] { return projects.lockFile(); }, xbase::lockWaitDeadline(), projects.path(), waiting);
}

xbase::Error PROJECTTABLELOCKED(const xbase::Table& projects)
{
    return xbase::Error(xbase::EG_LOCK,
                        QStringLiteral("Lock error: another workstation holds a lock of the file (waited %1 s)")
                            .arg(static_cast<double>(xbase::lastLockWait().count()) / 1000.0, 0, 'f', 1),
                        projects.path(), EWOULDBLOCK);
}

QString PROJECTEXISTSTEXT(const QString& name)
{
    return QStringLiteral("Das Projekt >") + name
           + QStringLiteral("< existiert bereits! Wählen Sie im Menü 'Projekt öffnen' oder geben ")
           + QStringLiteral("Sie einen anderen Projektnamen ein!");
}

void GIVEUPNEWRECORD(xbase::Table& projects, const xbase::Error& why, const std::function<void(const xbase::Error&)>& log)
{
    const auto quietly = [&](const auto& step) {
        try {
            step();
        } catch (const xbase::Error& e) {
            if (log)
                log(e);
        }
    };
    // Another workstation's lock: the write changed nothing (a place the engine reserved is left
    // deleted and in no index), and a delete would only wait for the same lock once more.
    if (!core::ISLOCKERROR(why))
        quietly([&] {
            projects.refresh();
            projects.deleteRecord();
            projects.commit();
        });
    // The handle lets go of the values, so that nothing of them is written later.
    quietly([&] { projects.refresh(); });
}

ProjectAdded ADDPROJECTRECORD(xbase::Table& projects, const QString& name, const std::function<void(xbase::Table&)>& fill,
                              std::optional<xbase::Error>* error)
{
    if (!LOCKPROJECTTABLE(projects)) {
        if (error)
            *error = PROJECTTABLELOCKED(projects);
        return ProjectAdded::Locked;
    }
    const auto unlock = qScopeGuard([&] {
        try {
            projects.unlock();
        } catch (const xbase::Error&) {
        }
    });
    bool appended = false;
    try {
        if (FINDSAMEPROJECT(projects, name))
            return ProjectAdded::Taken;
        projects.append(false);
        appended = true;
        if (fill)
            fill(projects);
        projects.fieldPut(u"P_NAME", name);
        projects.commit();
        return ProjectAdded::Added;
    } catch (const xbase::Error& e) {
        if (error)
            *error = e;
        if (appended)
            GIVEUPNEWRECORD(projects, e);
    }
    return ProjectAdded::Failed;
}

} // namespace orbi::shell
