import QtQuick
import Zyn

// What a player shows in place of its page when the page's renderer has ended (killed, crashed,
// out of memory): the area would otherwise stay blank. The button loads the page again.
Rectangle {
    id: panel

    signal reloadClicked()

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
                text: String.fromCodePoint(0xe001)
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
            text: "Страница перестала работать"
            textStyle: ZYNTheme.titleMedium
            font.pixelSize: 20
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        AppText {
            objectName: "pageCrashedText"
            width: parent.width
            text: "Процесс, который показывал видео, неожиданно завершился. Приложение продолжает работать — загрузите страницу снова."
            textStyle: ZYNTheme.bodyMedium
            color: Qt.rgba(ZYNTheme.onSurface.r, ZYNTheme.onSurface.g, ZYNTheme.onSurface.b, 0.7)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 8
        }
        AppButtonPrimary {
            objectName: "pageReloadButton"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Перезагрузить"
            onClicked: panel.reloadClicked()
        }
    }
}
