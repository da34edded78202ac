import QtQuick
import Zyn

// The playlist entries whose titles are stored, following the database. An entry plays its
// address, and the entries after it follow in the order shown (the player goes on by itself when
// a video ends); its button removes it after a confirmation, and the top bar's button clears them all.
AppScaffold {
    id: screen
    objectName: "playlistScreen"

    property var page

    // The addresses of the entries in their order, the one to start with, and the part each plays.
    signal playList(var addresses, int index, var parts)
    signal openMovie(var title)

    readonly property PlaylistViewModel viewModel: PlaylistViewModel {}
    readonly property PlaylistViewModel vm: viewModel.attached ? viewModel : null

    Keys.onEscapePressed: (event) => {
        if (ZynApp.router.canPop)
            ZynApp.router.pop()
        event.accepted = true
    }

    AppTopBar {
        id: topBar
        objectName: "playlistTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Плейлист"

        AppIconButton {
            objectName: "clearButton"
            iconName: "delete"
            tooltip: "Очистить плейлист"
            onClicked: if (screen.vm) screen.vm.requestClear()
            KeyNavigation.down: list
        }
    }

    AppText {
        objectName: "emptyText"
        anchors.centerIn: list
        visible: list.count === 0
        text: "Плейлист пуст"
        textStyle: ZYNTheme.bodyLarge
    }

    ListView {
        id: list
        objectName: "playlistList"
        anchors.top: topBar.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        spacing: 12
        boundsBehavior: Flickable.StopAtBounds
        model: screen.vm ? screen.vm.entries : []
        keyNavigationEnabled: true
        activeFocusOnTab: count > 0
        focus: true
        onActiveFocusChanged: {
            if (activeFocus && currentItem)
                currentItem.forceActiveFocus(Qt.TabFocusReason)
        }
        delegate: PlaylistRow {
            required property var modelData
            required property int index
            objectName: "playlistRow" + index
            width: ListView.view.width
            entry: modelData
            onPlay: screen.playList(screen.vm.entries.map((e) => e.url), index, screen.vm.entries.map((e) => e.part))
            onOpenTitle: screen.openMovie(modelData.movie)
            onRemoveRequested: screen.vm.requestRemove(index)
            onActiveFocusChanged: if (activeFocus) ListView.view.currentIndex = index
            Keys.onDownPressed: (event) => {
                if (index + 1 < ListView.view.count) {
                    ListView.view.currentIndex = index + 1
                    ListView.view.currentItem.forceActiveFocus(Qt.TabFocusReason)
                }
                event.accepted = true
            }
            Keys.onUpPressed: (event) => {
                if (index > 0) {
                    ListView.view.currentIndex = index - 1
                    ListView.view.currentItem.forceActiveFocus(Qt.TabFocusReason)
                }
                event.accepted = true
            }
        }
    }
}
