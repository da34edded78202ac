import QtQuick
import Zyn

// What a screen shows in place of what did not load: the failure's text and "Повторить". Full
// (centred in the area it fills: a screen or a grid left empty) or compact (one row at the end of
// a list whose next items did not come, the items above it kept). The view model asks again by
// itself meanwhile (see ScreenViewModel); the button asks at once.
Item {
    id: panel

    property string text
    property bool compact: false
    // What happens by itself meanwhile (the full form says it under the text).
    property string hint: "Загрузка повторится сама, когда связь восстановится."

    signal retryClicked()

    readonly property color dimText: Qt.rgba(ZYNTheme.onSurface.r, ZYNTheme.onSurface.g, ZYNTheme.onSurface.b, 0.7)

    implicitWidth: form.item ? form.item.implicitWidth : 0
    implicitHeight: compact ? 72 : (form.item ? form.item.implicitHeight : 0)

    // One form at a time: its controls are the only ones by their names.
    Loader {
        id: form
        anchors.centerIn: parent
        active: panel.visible
        width: panel.compact ? implicitWidth : Math.min(panel.width - 48, 440)
        sourceComponent: panel.compact ? compactForm : fullForm
    }

    Component {
        id: fullForm

        Column {
            spacing: 12

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                height: 72
                radius: 36
                color: ZYNTheme.surfaceHighest
                AppIcon {
                    anchors.centerIn: parent
                    name: "cloud_off"
                    size: 36
                    color: ZYNTheme.primary
                }
            }
            Item {
                width: 1
                height: 4
            }
            AppText {
                objectName: "loadFailedText"
                width: parent.width
                text: panel.text
                textStyle: ZYNTheme.titleMedium
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            AppText {
                width: parent.width
                text: panel.hint
                textStyle: ZYNTheme.bodyMedium
                color: panel.dimText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item {
                width: 1
                height: 8
            }
            AppButtonPrimary {
                objectName: "retryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Повторить"
                Accessible.role: Accessible.Button
                Accessible.name: label
                onClicked: panel.retryClicked()
            }
        }
    }

    Component {
        id: compactForm

        Row {
            spacing: 16

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "cloud_off"
                size: 24
                color: panel.dimText
            }
            AppText {
                objectName: "loadFailedText"
                anchors.verticalCenter: parent.verticalCenter
                text: panel.text
                textStyle: ZYNTheme.bodyLarge
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            AppButtonSecondary {
                objectName: "retryButton"
                anchors.verticalCenter: parent.verticalCenter
                Accessible.role: Accessible.Button
                Accessible.name: "Повторить"
                onClicked: panel.retryClicked()
                AppText {
                    text: "Повторить"
                    textStyle: ZYNTheme.bodyMedium
                }
            }
        }
    }
}
