import QtQuick
import Zyn

// "Ваши списки": the list to bookmark the title into (1, 2 or 3); "Отмена" or a dismissal closes
// without one.
AppDialogFrame {
    id: dialog

    contentItem: Column {
        spacing: 8
        AppText {
            width: parent.width
            text: "Ваши списки"
            textStyle: ZYNTheme.titleMedium
            bottomPadding: 8
        }
        Repeater {
            model: [
                { label: "Смотрел", listId: 1 },
                { label: "Буду смотреть", listId: 2 },
                { label: "Неинтересно", listId: 3 }
            ]
            AppWideButton {
                required property var modelData
                required property int index
                objectName: "list" + modelData.listId
                width: parent.width
                title: modelData.label
                focus: index === 0
                onClicked: dialog.closeWith(modelData.listId)
            }
        }
        Row {
            anchors.right: parent.right
            AppTextButton {
                objectName: "cancelButton"
                label: "Отмена"
                onClicked: dialog.closeWith(undefined)
            }
        }
    }
}
