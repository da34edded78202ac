import QtQuick
import Zyn

// "Регистрация": the QR picture (when there is one) and the registration link to open.
AppDialogFrame {
    id: dialog

    property string qrpic
    property string qrlink

    signal openLink(string link)

    contentItem: Column {
        objectName: "registrationContent"
        spacing: 16
        AppText {
            width: parent.width
            text: "Регистрация"
            textStyle: ZYNTheme.titleMedium
        }
        // Fetched within the posters' size cap: a site that sends more costs an error, not memory.
        // The code is square, so filling the square crops nothing.
        PosterPicture {
            objectName: "qrPicture"
            visible: dialog.qrpic.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            height: visible ? 200 : 0
            width: 200
            source: dialog.qrpic
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppTextButton {
                objectName: "openLinkButton"
                label: "Открыть ссылку"
                onClicked: dialog.openLink(dialog.qrlink)
            }
            AppTextButton {
                objectName: "okButton"
                label: "Ок"
                onClicked: dialog.closeWith(true)
            }
        }
    }
}
