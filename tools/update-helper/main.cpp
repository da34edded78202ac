// ZYNApplyUpdate.exe <staging folder> <installation folder>
//
// Started by the application's package installer once the new version is unpacked into the staging
// folder. Waits until every running application has exited (the run lock in the base folder, the
// parent of the installation folder), swaps the staging folder into place, and starts the new
// "zyn.exe". The old installation is kept until the new one is in place and has started; any failure
// puts it back, so a runnable installation is always left. Every step goes to "update.log".
#include "update/package_format.h"
#include "update/package_manifest.h"
#include "update/package_signature.h"
#include "update/run_lock.h"
#include "update/update_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <optional>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/types.h>
#endif

using namespace zyn::update;

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr std::chrono::seconds kWaitForApplication {120};
// How long the new version has to show it runs (take the run lock) before it is rolled back.
constexpr std::chrono::seconds kWaitForNewVersion {30};
constexpr std::chrono::milliseconds kPollInterval {50};

// Whether the process still runs (a zombie does not).
bool processAlive(qint64 pid)
{
#ifdef Q_OS_WIN
    Q_UNUSED(pid);
    return true;
#else
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'Z')
            return false;
    }
    return true;
#endif
}

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString absolute(const QString &argument)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(argument)).absoluteFilePath());
}

class Helper
{
public:
    Helper(QString staging, QString runtime)
        : m_staging(std::move(staging))
        , m_runtime(std::move(runtime))
        , m_base(QFileInfo(m_runtime).path())
        , m_previous(m_runtime + QStringLiteral("_previous"))
        , m_log(QDir(m_base).filePath(QStringLiteral("update.log")))
    { }

    int run()
    {
        log(QStringLiteral("helper begin staging=%1 runtime=%2").arg(m_staging, m_runtime));
        if (QFileInfo(m_staging).path() != m_base || m_staging == m_runtime) {
            log(QStringLiteral("helper: staging and installation must be two folders side by side; nothing changed"));
            return kExitUsage;
        }
        const QString newApp = QDir(m_staging).filePath(QLatin1String(kAppExecutable));
        const QString stampPath = QDir(m_staging).filePath(QLatin1String(kStampFile));
        if (!QFileInfo(newApp).isFile() || !QFileInfo(stampPath).isFile()) {
            log(QStringLiteral("helper: staging is incomplete; nothing changed"));
            return kExitFailed;
        }
        QFile stampFile(stampPath);
        if (stampFile.open(QIODevice::ReadOnly))
            log(QStringLiteral("stamp=") + QString::fromUtf8(stampFile.read(kMaxStampSize)).trimmed());

        log(QStringLiteral("waiting for the application to exit"));
        QString error;
        auto lock = RunLock::acquire(m_base, RunLock::Mode::Exclusive, kWaitForApplication, &error);
        if (!lock) {
            log(QStringLiteral("gave up waiting for the application to exit: ") + error);
            return kExitFailed;
        }
        log(QStringLiteral("application exited"));
        restoreInterruptedSwap();
        // The installer checked the package minutes ago; the folder is checked again now.
        if (const QString problem = verifyStaging(); !problem.isEmpty()) {
            log(QStringLiteral("helper: the unpacked update does not match its signed manifest (%1); nothing changed")
                    .arg(problem));
            if (exists(m_runtime))
                startApp(QStringLiteral("previous"));
            return kExitFailed;
        }
        return swapAndStart(std::move(lock));
    }

private:
    // Empty when the staging folder is exactly what the publisher signed, else what is wrong.
    QString verifyStaging() const
    {
        const auto key = parsePublicKey(qEnvironmentVariable("ZYN_UPDATE_PUBLISHER_KEY"));
        if (!key)
            return QStringLiteral("no publisher key");
        QFile manifestFile(QDir(m_staging).filePath(QLatin1String(kManifestFile)));
        QFile signatureFile(QDir(m_staging).filePath(QLatin1String(kManifestSignatureFile)));
        if (!manifestFile.open(QIODevice::ReadOnly) || !signatureFile.open(QIODevice::ReadOnly))
            return QStringLiteral("no manifest");
        const QByteArray bytes = manifestFile.read(kMaxManifestSize + 1);
        if (!verifyBytes(bytes, signatureFile.read(kSignatureSize + 1), *key))
            return QStringLiteral("bad manifest signature");
        QString error;
        const auto manifest = PackageManifest::decode(bytes, &error);
        if (!manifest)
            return QStringLiteral("bad manifest: ") + error;
        QFile stampFile(QDir(m_staging).filePath(QLatin1String(kStampFile)));
        if (!stampFile.open(QIODevice::ReadOnly)
            || QString::fromUtf8(stampFile.read(kMaxStampSize + 1)).trimmed() != manifest->stamp)
            return QStringLiteral("stamp differs");
        return verifyTree(m_staging, *manifest, {QLatin1String(kStampFile)});
    }

