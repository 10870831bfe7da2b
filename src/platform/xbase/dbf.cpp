/*
 * Converts between the raw bytes of a DBF table header and the field list used in memory, and
 * checks the structure of new tables. parseDbfHeader() reads a header and buildDbfHeader() writes
 * one; layoutFields() turns a requested structure into placed fields, and structureOf() goes back
 * from a header to a structure. Parsing has two grades of damage: some faults throw, while those
 * the reader can work around are noted in descriptorFault and reading goes on. The only state kept
 * between calls is the per-thread date in stampHeaderDate().
 */
#include "platform/xbase/dbf.h"

#include "platform/xbase/error.h"

#include <QDate>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace orbi::xbase {

// Case and surrounding blanks do not matter, so " dbfcdx " is accepted. The error quotes the name
// as the caller gave it.
Driver driverFromName(const QString& name)
{
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("DBFCDX"))
        return Driver::DBFCDX;
    if (n == QLatin1String("DBFNTX"))
        return Driver::DBFNTX;
    throw Error(EG_ARG, QStringLiteral("Unknown table driver %1").arg(name));
}

QString driverName(Driver d) { return d == Driver::DBFCDX ? QStringLiteral("DBFCDX") : QStringLiteral("DBFNTX"); }

bool DbfHeader::hasMemoFields() const
{
    for (const auto& f : fields)
        if (f.isMemo())
            return true;
    return false;
}

// Judges by the version byte alone, plus flag bit 0x02 for 0x30 to 0x32. The fields are not
// consulted, so the answer can differ from hasMemoFields().
MemoKind DbfHeader::memoHint() const
{
    switch (version) {
    case 0x83:
    case 0x87:
    case 0x8B:
    case 0x8E:
        return MemoKind::Dbt;
    case 0xF5:
    case 0xE5:
        return MemoKind::Fpt;
    case 0x30:
    case 0x31:
    case 0x32:
        return (flags & 0x02) ? MemoKind::Fpt : MemoKind::None;
    default:
        return MemoKind::None;
    }
}

static bool knownType(char t)
{
    // strchr() also finds the closing zero of its string, so without the second test a type byte
    // of 0 would pass as known.
    return std::strchr("CNFDLMIBYT@GPV0QW+O", t) != nullptr && t != 0;
}

