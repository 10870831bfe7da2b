#pragma once
// Windows-1252, the code page of every table, INI and text file the Windows installations write.
// Qt 6 has no codec for it, so the mapping lives here; the byte-level helpers serve the table
// engine's hot paths without building a QString.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace orbi::text {

// Decodes Windows-1252 bytes. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 control of the same value, as Windows' own conversion does.
QString fromCp1252(QByteArrayView bytes);
// Encodes to Windows-1252; characters the code page lacks become '?'.
QByteArray toCp1252(QStringView text);
// True when every character of the text has a Windows-1252 byte.
bool representableInCp1252(QStringView text);

// The one character of a byte, and back (0 when not representable).
char16_t cp1252ToUnicode(std::uint8_t byte);
int unicodeToCp1252(char16_t ch); // -1 when not representable

// UPPER() of the xBase engines on Windows-1252 bytes: a-z and the accented small letters
// (0xE0-0xFE except 0xF7) become capitals, as do š, œ, ž (0x9A, 0x9C, 0x9E) and ÿ (0xFF to 0x9F);
// ß (0xDF) stays.
std::uint8_t upperCp1252(std::uint8_t byte);
std::uint8_t lowerCp1252(std::uint8_t byte);
void upperCp1252InPlace(char* data, std::size_t size);

// True when the bytes are well-formed UTF-8 (used to decide how a text file was written).
bool isValidUtf8(QByteArrayView bytes);

// How a text file was read, so that it can be written back the same way.
enum class TextEncoding { Utf8, Cp1252 };

// Decodes a text file's bytes: UTF-8 when valid (a leading byte-order mark is dropped and
// remembered), else Windows-1252.
struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Cp1252;
    bool utf8Bom = false;
};
DecodedText decodeTextFile(QByteArrayView bytes);
QByteArray encodeTextFile(QStringView text, TextEncoding encoding, bool utf8Bom = false);

} // namespace orbi::text
