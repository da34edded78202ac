#pragma once

#include "config/app_config.h"
#include "core/logging.h"
#include "data/api/http_client.h"
#include "data/api/main_api.h"
#include "data/api/network_manager.h"
#include "data/db/app_database.h"
#include "data/dto/category.h"
#include "data/dto/movie_dto.h"
#include "data/playback_positions.h"
#include "data/tv_epg.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zyn {

class Preferences;

// The one entry point to the service and the database for view models and screens. Service
// failures become absent results; a 401 from the service's own host to a request that carried the
// stored user key removes that key, and the call is repeated once without it. A 401 from any other
// host (player links, torrents) or to a request without the key leaves the user signed in.
class MainRepository : public QObject
{
    Q_OBJECT

public:
    MainRepository(AppDatabase *database, Preferences *preferences, QNetworkAccessManager *nam, const AppConfig &config,
        QObject *parent = nullptr);
    ~MainRepository() override;

    [[nodiscard]] Preferences *preferences() const { return m_preferences; }
    [[nodiscard]] AppDatabase *database() const { return m_database; }
    // The playback positions of the database, made with the configuration's site host.
    [[nodiscard]] PlaybackPositions *positions() const { return m_positions; }
    [[nodiscard]] MainApi &api() { return m_api; }
    [[nodiscard]] NetworkManager &networkManager() { return m_networkManager; }

    // A service call's result and, when none came, whether the service could not be reached or
    // failed (no answer, a 5xx): only such a miss is worth asking again. An answer that says there
    // is nothing (a 404 and the like), or one that cannot be read, is no such miss.
    template<class T> struct Fetched
    {
        std::optional<T> value;
        bool unreached = false;
    };

    // Runs a service call; its result, or none on failure (see the class comment for 401).
    template<class T> QCoro::Task<std::optional<T>> processRequest(std::function<QCoro::Task<T>()> action);
    // The same, telling a miss worth asking again from an answer of nothing.
    template<class T> QCoro::Task<Fetched<T>> fetchRequest(std::function<QCoro::Task<T>()> action);

    // Catalogue pages, to the caller that asks (none on failure): the first page of `category`,
    // or the page at `address` (the nextPage of the one before). Where a list is and whether it is
    // loading is its pager's business (TitlePager), not the repository's.
    QCoro::Task<std::optional<MoviesPage>> request(Category category, ContentFilters filters);
    QCoro::Task<std::optional<MoviesPage>> requestNextPage(Category category, ContentFilters filters, QString address);

    // Titles.
    QCoro::Task<std::optional<MovieDto>> getFullMovie(QString id);
    // getFullMovie, telling whether a missing record is one the service could not be asked for.
    QCoro::Task<Fetched<MovieDto>> fetchFullMovie(QString id);
    QCoro::Task<MovieDto> reloadPlayerUrls(
        std::optional<QString> apiCcdn, MovieDto movie, std::optional<QString> mainDomain);
    // reloadPlayerUrls, telling which of the two lists could not be asked for (see Fetched).
    struct PlayerUrlsLoad
    {
        MovieDto movie;
        bool linksUnreached = false;
        bool torrentsUnreached = false;
    };
    QCoro::Task<PlayerUrlsLoad> loadPlayerUrls(
        std::optional<QString> apiCcdn, MovieDto movie, std::optional<QString> mainDomain);
    QCoro::Task<std::optional<QList<TorrentUrl>>> getTorrentUrls(QString movieId, std::optional<QString> mainDomain);
    QCoro::Task<Fetched<QList<TorrentUrl>>> fetchTorrentUrls(QString movieId, std::optional<QString> mainDomain);
    void cacheMovie(const MovieDto &movie);
    void markAsWatched(const QString &movieId, const std::optional<SeasonAndEpisode> &seasonAndEpisode);
    void markAsWatchedByCollapseId(const QString &collapseId, const std::optional<SeasonAndEpisode> &seasonAndEpisode);
    QCoro::Task<std::optional<MovieRatingResponse>> rateMovie(QString movieId, qint64 rating);
    QCoro::Task<std::optional<CastFullDto>> getCast(qint64 personId);

