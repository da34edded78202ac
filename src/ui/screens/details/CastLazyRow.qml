import QtQuick
import Zyn

// People in a sideways list built as it scrolls: a round picture (a person icon when there is none
// or it fails), the name in at most two lines and, with a role map, the role. A click or Enter
// opens the person.
ListView {
    id: row

    // Records with id, name and poster; with `withRoles`, each also carries its role.
    property var people: []
    property bool withRoles: false

    signal openPerson(var personId)

    orientation: ListView.Horizontal
    implicitHeight: withRoles ? 200 : 180
    height: implicitHeight
    spacing: 12
    clip: true
    model: people
    keyNavigationEnabled: true
    activeFocusOnTab: true
    boundsBehavior: Flickable.StopAtBounds

    Keys.onReturnPressed: if (currentIndex >= 0) row.openPerson(people[currentIndex].id)
    Keys.onEnterPressed: if (currentIndex >= 0) row.openPerson(people[currentIndex].id)

    delegate: Item {
        id: card
        required property var modelData
        required property int index
        width: 120
        height: row.height

        Rectangle {
            id: picture
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            radius: 48
            color: ZYNTheme.surface
            border.width: row.activeFocus && row.currentIndex === card.index ? 2 : 0
            border.color: ZYNTheme.primary
            clip: true

            AppIcon {
                anchors.centerIn: parent
                name: "person"
                size: 48
                visible: photo.status !== Image.Ready
                opacity: 0.6
            }
            Image {
                id: photo
                anchors.fill: parent
                anchors.margins: 2
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                source: card.modelData.poster ? card.modelData.poster : ""
                visible: status === Image.Ready
                sourceSize: Qt.size(192, 192)
            }
        }
        Column {
            anchors.top: picture.bottom
            anchors.topMargin: 8
            width: parent.width
            spacing: 2
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: card.modelData.name
                textStyle: ZYNTheme.bodySmall
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            AppText {
                width: parent.width
                visible: row.withRoles && !!card.modelData.role
                horizontalAlignment: Text.AlignHCenter
                text: card.modelData.role ? card.modelData.role : ""
                textStyle: ZYNTheme.labelSmall
                opacity: 0.5
                elide: Text.ElideRight
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                row.currentIndex = card.index
                row.openPerson(card.modelData.id)
            }
        }
    }
}
