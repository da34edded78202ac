/*
 * Gives the rest of the application one place to ask for catalogue, title, TV and local list data.
 * Service calls are wrapped as actions and passed to a shared request runner, which hands back an
 * optional value or a Fetched that also tells whether the source went unreached. Local lists go
 * straight to the database. Some paths combine sources: a title falls back to its cached copy,
 * torrents may first need the service's player information, and a channel is merged with guide
 * data. The helpers at the top judge failed requests and decide whether a refusal concerns the
 * stored user key.
 */
#include "data/repository/main_repository.h"

#include "data/prefs/preferences.h"
#include "data/tv_epg.h"

namespace zyn {

namespace detail {

// An empty message is logged as "null", so the line still shows that there was none.
void logRequestFailure(const char *what, const QString &message)
{
    // Both texts go into one arg() call, so a "%1" inside the message is not taken for a
    // placeholder.
    qCDebug(lcRepo).noquote() << QStringLiteral("MainRepository.processRequest %1: %2")
                                     .arg(QString::fromLatin1(what),
                                         message.isEmpty() ? QStringLiteral("null") : message);
}

// `preferences` must not be null here. The null text makes the preferences remove the key rather
// than store an empty one.
void clearUserKey(Preferences *preferences)
{
    qCInfo(lcRepo).noquote() << "MainRepository: 401 from the service, user key removed";
    preferences->setUserKey(QString());
}

// Tells whether a refused request really speaks against the key stored now. The status is not
// looked at, so the caller has to pick the answers worth asking about. Without preferences there
// is no stored key and the result is false.
bool refusesStoredUserKey(const HttpError &e, const AppConfig &config, const Preferences *preferences)
{
    if (!preferences)
        return false;
    // Only the service speaks for the key: its host (or a sub-domain) over https on its port.
    if (!credentialsMayGo(e.answeredBy(), serviceOrigin(config)))
        return false;
    // The key is taken from the request as it was sent, not from the preferences, because the two
    // can differ by the time the answer arrives: a request sent with key A and refused after key B
    // was stored gives false, and B stays.
    const QByteArray sent = e.requestHeader("userkey");
    const QString stored = preferences->userKey();
    // A request under an older key (signed in again meanwhile) says nothing of the current one.
    return !sent.isEmpty() && !stored.isEmpty() && sent == stored.toUtf8();
}

// Separates "no usable answer" from "the service said no": status 0 (no HTTP answer) and 503 count
// as unreached, while 401 and 404 are answers and do not.
bool unreached(const HttpError &e)
{
    return e.status() == 0 || e.status() >= 500;
}

} // namespace detail

// The playback positions object is created with this repository as its parent, so Qt deletes it
// together with the repository.
MainRepository::MainRepository(AppDatabase *database, Preferences *preferences, QNetworkAccessManager *nam,
    const AppConfig &config, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_preferences(preferences)
    , m_nam(nam)
    , m_config(config)
    , m_api(nam, config, preferences)
    , m_networkManager(nam, config)
    , m_positions(new PlaybackPositions(database, config.siteHost, this))
{ }

MainRepository::~MainRepository() = default;

// --- Catalogue pages ---

QCoro::Task<std::optional<MoviesPage>> MainRepository::request(Category category, ContentFilters filters)
{
    // The arguments are captured by value, so the action owns what it needs and can be run after a
    // suspension without relying on the caller's variables. The other actions below do the same.
    std::function<QCoro::Task<MoviesPage>()> action
        = [this, category, filters] { return m_api.getContent(category, filters); };
    co_return co_await processRequest<MoviesPage>(std::move(action));
}

QCoro::Task<std::optional<MoviesPage>> MainRepository::requestNextPage(
    Category category, ContentFilters filters, QString address)
{
    // The category and filters travel along with the page address, so the caller has to pass the
    // ones the first page was requested with.
    std::function<QCoro::Task<MoviesPage>()> action
        = [this, category, filters, address] { return m_api.getContentNextPage(category, filters, address); };
    co_return co_await processRequest<MoviesPage>(std::move(action));
}

// --- Titles ---

QCoro::Task<std::optional<MovieDto>> MainRepository::getFullMovie(QString id)
{
    // Drops the unreached flag: callers of this form cannot tell a missing title from a service
    // that did not answer. fetchFullMovie() keeps the difference.
    Fetched<MovieDto> fetched = co_await fetchFullMovie(std::move(id));
    co_return std::move(fetched.value);
}

// Asks the service first and the database only when no record came back, so a cached copy never
// hides a fresh one. A fresh record is not stored here; that is left to cacheMovie().
QCoro::Task<MainRepository::Fetched<MovieDto>> MainRepository::fetchFullMovie(QString id)
{
    // `id` is copied into the action, not moved, because the database lookup further down needs it
    // again.
    std::function<QCoro::Task<MovieDto>()> action = [this, id] { return m_api.getMovie(id); };
    Fetched<MovieDto> fetched = co_await fetchRequest<MovieDto>(std::move(action));
    if (fetched.value)
        co_return fetched;
    // The cached copy stands in for the record the service did not give; nothing is then missing.
    fetched.value = m_database->getMovie(id);
    // With a cached copy the caller sees a normal result even after a failed request. Without one,
    // the flag stays as the request set it, so the caller can still tell why there is no title.
    if (fetched.value)
        fetched.unreached = false;
    co_return fetched;
}

// The short form of loadPlayerUrls(): it returns the same updated movie but leaves out which of
// the two sources went unreached.
QCoro::Task<MovieDto> MainRepository::reloadPlayerUrls(
    std::optional<QString> apiCcdn, MovieDto movie, std::optional<QString> mainDomain)
{
    PlayerUrlsLoad loaded = co_await loadPlayerUrls(std::move(apiCcdn), std::move(movie), std::move(mainDomain));
    co_return std::move(loaded.movie);
}

// Loads the player links and then the torrents, one after the other, and returns a copy of the
// movie with both applied. Each outcome is kept separately, so a failure to get links does not
// stop the torrent request.
QCoro::Task<MainRepository::PlayerUrlsLoad> MainRepository::loadPlayerUrls(
    std::optional<QString> apiCcdn, MovieDto movie, std::optional<QString> mainDomain)
{
    PlayerUrlsLoad out;
    Fetched<MoviePlayerUrls> links;
    // Player links are looked up by collapseId, so a movie without one skips that request and
    // `links` keeps its initial state with no value. The torrents use the movie's own id and are
    // requested regardless.
    if (!movie.collapseId.isEmpty()) {
        const QString collapseId = movie.collapseId;
        std::function<QCoro::Task<MoviePlayerUrls>()> action
            = [this, collapseId, apiCcdn] { return m_api.getPlayerUrls(collapseId, apiCcdn); };
        links = co_await fetchRequest<MoviePlayerUrls>(std::move(action));
    }
    Fetched<QList<TorrentUrl>> torrents = co_await fetchTorrentUrls(movie.id, mainDomain);
    MovieDto::Changes changes;
    changes.playerUrls = links.value;
    changes.torrentUrls = torrents.value;
    // Both results are applied in one copy, and `movie` has to stay intact until here because its
    // id is used for the torrent request above.
    out.movie = movie.copyWith(changes);
    out.linksUnreached = links.unreached;
    out.torrentsUnreached = torrents.unreached;
    co_return out;
}

QCoro::Task<std::optional<QList<TorrentUrl>>> MainRepository::getTorrentUrls(
    QString movieId, std::optional<QString> mainDomain)
{
    Fetched<QList<TorrentUrl>> fetched = co_await fetchTorrentUrls(std::move(movieId), std::move(mainDomain));
    co_return std::move(fetched.value);
}

// An absent `mainDomain` and an empty one mean different things. Absent makes this ask the service
// for the domain, at the cost of one more request per call; empty means there is no torrent host,
// so no request is sent.
QCoro::Task<MainRepository::Fetched<QList<TorrentUrl>>> MainRepository::fetchTorrentUrls(
    QString movieId, std::optional<QString> mainDomain)
{
    QString domain;
    if (mainDomain) {
        domain = *mainDomain;
    } else {
        const std::optional<PlayerInfo> info = co_await getPlayerInfo();
        // Without the service's player information the torrent host is not known yet.
        if (!info)
            co_return Fetched<QList<TorrentUrl>> {.value = std::nullopt, .unreached = true};
        domain = info->mainDomain;
    }
    // Covers an empty domain from either source, the caller or the player information. The result
    // has no value and is not explicitly marked unreached, unlike the case above where the domain
    // could not be learned.
    if (domain.isEmpty())
        co_return Fetched<QList<TorrentUrl>> {};
    std::function<QCoro::Task<QList<TorrentUrl>>()> action
        = [this, domain, movieId] { return m_api.getTorrentUrls(domain, movieId); };
    co_return co_await fetchRequest<QList<TorrentUrl>>(std::move(action));
}

void MainRepository::cacheMovie(const MovieDto &movie)
{
    m_database->upsertMovie(movie);
}

void MainRepository::markAsWatched(const QString &movieId, const std::optional<SeasonAndEpisode> &seasonAndEpisode)
{
    m_database->markAsWatched(movieId, seasonAndEpisode);
}

// Translates the collapseId into the movie's own id through the database, since watched marks are
// kept under the latter. A movie the database does not know is passed over silently, so it has to
// be cached first for the mark to be made.
void MainRepository::markAsWatchedByCollapseId(
    const QString &collapseId, const std::optional<SeasonAndEpisode> &seasonAndEpisode)
{
    const std::optional<MovieDto> movie = m_database->getMovieByCollapseId(collapseId);
    if (movie)
        markAsWatched(movie->id, seasonAndEpisode);
}

// The rating is passed on unchanged; no range is checked here.
QCoro::Task<std::optional<MovieRatingResponse>> MainRepository::rateMovie(QString movieId, qint64 rating)
{
    std::function<QCoro::Task<MovieRatingResponse>()> action
        = [this, movieId, rating] { return m_api.rateMovie(movieId, rating); };
    co_return co_await processRequest<MovieRatingResponse>(std::move(action));
}

QCoro::Task<std::optional<CastFullDto>> MainRepository::getCast(qint64 personId)
{
    std::function<QCoro::Task<CastFullDto>()> action = [this, personId] { return m_api.getCast(personId); };
    co_return co_await processRequest<CastFullDto>(std::move(action));
}

// --- Service lookups ---

QCoro::Task<std::optional<PlayerInfo>> MainRepository::getPlayerInfo()
{
    // Nothing is remembered between calls, so each one goes through the request runner again.
    // Callers that need the domain several times can pass it to the torrent methods themselves.
    std::function<QCoro::Task<PlayerInfo>()> action = [this] { return m_api.getDomain(); };
    co_return co_await processRequest<PlayerInfo>(std::move(action));
}

QCoro::Task<std::optional<UpdateCheckResult>> MainRepository::checkUpdate()
{
    std::function<QCoro::Task<UpdateCheckResult>()> action = [this] { return m_api.checkVersion(); };
    co_return co_await processRequest<UpdateCheckResult>(std::move(action));
}

QCoro::Task<std::optional<RegistrationInfo>> MainRepository::getRegistrationInfo()
{
    std::function<QCoro::Task<RegistrationInfo>()> action = [this] { return m_api.getRegKey(); };
    co_return co_await processRequest<RegistrationInfo>(std::move(action));
}

QCoro::Task<std::optional<CollectionsRoot>> MainRepository::getCollections()
{
    std::function<QCoro::Task<CollectionsRoot>()> action = [this] { return m_api.getCollections(); };
    co_return co_await processRequest<CollectionsRoot>(std::move(action));
}

QCoro::Task<std::optional<CollectionItems>> MainRepository::getCollection(qint64 id)
{
    std::function<QCoro::Task<CollectionItems>()> action = [this, id] { return m_api.getCollection(id); };
    co_return co_await processRequest<CollectionItems>(std::move(action));
}

QCoro::Task<std::optional<QList<TvChannelCategory>>> MainRepository::getTvChannelCategories()
{
    std::function<QCoro::Task<QList<TvChannelCategory>>()> action = [this] { return m_api.getChannels(); };
    co_return co_await processRequest<QList<TvChannelCategory>>(std::move(action));
}

QCoro::Task<std::optional<QList<TvChannel>>> MainRepository::getTvChannels(qint64 categoryId)
{
    std::function<QCoro::Task<QList<TvChannel>>()> action
        = [this, categoryId] { return m_api.getChannelsByCategory(categoryId); };
    co_return co_await processRequest<QList<TvChannel>>(std::move(action));
}

// Does its own error handling instead of using processRequest(): a failure is logged together with
// the category and channel, and the caller gets no value. Guide data is merged only into a channel
// that was actually loaded.
QCoro::Task<std::optional<TvChannel>> MainRepository::getFullTvChannel(qint64 categoryId, qint64 channelId)
{
    // Built before the request so that both handlers can name the channel, for example "5/12" for
    // channel 12 in category 5.
    const QString where = QStringLiteral("%1/%2").arg(categoryId).arg(channelId);
    std::optional<TvChannel> channel;
    try {
        channel = co_await m_api.getChannel(categoryId, channelId);
    } catch (const HttpError &e) {
        // A status of 0 is logged as "null", since no HTTP status was received in that case.
        const QString status = e.status() > 0 ? QString::number(e.status()) : QStringLiteral("null");
        const QString message = e.message().isEmpty() ? QStringLiteral("null") : e.message();
        qCDebug(lcRepo).noquote() << "getFullTvChannel http " + where + ": " + status + " " + message;
    } catch (const std::exception &e) {
        qCDebug(lcRepo).noquote() << "getFullTvChannel " + where + ": " + QString::fromUtf8(e.what());
    }
    if (!channel)
        co_return std::nullopt;
    // A named local lives in the coroutine's frame, so it stays valid while the merge is
    // suspended.
    TvEpg::Env env = tvEpgEnv();
    TvChannel merged = co_await TvEpg::mergeBest(*channel, env);
    co_return std::optional<TvChannel>(std::move(merged));
}

// Gathers the network manager, guide host and certificate file afresh for each merge, so the guide
// code does not need the repository or its configuration.
TvEpg::Env MainRepository::tvEpgEnv() const
{
    TvEpg::Env env;
    env.nam = m_nam;
    env.guideHost = m_config.guideHost;
    env.trustedCaFile = m_config.trustedCaFile;
    return env;
}

// --- Local lists ---

DbStreamPtr<FavoriteDto> MainRepository::flowListFavorite()
{
    return m_database->watchFavorites();
}
void MainRepository::insertFavorite(const FavoriteDto &favorite)
{
    m_database->insertFavorite(favorite);
}
void MainRepository::removeFavoriteById(const QString &id)
{
    m_database->removeFavoriteById(id);
}
std::optional<FavoriteDto> MainRepository::getFavoriteById(const QString &id)
{
    return m_database->getFavoriteById(id);
}
void MainRepository::clearFavorites()
{
    m_database->clearFavorites();
}
DbStreamPtr<NotificationDto> MainRepository::flowListNotification()
{
    return m_database->watchNotifications();
}
void MainRepository::insertNotification(const NotificationDto &n)
{
    m_database->insertNotification(n);
}
void MainRepository::removeNotificationById(const QString &id)
{
    m_database->removeNotificationById(id);
}
std::optional<NotificationDto> MainRepository::getNotificationById(const QString &id)
{
    return m_database->getNotificationById(id);
}
// A one-time reading as a plain list, for callers that do not want the stream
// flowListNotification() gives.
QList<NotificationDto> MainRepository::getListNotificationLocal()
{
    return m_database->getListNotification();
}
void MainRepository::insertListNotification(const QList<NotificationDto> &list)
{
    m_database->insertListNotification(list);
}
DbStreamPtr<PlaylistItem> MainRepository::flowPlaylist()
{
    return m_database->watchPlaylist();
}
DbStreamPtr<PlaylistItemWithData> MainRepository::flowPlaylistWithData()
{
    return m_database->watchPlaylistWithData();
}
bool MainRepository::addToPlaylist(const PlaylistItem &item)
{
    return m_database->addToPlaylist(item);
}
void MainRepository::removeFromPlaylistById(qint64 id)
{
    m_database->deletePlaylistById(id);
}
void MainRepository::clearPlaylist()
{
    m_database->clearPlaylist();
}
void MainRepository::addSearchHistory(const QString &query)
{
    // Only the query is filled in; the other fields keep the defaults of HistoryDto.
    HistoryDto entry;
    entry.query = query;
    m_database->upsertHistory(entry);
}
DbStreamPtr<HistoryDto> MainRepository::getSearchHistory()
{
    return m_database->watchRecentHistory();
}
void MainRepository::clearSearchHistory()
{
    m_database->clearHistory();
}
DbStreamPtr<MovieDto> MainRepository::getWatched()
{
    return m_database->watchWatched();
}
DbStreamPtr<WatchedPart> MainRepository::getWatchedParts(const QString &movieId)
{
    return m_database->watchWatchedParts(movieId);
}
void MainRepository::clearWatched()
{
    // Watched marks and playback positions are kept through separate objects, so both have to be
    // cleared here; clearing the marks alone would leave the positions to their own store.
    m_database->clearAllWatched();
    m_positions->clear();
}

} // namespace zyn
