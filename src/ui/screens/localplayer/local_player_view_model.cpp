/*
 * Takes one finished download from its entry id to playback: the entry is looked up, its file
 * checked and opened in the engine, and the position recorded while it plays. Keys, QML actions
 * and the desktop's media controls come in through the underscored methods or short handlers, and
 * their effect returns as engine signals, chiefly to onEngineState(). The flags m_disposed,
 * m_offerShown and m_begun and the failure text decide what is let through, so a new action has to
 * check those that concern it. Positions are written by record(), which needs a key, a begun video
 * and no open offer.
 */
#include "ui/screens/localplayer/local_player_view_model.h"

#include "app.h"
#include "core/logging.h"
#include "data/downloads/movie_download_manager.h"
#include "navigation/app_router.h"
#include "platform/url_launcher.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace zyn {

namespace {

// A voice of a download the player page offered: no voice of the title's.
bool isPageVoice(const QString &voice)
{
    // Both subtitle() and playbackKeyOf() ask here, so such a voice is neither shown nor made part
    // of the key.
    return voice.startsWith(QStringLiteral("player-"));
}

// Zero channels give an empty string, which trackLabel() leaves out of its facts. A count with no
// usual name is written as a number: 4 gives "4 кан.".
QString channelsText(int channels)
{
    switch (channels) {
    case 0:
        return {};
    case 1:
        return QStringLiteral("моно");
    case 2:
        return QStringLiteral("стерео");
    case 6:
        return QStringLiteral("5.1");
    case 8:
        return QStringLiteral("7.1");
    default:
        return QStringLiteral("%1 кан.").arg(channels);
    }
}

// failed() is nothing more than a non-empty failure text, so a real failure must map to a
// non-empty sentence here, or the screen would not count as failed.
QString failureTextOf(MpvPlayer::Failure failure)
{
    switch (failure) {
    case MpvPlayer::Failure::None:
        return {};
    case MpvPlayer::Failure::EngineMissing:
        return QString::fromUtf8(LocalPlayerViewModel::kEngineMissing);
    case MpvPlayer::Failure::NotLocal:
    case MpvPlayer::Failure::Unreadable:
        return QString::fromUtf8(LocalPlayerViewModel::kUnreadable);
    case MpvPlayer::Failure::UnknownFormat:
        return QString::fromUtf8(LocalPlayerViewModel::kUnknownFormat);
    case MpvPlayer::Failure::NothingToPlay:
        return QString::fromUtf8(LocalPlayerViewModel::kNothingToPlay);
    case MpvPlayer::Failure::Other:
        return QString::fromUtf8(LocalPlayerViewModel::kOtherFailure);
    }
    return {};
}

} // namespace