// Needs the whole header in data, not just the fixed part. Throws on damage that leaves the layout
// unclear; descriptorFault keeps only the first of the milder faults.
DbfHeader parseDbfHeader(const std::uint8_t* data, std::size_t size, const QString& fileName)
{
    if (size < kDbfPrefix)
        throwCorrupt(fileName, QStringLiteral("table header is truncated"));
    DbfHeader h;
    h.version = data[0];
    h.recCount = getLE32(data + 4);
    h.headerLen = getLE16(data + 8);
    h.recordLen = getLE16(data + 10);
    h.flags = data[28];
    h.language = data[29];
    // 65 bytes is the least possible: the fixed 32, one field descriptor and the end mark.
    if (h.headerLen < 32 + 32 + 1)
        throwCorrupt(fileName, QStringLiteral("wrong header length %1").arg(h.headerLen));
    if (h.recordLen < 2)
        throwCorrupt(fileName, QStringLiteral("wrong record length %1").arg(h.recordLen));
    // Together with the loop condition below, this keeps every descriptor read inside the buffer.
    if (size < h.headerLen)
        throwCorrupt(fileName, QStringLiteral("table header is truncated"));
    // Byte 0 of a record is the deletion flag, so the first field starts at 1.
    int offset = 1;
    // The list ends at the 0x0D mark or where no full descriptor fits in headerLen, so a missing
    // mark is tolerated.
    for (std::size_t pos = 32; pos + 32 <= h.headerLen && data[pos] != 0x0D; pos += 32) {
        const std::uint8_t* d = data + pos;
        FieldInfo f;
        int n = 0;
        for (; n < 11 && d[n] != 0; ++n) {
            const std::uint8_t c = d[n];
            if (c < 0x20 || c == 0x7F)
                throwCorrupt(fileName, QStringLiteral("field %1 has an unreadable name").arg(h.fields.size() + 1));
            // Only ASCII letters are raised; bytes from 0x80 up stay as they are. Names differing
            // only in ASCII case therefore count as duplicates below.
            f.name[n] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        // Must be taken before the blanks are trimmed, since trimming lowers n and would hide that
        // all 11 bytes were used.
        const bool unended = n == 11;
        // trailing blanks are not part of the name
        while (n > 0 && f.name[n - 1] == ' ')
            f.name[--n] = 0;
        if (n == 0)
            throwCorrupt(fileName, QStringLiteral("field %1 has no name").arg(h.fields.size() + 1));
        if (unended && h.descriptorFault.isEmpty())
            h.descriptorFault = QStringLiteral("field %1 (%2): its name fills all 11 bytes without the closing zero byte (the field descriptor is damaged)")
                                    .arg(h.fields.size() + 1)
                                    .arg(QLatin1String(f.name));
        for (std::size_t i = 0; i < h.fields.size() && h.descriptorFault.isEmpty(); ++i)
            if (std::strcmp(h.fields[i].name, f.name) == 0)
                h.descriptorFault = QStringLiteral("fields %1 and %2 are both named %3 (a field descriptor is damaged)")
                                        .arg(i + 1)
                                        .arg(h.fields.size() + 1)
                                        .arg(QLatin1String(f.name));
        f.type = static_cast<char>(d[11] >= 'a' && d[11] <= 'z' ? d[11] - 32 : d[11]);
        if (!knownType(f.type))
            throwCorrupt(fileName, QStringLiteral("field %1 has the unknown type 0x%2")
                                       .arg(QLatin1String(f.name))
                                       .arg(d[11], 2, 16, QLatin1Char('0')));
        f.len = d[16];
        f.dec = d[17];
        if (f.type == 'C' || f.type == 'V' || f.type == 'Q') { // Clipper: long text fields use the decimals byte
            // Length bytes 44 and 1 give 44 + 1 * 256 = 300. The decimals byte is then used up, so
            // dec becomes 0.
            f.len += f.dec * 256;
            f.dec = 0;
        }
        if (f.len == 0)
            throwCorrupt(fileName, QStringLiteral("field %1 has length 0").arg(QLatin1String(f.name)));
        // Readers place the decimal point and size their sums by the decimal count: a count the
        // field cannot hold (a damaged byte says 200) is read as the most it can hold. The file
        // keeps its byte, and check names it.
        if (f.type == 'N' || f.type == 'F') {
            // A field of length 5 that claims 200 decimals is read with 4 at most.
            const int most = std::min(kMaxDecimals, f.len - 1);
            if (f.dec > most) {
                if (h.descriptorFault.isEmpty())
                    h.descriptorFault = QStringLiteral("field %1 (%2): %3 decimals do not fit a number field of length %4 "
                                                       "(at most %5; it is read with %5)")
                                            .arg(h.fields.size() + 1)
                                            .arg(QLatin1String(f.name))
                                            .arg(f.dec)
                                            .arg(f.len)
                                            .arg(most);
                f.dec = most;
            }
        }
        // binary values are read whole: a width no engine writes is damage, not a value of its own
        const int binary = f.type == 'I' ? 4 : (f.type == 'Y' || f.type == 'T' || f.type == '@') ? 8 : 0;
        // binary is 0 for types without a fixed width, which switches off the first test. B has
        // two valid widths and is tested apart.
        if ((binary && f.len != binary) || (f.type == 'B' && f.len != 8 && f.len != 10))
            throwCorrupt(fileName, QStringLiteral("field %1 of type %2 has length %3 (%4)")
                                       .arg(QLatin1String(f.name))
                                       .arg(QLatin1Char(f.type))
                                       .arg(f.len)
                                       .arg(f.type == 'B' ? QStringLiteral("8 for a number, 10 for a memo") : QString::number(binary)));
        f.hidden = f.type == '0';
        f.offset = offset;
        offset += f.len;
        h.fields.push_back(f);
    }
    if (h.fields.empty())
        throwCorrupt(fileName, QStringLiteral("table has no fields"));
    // offset now holds 1 plus all field lengths: a C of 10 and an N of 5 need a record length of
    // 16. A mismatch means the field offsets cannot be relied on.
    if (offset != h.recordLen)
        throwCorrupt(fileName, QStringLiteral("record length %1 does not match the fields (%2)").arg(h.recordLen).arg(offset));
    return h;
}

// Expects a name already in upper case; lower case letters are refused. The limit of 10 leaves
// room for the zero byte in the 11-byte name slot.
static bool validFieldName(const QString& n)
{
    if (n.isEmpty() || n.size() > 10)
        return false;
    for (int i = 0; i < n.size(); ++i) {
        const QChar c = n[i];
        const bool letter = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!(letter || (i > 0 && digit)))
            return false;
    }
    return true;
}

