#pragma once

#include "data/db/db_stream.h"
#include "data/db/sqlite_db.h"
#include "data/dto/library_records.h"
#include "data/dto/movie_dto.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace zyn {

using SeasonAndEpisode = std::pair<QString, QString>;

template<class T>
using DbStreamPtr = std::unique_ptr<DbStream<T>>;

// The local database: cached titles with their player links, watched marks, bookmarks,
// subscriptions, search history and the playlist. Statements run on the calling (UI) thread:
// every one of them is an indexed lookup or a short scan (see bench/bench_database.cpp), and a
// worker would only add hand-offs. Operations raise DbError on failure.
class AppDatabase
{
public:
    static constexpr qint64 kVersion = 5;

    // The process's database at AppPaths::databaseFile, opened on the first call; later calls
    // return the same instance. Raises DbError when the file cannot be opened or upgraded; the
    // file is then left as it was.
    static AppDatabase &open();
    // A database at `path`, independent of the process's one (tests and benchmarks).
    static std::unique_ptr<AppDatabase> openAt(const QString &path);

    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    // Reading.
    [[nodiscard]] std::optional<MovieDto> getMovie(const QString &id);
    [[nodiscard]] std::optional<MovieDto> getMovieByCollapseId(const QString &collapseId);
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
    void deletePlaylistById(qint64 id);
    void clearPlaylist();
    void clearWatchedTimestamps();
    void clearWatchedParts();
    void clearAllWatched();

    // Change streams: a new stream per call, polling until destroyed.
    [[nodiscard]] DbStreamPtr<WatchedPart> watchWatchedParts(const QString &movieId);
    [[nodiscard]] DbStreamPtr<PlaylistItem> watchPlaylist();
    [[nodiscard]] DbStreamPtr<NotificationDto> watchNotifications();
    [[nodiscard]] DbStreamPtr<MovieDto> watchWatched();
    [[nodiscard]] DbStreamPtr<FavoriteDto> watchFavorites();
    [[nodiscard]] DbStreamPtr<HistoryDto> watchRecentHistory();
    [[nodiscard]] DbStreamPtr<PlaylistItemWithData> watchPlaylistWithData();

    // The queries behind the streams, for callers that want one reading.
    [[nodiscard]] QList<WatchedPart> queryWatchedParts(const QString &movieId);
    [[nodiscard]] QList<PlaylistItem> queryPlaylist();
    [[nodiscard]] QList<NotificationDto> queryNotifications();
    [[nodiscard]] QList<MovieDto> queryWatched();
    [[nodiscard]] QList<FavoriteDto> queryFavorites();
    [[nodiscard]] QList<HistoryDto> queryRecentHistory();
    [[nodiscard]] QList<PlaylistItemWithData> queryPlaylistWithData();

    [[nodiscard]] QString path() const { return m_path; }
    // Direct access for tests and tools that inspect the file.
    [[nodiscard]] SqliteDb &connection() { return *m_db; }

    // The statements that create the schema, in their order.
    [[nodiscard]] static const QStringList &schemaStatements();
    // The upsert statement of a title and its 41 columns.
    [[nodiscard]] static const QString &upsertMovieSql();
    [[nodiscard]] static const QStringList &movieColumns();
    [[nodiscard]] static const QString &playlistWithDataSql();

private:
    AppDatabase(QString path, std::unique_ptr<SqliteDb> db);
    void openSteps();
    void insertRecord(const char *table, const Json &record);

    QString m_path;
    std::unique_ptr<SqliteDb> m_db;
};

// A "MovieDto" row and back, by the column rules of the title table.
[[nodiscard]] QVariantList movieColumnValues(const MovieDto &movie);
[[nodiscard]] MovieDto movieFromRow(const json::DbRow &row);
// Null 0; an integer itself; another number truncated; anything else parsed as an integer, 0 when
// that fails.
[[nodiscard]] qint64 _dbInt(const QVariant &value);

} // namespace zyn
