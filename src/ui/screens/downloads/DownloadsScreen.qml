import QtQuick
import Zyn

// Every download of the manager, newest first, following it live: each progress step changes its
// own card only. A card opens its title; its buttons play a finished file in the local player,
// reveal the file, pause, resume, retry or start a waiting download now, cancel a running download
// or delete one that has ended, at once and without asking. "Очистить завершённые" takes the
// completed ones off the list.
AppScaffold {
    id: screen
    objectName: "downloadsScreen"

    property var page

    signal openMovie(var title)

    readonly property DownloadsViewModel viewModel: DownloadsViewModel {}
    readonly property DownloadsViewModel vm: viewModel.attached ? viewModel : null

    function openEntry(entryId) {
        if (!vm)
            return
        const title = vm.movieFor(entryId)
        if (title)
            screen.openMovie(title)
    }

    // The first Tab lands on the first download, ahead of the back button.
    contentStart: list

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
        objectName: "downloadsTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Загрузки"

        // Completed entries leave the list; their files stay.
        AppTextButton {
            objectName: "clearFinishedButton"
            visible: screen.vm !== null && screen.vm.hasCompleted
            label: "Очистить завершённые"
            onClicked: if (screen.vm) screen.vm.clearFinished()
        }
    }

    AppText {
        objectName: "emptyText"
        anchors.centerIn: parent
        visible: !screen.vm || screen.vm.entries.count === 0
        text: "Нет загрузок"
        textStyle: ZYNTheme.bodyLarge
        opacity: 0.8
    }

    ListView {
        id: list
        objectName: "downloadList"
        anchors.top: topBar.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        leftMargin: 16
        rightMargin: 16
        bottomMargin: 24
        spacing: 10
        clip: true
        visible: count > 0
        model: screen.vm ? screen.vm.entries : null
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: true

        delegate: DownloadCard {
            width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
            onOpenMovie: screen.openEntry(entryId)
            onPlayRequested: if (screen.vm) screen.vm.play(entryId)
            onRevealRequested: if (screen.vm) screen.vm.reveal(entryId)
            onCancelRequested: if (screen.vm) screen.vm.cancel(entryId)
            onRemoveRequested: if (screen.vm) screen.vm.remove(entryId)
            onPauseRequested: if (screen.vm) screen.vm.pause(entryId)
            onResumeRequested: if (screen.vm) screen.vm.resume(entryId)
            onStartNowRequested: if (screen.vm) screen.vm.startNow(entryId)
        }
    }
}
