import QtQuick
import Zyn

// Asks a signed-out user to sign in for a feature: true for "Войти", false for "Отмена",
// undefined when dismissed.
AppDialogFrame {
    id: dialog

    property string featureWord: "подписки"

    contentItem: Column {
        spacing: 16
        AppText {
            width: parent.width
            text: "Ошибка"
            textStyle: ZYNTheme.titleMedium
        }
        AppText {
            objectName: "suggestText"
            width: parent.width
            text: "Чтобы использовать " + dialog.featureWord + ", необходимо войти в свой аккаунт"
            textStyle: ZYNTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppTextButton {
                objectName: "cancelButton"
                label: "Отмена"
                onClicked: dialog.closeWith(false)
            }
            AppTextButton {
                objectName: "loginButton"
                label: "Войти"
                onClicked: dialog.closeWith(true)
            }
        }
    }
}
