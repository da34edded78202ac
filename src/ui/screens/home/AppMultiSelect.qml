import QtQuick
import QtQuick.Controls
import Zyn

// A button "<title> (<checked count>)" that opens the picker; `changed` gets the picker's flags
// when it answers with a list, nothing happens when it is dismissed.
AppTextButton {
    id: control

    property string title
    property var items: []
    property var flags: []
    property Item dialogParent: Overlay.overlay

    signal changed(var flags)

    readonly property int checkedCount: flags.filter((f) => f === true).length

    label: title + " (" + checkedCount + ")"
    white: true
    onClicked: open()

    function open() {
        const dialog = pickerComponent.createObject(dialogParent, {
            title: control.title, items: control.items, checked: control.flags.slice()
        })
        dialog.done.connect((result) => {
            // A list of flags (it may arrive as a sequence rather than a plain array), or
            // nothing when the picker was dismissed.
            if (result !== undefined && result !== null && result.length !== undefined)
                control.changed(Array.from(result))
            dialog.destroy()
        })
        dialog.open()
        return dialog
    }

    Component {
        id: pickerComponent
        MultiSelectDialog {}
    }
}
