#pragma once

#include "web/web_host_options.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zyn {

struct AppConfig;
class WebEnvironment;

// A page's request to download a file, as the host hands it to its screen.
struct DownloadOfferEvent
{
    Q_GADGET
    QML_VALUE_TYPE(downloadOfferEvent)
    Q_PROPERTY(QString uri MEMBER uri)
    Q_PROPERTY(QString suggestedPath MEMBER suggestedPath)
    Q_PROPERTY(QString cookies MEMBER cookies)
    Q_PROPERTY(QString state MEMBER state)
    Q_PROPERTY(QString suggestedFileName READ suggestedFileName)

public:
    QString uri;
    QString suggestedPath;
    QString cookies; // the Cookie header the download needs
    QString state; // "offer" when a page asks to download
    [[nodiscard]] QString suggestedFileName() const;
};

// The logic of the embedded browser host. The QML item DesktopWebViewItem (module Zyn.Web) makes
// one of these, forwards the engine view's events to the handle* slots and carries out the
// *Requested signals; everything that decides lives here. One controller per host item: a screen
// that wants a fresh control creates a new item (and so a new controller). A host made from QML
// takes its settings, profile and trusted CA from the WebEnvironment attached to its engine.
class DesktopWebView : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QStringList blockList READ blockList WRITE setBlockList NOTIFY blockListChanged)
    // Fixed once the host is initialised: the bridge is registered at document creation then.
    Q_PROPERTY(bool injectFullscreenBridge READ injectFullscreenBridge WRITE setInjectFullscreenBridge NOTIFY
            injectFullscreenBridgeChanged)
    Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)
    Q_PROPERTY(QString bridgeScript READ bridgeScript CONSTANT)
    Q_PROPERTY(QString shimScript READ shimScript CONSTANT)
    Q_PROPERTY(QString relayScript READ relayScript CONSTANT)
    Q_PROPERTY(QObject *profile READ profile CONSTANT)
    // Pop-up windows of this host's pages that are open now.
    Q_PROPERTY(int popupCount READ popupCount NOTIFY popupCountChanged)
    // The page's renderer process ended under it (killed, crashed, out of memory): the area shows
    // the crash page until reload().
    Q_PROPERTY(bool crashed READ crashed NOTIFY crashedChanged)
    // The host's page did not load (no connection, an HTTP error answer, a broken transfer): the
    // screen shows why and offers to load it again (reload()). Cleared by the next page that loads.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadFailedChanged)
    // What went wrong, for the log and the screen's details: the engine's text and code.
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadFailedChanged)
    // Its code: the HTTP status of an error answer (400 and up), else the engine's negative code.
    Q_PROPERTY(int loadErrorCode READ loadErrorCode NOTIFY loadFailedChanged)
    // The sound of the page's video, as the player keeps it: its level (0..1) and its mute. Once
    // a screen has set either, the video of every page the host shows gets it (also a video that
    // appears late, and after a reload); until then the page's own stays.
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY audioChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY audioChanged)
    // What happened, for the user: a Russian sentence chosen by the code.
    Q_PROPERTY(QString loadFailureText READ loadFailureText NOTIFY loadFailedChanged)

