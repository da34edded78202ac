import QtQuick
import Zyn

// A thin line between the screen's groups, with some air around it.
Item {
    width: parent ? parent.width : 0
    height: 17
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: ZYNTheme.divider
    }
}