// The timers are only set up here and start later. The connections name this object as their
// context, so they end with it.
LocalPlayerViewModel::LocalPlayerViewModel(QObject *parent)
    : ScreenViewModel(parent)
{
    m_recordTimer.setInterval(kRecordEveryMs);
    connect(&m_recordTimer, &QTimer::timeout, this, &LocalPlayerViewModel::record);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHideControlsMs);
    // The conditions are tested again at the timeout, because playback may have stopped, or a
    // track list opened, since the timer was started.
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        if (playing() && m_trackPanel.isEmpty() && !m_offerShown)
            setControlsVisible(false);
    });
    m_seekSignTimer.setSingleShot(true);
    m_seekSignTimer.setInterval(kSeekSignMs);
    connect(&m_seekSignTimer, &QTimer::timeout, this, [this] {
        m_seekIcon.clear();
        Q_EMIT changed();
    });

    connect(&m_engine, &MpvPlayer::stateChanged, this, &LocalPlayerViewModel::onEngineState);
    // The position has a signal of its own, so its frequent updates do not make QML read again
    // everything bound to changed().
    connect(&m_engine, &MpvPlayer::positionChanged, this, [this] {
        m_playerWindow.publishProgress(m_engine.positionMs(), m_engine.durationMs());
        Q_EMIT positionChanged();
    });
    // Published again because canSeek depends on the duration: it is false while the duration is
    // 0.
    connect(&m_engine, &MpvPlayer::durationChanged, this, [this] {
        publishMedia();
        Q_EMIT changed();
    });
    connect(&m_engine, &MpvPlayer::tracksChanged, this, &LocalPlayerViewModel::tracksChanged);
    connect(&m_engine, &MpvPlayer::restarted, this, [this] {
        if (!m_disposed)
            m_playerWindow.publishSeeked(m_engine.positionMs());
        Q_EMIT changed();
    });

    connect(&m_playerWindow, &PlayerWindow::audioChanged, this, &LocalPlayerViewModel::applyAudio);
    connect(&m_playerWindow, &PlayerWindow::visibilityChanged, this, &LocalPlayerViewModel::onVisibilityChanged);
    // The desktop's player controls act as the keys do.
    connect(&m_playerWindow, &PlayerWindow::mediaPlayPause, this, &LocalPlayerViewModel::_togglePause);
    // Play and pause set a fixed state instead of toggling, so a repeated command changes nothing.
    // Play is held back while the offer shows, as the user has yet to choose where to start.
    connect(&m_playerWindow, &PlayerWindow::mediaPlay, this, [this] {
        if (!m_offerShown && !failed())
            m_engine.setPaused(false);
    });
    connect(&m_playerWindow, &PlayerWindow::mediaPause, this, [this] {
        if (!failed())
            m_engine.setPaused(true);
    });
    connect(&m_playerWindow, &PlayerWindow::mediaStop, this, &LocalPlayerViewModel::_leave);
    connect(&m_playerWindow, &PlayerWindow::mediaSeek, this, &LocalPlayerViewModel::_seekBy);
    connect(&m_playerWindow, &PlayerWindow::mediaSetPosition, this, &LocalPlayerViewModel::_seekTo);
}

// dispose() uses the engine, the window and the timers, so it runs in the destructor's body, while
// these members still exist. If the screen has called it already, it returns at once.
LocalPlayerViewModel::~LocalPlayerViewModel()
{
    dispose();
}

// The download list and the router are required. The position store and the launcher may be null,
// and the code that uses them checks for that.
bool LocalPlayerViewModel::attach(ZynApp &app)
{
    m_downloads = app.downloads();
    m_positions = app.positions();
    m_router = app.router();
    m_launcher = app.urlLauncher();
    m_playerWindow.start([this](int key) { return onKey(key); });
    m_playerWindow.useAudio(app.preferences());
    m_playerWindow.holdMediaSession(app.mediaSession());
    // Comes after useAudio(), so the engine is given the volume and mute state the window holds by
    // then.
    applyAudio();
    publishMedia();
    return m_downloads && m_router;
}

// m_started lets the first steps run once, even if this is called again. The task is not awaited
// here, so _start() has to guard its own lifetime.
void LocalPlayerViewModel::componentComplete()
{
    if (m_started || !attached())
        return;
    m_started = true;
    _start();
}

