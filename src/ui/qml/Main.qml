import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zyn

// The window: dark theme, the router's page stack, and the shared dialogs.
ApplicationWindow {
    id: window

    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: ZynApp.title
    color: ZYNTheme.background
    font: ZYNTheme.bodyMedium.font

    Material.theme: Material.Dark
    Material.accent: ZYNTheme.primary
    Material.primary: ZYNTheme.primary
    Material.background: ZYNTheme.background
    Material.foreground: ZYNTheme.onSurface

    AppRouterView {
        objectName: "routerView"
        anchors.fill: parent
        router: ZynApp.router
        focus: true
    }

    DialogPresenter {
        host: ZynApp.dialogs
    }
}
