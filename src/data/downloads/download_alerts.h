#pragma once

#include "data/downloads/download_entry.h"
#include "platform/desktop_notifier.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace zyn {

class FileRevealer;
class MovieDownloadManager;

// Tells the desktop when a download ends: a finished one with its title and the actions
// "Смотреть" and "Показать в папке", a failed one with its title and what went wrong. Only an
// end seen happening is told: the downloads listed at start, and cancellations, are not.
class DownloadAlerts : public QObject
{
    Q_OBJECT

public:
    static constexpr auto kWatchAction = "watch";
    static constexpr auto kRevealAction = "reveal";

    DownloadAlerts(
        MovieDownloadManager *downloads, DesktopNotifier *notifier, FileRevealer *revealer, QObject *parent = nullptr);

    // What is shown for an entry that has just finished, or failed.
    [[nodiscard]] static DesktopNotifier::Notification finished(const DownloadEntry &entry);
    [[nodiscard]] static DesktopNotifier::Notification failed(const DownloadEntry &entry);

Q_SIGNALS:
    // "Смотреть" on a finished download's notification: the entry, its file, and the desktop's
    // token for bringing the window forward (empty when none was given).
    void watchRequested(const QString &entryId, const QString &path, const QString &activationToken);

private:
    void onChanged();
    void onAction(const QString &entryId, const QString &path, const QString &key, const QString &token);

    MovieDownloadManager *m_downloads;
    DesktopNotifier *m_notifier;
    FileRevealer *m_revealer;
    // Each entry's status as last seen.
    QHash<QString, DownloadStatus> m_seen;
};

} // namespace zyn
