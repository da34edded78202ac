#pragma once

#include "config/app_config.h"
#include "data/api/http_client.h"
#include "data/dto/account_records.h"
#include "data/dto/library_records.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

namespace zyn {

// The client of the service's account API. Lenient by design: it never raises; a failed request
// reads as an empty body, and actions report no message (success) or a message text.
class NetworkManager
{
public:
    NetworkManager(QNetworkAccessManager *nam, const AppConfig &config);

    QCoro::Task<std::optional<UserDto>> getUserDto(QString userKey);
    QCoro::Task<std::optional<QString>> addDevice(QString userKey);
    QCoro::Task<std::optional<QString>> removeDevice(QString userKey);
    QCoro::Task<QList<NotificationDto>> getListNotification(QString userKey);
    QCoro::Task<> addNotification(QString userKey, NotificationDto n);
    QCoro::Task<> removeNotification(QString userKey, NotificationDto n);
    QCoro::Task<> uploadListNotification(QString userKey, QList<NotificationDto> list);
    QCoro::Task<QList<RequestDto>> getRequests(QString userKey);
    QCoro::Task<std::optional<QString>> addRequest(QString text, QString userKey);
    QCoro::Task<QList<CommentDto>> getComments(QString movieId);
    // getComments, but none when the service could not be reached or failed (no answer, a 5xx),
    // so a caller can tell that from a title without comments.
    QCoro::Task<std::optional<QList<CommentDto>>> fetchComments(QString movieId);
    QCoro::Task<std::optional<QString>> addComment(QString movieId, QString text, std::optional<QString> userKey);

    // The outcome of an action's reply: none for success, else "status_message" or "".
    [[nodiscard]] static std::optional<QString> _parseSuccess(const QString &body);
    [[nodiscard]] HeaderList _options(const std::optional<QString> &userKey) const;

private:
    QCoro::Task<QString> _getBody(QString path, std::optional<QString> userKey);
    // _getBody, but none when the service could not be reached or failed.
    QCoro::Task<std::optional<QString>> _fetchBody(QString path, std::optional<QString> userKey);
    QCoro::Task<QString> _postBody(QString path, std::optional<QString> userKey);

    HttpClient m_http;
    QString m_token;
};

} // namespace zyn
