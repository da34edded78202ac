/*
 * Ties one player to its window, the desktop's media session and the stored sound settings. Key
 * presses on the window pass through eventFilter() to onKey(), which handles the shared keys and
 * gives the others to the handler from start(). Sound changes from keys, callers and the desktop
 * meet in setAudio(), which stores them, tells listeners and publishes them to the session.
 * dispose() undoes all of it once, and the disposed flag it sets turns later session, sound and
 * key activity into no-ops.
 */
#include "ui/components/player_window.h"

#include "data/prefs/preferences.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace zyn {

PlayerWindow::PlayerWindow(QObject *parent)
    : QObject(parent)
{ }

PlayerWindow::~PlayerWindow()
{
    dispose();
}

void PlayerWindow::start(KeyHandler handler)
{
    // A second call only swaps the handler, since the filter is installed once.
    m_handler = std::move(handler);
    if (m_filterInstalled || m_disposed || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_filterInstalled = true;
}

void PlayerWindow::dispose()
{
    if (m_disposed)
        return;
    // Set before the teardown, so that a call coming back in from the steps below finds the player
    // closed and a nested dispose() returns at once.
    m_disposed = true;
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_filterInstalled = false;
    m_handler = {};
    // The session's signals are cut before the release, so nothing it emits while letting go is
    // forwarded.
    for (const auto &c : std::as_const(m_sessionConnections))
        disconnect(c);
    m_sessionConnections.clear();
    if (m_session)
        m_session->release(this);
    // The window never stays in full screen after the player has gone.
    leaveFullscreen();
    // Cut last, so that a visibility change caused by leaving full screen still goes out as
    // visibilityChanged.
    disconnect(m_visibilityConnection);
}

bool PlayerWindow::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return false;
    // Without this the previous window's visibility changes would still be forwarded as if they
    // were the new one's.
    disconnect(m_visibilityConnection);
    m_window = window;
    if (m_window && !m_disposed)
        m_visibilityConnection = connect(m_window, &QWindow::visibilityChanged, this, &PlayerWindow::visibilityChanged);
    return true;
}

bool PlayerWindow::isFullscreen() const
{
    return m_window && m_window->visibility() == QWindow::FullScreen;
}

bool PlayerWindow::enterFullscreen()
{
    if (!m_window)
        return false;
    // The visibility is noted only on the way in. A second call while in full screen would
    // otherwise store FullScreen and lose the state to go back to.
    if (!isFullscreen()) {
        m_restoreVisibility = m_window->visibility();
        m_window->setVisibility(QWindow::FullScreen);
    }
    return true;
}

void PlayerWindow::leaveFullscreen()
{
    if (!isFullscreen())
        return;
    const QWindow::Visibility restore = m_restoreVisibility;
    // A maximized window comes back maximized. Hidden, automatic or full screen are no states to
    // return to, so they become a normal window: one that was hidden before full screen ends up
    // windowed.
    m_window->setVisibility(
        restore == QWindow::FullScreen || restore == QWindow::Hidden || restore == QWindow::AutomaticVisibility
            ? QWindow::Windowed
            : restore);
}

void PlayerWindow::holdMediaSession(MediaSession *session)
{
    if (m_disposed || !session || session == m_session)
        return;
    m_session = session;
    m_session->claim(this);
    publishVolume();
    // Only the player that holds the session acts on the desktop's requests.
    const auto forward = [this](void (MediaSession::*request)(), void (PlayerWindow::*signal)()) {
        // Each connection is kept in the list so that dispose() can cut it. Ownership is tested on
        // delivery, because another player may have claimed the session since the connection was
        // made.
        m_sessionConnections.append(connect(m_session, request, this, [this, signal] {
            if (m_session && m_session->player() == this && !m_disposed)
                Q_EMIT(this->*signal)();
        }));
    };
    forward(&MediaSession::playPauseRequested, &PlayerWindow::mediaPlayPause);
    forward(&MediaSession::playRequested, &PlayerWindow::mediaPlay);
    forward(&MediaSession::pauseRequested, &PlayerWindow::mediaPause);
    forward(&MediaSession::nextRequested, &PlayerWindow::mediaNext);
    forward(&MediaSession::previousRequested, &PlayerWindow::mediaPrevious);
    forward(&MediaSession::stopRequested, &PlayerWindow::mediaStop);
    const auto forwardTime = [this](void (MediaSession::*request)(qint64), void (PlayerWindow::*signal)(qint64)) {
        m_sessionConnections.append(connect(m_session, request, this, [this, signal](qint64 ms) {
            if (m_session && m_session->player() == this && !m_disposed)
                Q_EMIT(this->*signal)(ms);
        }));
    };
    forwardTime(&MediaSession::seekRequested, &PlayerWindow::mediaSeek);
    forwardTime(&MediaSession::setPositionRequested, &PlayerWindow::mediaSetPosition);
    // The desktop's volume takes the same path as the user's: it unmutes, is saved, and is
    // published back to the session.
    m_sessionConnections.append(connect(m_session, &MediaSession::volumeRequested, this, [this](double volume) {
        if (m_session && m_session->player() == this && !m_disposed)
            setVolume(volume);
    }));
    m_sessionConnections.append(connect(m_session, &MediaSession::raiseRequested, this, [this] {
        if (!m_session || m_session->player() != this || m_disposed || !m_window)
            return;
        // Raising only changes the stacking order, so a minimized window has to be shown first.
        if (m_window->visibility() == QWindow::Minimized)
            m_window->showNormal();
        m_window->raise();
        m_window->requestActivate();
    }));
}