public:
    using Options = WebHostOptions;

    // From QML: the options are the environment's host defaults, taken when the engine builds it.
    explicit DesktopWebView(QObject *parent = nullptr);
    // From C++, in `environment` (none: a private one, off the record).
    DesktopWebView(Options options, WebEnvironment *environment, QObject *parent = nullptr);
    ~DesktopWebView() override;

    void classBegin() override;
    void componentComplete() override { }

    [[nodiscard]] QString url() const { return m_url; }
    void setUrl(const QString &url);
    [[nodiscard]] QStringList blockList() const { return m_blockList; }
    void setBlockList(const QStringList &list);
    [[nodiscard]] bool injectFullscreenBridge() const { return m_options.injectFullscreenBridge; }
    void setInjectFullscreenBridge(bool on);
    [[nodiscard]] bool initialized() const { return m_initialized; }
    [[nodiscard]] double volume() const { return m_volume; }
    void setVolume(double volume);
    [[nodiscard]] bool muted() const { return m_muted; }
    void setMuted(bool muted);
    // An editable element of the page shown has the focus, as the page last told.
    [[nodiscard]] bool pageEditing() const { return m_pageEditing; }
    [[nodiscard]] QString bridgeScript();
    [[nodiscard]] QString shimScript();
    [[nodiscard]] QString relayScript();
    [[nodiscard]] QObject *profile();
    [[nodiscard]] QString currentUrl() const { return m_currentUrl; }
    [[nodiscard]] QString lastPlayerUrl() const { return m_lastPlayerUrl; }
    [[nodiscard]] bool playerReached() const { return m_playerReached; }
    [[nodiscard]] bool errorShown() const { return m_errorShown; }
    [[nodiscard]] int popupCount() const { return m_popupCount; }
    [[nodiscard]] bool crashed() const { return m_crashed; }
    [[nodiscard]] bool loadFailed() const { return m_loadFailed; }
    [[nodiscard]] QString loadError() const { return m_loadError; }
    [[nodiscard]] int loadErrorCode() const { return m_loadErrorCode; }
    [[nodiscard]] QString loadFailureText() const;
    // The number of the stream page shown now (each load of one counts one up).
    [[nodiscard]] int streamLoad() const { return m_streamLoad; }

    // Runs a script in the page's own world; `done` gets its result (invalid when it gave none).
    // Nothing happens before the control is initialised.
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done = {});
    // The same in the application's script world of the top document, where the injected scripts
    // and their interface live: the page shares its DOM but none of its script objects with it.
    void runApplicationScript(const QString &script, std::function<void(const QVariant &)> done = {});

    // The address rules of this host.
    [[nodiscard]] bool _isDownloadHost(const QString &address) const;
    [[nodiscard]] bool _looksLikePlayerPage(const QString &address) const;
    [[nodiscard]] bool _isBlocked(const QString &address) const;

    // From the QML item.
    Q_INVOKABLE void _init();
    Q_INVOKABLE void handleUrlChanged(const QUrl &url);
    // Main-frame navigations to a blocked address are refused before they load; navigations of any
    // frame to an address of a scheme that is no web page's (web::isPageAddressAllowed) too.
    Q_INVOKABLE bool allowNavigation(const QUrl &url, bool mainFrame);
    // A page asks for a pop-up: refused unless the user's own click or key asked for it, and when
    // its address is blocked or of a scheme that is no web page's; otherwise the item opens it in a
    // window of its own (never in the host's view, which keeps the player page), in place of the one
    // it had open.
    Q_INVOKABLE bool allowPopup(const QUrl &url, bool userInitiated);
    Q_INVOKABLE void handlePopupClosed();
    Q_INVOKABLE void handleLoadingChanged(int status, bool isErrorPage, const QString &errorString, int errorCode);
    Q_INVOKABLE void handleFullScreenChanged(bool on);
    // WebEngineView.renderProcessTerminated: its status (RenderProcessTerminationStatus) and exit code.
    Q_INVOKABLE void handleRenderProcessTerminated(int status, int exitCode);
    // Loads the host's address again in the same view (after a crash: in a new renderer).
    Q_INVOKABLE void reload();
    // A message of the page's main frame, with the address of the document that sent it (the
    // relay reads it where the page's script cannot reach); `fromApplication` when one of the
    // application's own scripts sent it from their world, not the page's script.
    Q_INVOKABLE void handleWebMessage(const QString &sender, const QVariant &message, bool fromApplication = false);
    // Whether `address`, as a script of the application read it in the main frame, is the document
    // shown now and a player page: only then does what that page says of itself count.
    Q_INVOKABLE bool isPlayerDocument(const QString &address) const;
    Q_INVOKABLE void handleScriptResult(int id, const QVariant &result);
    Q_INVOKABLE void handleDownloadRequested(QObject *download);
    // Accepts a certificate only when its chain is signed by the environment's trusted CA.
    Q_INVOKABLE bool acceptCertificate(const QVariant &certificateError);
    // Carries out a download offer (also used by tests without the engine's download object).
    void _onDownloadOffer(const DownloadOfferEvent &event);

