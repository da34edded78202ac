import QtQuick
import Zyn

// One rating: the icon of its source (chosen by the key, which is not shown), then the figure and,
// when known, "/" and the vote count, smaller and dimmer.
Row {
    id: rating

    property string ratingKey
    property var ratingValue
    property var votes

    readonly property string asset: {
        switch (ratingKey) {
        case "КП":
        case "Kinopoisk":
            return "icons/ic_kinopoisk.svg"
        case "TMDB":
        case "Tmdb":
            return "icons/ic_tmdb.svg"
        case "IMDb":
        case "IMDB":
        case "Imdb":
            return "icons/ic_imdb.svg"
        default:
            return "icons/ic_zyn.svg"
        }
    }
    readonly property bool hasVotes: votes !== undefined && votes !== null && String(votes) !== ""

    spacing: 8

    Image {
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        sourceSize: Qt.size(56, 56)
        source: "image://svg/" + rating.asset
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        AppText {
            objectName: "ratingValue"
            text: rating.ratingValue !== undefined && rating.ratingValue !== null ? String(rating.ratingValue) : ""
            textStyle: ZYNTheme.titleMedium
        }
        AppText {
            visible: rating.hasVotes
            text: "/" + (rating.hasVotes ? String(rating.votes) : "")
            textStyle: ZYNTheme.labelSmall
            opacity: 0.75
        }
    }
}
