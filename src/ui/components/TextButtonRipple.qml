import QtQuick
import QtQuick.Controls.Material.impl

// The press ripple of AppTextButton, over the button's stadium-shaped background.
Ripple {
    property Item button

    anchors.fill: parent
    clipRadius: parent ? parent.height / 2 : 0
    pressed: button ? button.pressed : false
    anchor: button
    active: button ? button.down : false
    color: Qt.rgba(1, 1, 1, 0.12)
}
