#include "web/desktop_web_view.h"

#include "config/app_config.h"
#include "core/logging.h"
#include "core/user_errors.h"
#include "data/url_utils.h"
#include "player/hls_utils.h"
#include "player/stream_player_html.h"
#include "player/web_rules.h"
#include "web/app_scheme.h"
#include "web/web_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWebEngineProfile>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>

#include <algorithm>
#include <cmath>

namespace zyn {

namespace {

// Engine loading states as the view reports them (WebEngineView.LoadStatus).
constexpr int kLoadStarted = 0;
constexpr int kLoadSucceeded = 2;
constexpr int kLoadFailed = 3;
// net::ERR_ABORTED: a navigation stopped or refused on purpose (a blocked address, a new one).
constexpr int kLoadAborted = -3;
// How long after a download offer load errors are ignored and a move to a download host sends the
// view back to the player.
constexpr int kOfferWindowMs = 2000;

// The built-in page for when the error page asset cannot be used.
constexpr char16_t kBuiltInErrorPage[]
    = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Error</title></head>"
      u"<body style=\"margin:0;height:100vh;display:flex;align-items:center;justify-content:center;"
      u"font-family:Arial, sans-serif;background:#19222d;color:#ffffff;text-align:center;\">"
      u"<div><h1 style=\"margin:0\">Ошибка подключения</h1>"
      u"<p style=\"color:#cccccc;font-size:18px;margin-top:10px;\">Не удалось загрузить страницу. "
      u"Проверьте интернет-соединение и попробуйте снова.</p></div></body></html>";

// Runs the script text as it is and answers "ok" or the error it threw. No eval: a page whose
// Content-Security-Policy forbids it still gets the scripts (a script the application runs is not
// subject to the page's policy, an eval inside it would be). The try statement's completion value is
// the answer; the scripts are self-contained functions, so nothing leaks out of the block.
QString guardedScript(const QString &source)
{
    // The line break before the semicolon ends a line comment that may close the source; without
    // it the comment would swallow the 'ok' and the closing brace.
    return QStringLiteral("try {\n") + source + QStringLiteral("\n;'ok'} catch (e) { 'error: ' + e }");
}

} // namespace

QString DownloadOfferEvent::suggestedFileName() const
{
    return web::suggestedFileName(suggestedPath);
}

// Starts with the default options and no environment; for an item built by an engine, classBegin
// supplies both.
DesktopWebView::DesktopWebView(QObject *parent)
    : DesktopWebView(Options::fromConfig(AppConfig::defaults()), nullptr, parent)
{ }

DesktopWebView::DesktopWebView(Options options, WebEnvironment *environment, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    qRegisterMetaType<DownloadOfferEvent>();
    m_offerWindow.setSingleShot(true);
    m_offerWindow.setInterval(kOfferWindowMs);
    connect(&m_offerWindow, &QTimer::timeout, this, [this] { m_downloadOfferActive = false; });
    useEnvironment(environment);
}

DesktopWebView::~DesktopWebView()
{
    if (m_environment)
        m_environment->removeHost(this);
}

void DesktopWebView::classBegin()
{
    // Built by an engine: its environment is known now, before any property of the item is set.
    WebEnvironment *environment = WebEnvironment::of(this);
    if (!environment)
        return;
    // The environment's defaults replace all options except this one, which keeps the value the
    // host was constructed with.
    const bool bridge = m_options.injectFullscreenBridge;
    m_options = environment->hostDefaults();
    m_options.injectFullscreenBridge = bridge;
    useEnvironment(environment);
}

// Leaves the old environment before joining the new one, so the host is registered with one at a
// time. A null or unchanged environment does nothing.
void DesktopWebView::useEnvironment(WebEnvironment *environment)
{
    if (!environment || environment == m_environment)
        return;
    if (m_environment)
        m_environment->removeHost(this);
    m_environment = environment;
    m_environment->addHost(this);
}

// Never fails: a host without an environment gets a private one as its child, with this host's own
// options. It is off the record, so it leaves no stored data behind.
WebEnvironment &DesktopWebView::environment()
{
    if (!m_environment) {
        qCWarning(lcWeb).noquote() << "DesktopWebView: no browser environment for this host; using a private one";
        auto *own = new WebEnvironment(this);
        own->setOffTheRecord(true);
        own->setHostDefaults(m_options);
        useEnvironment(own);
    }
    return *m_environment;
}

QString DesktopWebView::loadAsset(const QString &name, bool logFailure)
{
    const QString path = QDir(m_options.assetDir).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (logFailure)
            qCWarning(lcWeb).noquote() << "DesktopWebView: failed to load " + path + ": " + file.errorString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

void DesktopWebView::loadScripts()
{
    if (m_scriptsLoaded)
        return;
    m_scriptsLoaded = true;
    m_commonScript = loadAsset(QStringLiteral("injection_common.js"), true);
    m_movieScript = loadAsset(QStringLiteral("injection_movie.js"), true);
    if (m_options.injectFullscreenBridge)
        m_bridgeScript = loadAsset(QStringLiteral("injection_fullscreen_bridge.js"), true);
    m_shimScript = loadAsset(QStringLiteral("webview_bridge_shim.js"), true);
    m_relayScript = loadAsset(QStringLiteral("webview_relay.js"), true);
}

// Empty when the fullscreen bridge is switched off or its asset could not be read.
QString DesktopWebView::bridgeScript()
{
    loadScripts();
    return m_bridgeScript;
}

QString DesktopWebView::shimScript()
{
    loadScripts();
    return m_shimScript;
}

QString DesktopWebView::relayScript()
{
    loadScripts();
    return m_relayScript;
}

void DesktopWebView::setInjectFullscreenBridge(bool on)
{
    if (on == m_options.injectFullscreenBridge)
        return;
    // The item has registered its document-creation scripts by now; a late change would leave the
    // bridge half in place.
    if (m_scriptsLoaded) {
        qCWarning(lcWeb).noquote() << "DesktopWebView: injectFullscreenBridge is fixed once the host is set up";
        return;
    }
    m_options.injectFullscreenBridge = on;
    Q_EMIT injectFullscreenBridgeChanged();
}

QObject *DesktopWebView::profile()
{
    WebEnvironment &env = environment();
    if (env.profile())
        return env.profile();
    // The first host of the environment makes its one profile; every later host shares it.
    auto *profile = new QQuickWebEngineProfile(&env);
    if (env.offTheRecord()) {
        profile->setOffTheRecord(true);
    } else {
        profile->setStorageName(QStringLiteral("zyn"));
        profile->setOffTheRecord(false);
        const QString folder = env.userDataFolder();
        if (!folder.isEmpty())
            profile->setPersistentStoragePath(folder);
        // Cookies and site storage stay in the folder; the HTTP cache stays in memory. The hosts load
        // video: live segments never come again, and writing each to disk held up every channel switch.
        profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    }
    profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::AllowPersistentCookies);
    QWebEngineCookieStore *store = profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, &env, &WebEnvironment::cookieAdded);
    connect(store, &QWebEngineCookieStore::cookieRemoved, &env, &WebEnvironment::cookieRemoved);
    store->loadAllCookies();
    // The application's scheme, when the process registered it before the engine started.
    if (web::appSchemeRegistered())
        profile->installUrlSchemeHandler(web::kAppScheme, new web::AppSchemeHandler(&env, profile));
    env.setProfile(profile);
    return profile;
}

