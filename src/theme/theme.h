#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zyn {

// A text style of the theme: the font and its line height in pixels.
struct TextStyle
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QFont font MEMBER font CONSTANT)
    Q_PROPERTY(qreal lineHeight MEMBER lineHeight CONSTANT)

public:
    QFont font;
    qreal lineHeight = 0;
};

// The one dark theme: palette, shapes and text styles, the same for every screen.
class Theme : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ZYNTheme)
    QML_SINGLETON

    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor onSurface READ onSurface CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor surfaceHighest READ surfaceHighest CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor divider READ divider CONSTANT)
    Q_PROPERTY(QColor focusVeil READ focusVeil CONSTANT)
    Q_PROPERTY(int shapeMedium READ shapeMedium CONSTANT)
    Q_PROPERTY(int shapeSmall READ shapeSmall CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString cyrillicFontFamily READ cyrillicFontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    Q_PROPERTY(qreal wideModeMinWidth READ wideModeMinWidth CONSTANT)

    Q_PROPERTY(zyn::TextStyle displayMedium READ displayMedium CONSTANT)
    Q_PROPERTY(zyn::TextStyle titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(zyn::TextStyle titleSmall READ titleSmall CONSTANT)
    Q_PROPERTY(zyn::TextStyle bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(zyn::TextStyle bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(zyn::TextStyle bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(zyn::TextStyle labelLarge READ labelLarge CONSTANT)
    Q_PROPERTY(zyn::TextStyle labelMedium READ labelMedium CONSTANT)
    Q_PROPERTY(zyn::TextStyle labelSmall READ labelSmall CONSTANT)

public:
    explicit Theme(QObject *parent = nullptr);

    // Colours of the dark theme. Text and icons use onSurface on every surface; "secondary" is
    // the surface colour.
    [[nodiscard]] static QColor primary() { return QColor::fromRgba(0xFFFC2A30); }
    [[nodiscard]] static QColor onSurface() { return QColor::fromRgba(0xFFFCFCFF); }
    [[nodiscard]] static QColor surface() { return QColor::fromRgba(0xFF1A222D); }
    [[nodiscard]] static QColor background() { return QColor::fromRgba(0xFF202938); }
    [[nodiscard]] static QColor surfaceHighest() { return QColor::fromRgba(0xFF334258); }
    [[nodiscard]] static QColor error() { return QColor::fromRgba(0xFFFF565B); }
    [[nodiscard]] static QColor divider() { return QColor::fromRgba(0x80FCFCFF); }
    [[nodiscard]] static QColor focusVeil() { return QColor::fromRgba(0x33000000); }
    [[nodiscard]] static int shapeMedium() { return 8; }
    [[nodiscard]] static int shapeSmall() { return 6; }
    [[nodiscard]] static QString fontFamily() { return QStringLiteral("Poppins"); }
    // Poppins has no Cyrillic letters: a line with any of them is set wholly in this geometric face
    // of close proportions, so its Latin letters and digits do not stay in Poppins beside them.
    [[nodiscard]] static QString cyrillicFontFamily() { return QStringLiteral("Manrope"); }
    [[nodiscard]] static QString iconFontFamily() { return QStringLiteral("Material Icons"); }
    [[nodiscard]] static qreal wideModeMinWidth() { return 720; }

    [[nodiscard]] static TextStyle displayMedium() { return style(36, 700, 44); }
    [[nodiscard]] static TextStyle titleMedium() { return style(16, 700, 18); }
    [[nodiscard]] static TextStyle titleSmall() { return style(14, 500, 16); }
    [[nodiscard]] static TextStyle bodyLarge() { return style(16, 700, 18); }
    [[nodiscard]] static TextStyle bodyMedium() { return style(14, 500, 16); }
    [[nodiscard]] static TextStyle bodySmall() { return style(14, 400, 16); }
    [[nodiscard]] static TextStyle labelLarge() { return style(12, 500, 14); }
    [[nodiscard]] static TextStyle labelMedium() { return style(12, 400, 14); }
    [[nodiscard]] static TextStyle labelSmall() { return style(10, 400, 12); }

    // The style's font for one line of text: in the Cyrillic face when the text has a Cyrillic
    // letter, else the style's own.
    Q_INVOKABLE static QFont fontFor(const QFont &font, const QString &text);
    [[nodiscard]] static bool hasCyrillic(QStringView text);

    // A window at least 720 logical pixels wide gets the wide layout.
    Q_INVOKABLE static bool isWideMode(qreal windowWidth) { return windowWidth >= wideModeMinWidth(); }

    // Registers the bundled fonts (Poppins, its Cyrillic companion, the icon font) once per process,
    // and makes the companion the first fallback of Poppins, for text set without fontFor(). Returns
    // false when one could not be loaded; text then falls back to the system's sans-serif font.
    static bool loadFonts();

private:
    [[nodiscard]] static TextStyle style(int pixelSize, int weight, int lineHeight);
};

} // namespace zyn