void PlayerWindow::useAudio(Preferences *preferences)
{
    if (m_disposed || !preferences)
        return;
    m_preferences = preferences;
    const int percent = preferences->playerVolume();
    const bool muted = preferences->playerMuted();
    // The fields are set here and not through setAudio(), so loading neither writes the values
    // back to the preferences nor emits audioTold.
    if (percent != m_volumePercent || muted != m_muted) {
        m_volumePercent = percent;
        m_muted = muted;
        Q_EMIT audioChanged();
    }
    // Published even when nothing changed. holdMediaSession() publishes too, so the session gets
    // the stored level whichever of the two is called first.
    publishVolume();
}

void PlayerWindow::setAudio(int percent, bool muted)
{
    // Callers may pass a sum out of range: 95 stepped up by 10 arrives as 105 and becomes 100.
    percent = std::clamp(percent, 0, 100);
    if (m_disposed)
        return;
    if (percent != m_volumePercent || muted != m_muted) {
        m_volumePercent = percent;
        m_muted = muted;
        if (m_preferences) {
            m_preferences->setPlayerVolume(percent);
            m_preferences->setPlayerMuted(muted);
        }
        Q_EMIT audioChanged();
        publishVolume();
    }
    // Also at a bound, where the level stays: the indicator shows it is there.
    Q_EMIT audioTold();
}

void PlayerWindow::stepVolume(int percent)
{
    // At 100 and muted, a step up leaves the level at 100 but still counts as a change, because
    // the mute goes off.
    setAudio(m_volumePercent + percent, false);
}

void PlayerWindow::setVolume(double volume)
{
    // NaN would pass through the clamp, and rounding it to an integer has no defined result. A
    // finite 0.456 becomes 46 percent, and 1.7 becomes 100.
    if (!std::isfinite(volume))
        return;
    setAudio(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100)), false);
}

void PlayerWindow::toggleMuted()
{
    // The level is kept while muted, so unmuting returns to it.
    setAudio(m_volumePercent, !m_muted);
}

void PlayerWindow::publishVolume()
{
    // The desktop sees a mute as volume 0; the stored percent is untouched.
    if (m_session && !m_disposed)
        m_session->updateVolume(this, m_muted ? 0.0 : volume());
}

void PlayerWindow::setShortcutsShown(bool shown)
{
    // After dispose() the overlay can still be closed, but not opened.
    if (shown == m_shortcutsShown || (shown && m_disposed))
        return;
    m_shortcutsShown = shown;
    Q_EMIT shortcutsShownChanged();
}

void PlayerWindow::setPageEditing(bool editing)
{
    m_pageEditing = editing;
}

void PlayerWindow::publish(
    const MediaSession::Track &track, MediaSession::Status status, const MediaSession::Abilities &abilities)
{
    if (m_session && !m_disposed)
        m_session->update(this, track, status, abilities);
}

void PlayerWindow::publishProgress(qint64 positionMs, qint64 durationMs)
{
    if (m_session && !m_disposed)
        m_session->updateProgress(this, positionMs, durationMs);
}

void PlayerWindow::publishSeeked(qint64 positionMs)
{
    if (m_session && !m_disposed)
        m_session->seeked(this, positionMs);
}

// The cases are the Unicode values of Cyrillic capitals, the form a key code takes for a letter
// without a Qt::Key name.
int PlayerWindow::latinKeyOf(int key)
{
    // The letter keys act by where they sit: with the Russian layout on, the key marked F types
    // "А" and must still toggle full screen.
    switch (key) {
    case 0x0410: // А
        return Qt::Key_F;
    case 0x042C: // Ь
        return Qt::Key_M;
    case 0x041E: // О
        return Qt::Key_J;
    case 0x0414: // Д
        return Qt::Key_L;
    case 0x041B: // Л
        return Qt::Key_K;
    case 0x0428: // Ш
        return Qt::Key_I;
    default:
        return key;
    }
}

bool PlayerWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A key reaches the window first, then its focused item: act on it once, at the window.
    if (event->type() != QEvent::KeyPress || !m_window || watched != m_window || m_disposed || !m_handler)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->isAutoRepeat())
        return false;
    // True stops the event here, before the window hands it to its focused item; false lets it go
    // on.
    return onKey(latinKeyOf(key->key()));
}

bool PlayerWindow::onKey(int key)
{
    // Escape over the overlay closes it, and does nothing else.
    if (key == Qt::Key_Escape && m_shortcutsShown) {
        // Tested before the page's text box, so Escape closes the overlay even while the user is
        // typing.
        setShortcutsShown(false);
        return true;
    }
    // A text box of the page (a search, a comment) takes every key but Escape.
    if (m_pageEditing && key != Qt::Key_Escape)
        return false;
    switch (key) {
    case Qt::Key_F1:
    case Qt::Key_Question:
        setShortcutsShown(!m_shortcutsShown);
        return true;
    case Qt::Key_M:
        toggleMuted();
        return true;
    default:
        // Escape with the overlay closed also gets here, even during page editing.
        return m_handler(key);
    }
}

} // namespace zyn
