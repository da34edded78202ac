#include "core/user_errors.h"

#include "core/byte_sizes.h"

#include <curl/curl.h>

#include <cerrno>

namespace zyn::userErrors {

namespace {

QString withCode(const char *sentence, int status)
{
    return QStringLiteral("%1 (ошибка %2)").arg(QString::fromUtf8(sentence)).arg(status);
}

const char *const kNoConnection = "Нет соединения с сервером";
const char *const kNoAnswer = "Сервер не отвечает";
const char *const kHostNotFound = "Сервер не найден. Проверьте подключение к интернету";
const char *const kConnectionLost = "Соединение с сервером прервано";
const char *const kInsecure = "Не удалось установить защищённое соединение с сервером";
const char *const kUntrusted = "Сервер не прошёл проверку подлинности: его сертификат не принят";
const char *const kTooManyRedirects = "Сервер перенаправляет запрос слишком много раз";
const char *const kBadAddress = "Неверный адрес загрузки";
const char *const kProxy = "Ошибка прокси-сервера";
const char *const kDiskFull = "Недостаточно места на диске";
const char *const kNoAccess = "Нет доступа к файлу";

} // namespace

QString forHttpStatus(int status)
{
    switch (status) {
    case 401:
    case 403:
        return withCode("Доступ к файлу на сервере запрещён", status);
    case 404:
    case 410:
        return withCode("Файл не найден на сервере", status);
    case 408:
    case 504:
        return withCode("Сервер не ответил вовремя", status);
    case 416:
        return withCode("Сервер не может продолжить загрузку с этого места", status);
    case 429:
        return withCode("Слишком много запросов к серверу, попробуйте позже", status);
    case 502:
    case 503:
        return withCode("Сервер временно недоступен", status);
    default:
        break;
    }
    if (status >= 500 && status < 600)
        return withCode("Ошибка на сервере", status);
    if (status >= 400 && status < 500)
        return withCode("Сервер отклонил запрос", status);
    return withCode("Сервер прислал неожиданный ответ вместо файла", status);
}

QString forNetworkError(QNetworkReply::NetworkError error, int httpStatus)
{
    if (httpStatus >= 400)
        return forHttpStatus(httpStatus);
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QString::fromUtf8(kNoConnection);
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProtocolFailure:
        return QString::fromUtf8(kConnectionLost);
    case QNetworkReply::HostNotFoundError:
        return QString::fromUtf8(kHostNotFound);
    case QNetworkReply::TimeoutError:
        return QString::fromUtf8(kNoAnswer);
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Запрос прерван");
    case QNetworkReply::SslHandshakeFailedError:
        return QString::fromUtf8(kInsecure);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("Нет подключения к сети");
    case QNetworkReply::TooManyRedirectsError:
        return QString::fromUtf8(kTooManyRedirects);
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("Сервер перенаправляет на незащищённый адрес");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return QString::fromUtf8(kBadAddress);
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QString::fromUtf8(kProxy);
    // Content and server errors without a status to go by.
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::AuthenticationRequiredError:
        return QStringLiteral("Доступ к файлу на сервере запрещён");
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentGoneError:
        return QStringLiteral("Файл не найден на сервере");
    case QNetworkReply::InternalServerError:
    case QNetworkReply::UnknownServerError:
    case QNetworkReply::OperationNotImplementedError:
        return QStringLiteral("Ошибка на сервере");
    case QNetworkReply::ServiceUnavailableError:
        return QStringLiteral("Сервер временно недоступен");
    default:
        break;
    }
    return QStringLiteral("Ошибка сети (код %1)").arg(int(error));
}

QString forCurl(int curlCode)
{
    switch (CURLcode(curlCode)) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_NO_CONNECTION_AVAILABLE:
        return QString::fromUtf8(kNoConnection);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QString::fromUtf8(kHostNotFound);
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
        return QString::fromUtf8(kProxy);
    case CURLE_OPERATION_TIMEDOUT:
        return QString::fromUtf8(kNoAnswer);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return QString::fromUtf8(kConnectionLost);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_ISSUER_ERROR:
        return QString::fromUtf8(kUntrusted);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return QString::fromUtf8(kInsecure);
    case CURLE_TOO_MANY_REDIRECTS:
        return QString::fromUtf8(kTooManyRedirects);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QString::fromUtf8(kBadAddress);
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME:
        return QStringLiteral("Сервер не может продолжить загрузку с этого места");
    case CURLE_WRITE_ERROR:
        return QStringLiteral("Не удалось записать файл на диск");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("Недостаточно памяти");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Загрузка прервана");
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_AUTH_ERROR:
        return QStringLiteral("Доступ к файлу на сервере запрещён");
    case CURLE_FILESIZE_EXCEEDED:
        return QStringLiteral("Файл слишком большой");
    default:
        break;
    }
    return QStringLiteral("Ошибка загрузки (код %1)").arg(curlCode);
}

