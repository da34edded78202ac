#include "web/app_scheme.h"

#include "core/logging.h"
#include "web/web_environment.h"

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace zyn::web {

QUrl hlsCopyUrl()
{
    return QUrl(QString::fromLatin1(kAppScheme) + QStringLiteral("://app/hls.js@1.5.18/hls.min.js"));
}

void registerAppScheme()
{
    if (appSchemeRegistered())
        return;
    QWebEngineUrlScheme scheme(kAppScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    // Secure (trusted as https is), so loading it is no mixed content; CORS-enabled, so the engine
    // answers the page's anonymous request with the CORS header the integrity check needs.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool appSchemeRegistered()
{
    return QWebEngineUrlScheme::schemeByName(kAppScheme).name() == kAppScheme;
}

AppSchemeHandler::AppSchemeHandler(WebEnvironment *environment, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_environment(environment)
{ }

bool AppSchemeHandler::loadCopy(const QString &path)
{
    if (path == m_loadedPath && !m_copy.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcWeb).noquote() << "AppScheme: cannot read the copy of hls.js " + path + ": " + file.errorString();
        return false;
    }
    m_copy = file.readAll();
    m_loadedPath = path;
    qCInfo(lcWeb).noquote() << "AppScheme: hls.js from " + path + " (" + QString::number(m_copy.size()) + " bytes)";
    return !m_copy.isEmpty();
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    // The application's own documents (the stream page) have an opaque origin, which the engine
    // names "null"; a web page names its own, and a request no page made (an address typed or
    // handed to the view) names none. Only the first get the file.
    if (job->initiator() != QUrl(QStringLiteral("null"))) {
        qCWarning(lcWeb).noquote() << "AppScheme: refused " + url.toDisplayString() + " to "
                + (job->initiator().isEmpty() ? QStringLiteral("a request of no page") : job->initiator().toString());
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (url != hlsCopyUrl()) {
        qCWarning(lcWeb).noquote() << "AppScheme: no such file: " + url.toDisplayString();
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (!m_environment || !loadCopy(m_environment->hlsCopy())) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *body = new QBuffer(job);
    body->setData(m_copy);
    body->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/javascript"), body);
}

} // namespace zyn::web
