import QtQuick
import QtQuick.Templates as T
import Zyn

// A small white icon on a round half-transparent black badge, with a tooltip on hover.
Rectangle {
    id: badge

    property string iconName
    property string tooltip

    width: 24
    height: 24
    radius: width / 2
    color: Qt.rgba(0, 0, 0, 0.55)
    Accessible.name: tooltip
    Accessible.role: Accessible.Graphic

    AppIcon {
        anchors.centerIn: parent
        name: badge.iconName
        size: 16
        color: "white"
    }
    HoverHandler { id: hover }
    TooltipRule {
        id: tip
        control: badge
        hovered: hover.hovered
        text: badge.tooltip
    }
    T.ToolTip.visible: tip.shown
    T.ToolTip.text: tooltip
    T.ToolTip.delay: 500
}
