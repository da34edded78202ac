import QtQuick
import Zyn

// The window: dark theme, the router's page stack, and the shared dialogs. A plain window, so the
// first frame waits for neither the controls' templates nor their style; the style (with the dark
// Material palette, see qtquickcontrols2.conf) loads with the first styled control, and the
// controls take the application's font (set with the engine).
Window {
    id: window

    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: ZynApp.title
    color: ZYNTheme.background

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
