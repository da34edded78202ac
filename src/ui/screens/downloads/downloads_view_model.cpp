#include "downloads_view_model.h"

#include "app.h"
#include "data/downloads/movie_download_manager.h"
#include "data/dto/movie_dto.h"
#include "navigation/app_router.h"

#include <QSet>

#include <cmath>

namespace zyn {

// --- DownloadListModel ---

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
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
    case PlayableRole:
        return r.playable;
    default:
        return {};
    }
}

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
        {PlayableRole, "playable"},
    };
}

DownloadListModel::Row DownloadListModel::rowFor(const DownloadEntry &e)
{
    Row r;
    r.id = e.id;
    r.title = e.movieTitle;
    r.subtitle = e.displaySubtitle();
    r.savePath = e.savePath;
    r.poster = e.poster.value_or(QString());
    r.downloading = e.status == DownloadStatus::downloading;
    r.progress = e.progress().value_or(-1);
    r.statusLine = DownloadsViewModel::statusLine(e);
    if (!r.downloading && e.error && !e.error->isEmpty())
        r.errorText = *e.error;
    r.playable = e.status == DownloadStatus::completed;
    return r;
}

void DownloadListModel::setEntries(const QList<DownloadEntry> &entries)
{
    QList<Row> next;
    next.reserve(entries.size());
    QSet<QString> nextIds;
    for (const DownloadEntry &e : entries) {
        next.append(rowFor(e));
        nextIds.insert(e.id);
    }
    const int before = count();

    // Rows whose entry has gone, from the bottom up so the indexes above stay right.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (nextIds.contains(m_rows[i].id))
            continue;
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
        const int at = std::min(i, int(m_rows.size()));
        beginInsertRows({}, at, at);
        m_rows.insert(at, next[i]);
        endInsertRows();
    }
    // The manager never reorders its list; should the order differ anyway, start afresh.
    bool sameOrder = m_rows.size() == next.size();
    for (int i = 0; sameOrder && i < next.size(); ++i)
        sameOrder = m_rows[i].id == next[i].id;
    if (!sameOrder) {
        beginResetModel();
        m_rows = next;
        endResetModel();
    } else {
        for (int i = 0; i < next.size(); ++i) {
            if (m_rows[i] == next[i])
                continue;
            m_rows[i] = next[i];
            const QModelIndex at = index(i);
            Q_EMIT dataChanged(at, at);
        }
    }
    if (count() != before)
        Q_EMIT countChanged();
}

// --- DownloadsViewModel ---

DownloadsViewModel::DownloadsViewModel(QObject *parent)
    : ScreenViewModel(parent)
{ }

bool DownloadsViewModel::attach(ZynApp &app)
{
    m_downloads = app.downloads();
    m_router = app.router();
    if (!m_downloads)
        return false;
    connect(m_downloads, &MovieDownloadManager::changed, this, &DownloadsViewModel::refresh);
    refresh();
    return true;
}

void DownloadsViewModel::refresh()
{
    if (m_downloads)
        m_model.setEntries(m_downloads->entries());
}

void DownloadsViewModel::start()
{
    if (m_downloads)
        m_downloads->ensureLoaded();
}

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

bool DownloadsViewModel::play(const QString &entryIdOrPath)
{
    if (!m_downloads || !m_router || entryIdOrPath.isEmpty())
        return false;
    std::optional<DownloadEntry> entry = m_downloads->findById(entryIdOrPath);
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
        if (const auto percent = e.progressPercent())
            return QStringLiteral("Загрузка ") + QString::number(*percent) + u'%';
        return QStringLiteral("Загрузка…");
    case DownloadStatus::completed:
        return QStringLiteral("Готово");
    case DownloadStatus::failed:
        return QStringLiteral("Ошибка");
    case DownloadStatus::canceled:
        return QStringLiteral("Отменено");
    }
    return {};
}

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
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    if (n < kb)
        return QString::number(n) + QStringLiteral(" B");
    if (n < mb)
        return QString::number(double(n) / kb, 'f', 1) + QStringLiteral(" KB");
    if (n < gb)
        return QString::number(double(n) / mb, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(n) / gb, 'f', 2) + QStringLiteral(" GB");
}

QString DownloadsViewModel::fmtSpeed(double bytesPerSecond)
{
    if (!(bytesPerSecond > 0))
        return QStringLiteral("—");
    return fmtBytes(qint64(std::llround(bytesPerSecond))) + QStringLiteral("/с");
}

} // namespace zyn
