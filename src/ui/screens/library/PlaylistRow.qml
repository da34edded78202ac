import QtQuick
import Zyn

// One playlist entry: the poster with its rating, the title, the season, episode and voice when
// there are any, "Просмотрено" once that part was watched, and a button that removes the entry.
// A click (or Enter) plays it, a long press (or Shift+Enter) opens its title, Delete removes it.
AppWideButton {
    id: row

    required property var entry

    signal play()
    signal openTitle()
    signal removeRequested()

    onClicked: row.play()
    onLongPressed: row.openTitle()
    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ShiftModifier)) {
            row.openTitle()
            event.accepted = true
        } else if (event.key === Qt.Key_Delete) {
            row.removeRequested()
            event.accepted = true
        } else if (event.key === Qt.Key_Space) {
            row.play()
            event.accepted = true
        }
    }
    Accessible.name: entry.title

    MoviePoster {
        objectName: "playlistPoster"
        width: 72
        height: 108
        posterUrl: row.entry.poster
        rating: row.entry.rating
    }
    Column {
        width: row.availableWidth - 72 - removeButton.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        AppText {
            objectName: "playlistTitle"
            width: parent.width
            text: row.entry.title
            textStyle: ZYNTheme.titleMedium
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        AppText {
            objectName: "playlistDetail"
            width: parent.width
            visible: row.entry.detail.length > 0
            text: row.entry.detail
            textStyle: ZYNTheme.bodySmall
            opacity: 0.8
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            objectName: "playlistWatched"
            visible: row.entry.watched
            text: "Просмотрено"
            textStyle: ZYNTheme.labelLarge
            color: ZYNTheme.primary
        }
    }
    AppIconButton {
        id: removeButton
        objectName: "removeButton"
        anchors.verticalCenter: parent.verticalCenter
        iconName: "delete"
        tooltip: "Удалить"
        onClicked: row.removeRequested()
    }
}
