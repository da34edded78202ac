#include "ui/screens/player/player_view_model.h"

#include "app.h"
#include "core/logging.h"
#include "data/db/app_database.h"
#include "data/downloads/movie_download_manager.h"
#include "data/dto/player_info.h"
#include "data/percent_encoding.h"
#include "data/repository/main_repository.h"
#include "navigation/app_router.h"
#include "state/app_view_model.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <exception>
#include <typeinfo>

namespace zyn {

namespace {

// Asks the page what is playing and whether its video plays (the page tells each change itself; the
// poll asks too, so a message lost on the way is made good), with the address of the document that
// answers. It runs in the application's script world, where the interface lives and the page cannot
// redefine it; the answer counts only when the host confirms that address is the player page it
// shows. "data" is null and "playing" null when the interface or the video is missing or throws.
// With them, the video's position and length in seconds ("position" and "duration" null when
// unknown), and whether a seek of the player's waits for the video.
constexpr auto kPollScript
    = "(function(){var r={href:String(location.href),data:null,playing:null,position:null,duration:null};"
      "var a=null;try{a=_ZYN_app_injected_API;}catch(e){}"
      "try{r.data=a.fetchData();}catch(e){}"
      "try{var v=a.video();r.playing=v?(!v.paused&&!v.ended):null;}catch(e){}"
      "try{var p=a.position();if(p){r.position=p.position;r.duration=p.duration;}}catch(e){}"
      "try{r.seekWaiting=a.seekWaiting();}catch(e){}"
      "try{return JSON.stringify(r);}catch(e){return 'null';}})()";

// A seek of the page's video: the position in seconds it went to, or null while the seek waits
// for the video (or there is none). %1 is the call that seeks and says whether it was made.
constexpr auto kSeekScript = "(function(){try{var a=_ZYN_app_injected_API;if(!(%1))return null;"
                             "var p=a.position();return p?p.position:null;}catch(e){return null;}})()";

// Leaves the page's own full screen, every step guarded.
constexpr auto kExitHtmlFullscreenScript
    = "(function(){"
      "try{if(document.fullscreenElement&&document.exitFullscreen)document.exitFullscreen();}catch(e){}"
      "try{if(document.webkitFullscreenElement&&document.webkitExitFullscreen)document.webkitExitFullscreen();}"
      "catch(e){}"
      "try{var v=document.querySelector('video');"
      "if(v&&v.webkitDisplayingFullscreen&&v.webkitExitFullscreen)v.webkitExitFullscreen();}catch(e){}"
      "return null;})()";

// The key the screen reserves for its own "error" answer of a guarded script.
constexpr auto kScriptErrorKey = "zynScriptError";

// A value of a page's object as text: none for an absent or null value.
std::optional<QString> textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A whole number is written without a fraction, so 3.0 gives "3" and matches the text "3" from
    // another source. Others get 17 significant digits, enough to restore the same double: 3.5
    // gives "3.5".
    case QJsonValue::Double: {
        const double d = value.toDouble();
        const auto whole = qint64(d);
        return double(whole) == d ? QString::number(whole) : QString::number(d, 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

// A season or an episode counts only when it says something.
bool given(const std::optional<QString> &text)
{
    // The word "null" sent as text counts as missing too, just like an empty text.
    return text && !text->isEmpty() && *text != u"null";
}

// A time the page tells, in seconds: a number from 0 to a length no video has (the page's word is
// taken only within it).
bool isPlausibleSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0 && seconds < 1e9;
}

// The first value of `key` in the address's query, form-decoded ("+" is a space), as the details
// screen writes the voice there; "" without one.
QString queryValue(const QString &address, const QString &key)
{
    const qsizetype start = address.indexOf(u'?');
    if (start < 0)
        return {};
    QString query = address.mid(start + 1);
    const qsizetype hash = query.indexOf(u'#');
    if (hash >= 0)
        query.truncate(hash);
    for (const QString &pair : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        if (decodeFormValue(eq < 0 ? pair : pair.left(eq)) == key)
            return eq < 0 ? QString() : decodeFormValue(pair.mid(eq + 1));
    }
    return {};
}

QString logText(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

} // namespace

PlayerViewModel::PlayerViewModel(QObject *parent)
    : ScreenViewModel(parent)
{
    m_overlayTimer.setSingleShot(true);
    // A coarse timer may fire early, before the overlay's time is up.
    m_overlayTimer.setTimerType(Qt::PreciseTimer);
    m_overlayTimer.setInterval(kSeekTimerMs);
    connect(&m_overlayTimer, &QTimer::timeout, this, &PlayerViewModel::updateSeekIcon);
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &PlayerViewModel::_pollWatchedFromEmbed);
    m_noVideoTimer.setSingleShot(true);
    m_noVideoTimer.setInterval(kNoVideoWaitMs);
    connect(&m_noVideoTimer, &QTimer::timeout, this, [this] {
        if (m_disposed || m_videoStarted)
            return;
        qCInfo(lcPlayer).noquote() << "PlayerScreen: no video plays on the loaded page; the spinner leaves it be";
        m_noVideo = true;
        Q_EMIT changed();
    });
    connect(&m_playerWindow, &PlayerWindow::visibilityChanged, this, &PlayerViewModel::onVisibilityChanged);
    // The desktop's player controls act as the player's keys do.
    connect(&m_playerWindow, &PlayerWindow::mediaPlayPause, this, &PlayerViewModel::_playPause);
    connect(&m_playerWindow, &PlayerWindow::mediaPlay, this, [this] {
        if (!isAd())
            _exec(QStringLiteral("_ZYN_app_injected_API.play()"));
    });
    connect(&m_playerWindow, &PlayerWindow::mediaPause, this, [this] {
        if (!isAd())
            _exec(QStringLiteral("_ZYN_app_injected_API.pause()"));
    });
    connect(&m_playerWindow, &PlayerWindow::mediaStop, this, &PlayerViewModel::_leave);
    connect(&m_playerWindow, &PlayerWindow::mediaNext, this, &PlayerViewModel::_next);
    connect(&m_playerWindow, &PlayerWindow::mediaSeek, this, &PlayerViewModel::_seekBy);
    connect(&m_playerWindow, &PlayerWindow::mediaSetPosition, this, &PlayerViewModel::_seekTo);
    connect(this, &PlayerViewModel::changed, this, &PlayerViewModel::publishMedia);
}

PlayerViewModel::~PlayerViewModel()
{
    // Does nothing when the screen has disposed already, thanks to the flag tested in dispose().
    dispose();
}

bool PlayerViewModel::attach(ZynApp &app)
{
    m_appViewModel = app.appViewModel();
    m_repository = app.repository();
    m_downloads = app.downloads();
    m_router = app.router();
    m_adApiRoot = app.adApiRoot();
    if (m_appViewModel) {
        // The advertisement page and the block list come with the player information.
        connect(m_appViewModel, &AppViewModel::changed, this, &PlayerViewModel::changed);
        if (!m_appViewModel->isPlayerInfoLoaded())
            m_appViewModel->requestPlayerInfo();
    }
    m_positions = app.positions();
    m_playerWindow.start([this](int key) { return onKey(key); });
    m_playerWindow.useAudio(app.preferences());
    m_playerWindow.holdMediaSession(app.mediaSession());
    publishMedia();
    // The screen sets the address and the part once it is made, after this.
    QMetaObject::invokeMethod(this, &PlayerViewModel::preparePart, Qt::QueuedConnection);
    return m_appViewModel && m_router;
}

void PlayerViewModel::preparePart()
{
    if (m_disposed)
        return;
    const auto text = [this](const char *key) { return m_part.value(QString::fromLatin1(key)).toString(); };
    m_recorded = !isAd() && m_part.value(QStringLiteral("record"), true).toBool();
    const QString movieId = text("movieId");
    if (m_recorded && !movieId.isEmpty()) {
        m_key = PlaybackKey {movieId, text("season"), text("episode"), text("voice")};
        m_recordUrl = m_url.trimmed();
        const std::optional<MovieDto> selected = m_appViewModel ? m_appViewModel->selectedMovie() : std::nullopt;
        // Opened without its details screen (the home row): the title is the stored one.
        if ((!selected || selected->id != movieId) && m_repository && m_repository->database()) {
            try {
                m_partMovie = m_repository->database()->getMovie(movieId);
            } catch (const std::exception &e) {
                qCWarning(lcPlayer).noquote()
                    << "PlayerScreen: the played title is not readable: " + QString::fromUtf8(e.what());
            }
        }
    }
    const QVariant start = m_part.value(QStringLiteral("resumeMs"));
    if (start.isValid()) {
        // Asked to start there: no offer; the video is held until the page seeks (once it has
        // its interface).
        m_offerConsidered = true;
        if (!isAd() && start.toLongLong() > 0)
            m_startMs = start.toLongLong();
    }
    considerOffer();
    publishMedia();
}

void PlayerViewModel::dispose()
{
    if (m_disposed)
        return;
    // Where the user left, as last told.
    record();
    m_disposed = true;
    for (const auto &c : std::as_const(m_messageConnections))
        disconnect(c);
    m_messageConnections.clear();
    m_overlayTimer.stop();
    m_pollTimer.stop();
    m_noVideoTimer.stop();
    // The window never stays in full screen after the player has gone.
    m_playerWindow.dispose();
    m_pendingScripts.clear();
}

void PlayerViewModel::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    const bool wasAd = isAd();
    m_url = url;
    Q_EMIT changed();
    if (isAd() != wasAd)
        Q_EMIT shortcutsChanged();
}

void PlayerViewModel::setPart(const QVariantMap &part)
{
    if (part == m_part)
        return;
    m_part = part;
    Q_EMIT changed();
}

QString PlayerViewModel::resumeText() const
{
    return playback::resumeText(m_offerMs);
}

QString PlayerViewModel::offerTitle() const
{
    const std::optional<MovieDto> movie = playingMovie();
    return movie ? movie->title : QString();
}

QString PlayerViewModel::offerDetail() const
{
    return playback::leftAtText(m_offerMs, m_offerDurationMs);
}

double PlayerViewModel::offerProgress() const
{
    return playback::leftAtShare(m_offerMs, m_offerDurationMs);
}

void PlayerViewModel::setWindow(QQuickWindow *window)
{
    if (!m_playerWindow.setWindow(window))
        return;
    Q_EMIT changed();
    // The new window may be in full screen already, and then no visibility change would come to
    // say so.
    _syncFullscreenFlag();
}

QString PlayerViewModel::title() const
{
    return QString::fromUtf8(isAd() ? kAdTitle : kPlayerTitle);
}

QString PlayerViewModel::hostUrl() const
{
    if (!isAd())
        return m_url;
    // Both branches are turned into one new optional, which the const reference keeps alive to the
    // end of the method.
    const auto &info = m_appViewModel ? m_appViewModel->playerInfo() : std::nullopt;
    // The page's own address stands in until the player information is loaded, and also when its
    // domain is empty.
    return info && !info->adverDomain.isEmpty() ? info->adverDomain : m_url;
}

QStringList PlayerViewModel::blockList() const
{
    const auto &info = m_appViewModel ? m_appViewModel->playerInfo() : std::nullopt;
    return info ? info->blockedDomains : QStringList();
}

bool PlayerViewModel::windowFullscreen() const
{
    return m_playerWindow.isFullscreen();
}

void PlayerViewModel::setOsFullscreen(bool on)
{
    // The page, the keys and the window's own signal can all report the same change; only the
    // first one notifies.
    if (m_isOsFullscreen == on || m_disposed)
        return;
    m_isOsFullscreen = on;
    Q_EMIT changed();
}

void PlayerViewModel::_syncFullscreenFlag()
{
    if (m_playerWindow.window() && windowFullscreen() != m_isOsFullscreen)
        setOsFullscreen(windowFullscreen());
}

void PlayerViewModel::onVisibilityChanged(QWindow::Visibility visibility)
{
    // Any other state, minimized and maximized included, counts as not in full screen.
    setOsFullscreen(visibility == QWindow::FullScreen);
}

bool PlayerViewModel::onKey(int key)
{
    // M, F1 and "?" are taken before (PlayerWindow), for every mode.
    switch (key) {
    case Qt::Key_Escape:
        _handleEscape();
        return true;
    default:
        break;
    }
    // A failed page: Enter presses "Повторить"; there is no page to give the other keys to.
    if (pageFailed())
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            _retry();
            return true;
        default:
            return false;
        }
    // In advertisement mode every other key is the rest of the application's.
    if (isAd())
        return false;
    switch (key) {
    case Qt::Key_Up:
        m_playerWindow.stepVolume(kVolumeStep);
        return true;
    case Qt::Key_Down:
        m_playerWindow.stepVolume(-kVolumeStep);
        return true;
    case Qt::Key_F:
    case Qt::Key_F11:
        _toggleOsFullscreen();
        return true;
    default:
        break;
    }
    // While the offer shows, the rest is its buttons' (the focused one takes Enter and Space, the
    // arrows move between them).
    if (m_offerShown)
        return false;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_J:
        _rewind(-kSeekSeconds);
        return true;
    case Qt::Key_Right:
    case Qt::Key_L:
        _rewind(kSeekSeconds);
        return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _playPause();
        return true;
    default:
        return false;
    }
}

