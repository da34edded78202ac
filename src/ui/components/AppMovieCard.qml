import QtQuick
import Zyn

// The catalogue card: poster with badges, then genres and year, then the title. It takes the
// keyboard focus, shows it with a border and a veil over the poster, and opens on a click on the
// poster or on Enter, keypad Enter, Space or Select; other keys go on to the surrounding view.
FocusScope {
    id: card

    property string title
    property string genres
    property var year
    property string poster
    property var rating
    property var collapseQuality
    property var season
    property var series
    // Set by AppGrid; free for other callers.
    property int cardIndex: -1
    // Where the card's height is fixed (a row of cards), the title is cut after this many lines.
    property int maximumTitleLines: 0

    signal tapped()

    function activate() {
        card.forceActiveFocus(Qt.OtherFocusReason)
        card.tapped()
    }

    activeFocusOnTab: true
    implicitWidth: 144
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: title
    // What the card shows besides the title, in the order it shows it.
    Accessible.description: [genres, year !== undefined && year !== null ? String(year) : "",
        rating !== undefined && rating !== null && String(rating) !== "null" ? "рейтинг " + rating : "",
        season !== undefined && season !== null && series !== undefined && series !== null
            ? season + " / " + series : ""].filter(t => t.length > 0).join(", ")
    Accessible.onPressAction: card.activate()

    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
        case Qt.Key_Select:
            if (!event.isAutoRepeat)
                card.activate()
            event.accepted = true
            break
        default:
            event.accepted = false
        }
    }

    Column {
        id: column
        width: parent.width

        MoviePoster {
            id: posterView
            width: parent.width
            height: width * 3 / 2
            posterUrl: card.poster
            rating: card.rating
            quality: card.collapseQuality
            season: card.season
            episode: card.series

            Rectangle {
                objectName: "focusVeil"
                anchors.fill: parent
                radius: ZYNTheme.shapeMedium
                color: ZYNTheme.focusVeil
                visible: card.activeFocus
            }
            Rectangle {
                objectName: "focusBorder"
                anchors.fill: parent
                radius: ZYNTheme.shapeMedium
                color: "transparent"
                border.width: 2
                border.color: card.activeFocus ? ZYNTheme.onSurface : "transparent"
                Behavior on border.color { ColorAnimation { duration: 120 } }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.activate()
            }
        }

        Item { width: 1; height: 12 }

        Row {
            width: parent.width
            spacing: 4
            AppText {
                width: parent.width - (yearText.visible ? yearText.width + parent.spacing : 0)
                text: card.genres
                textStyle: ZYNTheme.labelSmall
                opacity: 0.8
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                id: yearText
                visible: card.year !== undefined && card.year !== null && String(card.year).length > 0
                text: visible ? String(card.year) : ""
                textStyle: ZYNTheme.labelMedium
            }
        }

        Item { width: 1; height: 8 }

        AppText {
            objectName: "cardTitle"
            width: parent.width
            text: card.title
            textStyle: ZYNTheme.bodyMedium
            wrapMode: Text.Wrap
            maximumLineCount: card.maximumTitleLines > 0 ? card.maximumTitleLines : 1000
            elide: Text.ElideRight
        }
    }
}
