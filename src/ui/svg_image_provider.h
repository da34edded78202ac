#pragma once

#include <QQuickImageProvider>

namespace zyn {

// Pictures drawn from the bundled SVG files ("image://svg/branding/logo.svg" is
// ":/assets/branding/logo.svg"), at the size the view asks for with their proportions kept.
// Going through the image readers instead would load every image-format plugin to find the SVG
// one, which cost the start-up about 30 ms for the splash's logo.
class SvgImageProvider : public QQuickImageProvider
{
public:
    static constexpr auto kId = "svg";

    SvgImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The resource a picture's id names; empty for an id that leaves the bundled assets.
    [[nodiscard]] static QString resourcePath(const QString &id);
};

} // namespace zyn
