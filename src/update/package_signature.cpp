/*
 * Creates and checks Ed25519 signatures with libsodium, and converts keys between hex text and raw
 * bytes. Files go through hashFile into a multi-part signing state, which signFile turns into a
 * signature and verifyFile checks against one; signBytes and verifyBytes handle data in memory in
 * a single call. The two pairs use different schemes, so a signature from one does not verify with
 * the other. Key and signature sizes are checked before their raw pointers reach libsodium, which
 * reads fixed lengths and cannot see the array's size.
 */
#include "update/package_signature.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cctype>

namespace zyn::update {

namespace {

// Size of one read, 262144 bytes: a file of 1 MiB takes four full reads and a fifth that returns
// 0.
constexpr qint64 kChunk = 256 * 1024;

// sodium_init gives 0 the first time, 1 when already initialised and -1 on failure. The static
// keeps the first answer for the whole process, so a failure is not retried.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QByteArray> fromHex(const QByteArray &text, int bytes)
{
    const QByteArray hex = text.trimmed();
    if (hex.size() != bytes * 2)
        return std::nullopt;
    // QByteArray::fromHex skips characters that are not hex digits, which would give a shorter key
    // without any error, so each one is checked beforehand.
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return QByteArray::fromHex(hex);
}

// Feeds the file to `state` in pieces. False when it cannot be read to its end.
bool hashFile(const QString &path, crypto_sign_state &state, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(buffer.data(), kChunk);
        // After a failed read the state covers only part of the file. The callers then return
        // without finishing it, so no signature is made or accepted for a partial content.
        if (n < 0) {
            if (error)
                *error = f.errorString();
            return false;
        }
        if (n == 0)
            return true;
        crypto_sign_update(
            &state, reinterpret_cast<const unsigned char *>(buffer.constData()), static_cast<unsigned long long>(n));
    }
}

} // namespace

std::optional<QByteArray> parsePublicKey(const QString &hex)
{
    // A character outside Latin-1 becomes a question mark here, which the digit check in fromHex
    // refuses.
    return fromHex(hex.toLatin1(), kPublicKeySize);
}

std::optional<QByteArray> parseSecretKey(const QByteArray &hexText)
{
    return fromHex(hexText, kSecretKeySize);
}

QByteArray toHex(const QByteArray &bytes)
{
    return bytes.toHex();
}

// Both keys stay empty when libsodium cannot be initialised, so a caller has to check for that
// before storing them.
KeyPair generateKeyPair()
{
    KeyPair pair;
    if (!sodiumReady())
        return pair;
    pair.publicKey.resize(kPublicKeySize);
    pair.secretKey.resize(kSecretKeySize);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
        reinterpret_cast<unsigned char *>(pair.secretKey.data()));
    return pair;
}

std::optional<QByteArray> signFile(const QString &path, const QByteArray &secretKey, QString *error)
{
    if (!sodiumReady() || secretKey.size() != kSecretKeySize) {
        if (error)
            *error = QStringLiteral("invalid secret key");
        return std::nullopt;
    }
    crypto_sign_state state;
    crypto_sign_init(&state);
    if (!hashFile(path, state, error))
        return std::nullopt;
    QByteArray signature(kSignatureSize, Qt::Uninitialized);
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char *>(signature.data()), nullptr,
        reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

// Signs the bytes themselves, not a prehash as signFile does. The result is empty when the key has
// the wrong length or libsodium is not ready.
QByteArray signBytes(const QByteArray &bytes, const QByteArray &secretKey)
{
    if (!sodiumReady() || secretKey.size() != kSecretKeySize)
        return {};
    QByteArray signature(kSignatureSize, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
        reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long long>(bytes.size()),
        reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

bool verifyBytes(const QByteArray &bytes, const QByteArray &signature, const QByteArray &publicKey)
{
    if (!sodiumReady() || signature.size() != kSignatureSize || publicKey.size() != kPublicKeySize)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
               reinterpret_cast<const unsigned char *>(bytes.constData()),
               static_cast<unsigned long long>(bytes.size()),
               reinterpret_cast<const unsigned char *>(publicKey.constData()))
        == 0;
}

SignatureCheck verifyFile(const QString &path, const QString &signaturePath, const QByteArray &publicKey)
{
    // Asked before anything else, so an unsigned file is reported as Missing even when the public
    // key is unusable too.
    if (!QFileInfo(signaturePath).isFile())
        return SignatureCheck::Missing;
    if (!sodiumReady() || publicKey.size() != kPublicKeySize)
        return SignatureCheck::Invalid;
    QFile sigFile(signaturePath);
    if (!sigFile.open(QIODevice::ReadOnly))
        return SignatureCheck::Unreadable;
    // One byte more than a signature, so a longer file is noticed and refused.
    const QByteArray signature = sigFile.read(kSignatureSize + 1);
    // A file of 64 bytes passes; a longer one yields 65 from the read above and a truncated one
    // fewer, and both are refused.
    if (signature.size() != kSignatureSize)
        return SignatureCheck::Invalid;

    crypto_sign_state state;
    crypto_sign_init(&state);
    if (!hashFile(path, state, nullptr))
        return SignatureCheck::Unreadable;
    const int rc = crypto_sign_final_verify(&state, reinterpret_cast<const unsigned char *>(signature.constData()),
        reinterpret_cast<const unsigned char *>(publicKey.constData()));
    return rc == 0 ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

} // namespace zyn::update