void PlayerViewModel::runScript(const QString &script, std::function<void(const QVariant &)> done)
{
    // A script without a controller is dropped, not queued, and its callback is not called.
    if (!m_controller || m_disposed)
        return;
    const int id = m_nextScriptId++;
    // Stored before the signal goes out, since a directly connected host could answer within the
    // emit. A script without a callback leaves no entry, and its answer is ignored.
    if (done)
        m_pendingScripts.insert(id, std::move(done));
    Q_EMIT scriptRequested(id, script);
}

void PlayerViewModel::_onScriptResult(int id, const QVariant &result)
{
    // Taking the entry out first means a callback runs at most once and may itself request new
    // scripts. An unknown id yields an empty function.
    auto done = m_pendingScripts.take(id);
    if (done)
        done(result);
}

// Both texts are filled in by a single arg() call, which replaces in one pass: a "%2" inside the
// script itself is not mistaken for a place marker.
void PlayerViewModel::_exec(const QString &script)
{
    // The page's own errors come back as a value: the engine drops a thrown one silently.
    const QString guarded = QStringLiteral("(function(){try{%1;return null;}catch(e){return {%2: String(e)};}})()")
                                .arg(script, QString::fromLatin1(kScriptErrorKey));
    // Success comes back as null, which turns into an empty map, so only a caught error is logged.
    runScript(guarded, [](const QVariant &result) {
        const QVariantMap answer = result.toMap();
        if (answer.contains(QString::fromLatin1(kScriptErrorKey)))
            qCWarning(lcPlayer).noquote()
                << "PlayerScreen script: " + answer.value(QString::fromLatin1(kScriptErrorKey)).toString();
    });
}

