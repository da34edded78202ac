#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zyn {

class MpvPlayer;

// Shows the frames of an MpvPlayer: tells the player its size in device pixels (so frames come
// rendered at the size shown, bars included) and puts each new frame on screen as a texture. Black
// until the first frame. Lets the pointer through to what lies under it.
class VideoSurface : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    // How many frames it has taken to show since its player was set; for tests and the bench.
    Q_PROPERTY(int framesTaken READ framesTaken NOTIFY framesTakenChanged)

public:
    explicit VideoSurface(QQuickItem *parent = nullptr);
    ~VideoSurface() override;

    [[nodiscard]] QObject *player() const;
    void setPlayer(QObject *player);
    [[nodiscard]] int framesTaken() const { return m_framesTaken; }

Q_SIGNALS:
    void playerChanged();
    void framesTakenChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void tellSize();
    void onFrame();

    QPointer<MpvPlayer> m_player;
    QMetaObject::Connection m_frameConnection;
    int m_framesTaken = 0;
    quint64 m_shownSerial = 0;
};

} // namespace zyn
