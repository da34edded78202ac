import QtQuick
import Zyn

// "Внимание!" with a message and "Понятно"; tapping outside closes it too.
AppDialogFrame {
    id: dialog

    property string message

    contentItem: Column {
        spacing: 16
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
                onClicked: dialog.closeWith(undefined)
            }
        }
    }
}
