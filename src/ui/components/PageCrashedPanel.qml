import QtQuick
import Zyn

// What a player shows in place of its page when the page cannot be shown: by default, its renderer
// has ended (killed, crashed, out of memory); a screen sets the texts for a page that did not load.
// The area would otherwise stay blank. The button loads the page again.
Rectangle {
    id: panel

    property string title: "Страница перестала работать"
    property string text: "Процесс, который показывал видео, неожиданно завершился. Приложение продолжает работать — загрузите страницу снова."
    property string buttonLabel: "Перезагрузить"
    // A line under the text in smaller type (what exactly went wrong); hidden when empty.
    property string details: ""
    property int glyph: 0xe001
    // Without the button: nothing here can bring it back.
    property bool buttonShown: true

    signal reloadClicked()

    // The button takes the keyboard (Enter presses it).
    function focusButton() {
        reloadButton.forceActiveFocus(Qt.TabFocusReason)
    }
    // Once hidden: the scope's focus goes back to what the screen gives it.
    function releaseFocus() {
        reloadButton.focus = false
    }

    color: ZYNTheme.surface

    // The page under it takes no pointer while this shows.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 440)
        spacing: 12

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            radius: 36
            color: ZYNTheme.surfaceHighest
            AppIcon {
                anchors.centerIn: parent
                text: String.fromCodePoint(panel.glyph)
                size: 40
                color: ZYNTheme.primary
            }
        }
        Item {
            width: 1
            height: 4
        }
        AppText {
            objectName: "pageCrashedTitle"
            width: parent.width
            text: panel.title
            textStyle: ZYNTheme.titleMedium
            font.pixelSize: 20
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        AppText {
            objectName: "pageCrashedText"
            width: parent.width
            text: panel.text
            textStyle: ZYNTheme.bodyMedium
            color: Qt.rgba(ZYNTheme.onSurface.r, ZYNTheme.onSurface.g, ZYNTheme.onSurface.b, 0.7)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        AppText {
            objectName: "pageCrashedDetails"
            visible: panel.details !== ""
            width: parent.width
            text: panel.details
            textStyle: ZYNTheme.bodySmall
            color: Qt.rgba(ZYNTheme.onSurface.r, ZYNTheme.onSurface.g, ZYNTheme.onSurface.b, 0.45)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item {
            width: 1
            height: 8
        }
        AppButtonPrimary {
            id: reloadButton
            objectName: "pageReloadButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: panel.buttonShown
            label: panel.buttonLabel
            Accessible.role: Accessible.Button
            Accessible.name: panel.buttonLabel
            onClicked: panel.reloadClicked()
        }
    }
}