// The checks go from the list to the entry, its status and its file, and the first that fails ends
// in failWith() with its own sentence. The engine is given the file only when all have passed.
QCoro::Task<> LocalPlayerViewModel::_start()
{
    // The view model can be destroyed while the coroutine waits, and the coroutine would still
    // hold a plain this pointer. The QPointer turns null in that case.
    QPointer<LocalPlayerViewModel> self(this);
    QPointer<MovieDownloadManager> downloads = m_downloads;
    if (!downloads)
        co_return;
    co_await downloads->ensureLoaded();
    // self is tested first: m_disposed is a member and may be read only while the object exists.
    if (!self || m_disposed || !downloads)
        co_return;
    m_entry = downloads->findById(m_entryId);
    if (!m_entry) {
        qCWarning(lcVideo).noquote() << "LocalPlayer: no download " + m_entryId;
        failWith(QString::fromUtf8(kNoEntry));
        co_return;
    }
    // Announced before the remaining checks, so the title is there even when one of them fails.
    Q_EMIT changed();
    publishMedia();
    if (m_entry->status != DownloadStatus::completed) {
        failWith(QString::fromUtf8(kNotFinished));
        co_return;
    }
    const QFileInfo file(m_entry->savePath);
    if (!file.isFile()) {
        qCWarning(lcVideo).noquote() << "LocalPlayer: the file is gone: " + m_entry->savePath;
        failWith(QString::fromUtf8(kFileMissing));
        co_return;
    }
    // Without a key, as for an entry of no title, nothing is offered and nothing is recorded, but
    // the file still plays.
    m_key = playbackKeyOf(*m_entry);
    qint64 startMs = 0;
    // Any valid value skips the offer, 0 included, which starts at the beginning without asking. A
    // negative one is raised to 0. Without a value, considerOffer() may move startMs and set
    // m_offerShown, so it has to run before open() reads both.
    const QVariant resume = m_part.value(QStringLiteral("resumeMs"));
    if (resume.isValid())
        startMs = std::max<qint64>(resume.toLongLong(), 0);
    else
        considerOffer(&startMs);
    qCInfo(lcVideo).noquote() << QStringLiteral("LocalPlayer: plays %1 from %2 ms").arg(m_entry->id).arg(startMs);
    // While the offer shows, the picture of where it was left waits under it.
    m_engine.open(file.absoluteFilePath(), startMs, m_offerShown);
    applyAudio();
    Q_EMIT changed();
}

void LocalPlayerViewModel::dispose()
{
    if (m_disposed)
        return;
    // Where the user left, as last known.
    record();
    // Set after record(), which does nothing once disposed, and before setPaused(), so that
    // onEngineState() ignores the state change this may cause.
    m_disposed = true;
    m_recordTimer.stop();
    m_hideTimer.stop();
    m_seekSignTimer.stop();
    // The sound stops with the screen, not when the engine is gone.
    m_engine.setPaused(true);
    m_playerWindow.dispose();
}

void LocalPlayerViewModel::setWindow(QQuickWindow *window)
{
    if (!m_playerWindow.setWindow(window))
        return;
    // The window may be in full screen already when it is handed over, so the flag is read from it
    // at once instead of waiting for a change of visibility.
    m_isOsFullscreen = m_playerWindow.isFullscreen();
    Q_EMIT changed();
}

QString LocalPlayerViewModel::title() const
{
    return m_entry ? m_entry->movieTitle : QString();
}

// Voice "Дубляж", season "1" and episode "3" give "Дубляж · Сезон 1, эпизод 3". A season without
// an episode, or the reverse, is left out.
QString LocalPlayerViewModel::subtitle() const
{
    if (!m_entry)
        return {};
    QStringList parts;
    if (!m_entry->voice.isEmpty() && !isPageVoice(m_entry->voice))
        parts << m_entry->voice;
    if (m_entry->season && m_entry->episode)
        parts << QStringLiteral("Сезон %1, эпизод %2").arg(*m_entry->season, *m_entry->episode);
    return parts.join(QStringLiteral(" · "));
}

// Idle counts as waiting to cover the time before open(), while the download list loads. A check
// that fails in _start() leaves the engine idle too, so without the test of failed() the spinner
// would keep turning under the message.
bool LocalPlayerViewModel::waiting() const
{
    return !failed() && !m_disposed
        && (m_engine.state() == MpvPlayer::State::Loading || m_engine.state() == MpvPlayer::State::Idle);
}

// A missing season or episode becomes an empty string. Movie "77", season "1", episode "3" and
// voice "player-2" give the key 77, 1, 3 and an empty voice.
std::optional<PlaybackKey> LocalPlayerViewModel::playbackKeyOf(const DownloadEntry &entry)
{
    if (entry.movieId.isEmpty() || entry.movieId == u"external")
        return std::nullopt;
    return PlaybackKey {entry.movieId, entry.season.value_or(QString()), entry.episode.value_or(QString()),
        isPageVoice(entry.voice) ? QString() : entry.voice};
}

