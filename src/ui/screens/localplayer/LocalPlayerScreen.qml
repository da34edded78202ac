import QtQuick
import QtQuick.Templates as T
import Zyn

// A downloaded file playing over the whole window, offline: the picture, and over it the title
// with back at the top and the controls at the bottom (play and pause, the time bar, the time,
// the audio and subtitle tracks when the file has a choice, the sound, full screen). The controls
// go while it plays and the pointer rests, and come back when it moves. A part left unfinished is
// offered to continue; a file that cannot be played says why and offers the system's player.
// Every rule lives in LocalPlayerViewModel; the screen lays out and forwards.
FocusScope {
    id: screen
    objectName: "localPlayerScreen"

    property var page
    property bool closed: false

    readonly property var params: page && page.params ? page.params : ({})

    // Made with the screen and gone with it.
    readonly property LocalPlayerViewModel viewModel: LocalPlayerViewModel {
        entryId: screen.params.entryId !== undefined ? screen.params.entryId : ""
        part: screen.params.part !== undefined ? screen.params.part : ({})
        window: screen.Window.window
    }
    readonly property LocalPlayerViewModel vm: viewModel.attached ? viewModel : null
    readonly property bool controlsShown: vm !== null && (vm.controlsVisible || vm.failed)
    readonly property color veil: Qt.rgba(0, 0, 0, 0.72)

    focus: true

    // The offer or the failure takes the keyboard while it shows; the screen otherwise.
    function reclaimFocus() {
        if (closed || !screen.visible)
            return
        if (vm && vm.offerShown)
            offer.focusResume()
        else if (failedPanel.visible && vm.canOpenExternally)
            failedPanel.focusButton()
        else
            screen.forceActiveFocus()
    }

    Component.onDestruction: {
        closed = true
        viewModel.dispose()
    }
    readonly property bool offerShown: vm !== null && vm.offerShown
    readonly property bool failedShown: vm !== null && vm.failed
    onOfferShownChanged: Qt.callLater(reclaimFocus)
    onFailedShownChanged: Qt.callLater(reclaimFocus)

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    VideoSurface {
        id: surface
        objectName: "videoSurface"
        anchors.fill: parent
        player: screen.vm ? screen.vm.engine : null
        Accessible.role: Accessible.Animation
        Accessible.name: "Видео"
    }

    // The picture: a click pauses or plays (once the double-click time has passed), a double click
    // toggles full screen, a move brings the controls back.
    MouseArea {
        id: pictureArea
        objectName: "pictureArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: screen.controlsShown ? Qt.ArrowCursor : Qt.BlankCursor
        onPositionChanged: if (screen.vm) screen.vm._pointerMoved()
        onClicked: clickTimer.restart()
        onDoubleClicked: {
            clickTimer.stop()
            if (screen.vm)
                screen.vm._toggleOsFullscreen()
        }
        Timer {
            id: clickTimer
            interval: Qt.styleHints.mouseDoubleClickInterval
            onTriggered: {
                if (screen.vm && screen.vm.trackPanel !== "")
                    screen.vm._toggleTrackPanel(screen.vm.trackPanel)
                else if (screen.vm)
                    screen.vm._togglePause()
            }
        }
    }

    // The seek sign, over the picture, letting the pointer through.
    AppIcon {
        objectName: "seekOverlay"
        anchors.centerIn: parent
        visible: screen.vm !== null && screen.vm.seekIcon !== ""
        name: screen.vm ? screen.vm.seekIcon : ""
        size: 64
        color: "white"
        style: Text.Outline
        styleColor: Qt.rgba(0, 0, 0, 0.35)
    }

    AppSpinner {
        objectName: "localPlayerSpinner"
        anchors.centerIn: parent
        size: 48
        waiting: screen.vm !== null && screen.vm.waiting
        // A file that opens at once shows none.
        delay: 500
    }

    // The title, with back.
    Item {
        id: topBar
        objectName: "localPlayerTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 88
        opacity: screen.controlsShown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: screen.veil }
                GradientStop { position: 1; color: "transparent" }
            }
        }
        AppIconButton {
            id: backButton
            objectName: "localPlayerBackButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.top: parent.top
            anchors.topMargin: 12
            iconName: "arrow_back"
            iconColor: "white"
            tooltip: "Назад"
            focusPolicy: Qt.NoFocus
            onClicked: if (screen.vm) screen.vm._leave()
        }
        Column {
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: backButton.verticalCenter
            spacing: 2

            AppText {
                objectName: "localPlayerTitle"
                width: parent.width
                text: screen.vm ? screen.vm.title : ""
                textStyle: ZYNTheme.titleMedium
                font.pixelSize: 18
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "localPlayerSubtitle"
                width: parent.width
                visible: text !== ""
                text: screen.vm ? screen.vm.subtitle : ""
                textStyle: ZYNTheme.bodySmall
                color: Qt.rgba(1, 1, 1, 0.7)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    // The controls.
    Item {
        id: bottomBar
        objectName: "localPlayerControls"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 112
        opacity: screen.controlsShown && screen.vm !== null && !screen.vm.failed ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: screen.veil }
            }
        }
        // Clicks on the bar stay on the bar.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onPositionChanged: if (screen.vm) screen.vm._pointerMoved()
        }

        // The time bar: a click or a drag seeks; while dragged it shows where it will go.
        Item {
            id: timeBar
            objectName: "timeBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.bottom: controlsRow.top
            anchors.bottomMargin: 6
            height: 20
            readonly property real duration: screen.vm ? screen.vm.durationMs : 0
            // Followed only while the controls show: a change of a hidden item still draws a
            // window frame between the video's own.
            readonly property real shown: !bottomBar.visible ? 0
                                        : seekArea.pressed ? seekArea.fraction
                                        : duration > 0 ? Math.min(1, screen.vm.positionMs / duration) : 0
            Accessible.role: Accessible.Slider
            Accessible.name: "Перемотка"
            Accessible.description: timeText.text

            Rectangle {
                id: track
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: seekArea.containsMouse || seekArea.pressed ? 6 : 4
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.28)

                Rectangle {
                    objectName: "timeBarFill"
                    width: parent.width * timeBar.shown
                    height: parent.height
                    radius: parent.radius
                    color: ZYNTheme.primary
                }
            }
            Rectangle {
                objectName: "timeBarHandle"
                visible: timeBar.duration > 0
                width: seekArea.containsMouse || seekArea.pressed ? 16 : 12
                height: width
                radius: width / 2
                x: track.width * timeBar.shown - width / 2
                anchors.verticalCenter: parent.verticalCenter
                color: ZYNTheme.primary
            }
            MouseArea {
                id: seekArea
                anchors.fill: parent
                anchors.topMargin: -6
                anchors.bottomMargin: -6
                hoverEnabled: true
                enabled: timeBar.duration > 0
                cursorShape: Qt.PointingHandCursor
                property real fraction: 0
                function follow(x) { fraction = Math.max(0, Math.min(1, x / width)) }
                onPressed: (mouse) => follow(mouse.x)
                onPositionChanged: (mouse) => {
                    if (pressed)
                        follow(mouse.x)
                    if (screen.vm)
                        screen.vm._pointerMoved()
                }
                onReleased: if (screen.vm) screen.vm._seekTo(Math.round(fraction * timeBar.duration))
            }
        }

        Item {
            id: controlsRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.bottomMargin: 12
            height: 48

            Row {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                AppIconButton {
                    objectName: "playPauseButton"
                    iconName: screen.vm && screen.vm.playing ? "pause" : "play_arrow"
                    iconSize: 32
                    iconColor: "white"
                    tooltip: screen.vm && screen.vm.playing ? "Пауза" : "Воспроизвести"
                    focusPolicy: Qt.NoFocus
                    onClicked: if (screen.vm) screen.vm._togglePause()
                }
                AppIconButton {
                    objectName: "muteButton"
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: screen.vm && screen.vm.player.muted ? "volume_off" : "volume_up"
                    iconColor: "white"
                    tooltip: screen.vm && screen.vm.player.muted ? "Включить звук" : "Выключить звук"
                    focusPolicy: Qt.NoFocus
                    onClicked: if (screen.vm) screen.vm.player.toggleMuted()
                }
                AppText {
                    id: timeText
                    objectName: "timeText"
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 8
                    text: screen.vm && bottomBar.visible ? screen.vm.positionText + " / " + screen.vm.durationText : ""
                    textStyle: ZYNTheme.labelLarge
                    color: "white"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                AppIconButton {
                    id: audioButton
                    objectName: "audioTrackButton"
                    visible: screen.vm !== null && screen.vm.audioTracks.length > 1
                    iconName: "audiotrack"
                    iconColor: screen.vm && screen.vm.trackPanel === "audio" ? ZYNTheme.primary : "white"
                    tooltip: "Звуковая дорожка"
                    focusPolicy: Qt.NoFocus
                    onClicked: if (screen.vm) screen.vm._toggleTrackPanel("audio")
                }
                AppIconButton {
                    id: subtitlesButton
                    objectName: "subtitlesButton"
                    visible: screen.vm !== null && screen.vm.subtitleTracks.length > 0
                    iconName: "subtitles"
                    iconColor: screen.vm && screen.vm.trackPanel === "subtitles" ? ZYNTheme.primary : "white"
                    tooltip: "Субтитры"
                    focusPolicy: Qt.NoFocus
                    onClicked: if (screen.vm) screen.vm._toggleTrackPanel("subtitles")
                }
                AppIconButton {
                    objectName: "fullscreenButton"
                    iconName: screen.vm && screen.vm.isOsFullscreen ? "fullscreen_exit" : "fullscreen"
                    iconColor: "white"
                    tooltip: screen.vm && screen.vm.isOsFullscreen ? "Выйти из полноэкранного режима" : "Во весь экран"
                    focusPolicy: Qt.NoFocus
                    onClicked: if (screen.vm) screen.vm._toggleOsFullscreen()
                }
            }
        }
    }

    // The open track list, over the controls at the right.
    Rectangle {
        id: trackPanel
        objectName: "trackPanel"
        readonly property string kind: screen.vm ? screen.vm.trackPanel : ""
        readonly property var tracks: !screen.vm ? [] : kind === "audio" ? screen.vm.audioTracks
                                                       : kind === "subtitles" ? screen.vm.subtitleTracks : []
        visible: kind !== "" && bottomBar.visible
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: bottomBar.top
        anchors.bottomMargin: -20
        width: Math.min(360, Math.max(240, panelColumn.implicitWidth + 16))
        height: panelColumn.implicitHeight + 16
        radius: ZYNTheme.shapeMedium
        color: Qt.rgba(0.08, 0.09, 0.11, 0.94)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1)
        Accessible.role: Accessible.List
        Accessible.name: kind === "audio" ? "Звуковая дорожка" : "Субтитры"
        onVisibleChanged: if (visible) Qt.callLater(() => { if (rows.count > 0) rows.itemAt(0).forceActiveFocus(Qt.TabFocusReason) })

        // Clicks inside stay inside.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onPositionChanged: if (screen.vm) screen.vm._pointerMoved()
        }

        Column {
            id: panelColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8

            AppText {
                width: parent.width
                leftPadding: 12
                topPadding: 6
                bottomPadding: 6
                text: trackPanel.kind === "audio" ? "Звуковая дорожка" : "Субтитры"
                textStyle: ZYNTheme.labelLarge
                color: Qt.rgba(1, 1, 1, 0.6)
            }
            Repeater {
                id: rows
                model: trackPanel.tracks
                delegate: T.AbstractButton {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "trackRow"
                    width: panelColumn.width
                    implicitWidth: label.implicitWidth + 56
                    height: 40
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    checkable: false
                    checked: modelData.selected === true
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.label
                    Accessible.checkable: true
                    Accessible.checked: checked
                    Accessible.onPressAction: row.clicked()
                    Keys.onReturnPressed: row.clicked()
                    Keys.onEnterPressed: row.clicked()
                    Keys.onDownPressed: if (index + 1 < rows.count) rows.itemAt(index + 1).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onUpPressed: if (index > 0) rows.itemAt(index - 1).forceActiveFocus(Qt.TabFocusReason)
                    onClicked: {
                        const vm = screen.vm
                        if (!vm)
                            return
                        const audio = trackPanel.kind === "audio"
                        const id = modelData.id
                        // Before the choice: it closes the list, and this row with it.
                        screen.reclaimFocus()
                        if (audio)
                            vm._setAudioTrack(id)
                        else
                            vm._setSubtitleTrack(id)
                    }
                    background: Rectangle {
                        radius: ZYNTheme.shapeSmall
                        color: row.down ? Qt.rgba(1, 1, 1, 0.16)
                             : (row.hovered || row.visualFocus) ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
                        FocusRing { shown: row.visualFocus }
                    }
                    contentItem: Item {
                        AppIcon {
                            id: mark
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            name: "check"
                            size: 20
                            color: ZYNTheme.primary
                            visible: row.checked
                        }
                        AppText {
                            id: label
                            anchors.left: parent.left
                            anchors.leftMargin: 40
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.label
                            textStyle: ZYNTheme.bodyMedium
                            color: "white"
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }

    ResumeOffer {
        id: offer
        anchors.fill: parent
        visible: screen.offerShown
        title: screen.vm ? screen.vm.title : ""
        detail: screen.vm ? screen.vm.offerDetail : ""
        progress: screen.vm ? screen.vm.offerProgress : 0
        resumeText: screen.vm ? screen.vm.resumeText : ""
        restartText: screen.vm ? screen.vm.restartText : ""
        onResume: {
            if (screen.vm)
                screen.vm._resume()
            screen.reclaimFocus()
        }
        onRestart: {
            if (screen.vm)
                screen.vm._restart()
            screen.reclaimFocus()
        }
    }

    // The file cannot be played: why, and the system's player for it. Back stays above it.
    PageCrashedPanel {
        id: failedPanel
        objectName: "playbackFailedPanel"
        anchors.fill: parent
        visible: screen.failedShown
        color: ZYNTheme.background
        glyph: 0xe04c
        title: "Не удалось воспроизвести файл"
        text: screen.vm ? screen.vm.failureText : ""
        details: screen.vm ? screen.vm.externalNote : ""
        buttonLabel: "Открыть во внешнем проигрывателе"
        buttonShown: screen.vm !== null && screen.vm.canOpenExternally
        onReloadClicked: if (screen.vm) screen.vm._openExternally()
    }
    // Back over the failure too.
    AppIconButton {
        objectName: "failureBackButton"
        visible: failedPanel.visible
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 12
        iconName: "arrow_back"
        tooltip: "Назад"
        focusPolicy: Qt.NoFocus
        onClicked: if (screen.vm) screen.vm._leave()
    }

    // The sound for a moment after it changed.
    VolumeIndicator {
        objectName: "volumeIndicator"
        z: 10
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 96
        player: screen.vm ? screen.vm.player : null
    }

    // The player's keys, over everything (the player's key filter closes it on Escape).
    ShortcutsOverlay {
        objectName: "shortcutsOverlay"
        anchors.fill: parent
        z: 900
        shown: screen.vm !== null && screen.vm.player.shortcutsShown
        title: "Клавиши плеера"
        rows: screen.vm ? screen.vm.shortcuts : []
        onCloseRequested: if (screen.vm) screen.vm.player.shortcutsShown = false
    }
}
