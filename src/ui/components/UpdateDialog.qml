import QtQuick
import Zyn

// The update prompt: the changelog when there is one, then "Отмена" (false), "Пропустить" when
// skipping is offered ("skip"), "Установить" (true); undefined when dismissed.
AppDialogFrame {
    id: dialog

    property var changelog
    property bool canSkip: false

    contentItem: Column {
        spacing: 16
        AppText {
            width: parent.width
            text: "Доступно обновление!"
            textStyle: ZYNTheme.titleMedium
        }
        AppText {
            objectName: "changelogText"
            visible: dialog.changelog !== undefined && dialog.changelog !== null
            width: parent.width
            text: visible ? String(dialog.changelog) : ""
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
                objectName: "skipButton"
                visible: dialog.canSkip
                label: "Пропустить"
                onClicked: dialog.closeWith("skip")
            }
            AppTextButton {
                objectName: "installButton"
                label: "Установить"
                onClicked: dialog.closeWith(true)
            }
        }
    }
}
