import QtQuick
import Zyn

// The search box with the recent searches. It never closes itself: `submitted` carries the text
// (trimmed; a history card's query as stored) and the owner closes the dialog.
Rectangle {
    id: dialog

    property string query
    // The recent search texts, newest first.
    property var history: []
    property bool historyCleared: false

    signal submitted(string text)
    signal clearHistoryRequested()
    // A transient notice for the owner to show.
    signal notice(string text, int ms)

    function submit() {
        submitted(field.text.trim())
    }

    color: ZYNTheme.background
    radius: ZYNTheme.shapeMedium
    implicitHeight: Math.min(content.implicitHeight + 48, Window.height - 48)

    Component.onCompleted: {
        field.text = query
        field.cursorPosition = field.text.length
        field.forceActiveFocus()
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 24
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            width: parent.width
            spacing: 16

            Row {
                width: parent.width
                spacing: 4
                AppTextField {
                    id: field
                    objectName: "searchField"
                    width: parent.width - micButton.width - searchButton.width - 2 * parent.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Введите запрос для поиска…"
                    inputMethodHints: Qt.ImhNoPredictiveText
                    EnterKey.type: Qt.EnterKeySearch
                    onAccepted: dialog.submit()
                }
                AppIconButton {
                    id: micButton
                    objectName: "micButton"
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "mic"
                    tooltip: "Голосовой ввод"
                    onClicked: dialog.notice("Голосовй ввод недоступен", 4000)
                }
                AppIconButton {
                    id: searchButton
                    objectName: "searchButton"
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "search"
                    tooltip: "Искать"
                    onClicked: dialog.submit()
                }
            }

            Column {
                objectName: "historySection"
                width: parent.width
                spacing: 8
                visible: dialog.history.length > 0 && !dialog.historyCleared

                Item {
                    width: parent.width
                    height: clearButton.height
                    AppText {
                        anchors.left: parent.left
                        anchors.right: clearButton.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: "История поисковых запросов"
                        textStyle: ZYNTheme.titleSmall
                        elide: Text.ElideRight
                    }
                    AppIconButton {
                        id: clearButton
                        objectName: "clearHistoryButton"
                        anchors.right: parent.right
                        iconName: "delete"
                        tooltip: "Очистить"
                        onClicked: {
                            dialog.clearHistoryRequested()
                            dialog.historyCleared = true
                        }
                    }
                }

                Repeater {
                    model: dialog.history
                    delegate: AppWideButton {
                        required property int index
                        required property string modelData
                        objectName: "historyCard" + index
                        width: parent.width
                        title: modelData
                        onClicked: dialog.submitted(modelData)
                    }
                }
            }
        }
    }
}
