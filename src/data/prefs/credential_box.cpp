#include "data/prefs/credential_box.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>
#include <sodium.h>

namespace zyn {

namespace {

const QString kKeyringService = QStringLiteral("ZYN");
const QString kKeyringEntry = QStringLiteral("credential-key");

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
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    // Owner-only from the start: the temporary file gets these permissions before any byte lands.
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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
    delete job;
    co_return error;
}

} // namespace

CredentialBox::CredentialBox(QByteArray key)
    : m_key(std::move(key))
{ }

QCoro::Task<std::optional<CredentialBox>> CredentialBox::open(
    QString keyFile, bool useKeyring, std::chrono::milliseconds keyringTimeout, QString *error)
{
    if (sodium_init() < 0) {
        *error = QStringLiteral("libsodium could not be initialised");
        co_return std::nullopt;
    }
    if (QFileInfo::exists(keyFile)) {
        if (auto key = readKeyFile(keyFile))
            co_return CredentialBox(*key);
        qCWarning(lcPrefs).noquote()
            << "Preferences: the credential key file is damaged; stored credentials cannot be read";
        // Keep the damaged file aside rather than overwrite something we do not understand.
        QFile::rename(keyFile, keyFile + QStringLiteral(".damaged"));
    }

    if (useKeyring) {
        QByteArray key;
        auto *read = new QKeychain::ReadPasswordJob(kKeyringService);
        read->setKey(kKeyringEntry);
        const QKeychain::Error readError = co_await runJob(read, keyringTimeout,
            [&key](QKeychain::ReadPasswordJob &job) { key = QByteArray::fromBase64(job.textData().toLatin1()); });
        if (readError == QKeychain::NoError && key.size() == crypto_secretbox_KEYBYTES)
            co_return CredentialBox(key);
        // Only a keyring that answered "no such entry" gets a new key; an absent keyring does not.
        if (readError == QKeychain::EntryNotFound) {
            key = randomKey();
            auto *write = new QKeychain::WritePasswordJob(kKeyringService);
            write->setKey(kKeyringEntry);
            write->setTextData(QString::fromLatin1(key.toBase64()));
            if (co_await runJob(write, keyringTimeout, [](QKeychain::WritePasswordJob &) {}) == QKeychain::NoError)
                co_return CredentialBox(key);
        }
    }

    const QByteArray key = randomKey();
    QString why;
    if (!writeKeyFile(keyFile, key, &why)) {
        *error = QStringLiteral("cannot write the credential key file %1: %2").arg(keyFile, why);
        co_return std::nullopt;
    }
    co_return CredentialBox(key);
}

bool CredentialBox::isProtected(const QString &stored)
{
    return stored.startsWith(QLatin1String(kPrefix));
}

QString CredentialBox::protect(const QString &plain) const
{
    const QByteArray message = plain.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char *>(message.constData()), static_cast<unsigned long long>(message.size()),
        nonce, reinterpret_cast<const unsigned char *>(m_key.constData()));
    return QLatin1String(kPrefix) + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> CredentialBox::unprotect(const QString &stored) const
{
    if (!isProtected(stored))
        return std::nullopt;
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(int(qstrlen(kPrefix))).toLatin1());
    if (sealed.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    const qsizetype cipherLen = sealed.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherLen - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(cipherLen), nonce,
            reinterpret_cast<const unsigned char *>(m_key.constData()))
        != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

} // namespace zyn