void DesktopWebView::setUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed == m_url)
        return;
    m_url = trimmed;
    Q_EMIT urlChanged();
    setLoadFailed(false);
    if (!trimmed.isEmpty())
        _loadOrHandOff(trimmed);
}

void DesktopWebView::setVolume(double volume)
{
    if (!std::isfinite(volume))
        return;
    volume = std::clamp(volume, 0.0, 1.0);
    const bool given = m_audioGiven;
    m_audioGiven = true;
    if (volume == m_volume && given)
        return;
    m_volume = volume;
    Q_EMIT audioChanged();
    applyAudio();
}

void DesktopWebView::setMuted(bool muted)
{
    const bool given = m_audioGiven;
    m_audioGiven = true;
    if (muted == m_muted && given)
        return;
    m_muted = muted;
    Q_EMIT audioChanged();
    applyAudio();
}

void DesktopWebView::applyAudio()
{
    if (!m_initialized || !m_audioGiven)
        return;
    const QString volume = QString::number(m_volume, 'f', 2);
    const QString muted = m_muted ? QStringLiteral("true") : QStringLiteral("false");
    if (m_streamPageShown) {
        // The stream page reads its video's attributes whenever it starts playback; the video
        // itself follows at once.
        runApplicationScript(QStringLiteral("(function(){var v=document.getElementById('player');if(!v)return false;"
                                            "v.setAttribute('%1','%3');v.setAttribute('%2','%4');"
                                            "try{v.volume=%3;}catch(e){}v.muted=%4;return true;})()")
                                 .arg(QString::fromLatin1(kStreamVolumeAttribute),
                                     QString::fromLatin1(kStreamMutedAttribute), volume, muted));
        return;
    }
    // A web page: through its interface, once the scripts of its load have run (then again).
    if (m_interfaceGeneration != m_navigationGeneration || m_interfaceGeneration == 0)
        return;
    runApplicationScript(
        QStringLiteral("(function(){try{return _ZYN_app_injected_API.setAudio(%1,%2);}catch(e){return false;}})()")
            .arg(volume, muted));
}

