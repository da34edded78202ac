#pragma once

#include "data/downloads/download_entry.h"
#include "data/playback_positions.h"
#include "ui/components/player_window.h"
#include "ui/components/screen_view_model.h"
#include "video/mpv_player.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zyn {

class AppRouter;
class MovieDownloadManager;
class UrlLauncher;

// The local player: a finished download's file played in the application, offline (nothing here
// asks the service for anything), on the engine of MpvPlayer, in the window the other players
// share (PlayerWindow: keys, full screen, the sound kept in the preferences, the desktop's media
// session and its screensaver hold).
//
// Positions are recorded for the entry's part (its title, season, episode and voice: the key the
// movie player uses, so the home row and the cards show one progress) with the entry's own play
// address (downloadPlayAddress), so resuming from the home row plays the file again; a part left
// unfinished is offered to continue ("Продолжить с …" / "С начала") as in the movie player.
//
// A file that cannot be played says why, and offers it to the system's player for its type
// ("Открыть во внешнем проигрывателе", the URL launcher with the file's address).
class LocalPlayerViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // From the route: the download entry's id, and the part map (its "resumeMs" starts there
    // without asking). Read when the view model is completed.
    Q_PROPERTY(QString entryId MEMBER m_entryId NOTIFY paramsChanged)
    Q_PROPERTY(QVariantMap part MEMBER m_part NOTIFY paramsChanged)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY changed)
    // The engine, for the screen's VideoSurface.
    Q_PROPERTY(QObject *engine READ engine CONSTANT)
    // The window, the sound and the overlay with the keys.
    Q_PROPERTY(zyn::PlayerWindow *player READ player CONSTANT)
    Q_PROPERTY(QVariantList shortcuts READ shortcuts CONSTANT)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool ended READ ended NOTIFY changed)
    // The spinner: the file is being opened (or its start sought).
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY positionChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)

    // The file cannot be played: a title, why (a Russian sentence), and whether the system's own
    // player may be offered (there is a file to give it); what came of that offer.
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(bool canOpenExternally READ canOpenExternally NOTIFY changed)
    Q_PROPERTY(QString externalNote READ externalNote NOTIFY changed)

    // The file's audio and subtitle tracks: {id, label, selected}; the subtitles start with
    // "Выключены" (id 0). Shown as a choice only when there is one to make.
    Q_PROPERTY(QVariantList audioTracks READ audioTracks NOTIFY tracksChanged)
    Q_PROPERTY(QVariantList subtitleTracks READ subtitleTracks NOTIFY tracksChanged)
    Q_PROPERTY(bool hasTrackChoice READ hasTrackChoice NOTIFY tracksChanged)
    // The open track list: "audio", "subtitles", or "" when closed.
    Q_PROPERTY(QString trackPanel READ trackPanel NOTIFY changed)

    Q_PROPERTY(bool offerShown READ offerShown NOTIFY changed)
    Q_PROPERTY(QString resumeText READ resumeText NOTIFY changed)
    Q_PROPERTY(QString restartText READ restartText CONSTANT)
    Q_PROPERTY(QString offerDetail READ offerDetail NOTIFY changed)
    Q_PROPERTY(double offerProgress READ offerProgress NOTIFY changed)

    // The controls over the picture: they go a while after the pointer or a key last moved while
    // it plays, and come back with either.
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(bool isOsFullscreen READ isOsFullscreen NOTIFY changed)
    // The seek sign ("replay" or "forward") for a moment after a seek by the keys; empty otherwise.
    Q_PROPERTY(QString seekIcon READ seekIcon NOTIFY changed)