// The table holds lower-case codes, and the input is trimmed and lowered to match: " RUS" gives
// "Русский". Some languages are listed under two three-letter codes, such as "ger" and "deu",
// because ISO 639-2 has both.
QString LocalPlayerViewModel::languageName(const QString &code)
{
    static const QHash<QString, QString> names {
        {QStringLiteral("rus"), QStringLiteral("Русский")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("eng"), QStringLiteral("Английский")},
        {QStringLiteral("en"), QStringLiteral("Английский")},
        {QStringLiteral("ukr"), QStringLiteral("Украинский")},
        {QStringLiteral("uk"), QStringLiteral("Украинский")},
        {QStringLiteral("bel"), QStringLiteral("Белорусский")},
        {QStringLiteral("kaz"), QStringLiteral("Казахский")},
        {QStringLiteral("jpn"), QStringLiteral("Японский")},
        {QStringLiteral("ja"), QStringLiteral("Японский")},
        {QStringLiteral("kor"), QStringLiteral("Корейский")},
        {QStringLiteral("ko"), QStringLiteral("Корейский")},
        {QStringLiteral("chi"), QStringLiteral("Китайский")},
        {QStringLiteral("zho"), QStringLiteral("Китайский")},
        {QStringLiteral("zh"), QStringLiteral("Китайский")},
        {QStringLiteral("fre"), QStringLiteral("Французский")},
        {QStringLiteral("fra"), QStringLiteral("Французский")},
        {QStringLiteral("fr"), QStringLiteral("Французский")},
        {QStringLiteral("ger"), QStringLiteral("Немецкий")},
        {QStringLiteral("deu"), QStringLiteral("Немецкий")},
        {QStringLiteral("de"), QStringLiteral("Немецкий")},
        {QStringLiteral("spa"), QStringLiteral("Испанский")},
        {QStringLiteral("es"), QStringLiteral("Испанский")},
        {QStringLiteral("ita"), QStringLiteral("Итальянский")},
        {QStringLiteral("it"), QStringLiteral("Итальянский")},
        {QStringLiteral("por"), QStringLiteral("Португальский")},
        {QStringLiteral("pt"), QStringLiteral("Португальский")},
        {QStringLiteral("tur"), QStringLiteral("Турецкий")},
        {QStringLiteral("tr"), QStringLiteral("Турецкий")},
        {QStringLiteral("pol"), QStringLiteral("Польский")},
        {QStringLiteral("pl"), QStringLiteral("Польский")},
    };
    return names.value(code.trimmed().toLower());
}

// No title, language "eng", codec "ac3" and 6 channels give "Английский · AC3, 5.1". With none of
// these, track number 2 reads "Дорожка 2".
QString LocalPlayerViewModel::trackLabel(const MediaTrack &track, int number)
{
    QString name = track.title.trimmed();
    if (name.isEmpty())
        name = languageName(track.language);
    // A code the table does not know is still shown, in capitals: "swe" gives "SWE". "und" is the
    // ISO code for an undetermined language, so it falls through to the number.
    if (name.isEmpty() && !track.language.isEmpty() && track.language != u"und")
        name = track.language.toUpper();
    if (name.isEmpty())
        name = QStringLiteral("Дорожка %1").arg(number);
    QStringList facts;
    if (!track.codec.isEmpty())
        facts << track.codec.toUpper();
    if (const QString channels = channelsText(track.channels); !channels.isEmpty())
        facts << channels;
    if (track.external)
        facts << QStringLiteral("из файла рядом");
    return facts.isEmpty() ? name : name + QStringLiteral(" · ") + facts.join(QStringLiteral(", "));
}

