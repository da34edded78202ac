#pragma once

#include "platform/media_session.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>

namespace zyn {

// What both player screens do with their window: the global key handler (an application-wide
// filter that sees a key press before the focused item does, the page's view included) and the
// window's full screen, entered through its visibility and left for the visibility it had before;
// and the desktop's media session, held while the player is open (what plays, and the media keys
// and player controls of the desktop handed back as the media* signals).
class PlayerWindow : public QObject
{
    Q_OBJECT

public:
    // Gets the key of a key press on the window (no auto-repeat); true when it took the key.
    using KeyHandler = std::function<bool(int key)>;

    explicit PlayerWindow(QObject *parent = nullptr);
    ~PlayerWindow() override;

    // Starts the key filter.
    void start(KeyHandler handler);
    // Keys off, the window listener off, and the window out of full screen. Runs once.
    void dispose();
    [[nodiscard]] bool disposed() const { return m_disposed; }

    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    // False when it is the window already.
    bool setWindow(QQuickWindow *window);
    [[nodiscard]] bool isFullscreen() const;
    // False when there is no window.
    bool enterFullscreen();
    // Back to the visibility the window had before it went full screen (windowed at least).
    void leaveFullscreen();

    // Holds `session` for this player until dispose (none: no desktop integration).
    void holdMediaSession(MediaSession *session);
    [[nodiscard]] MediaSession *mediaSession() const { return m_session; }
    // What plays now, for the desktop.
    void publish(
        const MediaSession::Track &track, MediaSession::Status status, const MediaSession::Abilities &abilities);
    // Where the video is and how long it is (0: not known), for the desktop.
    void publishProgress(qint64 positionMs, qint64 durationMs);
    // The video's position jumped (a seek).
    void publishSeeked(qint64 positionMs);

Q_SIGNALS:
    void visibilityChanged(QWindow::Visibility visibility);
    void mediaPlayPause();
    void mediaPlay();
    void mediaPause();
    void mediaNext();
    void mediaPrevious();
    void mediaStop();
    // The desktop seeks: by an offset, or to a position (both in milliseconds).
    void mediaSeek(qint64 offsetMs);
    void mediaSetPosition(qint64 positionMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyHandler m_handler;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_visibilityConnection;
    QWindow::Visibility m_restoreVisibility = QWindow::Windowed;
    QPointer<MediaSession> m_session;
    QList<QMetaObject::Connection> m_sessionConnections;
    bool m_filterInstalled = false;
    bool m_disposed = false;
};

} // namespace zyn
