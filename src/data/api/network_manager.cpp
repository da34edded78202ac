/*
 * Talks to the account API over HTTP and turns its replies into records or action outcomes. A
 * public method builds a path with encoded values, and `_getBody`, `_fetchBody` or `_postBody`
 * sends it with the headers from `_options`. The text that comes back goes through `json::parse`
 * and then either `readElements`, for lists, or `_parseSuccess`, for actions. Request failures are
 * logged in the send helpers and handed on as empty text, except that `_fetchBody` also has a
 * "none" result, which `fetchComments` passes to its caller.
 */
#include "data/api/network_manager.h"

#include "core/logging.h"
#include "data/api/main_api.h"
#include "data/percent_encoding.h"
#include "data/prefs/device_id.h"

namespace zyn {

namespace {

// Reads each object element with `read`; an element that is not an object or cannot be read is
// skipped. Anything but a list gives an empty list.
template<typename T, typename Read> QList<T> readElements(const Json &list, Read read)
{
    QList<T> out;
    if (!list.is_array())
        return out;
    for (const Json &element : list) {
        if (!element.is_object())
            continue;
        // The try sits inside the loop so that one unreadable record costs only itself; the order
        // of the others is kept.
        try {
            out << read(element);
        } catch (const std::exception &) {
            continue;
        }
    }
    return out;
}

} // namespace

namespace {

// The account answers are short records and lists of them.
HttpClient::Options accountClientOptions(const AppConfig &config)
{
    HttpClient::Options o = serviceClientOptions(config, std::chrono::seconds(10), std::chrono::seconds(30));
    // Replaces the body cap from the shared options with 4 MiB (4,194,304 bytes) for this client
    // alone.
    o.maxBodyBytes = 4 * 1024 * 1024;
    return o;
}

// Subscription ids joined by ",": each one encoded, so none can add a key or end the query.
QString idList(const QList<NotificationDto> &list)
{
    // Ids "7" and "a&b" give "7,a%26b". An empty list gives an empty text, and the upload is then
    // still sent, as "notif/?add=".
    QStringList ids;
    for (const NotificationDto &n : list)
        ids << encodeUriComponent(n.id);
    return ids.join(u',');
}

} // namespace

NetworkManager::NetworkManager(QNetworkAccessManager *nam, const AppConfig &config)
    : m_http(nam, accountClientOptions(config))
    , m_token(config.contentApiToken)
{ }

HeaderList NetworkManager::_options(const std::optional<QString> &userKey) const
{
    HeaderList headers {{"Authorization", m_token.toUtf8()}};
    // An absent key and an empty one are treated alike: only the service token goes out, and the
    // device is not identified.
    if (userKey && !userKey->isEmpty()) {
        headers.append(std::pair<QByteArray, QByteArray>("userkey", userKey->toUtf8()));
        headers.append(std::pair<QByteArray, QByteArray>("Device-Id", DeviceId::getId().toUtf8()));
        headers.append(std::pair<QByteArray, QByteArray>("Device-Name", DeviceId::getName().toUtf8()));
    }
    return headers;
}

QCoro::Task<QString> NetworkManager::_getBody(QString path, std::optional<QString> userKey)
{
    // Folds "none" into an empty text, so callers of this helper cannot tell an unreachable
    // service from an empty reply.
    std::optional<QString> body = co_await _fetchBody(std::move(path), std::move(userKey));
    co_return body.value_or(QString());
}

QCoro::Task<std::optional<QString>> NetworkManager::_fetchBody(QString path, std::optional<QString> userKey)
{
    try {
        // Strict parsing keeps Qt from repairing a malformed address, so the encoded values are
        // taken exactly as the caller built them.
        const HttpResponse r
            = co_await m_http.send("GET", QUrl(m_http.options().baseUrl + path, QUrl::StrictMode), _options(userKey));
        co_return QString::fromUtf8(r.body);
    } catch (const HttpError &e) {
        // Only the path: the query may carry the user's own text.
        qCDebug(lcApi).noquote() << "NetworkManager: GET " + path.section(u'?', 0, 0) + " failed: " + e.message();
        // Status 0 means no answer arrived. A 503 therefore gives none, while a 404 falls through
        // to the empty text at the end, as an answer with nothing in it.
        if (e.status() == 0 || e.status() >= 500)
            co_return std::nullopt;
    } catch (const std::exception &e) {
        qCDebug(lcApi).noquote() << "NetworkManager: GET " + path.section(u'?', 0, 0)
                + " failed: " + QString::fromUtf8(e.what());
    }
    co_return QString();
}

QCoro::Task<QString> NetworkManager::_postBody(QString path, std::optional<QString> userKey)
{
    try {
        HeaderList headers = _options(userKey);
        // The body stays empty; the values of a POST travel in the query that the caller put into
        // `path`.
        headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "text/plain"));
        const HttpResponse r = co_await m_http.send(
            "POST", QUrl(m_http.options().baseUrl + path, QUrl::StrictMode), headers, QByteArray(""));
        co_return QString::fromUtf8(r.body);
    } catch (const std::exception &e) {
        // Only the path: the query may carry the user's own text.
        qCDebug(lcApi).noquote() << "NetworkManager: POST " + path.section(u'?', 0, 0)
                + " failed: " + QString::fromUtf8(e.what());
        co_return QString();
    }
}

