/*
 * Checks the Windows-1252 conversions against exact bytes: text to bytes and back, the case of
 * single bytes, and the recognition of a text file's encoding. What decoding reports (text,
 * encoding, BOM flag) has to be enough to write the same file again.
 */
#include "platform/text/cp1252.h"

#include <gtest/gtest.h>

using namespace orbi::text;

TEST(Cp1252, RoundTripsGermanTextAndEuro)
{
    const QString s = QStringLiteral("Größe Übersicht € „Plan“ ß");
    const QByteArray b = toCp1252(s);
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the "e"
    // and the "b" would join \xDF and \xDC.
    EXPECT_EQ(b, QByteArray("Gr\xF6\xDF" "e \xDC" "bersicht \x80 \x84Plan\x93 \xDF"));
    EXPECT_EQ(fromCp1252(b), s);
    EXPECT_EQ(toCp1252(QStringLiteral("日")), QByteArray("?"));
    EXPECT_FALSE(representableInCp1252(QStringLiteral("a日")));
}

TEST(Cp1252, UpperFollowsTheXbaseRule)
{
    EXPECT_EQ(upperCp1252('a'), 'A');
    EXPECT_EQ(upperCp1252(0xE4), 0xC4); // ä
    EXPECT_EQ(upperCp1252(0xDF), 0xDF); // ß stays
    EXPECT_EQ(upperCp1252(0xF7), 0xF7); // ÷ is no letter
    // The capital is not 0x20 lower here as it is for ä: 0xFF - 0x20 would be 0xDF, the ß.
    EXPECT_EQ(upperCp1252(0xFF), 0x9F); // ÿ
    EXPECT_EQ(lowerCp1252(0xDC), 0xFC); // Ü
}

TEST(Cp1252, TextFilesKeepTheirEncoding)
{
    struct Case {
        QByteArray bytes;
        TextEncoding enc;
        bool bom;
        QString text;
    } cases[] = {
        {QByteArray("[System]\r\nLogging=1\r\n"), TextEncoding::Cp1252, false, "[System]\r\nLogging=1\r\n"},
        {QByteArray("Name=M\xFCller"), TextEncoding::Cp1252, false, QStringLiteral("Name=Müller")},
        {QByteArray("Name=M\xC3\xBCller"), TextEncoding::Utf8, false, QStringLiteral("Name=Müller")},
        {QByteArray("\xEF\xBB\xBFName=x"), TextEncoding::Utf8, true, QStringLiteral("Name=x")},
        {QByteArray("\xC0\xAF"), TextEncoding::Cp1252, false, QStringLiteral("À¯")}, // overlong: not UTF-8
    };
    for (const auto& c : cases) {
        const DecodedText d = decodeTextFile(c.bytes);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.encoding, c.enc);
        EXPECT_EQ(d.utf8Bom, c.bom);
        EXPECT_EQ(encodeTextFile(d.text, d.encoding, d.utf8Bom), c.bytes);
    }
}
