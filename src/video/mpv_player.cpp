/*
 * Plays one local media file through libmpv and publishes its pictures as QImages rendered in
 * software. Requests go to the engine asynchronously; its answers come back as events, which a
 * wakeup callback queues to the object's own thread, where drainEvents() turns them into state and
 * signals. A separate thread renders: it sleeps on m_renderWake until the engine has a frame or a
 * view changes the size, then swaps the finished picture into m_frame. m_renderMutex guards the
 * requests to that thread and m_frameMutex the published picture. The destructor has to stop the
 * thread before it frees the render context, and free that before the engine.
 */
#include "video/mpv_player.h"

#include "core/logging.h"
#include "video/mpv_library.h"

#include <QFileInfo>
#include <QMetaObject>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zyn {

namespace {

// The ids of the observed properties, as their change events carry them.
enum Observed : quint64
{
    // Starting at 1 keeps these ids apart from the 0 that command() and setProperty() pass with
    // their requests.
    kTimePos = 1,
    kDuration,
    kPause,
    kTrackList,
    kSeeking,
    kEofReached,
    kDisplayWidth,
    kDisplayHeight,
    kVolume,
    kMute,
};

// Frames rendered while no view has said its size: enough to keep the engine's clock honest.
constexpr QSize kIdleFrameSize {64, 36};

// Rows of 64-byte multiples, on a 64-byte boundary: the engine's scaler runs its fast paths then.
constexpr qsizetype kAlign = 64;

// Allocates the picture with padded rows: a width of 100 needs 400 bytes, which becomes a stride
// of 448, while a width of 64 needs exactly 256 and gets no padding. The total is then a multiple
// of kAlign too, as aligned_alloc expects. The buffer is freed when the last QImage sharing it
// goes. Returns a null image when memory runs out.
QImage alignedImage(QSize size)
{
    const qsizetype stride = (qsizetype(size.width()) * 4 + kAlign - 1) / kAlign * kAlign;
    void *data = std::aligned_alloc(kAlign, size_t(stride * size.height()));
    if (!data)
        return {};
    return QImage(
        static_cast<uchar *>(data), size.width(), size.height(), stride, QImage::Format_RGBX8888,
        [](void *info) { std::free(info); }, data);
}

QString textOf(const mpv_node &node)
{
    return node.format == MPV_FORMAT_STRING && node.u.string ? QString::fromUtf8(node.u.string) : QString();
}

// Anything but a number gives 0, which readTracks() takes as a missing id. The finite check
// matters because converting NaN or infinity to an integer is undefined.
qint64 numberOf(const mpv_node &node)
{
    if (node.format == MPV_FORMAT_INT64)
        return node.u.int64;
    if (node.format == MPV_FORMAT_DOUBLE && std::isfinite(node.u.double_))
        return qint64(node.u.double_);
    return 0;
}

bool flagOf(const mpv_node &node)
{
    return node.format == MPV_FORMAT_FLAG && node.u.flag != 0;
}

// Rounds to the nearest millisecond: 12.3456 s gives 12346. Negative, non-finite or absurdly large
// times give 0, so the conversion cannot overflow.
qint64 millisecondsOf(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0 && seconds < 1e9 ? qint64(std::llround(seconds * 1000)) : 0;
}

// Seconds with three decimals and a dot in any locale, as the engine parses them: 90500 gives
// "90.500".
QString secondsText(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

} // namespace

// Brings the engine up in a fixed order: library, handle, options, initialization, observed
// properties, wakeup callback, render context, render thread. A failing step leaves its reason in
// m_engineError and returns; the object still exists, and open() then reports
// Failure::EngineMissing with that reason.
MpvPlayer::MpvPlayer(QObject *parent)
    : QObject(parent)
{
    // The engine reads and writes numbers in the C locale and refuses to start in another; Qt's
    // own number formatting does not depend on it. The application sets it at its start (setting
    // it is not safe while other threads read it); a process that did not, gets it here.
    if (const char *numeric = std::setlocale(LC_NUMERIC, nullptr); !numeric || std::strcmp(numeric, "C") != 0)
        std::setlocale(LC_NUMERIC, "C");
    m_mpv = MpvLibrary::get(&m_engineError);
    if (!m_mpv) {
        qCWarning(lcVideo).noquote() << "MpvPlayer: " + m_engineError;
        return;
    }
    m_handle = m_mpv->create();
    if (!m_handle) {
        m_engineError = QStringLiteral("the engine could not be created");
        qCWarning(lcVideo).noquote() << "MpvPlayer: " + m_engineError;
        return;
    }
    // A refused option is only logged, so a libmpv build that lacks one of them still plays. These
    // calls come before initialize() because some options, such as "config", have no effect after
    // it.
    const auto option = [this](const char *name, const char *value) {
        if (const int error = m_mpv->setOptionString(m_handle, name, value); error < 0)
            qCWarning(lcVideo).noquote() << QStringLiteral("MpvPlayer: option %1=%2: %3")
                                                .arg(QString::fromLatin1(name), QString::fromLatin1(value),
                                                    QString::fromUtf8(m_mpv->errorString(error)));
    };
    // The application's own engine: no user configuration, scripts, key bindings, on-screen
    // controller or terminal; its picture goes to the render API only.
    option("config", "no");
    option("load-scripts", "no");
    option("ytdl", "no");
    option("osc", "no");
    option("input-default-bindings", "no");
    option("input-vo-keyboard", "no");
    option("terminal", "no");
    option("vo", "libmpv");
    // A computer without a sound device still shows the picture.
    option("audio-fallback-to-null", "yes");
    // At the end the last picture stays and a seek plays again.
    option("keep-open", "yes");
    // Keeps the engine running with no file loaded, waiting for the next loadfile.
    option("idle", "yes");
    // Files only, also for what a file refers to.
    option("demuxer-lavf-o", "protocol_whitelist=file");
    option("stream-lavf-o", "protocol_whitelist=file");
    option("access-references", "no");
    // Exact seeks everywhere: a keyframe seek lands seconds away from where the user asked.
    option("hr-seek", "yes");
    // A handle that was created but did not start must still be destroyed. Setting it to null
    // keeps the destructor from doing so again and turns later requests into no-ops.
    if (const int error = m_mpv->initialize(m_handle); error < 0) {
        m_engineError = QStringLiteral("the engine did not start: ") + QString::fromUtf8(m_mpv->errorString(error));
        qCWarning(lcVideo).noquote() << "MpvPlayer: " + m_engineError;
        m_mpv->terminateDestroy(m_handle);
        m_handle = nullptr;
        return;
    }
    // Log lines arrive as events in the same queue and are written out by handleEvent().
    m_mpv->requestLogMessages(m_handle, "warn");
    // The format named here decides what onProperty() may cast the event's data to: double for
    // number(), int for flag(), int64_t for whole(). Change the two together.
    m_mpv->observeProperty(m_handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    m_mpv->observeProperty(m_handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
    m_mpv->observeProperty(m_handle, kPause, "pause", MPV_FORMAT_FLAG);
    m_mpv->observeProperty(m_handle, kTrackList, "track-list", MPV_FORMAT_NODE);
    m_mpv->observeProperty(m_handle, kSeeking, "seeking", MPV_FORMAT_FLAG);
    m_mpv->observeProperty(m_handle, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    m_mpv->observeProperty(m_handle, kDisplayWidth, "dwidth", MPV_FORMAT_INT64);
    m_mpv->observeProperty(m_handle, kDisplayHeight, "dheight", MPV_FORMAT_INT64);
    m_mpv->observeProperty(m_handle, kVolume, "volume", MPV_FORMAT_DOUBLE);
    m_mpv->observeProperty(m_handle, kMute, "mute", MPV_FORMAT_FLAG);
    // Runs on a thread of the engine, where libmpv's functions must not be called, so it only
    // queues drainEvents(). m_wakePending folds a burst of wakeups into one queued call.
    m_mpv->setWakeupCallback(
        m_handle,
        [](void *self) {
            auto *player = static_cast<MpvPlayer *>(self);
            if (!player->m_wakePending.exchange(true))
                QMetaObject::invokeMethod(player, &MpvPlayer::drainEvents, Qt::QueuedConnection);
        },
        this);

    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // On failure the handle stays alive for the destructor to end, and the null m_render is what
    // makes open() refuse files.
    if (const int error = m_mpv->renderContextCreate(&m_render, m_handle, params); error < 0) {
        m_engineError = QStringLiteral("no software renderer: ") + QString::fromUtf8(m_mpv->errorString(error));
        qCWarning(lcVideo).noquote() << "MpvPlayer: " + m_engineError;
        m_render = nullptr;
        return;
    }
    // Also called from the engine's threads and not allowed to call back into it. The flag is set
    // under the mutex so that the render thread cannot miss it between testing its condition and
    // going to sleep.
    m_mpv->renderContextSetUpdateCallback(
        m_render,
        [](void *self) {
            auto *player = static_cast<MpvPlayer *>(self);
            {
                std::lock_guard lock(player->m_renderMutex);
                player->m_updatePending = true;
            }
            player->m_renderWake.notify_one();
        },
        this);
    // Started last, since renderLoop() uses m_render and m_mpv without checking them.
    m_renderThread = std::thread([this] { renderLoop(); });
}

// The order matters: the thread must be gone before its render context is freed, and libmpv
// requires that context to be freed before the engine is destroyed. Callbacks are removed first so
// that none reaches this object while it is torn down.
MpvPlayer::~MpvPlayer()
{
    stopRenderThread();
    if (m_render) {
        m_mpv->renderContextSetUpdateCallback(m_render, nullptr, nullptr);
        m_mpv->renderContextFree(m_render);
    }
    if (m_handle) {
        m_mpv->setWakeupCallback(m_handle, nullptr, nullptr);
        m_mpv->terminateDestroy(m_handle);
    }
}

void MpvPlayer::stopRenderThread()
{
    // Not joinable when the constructor returned before starting the thread.
    if (!m_renderThread.joinable())
        return;
    {
        std::lock_guard lock(m_renderMutex);
        m_stopRendering = true;
    }
    m_renderWake.notify_one();
    m_renderThread.join();
}

// Forgets everything about the previous file before checking the new one, so a refused path leaves
// no old tracks or duration behind. Success here only means that loading was requested:
// MPV_EVENT_FILE_LOADED or MPV_EVENT_END_FILE brings the outcome later.
void MpvPlayer::open(const QString &path, qint64 startMs, bool paused)
{
    m_path = path;
    m_failure = Failure::None;
    m_detail.clear();
    m_positionMs = std::max<qint64>(startMs, 0);
    m_durationMs = 0;
    m_eof = false;
    m_loaded = false;
    m_audioTracks.clear();
    m_subtitleTracks.clear();
    m_audioTrack = m_subtitleTrack = 0;
    if (!m_handle || !m_render) {
        fail(Failure::EngineMissing, m_engineError);
        return;
    }
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isAbsolute() || path.contains(QStringLiteral("://"))) {
        fail(Failure::NotLocal, QStringLiteral("not a local file: ") + path);
        return;
    }
    if (!file.isFile() || !file.isReadable()) {
        fail(Failure::Unreadable, QStringLiteral("no readable file at ") + path);
        return;
    }
    // Loading also lets time-pos events through in onProperty() before the file counts as loaded.
    // The "start" property outlasts a file, so it is reset to "none" when this one begins at 0;
    // otherwise it would inherit the previous file's start.
    setState(State::Loading);
    // Before the file: where it starts and whether it waits.
    m_mpv->setPropertyString(m_handle, "start", startMs > 0 ? secondsText(startMs).toLatin1().constData() : "none");
    // Recorded at once, so settleState() picks Paused or Playing correctly even if the file is
    // loaded before the engine reports the pause change.
    m_paused = paused;
    int pause = paused ? 1 : 0;
    m_mpv->setProperty(m_handle, "pause", MPV_FORMAT_FLAG, &pause);
    const QByteArray local = file.absoluteFilePath().toUtf8();
    // "replace" ends whatever is playing; the end-file event this causes carries neither an error
    // nor a redirect, so handleEvent() leaves the state alone.
    command({"loadfile", local.constData(), "replace"});
}

// Only asks the engine; m_paused and the state follow when the "pause" change comes back through
// onProperty().
void MpvPlayer::setPaused(bool paused)
{
    if (!m_handle)
        return;
    // At the end, "play" starts the file again from its beginning.
    if (!paused && m_state == State::Ended)
        seekTo(0);
    setProperty("pause", paused ? QStringLiteral("yes") : QStringLiteral("no"));
}

// Clamps the target to the file: with a duration of 60000, a seek to 75000 goes to "60.000". A
// duration of 0 means unknown and sets no upper limit. Ignored until the file is loaded.
void MpvPlayer::seekTo(qint64 positionMs)
{
    if (!m_handle || !m_loaded)
        return;
    positionMs = std::max<qint64>(positionMs, 0);
    if (m_durationMs > 0)
        positionMs = std::min(positionMs, m_durationMs);
    const QByteArray at = secondsText(positionMs).toLatin1();
    command({"seek", at.constData(), "absolute+exact"});
    // The target counts as the position right away, without waiting for the engine. Two quick
    // seekBy(5000) calls from 10000 therefore reach 20000, not 15000.
    m_positionMs = positionMs;
    Q_EMIT positionChanged();
}

void MpvPlayer::seekBy(qint64 offsetMs)
{
    seekTo(m_positionMs + offsetMs);
}

// Takes 0 to 100 and clamps the rest, so 150 becomes 100. m_volume changes once the engine reports
// the new value.
void MpvPlayer::setVolume(int percent)
{
    setProperty("volume", QString::number(std::clamp(percent, 0, 100)));
}

void MpvPlayer::setMuted(bool muted)
{
    setProperty("mute", muted ? QStringLiteral("yes") : QStringLiteral("no"));
}

// Ids of 0 and below are ignored: unlike subtitles, sound is not switched off this way.
void MpvPlayer::setAudioTrack(int id)
{
    if (id > 0)
        setProperty("aid", QString::number(id));
}

// An id of 0 or below turns subtitles off.
void MpvPlayer::setSubtitleTrack(int id)
{
    setProperty("sid", id > 0 ? QString::number(id) : QStringLiteral("no"));
}

// Sends a command without waiting. An error returned here means it was not accepted; one that
// fails while running is reported later by MPV_EVENT_COMMAND_REPLY.
void MpvPlayer::command(std::initializer_list<const char *> args)
{
    if (!m_handle || !m_mpv)
        return;
    std::vector<const char *> list(args);
    // libmpv finds the end of the argument list by this null.
    list.push_back(nullptr);
    if (const int error = m_mpv->commandAsync(m_handle, 0, list.data()); error < 0)
        qCWarning(lcVideo).noquote() << QStringLiteral("MpvPlayer: %1: %2")
                                            .arg(QString::fromUtf8(list.front()),
                                                QString::fromUtf8(m_mpv->errorString(error)));
}

// Sets a property as text and leaves the parsing to the engine. For MPV_FORMAT_STRING the data is
// a pointer to the char pointer, hence &data.
void MpvPlayer::setProperty(const char *name, const QString &value)
{
    if (!m_handle || !m_mpv)
        return;
    const QByteArray text = value.toUtf8();
    const char *data = text.constData();
    if (const int error = m_mpv->setPropertyAsync(m_handle, 0, name, MPV_FORMAT_STRING, &data); error < 0)
        qCWarning(lcVideo).noquote() << QStringLiteral("MpvPlayer: %1=%2: %3")
                                            .arg(QString::fromLatin1(name), value,
                                                QString::fromUtf8(m_mpv->errorString(error)));
}

void MpvPlayer::drainEvents()
{
    // Cleared before the queue is read: an event that arrives during the loop then queues another
    // call. Cleared afterwards, its wakeup could be lost and the event left waiting.
    m_wakePending = false;
    while (m_handle) {
        // A timeout of 0 returns at once with MPV_EVENT_NONE when the queue is empty. The event is
        // valid only until the next waitEvent(), so it is handled before the loop goes on.
        mpv_event *event = m_mpv->waitEvent(m_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(event);
    }
}

void MpvPlayer::handleEvent(const void *raw)
{
    const auto *event = static_cast<const mpv_event *>(raw);
    switch (event->event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<const mpv_event_log_message *>(event->data);
        qCInfo(lcVideo).noquote() << QStringLiteral("mpv [%1] %2")
                                         .arg(QString::fromUtf8(message->prefix),
                                             QString::fromUtf8(message->text).trimmed());
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event->data);
        onProperty(event->reply_userdata, property);
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        // From here on settleState() may leave Loading, and seeks are accepted.
        m_loaded = true;
        qCInfo(lcVideo).noquote() << "MpvPlayer: opened " + m_path;
        settleState();
        break;
    // Sent by the engine when playback resumes after a seek or a fresh load.
    case MPV_EVENT_PLAYBACK_RESTART:
        Q_EMIT restarted();
        break;
    // With keep-open the normal end of a file does not come this way but as "eof-reached". Only
    // errors and redirects matter here.
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event->data);
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            const Failure failure = end->error == MPV_ERROR_UNKNOWN_FORMAT ? Failure::UnknownFormat
                : end->error == MPV_ERROR_NOTHING_TO_PLAY                  ? Failure::NothingToPlay
                : end->error == MPV_ERROR_LOADING_FAILED                   ? Failure::Unreadable
                                                                           : Failure::Other;
            fail(failure, QString::fromUtf8(m_mpv->errorString(end->error)));
        } else if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
            // The file was a playlist: what it lists is not this file, and is not played.
            command({"stop"});
            fail(Failure::UnknownFormat, QStringLiteral("the file is a playlist"));
        }
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (event->error < 0)
            qCInfo(lcVideo).noquote() << "MpvPlayer: a request failed: "
                    + QString::fromUtf8(m_mpv->errorString(event->error));
        break;
    default:
        break;
    }
}