public:
    static constexpr int kSeekSeconds = 10;
    static constexpr int kVolumeStep = 10; // percent, as in the other players
    static constexpr int kRecordEveryMs = 2000;
    static constexpr int kHideControlsMs = 3000;
    static constexpr int kSeekSignMs = 400;
    static constexpr auto kFailedTitle = "Не удалось воспроизвести файл";
    static constexpr auto kNoEntry = "Этой загрузки больше нет в списке загрузок.";
    static constexpr auto kNotFinished = "Файл ещё не скачан до конца.";
    static constexpr auto kFileMissing = "Файл не найден: его переместили или удалили.";
    static constexpr auto kUnreadable = "Файл не открывается: нет доступа к нему, или он повреждён.";
    static constexpr auto kUnknownFormat = "Формат файла не распознан: возможно, он повреждён.";
    static constexpr auto kNothingToPlay = "В файле нет ни видео, ни звука, которые можно воспроизвести.";
    static constexpr auto kEngineMissing = "Встроенный проигрыватель не запустился.";
    static constexpr auto kOtherFailure = "Встроенный проигрыватель не смог его воспроизвести.";
    static constexpr auto kNoExternalPlayer = "Не нашлось программы, которая открывает этот файл.";
    static constexpr auto kSubtitlesOff = "Выключены";

    explicit LocalPlayerViewModel(QObject *parent = nullptr);
    ~LocalPlayerViewModel() override;

    void componentComplete() override;

    [[nodiscard]] QQuickWindow *window() const { return m_playerWindow.window(); }
    void setWindow(QQuickWindow *window);
    [[nodiscard]] QObject *engine() { return &m_engine; }
    [[nodiscard]] MpvPlayer &mpv() { return m_engine; }
    [[nodiscard]] PlayerWindow *player() { return &m_playerWindow; }
    [[nodiscard]] static QVariantList shortcuts();

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] bool playing() const { return m_engine.state() == MpvPlayer::State::Playing; }
    [[nodiscard]] bool ended() const { return m_engine.state() == MpvPlayer::State::Ended; }
    [[nodiscard]] bool waiting() const;
    [[nodiscard]] qint64 positionMs() const { return m_engine.positionMs(); }
    [[nodiscard]] QString positionText() const { return playback::clockText(positionMs()); }
    [[nodiscard]] qint64 durationMs() const { return m_engine.durationMs(); }
    [[nodiscard]] QString durationText() const { return playback::clockText(durationMs()); }
    [[nodiscard]] bool failed() const { return !m_failureText.isEmpty(); }
    [[nodiscard]] QString failureText() const { return m_failureText; }
    [[nodiscard]] bool canOpenExternally() const { return failed() && !m_externalPath.isEmpty(); }
    [[nodiscard]] QString externalNote() const { return m_externalNote; }
    [[nodiscard]] QVariantList audioTracks() const;
    [[nodiscard]] QVariantList subtitleTracks() const;
    [[nodiscard]] bool hasTrackChoice() const;
    [[nodiscard]] QString trackPanel() const { return m_trackPanel; }
    [[nodiscard]] bool offerShown() const { return m_offerShown; }
    [[nodiscard]] QString resumeText() const { return playback::resumeText(m_offerMs); }
    [[nodiscard]] static QString restartText() { return QString::fromUtf8(playback::kRestart); }
    [[nodiscard]] QString offerDetail() const { return playback::leftAtText(m_offerMs, m_offerDurationMs); }
    [[nodiscard]] double offerProgress() const { return playback::leftAtShare(m_offerMs, m_offerDurationMs); }
    [[nodiscard]] bool controlsVisible() const { return m_controlsVisible; }
    [[nodiscard]] bool isOsFullscreen() const { return m_isOsFullscreen; }
    [[nodiscard]] QString seekIcon() const { return m_seekIcon; }
    // The part recorded for; none for an entry that names no title.
    [[nodiscard]] const std::optional<PlaybackKey> &playbackKey() const { return m_key; }
    [[nodiscard]] const std::optional<DownloadEntry> &entry() const { return m_entry; }

    // The part a download is: its title, season, episode and voice as the movie player keys them;
    // a voice the player page chose ("player-…") is none. None for an entry of no title.
    [[nodiscard]] static std::optional<PlaybackKey> playbackKeyOf(const DownloadEntry &entry);
    // How a track reads in the list: its title, else its language's name, else its number; with
    // what tells it apart from another of the same name.
    [[nodiscard]] static QString trackLabel(const MediaTrack &track, int number);
    // The Russian name of a language the file tags (ISO 639, "rus", "en"); empty when unknown.
    [[nodiscard]] static QString languageName(const QString &code);

    // The screen's actions.
    Q_INVOKABLE void _togglePause();
    Q_INVOKABLE void _seekBy(qint64 offsetMs);
    Q_INVOKABLE void _seekTo(qint64 positionMs);
    Q_INVOKABLE void _setAudioTrack(int id);
    Q_INVOKABLE void _setSubtitleTrack(int id);
    // Opens or closes a track list ("audio", "subtitles"); the same one again closes it.
    Q_INVOKABLE void _toggleTrackPanel(const QString &panel);
    Q_INVOKABLE void _resume();
    Q_INVOKABLE void _restart();
    Q_INVOKABLE void _toggleOsFullscreen();
    Q_INVOKABLE void _exitOsFullscreen();
    Q_INVOKABLE void _handleEscape();
    Q_INVOKABLE void _leave();
    // The pointer moved over the picture: the controls come back for a while.
    Q_INVOKABLE void _pointerMoved();
    // "Открыть во внешнем проигрывателе".
    Q_INVOKABLE void _openExternally();
    // The screen is going: the position is recorded, the keys, the window and the session let go,
    // the window leaves full screen. Also run by the destructor; runs once.
    Q_INVOKABLE void dispose();

    // The first steps, awaited by tests (the screen starts them when it is completed).
    QCoro::Task<> _start();

Q_SIGNALS:
    void paramsChanged();
    void changed();
    void positionChanged();
    void tracksChanged();

protected:
    bool attach(ZynApp &app) override;

private:
    void failWith(const QString &text, const QString &externalPath = {});
    void onEngineState();
    [[nodiscard]] bool onKey(int key);
    void considerOffer(qint64 *startMs);
    void closeOffer();
    void record();
    void publishMedia();
    void applyAudio();
    void showSeekSign(bool forward);
    void setControlsVisible(bool visible);
    // The controls stay while the video does not play, and go a while after the last move else.
    void armControlsTimer();
    void onVisibilityChanged(QWindow::Visibility visibility);
    QCoro::Task<> openExternally(QString path);

    QPointer<MovieDownloadManager> m_downloads;
    QPointer<PlaybackPositions> m_positions;
    QPointer<AppRouter> m_router;
    UrlLauncher *m_launcher = nullptr;

    QString m_entryId;
    QVariantMap m_part;
    std::optional<DownloadEntry> m_entry;
    std::optional<PlaybackKey> m_key;
    QString m_failureText;
    QString m_externalPath;
    QString m_externalNote;
    bool m_externalRunning = false;
    QString m_trackPanel;
    bool m_offerShown = false;
    qint64 m_offerMs = 0;
    qint64 m_offerDurationMs = 0;
    bool m_controlsVisible = true;
    bool m_isOsFullscreen = false;
    QString m_seekIcon;
    bool m_started = false;
    bool m_disposed = false;
    // The video has shown its start (or its resumed place): from then on positions count.
    bool m_begun = false;
    qint64 m_lastRecordedMs = -1;
    MpvPlayer::State m_lastState = MpvPlayer::State::Idle;

    MpvPlayer m_engine;
    PlayerWindow m_playerWindow;
    QTimer m_recordTimer;
    QTimer m_hideTimer;
    QTimer m_seekSignTimer;
};

} // namespace zyn
