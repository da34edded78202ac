#pragma once

#include "data/playback_positions.h"
#include "ui/components/player_window.h"
#include "ui/components/screen_view_model.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace zyn {

class AppRouter;
class AppViewModel;
class MainRepository;
class MovieDownloadManager;

// The state and every rule of the movie player screen: advertisement mode, the keyboard control
// (an application-wide filter that sees key presses before the focused item, the page's view
// included), the seek overlay, the window's full screen kept in step with the page's, the watched
// poll and the page's messages, and download offers handed to the download manager.
//
// The poll also learns where the page's video is: the position is recorded for the part that
// plays (PlaybackPositions: on each answer and once more when the player goes), told to the
// desktop's media session, and a part opened again with an unfinished position is offered to
// continue there ("Продолжить с …" or "С начала") while the page's video is held paused.
//
// The view model does not link the browser engine: the host's controller is reached through its
// signals by name, and scripts run through the screen (scriptRequested / _onScriptResult), so the
// QML module that holds it stays free of the engine for everything that never shows a page.
class PlayerViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // The player-page address the route gives; none or blank: advertisement mode.
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    // The window the screen is shown in; its full screen follows the page's.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY changed)
    Q_PROPERTY(bool isAd READ isAd NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // What the browser host is given.
    Q_PROPERTY(QString hostUrl READ hostUrl NOTIFY changed)
    Q_PROPERTY(QStringList blockList READ blockList NOTIFY changed)
    Q_PROPERTY(bool isOsFullscreen READ isOsFullscreen NOTIFY changed)
    // The seek overlay's icon ("replay" or "forward"), empty while it is hidden.
    Q_PROPERTY(QString seekIcon READ seekIcon NOTIFY changed)
    Q_PROPERTY(QString adCountdownText READ adCountdownText CONSTANT)
    // Played from the playlist with an entry after this one: "next" and the video's end go on to it.
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed)
    // What plays, as the route gives it (AppRouter::playerPart); empty: told by the selected
    // title and the page.
    Q_PROPERTY(QVariantMap part READ part WRITE setPart NOTIFY changed)
    // The offer to continue from where the part was left, over the player; its two buttons' texts.
    Q_PROPERTY(bool offerShown READ offerShown NOTIFY changed)
    Q_PROPERTY(QString resumeText READ resumeText NOTIFY changed)
    Q_PROPERTY(QString restartText READ restartText CONSTANT)
    // Above the buttons: the title, and where it was left ("12:34 из 1:40:00", and 0..1 of the
    // length for the bar; "" and 0 when the length is not known).
    Q_PROPERTY(QString offerTitle READ offerTitle NOTIFY changed)
    Q_PROPERTY(QString offerDetail READ offerDetail NOTIFY changed)
    Q_PROPERTY(double offerProgress READ offerProgress NOTIFY changed)
    // The window, the sound of the page's video and the overlay with the keys (PlayerWindow).
    Q_PROPERTY(zyn::PlayerWindow *player READ player CONSTANT)
    // The keys the overlay lists: {keys, action} in the order shown.
    Q_PROPERTY(QVariantList shortcuts READ shortcuts NOTIFY shortcutsChanged)
    // The spinner over the page: from opening (and from "Повторить") until the page's video plays
    // for the first time. Not while the page has failed or the offer shows; not once a page without
    // a playing video has been loaded for kNoVideoWaitMs (it shows itself then); in advertisement
    // mode only until its page has loaded.
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    // The page did not load or its renderer ended: the screen shows why, with "Повторить".
    Q_PROPERTY(bool pageFailed READ pageFailed NOTIFY changed)

