import QtQuick
import Zyn

// About the application: the logo, the build's version, the manual update check with its message,
// and the terms of use. A newer version is offered in the update prompt; "Установить" opens the
// update screen through install().
AppScaffold {
    id: screen
    objectName: "aboutScreen"

    property var page

    signal install(string address)

    readonly property AboutViewModel viewModel: AboutViewModel {}
    readonly property AboutViewModel vm: viewModel.attached ? viewModel : null
    // Follows the application state, so the logo changes with the signed-in account.
    readonly property bool premium: ZynApp.appViewModel ? ZynApp.appViewModel.premium : false

    Connections {
        target: screen.vm
        function onInstallRequested(address) { screen.install(address) }
    }

    Keys.onEscapePressed: (event) => {
        if (ZynApp.router.canPop)
            ZynApp.router.pop()
        event.accepted = true
    }

    AppTopBar {
        id: topBar
        objectName: "aboutTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "О приложении"
    }

    Flickable {
        id: flick
        objectName: "aboutBody"
        anchors.top: topBar.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            y: 16
            width: Math.min(flick.width, 560)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16

            AppLogo {
                objectName: "aboutLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                logoHeight: 64
                premium: screen.premium
            }
            AppText {
                objectName: "versionText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: screen.vm ? screen.vm.versionText : ""
                textStyle: ZYNTheme.titleSmall
            }
            AppButtonPrimary {
                id: checkButton
                objectName: "checkUpdateButton"
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Проверить обновления"
                enabled: screen.vm !== null && !screen.vm.checking
                focus: true
                onClicked: screen.vm.checkUpdate()
            }
            AppSpinner {
                objectName: "checkingIndicator"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: screen.vm !== null && screen.vm.checking
                running: visible
                size: 32
            }
            AppText {
                objectName: "messageText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: screen.vm !== null && screen.vm.message.length > 0
                text: screen.vm ? screen.vm.message : ""
                textStyle: ZYNTheme.bodyMedium
                wrapMode: Text.Wrap
            }
            Item {
                width: 1
                height: 8
            }
            AppText {
                objectName: "termsText"
                width: Math.min(parent.width, 400)
                anchors.horizontalCenter: parent.horizontalCenter
                text: screen.vm ? screen.vm.termsText : ""
                textStyle: ZYNTheme.bodySmall
                color: Qt.rgba(ZYNTheme.onSurface.r, ZYNTheme.onSurface.g, ZYNTheme.onSurface.b, 0.7)
                wrapMode: Text.Wrap
            }
        }
    }
}
