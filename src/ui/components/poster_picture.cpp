/*
 * Fetches, decodes and draws one picture at the item's size in device pixels. Changes to the
 * address, radius, size or window only ask for a polish; updatePolish() then compares the wanted
 * values with the loaded ones and starts a request. onReplyFinished() passes the bytes to a worker
 * thread, which runs cut() and split(), and the watcher brings the pieces back to the GUI thread.
 * There m_imageChanged is raised, and updatePaintNode() rebuilds the node from the new pieces.
 */
#include "poster_picture.h"

#include "data/api/http_client.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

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
    // Rounded up so the picture is never smaller than the item: a width of 150.5 at a ratio of 1.5
    // gives 225.75, hence 226. Outside a window the ratio counts as 1.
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
    // Another window or screen can change the number of device pixels while the item's own size
    // stays the same.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        polish();
}

void PosterPicture::cancel()
{
    if (m_reply) {
        // Disconnected before abort(), which emits finished and would otherwise run
        // onReplyFinished() for a request that was given up.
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
        // Forgotten, so that setting the same address again later fetches it instead of passing
        // for already loaded.
        m_loadedSource.clear();
        m_pieces = {};
        m_imageChanged = true;
        update();
        setStatus(Null);
        return;
    }
    // Without a size or a window there is nothing to fetch for yet; geometryChange() and
    // itemChange() ask for a new polish when either arrives.
    if (size.isEmpty() || !window()
        || (m_source == m_loadedSource && size == m_loadedSize && qFuzzyCompare(m_radius, m_loadedRadius)))
        return;
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return;
    cancel();
    if (m_source != m_loadedSource) {
        // Another title's picture: not the old one in the meantime. A new size keeps it, stretched.
        m_pieces = {};
        m_imageChanged = true;
        update();
    }
    // Recorded when the request starts, not when it succeeds. Later polishes with the same values
    // thus neither restart a running request nor repeat a failed one.
    m_loadedSource = m_source;
    m_loadedSize = size;
    m_loadedRadius = m_radius;
    setStatus(Loading);
    // Not pipelined: a server that keeps a connection for one request at a time would leave the
    // posters queued behind another stalled.
    QNetworkRequest request(m_source);
    m_reply = engine->networkAccessManager()->get(request);
    // A picture the size of a screen is a few MiB; a site that sends more costs an error, not memory.
    m_replyBody = new BoundedBody(m_reply, 32 * 1024 * 1024, std::chrono::seconds(60));
    // As a child of the reply, the body is deleted together with it.
    m_replyBody->setParent(m_reply);
    connect(m_reply, &QNetworkReply::finished, this, &PosterPicture::onReplyFinished);
}

void PosterPicture::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    // Deferred because the reply is still emitting its signal; this also keeps its child, the
    // body, alive until the function ends.
    reply->deleteLater();
    const QPointer<BoundedBody> body = std::exchange(m_replyBody, nullptr);
    // A body stopped for a reason of its own counts as a failure even when the reply reports no
    // error.
    if (reply->error() != QNetworkReply::NoError || !body || body->stop() != BoundedBody::Stop::None) {
        m_pieces = {};
        m_imageChanged = true;
        update();
        setStatus(Error);
        return;
    }
    const QByteArray data = body->take();
    const QSize size = m_loadedSize;
    // The worker counts in device pixels, so a radius of 8 at a ratio of 1.5 becomes 12.
    const qreal radius = m_loadedRadius * (window() ? window()->effectiveDevicePixelRatio() : 1.0);
    m_decoding = new QFutureWatcher<Pieces>(this);
    // Connected before setFuture(), so that even a future that finishes at once is noticed.
    connect(m_decoding, &QFutureWatcher<Pieces>::finished, this, [this] {
        Pieces pieces = m_decoding->result();
        m_decoding->deleteLater();
        m_decoding = nullptr;
        m_pieces = std::move(pieces);
        m_imageChanged = true;
        update();
        // A null body means the bytes could not be decoded as a picture.
        setStatus(m_pieces.body.isNull() ? Error : Ready);
    });
    // The values are captured by copy, so the worker never touches the item, which may change or
    // be destroyed meanwhile.
    m_decoding->setFuture(QtConcurrent::run([data, size, radius] { return split(cut(data, size, radius), radius); }));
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
        // The larger ratio makes the picture cover the target. For 600x900 into 300x400 the scale
        // is 0.5, giving 300x450, and the clip starts at row 25. The outer max() keeps a rounding
        // error from leaving a side too short.
        const QSize scaled(std::max(size.width(), int(std::ceil(original.width() * scale))),
            std::max(size.height(), int(std::ceil(original.height() * scale))));
        reader.setScaledSize(scaled);
        reader.setScaledClipRect(
            QRect(QPoint((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2), size));
    }
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    // Covers a picture whose size the reader could not tell beforehand: it arrives unscaled and is
    // scaled and cropped here.
    if (picture.size() != size) {
        picture = picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        picture = picture.copy(
            QRect(QPoint((picture.width() - size.width()) / 2, (picture.height() - size.height()) / 2), size));
    }
    // The corners are cleared in place (same depth, no second copy of the picture), with soft edges.
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    const QRectF box(QPointF(0, 0), QSizeF(size));
    // Under the path's default odd-even fill, the box and the rounded box inside it cancel out
    // where they overlap, leaving just the four corners.
    QPainterPath outside;
    outside.addRect(box);
    outside.addRoundedRect(box, radius, radius);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // This mode ignores the brush's colour and takes away alpha by the brush's coverage, so
    // antialiased pixels become partly transparent.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(outside);
    painter.end();
    return picture;
}

