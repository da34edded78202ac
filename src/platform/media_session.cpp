/*
 * Carries one player's state to the desktop over D-Bus and the desktop's commands back to that
 * player. The adaptors turn bus calls into request methods, which check them against the current
 * player and its abilities and then emit signals; the player reports back through the update
 * methods, which store the state and announce changes. Two asynchronous exchanges run beside this,
 * one for the service name and one for the screensaver cookie. Each keeps a "wanted" flag apart
 * from a "pending" flag, so an answer that arrives after the player has changed its mind is undone
 * rather than kept.
 */
#include "platform/media_session.h"

#include "core/logging.h"
#include "platform/mpris_adaptors.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zyn {

namespace {

constexpr auto kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr auto kScreenSaverInterface = "org.freedesktop.ScreenSaver";
// Desktops register the screensaver under one of these paths (the second is the older one).
constexpr const char *kScreenSaverPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
constexpr auto kRootInterface = "org.mpris.MediaPlayer2";
constexpr auto kPlayerInterface = "org.mpris.MediaPlayer2.Player";
// RequestName: give up rather than wait in the queue; answers "primary owner" or "already owner".
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

// Suits the ASCII constants only; the inhibit reason is Cyrillic and goes through fromUtf8
// instead.
QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

// Arguments keep their variant types on the wire, so RequestName's flags must stay a uint: the bus
// expects an unsigned value there, and an int would not match.
QDBusMessage busDaemonCall(const char *method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), latin(method));
    call.setArguments(arguments);
    return call;
}

} // namespace

// --- Adaptors ---

MprisRootAdaptor::MprisRootAdaptor(QObject *busObject, MediaSession *session)
    : QDBusAbstractAdaptor(busObject)
    , m_session(session)
{ }

QString MprisRootAdaptor::identity()
{
    return latin(MediaSession::kIdentity);
}

QString MprisRootAdaptor::desktopEntry()
{
    // The launcher entry's name, which the application sets at start; tests run without one.
    const QString set = QGuiApplication::desktopFileName();
    return set.isEmpty() ? latin(MediaSession::kDesktopEntry) : set;
}

void MprisRootAdaptor::Raise()
{
    m_session->requestRaise();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject *busObject, MediaSession *session)
    : QDBusAbstractAdaptor(busObject)
    , m_session(session)
{ }

QString MprisPlayerAdaptor::playbackStatus() const
{
    return MediaSession::statusText(m_session->status());
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_session->metadata();
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return m_session->player() && m_session->abilities().canGoNext;
}

bool MprisPlayerAdaptor::canGoPrevious() const
{
    return m_session->player() && m_session->abilities().canGoPrevious;
}

// The player check matters because canPlayPause defaults to true, so without it an unclaimed
// session would offer playback.
bool MprisPlayerAdaptor::canPlay() const
{
    return m_session->player() && m_session->abilities().canPlayPause;
}

bool MprisPlayerAdaptor::canPause() const
{
    return canPlay();
}

double MprisPlayerAdaptor::volume() const
{
    return m_session->volume();
}

// Does not touch the stored volume: the request goes to the player, and the value read back
// changes once the player reports it through updateVolume.
void MprisPlayerAdaptor::setVolume(double volume)
{
    m_session->requestVolume(volume);
}

// The session counts in milliseconds and MPRIS in microseconds: 12,345 ms is read as 12,345,000.
qlonglong MprisPlayerAdaptor::position() const
{
    return m_session->player() ? m_session->positionMs() * 1000 : 0;
}

bool MprisPlayerAdaptor::canSeek() const
{
    return m_session->player() && m_session->abilities().canSeek;
}

void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    m_session->requestSeek(offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong position)
{
    m_session->requestSetPosition(trackId.path(), position);
}

void MprisPlayerAdaptor::PlayPause()
{
    m_session->requestPlayPause();
}

void MprisPlayerAdaptor::Play()
{
    m_session->requestPlay();
}

void MprisPlayerAdaptor::Pause()
{
    m_session->requestPause();
}

void MprisPlayerAdaptor::Stop()
{
    m_session->requestStop();
}

void MprisPlayerAdaptor::Next()
{
    m_session->requestNext();
}

void MprisPlayerAdaptor::Previous()
{
    m_session->requestPrevious();
}

