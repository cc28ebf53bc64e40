/*
 * Hashes and verifies administrator passwords with libsodium, initialising the library once per
 * process before either call. A stored text starting with the Argon2id prefix is verified as a
 * hash; any other stored text is taken as a clear-text password and compared with the typed one
 * byte for byte.
 */
#include "core/PasswordHash.h"

#include <QByteArray>

#include <sodium.h>

#include <mutex>
#include <stdexcept>

namespace {
void initSodium() {
    static std::once_flag once;
    // call_once keeps initialisation to one thread; if the lambda throws, the flag stays unset and
    // a later call tries again.
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium cannot be initialised");
    });
}

const QString HashPrefix = QStringLiteral("$argon2id$");
} // namespace

QString hashPassword(const QString& password) {
    initSodium();
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("The password cannot be hashed (out of memory)");
    // crypto_pwhash_str writes a NUL-terminated ASCII string, so the text ends at that NUL.
    return QString::fromLatin1(hash);
}

bool isPasswordHash(const QString& stored) {
    return stored.startsWith(HashPrefix);
}

bool verifyPassword(const QString& stored, const QString& typed) {
    initSodium();
    const QByteArray typedBytes = typed.toUtf8();
    if (isPasswordHash(stored)) {
        const QByteArray hash = stored.toLatin1();
        // The verifier reads a NUL-terminated string that fits in crypto_pwhash_STRBYTES; a longer
        // stored text fails here instead.
        if (hash.size() >= crypto_pwhash_STRBYTES)
            return false;
        return crypto_pwhash_str_verify(hash.constData(), typedBytes.constData(),
                                        static_cast<unsigned long long>(typedBytes.size())) == 0;
    }
    // A password an earlier installation stored in the clear: the same text, compared in constant time.
    const QByteArray storedBytes = stored.toUtf8();
    // Unequal lengths fail at once, so sodium_memcmp only ever compares buffers of the same size.
    if (storedBytes.size() != typedBytes.size())
        return false;
    return sodium_memcmp(storedBytes.constData(), typedBytes.constData(), static_cast<size_t>(storedBytes.size())) == 0;
}
