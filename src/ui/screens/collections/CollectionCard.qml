import QtQuick
import Zyn

// One collection: its cover in a 3:2 frame with rounded corners (surface-coloured while it loads,
// when it fails or without a cover) and its title below. Takes the keyboard focus and opens on a
// click on the cover or on Enter, keypad Enter, Space or Select.
FocusScope {
    id: card

    property string title
    property string cover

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
        spacing: 8

        Item {
            objectName: "collectionCover"
            width: parent.width
            height: width * 2 / 3

            Rectangle {
                anchors.fill: parent
                radius: ZYNTheme.shapeMedium
                color: ZYNTheme.surface
                visible: picture.status !== PosterPicture.Ready
            }
            PosterPicture {
                id: picture
                objectName: "posterImage"
                anchors.fill: parent
                source: card.cover
                radius: ZYNTheme.shapeMedium
            }
            Rectangle {
                anchors.fill: parent
                radius: ZYNTheme.shapeMedium
                color: ZYNTheme.focusVeil
                visible: card.activeFocus
            }
            FocusRing {
                shown: card.activeFocus
                duration: 120
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.activate()
            }
        }

        AppText {
            objectName: "collectionTitle"
            width: parent.width
            text: card.title
            textStyle: ZYNTheme.bodyMedium
            wrapMode: Text.Wrap
        }
    }
}
