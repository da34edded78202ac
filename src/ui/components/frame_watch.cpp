#include "frame_watch.h"

namespace zyn {

void FrameWatch::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    disconnect(m_connection);
    m_window = window;
    if (m_window && !m_swapped)
        m_connection
            = connect(m_window, &QQuickWindow::frameSwapped, this, &FrameWatch::onFrameSwapped, Qt::QueuedConnection);
    emit windowChanged();
}

void FrameWatch::onFrameSwapped()
{
    // Frames swapped before the disconnection took effect may still arrive.
    if (m_swapped)
        return;
    m_swapped = true;
    disconnect(m_connection);
    emit firstFrameSwapped();
}

} // namespace zyn
