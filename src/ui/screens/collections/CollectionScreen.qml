import QtQuick
import Zyn

// The titles of one collection under a top bar with its title. The route gives the id (-1 when it
// has no usable one) and the title; the view model loads once, after the first frame.
AppScaffold {
    id: screen
    objectName: "collectionScreen"

    property var page

    signal openMovie(var title)

    readonly property CollectionViewModel viewModel: CollectionViewModel {
        current: screen.visible
    }
    readonly property CollectionViewModel vm: viewModel.attached ? viewModel : null
    readonly property var routeId: page && page.params.id !== undefined ? page.params.id : -1

    onFirstFrameShown: {
        if (vm)
            vm.load(routeId)
    }

    Keys.onEscapePressed: (event) => {
        if (ZynApp.router.canPop)
            ZynApp.router.pop()
        event.accepted = true
    }

    AppTopBar {
        id: topBar
        objectName: "collectionTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: screen.page && screen.page.params.title !== undefined ? screen.page.params.title : "Коллекция"
    }

    AppSpinner {
        objectName: "loadingIndicator"
        anchors.centerIn: grid
        visible: screen.vm === null || screen.vm.isLoading
        running: visible
    }

    AppText {
        objectName: "messageText"
        anchors.centerIn: grid
        width: Math.min(grid.width, 480)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: screen.vm !== null && !screen.vm.isLoading && !screen.vm.loadFailed && text.length > 0
        text: !screen.vm || screen.vm.isLoading ? ""
            : screen.vm.errorText.length > 0 ? screen.vm.errorText
            : screen.vm.titles.count === 0 ? "Список пуст" : ""
        textStyle: ZYNTheme.bodyLarge
    }

    LoadFailedPanel {
        objectName: "collectionLoadFailed"
        anchors.fill: grid
        visible: screen.vm !== null && screen.vm.loadFailed
        text: screen.vm ? screen.vm.loadFailureText : ""
        onRetryClicked: screen.vm.retryLoad()
    }

    AppGrid {
        id: grid
        objectName: "collectionGrid"
        anchors.top: topBar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.vm !== null && !screen.vm.isLoading && screen.vm.errorText.length === 0
        itemModel: screen.vm ? screen.vm.titles : null
        focus: true
        itemDelegate: Component {
            AppMovieCard {
                required property var model
                movieId: model.movieId ?? ""
                title: model.title ?? ""
                genres: model.genres ?? ""
                year: model.year
                poster: model.poster ?? ""
                rating: model.rating
                collapseQuality: model.collapseQuality
                season: model.season
                series: model.series
                onTapped: screen.openMovie(model.movie)
            }
        }
    }
}