// Runs for each change of an observed property, `id` being the one given to observeProperty(). A
// property without a value arrives as MPV_FORMAT_NONE, which the three readers below turn into 0
// or false instead of dereferencing null.
void MpvPlayer::onProperty(quint64 id, const void *raw)
{
    const auto *property = static_cast<const mpv_event_property *>(raw);
    const bool none = property->format == MPV_FORMAT_NONE || !property->data;
    const auto flag = [&] { return !none && *static_cast<const int *>(property->data) != 0; };
    const auto number = [&] { return none ? 0.0 : *static_cast<const double *>(property->data); };
    const auto whole = [&] { return none ? qint64(0) : qint64(*static_cast<const int64_t *>(property->data)); };
    switch (id) {
    case kTimePos:
        // None while nothing plays, and during a seek's first moments: the last place stands.
        if (!none && (m_loaded || m_state == State::Loading)) {
            const qint64 at = millisecondsOf(number());
            if (at != m_positionMs) {
                m_positionMs = at;
                Q_EMIT positionChanged();
            }
        }
        break;
    // An unavailable duration becomes 0, which lifts the upper limit in seekTo().
    case kDuration: {
        const qint64 length = millisecondsOf(number());
        if (length != m_durationMs) {
            m_durationMs = length;
            Q_EMIT durationChanged();
        }
        break;
    }
    case kPause:
        m_paused = flag();
        settleState();
        break;
    case kSeeking:
        m_seeking = flag();
        break;
    case kEofReached:
        m_eof = flag();
        settleState();
        break;
    case kTrackList:
        if (!none && property->format == MPV_FORMAT_NODE)
            readTracks(*static_cast<const mpv_node *>(property->data));
        break;
    // Width and height come as separate events, so the size stays invalid until both are positive:
    // 1920 alone gives an empty QSize, and the following 1080 makes it 1920x1080.
    case kDisplayWidth:
    case kDisplayHeight: {
        (id == kDisplayWidth ? m_displayWidth : m_displayHeight) = whole();
        const QSize size
            = m_displayWidth > 0 && m_displayHeight > 0 ? QSize(int(m_displayWidth), int(m_displayHeight)) : QSize();
        if (size != m_videoSize) {
            m_videoSize = size;
            Q_EMIT videoSizeChanged();
        }
        break;
    }
    case kVolume:
        if (!none) {
            m_volume = int(std::lround(number()));
            Q_EMIT audioChanged();
        }
        break;
    case kMute:
        m_muted = flag();
        Q_EMIT audioChanged();
        break;
    default:
        break;
    }
}

