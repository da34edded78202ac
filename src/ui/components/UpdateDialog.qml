import QtQuick
import Zyn

// The update prompt: the offered version, the changelog when there is one, then "Отмена" (false),
// "Пропустить" when skipping is offered ("skip"), "Установить" (true); undefined when dismissed. A
// copy that the system's package manager updates is told so, and is offered only "Закрыть" (false).
AppDialogFrame {
    id: dialog

    property var changelog
    property bool canSkip: false
    property var version
    property bool packageManaged: false

    contentItem: Column {
        spacing: 16
        AppText {
            width: parent.width
            text: "Доступно обновление!"
            textStyle: ZYNTheme.titleMedium
        }
        AppText {
            objectName: "offeredVersionText"
            visible: dialog.version !== undefined && dialog.version !== null && Number(dialog.version) > 0
            width: parent.width
            text: visible ? "Новая версия: " + Number(dialog.version) : ""
            textStyle: ZYNTheme.bodyMedium
        }
        AppText {
            objectName: "packageManagerText"
            visible: dialog.packageManaged
            width: parent.width
            text: "Обновление устанавливается через менеджер пакетов"
            textStyle: ZYNTheme.bodyMedium
            wrapMode: Text.Wrap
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
                label: dialog.packageManaged ? "Закрыть" : "Отмена"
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
                visible: !dialog.packageManaged
                label: "Установить"
                onClicked: dialog.closeWith(true)
            }
        }
    }
}
