import QtQuick
import Zyn

// One person: the photo, the details the service knows, the description and a row of titles for
// every role the person had. Loaded once when the screen opens (its CastViewModel); without a
// record the page says "Не удалось загрузить" under the title "Актёр".
AppScaffold {
    id: screen
    objectName: "castScreen"

    property var page

    signal openMovie(var title)

    readonly property CastViewModel viewModel: CastViewModel {
        current: screen.visible
    }
    readonly property CastViewModel vm: viewModel.attached ? viewModel : null
    readonly property bool loading: vm === null || vm.isLoading
    readonly property bool failed: !loading && !vm.hasCast

    Component.onCompleted: {
        if (vm)
            vm.load(page && page.params.id !== undefined ? page.params.id : -1)
    }

    Keys.onEscapePressed: (event) => {
        if (ZynApp.router.canPop)
            ZynApp.router.pop()
        event.accepted = true
    }

    AppSpinner {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: screen.loading
        running: visible
    }

    // The failure state.
    AppTopBar {
        id: failedBar
        objectName: "castFailedTopBar"
        visible: screen.failed
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "Актёр"
    }
    // The service did not answer: said in place, asked for again.
    LoadFailedPanel {
        objectName: "castLoadFailed"
        visible: screen.failed && screen.vm.loadFailed
        anchors.top: failedBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        text: screen.vm ? screen.vm.loadFailureText : ""
        onRetryClicked: screen.vm.retryLoad()
    }
    AppText {
        objectName: "castFailedText"
        visible: screen.failed && !screen.vm.loadFailed
        anchors.top: failedBar.bottom
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Не удалось загрузить"
        textStyle: ZYNTheme.bodyLarge
    }

    Flickable {
        id: pageView
        objectName: "castPage"
        anchors.fill: parent
        visible: !screen.loading && !screen.failed
        clip: true
        contentWidth: width
        contentHeight: pageColumn.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: pageColumn
            width: pageView.width
            spacing: 16

            AppTopBar {
                objectName: "castTopBar"
                width: parent.width
                title: screen.vm ? screen.vm.name : ""
                subtitle: screen.vm ? screen.vm.originalName : ""
            }

            Item {
                objectName: "castAvatar"
                width: 128
                height: 128

                Rectangle {
                    anchors.fill: parent
                    radius: 64
                    color: ZYNTheme.surface
                }
                PosterPicture {
                    objectName: "castPhoto"
                    anchors.fill: parent
                    visible: screen.vm !== null && screen.vm.photo.length > 0
                    source: visible ? screen.vm.photo : ""
                    radius: 64
                }
                AppIcon {
                    objectName: "castPersonIcon"
                    anchors.centerIn: parent
                    visible: screen.vm !== null && screen.vm.photo.length === 0
                    name: "person"
                    size: 48
                    color: ZYNTheme.onSurface
                }
            }

            Column {
                objectName: "castDetails"
                width: parent.width
                spacing: 6
                visible: detailRepeater.count > 0
                Repeater {
                    id: detailRepeater
                    model: screen.vm ? screen.vm.detailLines : []
                    AppText {
                        required property string modelData
                        objectName: "castDetailLine"
                        width: parent.width
                        text: modelData
                        textStyle: ZYNTheme.bodyMedium
                        wrapMode: Text.Wrap
                    }
                }
            }

            AppText {
                objectName: "castDescription"
                width: parent.width
                visible: screen.vm !== null && screen.vm.description.length > 0
                text: screen.vm ? screen.vm.description : ""
                textStyle: ZYNTheme.bodySmall
                wrapMode: Text.Wrap
                opacity: 0.9
            }

            Repeater {
                model: screen.vm ? screen.vm.sections : []
                CastSection {
                    required property var modelData
                    objectName: "castSection"
                    width: pageColumn.width
                    heading: modelData.title
                    titles: modelData.titles
                    onOpenMovie: (title) => screen.openMovie(title)
                }
            }
        }
    }
}
