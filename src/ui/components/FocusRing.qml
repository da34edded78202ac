import QtQuick
import Zyn

// The keyboard-focus border the controls share.
Rectangle {
    objectName: "focusRing"
    property bool shown: false
    property int duration: 100

    anchors.fill: parent
    color: "transparent"
    radius: ZYNTheme.shapeMedium
    border.width: 2
    border.color: shown ? ZYNTheme.onSurface : "transparent"
    Behavior on border.color { ColorAnimation { duration: duration } }
}
