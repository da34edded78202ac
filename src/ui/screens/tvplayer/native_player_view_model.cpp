/*
 * Plays a TV channel whose video runs in a web page: it turns the channel, the time shift and the
 * preferences into a stream address and talks to the page through scripts and reports. attach()
 * gathers the app's services, componentComplete() starts _bootstrap(), and a change of channel,
 * programme or offset ends in _refreshPlaybackUrl(), which publishes an address only when it
 * differs. Reports from the page move m_signal between Ok, Reconnecting and Lost, and timers drive
 * the next attempts. The moment shown is m_pausedAt or m_now plus m_offset, which is zero or
 * negative seconds. The loading coroutines can outlive the screen, so what they do after an await
 * first checks that the object exists and is alive.
 */
#include "ui/screens/tvplayer/native_player_view_model.h"

#include "app.h"
#include "core/logging.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "data/tv_epg.h"
#include "navigation/app_router.h"
#include "player/tv_url_utils.h"
#include "state/app_view_model.h"

#include <QMetaMethod>

#include <algorithm>
#include <cstdlib>

namespace zyn {

namespace {

QString orNull(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

// Only a null string prints as "null"; an empty one prints as nothing, so the log keeps the two
// apart.
QString orNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("null") : text;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A route value as a whole number; absent for an undefined, null or non-numeric value.
std::optional<qint64> wholeOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    // The ok flag separates a real 0 from text that is no number: "42" gives 42, while "abc" gives
    // no value rather than channel 0.
    const qint64 n = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString twoDigits(qint64 n)
{
    // The width is a minimum: 7 becomes "07" and 120 stays "120".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The stream page's video paused, or played on; each answers whether the video is paused now (null
// without a video). Run in the application's script world of the page: it shares the page's DOM.
// The pause marks the video held, which the stream page keeps to (its own starts wait); the play
// takes the mark away first.
constexpr auto kPausePageScript = "(function(){var v=document.getElementById('player');if(!v)return null;"
                                  "v.setAttribute('data-zyn-hold','true');"
                                  "try{v.pause();}catch(e){}return v.paused;})()";
// play() may return a promise that is rejected later, outside the try block, so the rejection is
// caught separately.
constexpr auto kPlayPageScript = "(function(){var v=document.getElementById('player');if(!v)return null;"
                                 "v.removeAttribute('data-zyn-hold');"
                                 "try{var p=v.play();if(p&&p.catch)p.catch(function(){});}catch(e){}"
                                 "return v.paused;})()";

} // namespace

NativePlayerViewModel::NativePlayerViewModel(QObject *parent)
    : ScreenViewModel(parent)
    , m_now(QDateTime::currentDateTime())
{
    m_refreshTimer.setInterval(kRefreshMs);
    // The task's handle is dropped on purpose: a QCoro task starts at once and runs on without it.
    // The timer itself is started only by _bootstrap(), after a category's channels were asked
    // for.
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { static_cast<void>(_refreshFullChannel()); });
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHideMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        // Nothing is hidden while a lock holds the controls, and in full screen they are hidden
        // already.
        if (!alive() || m_controlsHold != 0 || m_osFullscreen)
            return;
        m_controlsVisible = false;
        // With the guide open, the channel strip stays expanded although the controls go.
        if (!m_guideOpen)
            m_channelStripExpanded = false;
        Q_EMIT changed();
    });
    m_clockTimer.setInterval(kClockMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &NativePlayerViewModel::onClock);
    m_pauseAgainTimer.setSingleShot(true);
    m_pauseAgainTimer.setInterval(kPauseAgainMs);
    connect(&m_pauseAgainTimer, &QTimer::timeout, this, [this] {
        // A pause counts only once the page confirms it. pausePage() starts this single-shot timer
        // again, so the request repeats every kPauseAgainMs until the page says it is paused or
        // the pause ends.
        if (!alive() || !m_pausedAt || m_pagePaused)
            return;
        // The pause already logged is remembered by its moment, so many repeated requests for one
        // pause write a single line.
        if (m_pausedAt != m_pauseAskedAgainFor) {
            m_pauseAskedAgainFor = m_pausedAt;
            qCDebug(lcTv) << "NativePlayer: the page has not paused yet; asked again";
        }
        pausePage();
    });
    m_exitHintTimer.setSingleShot(true);
    m_exitHintTimer.setInterval(kExitHintMs);
    connect(&m_exitHintTimer, &QTimer::timeout, this, [this] {
        if (!alive())
            return;
        m_exitHintVisible = false;
        Q_EMIT changed();
    });
    // The jump sign goes when its time is up, not at the next clock tick.
    m_flashTimer.setSingleShot(true);
    m_flashTimer.setTimerType(Qt::PreciseTimer);
    // jumpSign() compares the current time with a deadline kFlashMs ahead; the extra 50 ms make
    // sure the deadline has passed when changed() has the sign read again. Without them the sign
    // could be read as still showing, with nothing to remove it until the clock ticks.
    m_flashTimer.setInterval(kFlashMs + 50);
    connect(&m_flashTimer, &QTimer::timeout, this, &NativePlayerViewModel::changed);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &NativePlayerViewModel::retryNow);
    m_attemptTimer.setSingleShot(true);
    m_attemptTimer.setInterval(kAttemptMs);
    // Silence counts as a loss: an attempt with no "playing" report within kAttemptMs is handled
    // as if the page had reported a stall.
    connect(
        &m_attemptTimer, &QTimer::timeout, this, [this] { onStreamLost(QStringLiteral("no answer from the page")); });
    connect(&m_playerWindow, &PlayerWindow::visibilityChanged, this, &NativePlayerViewModel::onVisibilityChanged);
    // The desktop's player controls act as the player's own buttons do.
    connect(&m_playerWindow, &PlayerWindow::mediaPlayPause, this, &NativePlayerViewModel::_togglePause);
    // Play and pause arrive as separate commands, so each toggles only when the state differs; a
    // second "play" must not pause the video.
    connect(&m_playerWindow, &PlayerWindow::mediaPlay, this, [this] {
        if (paused())
            _togglePause();
    });
    connect(&m_playerWindow, &PlayerWindow::mediaPause, this, [this] {
        if (!paused())
            _togglePause();
    });
    connect(&m_playerWindow, &PlayerWindow::mediaNext, this, &NativePlayerViewModel::_nextChannel);
    connect(&m_playerWindow, &PlayerWindow::mediaPrevious, this, &NativePlayerViewModel::_prevChannel);
    connect(&m_playerWindow, &PlayerWindow::mediaStop, this, &NativePlayerViewModel::_leave);
    // The media session shows the channel and programme, and whether switching is possible, so
    // both state changes and a new channel list publish it again.
    connect(this, &NativePlayerViewModel::changed, this, &NativePlayerViewModel::publishMedia);
    connect(this, &NativePlayerViewModel::channelsChanged, this, &NativePlayerViewModel::publishMedia);
}

NativePlayerViewModel::~NativePlayerViewModel()
{
    dispose();
}

bool NativePlayerViewModel::attach(ZynApp &app)
{
    m_appViewModel = app.appViewModel();
    m_repository = app.repository();
    m_preferences = app.preferences();
    m_router = app.router();
    // The app view model is optional here, unlike the three services that decide the return value.
    // Without it the address is built with neither player information nor user.
    if (m_appViewModel) {
        // The stream address needs the player information (the TV servers) and the user.
        connect(m_appViewModel, &AppViewModel::changed, this, [this] {
            // The app view model may change before componentComplete() has read the route values,
            // when there is no channel to build an address for.
            if (m_started && alive())
                _refreshPlaybackUrl();
        });
        if (!m_appViewModel->isPlayerInfoLoaded())
            m_appViewModel->requestPlayerInfo();
    }
    m_playerWindow.start([this](int key) { return _onHardwareKey(key); });
    m_playerWindow.useAudio(app.preferences());
    m_playerWindow.holdMediaSession(app.mediaSession());
    return m_repository && m_preferences && m_router;
}

