import QtQuick
import Zyn

// One role of a person's page: its heading over a row of the titles, 260 high, cards 140 wide and
// 12 apart. Left and Right move the keyboard focus along the row.
Column {
    id: section

    property string heading
    property QtObject titles

    signal openMovie(var title)

    spacing: 12

    AppText {
        objectName: "sectionTitle"
        text: section.heading
        textStyle: ZYNTheme.titleMedium
    }

    ListView {
        id: row
        objectName: "sectionRow"
        width: section.width
        height: 260
        orientation: ListView.Horizontal
        spacing: 12
        // The page clips at its edges; a title's descenders may reach a few units below the row.
        clip: false
        boundsBehavior: Flickable.StopAtBounds
        model: section.titles
        activeFocusOnTab: count > 0
        keyNavigationEnabled: true
        highlightFollowsCurrentItem: false
        onActiveFocusChanged: {
            if (activeFocus && currentItem)
                currentItem.forceActiveFocus(Qt.TabFocusReason)
        }
        delegate: AppMovieCard {
            required property var model
            required property int index
            width: 140
            // The row is 260 high: one line of title fits under the poster.
            maximumTitleLines: 1
            movieId: model.movieId ?? ""
            title: model.title ?? ""
            genres: model.genres ?? ""
            year: model.year
            poster: model.poster ?? ""
            rating: model.rating
            activeFocusOnTab: false
            onTapped: section.openMovie(model.movie)
            onActiveFocusChanged: {
                if (activeFocus) {
                    row.currentIndex = index
                    row.positionViewAtIndex(index, ListView.Contain)
                }
            }
            Keys.onRightPressed: (event) => {
                if (index + 1 < row.count) {
                    row.currentIndex = index + 1
                    row.positionViewAtIndex(index + 1, ListView.Contain)
                    row.currentItem.forceActiveFocus(Qt.TabFocusReason)
                }
                event.accepted = true
            }
            Keys.onLeftPressed: (event) => {
                if (index > 0) {
                    row.currentIndex = index - 1
                    row.positionViewAtIndex(index - 1, ListView.Contain)
                    row.currentItem.forceActiveFocus(Qt.TabFocusReason)
                }
                event.accepted = true
            }
        }
    }
}
