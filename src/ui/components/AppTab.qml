import QtQuick
import QtQuick.Templates as T
import Zyn

// A rounded tab. Selected: highest surface; unselected: background; disabled: no fill and the
// label dimmed to half (a filled disabled tab looked livelier than the enabled ones beside it),
// and it does not emit clicked().
T.AbstractButton {
    id: control

    property bool enabledFlag: true
    property bool selected: false
    property string label

    enabled: enabledFlag
    opacity: enabledFlag ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: label
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    // The toolkit does not pass a disabled state on to screen readers here: say it.
    Accessible.description: enabledFlag ? "" : "Недоступно"
    Accessible.onPressAction: if (control.enabled) control.clicked()

    implicitWidth: Math.max(64, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 40
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.StrongFocus

    contentItem: AppText {
        text: control.label
        textStyle: ZYNTheme.bodyMedium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
    }
    background: Rectangle {
        radius: ZYNTheme.shapeMedium
        color: !control.enabledFlag ? "transparent"
             : control.selected ? ZYNTheme.surfaceHighest : ZYNTheme.background
        FocusRing { shown: control.visualFocus }
    }
}
