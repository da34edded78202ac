import QtQuick
import Zyn

// The comments, newest first: "Оставить отзыв" above them, three per row in wide mode, one per
// line otherwise; "Пока здесь нет отзывов" when there are none.
Column {
    id: view
    objectName: "commentsView"

    property Item screen
    readonly property var comments: screen && screen.vm ? screen.vm.comments : []
    readonly property bool wide: screen ? screen.wide : true
    readonly property var reversed: comments.slice().reverse()
    // Runs of three for the wide layout; the last may be shorter.
    readonly property var rows: {
        const out = []
        for (let i = 0; i < reversed.length; i += 3)
            out.push(reversed.slice(i, i + 3))
        return out
    }

    spacing: 16

    AppButtonPrimary {
        objectName: "addCommentButton"
        anchors.horizontalCenter: parent.horizontalCenter
        width: view.wide ? Math.round(view.width * 0.6) : view.width
        label: "Оставить отзыв"
        onClicked: view.screen.showNewCommentDialog()
    }
    AppText {
        objectName: "noComments"
        visible: view.comments.length === 0
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "Пока здесь нет отзывов"
        textStyle: ZYNTheme.bodyLarge
        opacity: 0.7
    }
    Column {
        objectName: "commentRows"
        visible: view.wide
        width: parent.width
        spacing: 16
        Repeater {
            model: view.wide ? view.rows : []
            Row {
                id: commentRow
                required property var modelData
                width: parent.width
                spacing: 12
                readonly property real cell: (width - 24) / 3
                Repeater {
                    model: commentRow.modelData
                    CommentCard {
                        required property var modelData
                        width: commentRow.cell
                        height: Math.max(implicitHeight, commentRow.height)
                        comment: modelData
                    }
                }
            }
        }
    }
    Column {
        visible: !view.wide
        width: parent.width
        spacing: 8
        Repeater {
            model: view.wide ? [] : view.reversed
            CommentCard {
                required property var modelData
                width: parent.width
                comment: modelData
            }
        }
    }
}
