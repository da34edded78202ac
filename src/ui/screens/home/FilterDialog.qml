import QtQuick
import Zyn

// The catalogue filter: year range, genres, countries, minimum rating and two switches, edited on
// a copy of the view model's values. "Применить" hands them over trimmed; closing otherwise drops
// the edits.
Rectangle {
    id: dialog

    required property HomeViewModel viewModel

    signal closeRequested()

    // The editing state, copied once when the dialog opens (no bindings: the edits must not
    // follow the view model).
    property var genres: []
    property var countries: []
    property bool hideTelesync: false
    property bool hideFunDubbing: false
    readonly property bool wide: ZYNTheme.isWideMode(Window.width)

    function apply() {
        viewModel.applyFilter(countries, genres, hideFunDubbing, hideTelesync, maxYearField.text.trim(),
                              minRatingField.text.trim(), minYearField.text.trim())
        closeRequested()
    }

    color: ZYNTheme.background
    radius: ZYNTheme.shapeMedium
    implicitHeight: Math.min(content.implicitHeight + 48, Window.height - 48)
    Component.onCompleted: {
        genres = viewModel.checkedGenres.slice()
        countries = viewModel.checkedCountries.slice()
        hideTelesync = viewModel.hideTelesync
        hideFunDubbing = viewModel.hideFunDubbing
        minYearField.text = viewModel.minYear
        maxYearField.text = viewModel.maxYear
        minRatingField.text = viewModel.minRating
        minYearField.forceActiveFocus()
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 24
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            width: parent.width
            spacing: 16

            Row {
                spacing: 16
                AppTextField {
                    id: minYearField
                    objectName: "minYearField"
                    width: 72
                    label: "Год (от)"
                    maximumLength: 4
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
                }
                AppTextField {
                    id: maxYearField
                    objectName: "maxYearField"
                    width: 72
                    label: "Год (до)"
                    maximumLength: 4
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
                }
            }

            AppMultiSelect {
                objectName: "genreSelect"
                title: "Выберите жанры"
                items: dialog.viewModel.genreNames
                flags: dialog.genres
                onChanged: (flags) => dialog.genres = flags
            }

            AppMultiSelect {
                objectName: "countrySelect"
                title: "Выберите страны"
                items: dialog.viewModel.countryNames
                flags: dialog.countries
                onChanged: (flags) => dialog.countries = flags
            }

            AppTextField {
                id: minRatingField
                objectName: "minRatingField"
                width: Math.min(280, content.width)
                label: "Мин. рейтинг"
                maximumLength: 4
                inputMethodHints: Qt.ImhFormattedNumbersOnly
            }

            Row {
                spacing: 8
                AppText {
                    width: 256
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Не отображать TS"
                    wrapMode: Text.Wrap
                }
                AppSwitch {
                    objectName: "telesyncSwitch"
                    checked: dialog.hideTelesync
                    onToggled: dialog.hideTelesync = checked
                    Accessible.name: "Не отображать TS"
                }
            }
            Row {
                spacing: 8
                AppText {
                    width: 256
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Показывать только оригиналы"
                    wrapMode: Text.Wrap
                }
                AppSwitch {
                    objectName: "funDubbingSwitch"
                    checked: dialog.hideFunDubbing
                    onToggled: dialog.hideFunDubbing = checked
                    Accessible.name: "Показывать только оригиналы"
                }
            }

            AppButtonPrimary {
                objectName: "applyFilter"
                fullWidth: true
                label: "Применить"
                onClicked: dialog.apply()
            }
        }
    }
}