PosterPicture::Pieces PosterPicture::split(QImage picture, qreal radius)
{
    Pieces pieces;
    if (picture.isNull())
        return pieces;
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    // At most half the height, so the top and bottom strips never overlap: a radius of 12.4 gives
    // 13 rows, but only 10 in a picture 20 rows high.
    const int edge = std::min(int(std::ceil(radius)), picture.height() / 2);
    if (edge > 0) {
        pieces.edge = edge;
        pieces.edges = QImage(picture.width(), 2 * edge, QImage::Format_ARGB32_Premultiplied);
        const auto bytes = size_t(picture.bytesPerLine());
        for (int y = 0; y < edge; ++y) {
            std::memcpy(pieces.edges.scanLine(y), picture.constScanLine(y), bytes);
            // With 300 rows and an edge of 12, strip rows 12 to 23 come from picture rows 288 to
            // 299.
            std::memcpy(pieces.edges.scanLine(edge + y), picture.constScanLine(picture.height() - edge + y), bytes);
        }
    }
    // Converted only after the strips are copied, since this drops the alpha that holds the
    // corners.
    picture.convertTo(QImage::Format_RGB32);
    pieces.body = std::move(picture);
    return pieces;
}

namespace {

// The three pieces of a poster and the textures they share; the pieces do not own them.
class PosterNode : public QSGNode
{
public:
    PosterNode(QQuickWindow *window, const PosterPicture::Pieces &pieces)
        : m_body(window->createTextureFromImage(pieces.body))
        , m_edges(pieces.edges.isNull()
                  ? nullptr
                  : window->createTextureFromImage(pieces.edges, QQuickWindow::TextureHasAlphaChannel))
        , m_edge(pieces.edge)
        , m_size(pieces.body.size())
    {
        for (QSGImageNode *&piece : m_pieces) {
            piece = window->createImageNode();
            piece->setFiltering(QSGTexture::Linear);
            appendChildNode(piece);
        }
        // Without edges the end pieces have no height, but they still get a texture.
        m_pieces[0]->setTexture(m_edges ? m_edges.get() : m_body.get());
        m_pieces[1]->setTexture(m_body.get());
        m_pieces[2]->setTexture(m_edges ? m_edges.get() : m_body.get());
    }
    // The base destructor would delete the children only after the members, and with them the
    // textures, were gone.
    ~PosterNode() override
    {
        // The pieces go before the textures they draw.
        removeAllChildNodes();
        for (QSGImageNode *piece : m_pieces)
            delete piece;
    }

    // Lays the pieces over `rect`, stretching the picture when the item's size changed since.
    void setRect(const QRectF &rect)
    {
        // A picture of 300 rows with an edge of 12, drawn 240 high, has a scale of 0.8: each strip
        // is 9.6 high and the middle 220.8, showing rows 12 to 287.
        const qreal scale = rect.height() / m_size.height();
        const qreal edge = m_edges ? m_edge * scale : 0;
        const qreal w = m_size.width();
        m_pieces[0]->setRect(QRectF(rect.x(), rect.y(), rect.width(), edge));
        m_pieces[0]->setSourceRect(QRectF(0, 0, w, m_edge));
        m_pieces[1]->setRect(QRectF(rect.x(), rect.y() + edge, rect.width(), rect.height() - 2 * edge));
        m_pieces[1]->setSourceRect(QRectF(0, m_edges ? m_edge : 0, w, m_size.height() - (m_edges ? 2 * m_edge : 0)));
        m_pieces[2]->setRect(QRectF(rect.x(), rect.bottom() - edge, rect.width(), edge));
        // The bottom rows start at m_edge because the strip image holds them right below the top
        // ones.
        m_pieces[2]->setSourceRect(QRectF(0, m_edge, w, m_edge));
    }

private:
    std::unique_ptr<QSGTexture> m_body;
    std::unique_ptr<QSGTexture> m_edges;
    int m_edge = 0;
    QSize m_size;
    std::array<QSGImageNode *, 3> m_pieces {};
};

} // namespace

QSGNode *PosterPicture::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    auto *poster = static_cast<PosterNode *>(node);
    if (m_imageChanged) {
        // The old node's textures were made from the previous picture, so it is replaced as a
        // whole.
        delete poster;
        poster = nullptr;
        m_imageChanged = false;
    }
    if (m_pieces.body.isNull()) {
        delete poster;
        return nullptr;
    }
    // After a mere resize the node and its textures are kept, and only the rectangles change.
    if (!poster)
        poster = new PosterNode(window(), m_pieces);
    poster->setRect(boundingRect());
    return poster;
}

} // namespace zyn
