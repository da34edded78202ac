#include "theme/theme.h"

#include "core/logging.h"

#include <QFontDatabase>

namespace zyn {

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
        bool ok = true;
        for (const char *file : {":/assets/fonts/Poppins-Regular.ttf", ":/assets/fonts/Poppins-Medium.ttf",
                                 ":/assets/fonts/Poppins-Bold.ttf", ":/assets/fonts/MaterialIcons-Regular.ttf"}) {
            if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0) {
                qCWarning(lcUi).noquote() << "Theme: cannot load font " + QString::fromLatin1(file);
                ok = false;
            }
        }
        return ok;
    }();
    return loaded;
}

} // namespace zyn
