/*
 * Converts between single-byte text and UTF-16 and changes case through lookup tables built at
 * compile time, so no call depends on start-up order. Decoding reads one table entry per byte;
 * encoding passes codes equal to Latin-1 straight through and searches the 32 exceptions for the
 * rest. The text-file functions at the end build on this: decoding tests the bytes for UTF-8,
 * falls back to the code page and reports which one applied, so that encoding can be given the
 * same choice.
 */
#include "cp1252.h"

#include <array>

namespace orbi::text {

namespace {

// 0x80-0x9F of Windows-1252; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The whole code page as one table: a table read per byte costs less than the test for 0x80-0x9F
// (table text passes through here for every field a window or an index key reads).
struct UnicodeTable {
    std::array<char16_t, 256> of{};
    constexpr UnicodeTable()
    {
        for (int i = 0; i < 256; ++i)
            of[i] = static_cast<char16_t>(i);
        for (int i = 0; i < 32; ++i)
            of[0x80 + i] = kHigh[i];
    }
};
constexpr UnicodeTable kUnicode;

// Every byte starts out mapping to itself, so digits, signs and 0xDF stay as they are; the later
// loops then enter each letter pair in both directions.
struct CaseTables {
    std::array<std::uint8_t, 256> upper{};
    std::array<std::uint8_t, 256> lower{};
    constexpr CaseTables()
    {
        for (int i = 0; i < 256; ++i) {
            upper[i] = static_cast<std::uint8_t>(i);
            lower[i] = static_cast<std::uint8_t>(i);
        }
        for (int c = 'a'; c <= 'z'; ++c) {
            upper[c] = static_cast<std::uint8_t>(c - 32);
            lower[c - 32] = static_cast<std::uint8_t>(c);
        }
        for (int c = 0xE0; c <= 0xFE; ++c) {
            // 0xD7 and 0xF7 are the multiplication and division signs: 32 apart like the letters
            // around them, but no case pair.
            if (c == 0xF7)
                continue;
            upper[c] = static_cast<std::uint8_t>(c - 32);
            lower[c - 32] = static_cast<std::uint8_t>(c);
        }
        // These pairs do not keep the distance of 32: 0x9A and 0x8A lie 16 apart, 0xFF and 0x9F
        // lie 96 apart.
        const int pairs[][2] = {{0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
        for (const auto& p : pairs) {
            upper[p[0]] = static_cast<std::uint8_t>(p[1]);
            lower[p[1]] = static_cast<std::uint8_t>(p[0]);
        }
    }
};
constexpr CaseTables kCase;

} // namespace

char16_t cp1252ToUnicode(std::uint8_t byte) { return kUnicode.of[byte]; }

// The result is an int so that -1 stays distinct from byte 0xFF. The position in kHigh gives the
// byte: 0x2019 stands at index 18, hence 0x80 + 18 = 0x92.
int unicodeToCp1252(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch)
            return 0x80 + i;
    return -1;
}

QString fromCp1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    const char* src = bytes.data();
    // The cast to unsigned is needed where char is signed: 0xE4 would otherwise become a negative
    // index.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = QChar(kUnicode.of[static_cast<std::uint8_t>(src[i])]);
    return out;
}

QByteArray toCp1252(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    const QChar* src = text.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = src[i].unicode();
        // Latin-1 outside 0x80-0x9F is the same code; only the rest needs the search
        if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
            dst[i] = static_cast<char>(ch);
            continue;
        }
        const int b = unicodeToCp1252(ch);
        dst[i] = b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

bool representableInCp1252(QStringView text)
{
    for (QChar c : text)
        if (unicodeToCp1252(c.unicode()) < 0)
            return false;
    return true;
}

std::uint8_t upperCp1252(std::uint8_t byte) { return kCase.upper[byte]; }
std::uint8_t lowerCp1252(std::uint8_t byte) { return kCase.lower[byte]; }

// Works on exactly size bytes and does not stop at a zero byte.
void upperCp1252InPlace(char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(kCase.upper[static_cast<std::uint8_t>(data[i])]);
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const std::uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so a sequence cut off by the end of the
        // input is refused before it is read.
        if (i + extra >= n)
            return false;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x02, grows to 0x82 and ends as
        // 0x20AC.
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)
            || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

DecodedText decodeTextFile(QByteArrayView bytes)
{
    DecodedText d;
    // After the mark even plain ASCII, or nothing at all, counts as UTF-8. If the remainder is not
    // valid UTF-8, the whole input falls through to Windows-1252 and the mark's three bytes stay
    // in the text as characters.
    if (bytes.size() >= 3 && static_cast<std::uint8_t>(bytes[0]) == 0xEF
        && static_cast<std::uint8_t>(bytes[1]) == 0xBB && static_cast<std::uint8_t>(bytes[2]) == 0xBF) {
        const QByteArrayView rest = bytes.sliced(3);
        if (isValidUtf8(rest)) {
            d.text = QString::fromUtf8(rest);
            d.encoding = TextEncoding::Utf8;
            d.utf8Bom = true;
            return d;
        }
    }
    // Pure ASCII is valid UTF-8, but a Windows file it came from is Windows-1252: keep writing
    // such files as Windows-1252 so that a later umlaut lands in the form Windows programs read.
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<std::uint8_t>(c) >= 0x80) {
            ascii = false;
            break;
        }
    // 0xE4 followed by an ASCII letter fails the test, as it calls for two continuation bytes, and
    // is read as Windows-1252; C3 A4 passes as UTF-8.
    if (!ascii && isValidUtf8(bytes)) {
        d.text = QString::fromUtf8(bytes);
        d.encoding = TextEncoding::Utf8;
        return d;
    }
    d.text = fromCp1252(bytes);
    d.encoding = TextEncoding::Cp1252;
    return d;
}

// utf8Bom has no effect for Windows-1252, where characters outside the code page are written as
// '?'.
QByteArray encodeTextFile(QStringView text, TextEncoding encoding, bool utf8Bom)
{
    if (encoding == TextEncoding::Utf8) {
        QByteArray out = utf8Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        out += text.toUtf8();
        return out;
    }
    return toCp1252(text);
}

} // namespace orbi::text