void NativePlayerViewModel::componentComplete()
{
    // Starting needs a successful attach(), and m_started keeps a second call from loading
    // everything twice.
    if (!attached() || m_started)
        return;
    m_started = true;
    m_categoryId = wholeOf(m_categoryIdParam);
    m_channelId = wholeOf(m_channelIdParam);
    // The bootstrap runs up to its first suspension before this call returns, so a channel handed
    // over by the route is already set when the controls are shown.
    static_cast<void>(_bootstrap());
    m_now = clock();
    m_clockTimer.start();
    _showControls();
}

void NativePlayerViewModel::_afterFirstFrame()
{
    if (!alive())
        return;
    Q_EMIT focusRequested();
    // An unchanged address makes this call a no-op, so it is harmless after the bootstrap has
    // already set one.
    _refreshPlaybackUrl();
    _syncFullscreenFlag();
}

void NativePlayerViewModel::dispose()
{
    if (m_disposed)
        return;
    // The flag goes first, so a second call, such as the destructor's, returns at once, and code
    // run by the steps below already finds the player disposed.
    m_disposed = true;
    disconnect(m_messageConnection);
    disconnect(m_crashConnection);
    disconnect(m_loadFailedConnection);
    disconnect(m_streamConnection);
    // Leaving ends the attempts.
    m_retryTimer.stop();
    m_attemptTimer.stop();
    m_refreshTimer.stop();
    m_hideTimer.stop();
    m_clockTimer.stop();
    m_exitHintTimer.stop();
    m_flashTimer.stop();
    // The window never stays in full screen after the player has gone.
    m_playerWindow.dispose();
}

// --- Derived values ---

QString NativePlayerViewModel::hostIdentity() const
{
    // The identity follows the channel's id, for example "tv_42", and not its address: a time
    // shift or a guide refresh keeps it. It is "tv_0" while no channel is set.
    return QStringLiteral("tv_") + QString::number(m_channel ? m_channel->id : 0);
}

QList<TvProgram> NativePlayerViewModel::_programs() const
{
    return m_programs;
}

void NativePlayerViewModel::takeGuide()
{
    // Past, current and future programmes are joined into one list, and m_programStarts holds the
    // start of each at the same index. Both must be rebuilt whenever m_channel is assigned, or
    // indexes into the guide would point at another channel's programmes.
    m_programs.clear();
    m_programStarts.clear();
    if (!m_channel)
        return;
    m_programs = m_channel->past;
    if (m_channel->current)
        m_programs.append(*m_channel->current);
    m_programs.append(m_channel->future);
    m_programStarts.reserve(m_programs.size());
    for (const TvProgram &program : std::as_const(m_programs))
        m_programStarts.append(program.start());
}

int NativePlayerViewModel::_futureStartIndex() const
{
    if (!m_channel)
        return 0;
    // The index in the joined list where the future begins: five past programmes and a current one
    // give 6, without a current one 5.
    return int(m_channel->past.size()) + (m_channel->current ? 1 : 0);
}

QDateTime NativePlayerViewModel::_playerMoment() const
{
    // During a pause the moment stands still: paused at 20:00:00 with an offset of -120 it is
    // 19:58:00 however long the pause lasts. Otherwise it moves on with m_now at each clock tick.
    return m_pausedAt.value_or(m_now).addSecs(m_offset);
}

int NativePlayerViewModel::_selectedProgramIndex() const
{
    if (m_programStarts.isEmpty())
        return -1;
    const QDateTime moment = _playerMoment();
    // The last programme that has started wins: with starts at 18:00, 19:00 and 20:00, the moment
    // 19:30 selects index 1. A moment before every start leaves 0, so -1 means an empty guide
    // only. Starts that could not be read are skipped.
    int selected = 0;
    for (int i = 0; i < m_programStarts.size(); ++i) {
        const QDateTime &start = m_programStarts.at(i);
        if (start.isValid() && start <= moment)
            selected = i;
    }
    return selected;
}

std::optional<QString> NativePlayerViewModel::onAirProgramme() const
{
    const QList<TvProgram> programs = _programs();
    const int index = _selectedProgramIndex();
    if (index >= 0 && index < programs.size()) {
        const QDateTime stop = programs.at(index).stop();
        // The selected programme may be over already when the guide has a gap: one that ended at
        // 19:50 gives no title at 19:55 if the next begins at 20:00.
        if (stop.isValid() && _playerMoment() <= stop)
            return programs.at(index).title;
    }
    return std::nullopt;
}

QString NativePlayerViewModel::title() const
{
    if (!m_channel)
        return QString::fromUtf8(kStandaloneName);
    if (const std::optional<QString> programme = onAirProgramme())
        return m_channel->name + QStringLiteral(" — ") + *programme;
    return m_channel->name;
}

void NativePlayerViewModel::publishMedia()
{
    if (!alive())
        return;
    MediaSession::Track track;
    track.title = m_channel ? m_channel->name : QString::fromUtf8(kStandaloneName);
    track.programme = onAirProgramme().value_or(QString());
    // Only a logo with a web address is passed on; for other values the track goes out without a
    // picture.
    if (m_channel && m_channel->logo.startsWith(u"http"))
        track.artUrl = m_channel->logo;
    // Paused once the page's video has stopped, not when the player was merely asked to pause.
    MediaSession::Status status = MediaSession::Status::Stopped;
    if (!m_currentUrl.isEmpty() && !m_pageCrashed && m_signal == Signal::Ok)
        status = paused() && m_pagePaused ? MediaSession::Status::Paused : MediaSession::Status::Playing;
    // With fewer than two channels _nextChannel() and _prevChannel() do nothing, so the desktop is
    // not offered them.
    const bool switching = m_channels.size() >= 2;
    m_playerWindow.publish(track, status, {.canGoNext = switching, .canGoPrevious = switching, .canPlayPause = true});
}

QString NativePlayerViewModel::_statusText() const
{
    // The order of the tests is the priority: a pause hides the loss of signal, and a loss hides
    // the time shift. Paused at 20:15:30 with an offset of -30, the text shows 20:15:00, the
    // moment of the picture and not of the key press.
    if (m_pausedAt)
        return QString::fromUtf8(kPausedPrefix) + _fmtHms(m_pausedAt->addSecs(m_offset));
    if (m_signal == Signal::Lost)
        return QString::fromUtf8(kNoSignal);
    if (m_signal == Signal::Reconnecting)
        return QString::fromUtf8(kReconnecting);
    if (m_offset < 0)
        return _fmtOffset(m_offset);
    return QString::fromUtf8(kLive);
}

QString NativePlayerViewModel::signalState() const
{
    switch (m_signal) {
    case Signal::Lost:
        return QStringLiteral("lost");
    case Signal::Reconnecting:
        return QStringLiteral("reconnecting");
    case Signal::Ok:
        break;
    }
    return QStringLiteral("ok");
}

