#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zyn {

// The application as the desktop sees a media player. While a player screen has claimed it, the
// application is an MPRIS player on the session bus (media keys and the desktop's player controls
// reach the player through the request signals), and while its video plays the screensaver and
// display sleep are held off through org.freedesktop.ScreenSaver.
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

    // From the bus: handed to the player that holds the session, as the request signals.
    void requestPlayPause();
    void requestPlay();
    void requestPause();
    void requestNext();
    void requestPrevious();
    void requestStop();
    void requestRaise();

Q_SIGNALS:
    void playPauseRequested();
    void playRequested();
    void pauseRequested();
    void nextRequested();
    void previousRequested();
    void stopRequested();
    void raiseRequested();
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

    QPointer<QObject> m_player;
    Track m_track;
    Status m_status = Status::Stopped;
    Abilities m_abilities;
    int m_trackNumber = 0;

    QObject *m_busObject = nullptr; // carries the MPRIS adaptors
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
