import QtQuick
import QtQuick.Templates as T
import Zyn

// The window: dark theme, the router's page stack, and the shared dialogs. Built on the unstyled
// templates so the first frame does not wait for the controls' style; the style (with the dark
// Material palette, see qtquickcontrols2.conf) loads with the first styled control.
T.ApplicationWindow {
    id: window

    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: ZynApp.title
    color: ZYNTheme.background
    font: ZYNTheme.bodyMedium.font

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
