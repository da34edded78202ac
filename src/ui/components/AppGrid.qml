import QtQuick
import Zyn

// Cards in rows: as many columns of about 144 as fit, 16 apart, rows 20 apart, each row as tall as
// its tallest card. Only the rows near the viewport are built, so thousands of titles cost no more
// than a screenful. The arrow keys and Tab move the keyboard focus from card to card.
//
// itemModel: the titles (a list model with a `count`, e.g. a view model's TitleListModel); each card
// is a delegate of its row, so it binds to its own title's roles (`required property var model`,
// then `model.title`, ...) and a page appended leaves the cards already built alone. Without a
// model, itemCount alone says how many cards there are.
// itemDelegate: a Component whose root declares `property int cardIndex` (set by the grid).
// keyboardHeader: a part of the header (a row of cards of its own) that takes the keyboard ahead of
// the cards while it shows: Tab into the grid lands there (or on the card last focused, when the
// keyboard left from a card), Down or Tab past its end goes on to the cards, Up from the first row
// of cards or Shift+Tab from the first card comes back to it. It moves within itself and leaves the
// keys it does not use to the grid.
ListView {
    id: grid

    property QtObject itemModel: null
    property int itemCount: itemModel ? itemModel.count : 0
    property Component itemDelegate
    readonly property int columns: AppGridRule.columns(width)
    readonly property real cellWidth: AppGridRule.cellWidth(width)
    // The card that last had the keyboard focus; Tab into the grid returns to it.
    property int currentCard: 0
    property Item keyboardHeader: null
    readonly property bool headerTakesFocus: keyboardHeader !== null && keyboardHeader.visible
                                             && keyboardHeader.enabled
    // Whether the keyboard was last in the header rather than on a card.
    property bool keyboardInHeader: true

    function withinHeader(item) {
        for (let p = item; p && keyboardHeader; p = p.parent)
            if (p === keyboardHeader)
                return true
        return false
    }

    // The keyboard into the header: `backwards` with Shift+Tab from the first card. A header with a
    // function takeKeyboard(backwards) chooses its own control (its last one, backwards).
    function focusHeader(backwards) {
        if (!headerTakesFocus)
            return false
        positionViewAtBeginning()
        keyboardInHeader = true
        if (typeof keyboardHeader.takeKeyboard === "function")
            keyboardHeader.takeKeyboard(backwards)
        else
            keyboardHeader.forceActiveFocus(backwards ? Qt.BacktabFocusReason : Qt.TabFocusReason)
        return true
    }

    function cardItem(cardIndex) {
        const row = itemAtIndex(Math.floor(cardIndex / columns))
        if (!row)
            return null
        return row.cells.itemAt(cardIndex % columns)
    }

    function focusCard(cardIndex) {
        if (cardIndex < 0 || cardIndex >= itemCount)
            return false
        positionViewAtIndex(Math.floor(cardIndex / columns), ListView.Contain)
        const card = cardItem(cardIndex)
        if (!card)
            return false
        currentCard = cardIndex
        card.forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    model: GridRowModel {
        itemCount: grid.itemCount
        columns: grid.columns
    }
    spacing: AppGridRule.verticalGap
    // Rows just outside the view are built ahead, between frames, so scrolling rarely waits on one.
    cacheBuffer: 400
    // A row that scrolls out is handed the titles of the one scrolling in: its cards rebind
    // instead of being built again.
    reuseItems: true
    keyNavigationEnabled: false
    activeFocusOnTab: itemCount > 0
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    onActiveFocusChanged: {
        // Focus that lands on the grid itself, or on the row the view hands it to, goes on to a card
        // (or to the header, where the keyboard was last).
        const landed = Window.activeFocusItem
        if (!activeFocus || withinHeader(landed))
            return
        if (landed === grid || (landed !== null && landed.parent === grid.contentItem)) {
            if (!(headerTakesFocus && keyboardInHeader && focusHeader(false)))
                focusCard(Math.min(currentCard, itemCount - 1))
        }
    }
    // A header that grows or shrinks while the view shows its top keeps the top in view: the view
    // itself keeps its first row in place and would grow the header out of sight above it.
    property real headerTop: 0
    Connections {
        target: grid.headerItem
        function onYChanged() {
            const before = grid.headerTop
            grid.headerTop = grid.headerItem.y
            if (Math.abs(grid.contentY - before) <= 1)
                grid.contentY = grid.headerItem.y
        }
    }
    Connections {
        target: grid.keyboardHeader
        function onActiveFocusChanged() {
            if (grid.keyboardHeader.activeFocus)
                grid.keyboardInHeader = true
        }
    }

    Keys.onPressed: (event) => {
        if (headerTakesFocus && withinHeader(Window.activeFocusItem)) {
            // What the header leaves: on to the cards below it, or out of the grid backwards.
            switch (event.key) {
            case Qt.Key_Down:
            case Qt.Key_Tab:
                event.accepted = focusCard(currentCard < columns ? currentCard : 0)
                return
            case Qt.Key_Up:
                event.accepted = true
                return
            default:
                event.accepted = false
                return
            }
        }
        if (headerTakesFocus && currentCard < columns
            && (event.key === Qt.Key_Up || (event.key === Qt.Key_Backtab && currentCard === 0))) {
            event.accepted = focusHeader(event.key === Qt.Key_Backtab)
            return
        }
        let target = -1
        switch (event.key) {
        case Qt.Key_Right: target = currentCard + 1; break
        case Qt.Key_Left: target = currentCard - 1; break
        case Qt.Key_Down:
            target = Math.floor(currentCard / columns) + 1 < count
                   ? Math.min(currentCard + columns, itemCount - 1) : -1
            break
        case Qt.Key_Up: target = currentCard - columns; break
        case Qt.Key_Tab: target = currentCard + 1; break
        case Qt.Key_Backtab: target = currentCard - 1; break
        default: return
        }
        // At the grid's edges Tab leaves the grid; the arrows stay put.
        const moved = focusCard(target)
        event.accepted = moved || (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab)
    }

    delegate: Row {
        id: rowItem

        required property int index
        required property int rowStart
        required property int cardsInRow
        property alias cells: cellRepeater

        spacing: AppGridRule.horizontalGap

        GridRowItems {
            id: rowItems
            sourceModel: grid.itemModel
            first: rowItem.rowStart
            count: rowItem.cardsInRow
        }

        Repeater {
            id: cellRepeater
            model: rowItems
            delegate: grid.itemDelegate
            onItemAdded: (index, item) => {
                item.width = Qt.binding(() => grid.cellWidth)
                item.cardIndex = Qt.binding(() => rowItem.rowStart + index)
                item.activeFocusOnTab = false
                item.activeFocusChanged.connect(() => {
                    if (item.activeFocus) {
                        grid.currentCard = item.cardIndex
                        grid.keyboardInHeader = false
                    }
                })
            }
        }
    }
}
