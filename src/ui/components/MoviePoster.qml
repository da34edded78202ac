import QtQuick
import Zyn

// A poster in a 2:3 box with rounded corners and its badges: the rating (not for the text "null")
// at the top left, the quality and "season / episode" at the top right, the season below the
// quality when both show. Texts left undefined (or null) are absent. Without an address nothing is
// requested and the box stays surface-coloured.
Item {
    id: poster

    property string posterUrl
    property var rating
    property var quality
    property var season
    property var episode

    readonly property bool hasRating: rating !== undefined && rating !== null && String(rating) !== "null"
    readonly property bool hasQuality: quality !== undefined && quality !== null
    readonly property bool hasSeason: season !== undefined && season !== null && episode !== undefined
                                      && episode !== null

    implicitWidth: 144
    implicitHeight: width * 3 / 2

    // The box before (or without) the picture, rounded like it.
    Rectangle {
        anchors.fill: parent
        radius: ZYNTheme.shapeMedium
        color: ZYNTheme.surface
        visible: picture.status !== PosterPicture.Ready
    }

    // Its corners are cut out of the picture itself, so whatever surface lies under the poster
    // shows through them. Decoded posters live with their cards: a long grid scrolled through would
    // otherwise hold thousands of them; scrolling back decodes again from the disk cache.
    PosterPicture {
        id: picture
        objectName: "posterImage"
        anchors.fill: parent
        source: poster.posterUrl
        radius: ZYNTheme.shapeMedium
    }

    Rectangle {
        objectName: "ratingBadge"
        visible: poster.hasRating
        x: 12
        y: 12
        width: 38
        height: 38
        radius: 19
        color: ZYNTheme.surface
        border.width: 1
        border.color: ZYNTheme.onSurface
        AppText {
            anchors.centerIn: parent
            text: poster.hasRating ? String(poster.rating) : ""
            textStyle: ZYNTheme.labelMedium
        }
    }

    PosterPill {
        objectName: "qualityBadge"
        visible: poster.hasQuality
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 12
        text: poster.hasQuality ? String(poster.quality) : ""
    }

    PosterPill {
        objectName: "seasonBadge"
        visible: poster.hasSeason
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: poster.hasQuality ? 58 : 12
        text: poster.hasSeason ? String(poster.season) + " / " + String(poster.episode) : ""
    }
}
