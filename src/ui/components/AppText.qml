import QtQuick
import Zyn

// Text in one of the theme's styles, in the on-surface colour; a line with Cyrillic letters is set
// wholly in the theme's Cyrillic face.
Text {
    property var textStyle: ZYNTheme.bodyMedium

    font: ZYNTheme.fontFor(textStyle.font, text)
    lineHeightMode: Text.FixedHeight
    lineHeight: textStyle.lineHeight
    color: ZYNTheme.onSurface
    textFormat: Text.PlainText
    // What a screen reader reads out: the text as shown.
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
