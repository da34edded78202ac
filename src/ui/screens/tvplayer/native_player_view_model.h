#pragma once

#include "data/dto/tv_records.h"
#include "ui/components/player_window.h"
#include "ui/components/screen_view_model.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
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
class Preferences;

// The state and every rule of the TV player: the channel shown and its guide, the category's
// channels for switching, the time shift (an offset into the past, a programme's jump target, a
// pause), the visibility of the controls, the guide and the channel strip, the window's full
// screen, and the keys (an application-wide filter that sees key presses before the focused item,
// the page's view included).
//
// The video runs in the stream page. Rewinding and going live build a new stream address that the
// screen hands to the browser host. A pause also pauses the page's video (a script the screen runs
// in the page for scriptRequested); resuming loads the address of the paused moment on a time-shift
// channel and lets the page's video play on otherwise.
//
// The signal: the page reports when its stream plays, stalls or fails; the host reports a page that
// did not load or whose renderer ended. Any of those loses the signal ("Нет сигнала"); while the user
// stays (and has not paused), the stream is loaded again after 1 s, 2 s, 4 s … up to kRetryMaxMs
// ("Переподключение…" while an attempt runs), until the page says it plays again. When the loss
// outlasts kLossesBeforeFailure losses in a row, the screen also says what happened, with
// "Повторить" (an attempt at once); the attempts go on meanwhile. Like the movie
// player's, this view model does not link the browser engine: the host's controller is reached
// through its signals by name.
class NativePlayerViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // From the route: the stream address, the category and channel ids (absent: undefined) and the
    // handed-over channel record. Read when the view model is completed.
    Q_PROPERTY(QString url MEMBER m_urlParam NOTIFY paramsChanged)
    Q_PROPERTY(QVariant categoryId MEMBER m_categoryIdParam NOTIFY paramsChanged)
    Q_PROPERTY(QVariant channelId MEMBER m_channelIdParam NOTIFY paramsChanged)
    Q_PROPERTY(QVariant channel MEMBER m_channelParam NOTIFY paramsChanged)
    // The window the screen is shown in; its full screen is the player's.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY changed)

    // What the browser host is given: the address and an identity that changes with the channel.
    Q_PROPERTY(QString currentUrl READ currentUrl NOTIFY changed)
    Q_PROPERTY(QString hostIdentity READ hostIdentity NOTIFY changed)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY changed)
    Q_PROPERTY(bool timeshift READ timeshift NOTIFY changed)
    Q_PROPERTY(int offset READ offset NOTIFY changed)
    Q_PROPERTY(QString jumpto READ jumpto NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(QString statusText READ _statusText NOTIFY changed)
    // The status dot: red away from the live edge.
    Q_PROPERTY(bool statusAway READ statusAway NOTIFY changed)
    // "back", "forward" or empty: the jump sign shown now.
    Q_PROPERTY(QString jumpSign READ jumpSign NOTIFY changed)
    // The seconds of the last jump, as the sign says them (20 by the keys, 10 by a double tap).
    Q_PROPERTY(int jumpStep READ jumpStep NOTIFY changed)
    // "ok", "lost" (waiting for the next attempt) or "reconnecting" (an attempt under way).
    Q_PROPERTY(QString signalState READ signalState NOTIFY changed)
    // The spinner: the stream now loaded has not played yet (a channel opened, switched to, shifted,
    // or loaded again after a loss), unless paused or failed.
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    // The stream failed and the attempts have not brought it back: what happened, in Russian.
    Q_PROPERTY(bool streamFailed READ streamFailed NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)

    Q_PROPERTY(QVariantList channels READ channelsValue NOTIFY channelsChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelsChanged)
    Q_PROPERTY(int cursor READ cursor NOTIFY changed)

    // The guide: the programmes (past, current, future) change only with the guide; the selected
    // index follows the clock.
    Q_PROPERTY(QVariantList programs READ programsValue NOTIFY guideChanged)
    Q_PROPERTY(int futureStartIndex READ _futureStartIndex NOTIFY guideChanged)
    Q_PROPERTY(int selectedProgramIndex READ _selectedProgramIndex NOTIFY changed)

    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(bool channelStripExpanded READ channelStripExpanded NOTIFY changed)
    Q_PROPERTY(bool guideOpen READ guideOpen NOTIFY changed)
    Q_PROPERTY(int controlsHold READ controlsHold NOTIFY changed)
    Q_PROPERTY(bool osFullscreen READ osFullscreen NOTIFY changed)
    Q_PROPERTY(bool exitHintVisible READ exitHintVisible NOTIFY changed)
    // The window, the sound of the stream and the overlay with the keys (PlayerWindow).
    Q_PROPERTY(zyn::PlayerWindow *player READ player CONSTANT)
    // The keys the overlay lists: {keys, action} in the order shown.
    Q_PROPERTY(QVariantList shortcuts READ shortcuts CONSTANT)
    // The card of the open channel strip and the programme of the open guide that the arrow keys
    // have reached (Enter chooses it); -1 before the arrows moved there, and while it is closed.
    Q_PROPERTY(int stripKeyIndex READ stripKeyIndex NOTIFY changed)
    Q_PROPERTY(int guideKeyIndex READ guideKeyIndex NOTIFY changed)

public:
    static constexpr auto kStandaloneName = "ТВ";
    static constexpr auto kLive = "Онлайн";
    static constexpr auto kPausedPrefix = "Пауза: ";
    static constexpr int kRefreshMs = 20000;
    static constexpr int kHideMs = 5000;
    static constexpr int kClockMs = 1000;
    static constexpr int kExitHintMs = 3000;
    static constexpr int kFlashMs = 400;
    static constexpr int kRewindSeconds = 20;
    static constexpr int kDoubleTapSeconds = 10;
    static constexpr auto kNoSignal = "Нет сигнала";
    static constexpr auto kReconnecting = "Переподключение…";
    static constexpr int kRetryFirstMs = 1000;
    static constexpr int kRetryMaxMs = 16000;
    // An attempt whose page says nothing at all in this time has failed too (the page itself
    // reports a missing picture well before).
    static constexpr int kAttemptMs = 40000;
    // The losses in a row after which the failure is shown: the first and the attempts after 1, 2
    // and 4 s. A short drop of the network passes with the status alone.
    static constexpr int kLossesBeforeFailure = 4;
    // A pause the page has not confirmed by then (no video yet, a page being replaced, an answer
    // lost with its page) is asked again.
    static constexpr int kPauseAgainMs = 700;
    static constexpr auto kFailedTitle = "Не удалось показать канал";
    static constexpr auto kNeverStarted = "Сервер трансляции не отдаёт поток этого канала";
    static constexpr auto kNeverArrived = "Трансляция не началась: сервер не присылает видео";
    static constexpr auto kLostForGood = "Трансляция прервалась, и переподключиться не удалось";

    enum class Signal
    {
        Ok,
        Lost,
        Reconnecting
    };

    explicit NativePlayerViewModel(QObject *parent = nullptr);
    ~NativePlayerViewModel() override;

    void componentComplete() override;

    [[nodiscard]] QQuickWindow *window() const { return m_playerWindow.window(); }
    void setWindow(QQuickWindow *window);

    [[nodiscard]] QString currentUrl() const { return m_currentUrl; }
    [[nodiscard]] QString hostIdentity() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool hasChannel() const { return m_channel.has_value(); }
    [[nodiscard]] const std::optional<TvChannel> &shownChannel() const { return m_channel; }
    [[nodiscard]] const QList<TvChannel> &channelList() const { return m_channels; }
    [[nodiscard]] bool timeshift() const { return m_channel && m_channel->timeshift; }
    [[nodiscard]] int offset() const { return m_offset; }
    [[nodiscard]] QString jumpto() const { return m_jumpto.value_or(QString()); }
    [[nodiscard]] bool paused() const { return m_pausedAt.has_value(); }
    // The page said its video is paused (after a pause of the player's; cleared by every new load).
    [[nodiscard]] bool pagePaused() const { return m_pagePaused; }
    [[nodiscard]] bool statusAway() const { return m_offset < 0 || m_jumpto || m_pausedAt || m_signal != Signal::Ok; }
    [[nodiscard]] Signal streamSignal() const { return m_signal; }
    [[nodiscard]] QString signalState() const;
    // How long the next attempt waits after a loss.
    [[nodiscard]] int retryDelayMs() const { return m_retryDelayMs; }
    [[nodiscard]] bool waiting() const;
    [[nodiscard]] bool streamFailed() const { return m_failed; }
    [[nodiscard]] QString failureText() const { return m_failureText; }
    [[nodiscard]] QString jumpSign() const;
    [[nodiscard]] int jumpStep() const { return m_jumpStep; }
    [[nodiscard]] QVariantList channelsValue() const;
    [[nodiscard]] int channelCount() const { return int(m_channels.size()); }
    [[nodiscard]] int cursor() const { return m_cursor; }
    [[nodiscard]] QVariantList programsValue() const;
    [[nodiscard]] bool controlsVisible() const { return m_controlsVisible; }
    [[nodiscard]] bool channelStripExpanded() const { return m_channelStripExpanded; }
    [[nodiscard]] bool guideOpen() const { return m_guideOpen; }
    [[nodiscard]] int controlsHold() const { return m_controlsHold; }
    [[nodiscard]] bool osFullscreen() const { return m_osFullscreen; }
    [[nodiscard]] bool exitHintVisible() const { return m_exitHintVisible; }
    [[nodiscard]] PlayerWindow *player() { return &m_playerWindow; }
    [[nodiscard]] static QVariantList shortcuts();
    [[nodiscard]] int stripKeyIndex() const { return stripNavigable() ? m_stripKeyIndex : -1; }
    [[nodiscard]] int guideKeyIndex() const { return guideNavigable() ? m_guideKeyIndex : -1; }
    // The id of the channel watched before the one shown; none before a switch.
    [[nodiscard]] std::optional<qint64> previousChannelId() const { return m_previousChannelId; }

    // Derived values.
    [[nodiscard]] QList<TvProgram> _programs() const;
    [[nodiscard]] int _futureStartIndex() const;
    [[nodiscard]] QDateTime _playerMoment() const;
    [[nodiscard]] int _selectedProgramIndex() const;
    [[nodiscard]] QString _statusText() const;
    [[nodiscard]] static QString _fmtOffset(qint64 seconds);
    [[nodiscard]] static QString _fmtHms(const QDateTime &t);
    [[nodiscard]] static QString _fmtHm(const QDateTime &t);
    // A programme's time span as a guide row shows it.
    [[nodiscard]] Q_INVOKABLE static QString programSpan(const QString &startText, const QString &stopText);

    // The awaitable steps (tests await them; the screen starts them).
    QCoro::Task<> _bootstrap();
    QCoro::Task<> _refreshFullChannel();
    QCoro::Task<> _loadChannelAtCursor(bool reset);
    QCoro::Task<> _applyEpg(TvChannel channel);

    // The screen's actions.
    Q_INVOKABLE void _refreshPlaybackUrl();
    Q_INVOKABLE void _showControls();
    Q_INVOKABLE void _hideControls();
    Q_INVOKABLE void _lockControls();
    Q_INVOKABLE void _unlockControls();
    Q_INVOKABLE void _toggleGuide();
    Q_INVOKABLE void _toggleChannelStrip();
    Q_INVOKABLE void _setChannelStripExpanded(bool expanded);
    Q_INVOKABLE void _goLive();
    Q_INVOKABLE void _togglePause();
    Q_INVOKABLE void _rewind(int seconds);
    Q_INVOKABLE void _onDoubleTapAt(double x, double width);
    // Programme `index` of _programs (the guide strip's row).
    Q_INVOKABLE void _setOffsetToProgramAt(int index);
    void _setOffsetToProgram(const TvProgram &program);
    Q_INVOKABLE void _nextChannel();
    Q_INVOKABLE void _prevChannel();
    Q_INVOKABLE void _chooseChannel(int index);
    // Back to the channel watched before this one (and, pressed again, forth); false when there is
    // none in the category.
    Q_INVOKABLE bool _previousWatchedChannel();
    Q_INVOKABLE void _leave();
    Q_INVOKABLE void _toggleOsFullscreen();
    Q_INVOKABLE void _exitOsFullscreen();
    Q_INVOKABLE void _showFsExitHint();
    Q_INVOKABLE void _handleEscape();
    // "Повторить" on a failed stream: the channel is loaded again at once, from the first wait.
    Q_INVOKABLE void _retry();
    // The periodic refresh, done now: the next one comes a full period later.
    Q_INVOKABLE void refreshNow();
    // The host is ready: its page messages are followed from now on.
    Q_INVOKABLE void _onWebViewReady(QObject *controller);
    Q_INVOKABLE void _onEscapeMessage();
    Q_INVOKABLE void _onPageCrashedChanged();
    Q_INVOKABLE void _onPageLoadFailedChanged();
    // The stream page's "stream" report, as the host passes it on.
    Q_INVOKABLE void _onStreamReport(const QString &state, const QString &detail);
    // The result of a script the screen ran in the page for scriptRequested.
    Q_INVOKABLE void _onScriptResult(int id, const QVariant &result);
    // After the first frame: the first address and the real full-screen state.
    Q_INVOKABLE void _afterFirstFrame();
    // The screen is going: the key filter, the window listener, the message subscription and the
    // timers go, and the window leaves full screen. Also run by the destructor; runs once.
    Q_INVOKABLE void dispose();

    // The clock; a test may set it to move time without waiting.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

Q_SIGNALS:
    void paramsChanged();
    void changed();
    void channelsChanged();
    void guideChanged();
    // The screen's focus node should take the keyboard focus after the next frame.
    void focusRequested();
    // The screen runs `script` in the stream page and hands its result to _onScriptResult.
    void scriptRequested(int id, const QString &script);

protected:
    bool attach(ZynApp &app) override;

private:
    [[nodiscard]] bool alive() const { return !m_disposed; }
    void setChannel(std::optional<TvChannel> channel);
    // The shown channel's guide as one list, with the programmes' starts read once: the clock asks
    // for the programme watched every second, and every change of the screen does.
    void takeGuide();
    // A guide came: the strip opens, unless the user has opened or closed it already.
    void openGuideByItself();
    void _reclaimFocus();
    void _syncFullscreenFlag();
    void onWindowEnterFullScreen();
    void onWindowLeaveFullScreen();
    void onVisibilityChanged(QWindow::Visibility visibility);
    [[nodiscard]] bool windowFullscreen() const;
    void setWindowFullscreen(bool on);
    [[nodiscard]] bool _onHardwareKey(int key);
    // The arrows move in an open strip (Left, Right) and in the open guide (Up, Down) while they
    // show; Enter chooses what they reached in the one moved in last.
    [[nodiscard]] bool stripNavigable() const;
    [[nodiscard]] bool guideNavigable() const;
    void moveStripKey(int step);
    void moveGuideKey(int step);
    [[nodiscard]] bool chooseKeyed();
    [[nodiscard]] QString logAddress(const QString &address) const;
    void onClock();
    // The programme on air at the player's moment; none when none is.
    [[nodiscard]] std::optional<QString> onAirProgramme() const;
    // Whether `program` is the one on air now, at the live edge.
    [[nodiscard]] bool airsNow(const TvProgram &program) const;
    // What plays, for the desktop's media session.
    void publishMedia();
    // Connects signal `from` of the host to method `to` of this view model, by name.
    QMetaObject::Connection connectHost(const char *from, const char *to);
    // `failed`: the page or the engine gave up on it (an error answer, a broken stream), rather than
    // waiting in vain for it; `shown`: what the user is told should it come to that (empty: what the
    // stream did).
    void onStreamLost(const QString &reason, bool failed = false, const QString &shown = {});
    // A new stream for the channel: nothing of the last one's losses counts.
    void forgetLosses();
    void onStreamBack();
    // The next attempt, if the user is watching; none while paused.
    void scheduleRetry();
    void retryNow();
    // Loads the stream again at the same place: a new address when the time shift makes one, else
    // the same address once more.
    void reloadStream();
    // A new address or a reload is under way while the signal is lost: it is an attempt.
    void beginAttempt();
    // The page's video paused, or played on from where it stands.
    void pausePage();
    void playPage();
    void runScript(const QString &script, std::function<void(const QVariant &)> done);

    QPointer<AppViewModel> m_appViewModel;
    QPointer<MainRepository> m_repository;
    QPointer<Preferences> m_preferences;
    QPointer<AppRouter> m_router;

    QString m_urlParam;
    QVariant m_categoryIdParam;
    QVariant m_channelIdParam;
    QVariant m_channelParam;
    std::optional<qint64> m_categoryId;
    std::optional<qint64> m_channelId;

    std::optional<TvChannel> m_channel;
    QList<TvProgram> m_programs;
    QList<QDateTime> m_programStarts;
    QList<TvChannel> m_channels;
    int m_cursor = 0;
    int m_offset = 0;
    std::optional<QString> m_jumpto;
    std::optional<QDateTime> m_pausedAt;
    bool m_controlsVisible = true;
    bool m_channelStripExpanded = false;
    bool m_guideOpen = false;
    // The user has opened or closed the guide.
    bool m_guideChosen = false;
    int m_controlsHold = 0;
    bool m_osFullscreen = false;
    QString m_currentUrl;
    QDateTime m_now;
    qint64 m_backFlashUntil = 0;
    qint64 m_forwardFlashUntil = 0;
    int m_jumpStep = kRewindSeconds;
    bool m_exitHintVisible = false;
    std::optional<qint64> m_previousChannelId;
    int m_stripKeyIndex = -1;
    int m_guideKeyIndex = -1;
    enum class KeyList
    {
        None,
        Strip,
        Guide
    };
    KeyList m_keyList = KeyList::None;

    QTimer m_refreshTimer;
    QTimer m_hideTimer;
    QTimer m_clockTimer;
    QTimer m_exitHintTimer;
    QTimer m_flashTimer;

    PlayerWindow m_playerWindow;
    QPointer<QObject> m_controller;
    QMetaObject::Connection m_messageConnection;
    QMetaObject::Connection m_crashConnection;
    QMetaObject::Connection m_loadFailedConnection;
    QMetaObject::Connection m_streamConnection;
    Signal m_signal = Signal::Ok;
    int m_retryDelayMs = kRetryFirstMs;
    QTimer m_retryTimer;
    QTimer m_attemptTimer;
    QTimer m_pauseAgainTimer;
    // The pause the log last told of asking again (once per pause).
    std::optional<QDateTime> m_pauseAskedAgainFor;
    bool m_pageCrashed = false;
    bool m_pagePaused = false;
    // Counts the page's pauses and plays asked for: an answer to an earlier one is stale.
    int m_pageRequest = 0;
    int m_nextScriptId = 1;
    QHash<int, std::function<void(const QVariant &)>> m_pendingScripts;
    // The stream now loaded has played (its page said so since it was loaded).
    bool m_streamPlaying = false;
    // The channel's stream has played since the channel was opened.
    bool m_channelPlayed = false;
    int m_lossesInRow = 0;
    bool m_failed = false;
    QString m_failureText;
    bool m_started = false;
    bool m_disposed = false;
};

} // namespace zyn
