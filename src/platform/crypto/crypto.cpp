/*
 * Key derivation, random bytes and key comparison rest on OpenSSL and the kernel; a failure comes
 * back as nullopt, not as a partly filled buffer.
 */
#include "platform/crypto/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <sys/random.h>

#include <cerrno>

namespace orbi::crypto {

std::optional<QByteArray> pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations,
                                           int keyLength)
{
    // Checked before the buffer is allocated, so a negative length cannot size it; 1024 passes,
    // 1025 does not.
    if (iterations < 1 || keyLength < 1 || keyLength > 1024)
        return std::nullopt;
    QByteArray key(keyLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), keyLength, reinterpret_cast<unsigned char*>(key.data()))
        != 1)
        return std::nullopt;
    return key;
}

std::optional<QByteArray> systemRandomBytes(int n)
{
    if (n < 0)
        return std::nullopt;
    QByteArray bytes(n, Qt::Uninitialized);
    qsizetype filled = 0;
    // getrandom may deliver less than asked: with n = 300 and 256 bytes received, the next call
    // asks for 44 at offset 256.
    while (filled < n) {
        const ssize_t got = ::getrandom(bytes.data() + filled, static_cast<size_t>(n - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += got;
    }
    return bytes;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    // CRYPTO_memcmp reads the same number of bytes from both.
    if (a.size() != b.size())
        return false;
    return a.isEmpty() || CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

} // namespace orbi::crypto