// Stricter than parseDbfHeader(): only the types C, N, F, D, L and M can be created, though more
// can be read. For D, L and M the given length and decimals are ignored and replaced by the fixed
// ones.
std::vector<FieldInfo> layoutFields(const Structure& structure)
{
    if (structure.isEmpty())
        throw Error(EG_ARG, QStringLiteral("A table needs at least one field"));
    // At 1000 fields the header takes 32 + 32 * 1000 + 2 = 32034 bytes, which still fits its
    // 16-bit length.
    if (structure.size() > 1000)
        throw Error(EG_LIMIT, QStringLiteral("Too many fields"));
    std::vector<FieldInfo> out;
    int offset = 1;
    for (const FieldDef& def : structure) {
        const QString name = def.name.trimmed().toUpper();
        if (!validFieldName(name))
            throw Error(EG_ARG, QStringLiteral("Invalid field name \"%1\"").arg(def.name));
        for (const auto& f : out)
            if (name == QLatin1String(f.name))
                throw Error(EG_ARG, QStringLiteral("Field name %1 occurs twice").arg(name));
        FieldInfo f;
        // validFieldName() lets only ASCII through, so the Latin-1 bytes are as many as
        // name.size(). No zero byte is copied: FieldInfo has to start with its name cleared.
        std::memcpy(f.name, name.toLatin1().constData(), static_cast<std::size_t>(name.size()));
        f.type = static_cast<char>(QChar(QLatin1Char(def.type)).toUpper().toLatin1());
        f.len = def.len;
        f.dec = def.dec;
        // Always throws, so the checks below need no return after it.
        auto bad = [&](const char* why) {
            throw Error(EG_DATAWIDTH, QStringLiteral("Field %1: %2").arg(name, QLatin1String(why)));
        };
        switch (f.type) {
        case 'C':
            if (f.len < 1 || f.len > 254)
                bad("character length must be 1 to 254");
            f.dec = 0;
            break;
        case 'N':
        case 'F':
            if (f.len < 1 || f.len > 20)
                bad("numeric length must be 1 to 20");
            // Decimals need a place for the point and one digit before it: length 5 allows 3, and
            // length 1 or 2 allows none.
            if (f.dec < 0 || (f.dec > 0 && f.dec > f.len - 2) || f.dec > kMaxDecimals)
                bad("wrong number of decimals");
            break;
        case 'D':
            f.len = 8;
            f.dec = 0;
            break;
        case 'L':
            f.len = 1;
            f.dec = 0;
            break;
        case 'M':
            f.len = 10;
            f.dec = 0;
            break;
        default:
            throw Error(EG_ARG, QStringLiteral("Field %1: unsupported type %2").arg(name).arg(QLatin1Char(def.type)));
        }
        f.offset = offset;
        offset += f.len;
        // The record length is stored in 16 bits, and offset is the record length so far, deletion
        // flag included.
        if (offset > 65535)
            throw Error(EG_LIMIT, QStringLiteral("Record too long"));
        out.push_back(f);
    }
    return out;
}

// Writes bytes 1 to 3 only. Just after midnight the previous day can still be stamped for up to a
// minute.
void stampHeaderDate(std::uint8_t* header)
{
    // The date is looked up once a minute: appends stamp it by the thousand.
    static thread_local std::time_t validUntil = 0;
    // Kept per thread, so no lock is needed. validUntil starts at 0, which forces a lookup on the
    // first call.
    static thread_local int y = 0, m = 0, d = 0;
    const std::time_t now = std::time(nullptr);
    if (now >= validUntil) {
        const QDate today = QDate::currentDate();
        y = today.year();
        m = today.month();
        d = today.day();
        validUntil = now + 60;
    }
    // The year is stored as an offset from 1900: 2024 becomes 124.
    header[1] = static_cast<std::uint8_t>(y - 1900);
    header[2] = static_cast<std::uint8_t>(m);
    header[3] = static_cast<std::uint8_t>(d);
}

// The header length is worked out from the fields and h.headerLen is ignored, while recordLen is
// written as given and must already match the fields. Two fields give 32 + 64 + 2 = 98 bytes.
std::vector<std::uint8_t> buildDbfHeader(const DbfHeader& h)
{
    const std::size_t len = 32 + 32 * h.fields.size() + 2;
    std::vector<std::uint8_t> out(len, 0);
    out[0] = h.version;
    stampHeaderDate(out.data());
    putLE32(out.data() + 4, h.recCount);
    putLE16(out.data() + 8, static_cast<std::uint16_t>(len));
    putLE16(out.data() + 10, h.recordLen);
    out[28] = h.flags;
    out[29] = h.language;
    std::size_t pos = 32;
    for (const auto& f : h.fields) {
        // The buffer starts zeroed, so a shorter name is already padded to its slot.
        std::memcpy(out.data() + pos, f.name, std::strlen(f.name));
        out[pos + 11] = static_cast<std::uint8_t>(f.type);
        // The reverse of the split length in parseDbfHeader(): 300 is written as 44 and 1.
        // layoutFields() stops at 254, so such lengths do not come from there.
        if (f.type == 'C' && f.len > 255) {
            out[pos + 16] = static_cast<std::uint8_t>(f.len & 0xFF);
            out[pos + 17] = static_cast<std::uint8_t>(f.len >> 8);
        } else {
            out[pos + 16] = static_cast<std::uint8_t>(f.len);
            out[pos + 17] = static_cast<std::uint8_t>(f.dec);
        }
        pos += 32;
    }
    out[pos] = 0x0D;
    out[pos + 1] = 0x00;
    return out;
}

// Hidden fields are left out, so a position in the result can differ from the index in h.fields.
Structure structureOf(const DbfHeader& h)
{
    Structure s;
    for (const auto& f : h.fields) {
        if (f.hidden)
            continue;
        s.append(FieldDef{QString::fromLatin1(f.name), f.type, f.len, f.dec});
    }
    return s;
}

} // namespace orbi::xbase
