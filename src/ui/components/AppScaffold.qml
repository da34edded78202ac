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