std::optional<QString> NetworkManager::_parseSuccess(const QString &body)
{
    // A failed request arrives here as an empty body, which is no JSON object and so counts as a
    // failure without a message.
    const auto doc = json::parse(body);
    // "" (not a null text) for a failure without a message, as the callers show it.
    if (!doc || !doc->is_object())
        return QStringLiteral("");
    const Json &success = json::field(*doc, "success");
    // Only the JSON boolean true is success: 1 or "true" is a failure. For example, {"success":
    // false, "status_message": "Limit"} returns "Limit".
    if (success.is_boolean() && success.get<bool>())
        return std::nullopt;
    const Json &message = json::field(*doc, "status_message");
    return message.is_null() ? QStringLiteral("") : json::_str(message);
}

QCoro::Task<std::optional<UserDto>> NetworkManager::getUserDto(QString userKey)
{
    // `userKey` is copied, not moved, because the record built below needs it again. None covers
    // both a failed request and a reply that is not an object.
    const QString body = co_await _getBody(QStringLiteral("user/"), userKey);
    const auto doc = json::parse(body);
    if (!doc || !doc->is_object())
        co_return std::nullopt;
    co_return UserDto::fromJson(*doc, userKey);
}

QCoro::Task<std::optional<QString>> NetworkManager::addDevice(QString userKey)
{
    // The path names no device: the service learns which one is meant from the Device-Id and
    // Device-Name headers, which `_options` adds only for a non-empty key.
    co_return _parseSuccess(co_await _getBody(QStringLiteral("user/devices/?add"), userKey));
}

QCoro::Task<std::optional<QString>> NetworkManager::removeDevice(QString userKey)
{
    co_return _parseSuccess(co_await _getBody(QStringLiteral("user/devices/?del"), userKey));
}

QCoro::Task<QList<NotificationDto>> NetworkManager::getListNotification(QString userKey)
{
    const QString body = co_await _getBody(QStringLiteral("notif/"), userKey);
    // A cheap test that ends empty replies before parsing; a body that passes is still checked in
    // full.
    if (!body.contains(QStringLiteral("id")))
        co_return QList<NotificationDto>();
    const auto doc = json::parse(body);
    if (!doc || !doc->is_object())
        co_return QList<NotificationDto>();
    // The list sits inside an object here, whereas requests and comments arrive as a bare list.
    co_return readElements<NotificationDto>(
        json::field(*doc, "notif_list"), [](const Json &e) { return NotificationDto::fromJson(e); });
}

QCoro::Task<> NetworkManager::addNotification(QString userKey, NotificationDto n)
{
    // The reply is dropped, so a failure shows only in the log.
    co_await _postBody(QStringLiteral("notif/?add=") + encodeUriComponent(n.id), userKey);
}

QCoro::Task<> NetworkManager::removeNotification(QString userKey, NotificationDto n)
{
    co_await _postBody(QStringLiteral("notif/?del=") + encodeUriComponent(n.id), userKey);
}

QCoro::Task<> NetworkManager::uploadListNotification(QString userKey, QList<NotificationDto> list)
{
    co_await _postBody(QStringLiteral("notif/?add=") + idList(list), userKey);
}

QCoro::Task<QList<RequestDto>> NetworkManager::getRequests(QString userKey)
{
    const QString body = co_await _getBody(QStringLiteral("orders/"), userKey);
    if (!body.contains(QStringLiteral("text")))
        co_return QList<RequestDto>();
    const auto doc = json::parse(body);
    co_return doc ? readElements<RequestDto>(*doc, [](const Json &e) { return RequestDto::fromJson(e); })
                  : QList<RequestDto>();
}

QCoro::Task<std::optional<QString>> NetworkManager::addRequest(QString text, QString userKey)
{
    co_return _parseSuccess(co_await _postBody(QStringLiteral("orders/?add=") + encodeUriComponent(text), userKey));
}

QCoro::Task<QList<CommentDto>> NetworkManager::getComments(QString movieId)
{
    std::optional<QList<CommentDto>> comments = co_await fetchComments(std::move(movieId));
    co_return comments.value_or(QList<CommentDto>());
}

QCoro::Task<std::optional<QList<CommentDto>>> NetworkManager::fetchComments(QString movieId)
{
    // Comments are read without a user key, so no device headers are sent.
    const std::optional<QString> body
        = co_await _fetchBody(QStringLiteral("comments/") + pathSegment(movieId) + u'/', std::nullopt);
    if (!body)
        co_return std::nullopt;
    // The service did answer, so this is an empty list and not none; a 404 ends here too.
    if (!body->contains(QStringLiteral("text")))
        co_return QList<CommentDto>();
    const auto doc = json::parse(*body);
    // Capturing `movieId` by reference holds because the coroutine keeps its parameter alive and
    // `readElements` finishes before the return.
    co_return doc
        ? readElements<CommentDto>(*doc, [&movieId](const Json &e) { return CommentDto::fromJson(e, movieId); })
        : QList<CommentDto>();
}

QCoro::Task<std::optional<QString>> NetworkManager::addComment(
    QString movieId, QString text, std::optional<QString> userKey)
{
    co_return _parseSuccess(co_await _postBody(
        QStringLiteral("comments/") + pathSegment(movieId) + QStringLiteral("/?add=") + encodeUriComponent(text),
        userKey));
}

} // namespace zyn
