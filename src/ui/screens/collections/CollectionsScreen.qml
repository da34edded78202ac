import QtQuick
import Zyn

// The service's curated collections, a top-level screen with the navigation drawer. Loaded once
// when the screen opens (its CollectionsViewModel); a collection opens its own screen.
AppScaffold {
    id: screen
    objectName: "collectionsScreen"

    property var page

    signal navigate(int code)
    signal openCollection(var id, string title)

    readonly property AppViewModel appState: ZynApp.appViewModel
    readonly property CollectionsViewModel viewModel: CollectionsViewModel {
        current: screen.visible
    }
    readonly property CollectionsViewModel vm: viewModel.attached ? viewModel : null
    readonly property bool premium: appState ? appState.premium : false
    readonly property real cellWidth: AppGridRule.cellWidth(flick.width)

    hasDrawer: true
    drawerCode: Destination.Collections
    onDrawerNavigate: (code) => screen.navigate(code)

    Item {
        id: topRow
        objectName: "topRow"
        width: parent.width
        height: 48

        AppIconButton {
            id: menuButton
            objectName: "menuButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            iconName: "menu"
            tooltip: "Меню"
            onClicked: screen.openDrawer()
            KeyNavigation.down: flick
        }
        Loader {
            objectName: "narrowLogo"
            active: !screen.wide
            anchors.left: menuButton.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: AppLogo {
                logoHeight: 36
                premium: screen.premium
            }
        }
    }

    AppSpinner {
        objectName: "loadingIndicator"
        anchors.centerIn: flick
        visible: screen.vm === null || screen.vm.isLoading
        running: visible
    }

    AppText {
        objectName: "emptyText"
        anchors.centerIn: flick
        visible: screen.vm !== null && !screen.vm.isLoading && !screen.vm.loadFailed
            && screen.vm.collections.length === 0
        text: "Список пуст"
        textStyle: ZYNTheme.bodyLarge
    }

    LoadFailedPanel {
        objectName: "collectionsLoadFailed"
        anchors.fill: flick
        visible: screen.vm !== null && screen.vm.loadFailed
        text: screen.vm ? screen.vm.loadFailureText : ""
        onRetryClicked: screen.vm.retryLoad()
    }

    Flickable {
        id: flick
        objectName: "collectionsGrid"
        anchors.top: topRow.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.vm !== null && !screen.vm.isLoading && screen.vm.collections.length > 0
        clip: true
        contentWidth: width
        contentHeight: flow.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: visible
        // Focus landing on the grid goes on to its first card.
        onActiveFocusChanged: {
            if (activeFocus && cards.count > 0)
                cards.itemAt(0).forceActiveFocus(Qt.TabFocusReason)
        }

        Flow {
            id: flow
            width: flick.width
            spacing: AppGridRule.horizontalGap

            Repeater {
                id: cards
                model: screen.vm ? screen.vm.collections : []
                delegate: CollectionCard {
                    required property var modelData
                    required property int index
                    objectName: "collection_" + index
                    width: screen.cellWidth
                    // Rows 20 apart: the Flow's spacing is the horizontal gap.
                    height: implicitHeight + AppGridRule.verticalGap - AppGridRule.horizontalGap
                    title: modelData.title
                    cover: modelData.poster ?? ""
                    onTapped: screen.openCollection(modelData.id, modelData.title)
                    onActiveFocusChanged: {
                        if (activeFocus) {
                            const top = y
                            const bottom = y + implicitHeight
                            if (top < flick.contentY)
                                flick.contentY = top
                            else if (bottom > flick.contentY + flick.height)
                                flick.contentY = bottom - flick.height
                        }
                    }
                    KeyNavigation.right: index + 1 < cards.count ? cards.itemAt(index + 1) : null
                    KeyNavigation.left: index > 0 ? cards.itemAt(index - 1) : null
                }
            }
        }
    }
}
