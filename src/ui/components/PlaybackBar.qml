import QtQuick
import Zyn

// How far a part has been watched: a thin track with the watched share in the accent colour.
// `progress` is 0..1 (values outside are held to it).
Rectangle {
    id: bar

    property real progress: 0

    implicitHeight: 4
    radius: height / 2
    color: Qt.rgba(1, 1, 1, 0.28)
    Accessible.ignored: true

    Rectangle {
        objectName: "playbackFill"
        width: bar.width * Math.max(0, Math.min(1, bar.progress))
        height: parent.height
        radius: parent.radius
        color: ZYNTheme.primary
    }
}
