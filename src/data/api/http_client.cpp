/*
 * Runs HTTP requests through one network manager and turns replies into complete responses or
 * HttpError. There are two ways through: send() reads the whole body and walks redirects itself,
 * one new request per hop, while start() hands out the live reply and vets the hops that the
 * network layer follows. Both build on startRequest() and makeRequest(), so TLS settings,
 * time-outs, the hook and the connect timer apply to both. An abort made here reaches Qt as a
 * plain cancelled operation, so the real reason is kept beside it, in a dynamic property of the
 * reply or in BoundedBody's stop().
 */
#include "data/api/http_client.h"

#include "core/logging.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QThreadPool>
#include <QTimer>

#include <utility>

#include <qcoro/qcoronetworkreply.h>

namespace zyn {

// The text is held as UTF-8 inside runtime_error, and message() decodes it as UTF-8 again, so
// non-Latin text survives the round trip.
HttpError::HttpError(const QString &message, int status, QByteArray body, QNetworkReply::NetworkError networkError)
    : std::runtime_error(message.toStdString())
    , m_status(status)
    , m_body(std::move(body))
    , m_networkError(networkError)
{ }

// Copies the headers out of the request, so the error stays usable after the reply is gone. The
// list includes what the request hook added, as the hook runs before the request is sent.
HttpError &HttpError::withRequest(QUrl answeredBy, const QNetworkRequest &request)
{
    m_answeredBy = std::move(answeredBy);
    m_requestHeaders.clear();
    for (const QByteArray &name : request.rawHeaderList())
        m_requestHeaders.append({name, request.rawHeader(name)});
    return *this;
}

// The first match wins, whatever its case. A missing header and one with an empty value look the
// same to the caller.
QByteArray HttpError::requestHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : m_requestHeaders)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The dot in front of the domain makes the suffix test stop at a label border: "a.b.c" is within
// "b.c", but "ab.c" is not.
bool hostWithin(const QString &host, const QString &domain)
{
    // Two empty hosts would otherwise compare as equal, so an address without a host would match
    // another one without a host.
    if (host.isEmpty() || domain.isEmpty())
        return false;
    return host.compare(domain, Qt::CaseInsensitive) == 0 || host.endsWith(u'.' + domain, Qt::CaseInsensitive);
}

// The order of the arguments matters: `url` may be a sub-domain of `origin`, but a parent domain
// of `origin` does not qualify.
bool credentialsMayGo(const QUrl &url, const QUrl &origin)
{
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || scheme != origin.scheme().toLower() || !hostWithin(url.host(), origin.host()))
        return false;
    // An unwritten port counts as the scheme's default, so https without a port equals https with
    // 443 but not https with 8443. For other schemes it is -1, which matches just another
    // unwritten port.
    const int defaultPort = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    return url.port(defaultPort) == origin.port(defaultPort);
}

// Both redirect paths depend on this list. A header that is not named here is sent along to every
// permitted hop, so a new header with a secret in it has to be added.
bool isCredentialHeader(const QByteArray &name)
{
    for (const char *credential : {"Authorization", "userkey", "Device-Id", "Device-Name", "Cookie"})
        if (name.compare(credential, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The ellipsis comes on top of the limit: with maxChars 200, a text of 201 characters or more
// comes back as 201.
QString bodyExcerpt(const QString &text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    return text.left(maxChars) + u'…';
}

// Wires the reader to the reply's signals and starts the deadline. The reader is the context
// object of its connections, so they end with it and no callback reaches a destroyed reader.
BoundedBody::BoundedBody(QNetworkReply *reply, qint64 maxBytes, std::chrono::milliseconds deadline)
    : m_reply(reply)
    , m_maxBytes(maxBytes)
{
    // Without a reply nothing is connected or timed, and take() returns an empty body.
    if (!reply)
        return;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        // An answer that gives no length has an invalid value here and is held to the cap by the
        // byte count in readAvailable() alone.
        const QVariant announced = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (announced.isValid() && announced.toLongLong() > m_maxBytes)
            halt(Stop::TooLarge);
    });
    connect(reply, &QNetworkReply::readyRead, this, &BoundedBody::readAvailable);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { halt(Stop::PastDeadline); });
    // A finished reply must not be marked as past its deadline while the waiting coroutine has yet
    // to resume.
    connect(reply, &QNetworkReply::finished, &m_deadline, &QTimer::stop);
    // Raises a zero or negative remainder to 1 ms, so the deadline still passes through the timer.
    m_deadline.start(std::max(deadline, std::chrono::milliseconds(1)));
}

