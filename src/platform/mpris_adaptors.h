/*
 * Declares the two D-Bus faces of the media session, one for the application and one for playback.
 * The adaptors hold no playback state: property reads are answered from the session or by fixed
 * values, and most bus calls are forwarded to its request methods. Property and slot names here
 * are the names seen on the bus, so renaming one changes the public interface.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace zyn {

class MediaSession;

// org.mpris.MediaPlayer2 of the application's media session.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullscreen)
    Q_PROPERTY(bool Fullscreen READ fullscreen)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    // The bus object becomes the adaptor's parent, which is how QtDBus finds it and who deletes
    // it.
    MprisRootAdaptor(QObject *busObject, MediaSession *session);

    [[nodiscard]] static bool canQuit() { return false; }
    [[nodiscard]] static bool canRaise() { return true; }
    [[nodiscard]] static bool canSetFullscreen() { return false; }
    [[nodiscard]] static bool fullscreen() { return false; }
    [[nodiscard]] static bool hasTrackList() { return false; }
    [[nodiscard]] static QString identity();
    [[nodiscard]] static QString desktopEntry();
    // Both lists are empty to match OpenUri, which does nothing: media cannot be opened from
    // outside.
    [[nodiscard]] static QStringList supportedUriSchemes() { return {}; }
    [[nodiscard]] static QStringList supportedMimeTypes() { return {}; }

public Q_SLOTS:
    void Raise();
    // The application is not ended from outside (CanQuit is false).
    void Quit() { }

private:
    // Not owned. The session owns the bus object that owns this adaptor.
    MediaSession *m_session;
};

// org.mpris.MediaPlayer2.Player of the application's media session.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    // Read and written by the desktop: the player's volume.
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    MprisPlayerAdaptor(QObject *busObject, MediaSession *session);

    [[nodiscard]] QString playbackStatus() const;
    // Serves Rate and both of its limits, so the desktop sees a single fixed speed; Rate also has
    // no writer.
    [[nodiscard]] static double rate() { return 1.0; }
    [[nodiscard]] QVariantMap metadata() const;
    [[nodiscard]] double volume() const;
    void setVolume(double volume);
    // In microseconds; 0 while the player has not told one.
    [[nodiscard]] qlonglong position() const;
    [[nodiscard]] bool canGoNext() const;
    [[nodiscard]] bool canGoPrevious() const;
    [[nodiscard]] bool canPlay() const;
    // Follows canPlay, as the session keeps one ability for both.
    [[nodiscard]] bool canPause() const;
    [[nodiscard]] bool canSeek() const;
    // MPRIS clients treat false as a player that cannot be controlled at all, so this stays true
    // and the single abilities vary.
    [[nodiscard]] static bool canControl() { return true; }

public Q_SLOTS:
    void PlayPause();
    void Play();
    void Pause();
    void Stop();
    void Next();
    void Previous();
    // The offset is in microseconds and relative; a negative one goes back.
    void Seek(qlonglong offset);
    // The position is absolute, in microseconds, and counts only if the id matches the current
    // track.
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position);
    void OpenUri(const QString &) { }

Q_SIGNALS:
    // Sent by the session itself (MediaSession::seeked).
    void Seeked(qlonglong position);

private:
    MediaSession *m_session;
};

} // namespace zyn
