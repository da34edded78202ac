import QtQuick
import QtQuick.Controls
import Zyn

// The shared look of the dialogs: modal, on the background colour with medium corners, at most 400
// wide in wide mode and the window's width less 12 at each side otherwise. `done` reports how it
// closed: a value from its buttons, or undefined when dismissed.
Popup {
    id: dialog

    property bool dismissible: true
    property var result: undefined
    readonly property bool wide: ZYNTheme.isWideMode(parent ? parent.width : 0)

    signal done(var result)

    function closeWith(value) {
        result = value
        close()
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    width: parent ? (wide ? Math.min(400, parent.width - 24) : parent.width - 24) : 400
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 24

    background: Rectangle {
        color: ZYNTheme.background
        radius: ZYNTheme.shapeMedium
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }

    // Tooltips of the controls under it put away while it is on show.
    onAboutToShow: OpenDialogs.opened(dialog)
    onClosed: {
        OpenDialogs.closed(dialog)
        done(result)
    }
}
