#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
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

// True when `host` is `domain` or one of its sub-domains (case-insensitive; ports are not part of
// either).
[[nodiscard]] bool hostWithin(const QString &host, const QString &domain);

// Whether credentials meant for `origin` may go to `url`: the same scheme, `origin`'s host or one of
// its sub-domains, and the same port (the scheme's default when none is written). The one rule for
// where the service's headers go, and for which redirect hops keep a caller's credentials.
[[nodiscard]] bool credentialsMayGo(const QUrl &url, const QUrl &origin);

// Headers that carry credentials ("Authorization", "userkey", "Device-Id", "Device-Name", "Cookie").
// They go where credentialsMayGo allows from the address a request was made for, never along a
// redirect away from it.
[[nodiscard]] bool isCredentialHeader(const QByteArray &name);

// At most the first `maxChars` characters of a body for a log line, with "…" when cut: a server
// decides how long its answers are, the log does not grow with them.
[[nodiscard]] QString bodyExcerpt(const QString &text, qsizetype maxChars = 200);

// Reads a reply's body while it arrives, within a size cap and an overall deadline. Past either
// the reply is aborted, so an answer without end costs neither memory nor a request that never
// finishes. A Content-Length above the cap stops it before the body. Every client reads through it.
class BoundedBody : public QObject
{
public:
    enum class Stop
    {
        None,
        TooLarge,
        PastDeadline,
    };

    BoundedBody(QNetworkReply *reply, qint64 maxBytes, std::chrono::milliseconds deadline);

    [[nodiscard]] Stop stop() const { return m_stop; }
    [[nodiscard]] qint64 maxBytes() const { return m_maxBytes; }
    // The body read so far plus what the reply still holds; call once the reply has finished.
    [[nodiscard]] QByteArray take();

private:
    void readAvailable();
    void halt(Stop why);

    QPointer<QNetworkReply> m_reply;
    qint64 m_maxBytes;
    QByteArray m_body;
    QTimer m_deadline;
    Stop m_stop = Stop::None;
};

// TLS settings for every client: the system's trust store, plus the certificates of `trustedCaFile`
// when one is configured (the stand-in service for the demo and the tests). TLS errors are never ignored.
[[nodiscard]] QSslConfiguration tlsConfiguration(const QString &trustedCaFile);

// One HTTP client per backend: base address, connect and receive time-outs, an overall deadline, a
// body size cap, redirects, a hook that may change each request, and one place that turns a reply
// into a response or an HttpError.
//
// Redirects are followed hop by hop by the client itself: each hop is a new request built from the
// caller's headers (without the credential ones once the hop leaves the first host and its
// sub-domains on its port) and passed through the guard and the hook again, so both decide for the
// new address. A hop from https to anything else is refused.
class HttpClient
{
public:
    struct Options
    {
        QString baseUrl; // relative paths are appended to it
        std::chrono::milliseconds connectTimeout {15000};
        std::chrono::milliseconds receiveTimeout {30000}; // longest silence while receiving
        // Longest a whole exchange may take, redirects included, however steadily data arrives.
        std::chrono::milliseconds deadline {120000};
        qint64 maxBodyBytes = 4 * 1024 * 1024; // a larger answer is a failure
        int maxRedirects = 10;
        QString trustedCaFile;
    };
    // Runs before each request with the full address already set; may add or replace headers.
    using RequestHook = std::function<void(QNetworkRequest &)>;
    // Runs before each request and each redirect hop, before the hook: a non-empty answer refuses
    // the address with that reason, and nothing is sent to it.
    using RequestGuard = std::function<QString(const QUrl &)>;
    using StatusFilter = std::function<bool(int)>;

    HttpClient(QNetworkAccessManager *nam, Options options);

    void setRequestHook(RequestHook hook) { m_hook = std::move(hook); }
    void setRequestGuard(RequestGuard guard) { m_guard = std::move(guard); }
    [[nodiscard]] const Options &options() const { return m_options; }

    // An absolute address ("http:" / "https:") is used unchanged; anything else is appended to the base.
    [[nodiscard]] QUrl resolve(const QString &pathOrUrl) const;

    // Sends the request and reads the whole body. Raises HttpError on transport failures, time-outs,
    // refused redirects, bodies past the cap (`maxBodyBytes`, or the client's when 0) and statuses
    // that `accept` refuses (2xx by default).
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HeaderList headers = {}, QByteArray body = {},
        StatusFilter accept = {}, qint64 maxBodyBytes = 0);
    QCoro::Task<HttpResponse> get(const QString &pathOrUrl, HeaderList headers = {}, StatusFilter accept = {});

    // Starts a request and hands back the live reply for streaming readers (downloads). The connect
    // time-out is armed on it; the caller reads, and owns the reply. Redirects are followed by the
    // network layer here, so one that would carry credential headers to another host or port, leave
    // https, or that the guard refuses, aborts the reply instead (property "zynRedirectRefused" holds
    // why). Null when the guard refuses `url` itself, as without a network.
    [[nodiscard]] QNetworkReply *start(
        QByteArray method, const QUrl &url, const HeaderList &headers, const QByteArray &body = {});

    static bool isSuccess(int status) { return status >= 200 && status < 300; }

private:
    QNetworkRequest makeRequest(const QUrl &url, const HeaderList &headers, bool manualRedirects) const;
    QNetworkReply *startRequest(
        const QByteArray &method, const QUrl &url, const HeaderList &headers, const QByteArray &body, bool manual);

    QPointer<QNetworkAccessManager> m_nam;
    Options m_options;
    // Taken with the first request from what the constructor's worker prepared.
    mutable std::optional<QSslConfiguration> m_tls;
    RequestHook m_hook;
    RequestGuard m_guard;
};

} // namespace zyn
