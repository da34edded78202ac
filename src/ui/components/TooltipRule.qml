import QtQuick
import Zyn

// When a control's tooltip shows, the same for every control that has one: while the pointer rests
// on it and it has a text; not after a press until the pointer leaves (left standing over a button
// just clicked, it swallowed the next click on it); never while a dialog lies over the control.
QtObject {
    required property Item control
    property bool hovered
    property bool pressed
    property string text

    property bool spent: false
    onPressedChanged: if (pressed) spent = true
    onHoveredChanged: if (!hovered) spent = false

    readonly property bool shown: hovered && !spent && text.length > 0
                                  && !(OpenDialogs.count > 0 && OpenDialogs.covers(control))
}
