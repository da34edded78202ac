import QtQuick
import Zyn

// "Введите API токен": one hidden field; "Готово" closes with its text trimmed, "Отмена" without.
AppDialogFrame {
    id: dialog

    contentItem: Column {
        spacing: 16
        AppText {
            width: parent.width
            text: "Введите API токен"
            textStyle: ZYNTheme.titleMedium
        }
        AppTextField {
            id: field
            objectName: "tokenField"
            width: parent.width
            label: "API-токен"
            echoMode: TextInput.Password
            focus: true
            onAccepted: dialog.closeWith(field.text.trim())
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppTextButton {
                objectName: "cancelButton"
                label: "Отмена"
                onClicked: dialog.closeWith(undefined)
            }
            AppTextButton {
                objectName: "doneButton"
                label: "Готово"
                onClicked: dialog.closeWith(field.text.trim())
            }
        }
    }
}
