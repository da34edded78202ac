/*
 * Shows the download manager's entries as a list model and passes the user's actions back to the
 * manager. Each changed signal from the manager runs refresh, which hands the full entry list to
 * setEntries; that turns it into rows and reports only the differences to the view. Actions do not
 * touch the rows themselves, so what the user sees changes through that same path. The static
 * formatting functions build the texts that are stored in each row. Until attach has found a
 * manager, the actions do nothing.
 */
#include "downloads_view_model.h"

#include "app.h"
#include "core/byte_sizes.h"
#include "data/downloads/movie_download_manager.h"
#include "data/dto/movie_dto.h"
#include "navigation/app_router.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace zyn {

// --- DownloadListModel ---

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: rows hang under the invalid root index, and a row itself has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows[index.row()];
    switch (role) {
    case EntryIdRole:
        return r.id;
    case TitleRole:
        return r.title;
    case SubtitleRole:
        return r.subtitle;
    case SavePathRole:
        return r.savePath;
    case PosterRole:
        return r.poster;
    case DownloadingRole:
        return r.downloading;
    case ProgressRole:
        return r.progress;
    case StatusLineRole:
        return r.statusLine;
    case ErrorTextRole:
        return r.errorText;
    case ActiveRole:
        return r.active;
    case PausableRole:
        return r.pausable;
    case ResumableRole:
        return r.resumable;
    case RetryableRole:
        return r.retryable;
    case StartableRole:
        return r.startable;
    case TimeLeftRole:
        return r.timeLeft;
    case PlayableRole:
        return r.playable;
    default:
        return {};
    }
}

// Delegates bind to these names, so a new role needs an entry here as well as a case in data().
QHash<int, QByteArray> DownloadListModel::roleNames() const
{
    return {
        {EntryIdRole, "entryId"},
        {TitleRole, "title"},
        {SubtitleRole, "subtitle"},
        {SavePathRole, "savePath"},
        {PosterRole, "poster"},
        {DownloadingRole, "downloading"},
        {ProgressRole, "progress"},
        {StatusLineRole, "statusLine"},
        {ErrorTextRole, "errorText"},
        {ActiveRole, "active"},
        {PausableRole, "pausable"},
        {ResumableRole, "resumable"},
        {RetryableRole, "retryable"},
        {StartableRole, "startable"},
        {TimeLeftRole, "timeLeft"},
        {PlayableRole, "playable"},
    };
}

// Computes all that a delegate shows once, as plain values, so that setEntries can compare old and
// new rows to find what changed.
DownloadListModel::Row DownloadListModel::rowFor(const DownloadEntry &e)
{
    Row r;
    r.id = e.id;
    r.title = e.movieTitle;
    r.subtitle = e.displaySubtitle();
    r.savePath = e.savePath;
    r.poster = e.poster.value_or(QString());
    r.downloading = e.status == DownloadStatus::downloading;
    // -1 stands for an unknown fraction, since 0 would read as a download that has just begun.
    r.progress = e.progress().value_or(-1);
    r.statusLine = DownloadsViewModel::statusLine(e);
    // An error kept from an earlier attempt stays hidden while the entry is downloading.
    if (!r.downloading && e.error && !e.error->isEmpty())
        r.errorText = *e.error;
    // Waiting in the queue counts as active too, so a queued entry can be paused before it has
    // started. A completed entry has none of these action flags, only `playable`.
    r.active = r.downloading || e.status == DownloadStatus::queued;
    r.pausable = r.active;
    r.resumable = e.status == DownloadStatus::paused;
    r.retryable = e.status == DownloadStatus::failed || e.status == DownloadStatus::canceled;
    r.startable = e.status == DownloadStatus::queued;
    r.timeLeft = DownloadsViewModel::timeLeft(e);
    r.playable = e.status == DownloadStatus::completed;
    return r;
}

