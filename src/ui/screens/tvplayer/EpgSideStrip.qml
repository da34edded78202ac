import QtQuick
import Zyn

// The programme guide at the right edge of the TV player. Closed: a narrow tab with a vertical
// label. Open: the programmes (past, current, future), the one being watched marked, the future
// ones dimmed; on time-shift channels a past programme can be started from its row.
//
// In: isOpen, programs, futureStartIndex, selectedProgramIndex, canRewind, formatSpan, keyIndex (the
// programme the arrow keys reached, -1 for none).
// Out: toggled(), programSelected(index), scrollStarted(), scrollEnded().
Item {
    id: strip

    property bool isOpen: false
    property var programs: []
    property int futureStartIndex: 0
    property int selectedProgramIndex: -1
    property bool canRewind: false
    property int keyIndex: -1
    // The row the arrow keys reach comes into view.
    onKeyIndexChanged: {
        if (isOpen && keyIndex >= 0 && keyIndex < list.count)
            list.positionViewAtIndex(keyIndex, ListView.Contain)
    }
    // A programme's time span from its start and stop texts (the player's format).
    property var formatSpan: function (start, stop) { return start + " – " + stop }

    signal toggled()
    signal programSelected(int index)
    signal scrollStarted()
    signal scrollEnded()

    // Every row counts as this high when the list jumps to the selected one.
    readonly property int rowHeight: 72
    readonly property alias list: list

    objectName: "epgSideStrip"
    width: isOpen ? 320 : 40
    clip: true
    // False while the screen holds its layout still.
    property bool animated: true
    Behavior on width {
        enabled: strip.animated
        NumberAnimation { duration: 120 }
    }

    // The selected programme as the second row, without animation.
    function jumpToSelected() {
        if (!strip.visible || !strip.isOpen || selectedProgramIndex < 0 || !programs || programs.length === 0)
            return
        const target = selectedProgramIndex * rowHeight - rowHeight
        const most = Math.max(0, list.contentHeight - list.height)
        list.contentY = Math.max(0, Math.min(target, most))
    }

    // What the last jump was made for: the strip jumps again only when one of these changes.
    property bool lastOpen: false
    property int lastCount: -1
    property int lastSelected: -2
    function followChange() {
        const count = programs ? programs.length : 0
        if (isOpen && (!lastOpen || count !== lastCount || selectedProgramIndex !== lastSelected))
            Qt.callLater(jumpToSelected)
        lastOpen = isOpen
        lastCount = count
        lastSelected = selectedProgramIndex
    }
    onIsOpenChanged: followChange()
    onProgramsChanged: followChange()
    onSelectedProgramIndexChanged: followChange()
    // Back from full screen (where the strip is hidden): the selected programme in view again.
    onVisibleChanged: if (visible && isOpen) Qt.callLater(jumpToSelected)
    Component.onCompleted: {
        followChange()
        Qt.callLater(jumpToSelected)
    }

    Rectangle {
        anchors.fill: parent
        color: "#80000000"
    }

    // Horizontal drags: leftwards opens, rightwards closes, once per drag. Measured in the window's
    // coordinates: the strip's own move as it opens or closes under the pointer is no drag. Once
    // it has taken the pointer, the press under it is no click either.
    DragHandler {
        id: drag
        objectName: "epgDrag"
        target: null
        yAxis.enabled: false
        property real lastX: 0
        property bool done: false
        onActiveChanged: {
            lastX = centroid.scenePosition.x
            done = false
        }
        onCentroidChanged: {
            if (!active || done)
                return
            const step = centroid.scenePosition.x - lastX
            lastX = centroid.scenePosition.x
            if ((step < -4 && !strip.isOpen) || (step > 4 && strip.isOpen)) {
                done = true
                strip.toggled()
            }
        }
    }

    // Closed: the tab.
    MouseArea {
        objectName: "epgTab"
        anchors.fill: parent
        visible: !strip.isOpen
        cursorShape: Qt.PointingHandCursor
        onClicked: strip.toggled()
        Accessible.role: Accessible.Button
        Accessible.name: "Программа"
        Accessible.onPressAction: strip.toggled()

        AppText {
            anchors.centerIn: parent
            rotation: 270
            text: "Программа"
            textStyle: ZYNTheme.labelMedium
            color: "#BDBDBD"
        }
    }

    // Open: the header, a divider and the list.
    Item {
        id: body
        width: 320
        height: parent.height
        visible: strip.isOpen

        MouseArea {
            id: header
            objectName: "epgHeader"
            width: parent.width
            height: 48
            cursorShape: Qt.PointingHandCursor
            onClicked: strip.toggled()
            Accessible.role: Accessible.Button
            Accessible.name: "Скрыть программу"
            Accessible.onPressAction: strip.toggled()

            Row {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                AppIcon {
                    text: String.fromCodePoint(0xe5cc) // chevron right
                    size: 22
                    color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                }
                AppText {
                    text: "Программа"
                    textStyle: ZYNTheme.titleSmall
                    color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Rectangle {
            id: headerDivider
            anchors.top: header.bottom
            width: parent.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.16)
        }

        AppText {
            objectName: "epgEmpty"
            anchors.centerIn: list
            visible: !strip.programs || strip.programs.length === 0
            text: "Нет программы передач"
            color: "#BDBDBD"
        }

        ListView {
            id: list
            objectName: "epgList"
            anchors.top: headerDivider.bottom
            anchors.topMargin: 4
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            width: parent.width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Rows only while the guide is open: a closed one would rebuild them at every switch.
            model: strip.isOpen ? strip.programs : []
            onMovementStarted: strip.scrollStarted()
            onMovementEnded: strip.scrollEnded()

            delegate: Item {
                id: row
                objectName: "epgRow"
                required property int index
                required property var modelData
                readonly property bool selected: index === strip.selectedProgramIndex
                readonly property string span: strip.formatSpan(modelData.startText, modelData.stopText)
                width: ListView.view.width
                height: strip.rowHeight
                opacity: index < strip.futureStartIndex ? 1 : 0.75
                // A programme reads as its title and time; one that can be watched again is a button.
                Accessible.role: strip.canRewind && index < strip.futureStartIndex ? Accessible.Button
                                                                                   : Accessible.ListItem
                Accessible.name: modelData.title
                Accessible.description: span
                Accessible.selected: selected
                Accessible.onPressAction: if (rowArea.enabled) strip.programSelected(index)

                Rectangle {
                    anchors.fill: parent
                    color: row.selected ? "#40FFFFFF" : (rowArea.containsMouse && strip.canRewind
                                                         ? Qt.rgba(1, 1, 1, 0.08) : "transparent")
                }
                // Where the arrow keys are.
                Rectangle {
                    objectName: "epgKeyFrame"
                    anchors.fill: parent
                    anchors.margins: 2
                    visible: row.index === strip.keyIndex
                    color: "transparent"
                    border.width: 2
                    border.color: "white"
                }
                Column {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 16
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    AppText {
                        objectName: "epgTitle"
                        width: parent.width
                        text: row.modelData.title
                        textStyle: ZYNTheme.bodyMedium
                        font.weight: Font.Medium
                        color: "white"
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    AppText {
                        objectName: "epgTime"
                        text: row.span
                        textStyle: ZYNTheme.bodySmall
                        color: "white"
                        opacity: 0.85
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.08)
                    visible: row.index < strip.programs.length - 1
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    enabled: strip.canRewind
                    hoverEnabled: true
                    cursorShape: strip.canRewind ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: strip.programSelected(row.index)
                }
            }
        }
    }
}