void DesktopWebView::setPageEditing(bool editing)
{
    if (editing == m_pageEditing)
        return;
    m_pageEditing = editing;
    Q_EMIT editingMessage(editing);
}

void DesktopWebView::setBlockList(const QStringList &list)
{
    if (list == m_blockList)
        return;
    m_blockList = list;
    Q_EMIT blockListChanged();
}

bool DesktopWebView::_isDownloadHost(const QString &address) const
{
    return web::isDownloadHost(address, m_options.downloadHostFragments);
}

bool DesktopWebView::_looksLikePlayerPage(const QString &address) const
{
    return web::looksLikePlayerPage(address, m_options.playerHostFragments, m_options.downloadHostFragments);
}

bool DesktopWebView::_isBlocked(const QString &address) const
{
    return web::isBlocked(address, m_blockList);
}

// Runs once, when the view is ready to receive the signals. m_initialized must be true before the
// load, because _showErrorPage and runJavaScript do nothing until then, and an invalid first
// address would leave no error page.
void DesktopWebView::_init()
{
    if (m_initialized)
        return;
    loadScripts();
    m_initialized = true;
    if (!m_url.isEmpty())
        _loadUrlInternal(m_url);
    Q_EMIT initializedChanged();
    Q_EMIT controllerReady();
}

HlsLibrary DesktopWebView::streamLibrary()
{
    WebEnvironment &env = environment();
    const QString copy = env.hlsCopy();
    if (web::appSchemeRegistered() && !copy.isEmpty() && QFileInfo::exists(copy))
        return {web::hlsCopyUrl().toString(), m_options.hlsLibrary.sri};
    if (!m_cdnLogged) {
        m_cdnLogged = true;
        qCWarning(lcWeb).noquote() << "DesktopWebView: no copy of hls.js in the application"
                + (web::appSchemeRegistered() ? QStringLiteral(" (") + copy + u')'
                                              : QStringLiteral(" (its scheme is not registered)"))
                + "; the stream page loads it from " + m_options.hlsLibrary.url;
    }
    return m_options.hlsLibrary;
}

void DesktopWebView::_loadOrHandOff(const QString &address)
{
    if (!m_initialized)
        return;
    _loadUrlInternal(address);
}

void DesktopWebView::_loadUrlInternal(const QString &address)
{
    const QString normalized = normalizeHttpUrl(address);
    if (isHlsUrl(normalized)) {
        m_streamPageShown = true;
        ++m_streamLoad;
        std::optional<StreamAudio> audio;
        if (m_audioGiven)
            audio = StreamAudio {m_volume, m_muted};
        Q_EMIT loadHtmlRequested(buildInAppStreamPlayerHtml(normalized, streamLibrary(), m_streamLoad, audio), QUrl());
        return;
    }
    const QUrl target(normalized);
    if (!target.isValid()) {
        qCWarning(lcWeb).noquote() << "DesktopWebView loadUrl failed: invalid address " + normalized;
        _showErrorPage();
        return;
    }
    Q_EMIT loadUrlRequested(target);
}

