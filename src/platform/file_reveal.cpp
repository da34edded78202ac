/*
 * Asks the desktop's file manager over the session bus to show a file selected, and falls back to
 * opening the containing folder when there is no bus or the call fails.
 */
#include "platform/file_reveal.h"

#include "core/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <qcoro/qcorosignal.h>

namespace zyn {

QCoro::Task<> FileRevealer::reveal(QString path)
{
    // Made absolute because the file manager is another process with its own working directory.
    const QUrl fileUrl = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("ShowItems"));
        // Percent-encoded, as a URI on the bus must be: file managers misread raw spaces or Cyrillic.
        call << QStringList {fileUrl.toString(QUrl::FullyEncoded)} << QString();
        // The watcher lives in the coroutine frame across the wait; no answer within 5000 ms ends
        // in an error and leads to the folder below.
        QDBusPendingCallWatcher watcher(bus.asyncCall(call, 5000));
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        if (!watcher.isError())
            co_return;
        qCInfo(lcPlatform).noquote() << "MovieDownloadManager reveal: " + watcher.error().message();
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace zyn