void PlayerViewModel::_playPause()
{
    // Checked here as well as in onKey(), because the desktop's play/pause control is connected
    // straight to this method.
    if (isAd())
        return;
    _exec(QStringLiteral("_ZYN_app_injected_API.playPause()"));
}

void PlayerViewModel::_rewind(int seconds)
{
    if (isAd())
        return;
    _exec(QStringLiteral("_ZYN_app_injected_API.rewind(%1)").arg(seconds));
    // Each direction keeps its own deadline, and a repeated press moves it forward.
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + kSeekShowMs;
    if (seconds < 0)
        m_rewindBackUntil = until;
    else
        m_rewindForwardUntil = until;
    updateSeekIcon();
    // Starting a running timer restarts it, so during quick presses the icon is checked only after
    // the last one.
    m_overlayTimer.start();
}

void PlayerViewModel::updateSeekIcon()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString icon;
    // While both deadlines lie ahead, "replay" wins. Once neither does, the icon stays empty and
    // disappears.
    if (now < m_rewindBackUntil)
        icon = QStringLiteral("replay");
    else if (now < m_rewindForwardUntil)
        icon = QStringLiteral("forward");
    if (icon == m_seekIcon)
        return;
    m_seekIcon = icon;
    Q_EMIT changed();
}

void PlayerViewModel::_handleEscape()
{
    // The first Escape leaves full screen and the next one the player. Both sources are asked
    // because they can differ: the flag is set even if the window refused full screen, and cleared
    // even if the window stayed in it.
    if (windowFullscreen() || m_isOsFullscreen)
        _exitOsFullscreen();
    else
        _leave();
}