QString NativePlayerViewModel::_fmtOffset(qint64 seconds)
{
    // The sign is taken apart first so that division works on a positive number: -75 gives
    // "-01:15", and 3725 gives "1:02:05". Hours appear from 3600 seconds on and are not padded.
    const qint64 a = std::llabs(seconds);
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    if (a < 3600)
        return sign + twoDigits(a / 60) + u':' + twoDigits(a % 60);
    return sign + QString::number(a / 3600) + u':' + twoDigits(a % 3600 / 60) + u':' + twoDigits(a % 60);
}

QString NativePlayerViewModel::_fmtHms(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString NativePlayerViewModel::_fmtHm(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString NativePlayerViewModel::programSpan(const QString &startText, const QString &stopText)
{
    const QDateTime start = json::_parseTvDate(startText);
    const QDateTime stop = json::_parseTvDate(stopText);
    // Both ends must be readable to be reformatted; if one is not, both are shown as the guide
    // wrote them, so the two styles never mix.
    if (start.isValid() && stop.isValid())
        return _fmtHm(start) + QStringLiteral(" – ") + _fmtHm(stop);
    return startText + QStringLiteral(" – ") + stopText;
}

QString NativePlayerViewModel::jumpSign() const
{
    // There is no flag to clear: the sign is worked out from the deadlines _rewind() sets, and it
    // goes when changed() causes another read after them.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now < m_backFlashUntil)
        return QStringLiteral("back");
    if (now < m_forwardFlashUntil)
        return QStringLiteral("forward");
    return {};
}

QVariantList NativePlayerViewModel::channelsValue() const
{
    return json::variantList(m_channels);
}

QVariantList NativePlayerViewModel::programsValue() const
{
    return json::variantList(_programs());
}

void NativePlayerViewModel::onClock()
{
    if (!alive())
        return;
    // Everything derived from the time, such as the status text and the selected programme, is
    // read again through changed(), which makes this tick the player's clock.
    m_now = clock();
    Q_EMIT changed();
}

void NativePlayerViewModel::setChannel(std::optional<TvChannel> channel)
{
    // The old guide is kept before takeGuide() overwrites it. The start of the future is compared
    // as well, because the same programmes may be split differently once the current one has
    // ended.
    const QList<TvProgram> before = m_programs;
    const int futureBefore = _futureStartIndex();
    m_channel = std::move(channel);
    takeGuide();
    // The same programmes again (most refreshes): the guide's rows stay, and so does its scroll.
    if (m_programs != before || _futureStartIndex() != futureBefore) {
        // The keyboard's row belonged to the old guide and could name another programme in the new
        // one, or none.
        m_guideKeyIndex = -1;
        Q_EMIT guideChanged();
    }
    Q_EMIT changed();
}

// --- Loading ---

QCoro::Task<> NativePlayerViewModel::_bootstrap()
{
    // The pointer becomes null if the view model is destroyed during an await. It must be tested
    // before alive(), which is itself a member call.
    QPointer<NativePlayerViewModel> self(this);
    std::optional<TvChannel> handed;
    // Only a value of exactly this type is taken as a channel; any other value counts as no
    // channel handed over.
    if (m_channelParam.isValid() && m_channelParam.metaType() == QMetaType::fromType<TvChannel>())
        handed = m_channelParam.value<TvChannel>();
    qCDebug(lcTv).noquote() << "NativePlayer: bootstrap cat=" + orNull(m_categoryId) + " ch=" + orNull(m_channelId)
            + " tvg=" + (handed ? orNull(handed->rawTvProgramString) : QStringLiteral("null"))
            + " urlLen=" + QString::number(m_urlParam.size());

    // A channel from the route starts playing at once, without waiting for the category's list,
    // and its guide is filled in alongside.
    if (handed) {
        setChannel(*handed);
        _refreshPlaybackUrl();
        static_cast<void>(_applyEpg(*handed));
    }
    if (m_categoryId) {
        MainRepository *repository = m_repository;
        auto fetch = repository->getTvChannels(*m_categoryId);
        const std::optional<QList<TvChannel>> loaded = co_await fetch;
        if (!self || !alive())
            co_return;
        // A failed load is treated as an empty list: _loadChannelAtCursor() then returns without
        // touching a channel that already plays.
        const QList<TvChannel> channels = loaded.value_or(QList<TvChannel>());
        // An id that is absent or not found in the list leaves the cursor on the first channel.
        int cursor = 0;
        if (m_channelId)
            for (int i = 0; i < channels.size(); ++i)
                if (channels.at(i).id == *m_channelId) {
                    cursor = i;
                    break;
                }
        m_channels = channels;
        m_cursor = cursor;
        Q_EMIT channelsChanged();
        Q_EMIT changed();
        // A handed channel has been playing during the load, so its pause and time shift are kept;
        // without one, the first load starts live.
        auto load = _loadChannelAtCursor(!handed);
        co_await load;
        if (!self || !alive())
            co_return;
        if (handed && !m_channels.isEmpty()) {
            auto refresh = _refreshFullChannel();
            co_await refresh;
            if (!self || !alive())
                co_return;
        }
        // Periodic refreshes start only for a channel from a category, since without one there is
        // nothing to ask the repository for.
        m_refreshTimer.start();
    } else if (!handed) {
        // With neither a category nor a channel, the route's address alone becomes a channel, so
        // the rest of the code needs no special case for it.
        TvChannel standalone;
        standalone.id = m_channelId.value_or(0);
        standalone.name = QString::fromUtf8(kStandaloneName);
        standalone.logo = QStringLiteral("");
        standalone.url = m_urlParam;
        // Rewinding and resuming at the paused moment both depend on this flag.
        standalone.timeshift = true;
        setChannel(standalone);
        _refreshPlaybackUrl();
    }
}

QCoro::Task<> NativePlayerViewModel::_loadChannelAtCursor(bool reset)
{
    if (!m_categoryId || m_channels.isEmpty() || !alive())
        co_return;
    // The cursor is brought into the list before it is used as an index; the empty list was ruled
    // out above.
    m_cursor = std::clamp(m_cursor, 0, int(m_channels.size()) - 1);
    const TvChannel channel = m_channels.at(m_cursor);
    // Loading the same channel again must not count as a switch, or Backspace would lose the
    // channel it returns to.
    if (m_channel && m_channel->id != channel.id)
        m_previousChannelId = m_channel->id;
    // Another channel: the last one's losses are not its own.
    if (!m_channel || m_channel->id != channel.id) {
        m_channelPlayed = false;
        forgetLosses();
    }
    m_channel = channel;
    takeGuide();
    // The keyboard's choices in the strip and the guide belong to the channel being left, so Enter
    // does nothing until an arrow is pressed again.
    m_stripKeyIndex = -1;
    m_guideKeyIndex = -1;
    m_keyList = KeyList::None;
    // The channel watched last is the one the channels screen opens on next time.
    if (m_preferences)
        m_preferences->setLastTvChannel(*m_categoryId, channel.id);
    // A switch by the user starts live and playing; all three values shape the address or the
    // moment shown, so they are cleared before the address is built.
    if (reset) {
        m_offset = 0;
        m_jumpto.reset();
        m_pausedAt.reset();
    }
    // The new address first: the page's navigation runs on this thread, so the guide's rows are
    // rebuilt once it is under way, not before.
    _refreshPlaybackUrl();
    Q_EMIT changed();
    Q_EMIT guideChanged();
    // Two guide sources run side by side: this merges the record from the list, while the refresh
    // below first asks the repository for the full channel.
    static_cast<void>(_applyEpg(channel));
    auto refresh = _refreshFullChannel();
    co_await refresh;
}

void NativePlayerViewModel::refreshNow()
{
    // Starting an active timer again begins its interval anew, so the periodic refresh does not
    // follow right after this one. A timer not yet running is left for _bootstrap().
    if (m_refreshTimer.isActive())
        m_refreshTimer.start();
    static_cast<void>(_refreshFullChannel());
}

QCoro::Task<> NativePlayerViewModel::_refreshFullChannel()
{
    if (!m_channel || !alive())
        co_return;
    QPointer<NativePlayerViewModel> self(this);
    // A copy, because m_channel may be replaced during the awaits below; its id then tells whether
    // the answer still belongs to the channel on screen.
    const TvChannel shown = *m_channel;
    std::optional<TvChannel> full;
    if (m_categoryId && m_repository) {
        MainRepository *repository = m_repository;
        auto fetch = repository->getFullTvChannel(*m_categoryId, shown.id);
        full = co_await fetch;
        if (!self || !alive())
            co_return;
    }
    const TvEpg::Env env = m_repository ? m_repository->tvEpgEnv() : TvEpg::Env {};
    // Without a category, or when the fetch brings nothing, the guide is merged onto the channel
    // already shown.
    auto merge = TvEpg::mergeBest(full.value_or(shown), env);
    TvChannel merged = co_await merge;
    if (!self || !alive())
        co_return;
    // Another channel was chosen meanwhile: this guide is no longer the one to show.
    if (!m_channel || m_channel->id != shown.id)
        co_return;
    const bool addressChanged = !merged.url.isEmpty() && merged.url != shown.url;
    const int n = TvEpg::_count(merged);
    qCDebug(lcTv).noquote() << "NativePlayer: EPG past=" + QString::number(merged.past.size())
            + " current=" + flag(merged.current.has_value()) + " future=" + QString::number(merged.future.size())
            + " timeshift=" + flag(merged.timeshift) + " tvg=" + orNull(merged.rawTvProgramString);
    setChannel(merged);
    if (n > 0)
        openGuideByItself();
    // The channel is stored before this, because the address is built from m_channel. An equal or
    // empty address asks for no new one, so a routine guide refresh does not interrupt the video.
    if (addressChanged)
        _refreshPlaybackUrl();
}

// The channel is taken by value so that the coroutine holds its own copy across the await; a
// reference could outlive what the caller passed.
QCoro::Task<> NativePlayerViewModel::_applyEpg(TvChannel channel)
{
    QPointer<NativePlayerViewModel> self(this);
    const TvEpg::Env env = m_repository ? m_repository->tvEpgEnv() : TvEpg::Env {};
    auto merge = TvEpg::mergeBest(channel, env);
    const TvChannel merged = co_await merge;
    if (!self || !alive())
        co_return;
    const int n = TvEpg::_count(merged);
    qCDebug(lcTv).noquote() << "NativePlayer: applyEpg n=" + QString::number(n)
            + " past=" + QString::number(merged.past.size()) + " cur=" + flag(merged.current.has_value())
            + " fut=" + QString::number(merged.future.size()) + " tvg=" + orNull(merged.rawTvProgramString);
    // Only the guide is taken over when the channel is still the same: _refreshFullChannel() may
    // have finished first with a newer address, which replacing the whole channel would undo.
    if (!m_channel)
        setChannel(merged);
    else if (m_channel->id != merged.id)
        // A guide for a channel left meanwhile: the one shown keeps its own.
        co_return;
    else
        setChannel(m_channel->copyWith(
            merged.past, merged.future, merged.current, !merged.current.has_value(), merged.rawTvProgramString));
    if (n > 0)
        openGuideByItself();
}

void NativePlayerViewModel::openGuideByItself()
{
    // Once the user has opened or closed it, the guide stays as they left it.
    if (m_guideChosen || m_guideOpen)
        return;
    // This opening does not set m_guideChosen, so only _toggleGuide() counts as the user's
    // decision.
    m_guideOpen = true;
    m_guideKeyIndex = -1;
    Q_EMIT changed();
}

QString NativePlayerViewModel::logAddress(const QString &address) const
{
    QString out = address;
    // The preferences and the user's record can hold different keys and tokens, so the values of
    // both are masked.
    QStringList secrets;
    if (m_preferences)
        secrets << m_preferences->userKey() << m_preferences->tvToken();
    if (m_appViewModel && m_appViewModel->userDto())
        secrets << m_appViewModel->userDto()->userKey << m_appViewModel->userDto()->tvToken;
    // Blank values must be skipped: replacing an empty string would put the asterisks between all
    // the characters of the address.
    for (const QString &secret : std::as_const(secrets))
        if (!secret.trimmed().isEmpty())
            out.replace(secret.trimmed(), QStringLiteral("***"));
    return out;
}

void NativePlayerViewModel::_refreshPlaybackUrl()
{
    if (!alive())
        return;
    // The channel's own address comes first; the route's is used while there is no channel or it
    // carries none.
    const QString urlTemplate = m_channel && !m_channel->url.isEmpty() ? m_channel->url : m_urlParam;
    // These pointers refer to values held by the app view model, so they serve for this call only
    // and are not kept.
    const PlayerInfo *info = m_appViewModel && m_appViewModel->playerInfo() ? &*m_appViewModel->playerInfo() : nullptr;
    const UserDto *user = m_appViewModel && m_appViewModel->userDto() ? &*m_appViewModel->userDto() : nullptr;
    const TvStreamSettings settings
        = m_preferences ? TvStreamSettings::fromPreferences(*m_preferences) : TvStreamSettings {};
    // A programme's own jump mark decides the moment by itself, so the offset goes in as 0 beside
    // it. m_offset keeps its value for the status text and the guide.
    const QString address
        = formatTvStreamUrl(m_jumpto.value_or(QString()), info, settings, urlTemplate, user, m_jumpto ? 0 : m_offset);
    // This comparison lets the method be called on every change of the app view model without
    // restarting the video. Loading the same address again takes reloadStream().
    if (address == m_currentUrl)
        return;
    qCDebug(lcTv).noquote() << "NativePlayer: load offset=" + QString::number(m_offset)
            + " jumpto=" + (m_jumpto ? *m_jumpto : QStringLiteral("null")) + " → " + logAddress(address);
    m_currentUrl = address;
    // A new page plays by itself.
    m_pagePaused = false;
    // A new stream: waited for until its page says it plays.
    m_streamPlaying = false;
    // While the signal is Ok this does nothing; only a new address during a loss becomes a timed
    // attempt.
    beginAttempt();
    Q_EMIT changed();
}

// --- The signal ---

void NativePlayerViewModel::beginAttempt()
{
    if (m_signal == Signal::Ok || !alive())
        return;
    // This load takes the place of the retry that was waiting; left running, that one would start
    // a second load.
    m_retryTimer.stop();
    m_signal = Signal::Reconnecting;
    m_attemptTimer.start();
}

void NativePlayerViewModel::onStreamLost(const QString &reason, bool failed, const QString &shown)
{
    if (!alive())
        return;
    // The attempt has its answer, so its time limit must not report the same loss again.
    m_attemptTimer.stop();
    const bool wasPlaying = m_streamPlaying;
    m_streamPlaying = false;
    // Reports while waiting for the next attempt change nothing: the wait is already set.
    if (m_signal == Signal::Lost) {
        if (wasPlaying)
            Q_EMIT changed();
        return;
    }
    // A loss out of normal play waits kRetryFirstMs. Each failed attempt then doubles the wait, to
    // two times, four times and so on, up to kRetryMaxMs.
    if (m_signal == Signal::Reconnecting)
        m_retryDelayMs = std::min(m_retryDelayMs * 2, int(kRetryMaxMs));
    else
        m_retryDelayMs = kRetryFirstMs;
    m_signal = Signal::Lost;
    qCInfo(lcTv).noquote() << "NativePlayer: no signal (" + reason + "); next attempt in "
            + QString::number(m_retryDelayMs) + " ms";
    // Repeated reports during the wait have returned above, so this counts attempts and not
    // messages.
    ++m_lossesInRow;
    // Reaching the limit only sets what the user is told; the attempts go on below, and a later
    // success clears the failure.
    if (m_lossesInRow >= kLossesBeforeFailure) {
        // What the user is told: the host's own word on a page that did not load, else what the
        // stream did.
        QString text = shown;
        // A channel that has played counts as lost; one that never did is told apart by whether
        // the page reported a failure or merely stalled or stayed silent.
        if (text.isEmpty())
            text = QString::fromUtf8(m_channelPlayed ? kLostForGood : failed ? kNeverStarted : kNeverArrived);
        if (!m_failed)
            qCInfo(lcTv).noquote()
                << QStringLiteral("NativePlayer: the stream failed %1 times in a row: ").arg(m_lossesInRow) + text;
        m_failed = true;
        m_failureText = text;
    }
    // This must come after m_signal is Lost, since scheduleRetry() refuses any other state.
    scheduleRetry();
    Q_EMIT changed();
}

void NativePlayerViewModel::forgetLosses()
{
    m_lossesInRow = 0;
    m_failed = false;
    m_failureText.clear();
}

void NativePlayerViewModel::onStreamBack()
{
    m_retryTimer.stop();
    m_attemptTimer.stop();
    m_retryDelayMs = kRetryFirstMs;
    if (!alive())
        return;
    // This is worked out before the flags are overwritten: the page may report "playing" many
    // times, and only a report that changes something should update the screen.
    const bool news = !m_streamPlaying || m_failed || !m_channelPlayed;
    m_streamPlaying = true;
    m_channelPlayed = true;
    forgetLosses();
    if (m_signal == Signal::Ok) {
        if (news)
            Q_EMIT changed();
        return;
    }
    m_signal = Signal::Ok;
    qCInfo(lcTv).noquote() << "NativePlayer: the stream plays again";
    Q_EMIT changed();
}

bool NativePlayerViewModel::waiting() const
{
    // The wait starts with a new or reloaded address and ends with the first "playing" report; a
    // pause, a failure or a crash ends it too.
    return alive() && !m_currentUrl.isEmpty() && !m_streamPlaying && !m_failed && !m_pausedAt && !m_pageCrashed;
}

void NativePlayerViewModel::_retry()
{
    if (!alive())
        return;
    qCInfo(lcTv).noquote() << "NativePlayer: the stream is loaded again at the user's word";
    forgetLosses();
    m_retryDelayMs = kRetryFirstMs;
    // The state is set before changed() so that the screen leaves "lost" at once, before the new
    // load starts.
    if (m_signal == Signal::Lost)
        m_signal = Signal::Reconnecting;
    Q_EMIT changed();
    reloadStream();
}

void NativePlayerViewModel::scheduleRetry()
{
    // No attempt is scheduled during a pause; _togglePause() calls this again when a channel
    // without an archive plays on.
    if (m_signal != Signal::Lost || m_pausedAt || !alive())
        return;
    m_retryTimer.start(m_retryDelayMs);
}

void NativePlayerViewModel::retryNow()
{
    // The conditions are tested again when the time is up, because a pause or a returning stream
    // may have come during the wait.
    if (!alive() || m_pausedAt || m_signal != Signal::Lost)
        return;
    // Being in Reconnecting is also what makes a failure of this attempt double the next wait.
    m_signal = Signal::Reconnecting;
    Q_EMIT changed();
    reloadStream();
}

void NativePlayerViewModel::reloadStream()
{
    if (!alive())
        return;
    const QString before = m_currentUrl;
    _refreshPlaybackUrl();
    // A changed address makes the host load by itself, so asking for a reload as well would load
    // twice. An empty address has nothing to load.
    if (m_currentUrl != before || m_currentUrl.isEmpty())
        return;
    // The same address: the host loads its page once more (a fresh stream page, a new renderer
    // after a crash).
    m_pagePaused = false;
    const bool wasPlaying = m_streamPlaying;
    m_streamPlaying = false;
    beginAttempt();
    // The host's method is called by name and runs before this call returns, so the flags and the
    // attempt timer are set first: a report sent from within it then finds the new state.
    if (m_controller)
        QMetaObject::invokeMethod(m_controller, "reload", Qt::DirectConnection);
    if (wasPlaying)
        Q_EMIT changed();
}

void NativePlayerViewModel::_onStreamReport(const QString &state, const QString &detail)
{
    if (!alive())
        return;
    // Three words are understood, "playing", "stalled" and "failed"; any other state is ignored.
    if (state == u"playing") {
        onStreamBack();
        // Under a pause the page's video moved: a page that came after the pause was asked for (a
        // rewind, a programme chosen, a page still loading when the pause came) is paused too.
        if (m_pausedAt) {
            // The earlier confirmation is out of date now that the video moves, so the state goes
            // back to "pause not confirmed" before the pause is asked for again.
            if (m_pagePaused) {
                m_pagePaused = false;
                Q_EMIT changed();
            }
            pausePage();
        }
    } else if (state == u"stalled" || state == u"failed")
        onStreamLost(
            QStringLiteral("the page: ") + state + (detail.isEmpty() ? QString() : u' ' + detail), state == u"failed");
}

void NativePlayerViewModel::_onPageLoadFailedChanged()
{
    if (!alive() || !m_controller)
        return;
    // The flag turning false again is not taken as recovery: it only means that a load is no
    // longer failed, while the signal returns with a "playing" report.
    if (m_controller->property("loadFailed").toBool())
        onStreamLost(QStringLiteral("the page did not load: ") + m_controller->property("loadError").toString(), true,
            m_controller->property("loadFailureText").toString());
}

// --- Controls ---

void NativePlayerViewModel::_showControls()
{
    if (!alive() || m_osFullscreen)
        return;
    m_hideTimer.stop();
    m_controlsVisible = true;
    // Every call gives the controls a full kHideMs again; while a lock is held the timer stays off
    // until _unlockControls() releases the last one.
    if (m_controlsHold == 0)
        m_hideTimer.start();
    Q_EMIT changed();
}

void NativePlayerViewModel::_hideControls()
{
    if (!alive())
        return;
    m_hideTimer.stop();
    m_controlsVisible = false;
    Q_EMIT changed();
}

void NativePlayerViewModel::_lockControls()
{
    // Locks are counted because they may overlap: after two locks the first unlock leaves one, and
    // the controls stay.
    ++m_controlsHold;
    m_hideTimer.stop();
    if (!m_osFullscreen)
        m_controlsVisible = true;
    Q_EMIT changed();
}

void NativePlayerViewModel::_unlockControls()
{
    // An unlock without a lock stops at 0; a negative count would leave the next lock without
    // effect.
    m_controlsHold = std::max(0, m_controlsHold - 1);
    Q_EMIT changed();
    if (m_controlsHold == 0)
        _showControls();
}

void NativePlayerViewModel::_toggleGuide()
{
    // From here on the guide no longer opens by itself when programmes arrive.
    m_guideChosen = true;
    m_guideOpen = !m_guideOpen;
    m_guideKeyIndex = -1;
    Q_EMIT changed();
    // The controls show for their while and go, the guide open or not.
    _showControls();
}

void NativePlayerViewModel::_toggleChannelStrip()
{
    _setChannelStripExpanded(!m_channelStripExpanded);
}

void NativePlayerViewModel::_setChannelStripExpanded(bool expanded)
{
    if (m_channelStripExpanded != expanded) {
        m_channelStripExpanded = expanded;
        m_stripKeyIndex = -1;
        Q_EMIT changed();
    }
    // The controls are shown even when the strip is already in the wanted state, which gives the
    // user more time with it.
    _showControls();
}

// --- Time shift ---

void NativePlayerViewModel::_rewind(int seconds)
{
    if (!timeshift()) {
        qCDebug(lcTv).noquote() << "NativePlayer: rewind ignored (canRewind="
                + (m_channel ? flag(m_channel->timeshift) : QStringLiteral("null")) + ")";
        return;
    }
    // The jump mark would override the offset in the address, so it is dropped; the shift goes on
    // from m_offset, which was set along with the mark.
    m_jumpto.reset();
    // The offset cannot pass the live edge: at -10, a step of +20 gives 0 and not 10.
    m_offset = std::min(0, m_offset + seconds);
    m_jumpStep = std::abs(seconds);
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + kFlashMs;
    if (seconds < 0)
        m_backFlashUntil = until;
    else
        m_forwardFlashUntil = until;
    m_flashTimer.start();
    Q_EMIT changed();
    _refreshPlaybackUrl();
    _showControls();
    _reclaimFocus();
}

void NativePlayerViewModel::_onDoubleTapAt(double x, double width)
{
    // The exact middle counts as the right half: at a width of 800, x = 400 jumps forward.
    _rewind(x >= width / 2 ? kDoubleTapSeconds : -kDoubleTapSeconds);
    _reclaimFocus();
}

void NativePlayerViewModel::_goLive()
{
    // The shift, the jump mark and the pause are all cleared before reloadStream() builds the
    // address from them.
    m_offset = 0;
    m_jumpto.reset();
    m_pausedAt.reset();
    // Live is loaded afresh even at the live address: a stalled page picks up the stream again,
    // and a page that fell behind comes back to the live edge.
    m_retryDelayMs = kRetryFirstMs;
    forgetLosses();
    if (m_signal == Signal::Lost)
        m_signal = Signal::Reconnecting;
    Q_EMIT changed();
    reloadStream();
    _showControls();
}

void NativePlayerViewModel::_togglePause()
{
    if (!m_pausedAt) {
        // The page's video stops; the screen shows the moment it was paused at.
        m_pausedAt = clock();
        // The pause moment must be set by now: the answer to the script is ignored while
        // m_pausedAt is empty, and an answer may come at once.
        pausePage();
    } else if (timeshift()) {
        // The length of the pause is added to the shift, so the picture goes on from the same
        // moment. Paused at 20:00:00 with an offset of -60 and resumed at 20:05:00, 300 seconds
        // have passed, the offset becomes -360, and the moment is 19:59:00 as before.
        const qint64 elapsed = m_pausedAt->secsTo(clock());
        m_jumpto.reset();
        m_offset = int(std::min<qint64>(0, m_offset - elapsed));
        m_pausedAt.reset();
        Q_EMIT changed();
        // Playback goes on from where it was paused: the address of that moment, or, when it is the
        // same address (resumed within the second), the paused page plays on.
        const QString before = m_currentUrl;
        _refreshPlaybackUrl();
        if (m_currentUrl == before)
            playPage();
    } else {
        // Without an archive there is no address for the paused moment, so the page plays on from
        // where it stands.
        m_pausedAt.reset();
        playPage();
        // The attempts wait while paused; they go on now.
        scheduleRetry();
    }
    Q_EMIT changed();
    _showControls();
}

void NativePlayerViewModel::runScript(const QString &script, std::function<void(const QVariant &)> done)
{
    if (!alive())
        return;
    const int id = m_nextScriptId++;
    // The callback is stored before the request goes out, because the host may answer within the
    // signal itself.
    if (done)
        m_pendingScripts.insert(id, std::move(done));
    Q_EMIT scriptRequested(id, script);
}

void NativePlayerViewModel::_onScriptResult(int id, const QVariant &result)
{
    // Taking the callback out lets it run once; an unknown id, or one sent without a callback,
    // gives an empty function.
    auto done = m_pendingScripts.take(id);
    if (done && alive())
        done(result);
}

void NativePlayerViewModel::pausePage()
{
    // playPage() raises the same number, so a late answer to an earlier pause cannot mark a
    // playing page as paused.
    const int request = ++m_pageRequest;
    // The timer runs before the script is sent, so that an immediate answer can stop it.
    m_pauseAgainTimer.start();
    runScript(QString::fromLatin1(kPausePageScript), [this, request](const QVariant &result) {
        // Only the last request counts, and only while the player is still paused.
        if (request != m_pageRequest || !m_pausedAt)
            return;
        // A page without a video answers null, which is no boolean and counts as not stopped; the
        // timer then asks again until a video is there and paused.
        const bool stopped = result.typeId() == QMetaType::Bool && result.toBool();
        if (stopped)
            m_pauseAgainTimer.stop();
        if (stopped != m_pagePaused) {
            m_pagePaused = stopped;
            Q_EMIT changed();
        }
    });
}

void NativePlayerViewModel::playPage()
{
    ++m_pageRequest;
    // A repeat left running here would wait on a pause that is over.
    m_pauseAgainTimer.stop();
    if (m_pagePaused) {
        m_pagePaused = false;
        Q_EMIT changed();
    }
    runScript(QString::fromLatin1(kPlayPageScript), {});
}

void NativePlayerViewModel::_setOffsetToProgramAt(int index)
{
    const QList<TvProgram> programs = _programs();
    if (index >= 0 && index < programs.size())
        _setOffsetToProgram(programs.at(index));
}

bool NativePlayerViewModel::airsNow(const TvProgram &program) const
{
    // By its times; without them, the guide's own word for what is on.
    const QDateTime start = program.start();
    const QDateTime stop = program.stop();
    if (start.isValid() && stop.isValid()) {
        // The clock is read directly because m_now may lag behind by up to one tick.
        const QDateTime now = clock();
        // The end is exclusive: at 20:00 a programme that stops at 20:00 is over, and the one that
        // starts then is on.
        return start <= now && now < stop;
    }
    return m_channel && m_channel->current && program == *m_channel->current;
}

void NativePlayerViewModel::_setOffsetToProgram(const TvProgram &program)
{
    if (!timeshift())
        return;
    // The programme on air is watched live: from its start would be a time shift of its own.
    if (airsNow(program)) {
        // Choosing the programme on air while already watching live must not reload the stream, so
        // only the controls are shown.
        if (m_offset != 0 || m_jumpto || m_pausedAt)
            _goLive();
        else
            _showControls();
        return;
    }
    // One reading of the clock serves the offset, the pause and m_now; separate readings could
    // differ by a second and move the moment off the programme's start.
    const QDateTime t = clock();
    const QDateTime start = program.start();
    const QString j = program.jumpto.trimmed();
    if (!j.isEmpty()) {
        m_jumpto = j;
        // The mark alone chooses what plays; the offset is set beside it so that the status text
        // and the selected row show the programme's time.
        if (start.isValid())
            m_offset = int(std::min<qint64>(0, t.secsTo(start)));
    } else {
        if (!start.isValid())
            return;
        m_jumpto.reset();
        // A start at 19:00 chosen at 20:30 gives -5400 seconds. A programme still to come would
        // give a positive number and is held at 0, which is live.
        m_offset = int(std::min<qint64>(0, t.secsTo(start)));
    }
    // A pause stays a pause but moves to now, because the offset was counted from now: 20:30 less
    // 5400 seconds is the 19:00 start. With the old pause moment the time shown would be too
    // early.
    if (m_pausedAt)
        m_pausedAt = t;
    m_now = t;
    Q_EMIT changed();
    _refreshPlaybackUrl();
    _showControls();
}

// --- Channels ---

void NativePlayerViewModel::_nextChannel()
{
    const int n = int(m_channels.size());
    if (n < 2)
        return;
    // The list is a ring: after index 4 of five channels comes 0.
    m_cursor = (m_cursor + 1) % n;
    static_cast<void>(_loadChannelAtCursor(true));
    _showControls();
}

void NativePlayerViewModel::_prevChannel()
{
    const int n = int(m_channels.size());
    if (n < 2)
        return;
    // Adding n first keeps the remainder from going negative: from 0 of five channels, (0 + 5 - 1)
    // % 5 is 4.
    m_cursor = (m_cursor + n - 1) % n;
    static_cast<void>(_loadChannelAtCursor(true));
    _showControls();
}

bool NativePlayerViewModel::_previousWatchedChannel()
{
    if (!m_previousChannelId)
        return false;
    // The channel is looked up by id, since its place in the list is not stored. Loading it makes
    // the channel being left the previous one, so repeated presses alternate between the two.
    for (int i = 0; i < m_channels.size(); ++i)
        if (m_channels.at(i).id == *m_previousChannelId && i != m_cursor) {
            m_cursor = i;
            static_cast<void>(_loadChannelAtCursor(true));
            _showControls();
            return true;
        }
    return false;
}

void NativePlayerViewModel::_chooseChannel(int index)
{
    // An index outside the list is ignored, and the channel and the strip stay as they are.
    if (index < 0 || index >= m_channels.size())
        return;
    m_cursor = index;
    m_channelStripExpanded = false;
    static_cast<void>(_loadChannelAtCursor(true));
    Q_EMIT changed();
}

// --- Leaving, full screen, focus ---

void NativePlayerViewModel::_leave()
{
    // Full screen ends before the screen is left, so the next one does not open in it.
    _exitOsFullscreen();
    // The first screen of the router has nothing to go back to, so nothing is popped there.
    if (m_router && m_router->canPop())
        m_router->pop();
}

void NativePlayerViewModel::_reclaimFocus()
{
    if (alive())
        Q_EMIT focusRequested();
}

bool NativePlayerViewModel::windowFullscreen() const
{
    return m_playerWindow.isFullscreen();
}

void NativePlayerViewModel::setWindowFullscreen(bool on)
{
    if (on)
        m_playerWindow.enterFullscreen();
    else
        m_playerWindow.leaveFullscreen();
}

void NativePlayerViewModel::setWindow(QQuickWindow *window)
{
    if (m_playerWindow.setWindow(window))
        Q_EMIT changed();
}

void NativePlayerViewModel::onVisibilityChanged(QWindow::Visibility visibility)
{
    if (!alive())
        return;
    // Only entering and leaving full screen matter; a change such as from normal to maximized
    // passes without effect.
    const bool full = visibility == QWindow::FullScreen;
    if (full && !m_osFullscreen)
        onWindowEnterFullScreen();
    else if (!full && m_osFullscreen)
        onWindowLeaveFullScreen();
}

void NativePlayerViewModel::onWindowEnterFullScreen()
{
    m_osFullscreen = true;
    Q_EMIT changed();
    _showFsExitHint();
    _reclaimFocus();
}

void NativePlayerViewModel::onWindowLeaveFullScreen()
{
    m_osFullscreen = false;
    m_exitHintVisible = false;
    m_exitHintTimer.stop();
    Q_EMIT changed();
    _reclaimFocus();
}

void NativePlayerViewModel::_syncFullscreenFlag()
{
    // This adopts the window's state silently, without the hint or a focus request that a real
    // change brings.
    if (m_playerWindow.window() && windowFullscreen() != m_osFullscreen) {
        m_osFullscreen = windowFullscreen();
        Q_EMIT changed();
    }
}

void NativePlayerViewModel::_toggleOsFullscreen()
{
    if (!m_playerWindow.window()) {
        qCDebug(lcTv).noquote() << "NativePlayer toggle fullscreen: no window";
        return;
    }
    const bool was = windowFullscreen();
    setWindowFullscreen(!was);
    if (!alive())
        return;
    // The wanted state is recorded without asking the window, which may apply the change later;
    // its visibility signal then finds the flag already right.
    m_osFullscreen = !was;
    if (was) {
        m_exitHintVisible = false;
        m_exitHintTimer.stop();
        Q_EMIT changed();
    } else {
        Q_EMIT changed();
        _showFsExitHint();
    }
    _reclaimFocus();
}

void NativePlayerViewModel::_exitOsFullscreen()
{
    // The window is taken out of full screen even after disposal, while the state and the signals
    // below need a living player.
    if (windowFullscreen())
        setWindowFullscreen(false);
    if (!alive())
        return;
    m_osFullscreen = false;
    m_exitHintVisible = false;
    m_exitHintTimer.stop();
    Q_EMIT changed();
    _reclaimFocus();
}

void NativePlayerViewModel::_showFsExitHint()
{
    if (!m_osFullscreen || !alive())
        return;
    // Starting the timer again gives the hint its full time when full screen is entered twice in
    // quick succession.
    m_exitHintTimer.start();
    m_exitHintVisible = true;
    Q_EMIT changed();
}

// --- Keys and the page's messages ---

void NativePlayerViewModel::_handleEscape()
{
    // Each press closes one layer. In a window with the guide open and the strip closed, the first
    // press closes the guide and shows the controls, the second hides them, and the third leaves.
    // The flag and the window are both tested because they may differ while a change is under way.
    if (m_osFullscreen || windowFullscreen())
        _exitOsFullscreen();
    else if (m_guideOpen)
        _toggleGuide();
    else if (m_channelStripExpanded) {
        m_channelStripExpanded = false;
        Q_EMIT changed();
    } else if (m_controlsVisible)
        _hideControls();
    else
        _leave();
}

bool NativePlayerViewModel::stripNavigable() const
{
    // A non-empty list is also what moveStripKey() relies on: with no channels its upper limit
    // would be -1, below the lower one.
    return m_channelStripExpanded && !m_osFullscreen && !m_channels.isEmpty();
}

bool NativePlayerViewModel::guideNavigable() const
{
    return m_guideOpen && !m_osFullscreen && !_programs().isEmpty();
}

void NativePlayerViewModel::moveStripKey(int step)
{
    // The first press starts from the channel that plays: with the cursor at 3, right marks 4.
    // Moving stops at either end, unlike channel up and down, which wrap around.
    const int from = m_stripKeyIndex >= 0 ? m_stripKeyIndex : m_cursor;
    m_stripKeyIndex = std::clamp(from + step, 0, int(m_channels.size()) - 1);
    m_keyList = KeyList::Strip;
    Q_EMIT changed();
    // The strip stays open while the user moves in it.
    _showControls();
}

void NativePlayerViewModel::moveGuideKey(int step)
{
    // The first press starts from the programme at the player's moment, and later ones from the
    // marked row.
    const int from = m_guideKeyIndex >= 0 ? m_guideKeyIndex : std::max(0, _selectedProgramIndex());
    m_guideKeyIndex = std::clamp(from + step, 0, int(_programs().size()) - 1);
    // The list moved in last is the one Enter acts on when both are open.
    m_keyList = KeyList::Guide;
    Q_EMIT changed();
    _showControls();
}

bool NativePlayerViewModel::chooseKeyed()
{
    // Nothing is marked until an arrow has moved in a list, and a channel change clears the mark;
    // Enter is then reported as not handled.
    if (m_keyList == KeyList::Strip && stripKeyIndex() >= 0) {
        _chooseChannel(m_stripKeyIndex);
        return true;
    }
    if (m_keyList == KeyList::Guide && guideKeyIndex() >= 0) {
        _setOffsetToProgramAt(m_guideKeyIndex);
        return true;
    }
    return false;
}

bool NativePlayerViewModel::_onHardwareKey(int key)
{
    // A failed stream: Enter presses "Повторить".
    if (m_failed && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        _retry();
        return true;
    }
    // Matched by the key the current layout produces: the letters act only in a Latin layout.
    switch (key) {
    // Keys are handled in two rounds. An open strip or guide claims the arrows here; otherwise the
    // break leads to the second switch, where the same arrows rewind, go live or show the
    // controls.
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (stripNavigable()) {
            moveStripKey(key == Qt::Key_Left ? -1 : 1);
            return true;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (guideNavigable()) {
            moveGuideKey(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return chooseKeyed();
    // Channel up and down, as a remote's keys.
    case Qt::Key_PageUp:
        // With no other channel to go to, the key is reported as not handled.
        if (m_channels.size() < 2)
            return false;
        _nextChannel();
        return true;
    case Qt::Key_PageDown:
        if (m_channels.size() < 2)
            return false;
        _prevChannel();
        return true;
    case Qt::Key_Backspace:
        return _previousWatchedChannel();
    default:
        break;
    }
    switch (key) {
    case Qt::Key_F11:
        _toggleOsFullscreen();
        return true;
    case Qt::Key_Escape:
        _handleEscape();
        return true;
    case Qt::Key_Left:
    case Qt::Key_J:
        _rewind(-kRewindSeconds);
        return true;
    case Qt::Key_Right:
    case Qt::Key_L:
        _rewind(kRewindSeconds);
        return true;
    case Qt::Key_Space:
        _togglePause();
        return true;
    case Qt::Key_Down:
    case Qt::Key_K:
        _goLive();
        return true;
    case Qt::Key_Up:
    case Qt::Key_I:
        _showControls();
        return true;
    default:
        return false;
    }
}

// The table is plain text, tied to the key handling by nothing but its wording. A change of keys,
// or of kRewindSeconds, which the text gives as 20 seconds, has to be made here by hand too.
QVariantList NativePlayerViewModel::shortcuts()
{
    // What _onHardwareKey does, with the keys PlayerWindow takes for both players (M, F1, "?").
    const auto row = [](QStringList keys, const char *action) {
        return QVariantMap {{QStringLiteral("keys"), keys}, {QStringLiteral("action"), QString::fromUtf8(action)}};
    };
    return {row({QStringLiteral("Пробел")}, "Пауза и продолжение"),
        row({QStringLiteral("←"), QStringLiteral("J")}, "Назад на 20 секунд (каналы с архивом)"),
        row({QStringLiteral("→"), QStringLiteral("L")}, "Вперёд на 20 секунд"),
        row({QStringLiteral("↓"), QStringLiteral("K")}, "В прямой эфир"),
        row({QStringLiteral("↑"), QStringLiteral("I")}, "Показать управление"),
        row({QStringLiteral("PageUp")}, "Следующий канал"), row({QStringLiteral("PageDown")}, "Предыдущий канал"),
        row({QStringLiteral("Backspace")}, "Вернуться к прошлому каналу"),
        row({QStringLiteral("↑"), QStringLiteral("↓"), QStringLiteral("←"), QStringLiteral("→"),
                QStringLiteral("Enter")},
            "В открытой программе или ленте каналов: выбрать и включить"),
        row({QStringLiteral("M")}, "Выключить и включить звук"),
        row({QStringLiteral("F11")}, "Во весь экран и обратно"),
        row({QStringLiteral("F1"), QStringLiteral("?")}, "Эта подсказка"),
        row({QStringLiteral("Esc")},
            "Выйти из полноэкранного режима, закрыть программу, ленту каналов, управление; затем выйти")};
}

void NativePlayerViewModel::_onWebViewReady(QObject *controller)
{
    if (m_disposed || !controller)
        return;
    // The host may announce a page more than once; the old connections are dropped so that one
    // event is not handled twice.
    disconnect(m_messageConnection);
    m_controller = controller;
    // The host decodes the page's messages (an object, or its JSON text up to twice) and names
    // the "escape" one; its signal is reached by name, this view model does not link the engine.
    const QMetaObject *theirs = controller->metaObject();
    const int from = theirs->indexOfSignal("escapePressed()");
    const int to = metaObject()->indexOfMethod("_onEscapeMessage()");
    if (from < 0 || to < 0) {
        qCWarning(lcTv).noquote() << "NativePlayer: the host has no escape signal";
        return;
    }
    m_messageConnection = connect(controller, theirs->method(from), this, metaObject()->method(to));
    disconnect(m_crashConnection);
    disconnect(m_loadFailedConnection);
    disconnect(m_streamConnection);
    m_crashConnection = connectHost("crashedChanged()", "_onPageCrashedChanged()");
    m_loadFailedConnection = connectHost("loadFailedChanged()", "_onPageLoadFailedChanged()");
    m_streamConnection = connectHost("streamReport(QString,QString)", "_onStreamReport(QString,QString)");
    // "playing" reports arrive only through this connection, so without it a lost signal cannot
    // return to Ok; that is why its absence is logged, unlike that of the two above.
    if (!m_streamConnection)
        qCWarning(lcTv).noquote() << "NativePlayer: the host does not report the stream";
}

QMetaObject::Connection NativePlayerViewModel::connectHost(const char *from, const char *to)
{
    if (!m_controller)
        return {};
    const QMetaObject *theirs = m_controller->metaObject();
    const int signalIndex = theirs->indexOfSignal(from);
    const int methodIndex = metaObject()->indexOfMethod(to);
    // An absent signal or method gives an empty connection, which tests false. The lookup compares
    // normalized signatures, so the texts passed in must be written without spaces or const
    // references.
    if (signalIndex < 0 || methodIndex < 0)
        return {};
    return connect(m_controller, theirs->method(signalIndex), this, metaObject()->method(methodIndex));
}

void NativePlayerViewModel::_onPageCrashedChanged()
{
    if (!alive() || !m_controller)
        return;
    m_pageCrashed = m_controller->property("crashed").toBool();
    // Published directly, because the media status depends on the crash flag while the paths below
    // may send no changed(): a page that recovers sends none, nor does a loss during a wait if the
    // video was not playing.
    publishMedia();
    if (m_pageCrashed)
        onStreamLost(QStringLiteral("the page's renderer ended"));
}

void NativePlayerViewModel::_onEscapeMessage()
{
    // Escape pressed within the page has two steps only, full screen and then leaving; it does not
    // close the guide, the strip or the controls first as _handleEscape() does.
    if (m_osFullscreen || windowFullscreen())
        _exitOsFullscreen();
    else
        _leave();
}

} // namespace zyn
