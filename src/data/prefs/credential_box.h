#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace zyn {

// Protects stored credentials at rest: libsodium secretbox under a 32-byte key that lives in the
// OS keyring, or in a 0600 key file beside the data when no keyring answers.
//
// A keyring that is slow, locked or absent once must not sign the user out for good, so the box
// may hold two keys: the keyring's and the key file's. New values are sealed with the first (the
// keyring's when it answered); a stored value is read with whichever key opens it.
class CredentialBox
{
public:
    // Text that protected values start with; anything else is a plain value of an earlier version.
    static constexpr const char *kPrefix = "zynbox1:";

    // `keys` is not empty; the first one seals.
    explicit CredentialBox(QList<QByteArray> keys);

    // Finds the keys for `sealed` (the protected values in the store) or creates one:
    // - a key file that opens every sealed value is enough: the keyring is not asked;
    // - otherwise the keyring is asked within `keyringTimeout`; when it does not answer while
    //   sealed values no key opens exist, it is asked once more (twice as long) before anything
    //   new is made;
    // - a new key goes into the keyring only when the keyring answered that it has none, and
    //   into a new key file only when no key at all could be had. An existing key file is never
    //   replaced, and sealed values are never touched here.
    // `useKeyring` false skips the keyring entirely. Returns std::nullopt with `error` on failure.
    static QCoro::Task<std::optional<CredentialBox>> open(
        QString keyFile, bool useKeyring, std::chrono::milliseconds keyringTimeout, QStringList sealed, QString *error);

    [[nodiscard]] static bool isProtected(const QString &stored);
    [[nodiscard]] QString protect(const QString &plain) const;
    // The plain text, or std::nullopt when no key of the box opens the value or it is damaged.
    [[nodiscard]] std::optional<QString> unprotect(const QString &stored) const;
    [[nodiscard]] int keyCount() const { return int(m_keys.size()); }

private:
    QList<QByteArray> m_keys;
};

} // namespace zyn