void PlayerViewModel::_leave()
{
    // Done before the pop, while the page and the window are still there to be restored.
    _exitOsFullscreen();
    if (m_router && m_router->canPop())
        m_router->pop();
}

bool PlayerViewModel::hasNext() const
{
    return !m_disposed && !isAd() && m_router && m_router->nextInList() >= 0;
}

void PlayerViewModel::_next()
{
    if (!hasNext())
        return;
    qCInfo(lcPlayer).noquote()
        << QStringLiteral("PlayerScreen: the playlist's entry %1 next").arg(m_router->nextInList());
    // This screen goes with its page; the next entry's player starts afresh.
    m_router->playNextInList();
}

void PlayerViewModel::considerOffer()
{
    if (m_offerConsidered || m_disposed || !m_key || !m_recorded)
        return;
    m_offerConsidered = true;
    if (!m_positions)
        return;
    const std::optional<PlaybackPosition> left = m_positions->resumeFor(*m_key);
    if (!left || left->positionMs <= 0)
        return;
    qCInfo(lcPlayer).noquote() << QStringLiteral("PlayerScreen: offers to continue from %1 ms").arg(left->positionMs);
    m_offerMs = left->positionMs;
    m_offerDurationMs = left->durationMs;
    m_offerShown = true;
    holdVideo();
    Q_EMIT changed();
}

void PlayerViewModel::closeOffer()
{
    if (!m_offerShown)
        return;
    m_offerShown = false;
    Q_EMIT changed();
}

void PlayerViewModel::holdVideo()
{
    // The page may not have its interface yet: it is held once it has (_onScriptInjected).
    _exec(QStringLiteral("if (typeof _ZYN_app_injected_API === 'object') _ZYN_app_injected_API.hold(true)"));
}

void PlayerViewModel::startAt(qint64 positionMs)
{
    // The page's hold ends with the seek.
    m_startMs = positionMs;
    m_startSeekWaits = false;
    runSeek(QStringLiteral("a.seekTo(%1,'play')").arg(double(positionMs) / 1000.0, 0, 'f', 3), true);
}

void PlayerViewModel::_resume()
{
    if (!m_offerShown || m_disposed)
        return;
    closeOffer();
    startAt(m_offerMs);
}

void PlayerViewModel::_restart()
{
    if (!m_offerShown || m_disposed)
        return;
    closeOffer();
    startAt(0);
}

void PlayerViewModel::_seekBy(qint64 offsetMs)
{
    if (isAd() || m_disposed)
        return;
    runSeek(QStringLiteral("a.rewind(%1)").arg(double(offsetMs) / 1000.0, 0, 'f', 3), false);
}

void PlayerViewModel::_seekTo(qint64 positionMs)
{
    if (isAd() || m_disposed || positionMs < 0)
        return;
    // The desktop chose where to play: that answers the offer, or takes the place of the start
    // that waits.
    if (m_offerShown || m_startMs) {
        closeOffer();
        startAt(positionMs);
        return;
    }
    runSeek(QStringLiteral("a.seekTo(%1)").arg(double(positionMs) / 1000.0, 0, 'f', 3), false);
}

void PlayerViewModel::runSeek(const QString &script, bool start)
{
    QPointer<PlayerViewModel> self(this);
    const QString sent = QString::fromLatin1(kSeekScript).arg(script);
    runScript(sent, [self, start](const QVariant &result) {
        if (!self || self->m_disposed)
            return;
        bool ok = false;
        const double seconds = result.isValid() && !result.isNull() ? result.toDouble(&ok) : 0;
        if (!ok || !isPlausibleSeconds(seconds)) {
            // It waits for the video: the polls tell when it is made.
            if (start)
                self->m_startSeekWaits = true;
            return;
        }
        if (start)
            self->m_startMs.reset();
        self->m_positionMs = qint64(seconds * 1000);
        self->m_positionClock.restart();
        self->m_playerWindow.publishProgress(*self->m_positionMs, self->m_durationMs);
        self->m_playerWindow.publishSeeked(*self->m_positionMs);
    });
}