void DesktopWebView::handleUrlChanged(const QUrl &url)
{
    _onUrlChanged(url.toString());
}

// Download hosts are dealt with first and return early, so such an address is neither remembered
// as a player page nor tested against the block list.
void DesktopWebView::_onUrlChanged(const QString &address)
{
    m_currentUrl = address;
    if (address.isEmpty() || address == u"about:blank")
        return;
    // A web address replaces whatever page of our own was shown.
    if (address.startsWith(u"http"))
        m_streamPageShown = false;
    const QString normalized = normalizeHttpUrl(address);
    if (_isDownloadHost(normalized)) {
        qCInfo(lcWeb).noquote() << "DesktopWebView: download host nav → " + normalized;
        // Outside the offer window the page is left alone, since the download request may still be
        // on its way.
        if (m_downloadOfferActive)
            _restorePlayer();
        return;
    }
    if (_looksLikePlayerPage(normalized))
        m_lastPlayerUrl = normalized;
    // Both spellings are tested because normalising can change the text that a block list entry
    // has to match.
    if (_isBlocked(address) || _isBlocked(normalized)) {
        qCInfo(lcWeb).noquote() << "DesktopWebView: blocked navigation to " + address;
        Q_EMIT navigationBlocked(address);
        // Loading is stopped before going back, so the blocked page does not go on loading in the
        // meantime.
        Q_EMIT stopRequested();
        Q_EMIT goBackRequested();
    }
}

bool DesktopWebView::allowNavigation(const QUrl &url, bool mainFrame)
{
    const QString address = url.toString();
    // Any frame: an address of another scheme would be handed to the desktop's handler for it.
    if (!web::isPageAddressAllowed(url)) {
        qCWarning(lcWeb).noquote() << "DesktopWebView: refused navigation to the scheme \"" + url.scheme() + "\" ("
                + url.toDisplayString(QUrl::RemoveUserInfo) + u')';
        Q_EMIT navigationBlocked(address);
        return false;
    }
    if (!mainFrame || !(_isBlocked(address) || _isBlocked(normalizeHttpUrl(address))))
        return true;
    // Refusing it here keeps the player page; going back after the address changed stays as the
    // second line for what this does not see.
    qCInfo(lcWeb).noquote() << "DesktopWebView: blocked navigation to " + address;
    Q_EMIT navigationBlocked(address);
    return false;
}

bool DesktopWebView::allowPopup(const QUrl &url, bool userInitiated)
{
    const QString address = url.toString();
    // A pop-up the user did not ask for (a script's window.open on a timer, on load, in a loop).
    if (!userInitiated) {
        qCInfo(lcWeb).noquote() << "DesktopWebView: refused a pop-up without a user gesture to " + address;
        return false;
    }
    if (!web::isPageAddressAllowed(url)) {
        qCWarning(lcWeb).noquote() << "DesktopWebView: refused a pop-up to the scheme \"" + url.scheme() + "\" ("
                + url.toDisplayString(QUrl::RemoveUserInfo) + u')';
        Q_EMIT navigationBlocked(address);
        return false;
    }
    if (!address.isEmpty() && (_isBlocked(address) || _isBlocked(normalizeHttpUrl(address)))) {
        qCInfo(lcWeb).noquote() << "DesktopWebView: blocked pop-up to " + address;
        Q_EMIT navigationBlocked(address);
        return false;
    }
    qCInfo(lcWeb).noquote() << "DesktopWebView: pop-up window for " + address;
    ++m_popupCount;
    Q_EMIT popupCountChanged();
    Q_EMIT popupOpened(address);
    return true;
}

void DesktopWebView::handlePopupClosed()
{
    // A close without a counted opening is ignored, which keeps the count from going below zero.
    if (m_popupCount == 0)
        return;
    --m_popupCount;
    Q_EMIT popupCountChanged();
}

void DesktopWebView::handleLoadingChanged(int status, bool isErrorPage, const QString &errorString, int errorCode)
{
    // A new document: nothing of it has the focus yet.
    if (status == kLoadStarted)
        setPageEditing(false);
    // The engine's own error page is not a completed navigation of ours.
    if (status == kLoadSucceeded && !isErrorPage)
        _onLoadingStateCompleted();
    else if (status == kLoadFailed && errorCode != kLoadAborted)
        _onLoadError(errorString.isEmpty() ? QString::number(errorCode)
                                           : errorString + QStringLiteral(" (") + QString::number(errorCode) + u')',
            errorCode);
}