// Rebuilds both track lists from the engine's array of maps and signals only when something
// differs. A selected id of 0 means that no track of that kind is active.
void MpvPlayer::readTracks(const mpv_node &list)
{
    if (list.format != MPV_FORMAT_NODE_ARRAY || !list.u.list)
        return;
    QList<MediaTrack> audio;
    QList<MediaTrack> subtitles;
    int selectedAudio = 0;
    int selectedSubtitle = 0;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node &entry = list.u.list->values[i];
        if (entry.format != MPV_FORMAT_NODE_MAP || !entry.u.list)
            continue;
        MediaTrack track;
        QString type;
        bool selected = false;
        // Keys may come in any order, so the track is sorted into a list only after the whole map
        // has been read. Unknown keys are skipped.
        for (int k = 0; k < entry.u.list->num; ++k) {
            const char *key = entry.u.list->keys[k];
            const mpv_node &value = entry.u.list->values[k];
            if (std::strcmp(key, "id") == 0)
                track.id = int(numberOf(value));
            else if (std::strcmp(key, "type") == 0)
                type = textOf(value);
            else if (std::strcmp(key, "title") == 0)
                track.title = textOf(value);
            else if (std::strcmp(key, "lang") == 0)
                track.language = textOf(value);
            else if (std::strcmp(key, "codec") == 0)
                track.codec = textOf(value);
            else if (std::strcmp(key, "demux-channel-count") == 0)
                track.channels = int(numberOf(value));
            else if (std::strcmp(key, "default") == 0)
                track.isDefault = flagOf(value);
            else if (std::strcmp(key, "external") == 0)
                track.external = flagOf(value);
            else if (std::strcmp(key, "selected") == 0)
                selected = flagOf(value);
        }
        // Real ids start at 1; 0 means the id was absent or not a number.
        if (track.id <= 0)
            continue;
        // Audio and subtitle ids are counted separately by the engine, so the same id can occur in
        // both lists. Video tracks are dropped.
        if (type == u"audio") {
            audio.append(track);
            if (selected)
                selectedAudio = track.id;
        } else if (type == u"sub") {
            subtitles.append(track);
            if (selected)
                selectedSubtitle = track.id;
        }
    }
    if (audio == m_audioTracks && subtitles == m_subtitleTracks && selectedAudio == m_audioTrack
        && selectedSubtitle == m_subtitleTrack)
        return;
    m_audioTracks = std::move(audio);
    m_subtitleTracks = std::move(subtitles);
    m_audioTrack = selectedAudio;
    m_subtitleTrack = selectedSubtitle;
    Q_EMIT tracksChanged();
}

