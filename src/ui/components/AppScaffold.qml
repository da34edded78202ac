import QtQuick
import QtQuick.Templates as T
import Zyn

// The frame of a screen: the background colour, the optional navigation drawer, and the body with
// an outer margin of 32 by 16 in wide mode and 12 by 8 in narrow mode.
Item {
    id: scaffold

    // Top-level screens have the navigation drawer, with their own destination highlighted.
    property bool hasDrawer: false
    property int drawerCode: 0

    // A destination chosen in the drawer.
    signal drawerNavigate(int code)
    default property alias body: bodyHolder.data
    readonly property bool wide: ZYNTheme.isWideMode(Window.width)

    function openDrawer() {
        if (hasDrawer)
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
        interactive: scaffold.hasDrawer && scaffold.visible
        enter: Transition { SmoothedAnimation { velocity: 5 } }
        exit: Transition { SmoothedAnimation { velocity: 5 } }
        background: Rectangle { color: ZYNTheme.background }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
        onAboutToShow: contentWanted = true
        onPositionChanged: if (position > 0) contentWanted = true
        contentItem: Loader {
            id: drawerLoader
            // Built when first shown: most screens are left before their drawer is ever opened. By
            // address, so that its entries and pictures are not even compiled before then.
            source: scaffold.hasDrawer && drawerPopup.contentWanted ? "AppDrawerContent.qml" : ""
            onLoaded: {
                item.selectedCode = Qt.binding(() => scaffold.drawerCode)
                item.signedIn = Qt.binding(() => ZynApp.appViewModel ? ZynApp.appViewModel.signedIn : false)
                item.premium = Qt.binding(() => ZynApp.appViewModel ? ZynApp.appViewModel.premium : false)
                item.navigate.connect(scaffold.drawerNavigate)
            }
        }
        Connections {
            target: drawerLoader.item
            ignoreUnknownSignals: true
            function onCloseRequested() { drawerPopup.close() }
        }
    }
}