// Brings the rows to the new list in small steps, so that a view keeps its delegates instead of
// rebuilding them. From A, B, C to D, A, C: B is removed, D is inserted at 0, the order then
// agrees, and only rows whose values differ are announced.
void DownloadListModel::setEntries(const QList<DownloadEntry> &entries)
{
    QList<Row> next;
    next.reserve(entries.size());
    QSet<QString> nextIds;
    for (const DownloadEntry &e : entries) {
        next.append(rowFor(e));
        nextIds.insert(e.id);
    }
    // Taken before the first change, to be compared once all steps are done.
    const int before = count();

    // Rows whose entry has gone, from the bottom up so the indexes above stay right.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (nextIds.contains(m_rows[i].id))
            continue;
        // The view must be told before the row goes and again after; changing m_rows outside such
        // a pair leaves its indexes wrong.
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }
    // New entries where the list has them (a start puts its entry on top).
    QSet<QString> have;
    for (const Row &r : std::as_const(m_rows))
        have.insert(r.id);
    for (int i = 0; i < next.size(); ++i) {
        if (have.contains(next[i].id))
            continue;
        // Going upwards, the entries before i already have their rows, so i is the place for this
        // one. The minimum keeps the index from passing the end of the list.
        const int at = std::min(i, int(m_rows.size()));
        beginInsertRows({}, at, at);
        m_rows.insert(at, next[i]);
        endInsertRows();
    }
    // The manager never reorders its list; should the order differ anyway, start afresh.
    bool sameOrder = m_rows.size() == next.size();
    // Stops at the first id that differs; a different length has already settled the answer.
    for (int i = 0; sameOrder && i < next.size(); ++i)
        sameOrder = m_rows[i].id == next[i].id;
    if (!sameOrder) {
        beginResetModel();
        m_rows = next;
        endResetModel();
    } else {
        for (int i = 0; i < next.size(); ++i) {
            // Progress of one download changes one row, so the others are skipped and their
            // delegates are not updated.
            if (m_rows[i] == next[i])
                continue;
            m_rows[i] = next[i];
            const QModelIndex at = index(i);
            Q_EMIT dataChanged(at, at);
        }
    }
    // Sent last, when the rows are final. One entry replaced by another leaves the count as it was
    // and sends nothing.
    if (count() != before)
        Q_EMIT countChanged();
}

// --- DownloadsViewModel ---

DownloadsViewModel::DownloadsViewModel(QObject *parent)
    : ScreenViewModel(parent)
{ }

// Only the manager is required: without a router the list still works and play() returns false.
bool DownloadsViewModel::attach(ZynApp &app)
{
    m_downloads = app.downloads();
    m_router = app.router();
    if (!m_downloads)
        return false;
    connect(m_downloads, &MovieDownloadManager::changed, this, &DownloadsViewModel::refresh);
    // The signal reports later changes only, so the entries that the manager already holds are
    // fetched here.
    refresh();
    return true;
}

void DownloadsViewModel::refresh()
{
    if (!m_downloads)
        return;
    const QList<DownloadEntry> entries = m_downloads->entries();
    m_model.setEntries(entries);
    const bool completed = std::any_of(
        entries.cbegin(), entries.cend(), [](const DownloadEntry &e) { return e.status == DownloadStatus::completed; });
    // The signal goes out only when the answer flips, not with each progress step, and after the
    // model has its new rows.
    if (completed != m_hasCompleted) {
        m_hasCompleted = completed;
        Q_EMIT hasCompletedChanged();
    }
}

void DownloadsViewModel::start()
{
    if (m_downloads)
        m_downloads->ensureLoaded();
}

// Makes a partial title record from what the entry keeps: id, title and poster. An unknown id
// gives an invalid QVariant.
QVariant DownloadsViewModel::movieFor(const QString &id) const
{
    const auto entry = m_downloads ? m_downloads->findById(id) : std::nullopt;
    if (!entry)
        return {};
    MovieDto m = MovieDto::fromId(entry->movieId);
    m.title = entry->movieTitle;
    m.poster = entry->poster.value_or(QString());
    return QVariant::fromValue(m);
}

// Like the actions after it, this only forwards the id; the row changes when the manager's changed
// signal leads to refresh.
void DownloadsViewModel::cancel(const QString &id)
{
    if (m_downloads)
        m_downloads->cancel(id);
}

void DownloadsViewModel::remove(const QString &id)
{
    if (m_downloads)
        m_downloads->remove(id);
}

void DownloadsViewModel::reveal(const QString &id)
{
    if (m_downloads)
        m_downloads->revealInExplorer(id);
}

void DownloadsViewModel::pause(const QString &id)
{
    if (m_downloads)
        m_downloads->pause(id);
}

void DownloadsViewModel::resume(const QString &id)
{
    if (m_downloads)
        m_downloads->resume(id);
}

void DownloadsViewModel::startNow(const QString &id)
{
    if (m_downloads)
        m_downloads->startNow(id);
}

void DownloadsViewModel::clearFinished()
{
    if (m_downloads)
        m_downloads->clearFinished();
}

