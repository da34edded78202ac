import QtQuick
import Zyn

Item {
    width: parent ? parent.width : 0
    height: visible ? 17 : 0
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: ZYNTheme.divider
    }
}