// The number in a label is the place in this list, counted from 1. The id is the engine's own and
// is what _setAudioTrack() expects back.
QVariantList LocalPlayerViewModel::audioTracks() const
{
    QVariantList list;
    const QList<MediaTrack> &tracks = m_engine.audioTracks();
    for (qsizetype i = 0; i < tracks.size(); ++i)
        list.append(QVariantMap {{QStringLiteral("id"), tracks[i].id},
            {QStringLiteral("label"), trackLabel(tracks[i], int(i) + 1)},
            {QStringLiteral("selected"), tracks[i].id == m_engine.audioTrack()}});
    return list;
}

QVariantList LocalPlayerViewModel::subtitleTracks() const
{
    QVariantList list;
    const QList<MediaTrack> &tracks = m_engine.subtitleTracks();
    // With no subtitles the list stays empty, so the row for switching them off never stands
    // alone.
    if (tracks.isEmpty())
        return list;
    list.append(QVariantMap {{QStringLiteral("id"), 0}, {QStringLiteral("label"), QString::fromUtf8(kSubtitlesOff)},
        {QStringLiteral("selected"), m_engine.subtitleTrack() == 0}});
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        MediaTrack shown = tracks[i];
        // The format of a subtitle says nothing to the user.
        shown.codec.clear();
        list.append(
            QVariantMap {{QStringLiteral("id"), tracks[i].id}, {QStringLiteral("label"), trackLabel(shown, int(i) + 1)},
                {QStringLiteral("selected"), tracks[i].id == m_engine.subtitleTrack()}});
    }
    return list;
}

// A single audio track leaves nothing to choose, but a single subtitle track does, since it can be
// switched off.
bool LocalPlayerViewModel::hasTrackChoice() const
{
    return m_engine.audioTracks().size() > 1 || !m_engine.subtitleTracks().isEmpty();
}

// These texts are written by hand: the keys have to match onKey(), and the tens have to match
// kSeekSeconds and kVolumeStep.
QVariantList LocalPlayerViewModel::shortcuts()
{
    const auto row = [](QStringList keys, const char *action) {
        return QVariantMap {{QStringLiteral("keys"), keys}, {QStringLiteral("action"), QString::fromUtf8(action)}};
    };
    return {
        row({QStringLiteral("Пробел"), QStringLiteral("K")}, "Пауза и продолжение"),
        row({QStringLiteral("←"), QStringLiteral("J")}, "Назад на 10 секунд"),
        row({QStringLiteral("→"), QStringLiteral("L")}, "Вперёд на 10 секунд"),
        row({QStringLiteral("↑"), QStringLiteral("↓")}, "Громче и тише на 10 %"),
        row({QStringLiteral("M")}, "Выключить и включить звук"),
        row({QStringLiteral("F"), QStringLiteral("F11"), QStringLiteral("Двойной щелчок")}, "Во весь экран и обратно"),
        row({QStringLiteral("F1"), QStringLiteral("?")}, "Эта подсказка"),
        row({QStringLiteral("Esc")}, "Выйти из полноэкранного режима, иначе закрыть плеер"),
    };
}

// Nothing here clears the text afterwards to try again, so a failure lasts as long as the view
// model. The text is set before closeOffer(), because that calls armControlsTimer(), which must
// already see failed() to keep the controls up.
void LocalPlayerViewModel::failWith(const QString &text, const QString &externalPath)
{
    m_failureText = text;
    m_externalPath = externalPath;
    m_externalNote.clear();
    closeOffer();
    m_recordTimer.stop();
    m_hideTimer.stop();
    m_controlsVisible = true;
    m_trackPanel.clear();
    publishMedia();
    Q_EMIT changed();
}