// Takes an entry id or a save path. True means that a completed entry was handed to the router,
// not that playback has begun.
bool DownloadsViewModel::play(const QString &entryIdOrPath)
{
    if (!m_downloads || !m_router || entryIdOrPath.isEmpty())
        return false;
    std::optional<DownloadEntry> entry = m_downloads->findById(entryIdOrPath);
    // Paths are searched only when no entry has this text as its id.
    if (!entry)
        for (const DownloadEntry &e : m_downloads->entries())
            if (e.savePath == entryIdOrPath)
                entry = e;
    if (!entry || entry->status != DownloadStatus::completed)
        return false;
    m_router->playDownload(entry->id);
    return true;
}

QString DownloadsViewModel::statusLabel(const DownloadEntry &e)
{
    switch (e.status) {
    case DownloadStatus::downloading:
        // Without a known percentage this falls through to the label with an ellipsis.
        if (const auto percent = e.progressPercent())
            return QStringLiteral("Загрузка ") + QString::number(*percent) + u'%';
        return QStringLiteral("Загрузка…");
    case DownloadStatus::completed:
        return QStringLiteral("Готово");
    case DownloadStatus::failed:
        return QStringLiteral("Ошибка");
    case DownloadStatus::canceled:
        return QStringLiteral("Отменено");
    case DownloadStatus::paused:
        return QStringLiteral("Приостановлено");
    case DownloadStatus::queued:
        return QStringLiteral("В очереди");
    }
    return {};
}

// Joins the label, the sizes and, while downloading, the speed. A total below 1 means the size is
// unknown: then the received amount stands alone, or is left out when nothing has come yet, so a
// fresh queued entry shows just its label.
QString DownloadsViewModel::statusLine(const DownloadEntry &e)
{
    QStringList parts {statusLabel(e)};
    if (e.totalBytes < 1) {
        if (e.bytesReceived > 0)
            parts << fmtBytes(e.bytesReceived);
    } else {
        parts << fmtBytes(e.bytesReceived) + QStringLiteral(" / ") + fmtBytes(e.totalBytes);
    }
    if (e.status == DownloadStatus::downloading)
        parts << fmtSpeed(e.speedBps);
    return parts.join(QStringLiteral(" · "));
}

QString DownloadsViewModel::fmtBytes(qint64 n)
{
    return formatBytes(n);
}

QString DownloadsViewModel::timeLeft(const DownloadEntry &e)
{
    // Written as !(speed > 0) so that NaN is turned away along with zero and negative speeds; the
    // division below needs a positive speed.
    if (e.status != DownloadStatus::downloading || e.totalBytes < 1 || !(e.speedBps > 0))
        return {};
    // Can be zero or less when as much as the announced size, or more, has been received; there is
    // then no time to show.
    const qint64 missing = e.totalBytes - e.bytesReceived;
    if (missing <= 0)
        return {};
    // Rounded up, so 1000 bytes at 300 bytes per second give 4 seconds, not 3. The cap below is
    // applied while the value is still a double, because a tiny speed could give a number too
    // large for qint64.
    const double seconds = std::ceil(double(missing) / e.speedBps);
    // Beyond a year a figure says nothing more than "very long".
    return QStringLiteral("осталось ") + fmtDuration(qint64(std::min(seconds, 366.0 * 24 * 3600)));
}

// Rounds up at each unit so the time is not understated: 61 seconds become 2 minutes, and 3541
// seconds become 60 minutes, shown as one hour. Zero or less shows as 1 second.
QString DownloadsViewModel::fmtDuration(qint64 seconds)
{
    if (seconds < 60)
        return QString::number(std::max<qint64>(seconds, 1)) + QStringLiteral(" с");
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" мин");
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    // Whole hours drop the minutes: 7200 seconds give 2 hours, while 5400 give 1 hour 30 minutes.
    return rest == 0 ? QString::number(hours) + QStringLiteral(" ч")
                     : QString::number(hours) + QStringLiteral(" ч ") + QString::number(rest) + QStringLiteral(" мин");
}

QString DownloadsViewModel::fmtSpeed(double bytesPerSecond)
{
    // An unknown or stalled speed, NaN included, shows as a dash; this also keeps NaN away from
    // llround.
    if (!(bytesPerSecond > 0))
        return QStringLiteral("—");
    return fmtBytes(qint64(std::llround(bytesPerSecond))) + QStringLiteral("/с");
}

} // namespace zyn
