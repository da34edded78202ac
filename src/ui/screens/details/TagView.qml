import QtQuick
import Zyn

// A flag of the title as a chip: the text in a rounded frame, the whole chip at half opacity.
Rectangle {
    property alias text: label.text

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 12
    radius: ZYNTheme.shapeSmall
    color: "transparent"
    border.width: 2
    border.color: ZYNTheme.onSurface
    opacity: 0.5

    AppText {
        id: label
        anchors.centerIn: parent
        textStyle: ZYNTheme.labelMedium
    }
}
