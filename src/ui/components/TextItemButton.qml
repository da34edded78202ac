import QtQuick
import Zyn

// A wide button holding one line of text. Enabled without a callback it still counts as active and
// does nothing when tapped.
AppWideButton {
    id: control

    property var itemCallback: null
    property bool itemEnabled: true

    enabledFlag: itemEnabled
    callback: !itemEnabled ? null : (typeof itemCallback === "function" ? itemCallback : function() {})
    title: text
}
