import QtQuick
import Zyn

// Text in one of the theme's styles, in the on-surface colour.
Text {
    property var textStyle: ZYNTheme.bodyMedium

    font: textStyle.font
    lineHeightMode: Text.FixedHeight
    lineHeight: textStyle.lineHeight
    color: ZYNTheme.onSurface
    textFormat: Text.PlainText
}
