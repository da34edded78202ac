import QtQuick
import Zyn

// A sideways-scrolling row of tabs: dragged with any pointer, and turned by the mouse wheel
// (either axis) without animation, never past its ends.
Flickable {
    id: flick

    default property alias tabs: row.data
    property real spacing: 8

    implicitHeight: row.implicitHeight
    contentWidth: row.implicitWidth
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.DragAndOvershootBounds
    clip: true

    // Scrolls the row, without animation, just far enough for `tab` (one of its tabs) to show
    // whole, or from its start when it is wider than the row.
    function showTab(tab) {
        row.forceLayout()
        if (!tab || tab.parent !== row)
            return
        let x = contentX
        if (tab.x + tab.width > x + width)
            x = tab.x + tab.width - width
        if (tab.x < x)
            x = tab.x
        contentX = Math.max(0, Math.min(x, contentWidth - width))
    }

    Row {
        id: row
        spacing: flick.spacing
        height: flick.height
    }

    // Over the tabs, taking only the wheel: clicks and drags reach the tabs and the row.
    MouseArea {
        parent: flick
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            const next = TabRowScroll.offsetAfterWheel(flick.contentX, flick.contentWidth - flick.width,
                                                       wheel.pixelDelta, wheel.angleDelta)
            if (next !== flick.contentX)
                flick.contentX = next
            wheel.accepted = true
        }
    }
}
