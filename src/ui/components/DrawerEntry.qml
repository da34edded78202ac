import QtQuick
import QtQuick.Templates as T
import Zyn

// One row of the drawer: icon and label, and a count at the right when there is one (the
// downloads under way); the current destination on the highest surface.
T.AbstractButton {
    id: entry

    property string label
    property string iconName
    property bool selected: false
    property int count: 0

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
    Accessible.description: count > 0 ? "Активных: " + count : ""
    Accessible.role: Accessible.Button

    contentItem: Item {
        implicitHeight: labelRow.implicitHeight
        Row {
            id: labelRow
            anchors.verticalCenter: parent.verticalCenter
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
        Rectangle {
            objectName: "drawerCount"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.count > 0
            width: Math.max(height, countText.implicitWidth + 12)
            height: 22
            radius: height / 2
            color: ZYNTheme.primary
            AppText {
                id: countText
                objectName: "drawerCountText"
                anchors.centerIn: parent
                text: entry.count
                textStyle: ZYNTheme.labelLarge
                color: ZYNTheme.onSurface
            }
        }
    }
    background: Rectangle {
        radius: ZYNTheme.shapeMedium
        color: entry.selected ? ZYNTheme.surfaceHighest
             : (entry.hovered || entry.down) ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        FocusRing { shown: entry.visualFocus }
    }
}
