#pragma once
// DBF header and field descriptors: reading them from bytes (the entry point a fuzzer drives) and
// building them for a new table.
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace orbi::xbase {

enum class Driver { DBFCDX, DBFNTX };
// "DBFCDX" / "DBFNTX" without regard to case; throws Error(EG_ARG) for any other name.
Driver driverFromName(const QString& name);
QString driverName(Driver d);

enum class MemoKind { None, Fpt, Dbt };

// One row of a table structure as callers give and receive it.
struct FieldDef {
    QString name;
    char type = 'C'; // C N F D L M (read also: I B Y T @ G P and others as raw text)
    int len = 0;
    int dec = 0;
    bool operator==(const FieldDef&) const = default;
};
using Structure = QList<FieldDef>;

// A field as laid out in the record.
struct FieldInfo {
    char name[12] = {}; // upper case, NUL terminated
    char type = 'C';
    int len = 0;
    int dec = 0;
    int offset = 0; // from the start of the record (byte 0 is the deleted flag)
    bool hidden = false; // system fields such as Visual FoxPro's _NullFlags
    bool isMemo() const
    {
        // dBASE's binary memo B is 10 bytes; Visual FoxPro's B is a double of 8 bytes
        return type == 'M' || type == 'G' || type == 'P' || (type == 'B' && len == 10);
    }
};

struct DbfHeader {
    std::uint8_t version = 0x03;
    std::uint8_t flags = 0; // byte 28: 0x01 production index, 0x02 memo (Visual FoxPro)
    std::uint8_t language = 0; // byte 29
    std::uint32_t recCount = 0;
    std::uint16_t headerLen = 0;
    std::uint16_t recordLen = 0;
    std::vector<FieldInfo> fields;
    // A descriptor that other engines read differently or not at all (a name without its closing
    // zero byte, a name twice): the table opens, and check reports it. Empty when there is none.
    QString descriptorFault;
    bool hasMemoFields() const;
    // The memo flavour the version byte asks for (None when the byte names none).
    MemoKind memoHint() const;
};

// The most decimals a number field (N, F) is read or made with; a field holds fewer than its
// length.
constexpr int kMaxDecimals = 15;

constexpr std::size_t kDbfPrefix = 32; // bytes to read before the header length is known

// Parses a header. `size` must cover at least 32 bytes; when it covers less than the header
// length the header is reported as truncated. Throws CorruptionError naming fileName.
DbfHeader parseDbfHeader(const std::uint8_t* data, std::size_t size, const QString& fileName);

// Checks a structure for creation and returns the record layout; throws Error(EG_ARG/EG_DATAWIDTH).
std::vector<FieldInfo> layoutFields(const Structure& structure);
// Header bytes for a new table (terminator 0x0D 0x00).
std::vector<std::uint8_t> buildDbfHeader(const DbfHeader& h);
// Writes date of last update (today) into a header buffer.
void stampHeaderDate(std::uint8_t* header);

Structure structureOf(const DbfHeader& h);

inline std::uint16_t getLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t getLE32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint32_t getBE32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16)
        | (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline std::uint16_t getBE16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline void putLE16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putLE32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void putBE32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

} // namespace orbi::xbase
