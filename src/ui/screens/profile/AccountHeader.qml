import QtQuick
import Zyn

// The signed-in account: the name, the masked token, e-mail, Telegram and the two notification
// channels with a mark each.
Column {
    id: header

    property ProfileViewModel vm
    property bool wide: false
    readonly property int infoSize: wide ? 24 : 14

    spacing: 8

    component InfoLine: Text {
        width: header.width
        font.family: ZYNTheme.fontFor(ZYNTheme.bodyLarge.font, text).family
        font.pixelSize: header.infoSize
        color: ZYNTheme.onSurface
        textFormat: Text.PlainText
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        objectName: "userName"
        width: parent.width
        Accessible.role: Accessible.Heading
        Accessible.name: text
        text: header.vm ? header.vm.userName : ""
        font.family: ZYNTheme.fontFor(ZYNTheme.titleMedium.font, text).family
        font.pixelSize: header.wide ? 32 : 20
        font.weight: Font.DemiBold
        color: ZYNTheme.onSurface
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }
    InfoLine {
        objectName: "tokenLine"
        text: "API: " + (header.vm ? header.vm.maskedToken : "")
    }
    InfoLine {
        objectName: "emailLine"
        text: "EMAIL: " + (header.vm ? header.vm.email : "-")
    }
    InfoLine {
        objectName: "telegramLine"
        text: "TG: " + (header.vm ? header.vm.telegram : "-")
    }
    Row {
        spacing: 12
        InfoLine {
            width: implicitWidth
            text: "УВЕДОМЛЕНИЯ:"
        }
        Row {
            spacing: 4
            InfoLine {
                width: implicitWidth
                text: "EMAIL"
            }
            StatusMark {
                objectName: "emailMark"
                anchors.verticalCenter: parent.verticalCenter
                size: header.infoSize
                positive: header.vm ? header.vm.emailNotifications : false
            }
        }
        Row {
            spacing: 4
            InfoLine {
                width: implicitWidth
                text: "TELEGRAM"
            }
            StatusMark {
                objectName: "telegramMark"
                anchors.verticalCenter: parent.verticalCenter
                size: header.infoSize
                positive: header.vm ? header.vm.telegramNotifications : false
            }
        }
    }
}
