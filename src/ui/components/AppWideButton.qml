import QtQuick
import QtQuick.Templates as T
import Zyn

// Full-width row button. Inactive (enabledFlag false) it ignores taps and is drawn at half opacity.
// A border marks keyboard focus. A long press emits longPressed() and never ends in clicked().
T.AbstractButton {
    id: control

    property bool enabledFlag: true
    property string title
    default property alias content: row.data

    readonly property bool active: enabledFlag

    signal longPressed()

    enabled: active
    // Handled here, so the button's release after a hold is not taken for a click.
    onPressAndHold: control.longPressed()
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    Accessible.name: title
    Accessible.onPressAction: if (control.enabled) control.clicked()

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(48, row.implicitHeight + topPadding + bottomPadding)
    padding: 12
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.StrongFocus
    opacity: active ? 1 : 0.5

    contentItem: Item {
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 12
            AppText {
                visible: control.title.length > 0
                width: parent.width
                text: control.title
                textStyle: ZYNTheme.bodyMedium
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
    background: Rectangle {
        radius: ZYNTheme.shapeMedium
        color: control.down ? Qt.lighter(ZYNTheme.surface, 1.3) : ZYNTheme.surface
        FocusRing { shown: control.activeFocus }
    }
}