    // Service lookups (none on failure).
    QCoro::Task<std::optional<PlayerInfo>> getPlayerInfo();
    QCoro::Task<std::optional<UpdateCheckResult>> checkUpdate();
    QCoro::Task<std::optional<RegistrationInfo>> getRegistrationInfo();
    QCoro::Task<std::optional<CollectionsRoot>> getCollections();
    QCoro::Task<std::optional<CollectionItems>> getCollection(qint64 id);
    QCoro::Task<std::optional<QList<TvChannelCategory>>> getTvChannelCategories();
    QCoro::Task<std::optional<QList<TvChannel>>> getTvChannels(qint64 categoryId);
    QCoro::Task<std::optional<TvChannel>> getFullTvChannel(qint64 categoryId, qint64 channelId);
    // What a guide merge outside the repository needs (the TV player merges a shown channel's guide).
    [[nodiscard]] TvEpg::Env tvEpgEnv() const;

    // Local lists.
    [[nodiscard]] DbStreamPtr<FavoriteDto> flowListFavorite();
    void insertFavorite(const FavoriteDto &favorite);
    void removeFavoriteById(const QString &id);
    [[nodiscard]] std::optional<FavoriteDto> getFavoriteById(const QString &id);
    void clearFavorites();
    [[nodiscard]] DbStreamPtr<NotificationDto> flowListNotification();
    void insertNotification(const NotificationDto &notification);
    void removeNotificationById(const QString &id);
    [[nodiscard]] std::optional<NotificationDto> getNotificationById(const QString &id);
    [[nodiscard]] QList<NotificationDto> getListNotificationLocal();
    void insertListNotification(const QList<NotificationDto> &list);
    [[nodiscard]] DbStreamPtr<PlaylistItem> flowPlaylist();
    [[nodiscard]] DbStreamPtr<PlaylistItemWithData> flowPlaylistWithData();
    // False when the playlist already holds that entry (AppDatabase::addToPlaylist).
    bool addToPlaylist(const PlaylistItem &item);
    void removeFromPlaylistById(qint64 id);
    void clearPlaylist();
    void addSearchHistory(const QString &query);
    [[nodiscard]] DbStreamPtr<HistoryDto> getSearchHistory();
    void clearSearchHistory();
    [[nodiscard]] DbStreamPtr<MovieDto> getWatched();
    [[nodiscard]] DbStreamPtr<WatchedPart> getWatchedParts(const QString &movieId);
    // The watched history goes, playback positions included.
    void clearWatched();

private:
    // Declared in the order they are set up.
    AppDatabase *m_database;
    Preferences *m_preferences;
    QNetworkAccessManager *m_nam;
    AppConfig m_config;
    MainApi m_api;
    NetworkManager m_networkManager;
    PlaybackPositions *m_positions; // a child: QML reads it through ZynApp, never owning it
};

namespace detail {
void logRequestFailure(const char *what, const QString &message);
void clearUserKey(Preferences *preferences);
// Whether `e` is the service refusing the user key this application has stored now.
[[nodiscard]] bool refusesStoredUserKey(const HttpError &e, const AppConfig &config, const Preferences *preferences);
// Whether `e` says the service could not be reached or failed (no answer, a 5xx), rather than
// answering that there is nothing.
[[nodiscard]] bool unreached(const HttpError &e);
} // namespace detail

template<class T> QCoro::Task<std::optional<T>> MainRepository::processRequest(std::function<QCoro::Task<T>()> action)
{
    Fetched<T> fetched = co_await fetchRequest<T>(std::move(action));
    co_return std::move(fetched.value);
}

template<class T>
QCoro::Task<MainRepository::Fetched<T>> MainRepository::fetchRequest(std::function<QCoro::Task<T>()> action)
{
    Fetched<T> fetched;
    bool unauthorized = false;
    try {
        fetched.value.emplace(co_await action());
        co_return fetched;
    } catch (const HttpError &e) {
        unauthorized = e.status() == 401 && detail::refusesStoredUserKey(e, m_config, m_preferences);
        fetched.unreached = detail::unreached(e);
        if (!unauthorized)
            detail::logRequestFailure("http", e.message());
    } catch (const std::exception &e) {
        detail::logRequestFailure("error", QString::fromUtf8(e.what()));
    }
    if (!unauthorized)
        co_return fetched;
    // The service refused the user key: forget it and ask once more, now without it.
    detail::clearUserKey(m_preferences);
    fetched.unreached = false;
    try {
        fetched.value.emplace(co_await action());
        co_return fetched;
    } catch (const HttpError &e) {
        fetched.unreached = detail::unreached(e);
        detail::logRequestFailure("retry", e.message());
    } catch (const std::exception &e) {
        detail::logRequestFailure("retry", QString::fromUtf8(e.what()));
    }
    co_return fetched;
}

} // namespace zyn
