import QtQuick
import Zyn

// One comment on a surface card: the text, then its author and date.
Rectangle {
    id: card

    property var comment

    implicitHeight: content.implicitHeight + 32
    radius: ZYNTheme.shapeMedium
    color: ZYNTheme.surface

    Column {
        id: content
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8
        AppText {
            width: parent.width
            text: card.comment ? card.comment.text : ""
            textStyle: ZYNTheme.bodyLarge
            wrapMode: Text.Wrap
        }
        AppText {
            width: parent.width
            text: card.comment ? card.comment.autor : ""
            textStyle: ZYNTheme.labelMedium
            opacity: 0.8
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            text: card.comment ? card.comment.date : ""
            textStyle: ZYNTheme.labelSmall
            opacity: 0.6
        }
    }
}