void DesktopWebView::_onLoadingStateCompleted()
{
    m_errorShown = false;
    // The host's own error page loading is no page of the screen's: the failure stands.
    if (m_errorPageLoading) {
        m_errorPageLoading = false;
    } else {
        setLoadFailed(false);
        Q_EMIT pageLoaded();
    }
    const QString current = m_currentUrl;
    // The stream page had its sound when it was built; it may have changed since.
    if (m_streamPageShown && !current.startsWith(u"http"))
        applyAudio();
    if (current.isEmpty() || current == u"about:blank" || !current.startsWith(u"http"))
        return;
    const QString normalized = normalizeHttpUrl(current);
    if (_isDownloadHost(normalized) || _isBlocked(current) || _isBlocked(normalized))
        return;
    if (_looksLikePlayerPage(normalized)) {
        m_lastPlayerUrl = normalized;
        m_playerReached = true;
    }
    _injectScripts(++m_navigationGeneration, 0);
}

void DesktopWebView::_injectScripts(int generation, int index)
{
    static const char *const names[] = {"bridge", "common", "movie"};
    const QString *scripts[] = {&m_bridgeScript, &m_commonScript, &m_movieScript};
    while (index < 3 && scripts[index]->isEmpty())
        ++index;
    if (index >= 3 || generation != m_navigationGeneration)
        return;
    const QString name = QString::fromLatin1(names[index]);
    QPointer<DesktopWebView> self(this);
    runApplicationScript(guardedScript(*scripts[index]), [self, generation, index, name](const QVariant &result) {
        if (!self || generation != self->m_navigationGeneration)
            return;
        const QString answer = result.toString();
        if (answer != u"ok") {
            qCWarning(lcWeb).noquote() << "DesktopWebView script inject failed: "
                    + (answer.isEmpty() ? QStringLiteral("no result from ") + name : answer);
            return;
        }
        if (name == u"common") {
            // The page's interface is there: the video gets the sound, now and as it appears.
            self->m_interfaceGeneration = generation;
            self->applyAudio();
        }
        Q_EMIT self->scriptInjected(name);
        if (self)
            self->_injectScripts(generation, index + 1);
    });
}

void DesktopWebView::_onLoadError(const QString &status, int code)
{
    qCWarning(lcWeb).noquote() << "DesktopWebView load error: " + status;
    if (m_downloadOfferActive)
        return;
    if (!m_currentUrl.isEmpty() && _isDownloadHost(normalizeHttpUrl(m_currentUrl))) {
        _restorePlayer();
        return;
    }
    setLoadFailed(true, status, code);
    if (!m_playerReached && !m_errorShown) {
        m_errorShown = true;
        _showErrorPage();
    }
}

