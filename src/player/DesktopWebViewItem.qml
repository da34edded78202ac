// The embedded browser host: the engine's view driven by a DesktopWebView controller, which holds
// every rule. This item only forwards the view's events and carries out the controller's requests.
import QtQuick
import QtQuick.Controls
import QtWebEngine
import QtWebChannel

Item {
    id: root

    required property QtObject controller
    readonly property alias view: view

    Rectangle {
        anchors.fill: parent
        color: "#19222D"
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: !root.controller.initialized
        visible: running
        palette.dark: "#FC2A30"
    }

    // The only object pages can reach: the target of window.chrome.webview.postMessage.
    QtObject {
        id: messageSink
        WebChannel.id: "zynHost"
        function postMessage(message) {
            root.controller.handleWebMessage(message);
        }
    }

    WebChannel {
        id: channel
        registeredObjects: [messageSink]
    }

    WebEngineView {
        id: view
        anchors.fill: parent
        visible: root.controller.initialized
        backgroundColor: "#19222D"
        profile: root.controller.profile
        webChannel: channel
        settings.javascriptCanOpenWindows: true
        settings.playbackRequiresUserGesture: false
        settings.fullScreenSupportEnabled: true

        onUrlChanged: root.controller.handleUrlChanged(view.url)
        onNavigationRequested: function (request) {
            if (!root.controller.allowNavigation(request.url, request.isMainFrame))
                request.reject();
        }
        onLoadingChanged: function (info) {
            root.controller.handleLoadingChanged(info.status, info.isErrorPage, info.errorString, info.errorCode);
        }
        onFullScreenRequested: function (request) {
            request.accept();
            root.controller.handleFullScreenChanged(request.toggleOn);
        }
        // Pop-ups are allowed; they open in this view, where the block list applies to them.
        onNewWindowRequested: function (request) {
            request.openIn(view);
        }
        onCertificateError: function (error) {
            if (root.controller.acceptCertificate(error))
                error.acceptCertificate();
            else
                error.rejectCertificate();
        }
    }

    Connections {
        target: root.controller
        function onLoadUrlRequested(url) {
            view.url = url;
        }
        function onLoadHtmlRequested(html, baseUrl) {
            view.loadHtml(html, baseUrl);
        }
        function onRunScriptRequested(id, script) {
            view.runJavaScript(script, function (result) {
                root.controller.handleScriptResult(id, result);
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
        target: root.controller.profile
        function onDownloadRequested(download) {
            root.controller.handleDownloadRequested(download);
        }
    }

    function documentScript(name, source, url) {
        var s = WebEngine.script();
        s.name = name;
        if (url)
            s.sourceUrl = url;
        else
            s.sourceCode = source;
        s.injectionPoint = WebEngineScript.DocumentCreation;
        s.worldId = WebEngineScript.MainWorld;
        return s;
    }

    Component.onCompleted: {
        view.userScripts.insert(documentScript("qwebchannel", "", "qrc:///qtwebchannel/qwebchannel.js"));
        view.userScripts.insert(documentScript("zyn-webview-shim", root.controller.shimScript, ""));
        if (root.controller.bridgeScript.length > 0)
            view.userScripts.insert(documentScript("zyn-fullscreen-bridge", root.controller.bridgeScript, ""));
        root.controller._init();
    }
}
