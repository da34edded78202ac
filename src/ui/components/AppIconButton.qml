import QtQuick
import QtQuick.Templates as T
import Zyn

// Icon button without a visible border; the tooltip shows on hover, the shared focus ring (round
// here) with the keyboard focus.
T.AbstractButton {
    id: control

    property string iconName
    property string tooltip
    property real iconSize: 24
    property color iconColor: ZYNTheme.onSurface

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    Accessible.onPressAction: if (control.enabled) control.clicked()
    Accessible.name: tooltip
    Accessible.role: Accessible.Button

    implicitWidth: iconSize + 16
    implicitHeight: iconSize + 16
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    contentItem: AppIcon {
        name: control.iconName
        size: control.iconSize
        color: control.iconColor
        opacity: control.enabled ? 1 : 0.5
    }
    background: Rectangle {
        radius: width / 2
        color: control.down ? Qt.rgba(1, 1, 1, 0.16)
             : (control.hovered || control.visualFocus) ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
        FocusRing {
            shown: control.visualFocus
            radius: width / 2
        }
    }

    TooltipRule {
        id: tip
        control: control
        hovered: control.hovered
        pressed: control.pressed
        text: control.tooltip
    }
    // The shared tooltip (styled) is made the first time one shows.
    T.ToolTip.visible: tip.shown
    T.ToolTip.text: tooltip
    T.ToolTip.delay: 500
}
