#pragma once

#include "platform/media_session.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zyn {

class Preferences;

// What both player screens do with their window: the global key handler (an application-wide
// filter that sees a key press before the focused item does, the page's view included) and the
// window's full screen, entered through its visibility and left for the visibility it had before;
// and the desktop's media session, held while the player is open (what plays, and the media keys
// and player controls of the desktop handed back as the media* signals).
//
// Both players also share here: the sound of the page's video (its level and mute, kept in the
// preferences for every title and channel, and the desktop's Volume), the overlay with the
// player's keys, and the keys that go with them. The filter takes first, before the player's own
// handler: Escape while the overlay shows (it closes the overlay, nothing else), F1 and "?" (the
// overlay), M (mute). While a text box of the page has the focus (setPageEditing), every key but
// Escape is the page's.
class PlayerWindow : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the players' view models")
    // The sound of the page's video: its level (0..1, in steps of a percent) and its mute.
    Q_PROPERTY(double volume READ volume NOTIFY audioChanged)
    Q_PROPERTY(int volumePercent READ volumePercent NOTIFY audioChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY audioChanged)
    // The overlay with the player's keys shows.
    Q_PROPERTY(bool shortcutsShown READ shortcutsShown WRITE setShortcutsShown NOTIFY shortcutsShownChanged)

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

    // The sound as `preferences` keep it, and kept there from now on (none: for this player only).
    void useAudio(Preferences *preferences);
    [[nodiscard]] int volumePercent() const { return m_volumePercent; }
    [[nodiscard]] double volume() const { return m_volumePercent / 100.0; }
    [[nodiscard]] bool muted() const { return m_muted; }
    // The level up or down by `percent` (within 0..100); a muted video is heard again.
    void stepVolume(int percent);
    // The level set (0..1, to the percent); a muted video is heard again.
    void setVolume(double volume);
    void toggleMuted();

    [[nodiscard]] bool shortcutsShown() const { return m_shortcutsShown; }
    void setShortcutsShown(bool shown);
    // Whether an editable element of the page (an input, a text area, an editable region) has the
    // focus, as the page tells it.
    void setPageEditing(bool editing);
    [[nodiscard]] bool pageEditing() const { return m_pageEditing; }
    // A letter of the Russian layout as the Latin key on the same place (Ь is M); other keys as
    // they are.
    [[nodiscard]] static int latinKeyOf(int key);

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
    void audioChanged();
    // The user or the desktop changed the sound: the indicator shows it for a moment.
    void audioTold();
    void shortcutsShownChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] bool onKey(int key);
    void setAudio(int percent, bool muted);
    void publishVolume();

    KeyHandler m_handler;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_visibilityConnection;
    QWindow::Visibility m_restoreVisibility = QWindow::Windowed;
    QPointer<MediaSession> m_session;
    QList<QMetaObject::Connection> m_sessionConnections;
    QPointer<Preferences> m_preferences;
    int m_volumePercent = 100;
    bool m_muted = false;
    bool m_shortcutsShown = false;
    bool m_pageEditing = false;
    bool m_filterInstalled = false;
    bool m_disposed = false;
};

} // namespace zyn
