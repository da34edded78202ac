#include "theme/theme.h"

#include "core/logging.h"

#include <QFontDatabase>
#include <QResource>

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
                 ":/assets/fonts/Poppins-Bold.ttf", ":/assets/fonts/MaterialIcons-Regular.ttf"}) {
            if (addBundledFont(QString::fromLatin1(file)) < 0) {
                qCWarning(lcUi).noquote() << "Theme: cannot load font " + QString::fromLatin1(file);
                ok = false;
            }
        }
        return ok;
    }();
    return loaded;
}

} // namespace zyn
