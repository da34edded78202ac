import QtQuick
import QtQuick.Templates as T
import Zyn

// A voice's download at a glance, and the way to act on it: an arrow when it can be downloaded, a
// ring filling with its progress while it runs (turning when the size is unknown), a done mark
// once the file is there.
T.AbstractButton {
    id: control

    // "available", "inProgress" or "downloaded"
    property string downloadState: "available"
    // 0..1 while in progress; below 0 when the size is not known yet.
    property real progress: -1

    readonly property bool running: downloadState === "inProgress"
    readonly property bool known: progress >= 0
    readonly property string tooltip: downloadState === "downloaded" ? "Скачано"
                                    : running ? (known ? "Скачивается: " + Math.round(progress * 100) + "%"
                                                       : "Скачивается")
                                    : "Скачать"

    // The turning ring of an unknown size stops wherever it is; a known fraction starts at the top.
    onKnownChanged: if (known) ring.rotation = 0
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
    Accessible.name: tooltip
    Accessible.role: Accessible.Button
    Accessible.onPressAction: if (control.enabled) control.clicked()

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    contentItem: Item {
        // The ring of a running download: a faint track, the received part over it.
        Canvas {
            id: ring
            objectName: "downloadRing"
            anchors.centerIn: parent
            width: 30
            height: 30
            visible: control.running
            readonly property real fraction: control.known ? Math.min(1, control.progress) : 0.25
            onFractionChanged: requestPaint()
            onVisibleChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                ctx.lineWidth = 2.5;
                ctx.lineCap = "round";
                ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.18);
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, width / 2 - 2, 0, 2 * Math.PI);
                ctx.stroke();
                ctx.strokeStyle = ZYNTheme.primary;
                ctx.beginPath();
                ctx.arc(width / 2, height / 2, width / 2 - 2, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * fraction);
                ctx.stroke();
            }
            RotationAnimator on rotation {
                running: control.running && !control.known
                from: 0
                to: 360
                duration: 1200
                loops: Animation.Infinite
            }
        }
        AppIcon {
            objectName: "downloadIcon"
            anchors.centerIn: parent
            // "download_done" once there; else "download", smaller inside the ring while running
            text: String.fromCodePoint(control.downloadState === "downloaded" ? 0xf091 : 0xf090)
            size: control.running ? 16 : 22
            color: control.downloadState === "downloaded" ? ZYNTheme.primary : ZYNTheme.onSurface
            opacity: control.enabled ? 1 : 0.5
        }
    }
    background: Rectangle {
        radius: width / 2
        color: control.down ? Qt.rgba(1, 1, 1, 0.16)
             : (control.hovered || control.visualFocus) ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
        FocusRing {
            shown: control.visualFocus
            radius: width / 2
        }
    }

    TooltipRule {
        id: tip
        control: control
        hovered: control.hovered
        pressed: control.pressed
        text: control.tooltip
    }
    T.ToolTip.visible: tip.shown
    T.ToolTip.text: tooltip
    T.ToolTip.delay: 500
}
