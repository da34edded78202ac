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

#include <qcoro/qcoronetworkreply.h>

namespace zyn {

HttpError::HttpError(const QString &message, int status, QByteArray body, QNetworkReply::NetworkError networkError)
    : std::runtime_error(message.toStdString())
    , m_status(status)
    , m_body(std::move(body))
    , m_networkError(networkError)
{ }

HttpError &HttpError::withRequest(QUrl answeredBy, const QNetworkRequest &request)
{
    m_answeredBy = std::move(answeredBy);
    m_requestHeaders.clear();
    for (const QByteArray &name : request.rawHeaderList())
        m_requestHeaders.append({name, request.rawHeader(name)});
    return *this;
}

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

QUrl HttpClient::resolve(const QString &pathOrUrl) const
{
    if (pathOrUrl.startsWith(u"http:") || pathOrUrl.startsWith(u"https:"))
        return QUrl(pathOrUrl);
    // Appended as text (not QUrl::resolved) so the base path is kept and the path is taken as written.
    return QUrl(m_options.baseUrl + pathOrUrl);
}

QNetworkRequest HttpClient::makeRequest(const QUrl &url, const HeaderList &headers) const
{
    QNetworkRequest request(url);
    if (!m_tls)
        m_tls = tlsConfiguration(m_options.trustedCaFile);
    request.setSslConfiguration(*m_tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(m_options.maxRedirects);
    request.setTransferTimeout(int(m_options.receiveTimeout.count()));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    if (m_hook)
        m_hook(request);
    return request;
}

QNetworkReply *HttpClient::start(QByteArray method, const QUrl &url, const HeaderList &headers, const QByteArray &body)
{
    if (!m_nam)
        return nullptr;
    const QNetworkRequest request = makeRequest(url, headers);
    QNetworkReply *reply = m_nam->sendCustomRequest(request, method, body);
    // Connect time-out: from the start until the request has gone out on an open connection.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        reply->setProperty("zynConnectTimedOut", true);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, timer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, &QTimer::stop);
    timer->start(m_options.connectTimeout);
    return reply;
}

QCoro::Task<HttpResponse> HttpClient::send(
    QByteArray method, QUrl url, HeaderList headers, QByteArray body, StatusFilter accept)
{
    if (!m_nam)
        throw HttpError(QStringLiteral("the network is not available"));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        start(method, url, headers, body), [](QNetworkReply *r) { r->deleteLater(); });
    co_await reply.get();

    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen())
        response.body = reply->readAll();
    response.url = reply->url();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);

    const auto error = reply->error();
    if (reply->property("zynConnectTimedOut").toBool())
        throw HttpError(QStringLiteral("connect time-out: %1").arg(url.toDisplayString(QUrl::RemoveQuery)), 0, {},
            QNetworkReply::TimeoutError);
    // No HTTP answer at all: a transport failure, whatever the filter says.
    if (response.status == 0)
        throw HttpError(
            reply->errorString(), 0, {}, error == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : error);
    const bool accepted = accept ? accept(response.status) : isSuccess(response.status);
    if (!accepted) {
        HttpError refused(
            QStringLiteral("HTTP %1 from %2").arg(response.status).arg(url.toDisplayString(QUrl::RemoveQuery)),
            response.status, response.body, error);
        refused.withRequest(response.url, reply->request());
        throw refused;
    }
    // An answer whose body broke off mid-way is a failure too, even with an accepted status.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
        throw HttpError(reply->errorString(), response.status, response.body, error);
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::get(const QString &pathOrUrl, HeaderList headers, StatusFilter accept)
{
    co_return co_await send("GET", resolve(pathOrUrl), std::move(headers), {}, std::move(accept));
}

} // namespace zyn
