import QtQuick
import QtQuick.Templates as T
import Zyn

// A round button over the video: an icon of the icon font (by code point, so the player's own
// symbols need no shared name) on a dark disc, with its tooltip. It never takes the keyboard focus:
// the screen keeps the keys.
T.AbstractButton {
    id: control

    property int codepoint: 0
    property string tooltip
    property real iconSize: 24
    property real diameter: 44

    implicitWidth: diameter
    implicitHeight: diameter
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: tooltip
    Accessible.role: Accessible.Button
    Accessible.onPressAction: if (control.enabled) control.clicked()

    contentItem: AppIcon {
        text: control.codepoint > 0 ? String.fromCodePoint(control.codepoint) : ""
        size: control.iconSize
        color: "white"
    }
    background: Rectangle {
        id: disc
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.45)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
        states: [
            State {
                name: "down"
                when: control.down
                PropertyChanges { target: disc; color: Qt.rgba(1, 1, 1, 0.28) }
            },
            State {
                name: "hovered"
                when: control.hovered
                PropertyChanges { target: disc; color: Qt.rgba(1, 1, 1, 0.18) }
            }
        ]
        // Only the hover fades. A press and its release show at once: a click here usually starts
        // a page load, which a running animation would hold up frame by frame.
        transitions: Transition {
            from: ""
            to: "hovered"
            reversible: true
            ColorAnimation { duration: 100 }
        }
    }

    TooltipRule {
        id: tip
        control: control
        hovered: control.hovered
        pressed: control.pressed
        text: control.tooltip
    }
    T.ToolTip.visible: tip.shown
    T.ToolTip.text: tooltip
    T.ToolTip.delay: 500
}
