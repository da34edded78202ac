import QtQuick
import Zyn

// The catalogue card: poster with badges, then genres and year, then the title. It takes the
// keyboard focus, shows it with a border and a veil over the poster, and opens on a click on the
// poster or on Enter, keypad Enter, Space or Select; other keys go on to the surrounding view.
// Given its title's id, it shows how far the title has been watched: a thin bar along the
// poster's foot, or a check once watched to the end, kept current as the positions change.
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
    // The title's identifier, for its playback progress; none: no progress shows.
    property string movieId
    // The title's latest recorded part (PlaybackPositions.titleProgress), read again at every
    // change of the positions; null without one.
    readonly property var playback: {
        const positions = ZynApp.positions
        if (!positions || movieId.length === 0)
            return null
        positions.revision // read, so that every change runs this again
        const p = positions.titleProgress(movieId)
        return p && p.known ? p : null
    }
    // The bar's share, 0..1, or -1 for no bar: by default the title's latest part, unless the
    // caller shows another one (the "continue watching" row shows the part it resumes).
    property real progress: playback !== null && !playback.finished ? playback.progress : -1
    // Watched to the end: the check in place of the bar.
    property bool finished: playback !== null && playback.finished === true
    // A line of the caller's over the genres (which episode, how far); none when empty.
    property string note
    readonly property string progressText: finished ? "просмотрено"
        : progress < 0 ? "" : progress >= 0.01 ? "просмотрено " + Math.round(progress * 100) + " %" : "просмотр начат"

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
            ? season + " / " + series : "", note, progressText].filter(t => t.length > 0).join(", ")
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

            PlaybackBar {
                objectName: "cardProgress"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                visible: card.progress >= 0 && !card.finished
                progress: Math.max(card.progress, 0)
            }
            FinishedMark {
                objectName: "cardFinished"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                visible: card.finished
                size: 28
            }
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

        AppText {
            objectName: "cardNote"
            visible: card.note.length > 0
            width: parent.width
            text: card.note
            textStyle: ZYNTheme.labelMedium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item { width: 1; height: 4; visible: card.note.length > 0 }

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