    // Until the new version holds the run lock (it runs), or it has exited, or the time is up.
    bool waitUntilRunning(qint64 pid)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < std::chrono::milliseconds(kWaitForNewVersion).count()) {
            if (!RunLock::acquire(m_base, RunLock::Mode::Exclusive, std::chrono::milliseconds(0)))
                return true; // someone holds it shared: the new version runs
            if (!processAlive(pid)) {
                log(QStringLiteral("the new zyn.exe exited before it started running"));
                return false;
            }
            QThread::msleep(kPollInterval.count());
        }
        log(QStringLiteral("the new zyn.exe did not start running within %1 s").arg(kWaitForNewVersion.count()));
#ifndef Q_OS_WIN
        if (processAlive(pid))
            ::kill(pid_t(pid), SIGTERM);
#endif
        return false;
    }

    int swapAndStart(std::unique_ptr<RunLock> lock)
    {
        if (exists(m_previous) && !removeAll(m_previous))
            m_previous += QStringLiteral("_%1").arg(QDateTime::currentMSecsSinceEpoch());

        const bool hadInstallation = exists(m_runtime);
        if (hadInstallation) {
            if (!rename(m_runtime, m_previous)) {
                startApp(QStringLiteral("previous"));
                return kExitFailed;
            }
        }
        if (!rename(m_staging, m_runtime)) {
            if (hadInstallation)
                rollBack(false);
            return kExitFailed;
        }
        const QString app = QDir(m_runtime).filePath(QLatin1String(kAppExecutable));
        QFile::setPermissions(app,
            QFile::permissions(app) | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup
                | QFileDevice::ExeOther);
        // The new version must be able to take the run lock.
        lock.reset();
        qint64 pid = 0;
        if (!startApp(QStringLiteral("new"), &pid)) {
            if (hadInstallation)
                rollBack(true);
            return kExitFailed;
        }
        // The old installation stays until the new one has shown it runs.
        if (!waitUntilRunning(pid)) {
            if (hadInstallation)
                rollBack(true);
            return kExitFailed;
        }
        log(QStringLiteral("the new zyn.exe is running"));
        if (hadInstallation && removeAll(m_previous))
            log(QStringLiteral("removed ") + m_previous);
        log(QStringLiteral("update finished"));
        return 0;
    }

    // Puts the previous installation back; the new version returns to the staging folder when it had
    // been moved into place, so nothing is lost.
    void rollBack(bool newVersionInPlace)
    {
        if (newVersionInPlace && !rename(m_runtime, m_staging))
            return;
        if (rename(m_previous, m_runtime)) {
            log(QStringLiteral("rolled back to the previous version"));
            startApp(QStringLiteral("previous"));
        }
    }

    // A helper that died between its two moves left no installation folder but the previous one.
    void restoreInterruptedSwap()
    {
        if (!exists(m_runtime) && QFileInfo(m_previous).isDir() && rename(m_previous, m_runtime))
            log(QStringLiteral("restored the installation left by an interrupted update"));
    }

    bool startApp(const QString &which, qint64 *startedPid = nullptr)
    {
        QProcess process;
        process.setProgram(QDir(m_runtime).filePath(QLatin1String(kAppExecutable)));
        process.setWorkingDirectory(m_runtime);
        // The key was for this helper; the application takes its own from its configuration.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ZYN_UPDATE_PUBLISHER_KEY"));
        process.setProcessEnvironment(environment);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (!process.startDetached(&pid)) {
            log(QStringLiteral("cannot start the %1 zyn.exe: %2").arg(which, process.errorString()));
            return false;
        }
        log(QStringLiteral("started the %1 zyn.exe pid=%2").arg(which).arg(pid));
        if (startedPid)
            *startedPid = pid;
        return true;
    }

    bool rename(const QString &from, const QString &to)
    {
        std::error_code ec;
        std::filesystem::rename(fsPath(from), fsPath(to), ec);
        if (ec) {
            log(QStringLiteral("cannot move %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(ec.message().c_str())));
            return false;
        }
        log(QStringLiteral("moved %1 to %2").arg(from, to));
        return true;
    }

    bool removeAll(const QString &path)
    {
        std::error_code ec;
        std::filesystem::remove_all(fsPath(path), ec);
        if (ec)
            log(QStringLiteral("cannot remove %1: %2").arg(path, QString::fromLocal8Bit(ec.message().c_str())));
        return !ec;
    }

    static bool exists(const QString &path)
    {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), ec));
    }

    void log(const QString &text) const
    {
        appendLogLine(m_log, text);
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }

    QString m_staging;
    QString m_runtime;
    QString m_base;
    QString m_previous;
    QString m_log;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 2) {
        std::fprintf(stderr, "Usage: ZYNApplyUpdate.exe <staging folder> <installation folder>\n");
        return kExitUsage;
    }
    return Helper(absolute(args.at(0)), absolute(args.at(1))).run();
}
