import QtQuick
import Zyn

// An indeterminate progress indicator: a ring of dots turning while `running`.
Item {
    id: spinner

    property bool running: true
    property real size: 40
    // Shown while `waiting`, once it has held for `delay` ms: a wait shorter than that shows no
    // spinner at all (no flash, and no frames drawn while a quick load runs). A screen that sets
    // `visible` itself leaves both alone.
    property bool waiting: true
    property int delay: 0

    visible: waitedFor.held

    HeldFlag {
        id: waitedFor
        value: spinner.waiting
        delay: spinner.delay
    }

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Загрузка"

    Item {
        id: ring
        anchors.fill: parent

        Repeater {
            model: 8
            Rectangle {
                required property int index
                readonly property real angle: index * Math.PI / 4
                width: spinner.size / 6
                height: width
                radius: width / 2
                color: ZYNTheme.primary
                opacity: 0.25 + 0.75 * index / 7
                x: spinner.size / 2 + Math.cos(angle) * (spinner.size / 2 - width) - width / 2
                y: spinner.size / 2 + Math.sin(angle) * (spinner.size / 2 - width) - height / 2
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.running && spinner.visible
        }
    }
}
