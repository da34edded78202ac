import QtQuick
import QtQuick.Templates as T
import Zyn

// Filled button in the surface colour around the caller's content; drawn at half opacity when
// disabled.
T.AbstractButton {
    id: control

    default property alias content: holder.data

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    Accessible.onPressAction: if (control.enabled) control.clicked()

    implicitWidth: holder.width + leftPadding + rightPadding
    implicitHeight: Math.max(40, holder.height + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.StrongFocus

    contentItem: Item {
        Item {
            id: holder
            anchors.centerIn: parent
            width: childrenRect.width
            height: childrenRect.height
        }
    }
    background: Rectangle {
        radius: ZYNTheme.shapeMedium
        color: control.down ? Qt.lighter(ZYNTheme.surface, 1.3) : ZYNTheme.surface
        opacity: control.enabled ? 1 : 0.5
        FocusRing { shown: control.visualFocus }
    }
}
