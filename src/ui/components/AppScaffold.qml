import QtQuick
import QtQuick.Templates as T
import Zyn

// The frame of a screen: the background colour, the optional navigation drawer, and the body with
// an outer margin of 32 by 16 in wide mode and 12 by 8 in narrow mode.
Item {
    id: scaffold

    // An AppDrawerContent component for the top-level screens; none for the others.
    property Component drawer: null
    default property alias body: bodyHolder.data
    readonly property bool wide: ZYNTheme.isWideMode(Window.width)

    function openDrawer() {
        if (drawer)
            drawerPopup.open()
    }
    function closeDrawer() {
        drawerPopup.close()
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

    // The unstyled drawer with the slide the styled one had: the first frame need not load a style.
    T.Drawer {
        id: drawerPopup
        objectName: "drawer"

        // Set once the drawer starts to show (by a call or a drag from the edge), never reset.
        property bool contentWanted: false

        parent: T.Overlay.overlay
        width: Math.min(304, scaffold.Window.width * 0.85)
        height: scaffold.Window.height
        edge: Qt.LeftEdge
        interactive: scaffold.drawer !== null && scaffold.visible
        enter: Transition { SmoothedAnimation { velocity: 5 } }
        exit: Transition { SmoothedAnimation { velocity: 5 } }
        background: Rectangle { color: ZYNTheme.background }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
        onAboutToShow: contentWanted = true
        onPositionChanged: if (position > 0) contentWanted = true
        contentItem: Loader {
            id: drawerLoader
            // Built when first shown: most screens are left before their drawer is ever opened.
            active: scaffold.drawer !== null && drawerPopup.contentWanted
            sourceComponent: scaffold.drawer
        }
        Connections {
            target: drawerLoader.item
            ignoreUnknownSignals: true
            function onCloseRequested() { drawerPopup.close() }
        }
    }
}
