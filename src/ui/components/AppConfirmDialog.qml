import QtQuick
import Zyn

// A question with two answers: true for the confirming button, false for the cancelling one,
// undefined when dismissed.
AppDialogFrame {
    id: dialog

    property string title
    property string text
    property string cancelLabel: "Отмена"
    property string confirmLabel

    contentItem: Column {
        spacing: 16
        AppText {
            objectName: "confirmTitle"
            width: parent.width
            text: dialog.title
            textStyle: ZYNTheme.titleMedium
        }
        AppText {
            objectName: "confirmText"
            width: parent.width
            text: dialog.text
            textStyle: ZYNTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppTextButton {
                objectName: "cancelButton"
                label: dialog.cancelLabel
                onClicked: dialog.closeWith(false)
            }
            AppTextButton {
                objectName: "confirmButton"
                label: dialog.confirmLabel
                onClicked: dialog.closeWith(true)
            }
        }
    }
}
