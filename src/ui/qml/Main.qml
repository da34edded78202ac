import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: "ZYN"
    color: "#19222D"

    Label {
        anchors.centerIn: parent
        text: "ZYN"
        color: "white"
        font.pixelSize: 48
        font.weight: Font.DemiBold
    }
}
