import QtQuick
import Zyn

// "Продолжить просмотр": a heading over a row of cards, one per half-watched title (the maps of
// HomeViewModel.continueRow), each with the bar of the part it resumes and a line with which
// episode that is and where it starts. A card opens on a click or Enter (openEntry); its corner button takes it out of
// the row (removeEntry). Absent (no height) when there are no entries.
//
// The keyboard: Left and Right go from card to card; Tab goes from a card to its button and on to
// the next card; Shift+Tab back. Keys it does not use go on to the view around it.
FocusScope {
    id: section
    objectName: "continueRow"

    property var entries: []
    // As wide as the cards of the grid under it.
    property real cardWidth: 144
    // Under the row, before whatever follows it.
    property real bottomGap: 32

    signal openEntry(var entry)
    signal removeEntry(var entry)
    // The last card is about to go while the keyboard is on the row: it should go somewhere else.
    signal emptied()

    readonly property int count: list.count
    // The card (or its button) that last had the keyboard.
    property int currentIndex: 0
    property bool onButton: false
    // The card to give the keyboard to once the row has been rebuilt after a removal; -1: none.
    property int pendingFocus: -1

    readonly property bool shown: entries.length > 0
    visible: shown
    height: shown ? column.implicitHeight + bottomGap : 0

    Accessible.role: Accessible.List
    Accessible.name: "Продолжить просмотр"

    function cell(index) {
        return index >= 0 && index < list.count ? list.itemAtIndex(index) : null
    }
    function focusCard(index, button) {
        if (index < 0 || index >= list.count)
            return false
        list.positionViewAtIndex(index, ListView.Contain)
        const c = cell(index)
        if (!c)
            return false
        currentIndex = index
        onButton = button
        ;(button ? c.removeButton : c.card).forceActiveFocus(Qt.TabFocusReason)
        return true
    }
    function remove(index) {
        const entry = entries[index]
        if (!entry)
            return
        if (section.activeFocus) {
            if (entries.length === 1)
                section.emptied()
            else
                pendingFocus = Math.min(index, entries.length - 2)
        }
        section.removeEntry(entry)
    }

    onEntriesChanged: {
        if (pendingFocus < 0)
            return
        const index = pendingFocus
        pendingFocus = -1
        Qt.callLater(() => {
            list.forceLayout()
            section.focusCard(Math.min(index, list.count - 1), false)
        })
    }
    // From the grid around it: the card the row last had, or (backwards, Shift+Tab from the cards)
    // its last control, the last card's button.
    function takeKeyboard(backwards) {
        if (backwards)
            focusCard(list.count - 1, true)
        else
            focusCard(Math.min(currentIndex, list.count - 1), false)
    }
    // The keyboard given to the row itself goes on to the card it last had.
    onActiveFocusChanged: {
        if (activeFocus && Window.activeFocusItem === section)
            focusCard(Math.min(currentIndex, list.count - 1), false)
    }

    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Right:
            focusCard(currentIndex + 1, false)
            event.accepted = true
            break
        case Qt.Key_Left:
            focusCard(currentIndex - 1, false)
            event.accepted = true
            break
        case Qt.Key_Tab:
            event.accepted = onButton ? focusCard(currentIndex + 1, false) : focusCard(currentIndex, true)
            break
        case Qt.Key_Backtab:
            event.accepted = onButton ? focusCard(currentIndex, false) : focusCard(currentIndex - 1, true)
            break
        default:
            event.accepted = false
        }
    }

    Column {
        id: column
        width: parent.width
        spacing: 12

        AppText {
            objectName: "continueRowHeading"
            text: "Продолжить просмотр"
            textStyle: ZYNTheme.titleMedium
            Accessible.role: Accessible.Heading
        }

        ListView {
            id: list
            objectName: "continueRowList"
            width: parent.width
            height: measure.implicitHeight
            orientation: ListView.Horizontal
            spacing: AppGridRule.horizontalGap
            // The grid around it clips at its edges.
            clip: false
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: false
            highlightFollowsCurrentItem: false
            model: section.entries

            delegate: Item {
                id: cellItem

                required property var modelData
                required property int index
                property alias card: card
                property alias removeButton: removeButton

                width: section.cardWidth
                height: list.height

                HoverHandler { id: hover }

                AppMovieCard {
                    id: card
                    objectName: "continueCard"
                    width: parent.width
                    height: parent.height
                    activeFocusOnTab: false
                    maximumTitleLines: 2
                    movieId: cellItem.modelData.movieId ?? ""
                    title: cellItem.modelData.title ?? ""
                    genres: cellItem.modelData.genres ?? ""
                    year: cellItem.modelData.year
                    poster: cellItem.modelData.poster ?? ""
                    rating: cellItem.modelData.rating
                    note: cellItem.modelData.note ?? ""
                    // The part it resumes, not the title's latest one (a next episode starts at 0).
                    progress: cellItem.modelData.progress ?? 0
                    finished: false
                    onTapped: section.openEntry(cellItem.modelData)
                    onActiveFocusChanged: {
                        if (activeFocus) {
                            section.currentIndex = cellItem.index
                            section.onButton = false
                        }
                    }
                }

                // Over the poster's corner, across from the rating and in its style; shown while
                // the card is pointed at or has the keyboard (and always there for a screen reader).
                Rectangle {
                    anchors.fill: removeButton
                    anchors.margins: 1
                    radius: width / 2
                    color: ZYNTheme.surface
                    border.width: 1
                    border.color: ZYNTheme.onSurface
                    opacity: removeButton.opacity
                }
                AppIconButton {
                    id: removeButton
                    objectName: "continueRemove"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    // Centred on the rating badge's line (12 from the top, 38 high).
                    anchors.topMargin: 31 - height / 2
                    anchors.rightMargin: 12
                    iconName: "close"
                    iconSize: 18
                    tooltip: "Убрать из «Продолжить просмотр»"
                    activeFocusOnTab: false
                    opacity: hover.hovered || card.activeFocus || activeFocus ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 120 } }
                    onClicked: section.remove(cellItem.index)
                    onActiveFocusChanged: {
                        if (activeFocus) {
                            section.currentIndex = cellItem.index
                            section.onButton = true
                        }
                    }
                }
            }
        }
    }

    // How high a card is with a note and two lines of title: every card of the row is as high.
    AppMovieCard {
        id: measure
        visible: false
        width: section.cardWidth
        maximumTitleLines: 2
        note: "С1"
        genres: "Ш"
        title: "Ш\nШ"
    }
}
