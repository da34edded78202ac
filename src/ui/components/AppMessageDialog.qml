import QtQuick
import Zyn

// "Внимание!" with a message and "Понятно"; tapping outside, Escape, Enter and Return close it too.
// Its one button is the answer, so the keys that take a button take it.
AppDialogFrame {
    id: dialog

    property string message

    contentItem: Column {
        spacing: 16
        focus: true
        Keys.onReturnPressed: dialog.closeWith(undefined)
        Keys.onEnterPressed: dialog.closeWith(undefined)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: dialog.message
        AppText {
            width: parent.width
            text: "Внимание!"
            textStyle: ZYNTheme.titleMedium
        }
        AppText {
            width: parent.width
            text: dialog.message
            textStyle: ZYNTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        Row {
            anchors.right: parent.right
            AppTextButton {
                objectName: "okButton"
                label: "Понятно"
                Accessible.role: Accessible.Button
                Accessible.name: label
                onClicked: dialog.closeWith(undefined)
            }
        }
    }
}
