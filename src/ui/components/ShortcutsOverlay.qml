import QtQuick
import Zyn

// The keys of a screen over it: a centred translucent panel with the keys (as key caps) beside
// what they do, in two columns, and a note under them. It only asks to be closed (closeRequested:
// its close button, a click beside the panel, and, while it has the keyboard, Escape, F1 or "?");
// the owner decides. The player screens keep the keyboard on the page meanwhile (their key filter
// closes it on Escape); a screen without one gives it the keyboard (takeFocus).
FocusScope {
    id: overlay

    property bool shown: false
    property string title: "Клавиши"
    // {keys: [texts of the key caps], action: what they do}, in the order shown.
    property var rows: []
    // A line under the list; none when empty.
    property string note: ""
    // The overlay takes the keyboard while it shows.
    property bool takeFocus: false

    signal closeRequested()

    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity {
        NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
    }
    onShownChanged: if (shown && takeFocus) forceActiveFocus()

    Accessible.role: Accessible.Dialog
    Accessible.name: title

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_F1 || event.key === Qt.Key_Question) {
            overlay.closeRequested()
            event.accepted = true
        }
    }

    // The screen under it dims and takes no pointer meanwhile.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.45)
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onClicked: overlay.closeRequested()
        onWheel: (wheel) => wheel.accepted = true
    }

    Rectangle {
        id: panel
        objectName: "shortcutsPanel"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 640)
        height: Math.min(parent.height - 32, body.implicitHeight + 48)
        radius: ZYNTheme.shapeMedium * 2
        color: Qt.rgba(ZYNTheme.surface.r, ZYNTheme.surface.g, ZYNTheme.surface.b, 0.93)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1)

        // Clicks on the panel stay on it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => wheel.accepted = false
        }

        Flickable {
            anchors.fill: parent
            anchors.margins: 24
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: body
                width: parent.width
                spacing: 16
                // The last line's glyphs reach below its line box.
                bottomPadding: 6

                Item {
                    width: parent.width
                    height: Math.max(heading.implicitHeight, closeButton.height)

                    AppIcon {
                        id: keyboardIcon
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: String.fromCodePoint(0xe312) // keyboard
                        size: 24
                        color: ZYNTheme.primary
                    }
                    AppText {
                        id: heading
                        objectName: "shortcutsTitle"
                        anchors.left: keyboardIcon.right
                        anchors.leftMargin: 12
                        anchors.right: closeButton.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: overlay.title
                        textStyle: ZYNTheme.titleMedium
                        font.pixelSize: 18
                        elide: Text.ElideRight
                    }
                    AppIconButton {
                        id: closeButton
                        objectName: "shortcutsCloseButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "close"
                        tooltip: "Закрыть (Esc)"
                        // A player's keyboard stays with its page.
                        focusPolicy: Qt.NoFocus
                        onClicked: overlay.closeRequested()
                    }
                }

                Rectangle {
                    width: parent.width
                    height: 1
                    color: ZYNTheme.divider
                }

                Column {
                    id: list
                    objectName: "shortcutsList"
                    width: parent.width
                    spacing: 10
                    // The keys' column: as wide as its widest row needs, within reason.
                    readonly property real keysWidth: Math.min(width * 0.42, 210)

                    Repeater {
                        model: overlay.rows
                        delegate: Item {
                            id: rowItem
                            required property var modelData
                            required property int index
                            objectName: "shortcutRow" + index
                            width: list.width
                            height: Math.max(caps.height, actionText.implicitHeight)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: rowItem.modelData.keys.join(", ") + " — " + rowItem.modelData.action

                            Flow {
                                id: caps
                                width: list.keysWidth
                                spacing: 6
                                Repeater {
                                    model: rowItem.modelData.keys
                                    delegate: Rectangle {
                                        required property string modelData
                                        width: Math.max(28, capText.implicitWidth + 16)
                                        height: 28
                                        radius: 6
                                        color: Qt.rgba(1, 1, 1, 0.08)
                                        border.width: 1
                                        border.color: Qt.rgba(1, 1, 1, 0.24)
                                        AppText {
                                            id: capText
                                            anchors.centerIn: parent
                                            text: parent.modelData
                                            textStyle: ZYNTheme.labelLarge
                                        }
                                    }
                                }
                            }
                            AppText {
                                id: actionText
                                objectName: "shortcutAction"
                                anchors.left: caps.right
                                anchors.leftMargin: 16
                                anchors.right: parent.right
                                anchors.verticalCenter: caps.height > implicitHeight ? caps.verticalCenter : undefined
                                text: rowItem.modelData.action
                                textStyle: ZYNTheme.bodyMedium
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }

                AppText {
                    objectName: "shortcutsNote"
                    width: parent.width
                    visible: text !== ""
                    text: overlay.note
                    textStyle: ZYNTheme.bodySmall
                    color: Qt.rgba(ZYNTheme.onSurface.r, ZYNTheme.onSurface.g, ZYNTheme.onSurface.b, 0.7)
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
