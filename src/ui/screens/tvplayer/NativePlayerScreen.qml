import QtQuick
import QtWebEngine
import Zyn
import Zyn.Web

// One live TV channel in the browser host (the stream page) over the whole window, under the
// player's own controls: the title with the programme on air, previous / pause / next, the time
// shift status, the guide strip at the right, the category's channels at the bottom, and the
// window's full screen. Every rule lives in NativePlayerViewModel; the screen lays out and forwards.
FocusScope {
    id: screen
    objectName: "nativePlayerScreen"

    property var page
    property bool closed: false

    readonly property var params: page && page.params ? page.params : ({})

    // Made with the screen and gone with it.
    readonly property NativePlayerViewModel viewModel: NativePlayerViewModel {
        url: screen.params.address !== undefined ? screen.params.address : ""
        categoryId: screen.params.categoryId
        channelId: screen.params.channelId
        channel: screen.params.channel
        window: screen.Window.window
    }
    readonly property NativePlayerViewModel vm: viewModel.attached ? viewModel : null

    readonly property bool fullscreen: vm !== null && vm.osFullscreen
    // The stream is lost or being loaded again: the status says so, time shift or not.
    readonly property bool signalTrouble: vm !== null && vm.signalState !== "ok"
    readonly property int bottomFree: vm !== null && vm.channelStripExpanded ? 140 : 48

    // Icon font code points of the player's symbols.
    readonly property var glyph: ({
        back: 0xe5c4, fullscreen: 0xe5d0, fullscreenExit: 0xe5d1, play: 0xe037, pause: 0xe034,
        previous: 0xe045, next: 0xe044, replay: 0xe042, tvOff: 0xe647, sync: 0xe627
    })

    focus: true

    // Not once the screen is being left: the screen under it has the keyboard back by then. A
    // failed stream's "Повторить" keeps it while it shows.
    function reclaimFocus() {
        if (closed || !screen.visible)
            return
        if (failedPanel.visible) {
            failedPanel.focusButton()
        } else {
            failedPanel.releaseFocus()
            screen.forceActiveFocus()
        }
    }

    Component.onDestruction: {
        closed = true
        viewModel.dispose()
    }
    Component.onCompleted: {
        syncHost()
        Qt.callLater(function () {
            if (!screen.closed && screen.vm)
                screen.vm._afterFirstFrame()
        })
    }

    Connections {
        target: screen.vm
        function onFocusRequested() { Qt.callLater(screen.reclaimFocus) }
        // In the application's script world of the stream page: it shares the page's video.
        function onScriptRequested(id, script) {
            if (screen.closed || !screen.host || !screen.host.view) {
                screen.vm._onScriptResult(id, undefined)
                return
            }
            screen.host.view.runJavaScript(script, WebEngineScript.ApplicationWorld, function (result) {
                if (!screen.closed && screen.vm)
                    screen.vm._onScriptResult(id, result)
            })
        }
    }

    // A tap that may still become a double tap: acted on once the double-tap time has passed.
    component TapArea: MouseArea {
        id: area
        property var onSingle: function () {}
        property var onDouble: function (x) {}
        property var onLong: function () {}
        property real lastX: 0
        Timer {
            id: singleTimer
            interval: Qt.styleHints.mouseDoubleClickInterval
            onTriggered: area.onSingle()
        }
        onClicked: (mouse) => { lastX = mouse.x; singleTimer.restart() }
        onDoubleClicked: (mouse) => { singleTimer.stop(); area.onDouble(mouse.x) }
        onPressAndHold: { singleTimer.stop(); area.onLong() }
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    // 1. The browser host. One host serves every channel: it carries the channel's identity and
    // loads each new address. A fresh engine view per channel left a renderer process behind at
    // every switch (Qt 6.4), so the engine grew with the switches; reusing the view keeps it flat.
    // Made here rather than by a Repeater: a released delegate loses its QML context at once while
    // its page may still be navigating, which the engine's view does not survive.
    property DesktopWebViewItem host: null
    Item {
        id: hostLayer
        anchors.fill: parent
    }
    Component {
        id: hostComponent
        DesktopWebViewItem {
            id: hostItem
            objectName: "tvHost"
            property string identity
            anchors.fill: parent
            blockList: []
            injectFullscreenBridge: false
            // The sound the player keeps, on the stream's video.
            volume: screen.vm ? screen.vm.player.volume : 1
            muted: screen.vm ? screen.vm.player.muted : false
            // The host follows the address of the channel it carries.
            Binding {
                target: hostItem
                property: "url"
                when: screen.vm !== null && !screen.closed && hostItem.identity === screen.vm.hostIdentity
                value: screen.vm ? screen.vm.currentUrl : ""
                restoreMode: Binding.RestoreNone
            }
            onControllerReady: function (controller) {
                if (screen.vm && !screen.closed && hostItem.identity === screen.vm.hostIdentity)
                    screen.vm._onWebViewReady(controller)
                screen.reclaimFocus()
            }
        }
    }
    // The host once the first address is built; later it takes each new channel's identity.
    function syncHost() {
        if (closed || !vm || vm.currentUrl === "")
            return
        if (host && host.identity === vm.hostIdentity)
            return
        if (host) {
            host.identity = vm.hostIdentity
            return
        }
        host = hostComponent.createObject(hostLayer, { identity: vm.hostIdentity, url: vm.currentUrl })
    }
    Connections {
        target: screen.vm
        function onChanged() { screen.syncHost() }
    }
    readonly property string address: vm ? vm.currentUrl : ""
    onAddressChanged: holdLayout()

    // From a new address until its page has loaded, the guide and the strips keep their layout and
    // do not animate: the engine runs the navigation's steps on this thread, and every frame or row
    // built meanwhile delays the page. A user's own toggle ends the hold at once.
    property bool settling: false
    function holdLayout() {
        settling = true
        settleCap.restart()
    }
    function releaseLayout() {
        settleCap.stop()
        settling = false
    }
    Timer {
        id: settleCap
        interval: 1500
        onTriggered: screen.settling = false
    }
    Connections {
        target: screen.host ? screen.host.view : null
        function onLoadingChanged() {
            if (!screen.host.view.loading)
                screen.releaseLayout()
        }
    }

    // The page's renderer ended: the crash page over the host and the controls (back stays above).
    PageCrashedPanel {
        objectName: "pageCrashedPanel"
        anchors.fill: parent
        z: 10
        visible: screen.host !== null && screen.host.controller.crashed && !failedPanel.visible
        onReloadClicked: {
            screen.host.controller.reload()
            screen.reclaimFocus()
        }
    }

    // The stream failed and the attempts did not bring it back: what happened, and "Повторить".
    // Over the video, the controls and the guide; the channel strip and back stay usable.
    PageCrashedPanel {
        id: failedPanel
        objectName: "streamFailedPanel"
        anchors.fill: parent
        anchors.bottomMargin: screen.vm !== null && !screen.fullscreen && screen.vm.channelCount > 0
                              ? screen.bottomFree : 0
        z: 10
        visible: screen.vm !== null && screen.vm.streamFailed
        onVisibleChanged: Qt.callLater(screen.reclaimFocus)
        glyph: screen.glyph.tvOff
        title: "Не удалось показать канал"
        text: screen.vm ? screen.vm.failureText : ""
        details: "Приложение продолжает переподключаться само."
        buttonLabel: "Повторить"
        onReloadClicked: {
            screen.vm._retry()
            screen.reclaimFocus()
        }
    }

    // 2. Outside full screen while the controls are away (the strips, above it, take their own taps):
    // taps over the video.
    TapArea {
        objectName: "videoTapLayer"
        anchors.fill: parent
        visible: screen.vm !== null && !screen.fullscreen && !screen.vm.controlsVisible
        onSingle: function () { screen.vm._showControls() }
        onDouble: function (x) { screen.vm._onDoubleTapAt(x, width) }
        onLong: function () { screen.vm._goLive() }
    }

    // 3. In full screen: taps over the video, the top band and the exit button.
    Item {
        anchors.fill: parent
        visible: screen.fullscreen

        TapArea {
            objectName: "fullscreenTapLayer"
            anchors.fill: parent
            onSingle: function () { screen.vm._showFsExitHint() }
            onDouble: function (x) { screen.vm._onDoubleTapAt(x, width) }
            onLong: function () { screen.vm._goLive() }
        }
        MouseArea {
            objectName: "fullscreenTopBand"
            width: parent.width
            height: 72
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
            onEntered: screen.vm._showFsExitHint()
        }
        TvRoundButton {
            objectName: "exitFullscreenButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            visible: screen.vm !== null && screen.vm.exitHintVisible
            codepoint: screen.glyph.fullscreenExit
            tooltip: "Выйти из полноэкранного режима (Esc)"
            onClicked: screen.vm._exitOsFullscreen()
        }
    }

    // 5. The control layer.
    Item {
        id: controls
        objectName: "controlLayer"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.bottomMargin: screen.bottomFree
        visible: screen.vm !== null && !screen.fullscreen && screen.vm.controlsVisible
        // Where the centre buttons begin (the spinner sits above them).
        readonly property real centreTop: centreColumn.y

        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.4)
        }
        TapArea {
            anchors.fill: parent
            onSingle: function () { screen.vm._hideControls() }
            onDouble: function (x) { screen.vm._onDoubleTapAt(x, screen.width) }
        }

        AppText {
            id: titleText
            objectName: "tvTitle"
            anchors.top: parent.top
            anchors.topMargin: 18
            anchors.left: parent.left
            anchors.leftMargin: 76
            anchors.right: parent.right
            anchors.rightMargin: fullscreenButton.anchors.rightMargin + fullscreenButton.width + 20
            text: screen.vm ? screen.vm.title : ""
            textStyle: ZYNTheme.titleMedium
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: "white"
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.5)
        }

        Column {
            id: centreColumn
            objectName: "centreColumn"
            anchors.verticalCenter: parent.verticalCenter
            // Centred, unless the guide would cover its end: then in the middle of what it leaves.
            readonly property real free: parent.width - (guide.visible ? guide.width : 0)
            readonly property real centred: (parent.width - width) / 2
            x: centred + width + 16 <= free ? centred : Math.max(0, (free - width) / 2)
            spacing: 18

            Item {
                objectName: "centreRow"
                width: row.width
                height: row.height
                anchors.horizontalCenter: parent.horizontalCenter
                // Taps between the buttons do nothing.
                MouseArea { anchors.fill: parent }
                Row {
                    id: row
                    spacing: 32
                    TvRoundButton {
                        objectName: "prevChannelButton"
                        visible: screen.vm !== null && screen.vm.channelCount >= 2
                        anchors.verticalCenter: parent.verticalCenter
                        diameter: 56
                        iconSize: 32
                        codepoint: screen.glyph.previous
                        tooltip: "Предыдущий канал"
                        onClicked: screen.vm._prevChannel()
                    }
                    TvRoundButton {
                        objectName: "playPauseButton"
                        anchors.verticalCenter: parent.verticalCenter
                        diameter: 76
                        iconSize: 44
                        codepoint: screen.vm && screen.vm.paused ? screen.glyph.play : screen.glyph.pause
                        tooltip: screen.vm && screen.vm.paused ? "Продолжить" : "Пауза"
                        onClicked: screen.vm._togglePause()
                    }
                    TvRoundButton {
                        objectName: "nextChannelButton"
                        visible: screen.vm !== null && screen.vm.channelCount >= 2
                        anchors.verticalCenter: parent.verticalCenter
                        diameter: 56
                        iconSize: 32
                        codepoint: screen.glyph.next
                        tooltip: "Следующий канал"
                        onClicked: screen.vm._nextChannel()
                    }
                }
            }

            // The time shift status and the signal; a tap goes live (and loads the stream again).
            Rectangle {
                objectName: "statusLine"
                visible: screen.vm !== null && (screen.vm.timeshift || screen.signalTrouble)
                Accessible.role: Accessible.Button
                Accessible.name: statusLabel.text
                Accessible.description: "В прямой эфир"
                Accessible.onPressAction: screen.vm._goLive()
                anchors.horizontalCenter: parent.horizontalCenter
                width: statusRow.width + 28
                height: 32
                radius: 16
                color: statusArea.containsMouse ? Qt.rgba(0, 0, 0, 0.7) : Qt.rgba(0, 0, 0, 0.5)
                Row {
                    id: statusRow
                    anchors.centerIn: parent
                    spacing: 8
                    Rectangle {
                        objectName: "statusDot"
                        width: 8
                        height: 8
                        radius: 4
                        anchors.verticalCenter: parent.verticalCenter
                        color: screen.vm && screen.vm.statusAway ? "#F44336" : "#4CAF50"
                    }
                    AppText {
                        id: statusLabel
                        objectName: "statusText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: screen.vm ? screen.vm.statusText : ""
                        textStyle: ZYNTheme.labelLarge
                        color: "white"
                    }
                }
                MouseArea {
                    id: statusArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: screen.vm._goLive()
                }
            }
        }
    }

    // 4. The jump sign, over the control layer's veil: the seconds jumped inside a circling arrow,
    // letting the pointer through. With the controls it stands above their centre row, clear of the
    // buttons and the status.
    Item {
        id: jumpSign
        objectName: "jumpSign"
        readonly property bool back: screen.vm !== null && screen.vm.jumpSign === "back"
        visible: screen.vm !== null && screen.vm.jumpSign !== ""
        width: 96
        height: 96
        x: controls.visible ? centreColumn.x + (centreColumn.width - width) / 2 : (screen.width - width) / 2
        y: controls.visible ? Math.max(0, centreColumn.y - height - 12) : (screen.height - height) / 2
        AppIcon {
            id: jumpArrow
            anchors.centerIn: parent
            text: String.fromCodePoint(screen.glyph.replay)
            size: 96
            color: "white"
            style: Text.Outline
            styleColor: Qt.rgba(0, 0, 0, 0.35)
            // Forward: the same arrow, turning the other way.
            transform: Scale {
                origin.x: jumpArrow.width / 2
                xScale: jumpSign.back ? 1 : -1
            }
        }
        AppText {
            objectName: "jumpStep"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 4
            text: screen.vm ? String(screen.vm.jumpStep) : ""
            font.pixelSize: 20
            font.weight: Font.Bold
            color: "white"
            style: Text.Outline
            styleColor: Qt.rgba(0, 0, 0, 0.35)
        }
    }

    // The signal notice over the video while the controls are away (or in full screen); the
    // pointer passes through to the tap layers.
    Rectangle {
        id: signalNotice
        objectName: "signalNotice"
        visible: screen.signalTrouble && !controls.visible
        anchors.horizontalCenter: parent.horizontalCenter
        y: spinner.visible ? spinner.y + spinner.height + 16 : (parent.height - height) / 2
        width: noticeRow.width + 40
        height: 52
        radius: 26
        color: Qt.rgba(0, 0, 0, 0.6)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
        Accessible.role: Accessible.StaticText
        Accessible.name: noticeText.text
        Row {
            id: noticeRow
            anchors.centerIn: parent
            spacing: 12
            AppIcon {
                objectName: "signalNoticeIcon"
                anchors.verticalCenter: parent.verticalCenter
                text: String.fromCodePoint(screen.vm && screen.vm.signalState === "reconnecting"
                                           ? screen.glyph.sync : screen.glyph.tvOff)
                size: 24
                color: "#F44336"
            }
            AppText {
                id: noticeText
                objectName: "signalNoticeText"
                anchors.verticalCenter: parent.verticalCenter
                text: screen.vm ? screen.vm.statusText : ""
                textStyle: ZYNTheme.titleMedium
                font.pixelSize: 18
                color: "white"
            }
        }
    }

    // Until the stream plays (and while it reconnects): above the centre buttons with the controls,
    // else in the middle (over the signal notice); over the guide where a narrow window has the guide
    // in the middle. It lets the pointer through.
    AppSpinner {
        id: spinner
        objectName: "tvSpinner"
        z: 1
        anchors.horizontalCenter: parent.horizontalCenter
        size: 48
        waiting: screen.vm !== null && screen.vm.waiting
        // A stream that starts at once (a switch, a shift) shows none.
        delay: 500
        y: controls.visible ? controls.centreTop - 24 - height
                            : (parent.height - height - (signalNotice.visible ? signalNotice.height + 16 : 0)) / 2
    }

    // 6. The guide strip.
    EpgSideStrip {
        id: guide
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.bottomMargin: screen.bottomFree
        visible: screen.vm !== null && !screen.fullscreen
        animated: !screen.settling
        canRewind: screen.vm !== null && screen.vm.timeshift
        keyIndex: screen.vm ? screen.vm.guideKeyIndex : -1
        formatSpan: function (start, stop) { return screen.vm ? screen.vm.programSpan(start, stop) : "" }
        onToggled: {
            screen.releaseLayout()
            screen.vm._toggleGuide()
        }
        onProgramSelected: (index) => screen.vm._setOffsetToProgramAt(index)
        onScrollStarted: screen.vm._lockControls()
        onScrollEnded: screen.vm._unlockControls()
    }

    // What the guide shows follows the view model outside a page's load.
    Binding {
        target: guide
        property: "isOpen"
        value: screen.vm !== null && screen.vm.guideOpen
        when: !screen.settling
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: guide
        property: "programs"
        value: screen.vm ? screen.vm.programs : []
        when: !screen.settling
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: guide
        property: "futureStartIndex"
        value: screen.vm ? screen.vm.futureStartIndex : 0
        when: !screen.settling
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: guide
        property: "selectedProgramIndex"
        value: screen.vm ? screen.vm.selectedProgramIndex : -1
        when: !screen.settling
        restoreMode: Binding.RestoreNone
    }

    // 7. The channel strip.
    TvChannelStrip {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.vm !== null && !screen.fullscreen && screen.vm.channelCount > 0
        channels: screen.vm ? screen.vm.channels : []
        cursor: screen.vm ? screen.vm.cursor : 0
        expanded: screen.vm !== null && screen.vm.channelStripExpanded
        keyIndex: screen.vm ? screen.vm.stripKeyIndex : -1
        animated: !screen.settling
        onToggled: {
            screen.releaseLayout()
            screen.vm._toggleChannelStrip()
        }
        onOpened: {
            screen.releaseLayout()
            screen.vm._setChannelStripExpanded(true)
        }
        onClosed: screen.vm._setChannelStripExpanded(false)
        onChosen: (index) => {
            screen.vm._chooseChannel(index)
            Qt.callLater(screen.reclaimFocus)
        }
    }

    // The sound for a moment after it changed, under the title.
    VolumeIndicator {
        objectName: "volumeIndicator"
        z: 12
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 80
        player: screen.vm ? screen.vm.player : null
    }

    // The player's keys, over everything (the player's key filter closes it on Escape).
    ShortcutsOverlay {
        objectName: "shortcutsOverlay"
        anchors.fill: parent
        z: 900
        shown: screen.vm !== null && screen.vm.player.shortcutsShown
        title: "Клавиши ТВ-плеера"
        rows: screen.vm ? screen.vm.shortcuts : []
        onCloseRequested: if (screen.vm) screen.vm.player.shortcutsShown = false
    }

    // 8. Back and full screen.
    TvRoundButton {
        objectName: "tvBackButton"
        z: 11
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        visible: !screen.fullscreen
        codepoint: screen.glyph.back
        tooltip: "Назад"
        onClicked: screen.vm._leave()
    }
    TvRoundButton {
        id: fullscreenButton
        objectName: "fullscreenButton"
        anchors.right: parent.right
        anchors.rightMargin: guide.isOpen ? 328 : 56
        anchors.top: parent.top
        anchors.topMargin: 16
        visible: !screen.fullscreen
        codepoint: screen.glyph.fullscreen
        tooltip: "Во весь экран (F11)"
        onClicked: screen.vm._toggleOsFullscreen()
    }
}
