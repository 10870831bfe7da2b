#pragma once
// What the access password needs of cryptography: a key derived from a password (PBKDF2 with
// HMAC-SHA-256, RFC 8018), random bytes from the operating system's cryptographic source, and a
// comparison whose duration does not depend on where two keys differ.
#include <QByteArray>

#include <optional>

namespace orbi::crypto {

// The derived key of keyLength bytes; nullopt when the arguments are out of range (iterations
// below 1, an empty or overlong key) or the library fails.
std::optional<QByteArray> pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations,
                                           int keyLength = 32);

// n bytes from the kernel's random source (getrandom(2), which blocks only until the source is
// seeded at boot); nullopt when it cannot deliver them.
std::optional<QByteArray> systemRandomBytes(int n);

// Equality of two byte strings in a time that depends on their lengths only.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace orbi::crypto
