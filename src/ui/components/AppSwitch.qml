import QtQuick
import QtQuick.Templates as T
import Zyn

// An on/off switch in the accent colour.
T.Switch {
    id: control

    implicitWidth: 52
    implicitHeight: 32
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: { control.toggle(); control.toggled() }
    Keys.onEnterPressed: { control.toggle(); control.toggled() }
    // A screen reader's press or toggle flips it, as a click does.
    Accessible.onPressAction: { control.toggle(); control.toggled() }
    Accessible.onToggleAction: { control.toggle(); control.toggled() }

    indicator: Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: control.checked ? ZYNTheme.primary : ZYNTheme.surfaceHighest
        border.width: control.visualFocus ? 2 : 0
        border.color: ZYNTheme.onSurface

        Rectangle {
            width: control.checked ? 24 : 16
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - width - 4 : 8
            color: ZYNTheme.onSurface
            Behavior on x { NumberAnimation { duration: 100 } }
        }
    }
}
