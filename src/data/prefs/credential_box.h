#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace zyn {

// Protects stored credentials at rest: libsodium secretbox under a 32-byte key that lives in the
// OS keyring, or in a 0600 key file beside the data when no keyring answers.
class CredentialBox
{
public:
    // Text that protected values start with; anything else is a plain value of an earlier version.
    static constexpr const char *kPrefix = "zynbox1:";

    explicit CredentialBox(QByteArray key);

    // Finds or creates the key. An existing key file wins (so the key never changes under a value);
    // otherwise the keyring is asked within `keyringTimeout`; failing that a key file is created.
    // `useKeyring` false skips the keyring entirely. Returns std::nullopt with `error` on failure.
    static QCoro::Task<std::optional<CredentialBox>> open(
        QString keyFile, bool useKeyring, std::chrono::milliseconds keyringTimeout, QString *error);

    [[nodiscard]] static bool isProtected(const QString &stored);
    [[nodiscard]] QString protect(const QString &plain) const;
    // The plain text, or std::nullopt when the value was sealed under another key or is damaged.
    [[nodiscard]] std::optional<QString> unprotect(const QString &stored) const;

private:
    QByteArray m_key;
};

} // namespace zyn
