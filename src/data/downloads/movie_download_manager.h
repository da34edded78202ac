#pragma once

#include "data/downloads/curl_transfer.h"
#include "data/downloads/download_entry.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace zyn {

class FileRevealer;
class Preferences;
class SaveDialog;

// Downloads video files to places the user chooses: one transfer per download, resume from a
// partial file, progress and speed, pause, cancellation, and a list that survives restarts. At most
// `maxConcurrent()` transfers run at once; the others wait their turn as `queued`.
class MovieDownloadManager : public QObject
{
    Q_OBJECT
    // Downloads that run or wait for their turn.
    Q_PROPERTY(int activeCount READ activeCount NOTIFY changed)

public:
    struct Services
    {
        SaveDialog *saveDialog = nullptr;
        FileRevealer *revealer = nullptr;
        QString listFile; // "downloads.json" in the root folder
        QString trustedCaFile;
        // The transfer limit and whether interrupted downloads go on at the next start, read when
        // used; none: their defaults.
        Preferences *preferences = nullptr;
    };

    struct StartRequest
    {
        QString movieId;
        QString movieTitle;
        std::optional<QString> poster;
        QString url;
        QString voice;
        std::optional<QString> season;
        std::optional<QString> episode;
        std::optional<QString> referer;
        std::optional<QString> cookie;
        std::optional<QString> suggestedFileName;
    };

    explicit MovieDownloadManager(Services services, QObject *parent = nullptr);
    ~MovieDownloadManager() override;

    [[nodiscard]] QList<DownloadEntry> entries() const { return m_entries; }
    QCoro::Task<> ensureLoaded();

    [[nodiscard]] std::optional<DownloadEntry> find(const QString &movieId, const QString &voice,
        const std::optional<QString> &season, const std::optional<QString> &episode) const;
    [[nodiscard]] std::optional<DownloadEntry> findById(const QString &id) const;

    // The entry that represents the download, or nothing when the user cancelled the dialog.
    QCoro::Task<std::optional<DownloadEntry>> startWithSaveDialog(StartRequest request);
    // A download offered by a player page; each address gets its own entry.
    QCoro::Task<std::optional<DownloadEntry>> startExternalUrlWithSaveDialog(std::optional<QString> cookie,
        QString movieId, QString movieTitle, std::optional<QString> poster, std::optional<QString> referer,
        std::optional<QString> suggestedFileName, QString url);

    QCoro::Task<> cancel(QString id);
    QCoro::Task<> remove(QString id);
    QCoro::Task<> revealInExplorer(QString id);

    // A running or waiting download stops and keeps its part file and count: `paused`.
    void pause(const QString &id);
    // A paused, failed or cancelled download goes on, to the same path, from what its part file
    // holds: at once when a transfer slot is free, else it waits its turn.
    void resume(const QString &id);
    // A waiting download starts at once, beyond the limit.
    void startNow(const QString &id);
    // Completed entries leave the list; their files stay where they are.
    void clearFinished();
    // Before the application quits: every transfer stops and records what its part file holds,
    // and the entries stay started, to go on at the next start (see ensureLoaded). Returns once
    // every transfer has let go of its file.
    QCoro::Task<> suspendAll();

    [[nodiscard]] int activeCount() const;
    [[nodiscard]] int maxConcurrent() const;
    [[nodiscard]] bool resumesOnStart() const;

    // Rules, exposed for tests.
    static QString decodeJsUrl(const QString &address);
    static QString sanitize(const QString &text);
    static QString suggestedFileName(const QString &title, const std::optional<QString> &season,
        const std::optional<QString> &episode, const QString &voice);
    static qint64 parseTotalBytes(
        const QByteArray &contentRange, const QByteArray &contentLength, qint64 offset, int status);
    static quint32 addressHash(const QString &text);

    static constexpr const char *kUserAgent
        = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
          "Safari/537.36";

Q_SIGNALS:
    void changed();
    // A transfer's worker has stopped and let go of its part file.
    void transferEnded(const QString &id);

private:
    struct Transfer;

    // Starts the transfer of entry `id` now, from its count (the part's recorded length).
    void start(const QString &id);
    // Starts waiting downloads, in order, while slots are free; schedulePump does so from the
    // event loop, once for any number of calls.
    void pumpQueue();
    void schedulePump();
    [[nodiscard]] bool slotFree() const;
    // Lets go of `id`'s slot when `transfer` still holds it.
    void release(const QString &id, const std::shared_ptr<Transfer> &transfer);
    // `recordedPart`: the part file's length as the entry that wrote it last recorded it; none when
    // no entry of this id wrote to this path.
    QCoro::Task<> runDownload(QString id, std::optional<qint64> recordedPart);
    void finishTransfer(
        const QString &id, const std::shared_ptr<Transfer> &transfer, const CurlTransfer::Outcome &outcome);
    [[nodiscard]] bool isRunning(const QString &id) const;
    // Until every worker of `id` has stopped; the event loop runs meanwhile.
    QCoro::Task<> stopped(QString id);
    [[nodiscard]] int indexOf(const QString &id) const;
    void update(const QString &id, const DownloadEntry &entry, bool persist = true);
    void upsert(const DownloadEntry &entry);
    void persist();

    Services m_services;
    QList<DownloadEntry> m_entries;
    // The cancel handles, by id: a running transfer that has not been cancelled.
    QHash<QString, std::shared_ptr<Transfer>> m_transfers;
    // Every transfer whose worker has not reported its end yet, cancelled ones included.
    QList<std::shared_ptr<Transfer>> m_running;
    bool m_loaded = false;
    bool m_persisting = false;
    bool m_keepAsideUnreadable = false;
    // The list file could be neither read nor moved aside: it is never written over this run.
    bool m_listBlocked = false;
    // What the part file held when a transfer that a newer one replaced had stopped, by id.
    QHash<QString, qint64> m_endedCounts;
    // The ids of the queued entries, in the order they start.
    QList<QString> m_queue;
    bool m_pumpScheduled = false;
    // Set by suspendAll: nothing starts any more this run.
    bool m_suspended = false;
};

} // namespace zyn