void LocalPlayerViewModel::onEngineState()
{
    if (m_disposed)
        return;
    const MpvPlayer::State state = m_engine.state();
    if (state == MpvPlayer::State::Failed) {
        const QFileInfo file(m_engine.path());
        // The path is passed on only if the file still exists; an empty one keeps
        // canOpenExternally() false.
        failWith(failureTextOf(m_engine.failure()), file.isFile() ? file.absoluteFilePath() : QString());
        m_lastState = state;
        return;
    }
    const bool shown
        = state == MpvPlayer::State::Playing || state == MpvPlayer::State::Paused || state == MpvPlayer::State::Ended;
    if (shown)
        m_begun = true;
    if (state == MpvPlayer::State::Playing) {
        m_recordTimer.start();
    } else {
        m_recordTimer.stop();
        // Paused or at the end: that is where it stays.
        if (m_lastState == MpvPlayer::State::Playing || state == MpvPlayer::State::Ended)
            record();
    }
    m_lastState = state;
    armControlsTimer();
    publishMedia();
    Q_EMIT changed();
}

// Returns true when the key was used. Escape works in any state, volume and full screen need no
// failure and no open track list, and seeking and pausing also need the offer to be answered.
bool LocalPlayerViewModel::onKey(int key)
{
    // M, F1 and "?" are taken before (PlayerWindow).
    if (key == Qt::Key_Escape) {
        _handleEscape();
        return true;
    }
    // The failure's buttons and an open track list take the other keys.
    if (failed() || !m_trackPanel.isEmpty())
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
    // While the offer shows, the rest is its buttons'.
    if (m_offerShown)
        return false;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_J:
        _seekBy(-kSeekSeconds * 1000);
        return true;
    case Qt::Key_Right:
    case Qt::Key_L:
        _seekBy(kSeekSeconds * 1000);
        return true;
    case Qt::Key_Space:
    case Qt::Key_K:
    case Qt::Key_MediaTogglePlayPause:
        _togglePause();
        // Brings the controls up and restarts their countdown, as a key press moves no pointer.
        _pointerMoved();
        return true;
    default:
        return false;
    }
}

void LocalPlayerViewModel::_togglePause()
{
    if (m_disposed || failed() || m_offerShown)
        return;
    const MpvPlayer::State state = m_engine.state();
    if (state == MpvPlayer::State::Idle || state == MpvPlayer::State::Loading)
        return;
    // Only Playing leads to a pause; from Paused or Ended the engine is told to go on.
    m_engine.setPaused(state == MpvPlayer::State::Playing);
}

// The offset is in milliseconds: a key press sends 10 * 1000 = 10000, negative for going back.
// Zero is refused, as it would otherwise show the "replay" sign for no move.
void LocalPlayerViewModel::_seekBy(qint64 offsetMs)
{
    if (m_disposed || failed() || m_offerShown || !m_begun || offsetMs == 0)
        return;
    m_engine.seekBy(offsetMs);
    showSeekSign(offsetMs > 0);
    _pointerMoved();
}

void LocalPlayerViewModel::_seekTo(qint64 positionMs)
{
    if (m_disposed || failed() || !m_begun || positionMs < 0)
        return;
    // The desktop (or the bar) chose where to play: that answers the offer.
    if (m_offerShown) {
        // The offer closes before the engine moves, because record() and armControlsTimer() both
        // hold back while it shows.
        closeOffer();
        m_engine.seekTo(positionMs);
        m_engine.setPaused(false);
        return;
    }
    m_engine.seekTo(positionMs);
}

void LocalPlayerViewModel::_setAudioTrack(int id)
{
    m_engine.setAudioTrack(id);
    // Cleared before armControlsTimer(), which does not let the controls hide while a list is
    // open.
    m_trackPanel.clear();
    armControlsTimer();
    Q_EMIT changed();
}

// Id 0 is the "Выключены" row that subtitleTracks() puts first.
void LocalPlayerViewModel::_setSubtitleTrack(int id)
{
    m_engine.setSubtitleTrack(id);
    m_trackPanel.clear();
    armControlsTimer();
    Q_EMIT changed();
}

// With "audio" open, "subtitles" switches to the other list, while "audio" again or an unknown
// name closes it.
void LocalPlayerViewModel::_toggleTrackPanel(const QString &panel)
{
    const QString next = panel == m_trackPanel || (panel != u"audio" && panel != u"subtitles") ? QString() : panel;
    if (next == m_trackPanel)
        return;
    m_trackPanel = next;
    setControlsVisible(true);
    armControlsTimer();
    Q_EMIT changed();
}

