#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace zyn {

// Says once, on this thread, that a frame of `window` is on screen. The window tells that from its
// render thread. A QML handler for that signal would reach this thread through a proxy object that
// QML makes for every frame while the handler is connected, and never frees when the window is gone
// before the proxy is delivered. Here the signal is queued to this object instead: connected until
// the first frame only, and a frame still on its way when this object goes is dropped with it.
class FrameWatch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    using QObject::QObject;

    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

signals:
    void windowChanged();
    // Once: the first frame since a window was set is on screen. Queued, so never within the
    // frame's own signal.
    void firstFrameSwapped();

private:
    void onFrameSwapped();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_connection;
    bool m_swapped = false;
};

} // namespace zyn
