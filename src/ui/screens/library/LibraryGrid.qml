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
                height: width / 0.48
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
                onTapped: body.openMovie(model.movie)
            }
        }
    }
}
