import QtQuick
import Zyn

// The release subscriptions, following the database. A subscription is removed on its title's
// details screen, so there is nothing to clear here.
AppScaffold {
    id: screen
    objectName: "subscriptionsScreen"

    property var page

    signal openMovie(var title)

    readonly property SubscriptionsViewModel viewModel: SubscriptionsViewModel {
        current: screen.visible
    }
    readonly property SubscriptionsViewModel vm: viewModel.attached ? viewModel : null

    Keys.onEscapePressed: (event) => {
        if (ZynApp.router.canPop)
            ZynApp.router.pop()
        event.accepted = true
    }

    AppTopBar {
        id: topBar
        objectName: "subscriptionsTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Подписки"
    }

    LibraryGrid {
        id: body
        objectName: "subscriptionsBody"
        anchors.top: topBar.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        titles: screen.vm ? screen.vm.titles : null
        emptyText: "Нет подписок"
        failed: screen.vm !== null && screen.vm.listFailed
        failureText: screen.vm ? screen.vm.loadFailureText : ""
        onOpenMovie: (title) => screen.openMovie(title)
        onRetryClicked: screen.vm.retryLoad()
    }
}