void PlayerViewModel::_onScriptInjected(const QString &name)
{
    if (m_disposed || name != u"movie")
        return;
    // A page (loaded again) has the interface now: the video waits for the offer's answer or
    // for the start's seek.
    if (m_offerShown || m_startMs)
        holdVideo();
    if (m_startMs && !m_offerShown)
        startAt(*m_startMs);
}

std::optional<MovieDto> PlayerViewModel::playingMovie() const
{
    if (m_partMovie)
        return m_partMovie;
    return m_appViewModel ? m_appViewModel->selectedMovie() : std::nullopt;
}

void PlayerViewModel::resolveKeyFromPage(const QJsonObject &data, const QString &address)
{
    QJsonValue id = data.value(u"collapse_id");
    if (id.isUndefined() || id.isNull())
        id = data.value(u"collapseId");
    const std::optional<QString> collapseId = textOf(id);
    std::optional<QString> season = textOf(data.value(u"season"));
    std::optional<QString> episode = textOf(data.value(u"episode"));
    if (!given(season) || !given(episode))
        season = episode = QString();
    if (!m_part.value(QStringLiteral("movieId")).toString().isEmpty()) {
        // The route named the part; only the user's choice of another episode in the page
        // changes it (the page's first word may write the same part otherwise).
        if (!m_key || season->isEmpty())
            return;
        const std::pair<QString, QString> told {*season, *episode};
        if (!m_pageFirstPart) {
            m_pageFirstPart = told;
            return;
        }
        if (told == *m_pageFirstPart || (m_key->season == told.first && m_key->episode == told.second))
            return;
        m_key->season = told.first;
        m_key->episode = told.second;
        m_recordUrl = address;
        return;
    }
    // Without a part: the selected title, when the page plays it.
    const std::optional<MovieDto> movie = m_appViewModel ? m_appViewModel->selectedMovie() : std::nullopt;
    if (!movie || movie->id.isEmpty() || !collapseId || collapseId->isEmpty()
        || (!movie->collapseId.isEmpty() && movie->collapseId != *collapseId))
        return;
    const QString voice = queryValue(m_url.trimmed(), QStringLiteral("oneSound"));
    const PlaybackKey key {movie->id, *season, *episode, voice};
    if (m_key && *m_key == key)
        return;
    m_recordUrl = m_key ? address : m_url.trimmed();
    m_key = key;
    considerOffer();
}

void PlayerViewModel::_onVideoPosition(const QJsonValue &position, const QJsonValue &duration,
    const QJsonValue &seekWaiting, const QJsonObject &data, const QString &address)
{
    if (m_disposed || isAd())
        return;
    if (m_recorded && !data.isEmpty())
        resolveKeyFromPage(data, address);
    // The start's seek was made since it was found waiting (or gave up on a page without a video).
    if (m_startSeekWaits && seekWaiting.isBool() && !seekWaiting.toBool()) {
        m_startSeekWaits = false;
        m_startMs.reset();
    }
    if (!position.isDouble())
        return;
    const double seconds = position.toDouble();
    if (!isPlausibleSeconds(seconds))
        return;
    const qint64 at = qint64(seconds * 1000);
    const double length = duration.isDouble() ? duration.toDouble() : 0;
    const qint64 durationMs = isPlausibleSeconds(length) && length > 0 ? qint64(length * 1000) : 0;
    // Where it should be by now, had it gone on as last told.
    std::optional<qint64> expected = m_positionMs;
    if (expected && m_pagePlaying.value_or(false))
        *expected += m_positionClock.elapsed();
    const bool abilitiesChange = (durationMs > 0) != (m_durationMs > 0);
    m_positionMs = at;
    m_durationMs = durationMs;
    m_positionClock.restart();
    if (abilitiesChange)
        publishMedia();
    m_playerWindow.publishProgress(at, durationMs);
    if (expected && std::abs(*expected - at) > kJumpMs)
        m_playerWindow.publishSeeked(at);
    // Nothing is where the user left while the video waits for the offer's answer or its start.
    record();
}

void PlayerViewModel::record()
{
    if (m_disposed || !m_recorded || !m_key || !m_positions || !m_positionMs || m_offerShown || m_startMs)
        return;
    // A paused video tells the same place at every poll: it is written once.
    if (const std::optional<PlaybackPosition> kept = m_positions->positionOf(*m_key);
        kept && kept->positionMs == *m_positionMs && kept->durationMs == m_durationMs && kept->url == m_recordUrl)
        return;
    try {
        m_positions->record(*m_key, m_recordUrl, *m_positionMs, m_durationMs);
    } catch (const std::exception &e) {
        qCWarning(lcPlayer).noquote() << "PlayerScreen: the position was not recorded: " + QString::fromUtf8(e.what());
    }
}

void PlayerViewModel::_exitHtmlFullscreen()
{
    runScript(QString::fromLatin1(kExitHtmlFullscreenScript), {});
}

void PlayerViewModel::_exitOsFullscreen()
{
    // Sent even when the window is not in full screen, as the page may hold a full screen of its
    // own.
    _exitHtmlFullscreen();
    if (windowFullscreen()) {
        m_playerWindow.leaveFullscreen();
        // Read again because the request may not have taken effect; that is only logged, and the
        // flag below is cleared either way.
        if (windowFullscreen())
            qCWarning(lcPlayer).noquote() << "PlayerScreen exit FS: the window stayed in full screen";
    }
    setOsFullscreen(false);
}

