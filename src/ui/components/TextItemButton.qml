import QtQuick
import Zyn

// A wide button holding one line of text; inactive when itemEnabled is false.
AppWideButton {
    id: control

    property bool itemEnabled: true

    enabledFlag: itemEnabled
    title: text
}
