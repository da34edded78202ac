import QtQuick
import QtQuick.Layouts
import Zyn

// The top row of a pushed screen: back, the title with an optional subtitle, the caller's actions.
RowLayout {
    id: bar

    property string title
    property string subtitle
    default property alias actions: actionRow.data

    spacing: 0

    AppIconButton {
        objectName: "backButton"
        iconName: "arrow_back"
        tooltip: "Назад"
        callback: function() {
            if (ZynApp.router.canPop)
                ZynApp.router.pop()
        }
    }
    Item { implicitWidth: 8 }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        AppText {
            Layout.fillWidth: true
            text: bar.title
            textStyle: ZYNTheme.titleMedium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            Layout.fillWidth: true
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
        spacing: 0
    }
}
