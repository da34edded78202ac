#include "theme/theme.h"

#include "core/logging.h"

#include <QFontDatabase>
#include <QResource>
#include <QStringView>

#include <algorithm>

namespace zyn {

namespace {

// Registers a font of the resources in place: the data is compiled in and lives as long as the
// process, so a stored (uncompressed) file needs no copy of its ~150-350 KB at start-up.
int addBundledFont(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size()));
    return QFontDatabase::addApplicationFont(path);
}

} // namespace

Theme::Theme(QObject *parent)
    : QObject(parent)
{
    loadFonts();
}

QFont Theme::fontFor(const QFont &font, const QString &text)
{
    if (!hasCyrillic(text))
        return font;
    QFont cyrillic(font);
    cyrillic.setFamilies({cyrillicFontFamily()});
    return cyrillic;
}

bool Theme::hasCyrillic(QStringView text)
{
    // The Cyrillic block and its supplement.
    return std::any_of(
        text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x052F; });
}

TextStyle Theme::style(int pixelSize, int weight, int lineHeight)
{
    QFont font(fontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return {font, qreal(lineHeight)};
}

bool Theme::loadFonts()
{
    static const bool loaded = [] {
        // Fonts added before the database has read the system's are parsed a second time when it
        // does; reading it first saves that (about 8 ms at start-up).
        static_cast<void>(QFontDatabase::families());
        bool ok = true;
        for (const char *file : {":/assets/fonts/Poppins-Regular.ttf", ":/assets/fonts/Poppins-Medium.ttf",
                 ":/assets/fonts/Poppins-Bold.ttf", ":/assets/fonts/Manrope-Regular.ttf",
                 ":/assets/fonts/Manrope-Medium.ttf", ":/assets/fonts/Manrope-Bold.ttf",
                 ":/assets/fonts/MaterialIcons-Regular.ttf"}) {
            if (addBundledFont(QString::fromLatin1(file)) < 0) {
                qCWarning(lcUi).noquote() << "Theme: cannot load font " + QString::fromLatin1(file);
                ok = false;
            }
        }
        // Text in Poppins that fontFor() did not see (the styled controls' own) takes its Cyrillic
        // letters from the companion rather than from whatever sans-serif face the system has.
        QFont::insertSubstitution(fontFamily(), cyrillicFontFamily());
        return ok;
    }();
    return loaded;
}

} // namespace zyn
