#pragma once

#include "data/db/db_change_log.h"
#include "data/db/db_stream.h"
#include "data/db/sqlite_db.h"
#include "data/dto/library_records.h"
#include "data/dto/movie_dto.h"
#include "data/playback_positions.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace zyn {

using SeasonAndEpisode = std::pair<QString, QString>;

template<class T> using DbStreamPtr = std::unique_ptr<DbStream<T>>;

// The local database: cached titles with their player links, watched marks, bookmarks,
// subscriptions, search history, the playlist and playback positions. Lookups and writes run on the calling (UI)
// thread: each is an indexed lookup or one short transaction. The polling streams, which re-read
// whole lists (the watched list decodes every watched title), query on a reader thread of their
// own with a second connection; the file is in WAL mode so that reader never blocks a write.
// A stream's tick first asks whether its tables changed since its last reading (our own writes
// are logged by table and, for titles, by id; anything else written to the file counts as a change
// of everything) and queries only then; the lists of titles re-read only the titles that changed.
// See bench/bench_database.cpp for the figures. Operations raise DbError on failure.
class AppDatabase
{
public:
    static constexpr qint64 kVersion = 5;

    // The database at `path` (the application's is AppPaths::databaseFile of its root folder),
    // created or upgraded as needed. Raises DbError when the file cannot be opened or upgraded; the
    // file is then left as it was.
    static std::unique_ptr<AppDatabase> openAt(const QString &path);

    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    // Reading.
    [[nodiscard]] std::optional<MovieDto> getMovie(const QString &id);
    [[nodiscard]] std::optional<MovieDto> getMovieByCollapseId(const QString &collapseId);
    // A stored title's player links alone, without decoding the rest of it; none when the title
    // is not stored or has none.
    [[nodiscard]] std::optional<MoviePlayerUrls> getPlayerUrls(const QString &id);
    [[nodiscard]] std::optional<FavoriteDto> getFavoriteById(const QString &id);
    [[nodiscard]] std::optional<NotificationDto> getNotificationById(const QString &id);
    [[nodiscard]] QList<NotificationDto> getListNotification();

    // Writing.
    void upsertMovie(const MovieDto &movie);
    void markAsWatched(const QString &movieId, const std::optional<SeasonAndEpisode> &seasonAndEpisode);
    void insertFavorite(const FavoriteDto &favorite);
    void removeFavoriteById(const QString &id);
    void clearFavorites();
    void insertNotification(const NotificationDto &notification);
    void insertListNotification(const QList<NotificationDto> &list);
    void removeNotificationById(const QString &id);
    void upsertHistory(const HistoryDto &entry);
    void clearHistory();
    // Adds the entry at the end of the playlist, unless the playlist already holds the same part
    // of the same title in the same voice (season, episode and voice alike, absent ones included):
    // false then, and nothing changes. The title must be stored.
    bool addToPlaylist(const PlaylistItem &item);
    void deletePlaylistById(qint64 id);
    void clearPlaylist();
    void clearWatchedTimestamps();
    void clearWatchedParts();
    void clearAllWatched();

    // Playback positions, one row per part (title, season, episode, voice). No stream reads them:
    // PlaybackPositions mirrors the table in memory and is its only writer.
    void upsertPlaybackPosition(const PlaybackPosition &position);
    [[nodiscard]] QList<PlaybackPosition> queryPlaybackPositions();
    // Marks every row of the title as removed from the "continue watching" row.
    void hidePlaybackPositions(const QString &movieId);
    void clearPlaybackPositions();

    // Change streams: a new stream per call, polling until destroyed.
    [[nodiscard]] DbStreamPtr<WatchedPart> watchWatchedParts(const QString &movieId);
    [[nodiscard]] DbStreamPtr<PlaylistItem> watchPlaylist();
    [[nodiscard]] DbStreamPtr<NotificationDto> watchNotifications();
    [[nodiscard]] DbStreamPtr<MovieDto> watchWatched();
    [[nodiscard]] DbStreamPtr<FavoriteDto> watchFavorites();
    [[nodiscard]] DbStreamPtr<HistoryDto> watchRecentHistory();
    [[nodiscard]] DbStreamPtr<PlaylistItemWithData> watchPlaylistWithData();

