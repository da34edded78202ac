import QtQuick
import Zyn

// The update: downloads the offered package as the screen opens (its size and speed below the bar,
// "Отменить" to stop it), then installs it on "Установить" (the application then ends and the update
// helper takes over; the screen cannot be left meanwhile). A failure shows "Ошибка!" with its text
// and "Заново", which downloads again. Leaving the screen cancels a running download.
AppScaffold {
    id: screen
    objectName: "updateScreen"

    property var page

    readonly property UpdateViewModel viewModel: UpdateViewModel {}
    readonly property UpdateViewModel vm: viewModel.attached ? viewModel : null
    readonly property int phase: vm ? vm.phase : 0

    Component.onCompleted: {
        if (vm)
            vm.start(page && page.params && page.params.address !== undefined ? String(page.params.address) : "")
    }

    Keys.onEscapePressed: (event) => {
        if (ZynApp.router.canPop && screen.phase !== 3)
            ZynApp.router.pop()
        event.accepted = true
    }

    AppTopBar {
        id: topBar
        objectName: "updateTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Обновление"
        // Leaving would take the package from under the installer.
        backEnabled: screen.phase !== 3
    }

    Column {
        id: column
        objectName: "updateColumn"
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        spacing: 20

        AppLogo {
            anchors.horizontalCenter: parent.horizontalCenter
            logoHeight: 48
            premium: ZynApp.appViewModel ? ZynApp.appViewModel.premium : false
        }
        AppText {
            objectName: "phaseText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textStyle: ZYNTheme.titleMedium
            text: screen.phase === 0 ? "Загрузка обновления…"
                : screen.phase === 3 ? "Установка обновления…"
                : screen.phase === 1 ? "Ошибка!"
                : screen.phase === 4 ? "Загрузка отменена"
                : "Обновление загружено!"
            color: screen.phase === 1 ? ZYNTheme.error : ZYNTheme.onSurface
        }

        // The bar: filled to the progress, or a sliding piece while the progress is not known.
        Rectangle {
            id: bar
            objectName: "progressBar"
            readonly property bool indeterminate: screen.vm === null || screen.vm.progress <= 0
            readonly property real value: screen.vm ? screen.vm.progress : 0
            visible: screen.phase === 0 || screen.phase === 3
            anchors.horizontalCenter: parent.horizontalCenter
            width: 280
            height: 6
            radius: 3
            color: ZYNTheme.surfaceHighest
            clip: true

            Rectangle {
                objectName: "progressFill"
                visible: !bar.indeterminate
                height: parent.height
                radius: parent.radius
                width: parent.width * bar.value
                color: ZYNTheme.primary
            }
            Rectangle {
                id: slider
                visible: bar.indeterminate
                height: parent.height
                radius: parent.radius
                width: parent.width * 0.3
                color: ZYNTheme.primary
                NumberAnimation on x {
                    running: bar.visible && bar.indeterminate
                    loops: Animation.Infinite
                    from: -slider.width
                    to: bar.width
                    duration: 1200
                }
            }
        }
        AppText {
            objectName: "progressText"
            visible: bar.visible && !bar.indeterminate
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Math.round(bar.value * 100) + "%"
            textStyle: ZYNTheme.labelMedium
            color: Qt.rgba(ZYNTheme.onSurface.r, ZYNTheme.onSurface.g, ZYNTheme.onSurface.b, 0.7)
        }

        AppText {
            objectName: "downloadStatusText"
            visible: screen.phase === 0 && text.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: screen.vm ? screen.vm.statusLine : ""
            textStyle: ZYNTheme.labelMedium
            color: Qt.rgba(ZYNTheme.onSurface.r, ZYNTheme.onSurface.g, ZYNTheme.onSurface.b, 0.7)
        }
        AppTextButton {
            objectName: "cancelDownloadButton"
            visible: screen.phase === 0
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Отменить"
            onClicked: screen.vm.cancel()
        }

        AppText {
            objectName: "errorText"
            visible: screen.phase === 1 && screen.vm !== null && screen.vm.errorText.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: screen.vm ? screen.vm.errorText : ""
            textStyle: ZYNTheme.bodySmall
            wrapMode: Text.Wrap
        }
        AppButtonPrimary {
            objectName: "retryButton"
            visible: screen.phase === 1 || screen.phase === 4
            fullWidth: true
            implicitHeight: 44
            label: "Заново"
            focus: visible
            onClicked: screen.vm.retry()
        }
        AppButtonPrimary {
            objectName: "installUpdateButton"
            visible: screen.phase === 2
            fullWidth: true
            implicitHeight: 44
            label: "Установить"
            focus: visible
            onClicked: screen.vm.install()
        }
    }
}
