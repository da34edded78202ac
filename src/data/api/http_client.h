#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace zyn {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// A failed request: no connection, a time-out, or a status the caller does not accept.
// `status` is 0 when no HTTP answer arrived.
class HttpError : public std::runtime_error
{
public:
    HttpError(const QString &message, int status = 0, QByteArray body = {},
        QNetworkReply::NetworkError networkError = QNetworkReply::NoError);

    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] const QByteArray &body() const { return m_body; }
    [[nodiscard]] QNetworkReply::NetworkError networkError() const { return m_networkError; }
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }

    // The request that got the answer: the address that answered (after redirects) and the headers
    // sent. Empty for failures raised before or without a request.
    HttpError &withRequest(QUrl answeredBy, const QNetworkRequest &request);
    [[nodiscard]] const QUrl &answeredBy() const { return m_answeredBy; }
    // A header as sent with the request, or empty.
    [[nodiscard]] QByteArray requestHeader(const QByteArray &name) const;

private:
    int m_status;
    QByteArray m_body;
    QNetworkReply::NetworkError m_networkError;
    QUrl m_answeredBy;
    HeaderList m_requestHeaders;
};

struct HttpResponse
{
    int status = 0;
    QByteArray body;
    QUrl url; // after redirects
    HeaderList headers;

    [[nodiscard]] QByteArray header(const QByteArray &name) const;
};

// TLS settings for every client: the system's trust store, plus the certificates of `trustedCaFile`
// when one is configured (the stand-in service for the demo and the tests). TLS errors are never ignored.
[[nodiscard]] QSslConfiguration tlsConfiguration(const QString &trustedCaFile);

// One HTTP client per backend: base address, connect and receive time-outs, redirects, a hook that
// may change each request, and one place that turns a reply into a response or an HttpError.
class HttpClient
{
public:
    struct Options
    {
        QString baseUrl; // relative paths are appended to it
        std::chrono::milliseconds connectTimeout {15000};
        std::chrono::milliseconds receiveTimeout {30000}; // longest silence while receiving
        int maxRedirects = 10;
        QString trustedCaFile;
    };
    // Runs before each request with the full address already set; may add or replace headers.
    using RequestHook = std::function<void(QNetworkRequest &)>;
    using StatusFilter = std::function<bool(int)>;

    HttpClient(QNetworkAccessManager *nam, Options options);

    void setRequestHook(RequestHook hook) { m_hook = std::move(hook); }
    [[nodiscard]] const Options &options() const { return m_options; }

    // An absolute address ("http:" / "https:") is used unchanged; anything else is appended to the base.
    [[nodiscard]] QUrl resolve(const QString &pathOrUrl) const;

    // Sends the request and reads the whole body. Raises HttpError on transport failures, time-outs
    // and statuses that `accept` refuses (2xx by default).
    QCoro::Task<HttpResponse> send(
        QByteArray method, QUrl url, HeaderList headers = {}, QByteArray body = {}, StatusFilter accept = {});
    QCoro::Task<HttpResponse> get(const QString &pathOrUrl, HeaderList headers = {}, StatusFilter accept = {});

    // Starts a request and hands back the live reply for streaming readers (downloads). The connect
    // time-out is armed on it; the caller reads, and owns the reply.
    [[nodiscard]] QNetworkReply *start(
        QByteArray method, const QUrl &url, const HeaderList &headers, const QByteArray &body = {});

    static bool isSuccess(int status) { return status >= 200 && status < 300; }

private:
    QNetworkRequest makeRequest(const QUrl &url, const HeaderList &headers) const;

    QPointer<QNetworkAccessManager> m_nam;
    Options m_options;
    // Taken with the first request from what the constructor's worker prepared.
    mutable std::optional<QSslConfiguration> m_tls;
    RequestHook m_hook;
};

} // namespace zyn