// --- The session ---

MediaSession::MediaSession(QObject *parent)
    : QObject(parent)
    , m_busObject(new QObject(this))
{
    // QtDBus finds adaptors as children of the registered object, so both must be parented to
    // m_busObject, which also deletes them.
    new MprisRootAdaptor(m_busObject, this);
    m_playerAdaptor = new MprisPlayerAdaptor(m_busObject, this);
    // Started here so that restart() and elapsed() never meet a timer that has not run.
    m_positionClock.start();
}

MediaSession::~MediaSession()
{
    // Nothing waits for an answer here: the calls go out, and the bus drops what a closed
    // connection held anyway.
    if (m_bus && m_cookie)
        m_bus->send(QDBusMessage::createMethodCall(latin(kScreenSaverService), m_cookiePath,
                        latin(kScreenSaverInterface), QStringLiteral("UnInhibit"))
            << *m_cookie);
    if (m_bus && m_objectRegistered)
        m_bus->unregisterObject(latin(kObjectPath));
    // A request still in flight is released too: the bus handles one connection's messages in
    // order, so the release comes after the grant.
    if (m_bus && (m_published || m_nameRequestPending))
        m_bus->send(busDaemonCall("ReleaseName", {latin(kServiceName)}));
}

std::optional<QDBusConnection> MediaSession::bus()
{
    if (m_busLooked)
        return m_bus;
    // Set before the checks, so a failed search is remembered as well: it is logged once, and a
    // bus that starts later is not picked up.
    m_busLooked = true;
    // Without an address libdbus would try to start a bus of its own: only a running one is used.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))) {
        qCInfo(lcPlatform).noquote() << "Media session: no session bus; media keys and screensaver inhibit are off";
        return m_bus;
    }
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        qCWarning(lcPlatform).noquote() << "Media session: session bus not reachable ("
                + connection.lastError().message() + "); media keys and screensaver inhibit are off";
        return m_bus;
    }
    m_bus = connection;
    return m_bus;
}

// Takes the session for a player, replacing one that still holds it. Claiming again with the same
// player changes nothing, so its track and position survive.
void MediaSession::claim(QObject *player)
{
    if (!player || player == m_player)
        return;
    m_player = player;
    // Whatever a player that went before left is not this one's.
    m_track = {};
    m_status = Status::Stopped;
    m_abilities = {};
    m_durationMs = 0;
    setPosition(0);
    m_positionKnown = false;
    m_volume = 1.0;
    // A new number makes the previous player's track id stale, so a late SetPosition meant for it
    // is dropped by requestSetPosition.
    ++m_trackNumber;
    publish();
    // The status is Stopped by now, so an inhibition held for the previous player is let go until
    // this one reports that it plays.
    updateInhibit();
}

void MediaSession::release(QObject *player)
{
    if (!player || player != m_player)
        return;
    reset();
}

// Clears the player first, since updateInhibit and withdraw act on the state left here. The track
// number is kept, so ids from before the release do not come back with the next claim.
void MediaSession::reset()
{
    m_player = nullptr;
    m_track = {};
    m_status = Status::Stopped;
    m_abilities = {};
    m_durationMs = 0;
    setPosition(0);
    m_positionKnown = false;
    m_volume = 1.0;
    updateInhibit();
    withdraw();
}

// Gathers whatever differs from the stored state into one PropertiesChanged signal; a repeated
// report with the same values sends nothing.
void MediaSession::update(QObject *player, const Track &track, Status status, const Abilities &abilities)
{
    if (!player || player != m_player)
        return;
    QVariantMap changed;
    if (track != m_track) {
        m_track = track;
        // Counted up before metadata() is built, so the announced map already carries the new
        // track id.
        ++m_trackNumber;
        changed.insert(QStringLiteral("Metadata"), metadata());
    }
    if (status != m_status) {
        // The position moved on while it played, and stands still from here (or starts moving).
        setPosition(positionMs());
        // Must follow the setPosition call, because positionMs() adds elapsed time only while the
        // old status is Playing. Told 10,000 ms and paused 3,000 ms later, it stores 13,000; with
        // the status changed first, those 3 seconds would be lost. On resuming, the restarted
        // clock keeps the pause from being counted.
        m_status = status;
        changed.insert(QStringLiteral("PlaybackStatus"), statusText(status));
    }
    if (abilities != m_abilities) {
        m_abilities = abilities;
        changed.insert(QStringLiteral("CanGoNext"), abilities.canGoNext);
        changed.insert(QStringLiteral("CanGoPrevious"), abilities.canGoPrevious);
        changed.insert(QStringLiteral("CanPlay"), abilities.canPlayPause);
        changed.insert(QStringLiteral("CanPause"), abilities.canPlayPause);
        changed.insert(QStringLiteral("CanSeek"), abilities.canSeek);
    }
    if (!changed.isEmpty())
        notifyChanged(kPlayerInterface, changed);
    updateInhibit();
}

