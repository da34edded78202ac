import QtQuick
import Zyn

// What is active (the search or the filter): label over value, with a close button that clears it.
Rectangle {
    id: chip

    property string label
    property string value

    signal closeClicked()

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(texts.implicitHeight, closeButton.height) + 16
    color: ZYNTheme.surface
    radius: ZYNTheme.shapeMedium

    Column {
        id: texts
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: closeButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        AppText {
            width: parent.width
            text: chip.label
            textStyle: ZYNTheme.labelMedium
        }
        AppText {
            objectName: "chipValue"
            width: parent.width
            text: chip.value
            textStyle: ZYNTheme.bodyMedium
            wrapMode: Text.Wrap
        }
    }

    AppIconButton {
        id: closeButton
        objectName: "chipClose"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        iconName: "close"
        iconSize: 20
        tooltip: "Закрыть"
        onClicked: chip.closeClicked()
        background: Rectangle {
            radius: ZYNTheme.shapeSmall
            // The theme's secondary colour (its surface), lighter under the pointer or focus.
            color: closeButton.hovered || closeButton.visualFocus ? Qt.lighter(ZYNTheme.surface, 1.4)
                                                                  : ZYNTheme.surface
        }
    }
}
