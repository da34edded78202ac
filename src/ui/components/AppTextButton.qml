import QtQuick
import QtQuick.Templates as T
import Zyn

// Borderless stadium-shaped text button with a press ripple; the label is white or in the accent.
T.AbstractButton {
    id: control

    property string label
    property bool white: false
    // Set once the button is first hovered, pressed or focused; never reset.
    property bool touched: false

    onHoveredChanged: touched = true
    onPressedChanged: touched = true
    onVisualFocusChanged: touched = true

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    Accessible.name: label
    Accessible.onPressAction: if (control.enabled) control.clicked()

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
        // The ripple belongs to the styled controls: loaded when the button is first touched, so a
        // screen with text buttons on it does not load the style before its first frame.
        Loader {
            anchors.fill: parent
            active: control.touched
            source: "TextButtonRipple.qml"
            onLoaded: item.button = control
        }
    }
}