    // The queries behind the streams, for callers that want one reading.
    [[nodiscard]] QList<WatchedPart> queryWatchedParts(const QString &movieId)
    {
        return watchedPartsOf(*m_db, movieId);
    }
    [[nodiscard]] QList<PlaylistItem> queryPlaylist() { return playlistOf(*m_db); }
    [[nodiscard]] QList<NotificationDto> queryNotifications() { return notificationsOf(*m_db); }
    [[nodiscard]] QList<MovieDto> queryWatched() { return watchedOf(*m_db); }
    [[nodiscard]] QList<FavoriteDto> queryFavorites() { return favoritesOf(*m_db); }
    [[nodiscard]] QList<HistoryDto> queryRecentHistory() { return recentHistoryOf(*m_db); }
    [[nodiscard]] QList<PlaylistItemWithData> queryPlaylistWithData() { return playlistWithDataOf(*m_db); }

    [[nodiscard]] QString path() const { return m_path; }
    // Direct access for tests and tools that inspect the file.
    [[nodiscard]] SqliteDb &connection() { return *m_db; }

    // The statements that create the schema of version 5, in their order.
    [[nodiscard]] static const QStringList &schemaStatements();
    // Tables added since without a new version: created when missing at every opening, after the
    // version steps. A build that knows nothing of them reads the file as before and never touches
    // them, so the version number stays.
    [[nodiscard]] static const QStringList &additiveStatements();
    // The upsert statement of a title and its 41 columns.
    [[nodiscard]] static const QString &upsertMovieSql();
    [[nodiscard]] static const QStringList &movieColumns();
    [[nodiscard]] static const QString &playlistWithDataSql();
    // The playlist's entries with whether their titles are stored and their watched part, without
    // the titles' columns (the title is read by id, or taken from what the stream already read).
    [[nodiscard]] static const QString &playlistEntriesSql();

    // The change log's number for `tables` (DbChangeLog::Table flags), after noting any change
    // made to the file other than through this object's write operations.
    [[nodiscard]] quint64 changeGeneration(unsigned tables);
    // The stored titles changed after `since` (0, or the number this returned last time) and the
    // number to pass next time; none when any title may have changed. For caches of titles on the
    // UI thread, as the streams keep theirs.
    [[nodiscard]] std::pair<std::optional<QSet<QString>>, quint64> titlesChangedSince(quint64 since);

private:
    AppDatabase(QString path, std::unique_ptr<SqliteDb> db);
    static QList<WatchedPart> watchedPartsOf(SqliteDb &db, const QString &movieId);
    static QList<PlaylistItem> playlistOf(SqliteDb &db);
    static QList<NotificationDto> notificationsOf(SqliteDb &db);
    static QList<MovieDto> watchedOf(SqliteDb &db);
    static QList<FavoriteDto> favoritesOf(SqliteDb &db);
    static QList<HistoryDto> recentHistoryOf(SqliteDb &db);
    static QList<PlaylistItemWithData> playlistWithDataOf(SqliteDb &db);
    // The reader thread's own connection to `path`, opened on first use.
    static SqliteDb &reader(const QString &path);
    template<class T> DbStreamPtr<T> stream(unsigned tables, std::function<QList<T>(SqliteDb &)> query);

    // Around every write operation: what was written to the file before it by anything else is
    // noted first; its own change is logged when it ends (also when it fails part way).
    class WriteScope;
    void noticeForeignChanges();
    void rememberFileState();

    void openSteps();
    void insertRecord(const char *table, const Json &record);

    QString m_path;
    std::unique_ptr<SqliteDb> m_db;
    std::shared_ptr<DbChangeLog> m_changes = std::make_shared<DbChangeLog>();
    // The writer connection's view of the file after our last own write.
    qint64 m_knownTotalChanges = -1;
    qint64 m_knownDataVersion = -1;
    qint64 m_knownSchemaVersion = -1;
    QThreadPool m_readerPool; // one thread; streams must not outlive the database
};

// A "MovieDto" row and back, by the column rules of the title table.
[[nodiscard]] QVariantList movieColumnValues(const MovieDto &movie);
[[nodiscard]] MovieDto movieFromRow(const json::DbRow &row);
// Null 0; an integer itself; another number truncated; anything else parsed as an integer, 0 when
// that fails.
[[nodiscard]] qint64 _dbInt(const QVariant &value);

} // namespace zyn
