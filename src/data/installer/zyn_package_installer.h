#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace zyn {

// A failed installation. message() is the text for the user (one of the installer's own texts).
class PackageInstallError : public std::exception
{
public:
    explicit PackageInstallError(QString message);
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Installs a downloaded update package: checks it, unpacks it into the staging folder beside the
// installed application, makes sure the update helper is there and signed by the publisher, and
// starts the helper with (staging, installation). The caller then ends the application, which is
// the helper's signal to replace the installation.
class ZynPackageInstaller
{
public:
    using ProgressCallback = std::function<void(double)>;

    // `publisherKey`: the Ed25519 public key (64 hex digits) whose signatures the executables of a
    // package must carry; the build's `AppConfig::updatePublisherKey`. `installedVersionCode`: the
    // running build's version code; a package whose signed version code is not above it is refused.
    explicit ZynPackageInstaller(QString publisherKey, int installedVersionCode = 0);

    // Returns once the helper has been started (and 400 ms more); throws PackageInstallError.
    // `onProgress` receives fractions from 0 to 1 and may be empty.
    QCoro::Task<> installAndRelaunch(ProgressCallback onProgress, QString packagePath);

    // Unpacks the package into `stagingDir` (which must exist) and returns its trimmed stamp. The
    // archive is read in place. Its manifest, found through the archive's directory alone, must
    // carry a valid signature by `publicKey` (32 bytes), the package's stamp and a version code
    // above `installedVersionCode` before anything else of the archive is read or anything is
    // written; then it must list exactly the archive's files, and every file is checked against it
    // as it is written. `onProgress` follows the files written, up to 1.
    static QCoro::Task<QString> _extractPackage(QString stagingDir, ProgressCallback onProgress, QString packagePath,
        QByteArray publicKey, int installedVersionCode);

    // Deletes a folder with all its content; never fails (a failure is only logged). A symbolic
    // link is removed itself, never followed.
    static QCoro::Task<> _wipeDir(QString path);
    // Appends one line to the update log; never fails.
    static QCoro::Task<> _appendLog(QString logPath, QString text);

    // LOCALAPPDATA + "ZYN" where LOCALAPPDATA is set, else the application's root folder (on Windows
    // an unset LOCALAPPDATA is an error). Empty, with `error`, on failure. Not created.
    [[nodiscard]] static QString baseFolder(QString *error = nullptr);

    static constexpr char kRuntimeFolder[] = "runtime";
    static constexpr char kStagingFolder[] = "runtime_staging";
    static constexpr char kLogFile[] = "update.log";
    // Never a name in a package: older installers copied the archive under it into the staging folder.
    static constexpr char kPayloadFile[] = "_payload.zip";

private:
    // Static, with the key passed in: the work must not depend on this object outliving it.
    static QCoro::Task<> install(ProgressCallback onProgress, QString packagePath, QString base, QString logPath,
        QString publisherKey, int installedVersionCode);
    static QString prepareHelper(
        const QString &base, const QString &staging, const QString &runtime, const QString &publisherKey);

    QString m_publisherKey;
    int m_installedVersionCode = 0;
};

} // namespace zyn
