#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zyn {

class MprisPlayerAdaptor;

// The application as the desktop sees a media player. While a player screen has claimed it, the
// application is an MPRIS player on the session bus (media keys and the desktop's player controls
// reach the player through the request signals), and while its video plays the screensaver and
// display sleep are held off through org.freedesktop.ScreenSaver.
//
// A player that knows where its video is tells the position and the length (updateProgress): the
// desktop reads the position, extrapolated while the video plays, and may seek (Seek, SetPosition)
// when the abilities say so; a jump of the position is told as Seeked. The player's volume (0..1,
// 0 while muted) is the desktop's Volume, which the desktop may set too (volumeRequested).
//
// Without a session bus (or when the bus refuses something) it logs once and carries on: nothing
// here ever waits for the bus.
class MediaSession : public QObject
{
    Q_OBJECT

public:
    enum class Status
    {
        Stopped,
        Playing,
        Paused
    };

    struct Track
    {
        QString title;
        QString programme; // what is on air (TV); empty for a movie
        QString artUrl; // a poster or a logo; empty when none is at hand
        bool operator==(const Track &) const = default;
    };

    struct Abilities
    {
        bool canGoNext = false;
        bool canGoPrevious = false;
        bool canPlayPause = true;
        bool canSeek = false; // the position can be set (a video of known length)
        bool operator==(const Abilities &) const = default;
    };

    static constexpr auto kServiceName = "org.mpris.MediaPlayer2.zyn";
    static constexpr auto kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr auto kIdentity = "ZYN";
    static constexpr auto kDesktopEntry = "io.github.zyn.client";
    static constexpr auto kInhibitReason = "Воспроизведение видео";

    explicit MediaSession(QObject *parent = nullptr);
    ~MediaSession() override;

    // A player screen opened: the application is a media player on the bus until that screen
    // releases it. A later claim takes over from an earlier one.
    void claim(QObject *player);
    void release(QObject *player);
    [[nodiscard]] QObject *player() const { return m_player; }

    // What the player that holds the session shows now; calls from another player are ignored.
    void update(QObject *player, const Track &track, Status status, const Abilities &abilities);

    // Where the video of the player that holds the session is, as it last saw it, and its length
    // (0: not known). Calls from another player are ignored.
    void updateProgress(QObject *player, qint64 positionMs, qint64 durationMs);
    // The player's position jumped to `positionMs` (a seek): the desktop is told with Seeked.
    void seeked(QObject *player, qint64 positionMs);
    // The volume the player plays at now (0..1; 0 while muted). Calls from another player are
    // ignored.
    void updateVolume(QObject *player, double volume);

    [[nodiscard]] const Track &track() const { return m_track; }
    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] const Abilities &abilities() const { return m_abilities; }
    // The service name is ours on the bus.
    [[nodiscard]] bool published() const { return m_published; }
    // The screensaver holds an inhibition of ours.
    [[nodiscard]] bool inhibited() const { return m_cookie.has_value(); }

    // What the bus reads (the MPRIS adaptors).
    [[nodiscard]] static QString statusText(Status status);
    [[nodiscard]] QVariantMap metadata() const;
    // The current track's id, as the metadata's "mpris:trackid" names it.
    [[nodiscard]] QString trackId() const;
    // The last position told, moved on by the time since while the video plays; within the
    // length when one is known.
    [[nodiscard]] qint64 positionMs() const;
    [[nodiscard]] qint64 durationMs() const { return m_durationMs; }
    [[nodiscard]] double volume() const { return m_volume; }

    // From the bus: handed to the player that holds the session, as the request signals.
    void requestPlayPause();
    void requestPlay();
    void requestPause();
    void requestNext();
    void requestPrevious();
    void requestStop();
    void requestRaise();
    // MPRIS Seek: by `offsetUs` from the current position; past the end, as Next when there is a
    // next item. Nothing when the player cannot seek.
    void requestSeek(qint64 offsetUs);
    // MPRIS SetPosition: ignored for another track than the current one (a stale request), a
    // negative position or one past the length, and when the player cannot seek.
    void requestSetPosition(const QString &trackId, qint64 positionUs);
    // MPRIS Volume set: within 0..1 (a negative one is 0, as MPRIS asks); not a number is ignored.
    void requestVolume(double volume);

Q_SIGNALS:
    void playPauseRequested();
    void playRequested();
    void pauseRequested();
    void nextRequested();
    void previousRequested();
    void stopRequested();
    void raiseRequested();
    void seekRequested(qint64 offsetMs);
    void setPositionRequested(qint64 positionMs);
    // The desktop sets the volume (0..1).
    void volumeRequested(double volume);
    void publishedChanged();
    void inhibitedChanged();

private:
    // The session bus, once looked for; none when there is no bus (logged once).
    [[nodiscard]] std::optional<QDBusConnection> bus();
    void publish();
    void withdraw();
    void setPublished(bool on);
    void notifyChanged(const char *interface, const QVariantMap &changed);
    void updateInhibit();
    void requestInhibit(int pathIndex);
    void dropInhibit();
    void reset();
    void setPosition(qint64 positionMs);

    QPointer<QObject> m_player;
    Track m_track;
    Status m_status = Status::Stopped;
    Abilities m_abilities;
    int m_trackNumber = 0;
    qint64 m_positionMs = 0; // as last told, at m_positionClock's start
    QElapsedTimer m_positionClock;
    qint64 m_durationMs = 0;
    bool m_positionKnown = false; // the player told one since it claimed the session
    double m_volume = 1.0;

    QObject *m_busObject = nullptr; // carries the MPRIS adaptors
    MprisPlayerAdaptor *m_playerAdaptor = nullptr;
    bool m_busLooked = false;
    std::optional<QDBusConnection> m_bus;
    bool m_objectRegistered = false;
    bool m_wantPublished = false;
    bool m_nameRequestPending = false;
    bool m_published = false;
    bool m_warnedPublish = false;

    bool m_wantInhibit = false;
    bool m_inhibitPending = false;
    bool m_warnedInhibit = false;
    std::optional<uint> m_cookie;
    QString m_cookiePath;
};

} // namespace zyn
