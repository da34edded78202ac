import QtQuick
import QtQuick.Templates as T
import Zyn

// Filled button in the accent colour; drawn at half opacity when disabled.
T.AbstractButton {
    id: control

    property string label
    property bool fullWidth: false

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    Accessible.name: label
    Accessible.onPressAction: if (control.enabled) control.clicked()

    width: fullWidth && parent ? parent.width : implicitWidth
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: 40
    leftPadding: 24
    rightPadding: 24
    focusPolicy: Qt.StrongFocus

    contentItem: AppText {
        text: control.label
        textStyle: ZYNTheme.bodyMedium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: ZYNTheme.shapeMedium
        color: ZYNTheme.primary
        opacity: control.enabled ? (control.down ? 0.85 : 1) : 0.5
        FocusRing { shown: control.visualFocus }
    }
}