// Leaves startMs as it was unless there is a place to offer. With 754000 ms kept, the file opens
// at 754000 and waits there for _resume() or _restart().
void LocalPlayerViewModel::considerOffer(qint64 *startMs)
{
    if (!m_key || !m_positions)
        return;
    const std::optional<PlaybackPosition> left = m_positions->resumeFor(*m_key);
    if (!left || left->positionMs <= 0)
        return;
    qCInfo(lcVideo).noquote() << QStringLiteral("LocalPlayer: offers to continue from %1 ms").arg(left->positionMs);
    m_offerMs = left->positionMs;
    m_offerDurationMs = left->durationMs;
    m_offerShown = true;
    *startMs = m_offerMs;
}

// Does not touch the engine, so a caller that wants playback has to unpause it itself. The flag is
// cleared before armControlsTimer() reads it.
void LocalPlayerViewModel::closeOffer()
{
    if (!m_offerShown)
        return;
    m_offerShown = false;
    armControlsTimer();
    Q_EMIT changed();
}

void LocalPlayerViewModel::_resume()
{
    if (!m_offerShown || m_disposed)
        return;
    closeOffer();
    // It waits at the place already.
    m_engine.setPaused(false);
}

void LocalPlayerViewModel::_restart()
{
    if (!m_offerShown || m_disposed)
        return;
    closeOffer();
    // The file was opened at the kept place, so the engine goes back to 0 before it is unpaused.
    m_engine.seekTo(0);
    m_engine.setPaused(false);
}

// While the offer shows, the engine only waits at the kept place, so nothing is written until the
// user answers.
void LocalPlayerViewModel::record()
{
    if (m_disposed || !m_key || !m_positions || !m_entry || !m_begun || m_offerShown || failed())
        return;
    const qint64 at = m_engine.positionMs();
    // A pause at 61000 ms is written once, and dispose() at the same place adds nothing. The field
    // starts at -1, so a position of 0 still counts as new.
    if (at == m_lastRecordedMs)
        return;
    m_lastRecordedMs = at;
    m_positions->record(*m_key, downloadPlayAddress(m_entry->id), at, m_engine.durationMs());
}

void LocalPlayerViewModel::publishMedia()
{
    if (m_disposed)
        return;
    MediaSession::Track track;
    track.title = m_entry && !m_entry->movieTitle.isEmpty() ? m_entry->movieTitle : QStringLiteral("Плеер");
    // Only web addresses, "http" and "https" alike, are passed on as artwork; otherwise artUrl is
    // left unset.
    if (m_entry && m_entry->poster && m_entry->poster->startsWith(u"http"))
        track.artUrl = *m_entry->poster;
    MediaSession::Status status = MediaSession::Status::Stopped;
    switch (m_engine.state()) {
    case MpvPlayer::State::Playing:
        status = MediaSession::Status::Playing;
        break;
    case MpvPlayer::State::Paused:
    // The end is published as a pause. Idle, Loading and Failed fall to the default and stay
    // Stopped.
    case MpvPlayer::State::Ended:
        status = MediaSession::Status::Paused;
        break;
    default:
        break;
    }
    m_playerWindow.publish(track, status,
        {.canGoNext = false,
            .canGoPrevious = false,
            .canPlayPause = !failed(),
            .canSeek = !failed() && m_engine.durationMs() > 0});
}

// Sound goes one way: the window holds the volume and mute state and the engine follows. The
// volume keys therefore change the window, whose audioChanged signal leads here.
void LocalPlayerViewModel::applyAudio()
{
    m_engine.setVolume(m_playerWindow.volumePercent());
    m_engine.setMuted(m_playerWindow.muted());
}

