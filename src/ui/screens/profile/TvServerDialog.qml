import QtQuick
import Zyn

// "Выберите ТВ-сервер": one row per server of the player information; a row closes with that
// server's id, "Отмена" without. At most 70% of the window high; the rows scroll past that.
AppDialogFrame {
    id: dialog

    property var servers: []
    readonly property real maxHeight: (parent ? parent.height : 600) * 0.7

    height: Math.min(implicitHeight, maxHeight)

    contentItem: Column {
        objectName: "tvServerContent"
        spacing: 8
        AppText {
            id: heading
            width: parent.width
            text: "Выберите ТВ-сервер"
            textStyle: ZYNTheme.titleMedium
            bottomPadding: 8
        }
        Flickable {
            id: list
            width: parent.width
            height: Math.min(rows.implicitHeight,
                             dialog.maxHeight - dialog.topPadding - dialog.bottomPadding
                             - heading.height - cancelRow.height - 16)
            contentHeight: rows.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            visible: dialog.servers.length > 0
            Column {
                id: rows
                width: list.width
                spacing: 8
                Repeater {
                    model: dialog.servers
                    AppWideButton {
                        required property var modelData
                        required property int index
                        objectName: "server" + modelData.id
                        width: rows.width
                        title: modelData.name
                        focus: index === 0
                        onClicked: dialog.closeWith(modelData.id)
                    }
                }
            }
        }
        Row {
            id: cancelRow
            anchors.right: parent.right
            AppTextButton {
                objectName: "cancelButton"
                label: "Отмена"
                onClicked: dialog.closeWith(undefined)
            }
        }
    }
}
