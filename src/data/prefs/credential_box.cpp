/*
 * Seals short texts with libsodium's secretbox and finds the keys to do it with. open() gathers
 * keys from the key file and, when that file gives none or leaves a sealed value unopened, from
 * the keyring; it makes a new key only when neither source supplied one. The resulting box holds
 * its keys in order: protect() seals with the first, unprotect() tries each in turn. open() has to
 * run before the other steps that use libsodium, because it calls sodium_init().
 */
#include "data/prefs/credential_box.h"

#include "core/logging.h"
#include "data/owner_only.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>
#include <sodium.h>

namespace zyn {

namespace {

// The service and entry names locate the key in the keyring. Changing either makes an existing key
// unfindable, and the values sealed under it unreadable.
const QString kKeyringService = QStringLiteral("ZYN");
const QString kKeyringEntry = QStringLiteral("credential-key");

// Gives none both for a file that cannot be opened and for one whose length is not exactly one
// key; open() treats the two alike and moves the file aside.
std::optional<QByteArray> readKeyFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray key = f.readAll();
    if (key.size() != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    return key;
}

bool writeKeyFile(const QString &path, const QByteArray &key, QString *error)
{
    ownerOnly::makeFolder(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    // Owner-only from the start: the temporary file gets these permissions before any byte lands.
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QSaveFile writes to a temporary file and commit() renames it into place, so a short write or
    // a failed commit leaves no partial key at `path`.
    if (out.write(key) != key.size() || !out.commit()) {
        *error = out.errorString();
        return false;
    }
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray randomKey()
{
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
    return key;
}

// Runs a keyring job and waits for it at most `timeout`; the job is gone when this returns.
// Returns the job's error, or OtherError when it timed out. `onSuccess` reads the result first.
template<typename Job, typename OnSuccess>
QCoro::Task<QKeychain::Error> runJob(Job *job, std::chrono::milliseconds timeout, OnSuccess onSuccess)
{
    // With auto-delete on, the job would schedule its own deletion when it finishes, while its
    // error and result are still to be read here.
    job->setAutoDelete(false);
    job->start();
    const auto done = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    if (!done.has_value()) {
        // Still running: let it delete itself whenever it ends.
        job->setAutoDelete(true);
        co_return QKeychain::OtherError;
    }
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError)
        onSuccess(*job);
    // The error was copied and `onSuccess` has run, so nothing needs the job any more.
    delete job;
    co_return error;
}

} // namespace

CredentialBox::CredentialBox(QList<QByteArray> keys)
    : m_keys(std::move(keys))
{
    // protect() takes the first key without checking, so an empty list must never get this far.
    Q_ASSERT(!m_keys.isEmpty());
}

namespace {

struct KeyringAnswer
{
    // Starts as a failure; `key` is meaningful only when this is NoError.
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray key;
};

// Reads the base64 text of the key from the keyring. The lambda writes to a local by reference,
// which holds because runJob() calls it only before returning, never after a timeout.
QCoro::Task<KeyringAnswer> readKeyring(std::chrono::milliseconds timeout)
{
    KeyringAnswer answer;
    auto *read = new QKeychain::ReadPasswordJob(kKeyringService);
    read->setKey(kKeyringEntry);
    QByteArray key;
    auto run = runJob(read, timeout,
        [&key](QKeychain::ReadPasswordJob &job) { key = QByteArray::fromBase64(job.textData().toLatin1()); });
    answer.error = co_await run;
    // fromBase64() skips invalid characters instead of failing, so the length is what reveals a
    // bad entry. Reporting OtherError rather than EntryNotFound keeps open() from writing a new
    // key over it.
    if (answer.error == QKeychain::NoError && key.size() != crypto_secretbox_KEYBYTES) {
        qCWarning(lcPrefs).noquote() << "Preferences: the keyring's credential key is damaged";
        answer.error = QKeychain::OtherError;
    } else {
        answer.key = key;
    }
    co_return answer;
}

QCoro::Task<bool> writeKeyring(QByteArray key, std::chrono::milliseconds timeout)
{
    auto *write = new QKeychain::WritePasswordJob(kKeyringService);
    write->setKey(kKeyringEntry);
    write->setTextData(QString::fromLatin1(key.toBase64()));
    auto run = runJob(write, timeout, [](QKeychain::WritePasswordJob &) {});
    co_return co_await run == QKeychain::NoError;
}

// Whether every value in `sealed` opens with one of `keys`.
bool allOpen(const QStringList &sealed, const QList<QByteArray> &keys)
{
    // The box must not be built without keys; with none, only an empty list of values counts as
    // opened.
    if (keys.isEmpty())
        return sealed.isEmpty();
    const CredentialBox box(keys);
    for (const QString &value : sealed)
        if (!box.unprotect(value))
            return false;
    return true;
}

} // namespace

// The parameters are taken by value because the coroutine outlives the call across its waits.
// `error` must point to a string that lives until the task ends, and it is written only on
// failure.
QCoro::Task<std::optional<CredentialBox>> CredentialBox::open(
    QString keyFile, bool useKeyring, std::chrono::milliseconds keyringTimeout, QStringList sealed, QString *error)
{
    // sodium_init() returns 1 when the library was already initialised, so only a negative result
    // is a failure.
    if (sodium_init() < 0) {
        *error = QStringLiteral("libsodium could not be initialised");
        co_return std::nullopt;
    }
    QList<QByteArray> keys;
    if (QFileInfo::exists(keyFile)) {
        if (auto key = readKeyFile(keyFile)) {
            keys.append(*key);
        } else {
            qCWarning(lcPrefs).noquote()
                << "Preferences: the credential key file is damaged; it is kept aside as credentials.key.damaged";
            // Kept aside rather than overwritten: it is not ours to destroy.
            QString aside = keyFile + QStringLiteral(".damaged");
            // QFile::rename() does not replace an existing file, so a second damaged key gets a
            // name with the current milliseconds appended.
            if (QFileInfo::exists(aside))
                aside += u'-' + QString::number(QDateTime::currentMSecsSinceEpoch());
            if (!QFile::rename(keyFile, aside)) {
                *error = QStringLiteral("the credential key file %1 is damaged and cannot be moved aside").arg(keyFile);
                co_return std::nullopt;
            }
        }
    }

    // Without a file key the keyring is asked even when nothing is sealed yet, since a key is
    // needed for future values.
    if (useKeyring && (keys.isEmpty() || !allOpen(sealed, keys))) {
        auto firstRead = readKeyring(keyringTimeout);
        KeyringAnswer answer = co_await firstRead;
        const bool answered = answer.error == QKeychain::NoError || answer.error == QKeychain::EntryNotFound;
        if (!answered && !allOpen(sealed, keys)) {
            // The stored credentials may be sealed under the keyring's key: a keyring that is slow
            // or just starting gets a second chance before anything new is made.
            qCInfo(lcPrefs).noquote() << "Preferences: the keyring did not answer; asking once more";
            auto secondRead = readKeyring(keyringTimeout * 2);
            answer = co_await secondRead;
        }
        if (answer.error == QKeychain::NoError) {
            // The keyring's key seals from now on; a key file's stays to read what it sealed.
            keys.prepend(answer.key);
        } else if (answer.error == QKeychain::EntryNotFound && keys.isEmpty()) {
            // The key joins the box only once the keyring has stored it. If that write fails,
            // `keys` stays empty and the key file branch below makes a different one.
            const QByteArray key = randomKey();
            auto write = writeKeyring(key, keyringTimeout);
            if (co_await write)
                keys.append(key);
        } else if (answer.error != QKeychain::EntryNotFound) {
            qCWarning(lcPrefs).noquote() << "Preferences: the keyring did not answer";
        }
    }

    // By now nothing lies at `keyFile`: it was absent or has been moved aside, so this write
    // replaces no earlier key.
    if (keys.isEmpty()) {
        const QByteArray key = randomKey();
        QString why;
        if (!writeKeyFile(keyFile, key, &why)) {
            *error = QStringLiteral("cannot write the credential key file %1: %2").arg(keyFile, why);
            co_return std::nullopt;
        }
        keys.append(key);
    }
    co_return CredentialBox(keys);
}

bool CredentialBox::isProtected(const QString &stored)
{
    return stored.startsWith(QLatin1String(kPrefix));
}

// The sealed bytes are nonce, then MAC, then ciphertext. A 5-byte text gives 24 + 16 + 5 = 45
// bytes, or 60 base64 characters after the 8-character prefix. The fresh random nonce makes the
// same text seal differently each time.
QString CredentialBox::protect(const QString &plain) const
{
    const QByteArray message = plain.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char *>(message.constData()), static_cast<unsigned long long>(message.size()),
        nonce, reinterpret_cast<const unsigned char *>(m_keys.first().constData()));
    return QLatin1String(kPrefix) + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> CredentialBox::unprotect(const QString &stored) const
{
    if (!isProtected(stored))
        return std::nullopt;
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(int(qstrlen(kPrefix))).toLatin1());
    // Anything shorter cannot hold a nonce and a MAC, and would make the lengths below negative.
    // Exactly 40 bytes is a sealed empty text.
    if (sealed.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    const qsizetype cipherLen = sealed.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherLen - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    // secretbox checks the MAC before it decrypts, so a wrong key or altered bytes give an error
    // rather than garbage, and trying the keys one by one is unambiguous.
    for (const QByteArray &key : m_keys) {
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                nonce + crypto_secretbox_NONCEBYTES, static_cast<unsigned long long>(cipherLen), nonce,
                reinterpret_cast<const unsigned char *>(key.constData()))
            == 0)
            return QString::fromUtf8(plain);
    }
    return std::nullopt;
}

} // namespace zyn
