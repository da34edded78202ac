import QtQuick
import Zyn

// A grid of title cards of fixed proportions (0.48 wide to high), or a centred text when there are
// none, or the failure to read them with "Повторить". The cards show what their titles have: a bookmark's partial title has no year, quality or
// season, so those stay off its card.
Item {
    id: body

    property QtObject titles
    property string emptyText
    // The list could not be read: `failureText` in place of the grid, with "Повторить".
    property bool failed: false
    property string failureText
    readonly property alias grid: grid
    // Each card says how far its title has been watched: the last episode played and its share
    // ("Сезон 2, эпизод 5 · 42 %", or "С2 · Э5 · 42 %" where that does not fit the card), or a
    // film's share. The cards grow by that line.
    property bool playbackNotes: false

    // The line of a title's latest recorded part (PlaybackPositions.titleProgress) on a card
    // `width` wide, or "".
    function playbackNote(playback, width) {
        if (!playback)
            return ""
        // A finished part counts as whole (its check is on the poster).
        const share = playback.finished ? "100 %"
                    : playback.progress >= 0.01 ? Math.round(playback.progress * 100) + " %" : ""
        const tail = share.length > 0 ? " · " + share : ""
        const season = playback.season ?? ""
        const episode = playback.episode ?? ""
        if (season.length > 0 && episode.length > 0) {
            const inWords = "Сезон " + season + ", эпизод " + episode + tail
            return noteMetrics.advanceWidth(inWords) <= width ? inWords : "С" + season + " · Э" + episode + tail
        }
        if (playback.finished)
            return "Просмотрено"
        return share.length > 0 ? "Просмотрено " + share : "Просмотр начат"
    }
    FontMetrics {
        id: noteMetrics
        // As the card's note line sets it (labelMedium, in the Cyrillic face).
        font: ZYNTheme.fontFor(ZYNTheme.labelMedium.font, "С")
    }

    signal openMovie(var title)
    signal retryClicked()

    LoadFailedPanel {
        objectName: "listLoadFailed"
        anchors.fill: parent
        visible: body.failed
        text: body.failureText
        hint: "Чтение повторится само, как только база данных ответит."
        onRetryClicked: body.retryClicked()
    }

    AppText {
        objectName: "emptyText"
        anchors.centerIn: parent
        width: Math.min(parent.width, 560)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: !body.failed && text.length > 0
        text: !body.titles || body.titles.count === 0 ? body.emptyText : ""
        textStyle: ZYNTheme.bodyLarge
    }

    AppGrid {
        id: grid
        objectName: "libraryGrid"
        anchors.fill: parent
        visible: !body.failed && body.titles !== null && body.titles.count > 0
        itemModel: body.titles
        focus: true
        itemDelegate: Component {
            AppMovieCard {
                required property var model
                // The note's line (labelMedium, 14 high) and the gap under it (4).
                height: width / 0.48 + (body.playbackNotes ? 18 : 0)
                maximumTitleLines: 2
                movieId: model.movieId ?? ""
                title: model.title ?? ""
                genres: model.genres ?? ""
                year: model.year
                poster: model.poster ?? ""
                rating: model.rating
                collapseQuality: model.collapseQuality
                season: model.season
                series: model.series
                note: body.playbackNotes ? body.playbackNote(playback, width) : ""
                onTapped: body.openMovie(model.movie)
            }
        }
    }
}
