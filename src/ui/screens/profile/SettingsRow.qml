import QtQuick
import Zyn

// One setting: its title, the hint below it in half-transparent type, and its control at the right
// (three quarters of the width for the texts, one quarter for the control, centred).
Item {
    id: row

    property string title
    property string hint
    default property alias control: controlHolder.data

    width: parent ? parent.width : 0
    implicitHeight: Math.max(texts.implicitHeight, controlHolder.childrenRect.height) + 16

    Column {
        id: texts
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width * 0.75 - 16
        spacing: 2
        AppText {
            width: parent.width
            text: row.title
            textStyle: ZYNTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        AppText {
            width: parent.width
            text: row.hint
            textStyle: ZYNTheme.bodySmall
            opacity: 0.5
            wrapMode: Text.Wrap
        }
    }
    Item {
        id: controlHolder
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width * 0.25
        height: childrenRect.height
    }
}
