// ZYNApplyUpdate.exe <staging folder> <installation folder>
//
// Started by the application's package installer once the new version is unpacked into the staging
// folder. Waits until every running application has exited (the run lock in the base folder, the
// parent of the installation folder), swaps the staging folder into place, and starts the new
// "zyn.exe". The old installation is kept until the new one is in place and has started; any failure
// puts it back, so a runnable installation is always left. Every step goes to "update.log".
#include "update/package_format.h"
#include "update/run_lock.h"
#include "update/update_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <filesystem>
#include <optional>

using namespace zyn::update;

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr std::chrono::seconds kWaitForApplication {120};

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
        return swapAndStart();
    }

private:
    int swapAndStart()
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
        if (!startApp(QStringLiteral("new"))) {
            if (hadInstallation)
                rollBack(true);
            return kExitFailed;
        }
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

    bool startApp(const QString &which)
    {
        QProcess process;
        process.setProgram(QDir(m_runtime).filePath(QLatin1String(kAppExecutable)));
        process.setWorkingDirectory(m_runtime);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (!process.startDetached(&pid)) {
            log(QStringLiteral("cannot start the %1 zyn.exe: %2").arg(which, process.errorString()));
            return false;
        }
        log(QStringLiteral("started the %1 zyn.exe pid=%2").arg(which).arg(pid));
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
