import QtQuick
import Zyn

// The top row of a pushed screen: back, the title with an optional subtitle, the caller's actions.
// Laid out with anchors rather than QtQuick.Layouts, which would be one more module to load
// before a pushed screen's first frame.
Item {
    id: bar

    property string title
    property string subtitle
    // False while leaving the screen would break what it does (an update being installed).
    property bool backEnabled: true
    default property alias actions: actionRow.data

    implicitWidth: backButton.implicitWidth + 8 + Math.max(titleText.implicitWidth, subtitleText.implicitWidth)
                   + actionRow.implicitWidth
    implicitHeight: Math.max(backButton.implicitHeight, texts.implicitHeight, actionRow.implicitHeight)

    AppIconButton {
        id: backButton
        objectName: "backButton"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        iconName: "arrow_back"
        tooltip: "Назад"
        enabled: bar.backEnabled
        onClicked: {
            if (bar.backEnabled && ZynApp.router.canPop)
                ZynApp.router.pop()
        }
    }
    Column {
        id: texts
        anchors.left: backButton.right
        anchors.leftMargin: 8
        anchors.right: actionRow.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        AppText {
            id: titleText
            width: parent.width
            text: bar.title
            textStyle: ZYNTheme.titleMedium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            id: subtitleText
            width: parent.width
            visible: bar.subtitle.length > 0
            text: bar.subtitle
            textStyle: ZYNTheme.titleSmall
            opacity: 0.8
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
    }
}
