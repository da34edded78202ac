import QtQuick
import QtQuick.Controls
import Zyn

// "Новый запрос": a three-line field; "Добавить запрос" closes with its text trimmed, "Отмена"
// without.
AppDialogFrame {
    id: dialog

    contentItem: Column {
        spacing: 16
        AppText {
            width: parent.width
            text: "Новый запрос"
            textStyle: ZYNTheme.titleMedium
        }
        Rectangle {
            width: parent.width
            height: field.font.pixelSize * 3 * 1.4 + 36
            radius: ZYNTheme.shapeSmall
            color: ZYNTheme.surface
            border.width: field.activeFocus ? 2 : 0
            border.color: ZYNTheme.primary
            AppText {
                x: 12
                y: 6
                text: "Запрос"
                textStyle: ZYNTheme.labelSmall
                color: field.activeFocus ? ZYNTheme.primary : Qt.rgba(1, 1, 1, 0.7)
            }
            TextArea {
                id: field
                objectName: "requestField"
                anchors.fill: parent
                anchors.topMargin: 20
                focus: true
                wrapMode: TextEdit.Wrap
                color: ZYNTheme.onSurface
                font: ZYNTheme.fontFor(ZYNTheme.bodyLarge.font, text)
                background: null
                Keys.onEscapePressed: dialog.closeWith(undefined)
            }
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
                objectName: "sendButton"
                label: "Добавить запрос"
                onClicked: dialog.closeWith(field.text.trim())
            }
        }
    }
}