public:
    static constexpr auto kAdTitle = "Реклама";
    static constexpr auto kPlayerTitle = "Плеер";
    static constexpr auto kAdCountdown = "Начало через … сек…";
    static constexpr auto kDownloadStarted = "Скачивание началось — смотрите в «Загрузки»";
    static constexpr auto kDownloadFailed = "Не удалось начать загрузку: ";
    static constexpr auto kNextTooltip = "Следующее в плейлисте";
    static constexpr int kSnackbarMs = 3000;
    static constexpr int kPollIntervalMs = 2000;
    static constexpr int kSeekShowMs = 400;
    static constexpr int kSeekTimerMs = 450;
    static constexpr int kSeekSeconds = 20;
    static constexpr int kVolumeStep = 10; // percent
    // An "htmlFullscreen" change this recent came from the page's own answer to a double click.
    static constexpr qint64 kOwnFullscreenMs = 1000;
    static constexpr auto kResumeFrom = playback::kResumeFrom;
    static constexpr auto kRestart = playback::kRestart;
    // A position that differs this much from where the video should be has jumped (a seek).
    static constexpr qint64 kJumpMs = 3000;
    // How long a loaded page may go without a playing video before the spinner leaves it be.
    static constexpr int kNoVideoWaitMs = 10000;

    explicit PlayerViewModel(QObject *parent = nullptr);
    ~PlayerViewModel() override;

    [[nodiscard]] QString url() const { return m_url; }
    void setUrl(const QString &url);
    [[nodiscard]] QQuickWindow *window() const { return m_playerWindow.window(); }
    void setWindow(QQuickWindow *window);
    [[nodiscard]] bool isAd() const { return m_url.trimmed().isEmpty(); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString hostUrl() const;
    [[nodiscard]] QStringList blockList() const;
    [[nodiscard]] bool isOsFullscreen() const { return m_isOsFullscreen; }
    [[nodiscard]] QString seekIcon() const { return m_seekIcon; }
    [[nodiscard]] static QString adCountdownText() { return QString::fromUtf8(kAdCountdown); }
    [[nodiscard]] bool hasNext() const;
    [[nodiscard]] QVariantMap part() const { return m_part; }
    void setPart(const QVariantMap &part);
    [[nodiscard]] bool offerShown() const { return m_offerShown; }
    [[nodiscard]] QString resumeText() const;
    [[nodiscard]] static QString restartText() { return QString::fromUtf8(kRestart); }
    [[nodiscard]] QString offerTitle() const;
    [[nodiscard]] QString offerDetail() const;
    [[nodiscard]] double offerProgress() const;
    [[nodiscard]] PlayerWindow *player() { return &m_playerWindow; }
    [[nodiscard]] QVariantList shortcuts() const;
    [[nodiscard]] bool waiting() const;
    [[nodiscard]] bool pageFailed() const { return m_pageCrashed || m_pageLoadFailed; }
    // The part the positions are recorded for; none before it is known, and for what keeps no
    // position (advertisement mode, a trailer).
    [[nodiscard]] std::optional<PlaybackKey> playbackKey() const { return m_key; }
    // The video's position and length as the page last told them; none before it did.
    [[nodiscard]] std::optional<qint64> positionMs() const { return m_positionMs; }
    [[nodiscard]] qint64 durationMs() const { return m_durationMs; }

    // The host's events, forwarded by the screen.
    Q_INVOKABLE void _onControllerReady(QObject *controller);
    Q_INVOKABLE void _onHtmlFullscreenChanged(bool value);
    // A download offer: uri, cookies and suggestedFileName of the host's event.
    Q_INVOKABLE void _onDownloadOffer(const QVariantMap &event);
    // The result of a script the screen ran for scriptRequested (undefined: none).
    Q_INVOKABLE void _onScriptResult(int id, const QVariant &result);

    // The screen's actions.
    Q_INVOKABLE void _playPause();
    Q_INVOKABLE void _rewind(int seconds);
    Q_INVOKABLE void _handleEscape();
    Q_INVOKABLE void _leave();
    // The playlist's next entry in place of this one; nothing without one.
    Q_INVOKABLE void _next();
    // The offer's answers: on from where the part was left, or from its start.
    Q_INVOKABLE void _resume();
    Q_INVOKABLE void _restart();
    // "Повторить" (or "Перезагрузить" after a crash): the host loads the same address again.
    Q_INVOKABLE void _retry();
    // The desktop's seeks: by an offset, or to a position (milliseconds).
    void _seekBy(qint64 offsetMs);
    void _seekTo(qint64 positionMs);
    Q_INVOKABLE void _enterOsFullscreen();
    Q_INVOKABLE void _exitOsFullscreen();
    // F, F11 and a double click on the video.
    Q_INVOKABLE void _toggleOsFullscreen();
    // The screen is going: the key filter and the window listener go, timers stop, the window
    // leaves full screen. Also run by the destructor; runs once.
    Q_INVOKABLE void dispose();

    // The page's messages (connected to the controller's signals by _onControllerReady).
    Q_INVOKABLE void _onEscapeMessage();
    Q_INVOKABLE void _onWatchedMessage(const QJsonObject &message);
    Q_INVOKABLE void _onHtmlFullscreenMessage(bool value);
    Q_INVOKABLE void _onPlaybackMessage(bool playing);
    Q_INVOKABLE void _onEndedMessage();
    Q_INVOKABLE void _onPageCrashedChanged();
    Q_INVOKABLE void _onEditingMessage(bool editing);
    Q_INVOKABLE void _onFullscreenToggleMessage();
    Q_INVOKABLE void _onPageLoadFailedChanged();
    // The host's main frame finished loading a page.
    Q_INVOKABLE void _onPageLoaded();
    // One of the host's scripts ran in a newly loaded page: the page's interface is there now.
    Q_INVOKABLE void _onScriptInjected(const QString &name);

    // Marks what a poll answer or a "watched" message names, once per item in a row.
    void _markFromPlayerData(const QJsonObject &data);
    // A poll's word on the video: its position and length in seconds (null: not known), with
    // what the page says plays (its "data", may be null) and the address of the page.
    // `seekWaiting`: whether a seek of the player's still waits for the video.
    void _onVideoPosition(const QJsonValue &position, const QJsonValue &duration, const QJsonValue &seekWaiting,
        const QJsonObject &data, const QString &address);
    void _pollWatchedFromEmbed();
    // Whether a poll's answer, given by the document at `address`, counts: only while the host's
    // main frame shows that document and it is a player page.
    [[nodiscard]] bool _answersForPlayerPage(const QString &address) const;

Q_SIGNALS:
    void changed();
    // The keys differ in advertisement mode.
    void shortcutsChanged();
    // Asks the screen to run `script` in the application's script world of the page and hand the
    // result back with `id`.
    void scriptRequested(int id, const QString &script);
    // A transient notice for the snack bar.
    void snackbarRequested(const QString &text, int ms);

protected:
    bool attach(ZynApp &app) override;

private:
    // Runs a script of the screen's in the page: nothing before the controller is known; a
    // failure is logged.
    void _exec(const QString &script);
    void _exitHtmlFullscreen();
    void _syncFullscreenFlag();
    void runScript(const QString &script, std::function<void(const QVariant &)> done);
    void onVisibilityChanged(QWindow::Visibility visibility);
    [[nodiscard]] bool onKey(int key);
    void updateSeekIcon();
    // What plays, for the desktop's media session.
    void publishMedia();
    void setOsFullscreen(bool on);
    // The title that plays: the part's stored record when the part names another title than the
    // selected one, else the selected one.
    [[nodiscard]] std::optional<MovieDto> playingMovie() const;
    // What the route gave, once both the address and the part are set.
    void preparePart();
    // The part from what the page says plays, without a part from the route.
    void resolveKeyFromPage(const QJsonObject &data, const QString &address);
    // Offers to continue the part when it has an unfinished position (once per player).
    void considerOffer();
    void closeOffer();
    // The page keeps its video paused until a seek that plays.
    void holdVideo();
    // The video plays from `positionMs` once the page can seek it.
    void startAt(qint64 positionMs);
    // Records the last known position for the part.
    void record();
    // Runs a seek (a call on the page's interface `a` that says whether it was made): once made,
    // the desktop is told of the jump. `start`: it is the start's seek (startAt).
    void runSeek(const QString &script, bool start);
    [[nodiscard]] bool windowFullscreen() const;
    QCoro::Task<> _handleDownloadOffer(QString uri, QString cookies, QString suggestedFileName);

    QPointer<AppViewModel> m_appViewModel;
    QPointer<MainRepository> m_repository;
    QPointer<MovieDownloadManager> m_downloads;
    QPointer<AppRouter> m_router;
    QString m_adApiRoot;

    QString m_url;
    QVariantMap m_part;
    // Whether this part keeps positions: not in advertisement mode, not when the route says so.
    bool m_recorded = true;
    std::optional<PlaybackKey> m_key;
    QString m_recordUrl; // the address the positions are recorded with
    // The page's own first word on the season and episode: a later other one is the user's
    // choice in the page, which then plays another part than the route's.
    std::optional<std::pair<QString, QString>> m_pageFirstPart;
    std::optional<MovieDto> m_partMovie; // the part's stored title, when not the selected one
    bool m_offerConsidered = false;
    bool m_offerShown = false;
    qint64 m_offerMs = 0;
    qint64 m_offerDurationMs = 0;
    // Where the video is to start (the route's resumeMs, the offer's answer), until the page has
    // made that seek; the video is held meanwhile and nothing is recorded.
    std::optional<qint64> m_startMs;
    bool m_startSeekWaits = false; // the page said the start's seek waits for the video
    std::optional<qint64> m_positionMs;
    qint64 m_durationMs = 0;
    QElapsedTimer m_positionClock; // since m_positionMs was learnt
    QPointer<PlaybackPositions> m_positions;
    PlayerWindow m_playerWindow;
    QPointer<QObject> m_controller;
    QList<QMetaObject::Connection> m_messageConnections;
    bool m_disposed = false;
    bool m_isOsFullscreen = false;
    // Since the page last asked for its own full screen (or left it); not started before.
    QElapsedTimer m_pageFullscreenClock;
    // The page's video as its last playback message told; none before the first.
    std::optional<bool> m_pagePlaying;
    bool m_pageCrashed = false;
    bool m_pageLoadFailed = false;
    // Since the page was (re)loaded: its video played; its page finished loading; it has been
    // loaded for kNoVideoWaitMs without a video that plays.
    bool m_videoStarted = false;
    bool m_pageLoaded = false;
    bool m_noVideo = false;
    QTimer m_noVideoTimer;
    // A download offer is being taken (its save dialog is up): later ones are dropped meanwhile.
    bool m_offerInProgress = false;
    int m_offersDropped = 0; // meanwhile; only the first is logged by name
    qint64 m_rewindBackUntil = 0;
    qint64 m_rewindForwardUntil = 0;
    QString m_seekIcon;
    QTimer m_overlayTimer;
    QTimer m_pollTimer;
    struct Marked
    {
        std::optional<QString> collapseId;
        std::optional<QString> season;
        std::optional<QString> episode;
        bool operator==(const Marked &) const = default;
    };
    Marked m_lastMarked; // all none at first
    int m_nextScriptId = 1;
    QHash<int, std::function<void(const QVariant &)>> m_pendingScripts;
};

} // namespace zyn