// Regular progress reports only move the stored position, which the desktop reads when it needs
// it; a signal goes out just when the length changes. A negative length is taken as 0, meaning
// unknown.
void MediaSession::updateProgress(QObject *player, qint64 positionMs, qint64 durationMs)
{
    if (!player || player != m_player)
        return;
    setPosition(positionMs);
    m_positionKnown = true;
    durationMs = std::max<qint64>(durationMs, 0);
    if (durationMs == m_durationMs)
        return;
    m_durationMs = durationMs;
    // The length is part of the metadata; the track stays the same one.
    notifyChanged(kPlayerInterface, {{QStringLiteral("Metadata"), metadata()}});
}

void MediaSession::seeked(QObject *player, qint64 positionMs)
{
    if (!player || player != m_player)
        return;
    setPosition(positionMs);
    m_positionKnown = true;
    // Sends the stored position rather than the argument, so the value is held within the track:
    // with a length of 60,000 ms, a jump to 65,000 is told as 60,000,000 microseconds. The
    // adaptor's signal reaches the bus only while its object is registered.
    if (m_bus && m_objectRegistered)
        Q_EMIT m_playerAdaptor->Seeked(this->positionMs() * 1000);
}

void MediaSession::updateVolume(QObject *player, double volume)
{
    // Infinities are refused here along with NaN, while requestVolume refuses only NaN and clamps
    // an infinity to 0 or 1.
    if (!player || player != m_player || !std::isfinite(volume))
        return;
    volume = std::clamp(volume, 0.0, 1.0);
    if (volume == m_volume)
        return;
    m_volume = volume;
    notifyChanged(kPlayerInterface, {{QStringLiteral("Volume"), m_volume}});
}

// The position and the clock must change together: positionMs() adds the time since this restart
// to the stored value.
void MediaSession::setPosition(qint64 positionMs)
{
    m_positionMs = std::max<qint64>(positionMs, 0);
    m_positionClock.restart();
}

qint64 MediaSession::positionMs() const
{
    qint64 at = m_positionMs;
    // A player that never told a position (live TV) stays at 0.
    if (m_player && m_positionKnown && m_status == Status::Playing)
        at += m_positionClock.elapsed();
    // Stops the estimate at the end of the track: 58,000 ms told 5,000 ms ago gives 63,000, which
    // becomes 60,000 for a video of that length. With an unknown length it runs on freely.
    return m_durationMs > 0 ? std::min(at, m_durationMs) : at;
}

QString MediaSession::trackId() const
{
    return QStringLiteral("/org/mpris/MediaPlayer2/zyn/track/%1").arg(m_trackNumber);
}

// These spellings are fixed by MPRIS and must not be translated.
QString MediaSession::statusText(Status status)
{
    switch (status) {
    case Status::Playing:
        return QStringLiteral("Playing");
    case Status::Paused:
        return QStringLiteral("Paused");
    case Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap MediaSession::metadata() const
{
    QVariantMap map;
    if (!m_player)
        return map;
    // Wrapped as an object path because MPRIS types the track id that way; a plain string would
    // have another D-Bus type.
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId())));
    if (m_durationMs > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(m_durationMs * 1000));
    if (!m_track.title.isEmpty())
        map.insert(QStringLiteral("xesam:title"), m_track.title);
    if (!m_track.programme.isEmpty()) {
        // Desktop player controls show the artist line under the title: the programme on air.
        map.insert(QStringLiteral("xesam:artist"), QStringList {m_track.programme});
        map.insert(QStringLiteral("xesam:album"), m_track.programme);
    }
    if (!m_track.artUrl.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), m_track.artUrl);
    return map;
}

