#include "projects/projectnames.h"

#include "core/pm_DB_VO.h"
#include "shell/myshell.h"

#include "platform/text/cp1252.h"
#include "platform/xbase/table.h"

#include <QHash>
#include <QVarLengthArray>

#include <array>
#include <cstring>

namespace orbi::shell {

namespace {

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

// One look-up of a name in the project table.
class Lookup {
public:
    Lookup(xbase::Table& t, const QString& name) : m_t(t)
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
        m_blank = QByteArray(m_keyLen, ' ');
        // The whole name as the order holds it, then the names the order keeps elsewhere, then
        // the other spellings of the same project key.
        std::uint32_t found = withTail(m_upper.left(m_keyLen));
        if (!found)
            found = withLeadingBlanks();
        if (!found) {
            QByteArray prefix;
            found = spelled(prefix, 0);
        }
        return found;
    }

private:
    // The record here is a project of the wanted key.
    bool matchesHere()
    {
        if (m_t.eof() || m_t.deleted())
            return false;
        const QByteArray name = m_t.fieldRaw(m_nameField).toByteArray().trimmed();
        return !name.isEmpty() && foldedKey(text::fromCp1252(name)) == m_key;
    }

    QByteArray keyHere() { return m_t.currentKey(m_order); }

    // The first matching record from the first key at or after `from` while `within` holds.
    template <typename Within>
    std::uint32_t walk(const QByteArray& from, bool last, Within within)
    {
        if (m_t.seek(from, true, last) && last)
            m_t.skip(1);
        for (; !m_t.eof(); m_t.skip(1)) {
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

    // Names stored with blanks or control characters in front, which sort before every letter;
    // the empty names among them are passed over in one step.
    std::uint32_t withLeadingBlanks()
    {
        const std::uint32_t before = walk(QByteArray("\x09"), false, [&](const QByteArray& k) {
            return std::memcmp(k.constData(), m_blank.constData(), std::size_t(m_keyLen)) < 0;
        });
        if (before)
            return before;
        return walk(m_blank, true, [](const QByteArray& k) { return !k.isEmpty() && k.at(0) == ' '; });
    }

    bool anyKeyBeginsWith(const QByteArray& prefix)
    {
        m_t.seek(prefix, true);
        return !m_t.eof() && keyHere().startsWith(prefix);
    }

    // Follows the project key through the order: `prefix` (upper-case bytes) spells m_key up to
    // `pos`. Where two bytes could spell the next letters, only those that begin a key go on.
    std::uint32_t spelled(QByteArray& prefix, qsizetype pos)
    {
        if (prefix.size() > m_keyLen)
            return 0;
        if (pos == m_key.size())
            return prefix.isEmpty() ? 0 : withTail(prefix);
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
                if (const std::uint32_t found = spelled(prefix, pos + s.folded[b].size()))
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
    QString m_key;
    QByteArray m_upper;
    QByteArray m_blank;
    int m_nameField = -1;
    int m_order = 0;
    int m_keyLen = 0;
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

std::uint32_t FINDSAMEPROJECT(xbase::Table& projects, const QString& name) { return Lookup(projects, name).run(); }

QString FREEPROJECTNAME(xbase::Table& projects, const QString& name, const QString& suffix)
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
        if (!candidate.trimmed().isEmpty() && FINDSAMEPROJECT(projects, candidate) == 0)
            return candidate;
    }
    return {};
}

} // namespace orbi::shell
