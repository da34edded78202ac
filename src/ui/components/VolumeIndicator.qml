import QtQuick
import Zyn

// The player's sound for a moment after it changed (a key, the desktop): an icon, a bar of the
// level and its percent, or "Без звука" while muted. It fades out a second later and lets the
// pointer through to the video.
Item {
    id: indicator

    // The player's window (PlayerViewModel.player, NativePlayerViewModel.player): its sound, and
    // its audioTold signal that shows the indicator.
    property PlayerWindow player: null
    // How long it stays before it fades.
    property int showMs: 1000

    readonly property int level: player ? player.volumePercent : 100
    readonly property bool muted: player ? player.muted : false
    readonly property string label: muted ? "Без звука" : level + " %"
    property bool shown: false

    function show() {
        shown = true
        hideTimer.restart()
    }

    implicitWidth: pill.width
    implicitHeight: pill.height
    width: implicitWidth
    height: implicitHeight
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity {
        NumberAnimation { duration: indicator.shown ? 80 : 350; easing.type: Easing.OutCubic }
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: muted ? "Звук выключен" : "Громкость " + level + " %"

    Timer {
        id: hideTimer
        interval: indicator.showMs
        onTriggered: indicator.shown = false
    }
    Connections {
        target: indicator.player
        function onAudioTold() { indicator.show() }
    }

    Rectangle {
        id: pill
        width: row.width + 36
        height: 48
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.72)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 12

            AppIcon {
                objectName: "volumeIcon"
                anchors.verticalCenter: parent.verticalCenter
                // volume_off, volume_mute, volume_down, volume_up
                text: String.fromCodePoint(indicator.muted ? 0xe04f
                                           : indicator.level === 0 ? 0xe04e
                                           : indicator.level < 50 ? 0xe04d : 0xe050)
                size: 24
                color: indicator.muted ? Qt.rgba(1, 1, 1, 0.6) : "white"
            }
            Rectangle {
                objectName: "volumeTrack"
                anchors.verticalCenter: parent.verticalCenter
                width: 120
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.22)

                Rectangle {
                    objectName: "volumeBar"
                    width: parent.width * indicator.level / 100
                    height: parent.height
                    radius: 2
                    color: indicator.muted ? Qt.rgba(1, 1, 1, 0.45) : ZYNTheme.primary
                }
            }
            AppText {
                objectName: "volumeText"
                anchors.verticalCenter: parent.verticalCenter
                // Room for "100 %", so the pill keeps its width as the level moves.
                width: Math.max(implicitWidth, levelMetrics.advanceWidth)
                horizontalAlignment: Text.AlignRight
                text: indicator.label
                textStyle: ZYNTheme.labelLarge
                color: "white"

                TextMetrics {
                    id: levelMetrics
                    font: ZYNTheme.fontFor(ZYNTheme.labelLarge.font, "100 %")
                    text: "100 %"
                }
            }
        }
    }
}