void DesktopWebView::handleDownloadRequested(QObject *download)
{
    auto *request = qobject_cast<QWebEngineDownloadRequest *>(download);
    if (!request)
        return;
    // One profile serves every host of the environment; the newest host is the one on screen.
    if (!environment().isNewestHost(this))
        return;
    if (request->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    // The download manager fetches over the web only; a page's blob:, data: or stranger address
    // is no file it could fetch, nor anything to hand on.
    const QString scheme = request->url().scheme().toLower();
    if (scheme != u"https" && scheme != u"http") {
        qCWarning(lcWeb).noquote() << "DesktopWebView: download offer of the scheme \"" + scheme + "\" dropped";
        request->cancel();
        return;
    }
    DownloadOfferEvent event;
    event.uri = request->url().toString();
    event.suggestedPath = QDir(request->downloadDirectory()).filePath(request->downloadFileName());
    event.cookies = environment().cookieHeaderFor(request->url());
    event.state = QStringLiteral("offer");
    // The download manager fetches the file itself; the engine's own download stops here.
    request->cancel();
    _onDownloadOffer(event);
}

void DesktopWebView::_onDownloadOffer(const DownloadOfferEvent &event)
{
    if (event.state != u"offer" || event.uri.isEmpty())
        return;
    qCInfo(lcWeb).noquote() << "DesktopWebView: download offer → " + event.uri;
    // The engine's download leaves the page where it was, its video playing: nothing to restore.
    // The window still covers a navigation to the download address that fails after the offer.
    m_downloadOfferActive = true;
    m_offerWindow.start();
    Q_EMIT downloadOffer(event);
}

void DesktopWebView::_restorePlayer()
{
    // Before any player page has been seen, the address the host was given serves as the target;
    // with neither, the view stays where it is.
    const QString target = m_lastPlayerUrl.isEmpty() ? m_url : m_lastPlayerUrl;
    if (target.isEmpty())
        return;
    const QUrl url(normalizeHttpUrl(target));
    if (url.isValid())
        Q_EMIT loadUrlRequested(url);
    else
        Q_EMIT goBackRequested();
}

void DesktopWebView::_showErrorPage()
{
    if (!m_initialized)
        return;
    m_streamPageShown = false;
    m_errorPageLoading = true;
    QString html = loadAsset(QStringLiteral("player_error.html"), false);
    if (html.isEmpty())
        html = QString::fromUtf16(kBuiltInErrorPage);
    Q_EMIT loadHtmlRequested(html, QUrl());
}

void DesktopWebView::handleFullScreenChanged(bool on)
{
    qCInfo(lcWeb).noquote() << QStringLiteral("DesktopWebView: containsFullScreenElement=")
            + (on ? QStringLiteral("true") : QStringLiteral("false"));
    Q_EMIT htmlFullscreenChanged(on);
}

void DesktopWebView::handleRenderProcessTerminated(int status, int exitCode)
{
    // WebEngineView.RenderProcessTerminationStatus.
    static const char *const kinds[] = {"normal", "abnormal", "crashed", "killed"};
    const QString kind
        = status >= 0 && status < int(std::size(kinds)) ? QString::fromLatin1(kinds[status]) : QString::number(status);
    // The stream page's address carries the user's tokens: only a web address is named.
    const QString where = m_currentUrl.startsWith(u"http") ? m_currentUrl : QStringLiteral("the stream page");
    qCWarning(lcWeb).noquote() << "DesktopWebView: the page's renderer ended (" + kind + ", exit code "
            + QString::number(exitCode) + ") at " + where;
    setPageEditing(false);
    if (m_crashed)
        return;
    m_crashed = true;
    Q_EMIT crashedChanged();
}

void DesktopWebView::setLoadFailed(bool failed, const QString &error, int code)
{
    if (failed == m_loadFailed && error == m_loadError && code == m_loadErrorCode)
        return;
    m_loadFailed = failed;
    m_loadError = failed ? error : QString();
    m_loadErrorCode = failed ? code : 0;
    Q_EMIT loadFailedChanged();
}

QString DesktopWebView::loadFailureText() const
{
    return m_loadFailed ? userErrors::forWebPage(m_loadErrorCode) : QString();
}

void DesktopWebView::reload()
{
    if (m_crashed) {
        m_crashed = false;
        Q_EMIT crashedChanged();
    }
    m_errorPageLoading = false;
    setLoadFailed(false);
    if (!m_url.isEmpty())
        _loadUrlInternal(m_url);
}

bool DesktopWebView::_mayPost(const QString &name, const QString &sender, bool fromApplication) const
{
    const QString current = m_currentUrl;
    const auto isWebPage = [](const QString &a) { return a.startsWith(u"http"); };
    // Our own pages (the stream page, the error page) are no web address; a web page speaks only
    // while it is the one shown.
    if (isWebPage(sender) ? !web::sameDocument(sender, current) : isWebPage(current))
        return false;
    // Escape only ever takes the user out, whatever the page; the rest acts on the player.
    if (name == u"escape")
        return true;
    // The stream page is the application's own document (string content, no web origin a frame of
    // another page could share), so its own script reports the stream.
    if (!fromApplication)
        return name == u"stream" && !isWebPage(sender) && m_streamPageShown;
    if (!isWebPage(sender))
        return m_streamPageShown;
    if (_looksLikePlayerPage(normalizeHttpUrl(sender)))
        return true;
    const QString site = web::hostAndPort(sender);
    return !site.isEmpty() && site == web::hostAndPort(normalizeHttpUrl(m_url));
}

bool DesktopWebView::isPlayerDocument(const QString &address) const
{
    return address.startsWith(u"http") && web::sameDocument(address, m_currentUrl)
        && _looksLikePlayerPage(normalizeHttpUrl(address));
}

void DesktopWebView::handleWebMessage(const QString &sender, const QVariant &message, bool fromApplication)
{
    // A page that posts an object (not its JSON text) hands it over as a script value.
    const QVariant value
        = message.metaType() == QMetaType::fromType<QJSValue>() ? message.value<QJSValue>().toVariant() : message;
    const auto decoded = web::decodeWebMessage(value);
    if (!decoded)
        return;
    const QString name = web::messageName(*decoded);
    if (!_mayPost(name, sender, fromApplication)) {
        qCInfo(lcWeb).noquote() << "DesktopWebView: message \"" + name + "\" ignored from "
                + (fromApplication ? QString() : QStringLiteral("the script of "))
                + (sender.startsWith(u"http") ? sender : QStringLiteral("a page of its own")) + " (shown: "
                + (m_currentUrl.startsWith(u"http") ? m_currentUrl : QStringLiteral("a page of its own")) + u')';
        return;
    }
    Q_EMIT webMessage(*decoded);
    if (name == u"escape")
        Q_EMIT escapePressed();
    else if (name == u"watched")
        Q_EMIT watched(*decoded);
    else if (name == u"htmlFullscreen")
        Q_EMIT htmlFullscreenMessage(web::messageFlag(*decoded));
    else if (name == u"playback")
        Q_EMIT playbackMessage(web::messageFlag(*decoded));
    else if (name == u"stream") {
        // Only the stream page now shown speaks for the stream; a malformed report is dropped.
        const auto report = web::streamReport(*decoded);
        if (m_streamPageShown && report && report->load == m_streamLoad)
            Q_EMIT streamReport(report->state, report->detail);
    } else if (name == u"ended")
        Q_EMIT endedMessage();
    else if (name == u"editing")
        setPageEditing(web::messageFlag(*decoded));
    else if (name == u"fullscreenToggle")
        Q_EMIT fullscreenToggleMessage();
}

void DesktopWebView::runJavaScript(const QString &script, std::function<void(const QVariant &)> done)
{
    _runScript(script, std::move(done), false);
}

void DesktopWebView::runApplicationScript(const QString &script, std::function<void(const QVariant &)> done)
{
    _runScript(script, std::move(done), true);
}

void DesktopWebView::_runScript(
    const QString &script, std::function<void(const QVariant &)> done, bool applicationWorld)
{
    if (!m_initialized)
        return;
    const int id = m_nextScriptId++;
    if (done)
        m_pendingScripts.insert(id, std::move(done));
    Q_EMIT runScriptRequested(id, script, applicationWorld);
}

void DesktopWebView::handleScriptResult(int id, const QVariant &result)
{
    // Taking the entry out first means a callback runs at most once and may start another script
    // itself, as _injectScripts does. An unknown id yields an empty function, which is skipped.
    auto done = m_pendingScripts.take(id);
    if (done)
        done(result);
}

bool DesktopWebView::acceptCertificate(const QVariant &certificateError)
{
    // The error type has no default constructor, so it is read in place rather than through value<>().
    if (certificateError.metaType() != QMetaType::fromType<QWebEngineCertificateError>())
        return false;
    const auto *error = static_cast<const QWebEngineCertificateError *>(certificateError.constData());
    // Only an unknown issuer can be forgiven. An expired certificate or one for another host name
    // is refused without asking the environment.
    if (!error->isOverridable() || error->type() != QWebEngineCertificateError::CertificateAuthorityInvalid)
        return false;
    // The environment decides on the chain and the host together.
    const bool ok = environment().isTrustedChain(error->certificateChain(), error->url().host());
    if (!ok)
        qCWarning(lcWeb).noquote() << "DesktopWebView: certificate refused for " + error->url().host() + ": "
                + error->description();
    return ok;
}

} // namespace zyn
