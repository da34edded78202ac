// The embedded browser host, as a screen uses it:
//
//     import Zyn.Web
//     DesktopWebViewItem {
//         url: ...; blockList: ...; injectFullscreenBridge: true
//         onControllerReady: function (controller) { controller.escapePressed.connect(...) }
//     }
//
// The item owns its DesktopWebView controller, which holds every rule; the item only forwards the
// engine view's events and carries out the controller's requests. A screen that wants a fresh
// control (a new identity) makes a new item.
import QtQuick
import QtQuick.Controls
import QtWebEngine
import QtWebChannel
import Zyn.Web

Item {
    id: root

    property alias url: hostController.url
    property alias blockList: hostController.blockList
    // Read when the item is completed; later changes are refused by the controller.
    property alias injectFullscreenBridge: hostController.injectFullscreenBridge
    // The sound of the page's video (its level 0..1 and mute), once set.
    property alias volume: hostController.volume
    property alias muted: hostController.muted
    readonly property DesktopWebView controller: hostController
    readonly property alias view: view

    // Once, when the control is initialised and the first address has been handed to it.
    signal controllerReady(DesktopWebView controller)
    // The page's full-screen element appeared (true) or went (false).
    signal htmlFullscreenChanged(bool value)
    // A page asked to download a file (uri, suggestedPath, cookies, state, suggestedFileName).
    signal downloadOffer(var event)

    DesktopWebView {
        id: hostController
        onControllerReady: root.controllerReady(hostController)
        onHtmlFullscreenChanged: function (value) {
            root.htmlFullscreenChanged(value);
        }
        onDownloadOffer: function (event) {
            root.downloadOffer(event);
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#19222D"
    }

    // Made only while the control is not initialised, and gone with it: an indicator that is merely
    // stopped fades out first, and the window draws frame after frame while the first page loads.
    Loader {
        anchors.centerIn: parent
        active: !hostController.initialized
        sourceComponent: BusyIndicator {
            running: true
            palette.dark: "#FC2A30"
        }
    }

    // The only object of the web channel, reached from the application's isolated world alone
    // (webChannelWorld below): the relay hands it what the page posted through
    // window.chrome.webview.postMessage, or what the application's own scripts of that world posted
    // (fromApplication), with the address of the document that posted it.
    QtObject {
        id: messageSink
        WebChannel.id: "zynHost"
        function postMessage(sender, message, fromApplication) {
            hostController.handleWebMessage(sender, message, fromApplication === true);
        }
    }

    WebChannel {
        id: channel
        registeredObjects: [messageSink]
    }

    WebEngineView {
        id: view
        anchors.fill: parent
        visible: hostController.initialized
        backgroundColor: "#19222D"
        profile: hostController.profile
        webChannel: channel
        // The transport lives in the application's world only: no script of the page (nor of a
        // frame in it) can reach it, let alone speak on it in the top document's name.
        webChannelWorld: WebEngineScript.ApplicationWorld
        // Pop-ups only on the user's own click or key; no page starts a scheme handler of the desktop.
        settings.javascriptCanOpenWindows: false
        settings.unknownUrlSchemePolicy: WebEngineSettings.DisallowUnknownUrlSchemes
        settings.playbackRequiresUserGesture: false
        settings.fullScreenSupportEnabled: true

        onUrlChanged: hostController.handleUrlChanged(view.url)
        onNavigationRequested: function (request) {
            if (!hostController.allowNavigation(request.url, request.isMainFrame))
                request.reject();
        }
        onLoadingChanged: function (info) {
            hostController.handleLoadingChanged(info.status, info.isErrorPage, info.errorString, info.errorCode);
        }
        // The page's renderer ended: the controller tells the screen, which shows its crash page.
        onRenderProcessTerminated: function (terminationStatus, exitCode) {
            hostController.handleRenderProcessTerminated(terminationStatus, exitCode);
        }
        onFullScreenRequested: function (request) {
            request.accept();
            hostController.handleFullScreenChanged(request.toggleOn);
        }
        // A pop-up opens in a window of its own: the player page stays in this view.
        onNewWindowRequested: function (request) {
            root.openPopup(request);
        }
        onCertificateError: function (error) {
            if (hostController.acceptCertificate(error))
                error.acceptCertificate();
            else
                error.rejectCertificate();
        }
    }

    // A page's pop-up: a top-level window the user can close, sharing the host's profile (its
    // cookies and download handling) and its block list, but without the web channel or the injected
    // scripts, so nothing in it can post to the application.
    Component {
        id: popupWindow
        Window {
            id: popup
            readonly property alias view: popupView
            width: 960
            height: 600
            minimumWidth: 320
            minimumHeight: 240
            color: "#19222D"
            title: popupView.title
            visible: true
            onClosing: {
                if (root.openPopupWindow === popup)
                    root.openPopupWindow = null;
                hostController.handlePopupClosed();
                popup.destroy();
            }

            WebEngineView {
                id: popupView
                anchors.fill: parent
                backgroundColor: "#19222D"
                profile: hostController.profile
                settings.javascriptCanOpenWindows: false
                settings.unknownUrlSchemePolicy: WebEngineSettings.DisallowUnknownUrlSchemes
                onNavigationRequested: function (request) {
                    if (!hostController.allowNavigation(request.url, request.isMainFrame))
                        request.reject();
                }
                onNewWindowRequested: function (request) {
                    root.openPopup(request);
                }
                onWindowCloseRequested: popup.close()
                onCertificateError: function (error) {
                    if (hostController.acceptCertificate(error))
                        error.acceptCertificate();
                    else
                        error.rejectCertificate();
                }
            }
        }
    }

    // The one pop-up window open now (none: null). A new pop-up takes its place.
    property Window openPopupWindow: null

    function openPopup(request) {
        if (!hostController.allowPopup(request.requestedUrl, request.userInitiated))
            return;
        var previous = openPopupWindow;
        var popup = popupWindow.createObject(root);
        if (popup) {
            openPopupWindow = popup;
            request.openIn(popup.view);
        } else {
            hostController.handlePopupClosed();
        }
        if (previous)
            previous.close();
    }

    Connections {
        target: hostController
        function onLoadUrlRequested(url) {
            view.url = url;
        }
        function onLoadHtmlRequested(html, baseUrl) {
            view.loadHtml(html, baseUrl);
        }
        function onRunScriptRequested(id, script, applicationWorld) {
            view.runJavaScript(script, applicationWorld ? WebEngineScript.ApplicationWorld : WebEngineScript.MainWorld,
                               function (result) {
                                   hostController.handleScriptResult(id, result);
                               });
        }
        function onStopRequested() {
            view.stop();
        }
        function onGoBackRequested() {
            view.goBack();
        }
    }

    Connections {
        target: hostController.profile
        function onDownloadRequested(download) {
            hostController.handleDownloadRequested(download);
        }
    }

    // Scripts of the top document only: a frame of the page gets none of them.
    function documentScript(name, source, url, world) {
        var s = WebEngine.script();
        s.name = name;
        if (url)
            s.sourceUrl = url;
        else
            s.sourceCode = source;
        s.injectionPoint = WebEngineScript.DocumentCreation;
        s.worldId = world;
        s.runsOnSubFrames = false;
        return s;
    }

    Component.onCompleted: {
        view.userScripts.insert(documentScript("qwebchannel", "", "qrc:///qtwebchannel/qwebchannel.js",
                                               WebEngineScript.ApplicationWorld));
        view.userScripts.insert(documentScript("zyn-webview-relay", hostController.relayScript, "",
                                               WebEngineScript.ApplicationWorld));
        view.userScripts.insert(documentScript("zyn-webview-shim", hostController.shimScript, "",
                                               WebEngineScript.MainWorld));
        if (hostController.bridgeScript.length > 0)
            view.userScripts.insert(documentScript("zyn-fullscreen-bridge", hostController.bridgeScript, "",
                                                   WebEngineScript.ApplicationWorld));
        hostController._init();
    }
}
