import QtQuick
import Zyn

// A transient message at the bottom of its parent: shown for `duration` ms, a newer message
// replaces the one on screen.
Rectangle {
    id: bar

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
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 24
    width: Math.min(label.implicitWidth + 32, (parent ? parent.width : 400) - 24)
    height: label.implicitHeight + 24
    radius: ZYNTheme.shapeSmall
    color: ZYNTheme.surfaceHighest
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    AppText {
        id: label
        objectName: "snackbarText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, bar.width - 32)
        text: bar.text
        wrapMode: Text.Wrap
    }

    Timer {
        id: timer
        onTriggered: bar.visible = false
    }
}
