import QtQuick
import QtQuick.Controls
import Zyn

// "Оцените фильм": the value (from 5 each time it opens) over a slider from 1 to 10; "Готово" closes
// with the value, "Отмена" without.
AppDialogFrame {
    id: dialog

    property int value: 5

    contentItem: Column {
        spacing: 16
        AppText {
            width: parent.width
            text: "Оцените фильм"
            textStyle: ZYNTheme.titleMedium
        }
        AppText {
            objectName: "rateValue"
            anchors.horizontalCenter: parent.horizontalCenter
            text: dialog.value + " / 10"
            textStyle: ZYNTheme.displayMedium
        }
        Slider {
            id: slider
            objectName: "rateSlider"
            width: parent.width
            from: 1
            to: 10
            stepSize: 1
            snapMode: Slider.SnapAlways
            value: 5
            focus: true
            onMoved: dialog.value = Math.round(value)
            onValueChanged: dialog.value = Math.round(value)
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            AppTextButton {
                objectName: "cancelButton"
                label: "Отмена"
                onClicked: dialog.closeWith(undefined)
            }
            AppTextButton {
                objectName: "doneButton"
                label: "Готово"
                onClicked: dialog.closeWith(dialog.value)
            }
        }
    }
}
