#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace zyn {

class WebEnvironment;

namespace web {

// The scheme through which the application hands the stream page its own copy of hls.js, so that
// the page plays without reaching the CDN. It serves that one file and nothing else, read-only; it
// is no page address (isPageAddressAllowed refuses it), so no page navigates to it or opens it.
inline constexpr char kAppScheme[] = "zyn-app";

// The one address the scheme answers: the application's copy of hls.js.
[[nodiscard]] QUrl hlsCopyUrl();

// Registers the scheme with the engine: before the application object (main() calls it beside
// prepareEngineFlags()), since the engine ignores a later registration. Calling it again does
// nothing. A process that never registers it has its stream pages load hls.js from the CDN.
void registerAppScheme();
// Whether the engine knows the scheme: only then can a page load the copy through it.
[[nodiscard]] bool appSchemeRegistered();

// Answers the scheme's requests for one profile: the copy of hls.js named by the environment
// (WebEnvironment::hlsCopy), read on the first request and kept, with a JavaScript content type and
// the CORS answer the engine adds for the scheme, so the page's integrity check runs on it as on
// the CDN's file. Any other address or method is refused.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    explicit AppSchemeHandler(WebEnvironment *environment, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    // The copy's bytes, read again only when the environment names another file.
    [[nodiscard]] bool loadCopy(const QString &path);

    QPointer<WebEnvironment> m_environment;
    QString m_loadedPath;
    QByteArray m_copy;
};

} // namespace web
} // namespace zyn