// Stores the state before signalling, so a slot that asks for it sees the new one. Setting the
// current state again is silent.
void MpvPlayer::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

// The reason is stored before setState(), so slots of stateChanged() can read it. Clearing
// m_loaded blocks seeks and keeps later pause or end-of-file events from leaving Failed.
void MpvPlayer::fail(Failure failure, const QString &detail)
{
    m_failure = failure;
    m_detail = detail;
    m_loaded = false;
    qCWarning(lcVideo).noquote() << "MpvPlayer: cannot play " + m_path + ": " + detail;
    setState(State::Failed);
}

// Derives the state from the flags the events left behind. The end is tested before the pause
// because keep-open makes the engine pause itself there, and Paused would otherwise hide Ended.
// Only open() leaves Failed.
void MpvPlayer::settleState()
{
    if (!m_loaded || m_state == State::Failed)
        return;
    setState(m_eof ? State::Ended : m_paused ? State::Paused : State::Playing);
}

// Asks the render thread for pictures of this size. m_sizeChanged makes it draw the current frame
// again, so a paused video follows a resized view. An empty size falls back to kIdleFrameSize.
void MpvPlayer::setFrameSize(QSize size)
{
    {
        std::lock_guard lock(m_renderMutex);
        if (size == m_frameSize)
            return;
        m_frameSize = size;
        m_sizeChanged = true;
    }
    m_renderWake.notify_one();
}

