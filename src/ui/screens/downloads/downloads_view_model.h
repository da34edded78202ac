#pragma once

#include "data/downloads/download_entry.h"
#include "ui/components/screen_view_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zyn {

class AppRouter;
class MovieDownloadManager;

// The downloads as the screen shows them, one row per entry, newest first. Fed the manager's whole
// list at each change, it works out what moved: a progress step changes one row, a new download
// inserts one, a deletion removes one, so the cards that did not change are left alone.
class DownloadListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by DownloadsViewModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role
    {
        EntryIdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        SavePathRole,
        PosterRole,
        DownloadingRole,
        ProgressRole, // 0 to 1, or -1 when the total is unknown
        StatusLineRole,
        ErrorTextRole, // only when shown: an error of an entry that is not downloading
        ActiveRole, // running or waiting its turn: it can be cancelled, not deleted
        PausableRole,
        ResumableRole, // paused: "Продолжить"
        RetryableRole, // failed or cancelled: "Повторить", to the same path
        StartableRole, // waiting its turn: "Начать сейчас"
        TimeLeftRole, // "осталось 3 мин" while downloading at a known speed and size, else empty
        PlayableRole, // finished: its file plays in the application ("Смотреть")
    };

    // What one card shows, worked out once per change.
    struct Row
    {
        QString id;
        QString title;
        QString subtitle;
        QString savePath;
        QString poster;
        bool downloading = false;
        double progress = -1;
        QString statusLine;
        QString errorText;
        bool active = false;
        bool pausable = false;
        bool resumable = false;
        bool retryable = false;
        bool startable = false;
        QString timeLeft;
        bool playable = false;
        bool operator==(const Row &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void setEntries(const QList<DownloadEntry> &entries);
    [[nodiscard]] static Row rowFor(const DownloadEntry &entry);

Q_SIGNALS:
    void countChanged();

private:
    QList<Row> m_rows;
};

// The downloads screen: the manager's list, live, and what its cards do.
class DownloadsViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zyn::DownloadListModel *entries READ entries CONSTANT)
    // Whether "Очистить завершённые" has anything to clear.
    Q_PROPERTY(bool hasCompleted READ hasCompleted NOTIFY hasCompletedChanged)

public:
    explicit DownloadsViewModel(QObject *parent = nullptr);

    [[nodiscard]] DownloadListModel *entries() { return &m_model; }
    [[nodiscard]] bool hasCompleted() const { return m_hasCompleted; }

    // After the first frame: loads the list when nothing has yet (not waited for).
    Q_INVOKABLE void start();
    // The partial title record the card's title opens, or nothing when the entry is gone.
    Q_INVOKABLE QVariant movieFor(const QString &id) const;
    Q_INVOKABLE void cancel(const QString &id);
    Q_INVOKABLE void remove(const QString &id);
    Q_INVOKABLE void reveal(const QString &id);
    Q_INVOKABLE void pause(const QString &id);
    // "Продолжить" of a paused entry and "Повторить" of a failed or cancelled one.
    Q_INVOKABLE void resume(const QString &id);
    Q_INVOKABLE void startNow(const QString &id);
    // Completed entries leave the list; their files stay.
    Q_INVOKABLE void clearFinished();
    // "Смотреть": the local player for the finished download with this id, or (for what names a
    // file rather than an entry, a desktop notification's action) with this saved path. False
    // when no finished download is either.
    Q_INVOKABLE bool play(const QString &entryIdOrPath);

    // "Загрузка 42%", "Готово", ...
    [[nodiscard]] static QString statusLabel(const DownloadEntry &entry);
    // The status, the size and, while downloading, the speed, joined with " · ".
    [[nodiscard]] static QString statusLine(const DownloadEntry &entry);
    // 1 KB = 1024 bytes; "512 B", "1.5 KB", "3.2 MB", "5.00 GB".
    [[nodiscard]] static QString fmtBytes(qint64 n);
    // "1.5 KB/с", or "—" when there is no speed.
    [[nodiscard]] static QString fmtSpeed(double bytesPerSecond);
    // "осталось 45 с", "осталось 3 мин", "осталось 1 ч 5 мин": what is missing at the last measured
    // speed, rounded up; empty unless downloading with a known size and a speed.
    [[nodiscard]] static QString timeLeft(const DownloadEntry &entry);
    // Whole seconds as "45 с", "3 мин" (rounded up) or "2 ч 5 мин".
    [[nodiscard]] static QString fmtDuration(qint64 seconds);

Q_SIGNALS:
    void hasCompletedChanged();

protected:
    bool attach(ZynApp &app) override;

private:
    void refresh();

    QPointer<MovieDownloadManager> m_downloads;
    QPointer<AppRouter> m_router;
    DownloadListModel m_model;
    bool m_hasCompleted = false;
};

} // namespace zyn