// Runs on each readyRead and once more from take(). After a stop it does nothing, so a discarded
// body does not start to grow again, and a closed reply is not read.
void BoundedBody::readAvailable()
{
    if (!m_reply || m_stop != Stop::None || !m_reply->isOpen())
        return;
    // One byte past the cap is enough to know the answer is too large.
    const QByteArray chunk = m_reply->read(m_maxBytes - m_body.size() + 1);
    // With a cap of 100 bytes and 90 already held, at most 11 are read: 10 fill the cap exactly
    // and are fine, while the 11th makes 101 and halts.
    m_body += chunk;
    if (m_body.size() > m_maxBytes)
        halt(Stop::TooLarge);
}

// The first reason to stop is kept; later calls change nothing.
void BoundedBody::halt(Stop why)
{
    if (m_stop != Stop::None)
        return;
    // Set before abort(), which may emit the reply's signals at once and lead back into this
    // object.
    m_stop = why;
    m_body.clear();
    m_body.squeeze();
    // When take() finds the excess in a reply that has already finished, there is nothing to abort
    // and the stop reason alone reports it.
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

// The last read can itself pass the cap, so stop() has to be checked after this call. The body is
// moved out, and a second call returns nothing more from it.
QByteArray BoundedBody::take()
{
    readAvailable();
    return std::exchange(m_body, {});
}

// The lock is held while the certificates load, so a request that comes during the worker's load
// waits for that result instead of loading again. Results stay cached per path for the life of the
// process: a certificate file changed later is not read again.
QSslConfiguration tlsConfiguration(const QString &trustedCaFile)
{
    static QMutex mutex;
    static QHash<QString, QSslConfiguration> cache;
    QMutexLocker lock(&mutex);
    if (auto it = cache.constFind(trustedCaFile); it != cache.constEnd())
        return *it;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    if (!trustedCaFile.isEmpty()) {
        const auto extra = QSslCertificate::fromPath(trustedCaFile, QSsl::Pem);
        // An unreadable file does not stop the client: it goes on with the default certificates.
        // As this result is cached too, the warning appears once per path.
        if (extra.isEmpty())
            qCWarning(lcApiHttp).noquote() << "Http: no certificate could be read from " + trustedCaFile;
        auto cas = conf.caCertificates();
        cas += extra;
        conf.setCaCertificates(cas);
    }
    cache.insert(trustedCaFile, conf);
    return conf;
}

HttpClient::HttpClient(QNetworkAccessManager *nam, Options options)
    : m_nam(nam)
    , m_options(std::move(options))
{
    // The TLS backend and the system's certificates take tens of milliseconds to load: a worker
    // does it while the start-up goes on, and the first request takes the result (or waits for it).
    // A configured certificate file that cannot be read is still reported at start-up.
    QThreadPool::globalInstance()->start(
        [file = m_options.trustedCaFile] { static_cast<void>(tlsConfiguration(file)); });
}

// No slash is put between the two parts, so either the base ends with one or the path starts with
// one.
QUrl HttpClient::resolve(const QString &pathOrUrl) const
{
    if (pathOrUrl.startsWith(u"http:") || pathOrUrl.startsWith(u"https:"))
        return QUrl(pathOrUrl);
    // Appended as text (not QUrl::resolved) so the base path is kept and the path is taken as written.
    return QUrl(m_options.baseUrl + pathOrUrl);
}

// The caller's headers are set first and the hook runs last, so the hook sees the finished request
// and can replace any of them.
QNetworkRequest HttpClient::makeRequest(const QUrl &url, const HeaderList &headers, bool manualRedirects) const
{
    QNetworkRequest request(url);
    // Keeps a copy in the client, so later requests need neither the lock nor the cache lookup.
    if (!m_tls)
        m_tls = tlsConfiguration(m_options.trustedCaFile);
    request.setSslConfiguration(*m_tls);
    // In send() a redirect comes back as an ordinary answer. In start() Qt holds each hop until
    // redirectAllowed() is emitted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
        manualRedirects ? QNetworkRequest::ManualRedirectPolicy : QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(m_options.maxRedirects);
    // This limit is on silence and starts again with progress; a slow but steady answer is limited
    // by BoundedBody's deadline instead.
    request.setTransferTimeout(int(m_options.receiveTimeout.count()));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    if (m_hook)
        m_hook(request);
    return request;
}

QNetworkReply *HttpClient::startRequest(
    const QByteArray &method, const QUrl &url, const HeaderList &headers, const QByteArray &body, bool manual)
{
    if (!m_nam)
        return nullptr;
    const QNetworkRequest request = makeRequest(url, headers, manual);
    QNetworkReply *reply = m_nam->sendCustomRequest(request, method, body);
    // Connect time-out: from the start until the request has gone out on an open connection.
    auto *timer = new QTimer(reply);
    // The timer is a child of the reply and goes with it, so the lambda below cannot fire on a
    // deleted reply.
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        // Marked before abort(), as the reply may finish during that call and its reader then
        // looks for the mark.
        reply->setProperty("zynConnectTimedOut", true);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, timer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, &QTimer::stop);
    timer->start(m_options.connectTimeout);
    return reply;
}

