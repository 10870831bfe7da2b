/*
 * Checks key derivation against fixed results, and the handling of bad arguments, random bytes and
 * byte comparison. Derivation and random bytes return an optional, so the tests check that it
 * holds a value before they read it.
 */
#include "platform/crypto/crypto.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using namespace orbi::crypto;

TEST(Crypto, Pbkdf2GivesTheKeysOfKnownVectors)
{
    struct Case {
        const char* password;
        // A byte array and not a C string, because the second salt starts with a zero byte, which
        // would end a C string at once.
        QByteArray salt;
        int iterations;
        int length;
        const char* keyHex;
    };
    const QList<Case> cases = {
        // RFC 7914, section 11
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        // the access password's own form: 16 bytes of salt, 100000 iterations, 32 bytes of key
        {"geheim", QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"), 100000, 32,
         "9c1af6152ab067822c86dec6b5fcabcd262877f56cd617399fe7320d117b802a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const auto key = pbkdf2HmacSha256(QByteArray(c.password), c.salt, c.iterations, c.length);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->toHex(), QByteArray(c.keyHex));
    }
}

TEST(Crypto, Pbkdf2RefusesArgumentsOutOfRange)
{
    // An iteration count or key length below 1 must give no key at all, not an empty one.
    EXPECT_FALSE(pbkdf2HmacSha256("x", "salt", 0).has_value());
    EXPECT_FALSE(pbkdf2HmacSha256("x", "salt", -5).has_value());
    EXPECT_FALSE(pbkdf2HmacSha256("x", "salt", 1, 0).has_value());
}

TEST(Crypto, RandomBytesDifferFromDrawToDraw)
{
    // A set drops duplicates, so it reaches 8 entries only if all draws differ; a chance repeat
    // among 16-byte values is negligible.
    QSet<QByteArray> seen;
    for (int i = 0; i < 8; ++i) {
        const auto bytes = systemRandomBytes(16);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->size(), 16);
        seen.insert(*bytes);
    }
    EXPECT_EQ(seen.size(), 8);
    // Asking for no bytes succeeds with an empty array; a refusal would show up as the fallback
    // "x".
    EXPECT_EQ(systemRandomBytes(0).value_or("x"), QByteArray());
}

TEST(Crypto, ConstantTimeEqualsComparesWholeStrings)
{
    EXPECT_TRUE(constantTimeEquals("abc", "abc"));
    EXPECT_TRUE(constantTimeEquals({}, {}));
    EXPECT_FALSE(constantTimeEquals("abc", "abd"));
    // A common prefix is not enough: strings of different length are unequal.
    EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
}

} // namespace