Q_SIGNALS:
    void urlChanged();
    void blockListChanged();
    void injectFullscreenBridgeChanged();
    void initializedChanged();

    // To the QML item.
    void loadUrlRequested(const QUrl &url);
    void loadHtmlRequested(const QString &html, const QUrl &baseUrl);
    // `applicationWorld`: in the application's script world, else in the page's own.
    void runScriptRequested(int id, const QString &script, bool applicationWorld);
    void stopRequested();
    void goBackRequested();

    // To the screen.
    void controllerReady();
    void htmlFullscreenChanged(bool value);
    void downloadOffer(const zyn::DownloadOfferEvent &event);
    void webMessage(const QJsonObject &message);
    void escapePressed();
    void watched(const QJsonObject &message);
    void htmlFullscreenMessage(bool value);
    // The page's video started (true) or stopped (false) playing.
    void playbackMessage(bool playing);
    // The page's video played to its end.
    void endedMessage();
    // An editable element of the page (an input, a text area, an editable region) took the focus
    // (true) or lost it (false, also when a new document loads or the renderer ends): the
    // player's keys are then the page's.
    void editingMessage(bool editing);
    // The user double-clicked the page's video (not one of the page's own controls): the player
    // toggles its full screen.
    void fullscreenToggleMessage();
    void audioChanged();
    void crashedChanged();
    void loadFailedChanged();
    // A page of the main frame finished loading (not the host's own error page).
    void pageLoaded();
    // The stream page now shown says how its stream fares: "playing", "stalled" or "failed" (a
    // report of an earlier load is dropped), with a short reason for the log.
    void streamReport(const QString &state, const QString &detail);
    void navigationBlocked(const QString &address);
    void popupOpened(const QString &address);
    void popupCountChanged();
    // Each injected script as it ran after a completed navigation (diagnostics and tests).
    void scriptInjected(const QString &name);

private:
    void _loadOrHandOff(const QString &address);
    void _loadUrlInternal(const QString &address);
    void _onUrlChanged(const QString &address);
    void _onLoadingStateCompleted();
    void _onLoadError(const QString &status, int code = 0);
    // Whether the document at `sender` may send this message: only the one the main frame shows
    // now (a message that arrives after the page has gone is dropped); then "escape" always. The
    // page's own script (or a frame that scripts it) may send nothing else but the stream page's
    // reports; the application's scripts speak for a player page, the host's own address (the
    // advertisement the screen opened) or the stream page. The engine takes messages from the main
    // frame only.
    [[nodiscard]] bool _mayPost(const QString &name, const QString &sender, bool fromApplication) const;
    void _runScript(const QString &script, std::function<void(const QVariant &)> done, bool applicationWorld);
    void _injectScripts(int generation, int index);
    // The sound, on the video of the page shown now (none before a screen set it).
    void applyAudio();
    void setPageEditing(bool editing);
    void _restorePlayer();
    void _showErrorPage();
    void setLoadFailed(bool failed, const QString &error = {}, int code = 0);
    QString loadAsset(const QString &name, bool logFailure);
    // The hls.js the stream page loads: the application's copy when it has one (served by its
    // scheme), else the configured CDN address; the configured integrity hash either way.
    HlsLibrary streamLibrary();
    // The script assets, read once, when the item first asks for them or at initialisation.
    void loadScripts();
    void useEnvironment(WebEnvironment *environment);
    // The host's environment; a private one (with a warning) when it was given none.
    WebEnvironment &environment();

    Options m_options;
    QPointer<WebEnvironment> m_environment;
    QString m_url;
    QStringList m_blockList;
    QString m_commonScript;
    QString m_movieScript;
    QString m_bridgeScript;
    QString m_shimScript;
    QString m_relayScript;
    bool m_scriptsLoaded = false;
    bool m_initialized = false;
    bool m_errorShown = false;
    bool m_playerReached = false;
    bool m_downloadOfferActive = false;
    bool m_streamPageShown = false;
    bool m_cdnLogged = false;
    bool m_crashed = false;
    bool m_loadFailed = false;
    bool m_errorPageLoading = false;
    QString m_loadError;
    int m_loadErrorCode = 0;
    int m_streamLoad = 0;
    int m_popupCount = 0;
    QString m_currentUrl;
    QString m_lastPlayerUrl;
    QTimer m_offerWindow;
    int m_nextScriptId = 1;
    int m_navigationGeneration = 0;
    // The navigation whose page has the injected interface (its scripts ran).
    int m_interfaceGeneration = 0;
    double m_volume = 1.0;
    bool m_muted = false;
    bool m_audioGiven = false;
    bool m_pageEditing = false;
    QHash<int, std::function<void(const QVariant &)>> m_pendingScripts;
};

} // namespace zyn

Q_DECLARE_METATYPE(zyn::DownloadOfferEvent)
