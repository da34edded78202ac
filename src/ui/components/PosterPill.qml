import QtQuick
import Zyn

// A badge on a poster: 38 high, fully rounded, 12 of padding at each side.
Rectangle {
    property alias text: label.text

    width: label.implicitWidth + 24
    height: 38
    radius: 19
    color: ZYNTheme.surface
    border.width: 1
    border.color: ZYNTheme.onSurface

    AppText {
        id: label
        anchors.centerIn: parent
        textStyle: ZYNTheme.labelMedium
    }
}