QString forWebPage(int code)
{
    if (code >= 400) {
        switch (code) {
        case 401:
        case 403:
            return withCode("Сервер не даёт доступа к странице", code);
        case 404:
        case 410:
            return withCode("Страница не найдена на сервере", code);
        case 408:
        case 504:
            return withCode("Сервер не ответил вовремя", code);
        case 429:
            return withCode("Слишком много запросов к серверу, попробуйте позже", code);
        case 502:
        case 503:
            return withCode("Сервер временно недоступен", code);
        default:
            break;
        }
        return withCode(code >= 500 ? "Ошибка на сервере" : "Сервер отклонил запрос", code);
    }
    // The engine's network error codes (Chromium's net errors).
    switch (code) {
    case -102: // CONNECTION_REFUSED
        return QStringLiteral("Сервер отклонил соединение");
    case -103: // CONNECTION_ABORTED
    case -104: // CONNECTION_FAILED
    case -109: // ADDRESS_UNREACHABLE
        return QString::fromUtf8(kNoConnection);
    case -100: // CONNECTION_CLOSED
    case -101: // CONNECTION_RESET
    case -324: // EMPTY_RESPONSE
    case -354: // CONTENT_LENGTH_MISMATCH
    case -355: // INCOMPLETE_CHUNKED_ENCODING
        return QString::fromUtf8(kConnectionLost);
    case -105: // NAME_NOT_RESOLVED
    case -137: // NAME_RESOLUTION_FAILED
        return QString::fromUtf8(kHostNotFound);
    case -106: // INTERNET_DISCONNECTED
    case -21: // NETWORK_CHANGED
        return QStringLiteral("Нет подключения к сети");
    case -7: // TIMED_OUT
    case -118: // CONNECTION_TIMED_OUT
        return QString::fromUtf8(kNoAnswer);
    case -107: // SSL_PROTOCOL_ERROR
    case -113: // SSL_VERSION_OR_CIPHER_MISMATCH
        return QString::fromUtf8(kInsecure);
    case -310: // TOO_MANY_REDIRECTS
        return QString::fromUtf8(kTooManyRedirects);
    case -300: // INVALID_URL
    case -301: // DISALLOWED_URL_SCHEME
    case -302: // UNKNOWN_URL_SCHEME
        return QStringLiteral("Неверный адрес страницы");
    case -320: // INVALID_RESPONSE
        return QStringLiteral("Сервер прислал неверный ответ");
    case -111: // TUNNEL_CONNECTION_FAILED
    case -130: // PROXY_CONNECTION_FAILED
        return QString::fromUtf8(kProxy);
    default:
        break;
    }
    // The certificate errors.
    if (code <= -200 && code > -300)
        return QString::fromUtf8(kUntrusted);
    if (code == 0)
        return QStringLiteral("Страница не загрузилась");
    return QStringLiteral("Страница не загрузилась (код %1)").arg(code);
}

QString forSystemError(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QString::fromUtf8(kDiskFull);
    case EACCES:
    case EPERM:
        return QString::fromUtf8(kNoAccess);
    case EROFS:
        return QStringLiteral("Диск доступен только для чтения");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Папка или файл не найдены");
    case EISDIR:
        return QStringLiteral("По этому пути находится папка, а не файл");
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя файла");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Открыто слишком много файлов");
    case EIO:
        return QStringLiteral("Ошибка чтения или записи на диске");
    default:
        return {};
    }
}

QString diskFull(qint64 freeBytes, qint64 neededBytes)
{
    const QString sentence = QString::fromUtf8(kDiskFull);
    if (freeBytes < 0 || (neededBytes >= 0 && freeBytes >= neededBytes))
        return sentence;
    if (neededBytes < 0)
        return sentence + QStringLiteral(": свободно ") + formatBytes(freeBytes);
    return sentence + QStringLiteral(": свободно ") + formatBytes(freeBytes) + QStringLiteral(", нужно ")
        + formatBytes(neededBytes);
}

QString forFile(QFileDevice::FileError error, int systemError)
{
    if (const QString bySystem = forSystemError(systemError); !bySystem.isEmpty())
        return bySystem;
    switch (error) {
    case QFileDevice::ResourceError: // what Qt reports for a full disk
        return QString::fromUtf8(kDiskFull);
    case QFileDevice::PermissionsError:
        return QString::fromUtf8(kNoAccess);
    case QFileDevice::OpenError:
        return QStringLiteral("Не удалось открыть файл");
    case QFileDevice::WriteError:
        return QStringLiteral("Не удалось записать файл");
    case QFileDevice::ReadError:
        return QStringLiteral("Не удалось прочитать файл");
    case QFileDevice::RenameError:
        return QStringLiteral("Не удалось переименовать файл");
    case QFileDevice::RemoveError:
        return QStringLiteral("Не удалось удалить файл");
    case QFileDevice::CopyError:
        return QStringLiteral("Не удалось скопировать файл");
    case QFileDevice::ResizeError:
        return QStringLiteral("Не удалось изменить размер файла");
    default:
        return QStringLiteral("Ошибка при работе с файлом");
    }
}

} // namespace zyn::userErrors
