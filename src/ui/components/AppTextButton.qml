import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Templates as T
import Zyn

// Borderless stadium-shaped text button with a press ripple; the label is white or in the accent.
T.AbstractButton {
    id: control

    property string label
    property var callback: null
    property bool white: false

    enabled: typeof callback === "function"
    onClicked: callback()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: 40
    leftPadding: 12
    rightPadding: 12
    focusPolicy: Qt.StrongFocus

    contentItem: AppText {
        text: control.label
        textStyle: ZYNTheme.bodyMedium
        color: control.white ? ZYNTheme.onSurface : ZYNTheme.primary
        opacity: control.enabled ? 1 : 0.5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        id: bg
        radius: height / 2
        color: control.visualFocus ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
        clip: true
        Ripple {
            anchors.fill: parent
            clipRadius: bg.radius
            pressed: control.pressed
            anchor: control
            active: control.down
            color: Qt.rgba(1, 1, 1, 0.12)
        }
    }
}