// The redirect handler holds copies of the guard and the first address, so it needs nothing from
// the client, and a guard set later applies to new requests but not to this one.
QNetworkReply *HttpClient::start(QByteArray method, const QUrl &url, const HeaderList &headers, const QByteArray &body)
{
    if (m_guard && !m_guard(url).isEmpty())
        return nullptr;
    QNetworkReply *reply = startRequest(method, url, headers, body, false);
    if (!reply)
        return nullptr;
    // The network layer copies every header onto each hop: a hop may only go where they may go.
    const QUrl first = url;
    // Looks at the request as it was sent, not at `headers`, so credentials that the hook added
    // count as well.
    bool carriesCredentials = false;
    for (const QByteArray &name : reply->request().rawHeaderList())
        carriesCredentials = carriesCredentials || isCredentialHeader(name);
    QObject::connect(reply, &QNetworkReply::redirected, reply,
        [reply, first, carriesCredentials, guard = m_guard](const QUrl &next) {
            QString refusal;
            if (reply->url().scheme() == u"https" && next.scheme() != u"https")
                refusal = QStringLiteral("redirect from https to http refused: ");
            else if (carriesCredentials && !credentialsMayGo(next, first))
                refusal = QStringLiteral("redirect with credentials to another host or port refused: ");
            else if (const QString why = guard ? guard(next) : QString(); !why.isEmpty())
                refusal = why + QStringLiteral(": ");
            if (refusal.isEmpty()) {
                // Lets Qt go on to the held hop.
                Q_EMIT reply->redirectAllowed();
                return;
            }
            // The query is left out because it may hold tokens, and this text is meant to be read
            // by others.
            reply->setProperty("zynRedirectRefused", refusal + next.toDisplayString(QUrl::RemoveQuery));
            reply->abort();
        });
    return reply;
}

