import QtQuick
import Zyn

// The page of a route whose screen is not built yet: only the screen's name, in the frame its
// screen will have (the drawer on top-level screens, the back button on the others).
AppScaffold {
    id: screen

    property var page

    signal navigate(int code)

    hasDrawer: page ? page.topLevel : false
    drawerCode: page ? page.drawerCode : 0
    onDrawerNavigate: (code) => screen.navigate(code)

    Column {
        anchors.fill: parent
        spacing: 16

        Row {
            visible: screen.page && screen.page.topLevel
            spacing: 12
            AppIconButton {
                objectName: "menuButton"
                iconName: "menu"
                tooltip: "Меню"
                onClicked: screen.openDrawer()
            }
            AppText {
                objectName: "screenName"
                anchors.verticalCenter: parent.verticalCenter
                text: screen.page ? screen.page.screen : ""
                textStyle: ZYNTheme.titleMedium
            }
        }

        AppTopBar {
            visible: !(screen.page && screen.page.topLevel)
            width: parent.width
            title: screen.page ? screen.page.screen : ""
        }
    }
}
