import QtQuick
import Zyn

// The category's channels along the bottom of the TV player, on a half-transparent band. Closed: a
// 48-high band with an up arrow. Open: 140 high, the channel cards in a row, the playing one framed.
//
// In: channels (TvChannel records), cursor, expanded, keyIndex (the card the arrow keys reached, -1
// for none). Out: toggled(), opened(), closed(), chosen(index).
Item {
    id: strip

    property var channels: []
    property int cursor: 0
    property bool expanded: false
    property int keyIndex: -1

    signal toggled()
    signal opened()
    signal closed()
    signal chosen(int index)

    objectName: "channelStrip"
    height: expanded ? 140 : 48
    // False while the screen holds its layout still.
    property bool animated: true
    Behavior on height {
        enabled: strip.animated
        NumberAnimation { duration: 80 }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
    }

    // A quick vertical drag anywhere on the strip (its cards too) opens it (up) or closes it (down),
    // once per drag. Measured in the window's coordinates: the strip's own growth under the pointer
    // is no drag. Once it has taken the pointer, the press under it is no click either.
    DragHandler {
        objectName: "channelStripDrag"
        target: null
        xAxis.enabled: false
        property real lastY: 0
        property bool done: false
        onActiveChanged: {
            lastY = centroid.scenePosition.y
            done = false
        }
        onCentroidChanged: {
            if (!active || done)
                return
            const step = centroid.scenePosition.y - lastY
            lastY = centroid.scenePosition.y
            if (step < -4 && !strip.expanded) {
                done = true
                strip.opened()
            } else if (step > 4 && strip.expanded) {
                done = true
                strip.closed()
            }
        }
    }

    // The band: a tap toggles.
    MouseArea {
        id: band
        objectName: "channelBand"
        anchors.fill: parent
        onClicked: strip.toggled()
        Accessible.role: Accessible.Button
        Accessible.name: strip.expanded ? "Скрыть каналы" : "Каналы"
        Accessible.onPressAction: strip.toggled()
    }

    AppIcon {
        objectName: "channelStripArrow"
        visible: !strip.expanded
        anchors.centerIn: parent
        text: String.fromCodePoint(0xe316) // keyboard arrow up
        size: 28
        color: "white"
        opacity: 0.85
    }

    ListView {
        id: cards
        objectName: "channelCards"
        visible: strip.expanded
        anchors.fill: parent
        // A 160-wide card is 137 high: it just fits the open band.
        anchors.topMargin: 2
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        // Cards only while the strip is open: closed, they would be built, loaded and restyled
        // at every switch for nothing.
        model: strip.expanded ? strip.channels : []
        currentIndex: strip.cursor
        highlightFollowsCurrentItem: false
        onVisibleChanged: if (visible) positionViewAtIndex(strip.cursor, ListView.Contain)
        onCountChanged: if (visible && count > 0) positionViewAtIndex(strip.cursor, ListView.Contain)
        Connections {
            target: strip
            function onKeyIndexChanged() {
                if (cards.visible && strip.keyIndex >= 0 && strip.keyIndex < cards.count)
                    cards.positionViewAtIndex(strip.keyIndex, ListView.Contain)
            }
        }

        delegate: TvChannelCard {
            id: card
            required property int index
            required property var modelData
            width: 160
            channel: modelData
            pinVisible: false
            selected: index === strip.cursor
            onClicked: strip.chosen(index)
            // Where the arrow keys are: a white frame around the card.
            Rectangle {
                objectName: "channelKeyFrame"
                visible: card.index === strip.keyIndex
                x: -2
                y: -2
                width: card.width + 4
                height: Math.round(card.width / 1.5) + 4
                radius: ZYNTheme.shapeMedium + 2
                color: "transparent"
                border.width: 2
                border.color: "white"
            }
        }
    }
}
