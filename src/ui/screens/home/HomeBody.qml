import QtQuick
import Zyn

// The home screen's catalogue under its top row: the tabs, the search and filter buttons, the
// offline banner, the chips and the grid of cards, which on the first tab starts with the
// "continue watching" row (the grid's header: it scrolls with the cards). Kept in a file of its
// own so that the screen's first frame (its splash) does not even compile it.
Item {
    id: body

    // The HomeScreen it belongs to.
    required property Item screen
    // Where the keyboard enters the catalogue (the screen's contentStart).
    readonly property alias catalogueGrid: grid
    // The row shows over the first tab's titles, not over search results, and not in place of a
    // catalogue that failed or found nothing (their notices take the grid's place).
    readonly property bool continueRowShown: screen.vm !== null && screen.vm.currentTab === 0
                                             && !screen.vm.hasActiveSearch && screen.vm.movieCount > 0

    Column {
        id: header
        width: parent.width
        spacing: 12

        Item {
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
            }
            // Loaded only where shown: the picture brings the image plugins with it.
            Loader {
                active: !screen.wide
                anchors.left: menuButton.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: AppLogo {
                    logoHeight: 28
                    premium: screen.premium
                }
            }
            Item {
                id: wideTabsSlot
                anchors.left: menuButton.right
                anchors.leftMargin: 8
                anchors.right: filterButton.left
                anchors.rightMargin: 8
                height: parent.height
            }
            AppIconButton {
                id: filterButton
                objectName: "filterButton"
                anchors.right: searchButton.left
                anchors.verticalCenter: parent.verticalCenter
                iconName: "filter_list"
                tooltip: "Фильтр"
                onClicked: screen.openFilter()
            }
            AppIconButton {
                id: searchButton
                objectName: "searchButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                iconName: "search"
                tooltip: "Поиск"
                onClicked: screen.openSearch()
            }
        }

        Item {
            id: narrowTabsSlot
            width: parent.width
            height: screen.wide ? 0 : 40
            visible: !screen.wide
        }

        // Its button brings the styled controls with it, so it is built only when shown.
        Loader {
            objectName: "offlineBanner"
            active: screen.isOffline
            visible: active
            width: parent.width
            height: active ? 40 : 0
            sourceComponent: Item {
                AppText {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Вы оффлайн!"
                    textStyle: ZYNTheme.bodyLarge
                }
                AppTextButton {
                    objectName: "openDownloads"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Открыть загрузки"
                    onClicked: screen.navigate(Destination.Downloads)
                }
            }
        }

        ActiveValueChip {
            objectName: "searchChip"
            visible: screen.vm !== null && screen.vm.hasActiveSearch
            label: "Поиск"
            value: screen.vm ? screen.vm.searchText : ""
            onCloseClicked: screen.vm.clearSearch()
        }

        ActiveValueChip {
            objectName: "filterChip"
            visible: screen.vm !== null && screen.vm.filterSummaryLines.length > 0
            label: "Фильтр"
            value: screen.vm ? screen.vm.filterSummaryLines.join("\n") : ""
            onCloseClicked: screen.vm.clearFilter()
        }
    }

    AppTabRow {
        id: tabRow
        objectName: "tabRow"
        parent: screen.wide ? wideTabsSlot : narrowTabsSlot
        // Centred in the space it has, scrolling when the tabs do not fit.
        width: Math.min(parent.width, contentWidth)
        height: 40
        anchors.centerIn: screen.wide ? parent : undefined
        x: 0
        y: 0

        Repeater {
            model: screen.vm ? screen.vm.visibleTabs : []
            delegate: AppTab {
                required property var modelData
                required property int index
                objectName: "tab_" + modelData.name
                label: modelData.title
                selected: screen.vm !== null && index === screen.vm.currentTab
                onClicked: screen.vm.setCurrentTab(index)
            }
        }
    }

    AppGrid {
        id: grid
        objectName: "catalogueGrid"
        anchors.top: header.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !spinner.visible
        itemModel: screen.vm ? screen.vm.titles : null
        itemDelegate: Component {
            // Bound to its own title's roles: a page appended leaves this card alone.
            AppMovieCard {
                required property var model
                movieId: model.movieId ?? ""
                title: model.title ?? ""
                genres: model.genres ?? ""
                year: model.year
                poster: model.poster ?? ""
                rating: model.rating
                collapseQuality: model.collapseQuality
                season: model.season
                series: model.series
                onTapped: screen.openMovie(model.movie)
            }
        }
        header: Component {
            ContinueRow {
                width: grid.width
                cardWidth: grid.cellWidth
                entries: body.continueRowShown ? screen.vm.continueRow : []
                onOpenEntry: (entry) => screen.resume(entry)
                onRemoveEntry: (entry) => screen.vm.removeFromContinueRow(entry.movieId)
                // The keyboard goes on to the catalogue before the row goes.
                onEmptied: grid.focusCard(0)
            }
        }
        keyboardHeader: headerItem
        // A next page that did not come: said at the end, under the titles already there.
        footer: screen.vm !== null && screen.vm.loadFailed && screen.vm.movieCount > 0 ? pageFailure : null
        onContentYChanged: screen.onScrolled(grid)
        // A page that does not fill the view cannot be scrolled: it counts as scrolled to its end.
        onContentHeightChanged: Qt.callLater(screen.onScrolled, grid)
        onHeightChanged: Qt.callLater(screen.onScrolled, grid)
    }

    Component {
        id: pageFailure
        LoadFailedPanel {
            objectName: "pageLoadFailed"
            width: grid.width
            compact: true
            text: screen.vm ? screen.vm.loadFailureText : ""
            onRetryClicked: screen.vm.retryLoad()
        }
    }

    // The first page did not come: said in the grid's place.
    LoadFailedPanel {
        objectName: "catalogueLoadFailed"
        anchors.fill: grid
        visible: screen.vm !== null && screen.vm.loadFailed && screen.vm.movieCount === 0
        text: screen.vm ? screen.vm.loadFailureText : ""
        onRetryClicked: screen.vm.retryLoad()
    }

    Column {
        anchors.centerIn: grid
        spacing: 12
        visible: screen.vm !== null && screen.vm.nothingFound && !screen.vm.isLoading && !screen.vm.loadFailed

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "search"
            size: 48
            opacity: 0.5
        }
        AppText {
            objectName: "nothingFound"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Ничего не найдено"
            textStyle: ZYNTheme.titleMedium
            opacity: 0.8
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    AppSpinner {
        id: spinner
        objectName: "loadingIndicator"
        anchors.centerIn: grid
        visible: screen.vm !== null && screen.vm.movieCount === 0 && screen.vm.isLoading
        // Not under the splash: nobody sees it there, and every turn is a frame to draw.
        running: visible && !screen.splashUp
    }
}