void PlayerViewModel::_enterOsFullscreen()
{
    if (m_disposed)
        return;
    // Remembered so that a window already in full screen causes no warning.
    const bool wasFullscreen = windowFullscreen();
    if (!m_playerWindow.enterFullscreen())
        qCWarning(lcPlayer).noquote() << "PlayerScreen enter FS: no window";
    else if (!wasFullscreen && !windowFullscreen())
        qCWarning(lcPlayer).noquote() << "PlayerScreen enter FS: the window did not enter full screen";
    // Set whatever the window did, so that Escape first undoes the page's full screen instead of
    // leaving the player.
    setOsFullscreen(true);
}

void PlayerViewModel::_toggleOsFullscreen()
{
    if (m_disposed)
        return;
    if (windowFullscreen() || m_isOsFullscreen)
        _exitOsFullscreen();
    else
        _enterOsFullscreen();
}

void PlayerViewModel::_onFullscreenToggleMessage()
{
    if (m_disposed || isAd())
        return;
    // The page answered the same double click with its own full screen: that one stands.
    if (m_pageFullscreenClock.isValid() && m_pageFullscreenClock.elapsed() < kOwnFullscreenMs) {
        qCInfo(lcPlayer).noquote() << "PlayerScreen: double click left to the page's own full screen";
        return;
    }
    _toggleOsFullscreen();
}

void PlayerViewModel::_onEditingMessage(bool editing)
{
    if (m_disposed)
        return;
    m_playerWindow.setPageEditing(editing);
}

QVariantList PlayerViewModel::shortcuts() const
{
    const auto row = [](QStringList keys, const char *action) {
        return QVariantMap {{QStringLiteral("keys"), keys}, {QStringLiteral("action"), QString::fromUtf8(action)}};
    };
    QVariantList rows;
    if (!isAd()) {
        rows << row({QStringLiteral("Пробел"), QStringLiteral("Enter")}, "Пауза и продолжение")
             << row({QStringLiteral("←"), QStringLiteral("J")}, "Назад на 20 секунд")
             << row({QStringLiteral("→"), QStringLiteral("L")}, "Вперёд на 20 секунд")
             << row({QStringLiteral("↑"), QStringLiteral("↓")}, "Громче и тише на 10 %");
    }
    rows << row({QStringLiteral("M")}, "Выключить и включить звук");
    if (!isAd())
        rows << row(
            {QStringLiteral("F"), QStringLiteral("F11"), QStringLiteral("Двойной щелчок")}, "Во весь экран и обратно");
    rows << row({QStringLiteral("F1"), QStringLiteral("?")}, "Эта подсказка")
         << row({QStringLiteral("Esc")}, "Выйти из полноэкранного режима, иначе закрыть плеер");
    return rows;
}

void PlayerViewModel::_onHtmlFullscreenChanged(bool value)
{
    m_pageFullscreenClock.start();
    qCInfo(lcPlayer).noquote() << QStringLiteral("PlayerScreen: WebView2 containsFullscreen → ")
            + (value ? QStringLiteral("true") : QStringLiteral("false"));
    if (value)
        _enterOsFullscreen();
    else if (m_isOsFullscreen)
        _exitOsFullscreen();
}

void PlayerViewModel::_onControllerReady(QObject *controller)
{
    if (m_disposed || !controller)
        return;
    m_controller = controller;
    for (const auto &c : std::as_const(m_messageConnections))
        disconnect(c);
    m_messageConnections.clear();
    // The controller's page messages, by their signals' names: this view model does not link the
    // engine's library.
    const QMetaObject *theirs = controller->metaObject();
    const QMetaObject *ours = metaObject();
    const auto follow = [&](const char *signal, const char *slot) {
        const int from = theirs->indexOfSignal(QMetaObject::normalizedSignature(signal).constData());
        const int to = ours->indexOfMethod(QMetaObject::normalizedSignature(slot).constData());
        if (from < 0 || to < 0) {
            qCWarning(lcPlayer).noquote() << "PlayerScreen: the host has no signal " + QString::fromLatin1(signal);
            return;
        }
        m_messageConnections.append(connect(controller, theirs->method(from), this, ours->method(to)));
    };
    follow("escapePressed()", "_onEscapeMessage()");
    follow("watched(QJsonObject)", "_onWatchedMessage(QJsonObject)");
    follow("htmlFullscreenMessage(bool)", "_onHtmlFullscreenMessage(bool)");
    follow("playbackMessage(bool)", "_onPlaybackMessage(bool)");
    follow("endedMessage()", "_onEndedMessage()");
    follow("crashedChanged()", "_onPageCrashedChanged()");
    follow("loadFailedChanged()", "_onPageLoadFailedChanged()");
    follow("pageLoaded()", "_onPageLoaded()");
    follow("scriptInjected(QString)", "_onScriptInjected(QString)");
    follow("editingMessage(bool)", "_onEditingMessage(bool)");
    follow("fullscreenToggleMessage()", "_onFullscreenToggleMessage()");

    m_pollTimer.stop();
    if (!isAd()) {
        m_pollTimer.start();
        _pollWatchedFromEmbed();
    }
}

