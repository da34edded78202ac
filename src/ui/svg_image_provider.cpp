/*
 * Turns a picture id into a bundled SVG's resource path and draws it into a new image. No state is
 * kept between requests.
 */
#include "ui/svg_image_provider.h"

#include "core/logging.h"

#include <QPainter>
#include <QSvgRenderer>

namespace zyn {

SvgImageProvider::SvgImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{ }

QString SvgImageProvider::resourcePath(const QString &id)
{
    // ".." is refused only as a whole path part, so "a..b.svg" is accepted.
    if (id.isEmpty() || id.startsWith(u'/') || id.split(u'/').contains(QStringLiteral("..")))
        return {};
    return QStringLiteral(":/assets/") + id;
}

QImage SvgImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString path = resourcePath(id);
    QSvgRenderer renderer;
    if (path.isEmpty() || !renderer.load(path) || !renderer.isValid()) {
        qCWarning(lcUi).noquote() << "SvgImageProvider: no picture " + id;
        return {};
    }
    // An empty size would make the scaling below divide by zero, hence the square default. A
    // 200x100 picture becomes 100x50 in a 100x100 box, and 50x25 when only a width of 50 is given.
    QSize target = renderer.defaultSize();
    if (target.isEmpty())
        target = QSize(64, 64);
    // Fit within the requested box; a single given side sets the scale on its own.
    if (requestedSize.width() > 0 && requestedSize.height() > 0)
        target.scale(requestedSize, Qt::KeepAspectRatio);
    else if (requestedSize.width() > 0)
        target = QSize(requestedSize.width(), qMax(1, target.height() * requestedSize.width() / target.width()));
    else if (requestedSize.height() > 0)
        target = QSize(qMax(1, target.width() * requestedSize.height() / target.height()), requestedSize.height());
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, which would show wherever the SVG draws nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (size)
        *size = image.size();
    return image;
}

} // namespace zyn
