/*
 * Asks the service for catalogue pages, films, channels, player links and version data, and
 * returns them as typed objects. A typical call builds an address, goes through getObject() or
 * getList() to getJson(), which sends it and checks the shape of the JSON, and ends in a
 * fromJson(). The constructor gives the HTTP client a guard that admits https alone and a hook
 * that adds the service's headers, so both act on each request and redirect hop. Rating a film and
 * checking the version call the client directly, as one posts a body and the other reads refused
 * statuses. Transport failures, refused statuses and answers of the wrong shape are raised as
 * HttpError.
 */
#include "data/api/main_api.h"

#include "core/logging.h"
#include "data/percent_encoding.h"
#include "data/prefs/device_id.h"
#include "data/prefs/preferences.h"

#include <QNetworkRequest>

namespace zyn {

namespace {

// Built outside the coroutines: g++ 12 mis-compiles brace-initialised lists inside co_await.
HeaderList categoryHeader(const QByteArray &value)
{
    HeaderList h;
    h.append(std::pair<QByteArray, QByteArray>("Category", value));
    return h;
}

// Caps sized to each answer: a page of the catalogue is the largest the service sends.
constexpr qint64 kServiceAnswerCap = 8 * 1024 * 1024;
constexpr qint64 kLinksAnswerCap = 1024 * 1024;
constexpr qint64 kVersionAnswerCap = 64 * 1024;

// The status stays the one received, so such an error can well carry 200, and networkError() stays
// NoError. The body goes along so that a handler can see what arrived.
HttpError shapeError(const QString &what, const HttpResponse &response)
{
    return HttpError(what, response.status, response.body);
}

// All or nothing: one element that is not an object fails the whole list, and no shortened list is
// returned. An empty list is a valid result.
template<typename T> QList<T> readList(const Json &list)
{
    QList<T> out;
    for (const Json &element : list) {
        if (!element.is_object())
            throw HttpError(QStringLiteral("a list element is not an object"));
        out << T::fromJson(element);
    }
    return out;
}

} // namespace

HttpClient::Options serviceClientOptions(
    const AppConfig &config, std::chrono::seconds connectTimeout, std::chrono::seconds receiveTimeout)
{
    HttpClient::Options o;
    // The slash at the end is needed because the client appends paths as plain text: "domain/"
    // becomes "/api-zyn/domain/" on the service's host.
    o.baseUrl = QStringLiteral("https://") + config.serviceHost + QStringLiteral("/api-zyn/");
    o.connectTimeout = connectTimeout;
    o.receiveTimeout = receiveTimeout;
    // Limits the whole exchange with its redirects. The receive time-out limits silence alone, so
    // an answer that trickles in steadily ends here.
    o.deadline = std::chrono::seconds(60);
    o.maxBodyBytes = kServiceAnswerCap;
    o.trustedCaFile = config.trustedCaFile;
    return o;
}

// An empty or blank body counts as JSON null, not as an error; the callers then put their own
// empty value in its place.
Json decodeJsonBody(const HttpResponse &response)
{
    if (response.body.trimmed().isEmpty())
        return Json(nullptr);
    // The view points into the response's own bytes without a copy, so the response has to stay
    // alive and unchanged while it is parsed.
    auto doc = json::parse(std::string_view(response.body.constData(), size_t(response.body.size())));
    if (!doc)
        throw shapeError(QStringLiteral("the answer is not JSON"), response);
    return std::move(*doc);
}

// Has no path and no written port, since credentialsMayGo() compares scheme, host and port, and
// the port then counts as 443.
QUrl serviceOrigin(const AppConfig &config)
{
    return QUrl(QStringLiteral("https://") + config.serviceHost);
}

MainApi::MainApi(QNetworkAccessManager *nam, const AppConfig &config, Preferences *preferences)
    : m_http(nam, serviceClientOptions(config, std::chrono::seconds(15), std::chrono::seconds(30)))
    , m_config(config)
    , m_serviceOrigin(serviceOrigin(config))
    , m_preferences(preferences)
{
    m_http.setRequestGuard([](const QUrl &url) { return refusalFor(url); });
    // The hook keeps `this`, so the object has to stay at the same address for as long as its
    // client sends requests.
    m_http.setRequestHook([this](QNetworkRequest &request) { applyServiceHeaders(request); });
}

// An empty result lets the request go; any other text stops it and becomes part of the HttpError
// message. An address without a scheme is refused as well.
QString MainApi::refusalFor(const QUrl &url)
{
    if (url.scheme().compare(u"https", Qt::CaseInsensitive) == 0)
        return {};
    // A next page or a hop from the service that leaves https would go out readable on the way.
    const QString refusal = QStringLiteral("not over https, refused");
    // Query and user info are cut from the logged address, as either may hold a key or a password.
    qCWarning(lcApi).noquote() << QStringLiteral("MainApi: a request %1: %2")
                                      .arg(refusal, url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
    return refusal;
}

// Runs for each hop with that hop's address, so a redirect away from the service gets none of
// these headers, and one that stays on it gets them all again.
void MainApi::applyServiceHeaders(QNetworkRequest &request) const
{
    const QUrl &url = request.url();
    // Requests to the player and torrent hosts pass through the same client. Unless such a host
    // lies within the service's own, they leave here without a token or a user key, and without a
    // warning.
    if (!credentialsMayGo(url, m_serviceOrigin)) {
        // Another port or scheme on the service's own host is not the service.
        if (hostWithin(url.host(), m_serviceOrigin.host()))
            qCWarning(lcApi).noquote() << "MainApi: no service headers for "
                    + url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                    + ": not the service's scheme and port";
        return;
    }
    // setRawHeader replaces a header of the same name.
    request.setRawHeader("Authorization", "Bearer " + m_config.contentApiToken.toUtf8());
    request.setRawHeader("Accept", "application/json");
    // Without preferences the answer is "false", the same as when hiding is switched off.
    request.setRawHeader("age-restricted", m_preferences && m_preferences->hideNSFW() ? "true" : "false");
    const QString userKey = m_preferences ? m_preferences->userKey() : QString();
    // The device headers depend on the user key: while there is none, the device's id and name are
    // not sent either.
    if (!userKey.isEmpty()) {
        request.setRawHeader("userkey", userKey.toUtf8());
        request.setRawHeader("Device-Id", DeviceId::getId().toUtf8());
        request.setRawHeader("Device-Name", DeviceId::getName().toUtf8());
    }
}

// Gives the parts without a leading "?", and an empty string when no filter is set, which callers
// test before they add a separator. For example, year "2020" with age true gives
// "year=2020&age=true".
QString MainApi::_contentQuery(const ContentFilters &f)
{
    QStringList parts;
    const auto add = [&parts](const char *key, const QString &value) {
        if (!value.isEmpty())
            parts << QString::fromLatin1(key) + u'=' + encodeUriComponent(value);
    };
    add("search", f.search);
    add("year", f.year);
    add("toyear", f.toYear);
    add("exclude_year", f.excludeYear);
    add("country", f.country);
    add("genre", f.genre);
    add("exclude_rating", f.excludeRating);
    add("exclude_quality", f.excludeQuality);
    // Three states: unset leaves the parameter out, while false is sent as "false". Testing the
    // value instead of the optional would lose that difference.
    if (f.originalAudio)
        parts << QStringLiteral("original_audio=") + QLatin1String(*f.originalAudio ? "true" : "false");
    if (f.age)
        parts << QStringLiteral("age=") + QLatin1String(*f.age ? "true" : "false");
    return parts.join(u'&');
}

// `next` may be a full address or a path for the base. The filters are added again on each page:
// after "?page=2" they follow a "&", and on an address without a query they follow a "?".
QUrl MainApi::nextPageUrl(const QString &next, const ContentFilters &filters) const
{
    // The fully encoded form keeps escaped characters escaped while more text is added, which the
    // strict parse at the end needs.
    QString address = m_http.resolve(next).toString(QUrl::FullyEncoded);
    const QString query = _contentQuery(filters);
    if (!query.isEmpty())
        address += (address.contains(u'?') ? u'&' : u'?') + query;
    return QUrl(address, QUrl::StrictMode);
}

// The shared path for GET requests. A status outside 2xx has already been raised by send(), so
// what follows deals with accepted answers alone. A cap of 0 falls back to the client's 8 MiB.
QCoro::Task<Json> MainApi::getJson(QUrl url, HeaderList headers, Json nullValue, Shape shape, qint64 maxBodyBytes)
{
    const HttpResponse response = co_await m_http.send("GET", url, headers, {}, {}, maxBodyBytes);
    Json body = decodeJsonBody(response);
    // Replaced before the shape check, so an empty answer passes as the caller's empty object or
    // list instead of failing as the wrong type.
    if (body.is_null())
        body = std::move(nullValue);
    if (shape == Shape::Object && !body.is_object())
        throw shapeError(QStringLiteral("the answer is not a JSON object"), response);
    if (shape == Shape::List && !body.is_array())
        throw shapeError(QStringLiteral("the answer is not a JSON list"), response);
    co_return body;
}

// An empty or null answer becomes {}, so the fromJson() of the caller's type decides what missing
// fields mean.
QCoro::Task<Json> MainApi::getObject(QUrl url, HeaderList headers, qint64 maxBodyBytes)
{
    co_return co_await getJson(std::move(url), std::move(headers), Json::object(), Shape::Object, maxBodyBytes);
}

// An empty or null answer becomes [], which readList() turns into an empty list.
QCoro::Task<Json> MainApi::getList(QUrl url, HeaderList headers, qint64 maxBodyBytes)
{
    co_return co_await getJson(std::move(url), std::move(headers), Json::array(), Shape::List, maxBodyBytes);
}

// The category travels in a header, not in the address, so two categories with the same filters
// share one address and differ by that header alone.
QCoro::Task<MoviesPage> MainApi::getContent(Category category, ContentFilters filters)
{
    const QString query = _contentQuery(filters);
    const QUrl url = m_http.resolve(query.isEmpty() ? QStringLiteral("content/") : QStringLiteral("content/?") + query);
    co_return MoviesPage::fromJson(co_await getObject(url, categoryHeader(categoryApiName(category).toUtf8())));
}

// As the category is not part of the address, the caller passes it again along with the filters of
// the first page.
QCoro::Task<MoviesPage> MainApi::getContentNextPage(Category category, ContentFilters filters, QString next)
{
    const QUrl url = nextPageUrl(next, filters);
    co_return MoviesPage::fromJson(co_await getObject(url, categoryHeader(categoryApiName(category).toUtf8())));
}

// An id alone does not tell the category, so the header says "all".
QCoro::Task<MovieDto> MainApi::getMovie(QString id)
{
    co_return MovieDto::fromJson(
        co_await getObject(m_http.resolve(QStringLiteral("content/") + pathSegment(id) + u'/'), categoryHeader("all")));
}

// Sends by itself because getJson() does GET requests without a body. The decoding follows the
// same rules: an empty answer becomes {}, and anything but an object is an error.
QCoro::Task<MovieRatingResponse> MainApi::rateMovie(QString id, qint64 value)
{
    MovieRatingRequest request;
    request.rating = value;
    // Serialised into a local before the request, so no JSON is built inside the co_await
    // expression.
    const std::string body = json::dump(request.toJson());
    HeaderList headers = categoryHeader("all");
    headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    const HttpResponse response = co_await m_http.send("POST",
        m_http.resolve(QStringLiteral("content/") + pathSegment(id) + QStringLiteral("/rating")), headers,
        QByteArray::fromStdString(body));
    Json decoded = decodeJsonBody(response);
    if (decoded.is_null())
        decoded = Json::object();
    if (!decoded.is_object())
        throw shapeError(QStringLiteral("the answer is not a JSON object"), response);
    co_return MovieRatingResponse::fromJson(decoded);
}

QCoro::Task<CastFullDto> MainApi::getCast(qint64 personId)
{
    co_return CastFullDto::fromJson(co_await getObject(m_http.resolve(QStringLiteral("cast/%1/").arg(personId))));
}

QCoro::Task<CollectionsRoot> MainApi::getCollections()
{
    co_return CollectionsRoot::fromJson(co_await getObject(m_http.resolve(QStringLiteral("collections/"))));
}

QCoro::Task<CollectionItems> MainApi::getCollection(qint64 collectionId)
{
    co_return CollectionItems::fromJson(
        co_await getObject(m_http.resolve(QStringLiteral("collections/%1/").arg(collectionId))));
}

QCoro::Task<PlayerInfo> MainApi::getDomain()
{
    co_return PlayerInfo::fromJson(co_await getObject(m_http.resolve(QStringLiteral("domain/"))));
}

QCoro::Task<RegistrationInfo> MainApi::getRegKey()
{
    co_return RegistrationInfo::fromJson(co_await getObject(m_http.resolve(QStringLiteral("regkey/"))));
}

// Statuses from 500 up are raised by send(). The rest are logged and then judged by their body: an
// object with both version and url is a result, and all else is an HttpError with the status and
// the body.
QCoro::Task<UpdateCheckResult> MainApi::checkVersion()
{
    // Every answer below 500 is read: a missing endpoint must say so, not look like a lost connection.
    const HttpResponse response = co_await m_http.send(
        "GET", m_http.resolve(QStringLiteral("pcversion/")), {}, {}, [](int s) { return s < 500; }, kVersionAnswerCap);
    // A blank body and one that does not parse both leave this empty, and both lead to the last
    // error below.
    const auto decoded = response.body.trimmed().isEmpty()
        ? std::optional<Json>()
        : json::parse(std::string_view(response.body.constData(), size_t(response.body.size())));
    // Text that is not JSON, such as an HTML error page, is logged as it came, cut to 200
    // characters by bodyExcerpt().
    const QString data = decoded ? json::dumpText(*decoded) : QString::fromUtf8(response.body);
    qCInfo(lcApi).noquote() << QStringLiteral("MainApi.pcversion status=%1 data=%2")
                                   .arg(response.status)
                                   .arg(data.isEmpty() ? QStringLiteral("null") : bodyExcerpt(data));
    if (decoded && decoded->is_object()) {
        const Json &version = json::field(*decoded, "version");
        const Json &url = json::field(*decoded, "url");
        // The status is not looked at here: a 404 whose body holds both fields still counts as an
        // answer.
        if (!version.is_null() && !url.is_null())
            co_return UpdateCheckResult::fromJson(*decoded);
        throw HttpError(
            QStringLiteral("pcversion/ JSON missing version or url: ") + bodyExcerpt(json::dumpText(*decoded)),
            response.status, response.body);
    }
    // Also reached by valid JSON that is not an object, such as a list.
    throw HttpError(
        QStringLiteral("pcversion/ returned empty or non-JSON body (status=%1). Deploy the pcversion case on the API.")
            .arg(response.status),
        response.status, response.body);
}

QCoro::Task<QList<TvChannelCategory>> MainApi::getChannels()
{
    co_return readList<TvChannelCategory>(co_await getList(m_http.resolve(QStringLiteral("channels/"))));
}

// The channel addresses that end in an id have no slash at the end, unlike those for films or
// collections; resolve() takes them as written and adds none.
QCoro::Task<QList<TvChannel>> MainApi::getChannelsByCategory(qint64 categoryId)
{
    co_return readList<TvChannel>(co_await getList(m_http.resolve(QStringLiteral("channels/%1").arg(categoryId))));
}

QCoro::Task<TvChannel> MainApi::getChannel(qint64 categoryId, qint64 channelId)
{
    co_return TvChannel::fromJson(
        co_await getObject(m_http.resolve(QStringLiteral("channels/%1/%2").arg(categoryId).arg(channelId))));
}

// Goes to the player host with a full address, so the service's base path plays no part. A token
// that is set but empty is still sent: no token gives "?id=5", an empty one "?token=&id=5".
QCoro::Task<MoviePlayerUrls> MainApi::getPlayerUrls(QString collapseId, std::optional<QString> linksToken)
{
    QString address = QStringLiteral("https://") + m_config.playerLinksHost + QStringLiteral("/franchise/details?");
    if (linksToken)
        address += QStringLiteral("token=") + encodeUriComponent(*linksToken) + u'&';
    address += QStringLiteral("id=") + encodeUriComponent(collapseId);
    // Strict parsing takes the text as already encoded and does not repair it; the values were
    // encoded one by one above.
    const QUrl url(address, QUrl::StrictMode);
    co_return MoviePlayerUrls::fromJson(co_await getObject(url, {}, kLinksAnswerCap));
}

QCoro::Task<QList<TorrentUrl>> MainApi::getTorrentUrls(QString torrentHost, QString id)
{
    const QUrl url(QStringLiteral("https://") + torrentHost + QStringLiteral("/t/data/") + pathSegment(id)
        + QStringLiteral(".json"));
    co_return readList<TorrentUrl>(co_await getList(url, {}, kLinksAnswerCap));
}

} // namespace zyn