// The returned image shares its pixels with m_frame, so the call is cheap, and holding it keeps
// the render thread from reusing that buffer. The serial is read under the same lock and so
// belongs to exactly this picture.
QImage MpvPlayer::frame(quint64 *serial) const
{
    std::lock_guard lock(m_frameMutex);
    if (serial)
        *serial = m_frameSerial;
    return m_frame;
}

quint64 MpvPlayer::frameSerial() const
{
    std::lock_guard lock(m_frameMutex);
    return m_frameSerial;
}

// Body of the render thread, alternating between two buffers: one published in m_frame, the other
// in `spare` to be drawn into next. Both locks are released while the engine renders, so callers
// of frame() and setFrameSize() do not wait for it.
void MpvPlayer::renderLoop()
{
    // The frame before the one published last: rendered into again once nothing shows it.
    QImage spare;
    bool rendered = false;
    for (;;) {
        bool update = false;
        bool resized = false;
        QSize size;
        {
            std::unique_lock lock(m_renderMutex);
            m_renderWake.wait(lock, [this] { return m_stopRendering || m_updatePending || m_sizeChanged; });
            if (m_stopRendering)
                return;
            // Taking and clearing the requests under the lock folds several updates into one pass,
            // while one that arrives during rendering starts another.
            update = std::exchange(m_updatePending, false);
            resized = std::exchange(m_sizeChanged, false);
            size = m_frameSize.isEmpty() ? kIdleFrameSize : m_frameSize;
        }
        // libmpv expects this call after its update callback; the flags tell whether there is
        // really a new frame to draw.
        const uint64_t flags = update ? m_mpv->renderContextUpdate(m_render) : 0;
        // A new frame, or the last one again at a new size.
        if (!(flags & MPV_RENDER_UPDATE_FRAME) && !(resized && rendered))
            continue;
        QImage target = std::move(spare);
        // Writing to a buffer that a texture still reads makes a new one (copy on write).
        if (target.size() != size || !target.isDetached())
            target = alignedImage(size);
        // Out of memory: this frame is skipped and the last published one stays.
        if (target.isNull())
            continue;
        int dimensions[2] = {size.width(), size.height()};
        size_t stride = size_t(target.bytesPerLine());
        // Red, green, blue and an unused byte, the layout of Format_RGBX8888 in alignedImage().
        char format[] = "rgb0";
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, dimensions},
            {MPV_RENDER_PARAM_SW_FORMAT, format},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, target.bits()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        // A failed render publishes nothing. Its buffer is dropped, so the next pass allocates a
        // new one.
        if (m_mpv->renderContextRender(m_render, params) < 0)
            continue;
        rendered = true;
        {
            std::lock_guard lock(m_frameMutex);
            // The previously published picture becomes the spare. A view may still hold a copy,
            // which the isDetached() test above detects on the next pass.
            spare = std::exchange(m_frame, std::move(target));
            ++m_frameSerial;
        }
        // At most one frameReady() is queued at a time, so a busy receiving thread gets one signal
        // for several frames and fetches the newest.
        if (!m_frameSignalPending.exchange(true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared before the signal, so a frame published while slots run queues a
                    // signal of its own.
                    m_frameSignalPending = false;
                    Q_EMIT frameReady();
                },
                Qt::QueuedConnection);
    }
}

} // namespace zyn
