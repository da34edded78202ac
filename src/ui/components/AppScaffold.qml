import QtQuick
import Zyn

// The frame of a screen: the background colour, the optional navigation drawer (AppDrawer), and the
// body with an outer margin of 32 by 16 in wide mode and 12 by 8 in narrow mode.
Item {
    id: scaffold

    // Top-level screens have the navigation drawer, with their own destination highlighted.
    property bool hasDrawer: false
    property int drawerCode: 0

    // A destination chosen in the drawer.
    signal drawerNavigate(int code)
    // Once, just after the first frame that shows this screen: for what the screen defers past it.
    signal firstFrameShown()
    default property alias body: bodyHolder.data
    readonly property bool wide: ZYNTheme.isWideMode(Window.width)
    // Where the screen's content starts for the keyboard (its grid or list). The focus order is
    // then: the screen as shown (the keyboard on the screen itself) → Tab → the content → past its
    // last control → the top bar from its first control → the content again; Shift+Tab from the
    // first content control reaches the top bar's last one. So the first Tab lands in the content,
    // not after every tab and button of the top bar. Null: the plain order of the items.
    property Item contentStart: null

    // The first control inside contentStart (the item itself when it is a Tab stop) takes the
    // keyboard; false when there is none to take it (not shown, or empty).
    function focusContent(reason) {
        const start = contentStart
        if (!start || !start.visible || !start.enabled)
            return false
        let target = start.activeFocusOnTab ? start : start.nextItemInFocusChain(true)
        let inside = false
        for (let p = target; p && !inside; p = p.parent)
            inside = p === start
        if (!inside)
            return false
        target.forceActiveFocus(reason)
        return true
    }

    function openDrawer() {
        drawerHost.load()
        if (drawerHost.item)
            drawerHost.item.open()
    }
    function closeDrawer() {
        if (drawerHost.item)
            drawerHost.item.close()
    }
    function afterFirstFrame() {
        drawerHost.load()
        scaffold.firstFrameShown()
    }

    // Tab reaches every item on its way up: only the one pressed on the screen itself is this.
    Keys.onTabPressed: (event) => {
        event.accepted = Window.activeFocusItem === scaffold && scaffold.focusContent(Qt.TabFocusReason)
    }

    Rectangle {
        anchors.fill: parent
        color: ZYNTheme.background
    }

    Item {
        id: bodyHolder
        anchors.fill: parent
        anchors.leftMargin: scaffold.wide ? 32 : 12
        anchors.rightMargin: scaffold.wide ? 32 : 12
        anchors.topMargin: scaffold.wide ? 16 : 8
        anchors.bottomMargin: scaffold.wide ? 16 : 8
    }

    // The drawer itself (a popup of the controls' templates) is built after the first frame that
    // shows this screen, or when asked to open before that: the templates need not load for the
    // application's first frame.
    Loader {
        id: drawerHost

        function load() {
            if (scaffold.hasDrawer && status === Loader.Null)
                setSource(Qt.resolvedUrl("AppDrawer.qml"), { scaffold: scaffold })
        }
    }
    FrameWatch {
        window: scaffold.Window.window
        onFirstFrameSwapped: scaffold.afterFirstFrame()
    }
}
