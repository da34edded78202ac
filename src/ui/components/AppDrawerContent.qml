import QtQuick
import Zyn

// The navigation drawer of the top-level screens: the logo, then the destinations, with the current
// screen's entry highlighted. `navigate(code)` asks the router for a destination; `closeRequested`
// asks the scaffold to close the drawer.
Item {
    id: drawer

    property int selectedCode: 0
    property bool signedIn: false
    property bool premium: false

    signal navigate(int code)
    signal closeRequested()

    readonly property var entries: [
        { label: "Видео", icon: "movie", code: Destination.Home },
        { label: "ТВ-Каналы", icon: "tv", code: Destination.TvChannels },
        { label: "Коллекции", icon: "collections", code: Destination.Collections },
        { label: "История", icon: "history", code: Destination.History, dividerBefore: true },
        { label: "Подписки", icon: "notifications", code: Destination.Subscriptions },
        { label: "Закладки", icon: "bookmark_border", code: Destination.Favorites },
        { label: "Плейлист", icon: "playlist_play", code: Destination.Playlist },
        { label: "Загрузки", icon: "download", code: Destination.Downloads },
        { label: "Настройки", icon: "settings", code: Destination.Profile, dividerBefore: true },
        { label: "Ответы на вопросы", icon: "help_outline", code: Destination.Help },
        { label: "О приложении", icon: "info_outline", code: Destination.About }
    ]

    implicitWidth: 304

    AppDrawerController {
        id: controller
        app: ZynApp
        selectedCode: drawer.selectedCode
        signedIn: drawer.signedIn
        onNavigate: (code) => drawer.navigate(code)
        onCloseDrawer: drawer.closeRequested()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            width: parent.width
            topPadding: 16
            bottomPadding: 16

            AppLogo {
                x: 16
                premium: drawer.premium
                logoHeight: 48
            }
            DrawerDivider {}

            Repeater {
                model: drawer.entries
                delegate: Column {
                    required property var modelData
                    width: content.width

                    DrawerDivider { visible: modelData.dividerBefore === true }
                    DrawerEntry {
                        objectName: "drawerEntry_" + modelData.code
                        label: modelData.label
                        iconName: modelData.icon
                        selected: modelData.code === drawer.selectedCode
                        // The downloads that run or wait their turn.
                        count: modelData.code === Destination.Downloads && ZynApp.downloads
                               ? ZynApp.downloads.activeCount : 0
                        onClicked: controller.select(modelData.code)
                    }
                }
            }
        }
    }
}
