import QtQuick
import QtQuick.Templates as T
import Zyn

// The navigation drawer of a top-level screen's AppScaffold: the unstyled drawer with the slide the
// styled one had. Its entries (AppDrawerContent) are built when it first starts to show.
T.Drawer {
    id: drawerPopup
    objectName: "drawer"

    required property Item scaffold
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
        // Most screens are left before their drawer is ever opened. By address, so that its entries
        // and pictures are not even compiled before then.
        source: drawerPopup.contentWanted ? "AppDrawerContent.qml" : ""
        onLoaded: {
            item.selectedCode = Qt.binding(() => drawerPopup.scaffold.drawerCode)
            item.signedIn = Qt.binding(() => ZynApp.appViewModel ? ZynApp.appViewModel.signedIn : false)
            item.premium = Qt.binding(() => ZynApp.appViewModel ? ZynApp.appViewModel.premium : false)
            item.navigate.connect(drawerPopup.scaffold.drawerNavigate)
        }
    }
    Connections {
        target: drawerLoader.item
        ignoreUnknownSignals: true
        function onCloseRequested() { drawerPopup.close() }
    }
}