// Each turn of the loop is one hop, with its own request and reader. It ends in a response, an
// exception, or a `continue` with the address, method, body and headers adjusted for the next hop.
// The parameters are taken by value because they must outlive the suspension.
QCoro::Task<HttpResponse> HttpClient::send(
    QByteArray method, QUrl url, HeaderList headers, QByteArray body, StatusFilter accept, qint64 maxBodyBytes)
{
    if (!m_nam)
        throw HttpError(QStringLiteral("the network is not available"));
    const qint64 cap = maxBodyBytes > 0 ? maxBodyBytes : m_options.maxBodyBytes;
    const QUrl firstUrl = url;
    const QString firstShown = url.toDisplayString(QUrl::RemoveQuery);
    QElapsedTimer clock;
    clock.start();
    for (int hop = 0;; ++hop) {
        // All hops share one budget: with 120000 ms and 50000 spent on the first hop, the second
        // gets 70000.
        const auto left = m_options.deadline - std::chrono::milliseconds(clock.elapsed());
        const QString shown = url.toDisplayString(QUrl::RemoveQuery);
        if (left <= std::chrono::milliseconds(0))
            throw HttpError(
                QStringLiteral("no complete answer within %1 ms: %2").arg(m_options.deadline.count()).arg(shown), 0, {},
                QNetworkReply::TimeoutError);
        if (m_guard)
            if (const QString refusal = m_guard(url); !refusal.isEmpty())
                throw HttpError(
                    refusal + QStringLiteral(": ") + shown, 0, {}, QNetworkReply::ProtocolInvalidOperationError);
        // Credentials stay with the first address's host, its sub-domains and its port; the hook
        // decides afresh per hop.
        HeaderList sent;
        // Filters the caller's full list afresh for each hop, so a chain that leaves the first
        // host and returns gets its credentials back.
        for (const auto &header : std::as_const(headers))
            if (!isCredentialHeader(header.first) || credentialsMayGo(url, firstUrl))
                sent.append(header);
        // The coroutine may resume from within one of the reply's own signals, where a plain
        // delete would destroy the sender during its emission.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
            startRequest(method, url, sent, body, true), [](QNetworkReply *r) { r->deleteLater(); });
        BoundedBody reader(reply.get(), cap, left);
        co_await reply.get();

        HttpResponse response;
        // A missing attribute converts to 0, which stands for "no HTTP answer" from here on.
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.body = reader.take();
        response.url = reply->url();
        for (const auto &pair : reply->rawHeaderPairs())
            response.headers.append(pair);

        const auto error = reply->error();
        // The client's own aborts are sorted out first. Further down they would pass for a general
        // transport failure with Qt's text for a cancelled operation.
        if (reply->property("zynConnectTimedOut").toBool())
            throw HttpError(QStringLiteral("connect time-out: %1").arg(shown), 0, {}, QNetworkReply::TimeoutError);
        if (reader.stop() == BoundedBody::Stop::TooLarge)
            throw HttpError(QStringLiteral("the answer is larger than %1 bytes: %2").arg(cap).arg(shown),
                response.status, {}, QNetworkReply::UnknownContentError);
        if (reader.stop() == BoundedBody::Stop::PastDeadline)
            throw HttpError(
                QStringLiteral("no complete answer within %1 ms: %2").arg(m_options.deadline.count()).arg(shown),
                response.status, {}, QNetworkReply::TimeoutError);
        // No HTTP answer at all: a transport failure, whatever the filter says.
        if (response.status == 0)
            throw HttpError(reply->errorString(), 0, {},
                error == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : error);

        // A redirect status without a Location has nowhere to go and is left to the status filter
        // like any other answer.
        const QByteArray location = response.header("Location");
        const bool redirect = response.status == 301 || response.status == 302 || response.status == 303
            || response.status == 307 || response.status == 308;
        if (redirect && !location.isEmpty()) {
            // A relative Location is resolved against the current hop, not the first address.
            const QUrl next = url.resolved(QUrl::fromEncoded(location));
            const QString nextShown = next.toDisplayString(QUrl::RemoveQuery);
            // Hops count from 0: with a limit of 10, ten redirects are followed and the eleventh
            // fails.
            if (hop >= m_options.maxRedirects)
                throw HttpError(QStringLiteral("too many redirects: %1").arg(nextShown), response.status, {},
                    QNetworkReply::TooManyRedirectsError);
            if (!next.isValid() || (next.scheme() != u"https" && next.scheme() != u"http"))
                throw HttpError(QStringLiteral("redirect to an unusable address refused: %1").arg(nextShown),
                    response.status, {}, QNetworkReply::ProtocolUnknownError);
            if (m_guard)
                if (const QString refusal = m_guard(next); !refusal.isEmpty())
                    throw HttpError(QStringLiteral("redirect %1: %2").arg(refusal, nextShown), response.status, {},
                        QNetworkReply::InsecureRedirectError);
            if (url.scheme() == u"https" && next.scheme() != u"https")
                throw HttpError(QStringLiteral("redirect from https to http refused: %1").arg(nextShown),
                    response.status, {}, QNetworkReply::InsecureRedirectError);
            // As browsers do: 303, and 301/302 after a POST, continue as a GET without the body.
            if (response.status == 303 || ((response.status == 301 || response.status == 302) && method == "POST")) {
                // HEAD stays HEAD. The other cases do not get here: 307 and 308 repeat the method
                // and body, as does a 301 after a PUT.
                if (method != "HEAD")
                    method = "GET";
                body.clear();
                headers.removeIf(
                    [](const auto &h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
            }
            url = next;
            continue;
        }

        // Qt reports a 404 as a network error too, so the status is judged first. The error test
        // further down stops at codes below ProxyConnectionRefusedError, which lets a 404 that the
        // filter accepts go through.
        const bool accepted = accept ? accept(response.status) : isSuccess(response.status);
        if (!accepted) {
            // The message names the first address, which the caller knows; answeredBy() gives the
            // one that refused.
            HttpError refused(QStringLiteral("HTTP %1 from %2").arg(response.status).arg(firstShown), response.status,
                response.body, error);
            refused.withRequest(response.url, reply->request());
            throw refused;
        }
        // An answer whose body broke off mid-way is a failure too, even with an accepted status.
        if (error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
            throw HttpError(reply->errorString(), response.status, response.body, error);
        co_return response;
    }
}

// QCoro tasks start at once, so the referenced path is read before the first suspension and may be
// a temporary.
QCoro::Task<HttpResponse> HttpClient::get(const QString &pathOrUrl, HeaderList headers, StatusFilter accept)
{
    co_return co_await send("GET", resolve(pathOrUrl), std::move(headers), {}, std::move(accept));
}

} // namespace zyn
