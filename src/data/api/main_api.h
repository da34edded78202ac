#pragma once

#include "config/app_config.h"
#include "data/api/http_client.h"
#include "data/dto/account_records.h"
#include "data/dto/category.h"
#include "data/dto/movie_dto.h"
#include "data/dto/people_records.h"
#include "data/dto/player_info.h"
#include "data/dto/player_urls.h"
#include "data/dto/tv_records.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

namespace zyn {

class Preferences;

// The filter values of a catalogue request; empty texts and absent flags are left out.
struct ContentFilters
{
    std::optional<bool> age;
    QString country;
    QString genre;
    QString excludeQuality;
    QString excludeRating;
    std::optional<bool> originalAudio;
    QString search;
    QString excludeYear;
    QString toYear;
    QString year;

    bool operator==(const ContentFilters &) const = default;
};

// The client of the service's content API. Raises HttpError on every failure; the repository
// decides what a failure means.
class MainApi
{
public:
    MainApi(QNetworkAccessManager *nam, const AppConfig &config, Preferences *preferences);

    // The request hook: the service's headers over https to the service host (and its sub-domains)
    // on the service's port only.
    void applyServiceHeaders(QNetworkRequest &request) const;
    // The request guard: every address the client is given (a next page) or redirected to must be
    // https; anything else is refused and logged, and nothing goes out. Empty: allowed.
    [[nodiscard]] static QString refusalFor(const QUrl &url);
    // "search=…&year=…" in the fixed key order, values percent-encoded; empty when no filter is set.
    [[nodiscard]] static QString _contentQuery(const ContentFilters &filters);
    // The next-page address with the filter query appended ("&" when it already has a query).
    [[nodiscard]] QUrl nextPageUrl(const QString &nextPageUrl, const ContentFilters &filters) const;

    QCoro::Task<MoviesPage> getContent(Category category, ContentFilters filters);
    QCoro::Task<MoviesPage> getContentNextPage(Category category, ContentFilters filters, QString nextPageUrl);
    QCoro::Task<MovieDto> getMovie(QString id);

    QCoro::Task<MovieRatingResponse> rateMovie(QString id, qint64 value);
    QCoro::Task<CastFullDto> getCast(qint64 personId);
    QCoro::Task<CollectionsRoot> getCollections();
    QCoro::Task<CollectionItems> getCollection(qint64 collectionId);
    QCoro::Task<PlayerInfo> getDomain();
    QCoro::Task<RegistrationInfo> getRegKey();
    QCoro::Task<UpdateCheckResult> checkVersion();
    QCoro::Task<QList<TvChannelCategory>> getChannels();
    QCoro::Task<QList<TvChannel>> getChannelsByCategory(qint64 categoryId);
    QCoro::Task<TvChannel> getChannel(qint64 categoryId, qint64 channelId);
    QCoro::Task<MoviePlayerUrls> getPlayerUrls(QString collapseId, std::optional<QString> linksToken);
    QCoro::Task<QList<TorrentUrl>> getTorrentUrls(QString torrentHost, QString id);

    [[nodiscard]] HttpClient &http() { return m_http; }

private:
    enum class Shape
    {
        Object,
        List
    };
    // GET and decode as JSON; a null body reads as `nullValue`; another shape than `shape` is a failure.
    // `maxBodyBytes` 0: the client's cap.
    QCoro::Task<Json> getJson(QUrl url, HeaderList headers, Json nullValue, Shape shape, qint64 maxBodyBytes);
    QCoro::Task<Json> getObject(QUrl url, HeaderList headers = {}, qint64 maxBodyBytes = 0);
    QCoro::Task<Json> getList(QUrl url, HeaderList headers = {}, qint64 maxBodyBytes = 0);

    HttpClient m_http;
    AppConfig m_config;
    QUrl m_serviceOrigin;
    Preferences *m_preferences;
};

// "https://" + the service's host and port: where the service's credentials may go.
[[nodiscard]] QUrl serviceOrigin(const AppConfig &config);

// Client settings for the service's two APIs: one host and base path, each API its own time-outs.
[[nodiscard]] HttpClient::Options serviceClientOptions(
    const AppConfig &config, std::chrono::seconds connectTimeout, std::chrono::seconds receiveTimeout);

// Decodes a reply body; raises HttpError (with the status) when it is not JSON.
[[nodiscard]] Json decodeJsonBody(const HttpResponse &response);

} // namespace zyn
