import QtQuick
import QtQuick.Templates as T
import Zyn

// A single-line text field with its label above the text, on the surface colour.
T.TextField {
    id: control

    property string label

    implicitWidth: 200
    implicitHeight: 56
    leftPadding: 12
    rightPadding: 12
    topPadding: label.length > 0 ? 24 : 16
    bottomPadding: 8
    color: ZYNTheme.onSurface
    selectionColor: ZYNTheme.primary
    selectedTextColor: ZYNTheme.onSurface
    placeholderTextColor: Qt.rgba(1, 1, 1, 0.5)
    // One face for the whole line: what is typed, or the placeholder while it is empty.
    font: ZYNTheme.fontFor(ZYNTheme.bodyLarge.font, text.length > 0 ? text : placeholderText)
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    Accessible.name: label

    background: Rectangle {
        radius: ZYNTheme.shapeSmall
        color: ZYNTheme.surface
        border.width: control.activeFocus ? 2 : 0
        border.color: ZYNTheme.primary

        AppText {
            x: control.leftPadding
            y: 6
            width: parent.width - control.leftPadding - control.rightPadding
            visible: control.label.length > 0
            text: control.label
            textStyle: ZYNTheme.labelSmall
            color: control.activeFocus ? ZYNTheme.primary : Qt.rgba(1, 1, 1, 0.7)
            elide: Text.ElideRight
        }
    }
}
