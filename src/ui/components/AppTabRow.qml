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
