import QtQuick
import Zyn

// The catalogue: category tabs over a grid of cards that pages itself while scrolling, search and
// filter with chips for what is active, the offline banner and the start-up splash. The state (and
// the update offer) lives in its HomeViewModel, made when the screen starts and gone with it.
AppScaffold {
    id: screen
    objectName: "homeScreen"

    property var page

    signal install(string address)
    signal navigate(int code)
    signal openMovie(var title)

    readonly property AppViewModel appState: ZynApp.appViewModel
    // Made with the screen and gone with it; absent when the application has no repository (the
    // frame's own tests).
    readonly property HomeViewModel viewModel: HomeViewModel {
        current: screen.visible
    }
    readonly property HomeViewModel vm: viewModel.attached ? viewModel : null
    readonly property bool premium: appState ? appState.premium : false
    // Followed live once the first frame has asked (ZynApp.checkOffline).
    readonly property bool isOffline: ZynApp.offline
    // "", "search" or "filter".
    property string openDialog: ""
    property var searchHistory: []
    property bool closed: false
    readonly property bool splashUp: vm !== null && appState !== null && !appState.splashShown
    // Set after the first frame; never reset.
    property bool bodyWanted: false

    // Back on show after another screen: settings changed there reach the catalogue.
    onVisibleChanged: if (visible && vm) vm.showAgain()

    function openSearch() {
        if (vm)
            vm.loadSearchHistory()
    }
    function openFilter() {
        showDialog("filter", "FilterDialog.qml", { objectName: "filterDialog", viewModel: vm })
    }
    // A transient notice at the bottom of the screen.
    function notify(text, ms) {
        snackbarHost.active = true
        snackbarHost.item.show(text, ms)
    }
    function closeDialog() {
        openDialog = ""
        dialogLoader.source = ""
    }
    // The dialogs are loaded by address on first use: their controls are not needed for the
    // first frame.
    function showDialog(kind, file, properties) {
        openDialog = kind
        dialogLoader.setSource(Qt.resolvedUrl(file), properties)
    }

    // A card of the "continue watching" row: its part plays at once, from where it stopped.
    function resume(entry) {
        ZynApp.router.play(entry.url, entry.part)
    }

    function onScrolled(grid) {
        // A failed page waits for its retry rather than being asked for at every scroll step.
        if (!vm || vm.movieCount === 0 || vm.loadFailed)
            return
        const offset = grid.contentY - grid.originY
        const maxOffset = grid.contentHeight - grid.height
        if (offset >= maxOffset - 400)
            vm.requestNextPage()
    }

    hasDrawer: true
    drawerCode: Destination.Home
    // The first Tab lands on the first card, ahead of the menu, the tabs, filter and search.
    contentStart: body.item ? body.item.catalogueGrid : null
    onDrawerNavigate: (code) => screen.navigate(code)

    Component.onCompleted: {
        if (appState)
            appState.requestPlayerInfo()
    }
    // After the first frame: the catalogue under the splash, and the connectivity service (it
    // takes a while to load).
    onFirstFrameShown: {
        if (closed)
            return
        bodyWanted = true
        ZynApp.checkOffline()
    }
    Component.onDestruction: {
        closed = true
        if (vm)
            vm.dispose()
    }

    Connections {
        target: screen.vm
        function onMessageAdded(text) {
            // A failed page already says so where it is missing, with its "Повторить".
            if (!(screen.vm.loadFailed && text === screen.vm.loadFailureText))
                screen.notify(text)
        }
        // The view model offers the update (through the dialog host) and says when to install.
        function onInstallRequested(address) { screen.install(address) }
        function onSearchHistoryLoaded(queries) {
            screen.searchHistory = queries
            screen.showDialog("search", "SearchDialog.qml", {
                objectName: "searchDialog", query: screen.vm.searchText, history: queries
            })
        }
    }

    // Under the splash, the catalogue is built once the splash is on screen: the splash stays a
    // second, so the body is ready long before it shows, and the first frame waits for the splash
    // alone. Without a splash it is built at once.
    Loader {
        id: body
        objectName: "homeBody"
        anchors.fill: parent
        readonly property bool wanted: screen.bodyWanted || !screen.splashUp

        // By address: compiled only when wanted.
        function load() {
            if (wanted && status === Loader.Null)
                setSource(Qt.resolvedUrl("HomeBody.qml"), { screen: screen })
        }
        onWantedChanged: load()
        Component.onCompleted: load()
    }

    // The open dialog over the whole window; going back closes it instead of leaving the screen.
    FocusScope {
        id: dialogLayer
        objectName: "dialogLayer"
        parent: screen
        anchors.fill: parent
        z: 100
        visible: screen.openDialog !== ""
        // A screen reader finds the open dialog as one, over the screen it covers.
        Accessible.role: Accessible.Dialog
        Accessible.name: screen.openDialog === "search" ? "Поиск" : screen.openDialog === "filter" ? "Фильтр" : ""

        onVisibleChanged: {
            if (visible)
                forceActiveFocus()
        }
        Keys.onEscapePressed: screen.closeDialog()
        Keys.onBackPressed: screen.closeDialog()

        Rectangle {
            anchors.fill: parent
            color: "#E0000000"
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.BackButton
            onClicked: (mouse) => {
                if (mouse.button === Qt.BackButton)
                    screen.closeDialog()
            }
            onWheel: (wheel) => wheel.accepted = true
        }

        Loader {
            id: dialogLoader
            objectName: "dialogLoader"
            anchors.centerIn: parent
            width: screen.wide ? Math.min(400, parent.width - 24) : parent.width - 24
            height: item ? item.implicitHeight : 0
            focus: true
        }
        Connections {
            target: dialogLoader.item
            ignoreUnknownSignals: true
            // The search dialog.
            function onSubmitted(text) {
                screen.closeDialog()
                screen.vm.applySearch(text)
            }
            function onClearHistoryRequested() {
                screen.vm.clearSearchHistory()
                screen.searchHistory = []
            }
            function onNotice(text, ms) { screen.notify(text, ms) }
            // The filter dialog.
            function onCloseRequested() { screen.closeDialog() }
        }
    }

    // F1 (or "?" where no text box takes it) shows the catalogue's keys; what had the keyboard
    // gets it back when the list closes.
    property Item focusBeforeShortcuts: null
    function showShortcuts() {
        focusBeforeShortcuts = Window.activeFocusItem
        shortcutsOverlay.shown = true
    }
    function closeShortcuts() {
        shortcutsOverlay.shown = false
        const back = focusBeforeShortcuts
        focusBeforeShortcuts = null
        if (back && back.visible)
            back.forceActiveFocus()
        else
            screen.forceActiveFocus()
    }
    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_F1 || event.key === Qt.Key_Question) && !shortcutsOverlay.shown && !splashUp) {
            screen.showShortcuts()
            event.accepted = true
        }
    }

    ShortcutsOverlay {
        id: shortcutsOverlay
        objectName: "shortcutsOverlay"
        parent: screen
        anchors.fill: parent
        z: 150
        takeFocus: true
        title: "Клавиши каталога"
        rows: [
            { keys: ["Tab", "Shift+Tab"], action: "Между каталогом и верхней панелью; первый Tab — к первой карточке" },
            { keys: ["←", "→", "↑", "↓"], action: "Выбрать карточку; вверх из первого ряда — к ряду над каталогом" },
            { keys: ["Enter", "Пробел"], action: "Открыть карточку, нажать кнопку" },
            { keys: ["Enter"], action: "В поиске: искать" },
            { keys: ["Esc"], action: "Закрыть поиск или фильтр" },
            { keys: ["F1", "?"], action: "Эта подсказка (в поле ввода — только F1)" }
        ]
        onCloseRequested: screen.closeShortcuts()
    }

    // The start-up splash, until the view model says it has been shown long enough.
    Rectangle {
        objectName: "splash"
        parent: screen
        anchors.fill: parent
        z: 200
        // Only the view model ends it, so without one there is no splash.
        visible: screen.splashUp
        color: "#FF19222D"
        Accessible.role: Accessible.Animation
        Accessible.name: "Заставка"
        Loader {
            anchors.centerIn: parent
            active: parent.visible
            sourceComponent: AppLogo {
                logoHeight: 72
                premium: screen.premium
            }
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
    }

    // Built with the first message: until then the screen draws no text of its own, and its first
    // frame need not set up the text engine.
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