void LocalPlayerViewModel::showSeekSign(bool forward)
{
    m_seekIcon = forward ? QStringLiteral("forward") : QStringLiteral("replay");
    // Starting a running timer begins it anew, so quick repeated seeks keep the sign up until 400
    // ms after the last one.
    m_seekSignTimer.start();
    Q_EMIT changed();
}

void LocalPlayerViewModel::setControlsVisible(bool visible)
{
    // Pointer moves arrive often, and this keeps them from sending changed() when nothing changes.
    if (visible == m_controlsVisible)
        return;
    m_controlsVisible = visible;
    Q_EMIT changed();
}

// Call this after changing anything it tests: the playing state, the offer, the track list or the
// failure. A running countdown starts over from 3000 ms; otherwise it stops and the controls come
// back.
void LocalPlayerViewModel::armControlsTimer()
{
    if (playing() && !m_offerShown && m_trackPanel.isEmpty() && !failed()) {
        m_hideTimer.start();
        return;
    }
    m_hideTimer.stop();
    setControlsVisible(true);
}

void LocalPlayerViewModel::_pointerMoved()
{
    if (m_disposed)
        return;
    setControlsVisible(true);
    armControlsTimer();
}

// The flag follows what the window reports, so full screen entered or left by other means is
// noticed too. A change from normal to maximized sends nothing.
void LocalPlayerViewModel::onVisibilityChanged(QWindow::Visibility visibility)
{
    const bool fullscreen = visibility == QWindow::FullScreen;
    if (fullscreen == m_isOsFullscreen || m_disposed)
        return;
    m_isOsFullscreen = fullscreen;
    Q_EMIT changed();
}

void LocalPlayerViewModel::_toggleOsFullscreen()
{
    if (m_disposed)
        return;
    // Asks the window itself, since m_isOsFullscreen is updated only when the change of visibility
    // is reported.
    if (m_playerWindow.isFullscreen())
        _exitOsFullscreen();
    else if (!m_playerWindow.enterFullscreen())
        qCWarning(lcVideo).noquote() << "LocalPlayer: full screen without a window";
}

void LocalPlayerViewModel::_exitOsFullscreen()
{
    m_playerWindow.leaveFullscreen();
}

// One press undoes one layer. With a track list open in full screen, the first closes the list,
// the second leaves full screen and the third closes the player.
void LocalPlayerViewModel::_handleEscape()
{
    if (!m_trackPanel.isEmpty())
        _toggleTrackPanel(m_trackPanel);
    else if (m_playerWindow.isFullscreen())
        _exitOsFullscreen();
    else
        _leave();
}

// Full screen is left even when the router has nothing to go back to.
void LocalPlayerViewModel::_leave()
{
    _exitOsFullscreen();
    if (m_router && m_router->canPop())
        m_router->pop();
}

void LocalPlayerViewModel::_openExternally()
{
    // m_externalRunning stays set while the launcher is awaited, so a second press does not start
    // another launch.
    if (!canOpenExternally() || m_externalRunning)
        return;
    openExternally(m_externalPath);
}

// The path is taken by value, so the coroutine keeps its own copy while it waits; a reference to
// m_externalPath could change or dangle.
QCoro::Task<> LocalPlayerViewModel::openExternally(QString path)
{
    if (!m_launcher)
        co_return;
    QPointer<LocalPlayerViewModel> self(this);
    m_externalRunning = true;
    qCInfo(lcVideo).noquote() << "LocalPlayer: to the system's player: " + path;
    QStringList schemes;
    schemes << QStringLiteral("file");
    const bool opened = co_await m_launcher->openWithHandler(QUrl::fromLocalFile(path), schemes);
    // The view model may be gone once the launcher answers, so no member is touched before this
    // test.
    if (!self)
        co_return;
    // Cleared whatever the outcome, so the user can try again. Success also removes the note of an
    // earlier attempt.
    m_externalRunning = false;
    m_externalNote = opened ? QString() : QString::fromUtf8(kNoExternalPlayer);
    Q_EMIT changed();
}

} // namespace zyn