void MediaSession::requestPlayPause()
{
    // m_player is a QPointer and turns null when the player is destroyed, so a late command from
    // the bus then goes nowhere.
    if (m_player)
        Q_EMIT playPauseRequested();
}

void MediaSession::requestPlay()
{
    if (m_player)
        Q_EMIT playRequested();
}

void MediaSession::requestPause()
{
    if (m_player)
        Q_EMIT pauseRequested();
}

void MediaSession::requestNext()
{
    // Checked again here because a bus client may call Next without looking at CanGoNext first.
    if (m_player && m_abilities.canGoNext)
        Q_EMIT nextRequested();
}

void MediaSession::requestPrevious()
{
    if (m_player && m_abilities.canGoPrevious)
        Q_EMIT previousRequested();
}

void MediaSession::requestStop()
{
    if (m_player)
        Q_EMIT stopRequested();
}

void MediaSession::requestRaise()
{
    if (m_player)
        Q_EMIT raiseRequested();
}

void MediaSession::requestSeek(qint64 offsetUs)
{
    if (!m_player || !m_abilities.canSeek)
        return;
    const qint64 offsetMs = offsetUs / 1000;
    // At 50,000 ms of 60,000, an offset of 15,000,000 microseconds lands on 65,000 and becomes
    // Next. Without a next item the offset is passed on as it came, as is one that reaches before
    // the start, so the receiver has to bound it.
    if (m_durationMs > 0 && positionMs() + offsetMs > m_durationMs && m_abilities.canGoNext) {
        Q_EMIT nextRequested();
        return;
    }
    Q_EMIT seekRequested(offsetMs);
}

void MediaSession::requestSetPosition(const QString &trackId, qint64 positionUs)
{
    if (!m_player || !m_abilities.canSeek || trackId != this->trackId() || positionUs < 0)
        return;
    // The division drops the fraction before the length check: with a length of 90,500 ms,
    // 90,500,999 microseconds becomes 90,500 and passes, while 90,501,000 is ignored.
    const qint64 positionMs = positionUs / 1000;
    if (m_durationMs > 0 && positionMs > m_durationMs)
        return;
    Q_EMIT setPositionRequested(positionMs);
}

void MediaSession::requestVolume(double volume)
{
    if (!m_player || std::isnan(volume))
        return;
    Q_EMIT volumeRequested(std::clamp(volume, 0.0, 1.0));
}

// --- The MPRIS service ---

void MediaSession::publish()
{
    m_wantPublished = true;
    const auto connection = bus();
    if (!connection)
        return;
    // The object is registered before the name is requested, so a client that reacts to the name's
    // appearance finds properties to read.
    if (!m_objectRegistered) {
        m_objectRegistered = m_bus->registerObject(latin(kObjectPath), m_busObject, QDBusConnection::ExportAdaptors);
        if (!m_objectRegistered && !m_warnedPublish) {
            m_warnedPublish = true;
            qCWarning(lcPlatform).noquote() << "Media session: could not register " + latin(kObjectPath);
        }
    }
    if (m_published) {
        // A new player: the controls that follow us refresh what they show.
        notifyChanged(kPlayerInterface,
            {{QStringLiteral("Metadata"), metadata()}, {QStringLiteral("PlaybackStatus"), statusText(m_status)},
                {QStringLiteral("Volume"), m_volume}});
        return;
    }
    // A claim made while an earlier request is unanswered needs no second one: m_wantPublished is
    // true again, so the coming answer serves it.
    if (m_nameRequestPending)
        return;
    m_nameRequestPending = true;
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus->asyncCall(busDaemonCall("RequestName", {latin(kServiceName), kDoNotQueue})), this);
    // The session is the connection's context and the watcher's parent, so the handler cannot run
    // on a destroyed session.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        m_nameRequestPending = false;
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError() || (reply.value() != kPrimaryOwner && reply.value() != kAlreadyOwner)) {
            if (!m_warnedPublish) {
                m_warnedPublish = true;
                qCWarning(lcPlatform).noquote() << "Media session: the bus name " + latin(kServiceName)
                        + " was not given ("
                        + (reply.isError() ? reply.error().message() : QStringLiteral("taken by another program"))
                        + ")";
            }
            return;
        }
        if (!m_wantPublished) {
            // The player went while the bus answered.
            m_bus->asyncCall(busDaemonCall("ReleaseName", {latin(kServiceName)}));
            return;
        }
        setPublished(true);
    });
}

