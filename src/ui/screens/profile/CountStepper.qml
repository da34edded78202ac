import QtQuick
import Zyn

// A small whole number between `from` and `to`, changed one step at a time with "−" and "+".
// `moved(value)` reports the new number; the owner stores it and feeds `value` back.
Row {
    id: stepper

    property int value: 1
    property int from: 1
    property int to: 8
    // What the number counts, for the buttons' names: "Меньше: <what>".
    property string what

    signal moved(int value)

    spacing: 4

    AppIconButton {
        objectName: "stepDownButton"
        anchors.verticalCenter: parent.verticalCenter
        iconName: "remove"
        tooltip: "Меньше: " + stepper.what
        enabled: stepper.value > stepper.from
        onClicked: stepper.moved(stepper.value - 1)
    }
    AppText {
        objectName: "stepValue"
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        horizontalAlignment: Text.AlignHCenter
        text: stepper.value
        textStyle: ZYNTheme.titleMedium
        Accessible.role: Accessible.StaticText
        Accessible.name: stepper.what + ": " + stepper.value
    }
    AppIconButton {
        objectName: "stepUpButton"
        anchors.verticalCenter: parent.verticalCenter
        iconName: "add"
        tooltip: "Больше: " + stepper.what
        enabled: stepper.value < stepper.to
        onClicked: stepper.moved(stepper.value + 1)
    }
}
