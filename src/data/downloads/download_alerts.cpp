/*
 * Turns status changes in the download list into desktop notifications. Each change signal makes
 * onChanged compare the entries with the statuses remembered from the pass before; a move into
 * completed or failed posts a notification, and a button pressed on a completed one comes back
 * through onAction, which asks for playback or shows the file in its folder. The remembered
 * statuses are filled before the signal is connected, so downloads that had already ended at
 * construction stay silent.
 */
#include "data/downloads/download_alerts.h"

#include "core/logging.h"
#include "data/downloads/movie_download_manager.h"
#include "platform/file_reveal.h"

#include <QFileInfo>

namespace zyn {

namespace {

QString tagOf(const DownloadEntry &entry)
{
    // A later end of the same download takes the place of the earlier one's notification.
    return QStringLiteral("download:") + entry.id;
}

// A title that is empty or only spaces gives way to the file's name, so the notification still has
// a heading.
QString titleOf(const DownloadEntry &entry)
{
    const QString title = entry.movieTitle.trimmed();
    return title.isEmpty() ? QFileInfo(entry.savePath).fileName() : title;
}

} // namespace

DownloadAlerts::DownloadAlerts(
    MovieDownloadManager *downloads, DesktopNotifier *notifier, FileRevealer *revealer, QObject *parent)
    : QObject(parent)
    , m_downloads(downloads)
    , m_notifier(notifier)
    , m_revealer(revealer)
{
    for (const DownloadEntry &e : m_downloads->entries())
        m_seen.insert(e.id, e.status);
    connect(m_downloads, &MovieDownloadManager::changed, this, &DownloadAlerts::onChanged);
}

DesktopNotifier::Notification DownloadAlerts::finished(const DownloadEntry &entry)
{
    // The action keys return as `key` in onAction, so both places must use the same constants.
    return {.summary = titleOf(entry),
        .body = QStringLiteral("Загрузка завершена · ") + QFileInfo(entry.savePath).fileName(),
        .actions = {{.key = QString::fromLatin1(kWatchAction), .label = QStringLiteral("Смотреть")},
            {.key = QString::fromLatin1(kRevealAction), .label = QStringLiteral("Показать в папке")}},
        .tag = tagOf(entry),
        .category = QStringLiteral("transfer.complete")};
}

DesktopNotifier::Notification DownloadAlerts::failed(const DownloadEntry &entry)
{
    // A missing error and a blank one both come out empty here, which drops the colon and leaves
    // the bare sentence.
    const QString error = entry.error.value_or(QString()).trimmed();
    return {.summary = titleOf(entry),
        .body
        = error.isEmpty() ? QStringLiteral("Загрузка не удалась") : QStringLiteral("Загрузка не удалась: ") + error,
        .actions = {},
        .tag = tagOf(entry),
        .category = QStringLiteral("transfer.error")};
}

void DownloadAlerts::onChanged()
{
    // Built anew on each pass, so ids that left the list are forgotten; one added again later
    // counts as new.
    QHash<QString, DownloadStatus> seen;
    const QList<DownloadEntry> entries = m_downloads->entries();
    for (const DownloadEntry &e : entries) {
        seen.insert(e.id, e.status);
        const auto before = m_seen.constFind(e.id);
        // An entry first seen here was just added, and so has not ended yet.
        if (before == m_seen.constEnd() || *before == e.status)
            continue;
        // Other moves, such as queued to downloading or downloading to canceled, are only
        // remembered.
        if (e.status == DownloadStatus::completed) {
            // The id and path are captured by value, since the button may be pressed long after
            // this loop's entry is gone.
            m_notifier->post(
                finished(e), this, [this, id = e.id, path = e.savePath](const QString &key, const QString &token) {
                    onAction(id, path, key, token);
                });
        } else if (e.status == DownloadStatus::failed) {
            m_notifier->post(failed(e));
        }
    }
    m_seen = std::move(seen);
}

void DownloadAlerts::onAction(const QString &entryId, const QString &path, const QString &key, const QString &token)
{
    if (key == QLatin1String(kWatchAction)) {
        Q_EMIT watchRequested(entryId, path, token);
    } else if (key == QLatin1String(kRevealAction)) {
        // The file may have been moved or deleted between the download's end and the press.
        if (!QFileInfo(path).isFile()) {
            qCInfo(lcDownloads).noquote() << "DownloadAlerts: " + path + " is no longer there to show";
            return;
        }
        if (m_revealer)
            m_revealer->reveal(path);
    }
}

} // namespace zyn
