import QtQuick
import Zyn

// Live television: the channel categories as tabs, the channels of the selected one as a grid of
// TvChannelCards with the pinned ones first, a search over the channel names, and opening a
// channel in the TV player or the system's player; it opens on the tab and the channel watched
// last. The rules live in its TvChannelsViewModel; this file lays it out and passes on what the
// view model asks for.
AppScaffold {
    id: screen
    objectName: "tvChannelsScreen"

    property var page

    signal navigate(int code)
    signal openChannel(string address, var categoryId, var channelId, var channel)

    readonly property AppViewModel appState: ZynApp.appViewModel
    // Made with the screen and gone with it; absent when the application has no repository.
    readonly property TvChannelsViewModel viewModel: TvChannelsViewModel {
        current: screen.visible
    }
    readonly property TvChannelsViewModel vm: viewModel.attached ? viewModel : null
    readonly property bool premium: appState ? appState.premium : false
    readonly property bool searchOpen: vm !== null && vm.searchOpen
    // Whether the grid has shown the channel watched last once: the screen opened on it.
    property bool revealedOnce: false

    // A transient notice at the bottom of the screen.
    function notify(text, ms) {
        snackbarHost.active = true
        snackbarHost.item.show(text, ms)
    }
    function openSearch() {
        if (vm)
            vm.openSearch()
    }
    function closeSearch() {
        if (vm)
            vm.searchOpen = false
    }

    hasDrawer: true
    drawerCode: Destination.TvChannels
    // The first Tab lands on the first channel, ahead of the menu, the categories and search.
    contentStart: grid
    onDrawerNavigate: (code) => screen.navigate(code)

    Component.onDestruction: {
        if (vm)
            vm.dispose()
    }

    // The channel watched last: in view and the card the keyboard enters the grid on. On opening,
    // in the middle of the view where the list allows; back from the player (whose channel may
    // have changed meanwhile) the view moves only as far as it must, not at all for a card in
    // view. It takes the keyboard itself only when a card of the grid has it (back from the
    // player); a screen that opens leaves the keyboard where it is. Later in the event loop: after
    // the grid has laid out the channels just shown, and after the page stack has given the focus
    // back.
    function revealChannel(index) {
        Qt.callLater(() => {
            if (!screen.vm || index < 0 || index >= grid.itemCount)
                return
            grid.positionViewAtIndex(Math.floor(index / grid.columns),
                                     screen.revealedOnce ? ListView.Contain : ListView.Center)
            screen.revealedOnce = true
            if (grid.activeFocus)
                grid.focusCard(index)
            else
                grid.currentCard = index
        })
    }

    // The first arrow key brings the keyboard to the grid, on the card it last left.
    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Left:
        case Qt.Key_Right:
        case Qt.Key_Up:
        case Qt.Key_Down:
            if (grid.itemCount > 0 && !grid.activeFocus) {
                grid.focusCard(Math.min(grid.currentCard, grid.itemCount - 1))
                event.accepted = true
            }
            break
        default:
            break
        }
    }

    Connections {
        target: screen.vm
        function onMessageAdded(text, ms) { screen.notify(text, ms) }
        function onNavigateRequested(code) { screen.navigate(code) }
        function onOpenChannelRequested(address, categoryId, channelId, channel) {
            screen.openChannel(address, categoryId, channelId, channel)
        }
        function onCategoryRestored(index) {
            Qt.callLater(() => tabRow.showTab(categoryTabs.itemAt(index)))
        }
        function onChannelRevealRequested(index) { screen.revealChannel(index) }
    }

    Column {
        id: header
        width: parent.width
        spacing: 12

        Item {
            objectName: "topRow"
            width: parent.width
            height: 48

            AppIconButton {
                id: menuButton
                objectName: "menuButton"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                iconName: "menu"
                tooltip: "Меню"
                onClicked: screen.openDrawer()
            }
            Loader {
                active: !screen.wide
                anchors.left: menuButton.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: AppLogo {
                    logoHeight: 28
                    premium: screen.premium
                }
            }
            Item {
                id: wideTabsSlot
                anchors.left: menuButton.right
                anchors.leftMargin: 8
                anchors.right: searchButton.left
                anchors.rightMargin: 8
                height: parent.height
            }
            AppIconButton {
                id: searchButton
                objectName: "searchButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                iconName: "search"
                tooltip: "Поиск"
                onClicked: screen.openSearch()
            }
        }

        Item {
            id: narrowTabsSlot
            width: parent.width
            height: screen.wide ? 0 : 40
            visible: !screen.wide
        }

        ActiveValueChip {
            objectName: "searchChip"
            visible: screen.vm !== null && screen.vm.query.length > 0
            label: "Поиск"
            value: screen.vm ? screen.vm.query : ""
            onCloseClicked: screen.vm.clearQuery()
        }
    }

    AppTabRow {
        id: tabRow
        objectName: "tabRow"
        parent: screen.wide ? wideTabsSlot : narrowTabsSlot
        width: Math.min(parent.width, contentWidth)
        height: 40
        anchors.centerIn: screen.wide ? parent : undefined
        x: 0
        y: 0

        Repeater {
            id: categoryTabs
            model: screen.vm ? screen.vm.categories : []
            delegate: AppTab {
                required property var modelData
                required property int index
                objectName: "categoryTab" + index
                label: modelData.name
                selected: screen.vm !== null && index === screen.vm.selectedIndex
                onClicked: screen.vm.selectTab(index)
            }
        }
        // Until there are categories: a tab that only says so.
        AppTab {
            objectName: "loadingTab"
            visible: (!screen.vm || screen.vm.categories.length === 0) && !(screen.vm && screen.vm.loadFailed)
            label: "Загрузка…"
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        AppGrid {
            id: grid
            objectName: "channelGrid"
            anchors.fill: parent
            visible: screen.vm !== null && !screen.vm.isLoading && itemCount > 0
            itemModel: screen.vm ? screen.vm.channels : null
            itemDelegate: Component {
                TvChannelCard {
                    required property var model
                    channel: model.channel
                    pinned: model.pinned === true
                    onClicked: screen.vm.openChannel(model.channel)
                    onLongPressed: screen.vm.togglePin(model.channelId)
                    onPinClicked: screen.vm.togglePin(model.channelId)
                }
            }
        }

        AppSpinner {
            objectName: "loadingIndicator"
            anchors.centerIn: parent
            visible: screen.vm === null || screen.vm.isLoading
            running: visible
        }

        LoadFailedPanel {
            objectName: "channelsLoadFailed"
            anchors.fill: parent
            visible: screen.vm !== null && screen.vm.loadFailed
            text: screen.vm ? screen.vm.loadFailureText : ""
            onRetryClicked: screen.vm.retryLoad()
        }

        AppText {
            objectName: "emptyText"
            anchors.centerIn: parent
            visible: screen.vm !== null && !screen.vm.isLoading && !screen.vm.loadFailed && grid.itemCount === 0
            text: "Нет каналов"
            textStyle: ZYNTheme.bodyLarge
            opacity: 0.8
        }
    }

    // The search over the whole screen; Escape or the back button closes it.
    FocusScope {
        id: searchLayer
        objectName: "searchLayer"
        parent: screen
        anchors.fill: parent
        z: 100
        visible: screen.searchOpen

        onVisibleChanged: {
            if (visible) {
                searchLoader.setSource(Qt.resolvedUrl("../home/SearchDialog.qml"), {
                    objectName: "searchDialog", query: screen.vm.query, history: []
                })
                forceActiveFocus()
            } else {
                searchLoader.source = ""
                screen.forceActiveFocus()
            }
        }
        Keys.onEscapePressed: screen.closeSearch()
        Keys.onBackPressed: screen.closeSearch()

        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.88)
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.BackButton
            onClicked: (mouse) => {
                if (mouse.button === Qt.BackButton)
                    screen.closeSearch()
            }
            onWheel: (wheel) => wheel.accepted = true
        }
        Loader {
            id: searchLoader
            objectName: "searchLoader"
            anchors.centerIn: parent
            width: screen.wide ? Math.min(400, parent.width - 24) : parent.width - 24
            height: item ? item.implicitHeight : 0
            focus: true
        }
        Connections {
            target: searchLoader.item
            ignoreUnknownSignals: true
            function onSubmitted(text) { screen.vm.submitSearch(text) }
            // No search history here: clearing it has nothing to do.
            function onClearHistoryRequested() { }
            function onNotice(text, ms) { screen.notify(text, ms) }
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
