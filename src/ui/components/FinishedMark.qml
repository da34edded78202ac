import QtQuick
import Zyn

// A part or title watched to its end: a check in a disc of the accent colour.
Rectangle {
    id: mark

    property real size: 24

    width: size
    height: size
    radius: size / 2
    color: ZYNTheme.primary
    Accessible.ignored: true

    AppIcon {
        anchors.centerIn: parent
        name: "check"
        size: mark.size * 0.7
        color: ZYNTheme.onSurface
    }
}
