#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QNetworkReply;

namespace zyn {

class BoundedBody;

// A poster picture cut to the size of the item (centred, its proportions kept, the overflow
// cropped) with rounded corners that let whatever lies under the item show. The corners are cut
// into the decoded picture itself, so they need neither a shader (the software renderer has none)
// nor a colour of the surface behind. The picture is fetched through the engine's network access
// (its disk cache) and decoded off the GUI thread at the item's size in device pixels; a new size
// or address fetches it again.
class PosterPicture : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    // The values of Image.status.
    enum Status
    {
        Null,
        Ready,
        Loading,
        Error
    };
    Q_ENUM(Status)

    explicit PosterPicture(QQuickItem *parent = nullptr);
    ~PosterPicture() override;

    [[nodiscard]] QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    [[nodiscard]] Status status() const { return m_status; }

    // The encoded picture scaled to cover `size` (device pixels), cropped to it around its centre,
    // with corners of `radius` cut out (transparent). A null image when the data is no picture.
    [[nodiscard]] static QImage cut(const QByteArray &data, QSize size, qreal radius);

    // A cut picture as drawn: the rows that hold the corners (its top `edge` rows over its bottom
    // ones) blended, the rest opaque. Blending the whole picture made the software renderer's
    // frames much slower while a grid of posters scrolls.
    struct Pieces
    {
        QImage body; // the whole picture without its alpha; only the rows between the edges show
        QImage edges;
        int edge = 0;
    };
    [[nodiscard]] static Pieces split(QImage picture, qreal radius);

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void statusChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;

private:
    void setStatus(Status status);
    void cancel();
    void onReplyFinished();
    [[nodiscard]] QSize pixelSize() const;

    QUrl m_source;
    qreal m_radius = 0;
    Status m_status = Null;
    // What the current picture, or the one on its way, was made for.
    QUrl m_loadedSource;
    QSize m_loadedSize;
    qreal m_loadedRadius = -1;
    QPointer<QNetworkReply> m_reply;
    QPointer<BoundedBody> m_replyBody; // reads m_reply within the picture's cap
    QFutureWatcher<Pieces> *m_decoding = nullptr;
    Pieces m_pieces;
    bool m_imageChanged = false;
};

} // namespace zyn
