#include "poster_picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace zyn {

PosterPicture::PosterPicture(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

PosterPicture::~PosterPicture()
{
    cancel();
}

void PosterPicture::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    polish();
}

void PosterPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    polish();
}

void PosterPicture::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

QSize PosterPicture::pixelSize() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return {int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))};
}

void PosterPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        polish();
        update();
    }
}

void PosterPicture::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        polish();
}

void PosterPicture::cancel()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    if (m_decoding) {
        // The decoding itself runs to its end; its result is dropped with the watcher.
        m_decoding->disconnect(this);
        m_decoding->deleteLater();
        m_decoding = nullptr;
    }
}

// Runs once per frame at most, so a resize or a new address with its size fetches once.
void PosterPicture::updatePolish()
{
    const QSize size = pixelSize();
    if (m_source.isEmpty()) {
        cancel();
        m_loadedSource.clear();
        m_image = {};
        m_imageChanged = true;
        update();
        setStatus(Null);
        return;
    }
    if (size.isEmpty() || !window()
        || (m_source == m_loadedSource && size == m_loadedSize && qFuzzyCompare(m_radius, m_loadedRadius)))
        return;
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return;
    cancel();
    if (m_source != m_loadedSource) {
        // Another title's picture: not the old one in the meantime. A new size keeps it, stretched.
        m_image = {};
        m_imageChanged = true;
        update();
    }
    m_loadedSource = m_source;
    m_loadedSize = size;
    m_loadedRadius = m_radius;
    setStatus(Loading);
    QNetworkRequest request(m_source);
    request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
    m_reply = engine->networkAccessManager()->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &PosterPicture::onReplyFinished);
}

void PosterPicture::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        m_image = {};
        m_imageChanged = true;
        update();
        setStatus(Error);
        return;
    }
    const QByteArray data = reply->readAll();
    const QSize size = m_loadedSize;
    const qreal radius = m_loadedRadius * (window() ? window()->effectiveDevicePixelRatio() : 1.0);
    m_decoding = new QFutureWatcher<QImage>(this);
    connect(m_decoding, &QFutureWatcher<QImage>::finished, this, [this] {
        QImage image = m_decoding->result();
        m_decoding->deleteLater();
        m_decoding = nullptr;
        m_image = std::move(image);
        m_imageChanged = true;
        update();
        setStatus(m_image.isNull() ? Error : Ready);
    });
    m_decoding->setFuture(QtConcurrent::run([data, size, radius] { return cut(data, size, radius); }));
}

QImage PosterPicture::cut(const QByteArray &data, QSize size, qreal radius)
{
    if (size.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize original = reader.size();
    if (original.isValid() && !original.isEmpty()) {
        // Decoded straight at the covering size where the format can (JPEG scales while decoding).
        const qreal scale = std::max(qreal(size.width()) / original.width(), qreal(size.height()) / original.height());
        const QSize scaled(std::max(size.width(), int(std::ceil(original.width() * scale))),
            std::max(size.height(), int(std::ceil(original.height() * scale))));
        reader.setScaledSize(scaled);
        reader.setScaledClipRect(
            QRect(QPoint((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2), size));
    }
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    if (picture.size() != size) {
        picture = picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        picture = picture.copy(
            QRect(QPoint((picture.width() - size.width()) / 2, (picture.height() - size.height()) / 2), size));
    }
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(picture);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    painter.end();
    return out;
}

QSGNode *PosterPicture::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    auto *imageNode = static_cast<QSGImageNode *>(node);
    if (m_imageChanged) {
        // A new picture gets a new node: the node owns its texture and deletes it with itself.
        delete imageNode;
        imageNode = nullptr;
        m_imageChanged = false;
    }
    if (m_image.isNull()) {
        delete imageNode;
        return nullptr;
    }
    if (!imageNode) {
        imageNode = window()->createImageNode();
        imageNode->setOwnsTexture(true);
        imageNode->setFiltering(QSGTexture::Linear);
        imageNode->setTexture(window()->createTextureFromImage(m_image, QQuickWindow::TextureHasAlphaChannel));
    }
    imageNode->setRect(boundingRect());
    return imageNode;
}

} // namespace zyn
