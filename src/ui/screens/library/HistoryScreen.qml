import QtQuick
import Zyn

// The titles marked watched, latest first, following the database from the first frame on, each
// with the last episode played and how far; the stream's error shows in place of the grid. Clearing asks first and empties the screen at once.
AppScaffold {
    id: screen
    objectName: "historyScreen"

    property var page

    signal openMovie(var title)

    readonly property HistoryViewModel viewModel: HistoryViewModel {
        current: screen.visible
    }
    readonly property HistoryViewModel vm: viewModel.attached ? viewModel : null

    onFirstFrameShown: {
        if (vm)
            vm.start()
    }

    Keys.onEscapePressed: (event) => {
        if (ZynApp.router.canPop)
            ZynApp.router.pop()
        event.accepted = true
    }

    AppTopBar {
        id: topBar
        objectName: "historyTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "История"

        AppIconButton {
            objectName: "clearButton"
            iconName: "delete"
            tooltip: "Очистить историю"
            onClicked: if (screen.vm) screen.vm.requestClear()
            KeyNavigation.down: body.grid
        }
    }

    LibraryGrid {
        id: body
        objectName: "historyBody"
        anchors.top: topBar.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        titles: screen.vm ? screen.vm.titles : null
        emptyText: "История пуста"
        playbackNotes: true
        failed: screen.vm !== null && screen.vm.listFailed
        failureText: screen.vm ? screen.vm.loadFailureText : ""
        onOpenMovie: (title) => screen.openMovie(title)
        onRetryClicked: screen.vm.retryLoad()
    }
}
