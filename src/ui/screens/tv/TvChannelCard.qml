import QtQuick
import Zyn

// A channel tile: its logo (or a TV icon) in a 3:2 box with the pin button and the guide and
// time-shift badges, the name under it. Shared by the channel grid and the TV player's strip.
//
// In: `channel` (the TvChannel record), `pinned`, `selected` (the channel playing, in the strip).
// Out: `clicked()` once the card has taken the keyboard focus (a tap, or Enter, keypad Enter, Space
// or Select while focused), `longPressed()`, and `pinClicked()` from the pin button. Tapping does
// not move the focus by itself; activate() does.
FocusScope {
    id: card

    property var channel
    property bool pinned: false
    property bool selected: false
    // The strip may leave the pin out.
    property bool pinVisible: true
    // Set by AppGrid; free for other callers.
    property int cardIndex: -1

    readonly property string name: channel ? channel.name : ""
    readonly property string logo: channel ? channel.logo : ""
    readonly property bool hasTvProgram: channel ? channel.hasTvProgram : false
    readonly property bool timeshift: channel ? channel.timeshift : false

    signal clicked()
    signal longPressed()
    signal pinClicked()

    function activate() {
        card.forceActiveFocus(Qt.OtherFocusReason)
        card.clicked()
    }

    objectName: "tvChannelCard"
    activeFocusOnTab: true
    implicitWidth: 144
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: name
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
        spacing: 10

        Item {
            id: picture
            objectName: "channelPicture"
            width: parent.width
            height: Math.round(width / 1.5)

            // Without a logo, or while it loads or when it fails: the TV icon on the surface colour.
            Rectangle {
                anchors.fill: parent
                radius: ZYNTheme.shapeMedium
                color: ZYNTheme.surface
                visible: logoPicture.status !== PosterPicture.Ready
                AppIcon {
                    objectName: "fallbackIcon"
                    anchors.centerIn: parent
                    name: "tv"
                    size: Math.min(48, parent.height * 0.4)
                    opacity: 0.5
                }
            }
            PosterPicture {
                id: logoPicture
                objectName: "logoPicture"
                anchors.fill: parent
                source: card.logo
                radius: ZYNTheme.shapeMedium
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
                border.color: card.activeFocus ? ZYNTheme.onSurface
                            : card.selected ? ZYNTheme.primary : "transparent"
                Behavior on border.color { ColorAnimation { duration: 120 } }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.activate()
                onPressAndHold: card.longPressed()
            }

            // The pin at the top left, the badges in a row under it.
            Column {
                x: 8
                y: 8
                spacing: 6

                AppIconButton {
                    id: pinButton
                    objectName: "pinButton"
                    visible: card.pinVisible
                    width: 30
                    height: 30
                    iconSize: 18
                    iconName: card.pinned ? "favorite" : "favorite_border"
                    tooltip: card.pinned ? "Открепить" : "Закрепить"
                    focusPolicy: Qt.NoFocus
                    onClicked: card.pinClicked()
                    background: Rectangle {
                        radius: width / 2
                        color: pinButton.hovered ? Qt.lighter(ZYNTheme.background, 1.3) : ZYNTheme.background
                    }
                }
                Row {
                    x: 3
                    spacing: 4
                    TvBadgeIcon {
                        objectName: "programBadge"
                        visible: card.hasTvProgram
                        iconName: "list"
                        tooltip: "Доступна ТВ программа"
                    }
                    TvBadgeIcon {
                        objectName: "timeshiftBadge"
                        visible: card.timeshift
                        iconName: "replay"
                        tooltip: "Доступна перемотка"
                    }
                }
            }
        }

        AppText {
            objectName: "channelName"
            width: parent.width
            text: card.name
            textStyle: ZYNTheme.bodyMedium
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
