import QtQuick
import Zyn

// The bookmarks in three tabs by list, following the database; the top bar's button clears all
// three after a confirmation.
AppScaffold {
    id: screen
    objectName: "favoritesScreen"

    property var page

    signal openMovie(var title)

    readonly property FavoritesViewModel viewModel: FavoritesViewModel {
        current: screen.visible
    }
    readonly property FavoritesViewModel vm: viewModel.attached ? viewModel : null
    property int currentTab: 0
    readonly property var tabs: [
        { label: "Смотрел", list: vm ? vm.watched : null },
        { label: "Буду смотреть", list: vm ? vm.toWatch : null },
        { label: "Неинтересно", list: vm ? vm.notInterested : null }
    ]

    Keys.onEscapePressed: (event) => {
        if (ZynApp.router.canPop)
            ZynApp.router.pop()
        event.accepted = true
    }

    AppTopBar {
        id: topBar
        objectName: "favoritesTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Закладки"

        AppIconButton {
            objectName: "clearButton"
            iconName: "delete"
            tooltip: "Очистить"
            onClicked: if (screen.vm) screen.vm.requestClear()
        }
    }

    Row {
        id: tabRow
        objectName: "favoritesTabs"
        anchors.top: topBar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        spacing: 8
        Repeater {
            model: screen.tabs
            AppTab {
                required property var modelData
                required property int index
                objectName: "favoritesTab" + index
                label: modelData.label
                selected: screen.currentTab === index
                onClicked: screen.currentTab = index
                KeyNavigation.down: body.grid
            }
        }
    }

    LibraryGrid {
        id: body
        objectName: "favoritesBody"
        anchors.top: tabRow.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        titles: screen.tabs[screen.currentTab].list
        emptyText: "Список пуст"
        failed: screen.vm !== null && screen.vm.listFailed
        failureText: screen.vm ? screen.vm.loadFailureText : ""
        onOpenMovie: (title) => screen.openMovie(title)
        onRetryClicked: screen.vm.retryLoad()
    }
}
