import QtQuick
import Zyn

// One request: accepted (green check) or not (red cross), the title it names, its text and date.
// A card that names a title opens it when tapped.
Rectangle {
    id: card

    property var request: ({})
    readonly property bool opensTitle: request.opensTitle === true

    signal openMovie(string movieId)

    width: parent ? parent.width : 0
    implicitHeight: content.implicitHeight + 24
    radius: ZYNTheme.shapeMedium
    color: tap.pressed && card.opensTitle ? Qt.lighter(ZYNTheme.surface, 1.3) : ZYNTheme.surface

    Column {
        id: content
        x: 16
        y: 12
        width: parent.width - 32
        spacing: 4
        Row {
            spacing: 8
            width: parent.width
            StatusMark {
                objectName: "approvedMark"
                anchors.verticalCenter: parent.verticalCenter
                size: 20
                positive: card.request.approved === true
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 28
                visible: text.length > 0
                text: card.request.movieTitle || ""
                textStyle: ZYNTheme.titleSmall
                elide: Text.ElideRight
            }
        }
        AppText {
            width: parent.width
            text: card.request.text || ""
            textStyle: ZYNTheme.bodyMedium
            wrapMode: Text.Wrap
        }
        AppText {
            width: parent.width
            text: card.request.date || ""
            textStyle: ZYNTheme.labelSmall
            opacity: 0.6
        }
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        enabled: card.opensTitle
        cursorShape: card.opensTitle ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: card.openMovie(card.request.movieId)
    }
}
