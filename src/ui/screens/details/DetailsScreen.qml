import QtQuick
import Zyn

// One title: the top bar with its bookmark and subscription buttons, five tabs and the body of the
// selected one, all in one page that scrolls as a whole. The state and every action live in its
// DetailsViewModel, made with the screen and gone with it; the screen lays out, forwards
// input and shows the dialogs.
AppScaffold {
    id: screen
    objectName: "detailsScreen"

    property var page

    // The player address and the part it plays (AppRouter::play).
    signal play(string address, var part)
    signal login()
    signal openSettings()
    signal openCast(var personId)
    // A voice's finished download plays in the local player.
    signal playDownload(string entryId)

    readonly property AppViewModel appState: ZynApp.appViewModel
    // Made with the screen and gone with it; absent when the application has no repository.
    readonly property DetailsViewModel viewModel: DetailsViewModel {
        current: screen.visible
    }
    readonly property DetailsViewModel vm: viewModel.attached ? viewModel : null
    readonly property var movie: vm && vm.hasMovie ? vm.movie : null
    property int selectedTab: 0
    property bool closed: false
    // The full record could not be had: the page under the top bar says so instead.
    readonly property bool recordFailed: vm !== null && vm.recordFailed
    // A tab whose part could not be had stays open: its body says so, with "Повторить".
    readonly property var tabs: [
        { label: "Синопсис", enabled: true, failed: false },
        { label: "Видео", enabled: vm !== null && (vm.videoItems.length > 0 || vm.linksFailed),
          failed: vm !== null && vm.linksFailed },
        { label: "Торрент", enabled: vm !== null && (vm.torrentItems.length > 0 || vm.torrentsFailed),
          failed: vm !== null && vm.torrentsFailed },
        { label: "Трейлеры", enabled: vm !== null && (vm.trailerItems.length > 0 || vm.linksFailed),
          failed: vm !== null && vm.linksFailed },
        { label: "Комментарии", enabled: true, failed: vm !== null && vm.commentsFailed }
    ]
    readonly property bool tabFailed: selectedTab >= 0 && selectedTab < tabs.length && tabs[selectedTab].failed
    property bool torrentsAllowed: ZynApp.preferences ? ZynApp.preferences.torrentMainSwitchEnabled() : false

    function selectTab(index) {
        if (index >= 0 && index < tabs.length && tabs[index].enabled)
            selectedTab = index
    }
    // A dialog of this screen, loaded by address on first use; `done` gets how it closed.
    function openDialog(file, properties, done) {
        const component = Qt.createComponent(Qt.resolvedUrl(file))
        if (component.status !== Component.Ready) {
            console.warn("DetailsScreen: " + component.errorString())
            return null
        }
        const dialog = component.createObject(screen, properties)
        dialog.done.connect((result) => {
            done(result)
            dialog.destroy()
            // The keys come back to the screen: Escape now goes back.
            if (!screen.closed)
                screen.forceActiveFocus()
        })
        dialog.open()
        return dialog
    }
    function pickFavoriteList() {
        openDialog("FavoriteListDialog.qml", { objectName: "favoriteListDialog" }, (listId) => {
            if (typeof listId === "number" && screen.vm)
                screen.vm.requestToggleFavorite(listId)
        })
    }
    function onBookmark() {
        if (!vm)
            return
        if (vm.isFavorite)
            vm.requestToggleFavorite(2)
        else
            pickFavoriteList()
    }
    function showRateDialog() {
        openDialog("RateDialog.qml", { objectName: "rateDialog" }, (value) => {
            if (typeof value === "number" && screen.vm)
                screen.vm.requestRateMovie(value)
        })
    }
    function showNewCommentDialog() {
        openDialog("NewCommentDialog.qml", { objectName: "newCommentDialog" }, (text) => {
            if (typeof text === "string" && text.trim().length > 0 && screen.vm)
                screen.vm.requestAddComment(text)
        })
    }
    function openSequel(index) {
        if (!vm)
            return
        vm.openSequel(index)
        if (page.contentY > 0) {
            scrollAnimation.stop()
            scrollAnimation.duration = 300
            scrollAnimation.to = 0
            scrollAnimation.start()
        }
        selectedTab = 0
    }
    function expandLast() {
        if (page.contentY <= 0)
            return
        scrollAnimation.stop()
        scrollAnimation.duration = 250
        scrollAnimation.to = Math.max(0, Math.min(page.contentY + 128, page.contentHeight - page.height))
        scrollAnimation.start()
    }
    // A transient notice at the bottom of the screen.
    function notify(text, ms) {
        snackbarHost.active = true
        snackbarHost.item.show(text, ms)
    }

    Component.onCompleted: {
        if (appState && !appState.isPlayerInfoLoaded)
            appState.requestPlayerInfo()
    }
    Component.onDestruction: {
        closed = true
        if (vm)
            vm.dispose()
    }

    Keys.onEscapePressed: (event) => {
        if (ZynApp.router.canPop)
            ZynApp.router.pop()
        event.accepted = true
    }
    Keys.onBackPressed: (event) => {
        if (ZynApp.router.canPop)
            ZynApp.router.pop()
        event.accepted = true
    }

    Connections {
        target: ZynApp.preferences
        function onChanged() { screen.torrentsAllowed = ZynApp.preferences.torrentMainSwitchEnabled() }
    }
    Connections {
        target: screen.vm
        function onChanged() {
            // After the current frame, as the message dialog is a separate window layer.
            if (!screen.closed && screen.vm.message !== "")
                Qt.callLater(() => { if (!screen.closed && screen.vm) screen.vm.requestPresentMessage() })
        }
        function onPlayRequested(address, part) { screen.play(address, part) }
        function onLoginRequested() { screen.login() }
        function onSnackbarRequested(text) { screen.notify(text, 4000) }
    }

    // Without a title yet: only the progress indicator.
    AppSpinner {
        objectName: "detailsSpinner"
        anchors.centerIn: parent
        visible: screen.movie === null
    }

    AppTopBar {
        id: topBar
        objectName: "detailsTopBar"
        visible: screen.movie !== null
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: screen.movie ? screen.movie.title : ""
        subtitle: screen.movie && screen.movie.titleEnglish ? screen.movie.titleEnglish : ""

        AppIconButton {
            objectName: "bookmarkButton"
            iconName: screen.vm && screen.vm.isFavorite ? "star" : "star_border"
            iconColor: screen.vm && screen.vm.isFavorite ? ZYNTheme.primary : ZYNTheme.onSurface
            tooltip: screen.vm && screen.vm.isFavorite ? "Удалить из закладок" : "Добавить в закладки"
            onClicked: screen.onBookmark()
        }
        AppIconButton {
            objectName: "subscriptionButton"
            iconName: screen.vm && screen.vm.isSubscribed ? "notifications_active" : "notifications_none"
            iconColor: screen.vm && screen.vm.isSubscribed ? ZYNTheme.primary : ZYNTheme.onSurface
            tooltip: screen.vm && screen.vm.isSubscribed ? "Отписаться" : "Подписаться"
            onClicked: if (screen.vm) screen.vm.requestToggleSubscription()
        }
    }

    // The record did not come: said in the page's place, and asked for again meanwhile.
    LoadFailedPanel {
        objectName: "detailsLoadFailed"
        visible: screen.recordFailed && screen.vm.loadFailed
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        text: screen.vm ? screen.vm.loadFailureText : ""
        onRetryClicked: screen.vm.retryLoad()
    }
    AppSpinner {
        objectName: "detailsRetrySpinner"
        anchors.centerIn: parent
        visible: screen.recordFailed && !screen.vm.loadFailed
        running: visible
    }

    Flickable {
        id: page
        objectName: "detailsPage"
        visible: screen.movie !== null && !screen.recordFailed
        anchors.top: topBar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: pageColumn.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        NumberAnimation {
            id: scrollAnimation
            target: page
            property: "contentY"
            easing.type: Easing.OutCubic
        }

        Column {
            id: pageColumn
            width: page.width
            spacing: 16

            Row {
                id: tabRow
                objectName: "detailsTabs"
                spacing: 8
                Repeater {
                    model: screen.tabs
                    AppTab {
                        required property var modelData
                        required property int index
                        objectName: "tab" + index
                        label: modelData.label
                        enabledFlag: modelData.enabled
                        selected: screen.selectedTab === index
                        onClicked: screen.selectTab(index)
                        KeyNavigation.down: body
                    }
                }
            }

            // The torrent tab's warning while the torrent client is not allowed.
            Column {
                objectName: "torrentWarning"
                visible: screen.selectedTab === 2 && !screen.torrentsAllowed
                width: parent.width
                spacing: 12
                AppText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Внимание! Торрент-клиент запрещён! Разрешите его в настройках для загрузки нового контента"
                    textStyle: ZYNTheme.bodyLarge
                }
                AppButtonPrimary {
                    objectName: "openSettingsButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Открыть настройки"
                    onClicked: screen.openSettings()
                }
            }

            // The selected tab's part did not come: said where its body would be.
            Item {
                objectName: "tabFailure"
                visible: screen.tabFailed
                width: parent.width
                height: 96
                LoadFailedPanel {
                    objectName: "tabLoadFailed"
                    anchors.fill: parent
                    compact: true
                    visible: screen.tabFailed && screen.vm.loadFailed
                    text: screen.vm ? screen.vm.loadFailureText : ""
                    onRetryClicked: screen.vm.retryLoad()
                }
                AppSpinner {
                    objectName: "tabRetrySpinner"
                    anchors.centerIn: parent
                    visible: screen.tabFailed && !screen.vm.loadFailed
                    running: visible
                }
            }

            Loader {
                id: body
                objectName: "tabBody"
                width: parent.width
                height: item ? item.implicitHeight : 0
                focus: true
                readonly property var urlItems: screen.selectedTab === 1 ? (screen.vm ? screen.vm.videoItems : [])
                                              : screen.selectedTab === 2 ? (screen.vm ? screen.vm.torrentItems : [])
                                              : screen.selectedTab === 3 ? (screen.vm ? screen.vm.trailerItems : [])
                                              : []
                source: screen.movie === null || screen.tabFailed ? ""
                      : screen.selectedTab === 0 ? "DetailView.qml"
                      : screen.selectedTab >= 1 && screen.selectedTab <= 3 ? "MovieUrlsView.qml"
                      : screen.selectedTab === 4 ? "CommentsView.qml"
                      : ""
                onLoaded: {
                    if (screen.selectedTab === 0) {
                        item.screen = screen
                    } else if (screen.selectedTab === 4) {
                        item.screen = screen
                    } else {
                        item.items = Qt.binding(() => body.urlItems)
                        item.placeholderImage = Qt.binding(() => screen.vm ? screen.vm.placeholderImage : "")
                        item.playlistKeys = Qt.binding(() => screen.vm ? screen.vm.playlistKeys : [])
                        item.movieId = Qt.binding(() => screen.movie ? screen.movie.id : "")
                    }
                }
                Connections {
                    target: body.item
                    ignoreUnknownSignals: true
                    // The links' rows.
                    function onPlay(url, voice, season, episode) { screen.vm.requestPlay(url, voice, season, episode) }
                    function onTorrent(link) { screen.vm.requestOpenTorrent(link) }
                    function onDownload(voiceButton) { screen.vm.requestDownloadAction(voiceButton) }
                    function onPlayDownload(entryId) { screen.playDownload(entryId) }
                    function onAddToPlaylist(voiceButton) { screen.vm.requestAddToPlaylist(voiceButton) }
                    function onExpandLast() { screen.expandLast() }
                }
            }
        }
    }

    Loader {
        id: snackbarHost
        parent: screen
        anchors.fill: parent
        z: 1000
        active: false
        source: "../../components/AppSnackbar.qml"
        onLoaded: item.objectName = "snackbar"
    }
}