void PlayerViewModel::_pollWatchedFromEmbed()
{
    if (!m_controller || isAd())
        return;
    QPointer<PlayerViewModel> self(this);
    runScript(QString::fromLatin1(kPollScript), [self](const QVariant &result) {
        if (!self || !result.isValid() || result.isNull())
            return;
        QString text = result.toString().trimmed();
        // A text result may come back as the JSON string of it.
        if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
            const QJsonDocument inner = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]");
            if (!inner.isArray() || !inner.array().at(0).isString()) {
                qCWarning(lcPlayer).noquote() << "PlayerScreen watched poll: not a JSON text: " + text;
                return;
            }
            text = inner.array().at(0).toString().trimmed();
        }
        if (text.isEmpty() || text == u"null")
            return;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            qCWarning(lcPlayer).noquote() << "PlayerScreen watched poll: " + error.errorString();
            return;
        }
        if (!doc.isObject())
            return;
        const QJsonObject answer = doc.object();
        if (!self->_answersForPlayerPage(answer.value(u"href").toString()))
            return;
        if (answer.value(u"playing").isBool())
            self->_onPlaybackMessage(answer.value(u"playing").toBool());
        if (answer.value(u"data").isObject())
            self->_markFromPlayerData(answer.value(u"data").toObject());
        if (self)
            self->_onVideoPosition(answer.value(u"position"), answer.value(u"duration"), answer.value(u"seekWaiting"),
                answer.value(u"data").toObject(), answer.value(u"href").toString());
    });
}

bool PlayerViewModel::_answersForPlayerPage(const QString &address) const
{
    bool confirmed = false;
    if (!m_controller
        || !QMetaObject::invokeMethod(m_controller.data(), "isPlayerDocument", Qt::DirectConnection,
            Q_RETURN_ARG(bool, confirmed), Q_ARG(QString, address))) {
        qCWarning(lcPlayer).noquote() << "PlayerScreen watched poll: the host cannot tell its player page";
        return false;
    }
    return confirmed;
}

void PlayerViewModel::_markFromPlayerData(const QJsonObject &data)
{
    QJsonValue id = data.value(u"collapse_id");
    // The second spelling is tried only when the first is absent or null; an empty text under the
    // first name ends the method below.
    if (id.isUndefined() || id.isNull())
        id = data.value(u"collapseId");
    const std::optional<QString> collapseId = textOf(id);
    if (!collapseId || collapseId->isEmpty())
        return;
    // Numbers and texts are brought to one form, so season 2 from a message and "2" from the poll
    // make the same item.
    const std::optional<QString> season = textOf(data.value(u"season"));
    const std::optional<QString> episode = textOf(data.value(u"episode"));
    const Marked item {collapseId, season, episode};
    // The same item is marked only once in a row.
    if (item == m_lastMarked)
        return;
    // Remembered before the write, so a failing one is not repeated and logged again at every
    // poll.
    m_lastMarked = item;
    if (m_disposed || !m_repository)
        return;
    std::optional<SeasonAndEpisode> part;
    // A part needs both values. With season "2" and no episode the title is marked without a part.
    if (given(season) && given(episode))
        part = SeasonAndEpisode {*season, *episode};
    qCDebug(lcPlayer).noquote() << "PlayerScreen: watched " + *collapseId + u' ' + logText(season) + u' '
            + logText(episode);
    // This runs inside a script callback or a signal's delivery, so an exception must not travel
    // on into Qt's event handling.
    try {
        m_repository->markAsWatchedByCollapseId(*collapseId, part);
    } catch (const std::exception &e) {
        qCWarning(lcPlayer).noquote() << "PlayerScreen watched poll: " + QString::fromUtf8(e.what());
    }
}

void PlayerViewModel::_onEscapeMessage()
{
    _handleEscape();
}

void PlayerViewModel::_onWatchedMessage(const QJsonObject &message)
{
    _markFromPlayerData(message);
}

void PlayerViewModel::_onHtmlFullscreenMessage(bool value)
{
    m_pageFullscreenClock.start();
    qCInfo(lcPlayer).noquote() << QStringLiteral("PlayerScreen: embed fullscreen message → ")
            + (value ? QStringLiteral("true") : QStringLiteral("false"));
    if (value)
        _enterOsFullscreen();
    else
        _exitOsFullscreen();
}

void PlayerViewModel::_onPlaybackMessage(bool playing)
{
    if (m_disposed || m_pagePlaying == playing)
        return;
    m_pagePlaying = playing;
    if (playing && !m_videoStarted) {
        m_videoStarted = true;
        m_noVideoTimer.stop();
        Q_EMIT changed();
    }
    publishMedia();
}

bool PlayerViewModel::waiting() const
{
    if (m_disposed || pageFailed() || m_offerShown || m_videoStarted)
        return false;
    // The advertisement's page is its own: it shows itself once loaded.
    if (isAd())
        return !m_pageLoaded;
    return !m_noVideo;
}

void PlayerViewModel::_onPageLoaded()
{
    if (m_disposed)
        return;
    const bool before = waiting();
    m_pageLoaded = true;
    if (!m_videoStarted && !m_noVideo && !m_noVideoTimer.isActive())
        m_noVideoTimer.start();
    if (waiting() != before)
        Q_EMIT changed();
}

