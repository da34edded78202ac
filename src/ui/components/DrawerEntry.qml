import QtQuick
import QtQuick.Templates as T
import Zyn

// One row of the drawer: icon and label; the current destination on the highest surface.
T.AbstractButton {
    id: entry

    property string label
    property string iconName
    property bool selected: false

    x: 12
    width: parent ? parent.width - 24 : implicitWidth
    implicitHeight: 52
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Keys.onReturnPressed: entry.clicked()
    Keys.onEnterPressed: entry.clicked()
    Accessible.onPressAction: if (entry.enabled) entry.clicked()
    Accessible.name: label
    Accessible.role: Accessible.Button

    contentItem: Row {
        spacing: 16
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: entry.iconName
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: entry.label
            textStyle: ZYNTheme.bodyLarge
        }
    }
    background: Rectangle {
        radius: ZYNTheme.shapeMedium
        color: entry.selected ? ZYNTheme.surfaceHighest
             : (entry.hovered || entry.down) ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        FocusRing { shown: entry.visualFocus }
    }
}
