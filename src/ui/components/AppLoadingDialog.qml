import QtQuick
import QtQuick.Controls
import Zyn

// A 64 by 64 box with a spinning indicator. Tapping outside does not close it; the caller does.
AppDialogFrame {
    dismissible: false
    width: 64
    height: 64
    padding: 12

    background: Rectangle {
        color: ZYNTheme.background
        radius: 16
    }
    contentItem: BusyIndicator {
        running: true
    }
}