void PlayerViewModel::_onPageLoadFailedChanged()
{
    if (m_disposed || !m_controller)
        return;
    const bool failed = m_controller->property("loadFailed").toBool();
    if (failed == m_pageLoadFailed)
        return;
    m_pageLoadFailed = failed;
    if (failed)
        qCInfo(lcPlayer).noquote() << "PlayerScreen: the page did not load: "
                + m_controller->property("loadError").toString();
    Q_EMIT changed();
}

void PlayerViewModel::_retry()
{
    if (m_disposed || !m_controller)
        return;
    qCInfo(lcPlayer).noquote() << "PlayerScreen: the page is loaded again";
    // A page loaded again is waited for anew, and tells its state anew.
    m_videoStarted = false;
    m_pageLoaded = false;
    m_noVideo = false;
    m_noVideoTimer.stop();
    m_pagePlaying.reset();
    QMetaObject::invokeMethod(m_controller.data(), "reload", Qt::DirectConnection);
    Q_EMIT changed();
}

void PlayerViewModel::_onEndedMessage()
{
    if (m_disposed)
        return;
    // At the end of a list the player stays on its last entry.
    _next();
}

void PlayerViewModel::_onPageCrashedChanged()
{
    if (m_disposed || !m_controller)
        return;
    m_pageCrashed = m_controller->property("crashed").toBool();
    // A page loaded again tells its state anew.
    m_pagePlaying.reset();
    Q_EMIT changed();
}

void PlayerViewModel::publishMedia()
{
    if (m_disposed)
        return;
    const std::optional<MovieDto> movie = playingMovie();
    MediaSession::Track track;
    track.title = !isAd() && movie && !movie->title.isEmpty() ? movie->title : title();
    if (!isAd() && movie && movie->poster.startsWith(u"http"))
        track.artUrl = movie->poster;
    MediaSession::Status status = MediaSession::Status::Stopped;
    if (!m_pageCrashed && m_pagePlaying)
        status = *m_pagePlaying ? MediaSession::Status::Playing : MediaSession::Status::Paused;
    m_playerWindow.publish(track, status,
        {.canGoNext = hasNext(),
            .canGoPrevious = false,
            .canPlayPause = !isAd(),
            .canSeek = !isAd() && m_durationMs > 0});
}

void PlayerViewModel::_onDownloadOffer(const QVariantMap &event)
{
    const QString uri = event.value(QStringLiteral("uri")).toString();
    if (m_disposed || uri.isEmpty())
        return;
    // One at a time: a page that offers again and again while the save dialog is up gets no more.
    if (m_offerInProgress) {
        if (m_offersDropped++ == 0)
            qCInfo(lcPlayer).noquote() << "PlayerScreen: download offer dropped, another is being taken: " + uri;
        return;
    }
    _handleDownloadOffer(uri, event.value(QStringLiteral("cookies")).toString(),
        event.value(QStringLiteral("suggestedFileName")).toString());
}

QCoro::Task<> PlayerViewModel::_handleDownloadOffer(QString uri, QString cookies, QString suggestedFileName)
{
    QPointer<PlayerViewModel> self(this);
    QPointer<MovieDownloadManager> downloads = m_downloads;
    if (!downloads) {
        qCWarning(lcPlayer).noquote() << "PlayerScreen: download offer failed: no download manager";
        co_return;
    }
    m_offerInProgress = true;
    m_offersDropped = 0;
    const auto taken = qScopeGuard(
        [self] {
            if (!self)
                return;
            self->m_offerInProgress = false;
            if (self->m_offersDropped > 1)
                qCInfo(lcPlayer).noquote()
                    << QStringLiteral("PlayerScreen: %1 download offers dropped meanwhile").arg(self->m_offersDropped);
        });
    const std::optional<MovieDto> movie = playingMovie();
    std::optional<QString> cookie;
    if (!cookies.isEmpty())
        cookie = cookies;
    QString movieId = movie ? movie->id : QStringLiteral("external");
    QString movieTitle = movie && !movie->title.isEmpty() ? movie->title : QStringLiteral("Загрузка");
    std::optional<QString> poster;
    if (movie)
        poster = movie->poster;
    // An advertisement's download is referred by its service, not by a player page.
    std::optional<QString> referer = isAd() ? m_adApiRoot : m_url.trimmed();
    std::optional<QString> fileName = suggestedFileName;
    try {
        const std::optional<DownloadEntry> started = co_await downloads->startExternalUrlWithSaveDialog(
            cookie, movieId, movieTitle, poster, referer, fileName, uri);
        if (started && self && !self->m_disposed)
            Q_EMIT self->snackbarRequested(QString::fromUtf8(kDownloadStarted), kSnackbarMs);
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        // No stack trace is at hand in C++: the failure's type stands in for it.
        qCWarning(lcPlayer).noquote() << "PlayerScreen: download offer failed: " + error + u'\n'
                + QString::fromLatin1(typeid(e).name());
        if (self && !self->m_disposed)
            Q_EMIT self->snackbarRequested(QString::fromUtf8(kDownloadFailed) + error, kSnackbarMs);
    }
}

} // namespace zyn
