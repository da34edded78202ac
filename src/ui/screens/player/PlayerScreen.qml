import QtQuick
import Zyn
import Zyn.Web
import QtWebEngine

// One title playing in the browser host over the whole window: a thin bar on top (back and the
// title) outside full screen, the page under it with the seek overlay, and in advertisement mode a
// line under the page. A part left unfinished is offered to continue over the page. Every rule
// lives in PlayerViewModel; the screen lays out, forwards the host's events and runs the scripts
// the view model asks for.
FocusScope {
    id: screen
    objectName: "playerScreen"

    property var page
    property bool closed: false

    // Made with the screen and gone with it.
    readonly property PlayerViewModel viewModel: PlayerViewModel {
        url: screen.page && screen.page.params && screen.page.params.address !== undefined
             ? screen.page.params.address : ""
        part: screen.page && screen.page.params && screen.page.params.part !== undefined
              ? screen.page.params.part : ({})
        window: screen.Window.window
    }
    readonly property PlayerViewModel vm: viewModel.attached ? viewModel : null
    readonly property bool barShown: vm !== null && !vm.isOsFullscreen
    readonly property bool offerShown: vm !== null && vm.offerShown
    // The offer takes the keyboard while it shows, the page once it has been answered.
    onOfferShownChanged: Qt.callLater(focusPage)

    // A transient notice at the bottom of the screen.
    function notify(text, ms) {
        snackbarHost.active = true
        snackbarHost.item.show(text, ms)
    }
    // Keys the view model leaves alone go to the page (to the offer while it shows); not once
    // the screen is being left (the page may report ready after that), as the screen under it has
    // the keyboard back by then.
    function focusPage() {
        if (closed || !screen.visible)
            return
        if (screen.offerShown)
            offer.focusResume()
        else if (crashedPanel.visible)
            crashedPanel.focusButton()
        else if (failedPanel.visible)
            failedPanel.focusButton()
        else if (host.view)
            host.view.forceActiveFocus()
    }
    // The page is loaded again; the keys go back to it.
    function retry() {
        if (screen.vm)
            screen.vm._retry()
        focusPage()
    }

    onActiveFocusChanged: if (activeFocus) Qt.callLater(focusPage)
    Component.onDestruction: {
        closed = true
        viewModel.dispose()
    }

    Connections {
        target: screen.vm
        function onScriptRequested(id, script) {
            if (screen.closed)
                return
            // In the application's script world, where the injected interface lives: the page's
            // script can neither redefine it nor answer in its place.
            host.view.runJavaScript(script, WebEngineScript.ApplicationWorld, function (result) {
                if (!screen.closed && screen.vm)
                    screen.vm._onScriptResult(id, result)
            })
        }
        function onSnackbarRequested(text, ms) { screen.notify(text, ms) }
    }
    // The page's view takes the keyboard as its page loads: while the offer or a failure shows, it
    // goes back.
    Connections {
        target: host.view
        ignoreUnknownSignals: true
        function onActiveFocusChanged() {
            if (host.view.activeFocus && (screen.offerShown || crashedPanel.visible || failedPanel.visible))
                Qt.callLater(screen.focusPage)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Rectangle {
        id: topBar
        objectName: "playerTopBar"
        visible: screen.barShown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? 56 : 0
        color: Qt.rgba(0, 0, 0, 0.6)

        AppIconButton {
            id: backButton
            objectName: "playerBackButton"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            iconColor: "white"
            tooltip: "Назад"
            // The page keeps the keys: the button acts on a click only.
            focusPolicy: Qt.NoFocus
            onClicked: if (screen.vm) screen.vm._leave()
        }
        Text {
            objectName: "playerTitle"
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: nextButton.visible ? nextButton.left : parent.right
            anchors.rightMargin: nextButton.visible ? 8 : 16
            anchors.verticalCenter: parent.verticalCenter
            text: screen.vm ? screen.vm.title : ""
            color: "white"
            font.family: ZYNTheme.fontFor(ZYNTheme.titleMedium.font, text).family
            font.pixelSize: 16
            font.weight: Font.Medium
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        // Played from the playlist: on to the entry after this one.
        AppIconButton {
            id: nextButton
            objectName: "playerNextButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: screen.vm !== null && screen.vm.hasNext
            iconName: "skip_next"
            iconColor: "white"
            tooltip: "Следующее в плейлисте"
            Accessible.role: Accessible.Button
            // The page keeps the keys: the button acts on a click only.
            focusPolicy: Qt.NoFocus
            onClicked: if (screen.vm) screen.vm._next()
        }
    }

    DesktopWebViewItem {
        id: host
        objectName: "playerHost"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: adLine.visible ? adLine.top : parent.bottom
        url: screen.vm ? screen.vm.hostUrl : ""
        blockList: screen.vm ? screen.vm.blockList : []
        injectFullscreenBridge: true
        // The sound the player keeps, on the page's video.
        volume: screen.vm ? screen.vm.player.volume : 1
        muted: screen.vm ? screen.vm.player.muted : false
        onControllerReady: function (controller) {
            if (screen.vm)
                screen.vm._onControllerReady(controller)
            screen.focusPage()
        }
        onHtmlFullscreenChanged: function (value) {
            if (screen.vm)
                screen.vm._onHtmlFullscreenChanged(value)
        }
        onDownloadOffer: function (event) {
            if (screen.vm)
                screen.vm._onDownloadOffer({ uri: event.uri, cookies: event.cookies,
                                             suggestedFileName: event.suggestedFileName })
        }
    }

    PageCrashedPanel {
        id: crashedPanel
        objectName: "pageCrashedPanel"
        anchors.fill: host
        visible: host.controller.crashed
        onVisibleChanged: if (visible) Qt.callLater(screen.focusPage)
        onReloadClicked: screen.retry()
    }

    // The page did not load (no connection, an error answer): what happened, and a way to load it
    // again.
    PageCrashedPanel {
        id: failedPanel
        objectName: "pageLoadFailedPanel"
        anchors.fill: host
        visible: host.controller.loadFailed && !host.controller.crashed
        onVisibleChanged: if (visible) Qt.callLater(screen.focusPage)
        glyph: 0xe2c1
        title: "Не удалось загрузить страницу с видео"
        text: host.controller.loadFailureText
        details: "Проверьте подключение к интернету и попробуйте ещё раз."
        buttonLabel: "Повторить"
        onReloadClicked: screen.retry()
    }

    // Until the page's video plays: over the page, letting the pointer through.
    AppSpinner {
        objectName: "playerSpinner"
        anchors.centerIn: host
        size: 48
        waiting: screen.vm !== null && screen.vm.waiting
        // A page that starts at once shows none.
        delay: 500
    }

    // The seek overlay: over the page, letting the pointer through.
    AppIcon {
        objectName: "seekOverlay"
        anchors.centerIn: host
        visible: screen.vm !== null && screen.vm.seekIcon !== ""
        name: screen.vm ? screen.vm.seekIcon : ""
        size: 64
        color: "white"
        style: Text.Outline
        styleColor: Qt.rgba(0, 0, 0, 0.35)
    }

    // The offer to continue where the part was left: over the page, which takes no pointer
    // meanwhile (its video is held paused).
    ResumeOffer {
        id: offer
        anchors.fill: host
        visible: screen.offerShown
        title: screen.vm ? screen.vm.offerTitle : ""
        detail: screen.vm ? screen.vm.offerDetail : ""
        progress: screen.vm ? screen.vm.offerProgress : 0
        resumeText: screen.vm ? screen.vm.resumeText : ""
        restartText: screen.vm ? screen.vm.restartText : ""
        onResume: if (screen.vm) screen.vm._resume()
        onRestart: if (screen.vm) screen.vm._restart()
    }

    // The sound for a moment after it changed.
    VolumeIndicator {
        objectName: "volumeIndicator"
        anchors.horizontalCenter: host.horizontalCenter
        anchors.top: host.top
        anchors.topMargin: 24
        player: screen.vm ? screen.vm.player : null
    }

    // The player's keys, over everything; the keyboard stays with the page (the player's key
    // filter closes it on Escape).
    ShortcutsOverlay {
        objectName: "shortcutsOverlay"
        anchors.fill: parent
        z: 900
        shown: screen.vm !== null && screen.vm.player.shortcutsShown
        title: "Клавиши плеера"
        rows: screen.vm ? screen.vm.shortcuts : []
        note: "Пока курсор стоит в поле ввода на странице (поиск, комментарий), клавиши, кроме Esc, достаются странице."
        onCloseRequested: if (screen.vm) screen.vm.player.shortcutsShown = false
    }

    Item {
        id: adLine
        visible: screen.vm !== null && screen.vm.isAd && screen.barShown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visible ? adText.implicitHeight + 24 : 0

        AppText {
            id: adText
            objectName: "adCountdown"
            anchors.centerIn: parent
            text: screen.vm ? screen.vm.adCountdownText : ""
            color: Qt.rgba(1, 1, 1, 0.7)
        }
    }

    Loader {
        id: snackbarHost
        anchors.fill: parent
        z: 1000
        active: false
        source: "../../components/AppSnackbar.qml"
        onLoaded: item.objectName = "snackbar"
    }
}