void MediaSession::withdraw()
{
    // While a name request is still pending, m_published is false and nothing is released below;
    // the answer handler sees this flag and gives the name back.
    m_wantPublished = false;
    if (!m_bus)
        return;
    if (m_objectRegistered) {
        m_bus->unregisterObject(latin(kObjectPath));
        m_objectRegistered = false;
    }
    if (m_published) {
        m_bus->asyncCall(busDaemonCall("ReleaseName", {latin(kServiceName)}));
        setPublished(false);
    }
}

void MediaSession::setPublished(bool on)
{
    if (on == m_published)
        return;
    m_published = on;
    qCInfo(lcPlatform).noquote() << (on ? "Media session: on the bus as " : "Media session: left the bus as ")
            + latin(kServiceName);
    Q_EMIT publishedChanged();
}

void MediaSession::notifyChanged(const char *interface, const QVariantMap &changed)
{
    if (!m_bus || !m_objectRegistered)
        return;
    // QtDBus does not announce adaptor property changes by itself, so the standard signal is built
    // by hand. Its signature needs three arguments; the empty list at the end names properties
    // changed without a value.
    QDBusMessage signal = QDBusMessage::createSignal(
        latin(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << latin(interface) << changed << QStringList();
    m_bus->send(signal);
}

// --- Screensaver inhibit ---

void MediaSession::updateInhibit()
{
    // Acts only when the wish changes, so repeated reports of Playing do not stack up inhibitions.
    const bool want = m_player && m_status == Status::Playing;
    if (want == m_wantInhibit)
        return;
    m_wantInhibit = want;
    if (want) {
        // Playing, pausing and playing again before the screensaver answers sends a single
        // Inhibit, and its cookie is then kept.
        if (!m_cookie && !m_inhibitPending)
            requestInhibit(0);
    } else {
        dropInhibit();
    }
}

// Tries one screensaver path and, on an error, calls itself with the next while the inhibition is
// still wanted. Index 0 leads to 1; after 1, next is 2, which equals the list's size, so it warns
// once and stops until playback starts anew.
void MediaSession::requestInhibit(int pathIndex)
{
    const auto connection = bus();
    if (!connection)
        return;
    const QString path = latin(kScreenSaverPaths[pathIndex]);
    QDBusMessage call = QDBusMessage::createMethodCall(
        latin(kScreenSaverService), path, latin(kScreenSaverInterface), QStringLiteral("Inhibit"));
    call << latin(kIdentity) << QString::fromUtf8(kInhibitReason);
    m_inhibitPending = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path, pathIndex](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_inhibitPending = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            const int next = pathIndex + 1;
            if (m_wantInhibit && next < int(std::size(kScreenSaverPaths))) {
                requestInhibit(next);
                return;
            }
            if (!m_warnedInhibit) {
                m_warnedInhibit = true;
                qCWarning(lcPlatform).noquote()
                    << "Media session: the screensaver was not inhibited (" + reply.error().message() + ")";
            }
            return;
        }
        if (!m_wantInhibit) {
            // Paused or gone while the screensaver answered: let it go at once.
            m_bus->send(QDBusMessage::createMethodCall(
                            latin(kScreenSaverService), path, latin(kScreenSaverInterface), QStringLiteral("UnInhibit"))
                << reply.value());
            return;
        }
        m_cookie = reply.value();
        // The cookie has to be returned at the path that issued it, so the two are stored
        // together.
        m_cookiePath = path;
        Q_EMIT inhibitedChanged();
    });
}

void MediaSession::dropInhibit()
{
    // With the request still unanswered there is no cookie yet; the handler in requestInhibit
    // returns it on arrival.
    if (!m_cookie || !m_bus)
        return;
    m_bus->send(QDBusMessage::createMethodCall(
                    latin(kScreenSaverService), m_cookiePath, latin(kScreenSaverInterface), QStringLiteral("UnInhibit"))
        << *m_cookie);
    m_cookie.reset();
    Q_EMIT inhibitedChanged();
}

} // namespace zyn
