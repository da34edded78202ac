import QtQuick
import Zyn

// A transient message at the bottom of its parent: shown for `duration` ms, a newer message
// replaces the one on screen. The root covers the parent (a Loader that fills the screen resizes
// its item), and only the bar at its bottom is drawn.
Item {
    id: host

    property int duration: 4000
    property string text

    function show(message, ms) {
        text = message
        timer.interval = ms !== undefined ? ms : duration
        timer.restart()
        visible = true
    }

    visible: false
    z: 1000
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Rectangle {
        id: bar
        objectName: "snackbarBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(label.implicitWidth + 32, host.width - 24)
        height: label.implicitHeight + 24
        radius: ZYNTheme.shapeSmall
        color: ZYNTheme.surfaceHighest

        AppText {
            id: label
            objectName: "snackbarText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, bar.width - 32)
            text: host.text
            wrapMode: Text.Wrap
        }
    }

    Timer {
        id: timer
        onTriggered: host.visible = false
    }
}
