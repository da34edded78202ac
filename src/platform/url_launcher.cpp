/*
 * Checks an address against the caller's schemes, then passes it to the desktop. One path asks the
 * desktop services and returns at once; the other, on Unix systems with xdg-open, runs that
 * program and suspends until it exits or the search time runs out. Refusals and failures are
 * logged with the address's user information removed.
 */
#include "platform/url_launcher.h"

#include "core/logging.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>

namespace zyn {

namespace {

bool allowed(const QUrl &url, const QStringList &allowedSchemes)
{
    // A relative address has an empty scheme, so a list of real scheme names refuses it; an empty
    // list refuses everything.
    if (url.isValid() && allowedSchemes.contains(url.scheme(), Qt::CaseInsensitive))
        return true;
    qCWarning(lcPlatform).noquote() << "UrlLauncher: refused " + url.toDisplayString(QUrl::RemoveUserInfo);
    return false;
}

} // namespace

bool UrlLauncher::openUrl(const QUrl &url, const QStringList &allowedSchemes)
{
    if (!allowed(url, allowedSchemes))
        return false;
    if (!QDesktopServices::openUrl(url)) {
        qCWarning(lcPlatform).noquote() << "UrlLauncher: could not open " + url.toDisplayString(QUrl::RemoveUserInfo);
        return false;
    }
    return true;
}

// The parameters are values because the coroutine's frame outlives the call: a reference could
// dangle while it is suspended.
QCoro::Task<bool> UrlLauncher::openWithHandler(QUrl url, QStringList allowedSchemes)
{
    if (!allowed(url, allowedSchemes))
        co_return false;
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        // Not owned by this frame: an application the opener runs in the foreground ends with the
        // opener, and must outlive both this step and the launcher.
        auto *process = new QProcess;
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->setProgram(opener);
        process->setArguments({url.toString(QUrl::FullyEncoded)});
        if (!co_await qCoro(process).start(QIODevice::ReadOnly)) {
            qCWarning(lcPlatform).noquote() << "UrlLauncher: xdg-open did not start: " + process->errorString();
            process->deleteLater();
            co_return false;
        }
        // False here means the time ran out. An opener that exits with code 3 after one second
        // goes on to the check below and gives false; one still running after 10000 ms gives true.
        if (!co_await qCoro(process).waitForFinished(kHandlerSearchTime)) {
            // Still running: the application it found runs under it.
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            co_return true;
        }
        // The exit code has a meaning only after a normal exit, so a crashed opener counts as a
        // failure whatever its code.
        const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        if (!opened)
            qCWarning(lcPlatform).noquote()
                << QStringLiteral("UrlLauncher: no application opened %1 (xdg-open exit code %2)")
                       .arg(shown)
                       .arg(process->exitCode());
        process->deleteLater();
        co_return opened;
    }
#endif
    if (!QDesktopServices::openUrl(url)) {
        qCWarning(lcPlatform).noquote() << "UrlLauncher: could not open " + shown;
        co_return false;
    }
    co_return true;
}

} // namespace zyn
