/*
 * Draws a player's latest frame as a scene graph texture stretched over the item. Size,
 * visibility, window and pixel ratio changes flow to the player through tellSize, and its
 * frameReady signal comes back to onFrame, which schedules a repaint. updatePaintNode then pulls
 * the frame and uses its serial to decide whether a new texture is needed.
 */
#include "ui/components/video_surface.h"

#include "video/mpv_player.h"

#include <QQuickWindow>
#include <QSGSimpleRectNode>
#include <QSGSimpleTextureNode>

#include <cmath>

namespace zyn {

VideoSurface::VideoSurface(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

VideoSurface::~VideoSurface()
{
    // The surface does not own the player, which may live on, so the size asked for on this item's
    // behalf is taken back.
    if (m_player)
        m_player->setFrameSize({});
}

QObject *VideoSurface::player() const
{
    return m_player.data();
}

void VideoSurface::setPlayer(QObject *object)
{
    // An object of another type casts to null and is handled as having no player.
    auto *player = qobject_cast<MpvPlayer *>(object);
    if (player == m_player)
        return;
    // Cut before the switch, or the old player's frames would still be counted and trigger
    // repaints here.
    disconnect(m_frameConnection);
    if (m_player)
        m_player->setFrameSize({});
    m_player = player;
    m_framesTaken = 0;
    m_shownSerial = 0;
    if (m_player)
        m_frameConnection = connect(m_player, &MpvPlayer::frameReady, this, &VideoSurface::onFrame);
    tellSize();
    update();
    Q_EMIT playerChanged();
    Q_EMIT framesTakenChanged();
}

void VideoSurface::onFrame()
{
    ++m_framesTaken;
    Q_EMIT framesTakenChanged();
    update();
}

void VideoSurface::tellSize()
{
    if (!m_player)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // An item of 640 by 360 at ratio 1.5 asks for 960 by 540.
    const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    // Hidden or not laid out yet: small frames only.
    m_player->setFrameSize(isVisible() && window() && !pixels.isEmpty() ? pixels : QSize());
}

void VideoSurface::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        tellSize();
}

void VideoSurface::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged || change == ItemDevicePixelRatioHasChanged)
        tellSize();
}

QSGNode *VideoSurface::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    quint64 serial = 0;
    const QImage frame = m_player ? m_player->frame(&serial) : QImage();
    if (frame.isNull()) {
        // Black until the first frame.
        auto *rect = dynamic_cast<QSGSimpleRectNode *>(old);
        if (!rect) {
            // A node returned in place of the old one does not free it, so the old one is deleted
            // here.
            delete old;
            rect = new QSGSimpleRectNode(boundingRect(), Qt::black);
        }
        rect->setRect(boundingRect());
        return rect;
    }
    auto *node = dynamic_cast<QSGSimpleTextureNode *>(old);
    if (!node) {
        delete old;
        node = new QSGSimpleTextureNode;
        // The node then frees its texture when another replaces it or when it is deleted itself.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Nearest);
        m_shownSerial = 0;
    }
    // A repaint without a new frame, such as during a resize, keeps the uploaded texture and only
    // moves the rectangle.
    if (serial != m_shownSerial || !node->texture()) {
        node->setTexture(window()->createTextureFromImage(frame, QQuickWindow::TextureIsOpaque));
        m_shownSerial = serial;
    }
    // The frame has the item's size but for a resize under way: it is stretched until the next.
    node->setRect(boundingRect());
    return node;
}

} // namespace zyn
