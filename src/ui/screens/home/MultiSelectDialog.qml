import QtQuick
import QtQuick.Controls
import Zyn

// The picker behind AppMultiSelect: one check row per item. "Очистить" closes at once with every
// flag off, "Ок" with the flags as ticked; dismissed any other way it closes with nothing.
AppDialogFrame {
    id: dialog

    property string title
    property var items: []
    // Its own copy, so the caller's flags stay as they were until the picker answers.
    property var checked: []

    function toggle(index) {
        const next = checked.slice()
        next[index] = !next[index]
        checked = next
    }

    width: parent ? (wide ? Math.min(400, parent.width - 80) : parent.width - 24) : 400
    // At most 80 % of the window's height: the list scrolls within what is left.
    readonly property real maxHeight: parent ? Math.min(parent.height * 0.8, parent.height - 48) : 600

    contentItem: Column {
        spacing: 12

        AppText {
            id: titleText
            width: parent.width
            text: dialog.title
            textStyle: ZYNTheme.titleMedium
            wrapMode: Text.Wrap
        }

        ListView {
            id: list
            objectName: "pickerList"
            width: parent.width
            height: Math.max(40, Math.min(contentHeight, dialog.maxHeight - dialog.topPadding - dialog.bottomPadding
                                                         - titleText.height - buttons.height - 2 * parent.spacing))
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.items
            delegate: Item {
                id: row
                required property int index
                required property string modelData
                objectName: "pickerRow" + index
                width: ListView.view.width
                height: 40
                Accessible.role: Accessible.CheckBox
                Accessible.name: modelData
                Accessible.checked: dialog.checked[index] === true

                Rectangle {
                    id: box
                    width: 20
                    height: 20
                    anchors.verticalCenter: parent.verticalCenter
                    radius: 2
                    color: dialog.checked[row.index] === true ? ZYNTheme.primary : "transparent"
                    border.width: 2
                    border.color: dialog.checked[row.index] === true ? ZYNTheme.primary : ZYNTheme.onSurface
                    AppIcon {
                        anchors.centerIn: parent
                        visible: dialog.checked[row.index] === true
                        name: "check"
                        size: 16
                    }
                }
                AppText {
                    anchors.left: box.right
                    anchors.leftMargin: 16
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData
                    elide: Text.ElideRight
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: dialog.toggle(row.index)
                }
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            spacing: 8
            AppTextButton {
                objectName: "pickerClear"
                label: "Очистить"
                onClicked: dialog.closeWith(dialog.items.map(() => false))
            }
            AppTextButton {
                objectName: "pickerOk"
                label: "Ок"
                onClicked: dialog.closeWith(dialog.checked.slice())
            }
        }
    }

    // Margins of the window around the picker: 40 by 24 in wide mode, 12 by 24 otherwise.
    topMargin: 24
    bottomMargin: 24
    leftMargin: wide ? 40 : 12
    rightMargin: wide ? 40 : 12
}
