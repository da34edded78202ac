import QtQuick
import QtQuick.Templates as T
import Zyn

// Full-width row button. Active only when enabled and given a callback; inactive it ignores taps
// and is drawn at half opacity. A border marks keyboard focus.
T.AbstractButton {
    id: control

    property var callback: null
    property var longPressCallback: null
    property bool enabledFlag: true
    property string title
    default property alias content: row.data

    readonly property bool active: enabledFlag && typeof callback === "function"

    enabled: active
    onClicked: callback()
    onPressAndHold: {
        if (typeof longPressCallback === "function")
            longPressCallback()
    }
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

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
