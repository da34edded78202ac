#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Detached Ed25519 signatures of update executables. A file "<name>" is signed by "<name>.sig"
// beside it: 64 raw bytes, Ed25519ph (the file's SHA-512 signed with Ed25519), so files of any size
// are signed and checked in pieces without holding them in memory.
namespace zyn::update {

inline constexpr int kPublicKeySize = 32;
inline constexpr int kSecretKeySize = 64;
inline constexpr int kSignatureSize = 64;

struct KeyPair
{
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes
};

// 64 hex digits (surrounding white space ignored) → 32 bytes; nullopt for anything else.
[[nodiscard]] std::optional<QByteArray> parsePublicKey(const QString &hex);
// 128 hex digits → 64 bytes; nullopt for anything else.
[[nodiscard]] std::optional<QByteArray> parseSecretKey(const QByteArray &hexText);

[[nodiscard]] KeyPair generateKeyPair();
[[nodiscard]] QByteArray toHex(const QByteArray &bytes);

// The signature of the file's content, or nullopt with `error` when it cannot be read.
[[nodiscard]] std::optional<QByteArray> signFile(
    const QString &path, const QByteArray &secretKey, QString *error = nullptr);

enum class SignatureCheck
{
    Valid,
    Missing, // no signature file
    Invalid, // a signature file that is not a signature of this file by this key
    Unreadable // the file or its signature cannot be read
};

// An Ed25519 signature of a short text held in memory (the package manifest), and its check.
[[nodiscard]] QByteArray signBytes(const QByteArray &bytes, const QByteArray &secretKey);
[[nodiscard]] bool verifyBytes(const QByteArray &bytes, const QByteArray &signature, const QByteArray &publicKey);

[[nodiscard]] SignatureCheck verifyFile(const QString &path, const QString &signaturePath, const QByteArray &publicKey);

} // namespace zyn::update
