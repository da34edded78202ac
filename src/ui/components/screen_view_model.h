#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace zyn {

class ZynApp;

// The base of a screen's view model. A screen declares its view model in QML
// (`readonly property HomeViewModel vm: HomeViewModel {}`): the view model then belongs to the
// screen's item and dies with it, and it takes its collaborators from the application that owns
// the QML engine it is made in, so a new screen needs no factory anywhere else.
//
// It also keeps the one way every screen recovers from a failed load from the service: the
// failure is held with what would load it again; the screen shows it in place with "Повторить"
// (retryLoad); while the screen is on show it is asked again by itself, 2 s, 4 s, 8 s … up to
// 30 s apart (the application's retry delays), at once when the computer comes back online, and
// at once when the screen comes back on show. Nothing is asked while the computer is offline.
class ScreenViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Whether it has its collaborators; a screen treats one without them as absent.
    Q_PROPERTY(bool attached READ attached CONSTANT)
    // Whether the screen is the one on show (its screen binds it to its visibility).
    Q_PROPERTY(bool current READ current WRITE setCurrent NOTIFY currentChanged)
    // A load failed and what it would have shown is missing; the text says so.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadFailedChanged)
    Q_PROPERTY(QString loadFailureText READ loadFailureText NOTIFY loadFailedChanged)

public:
    // What a screen says when a load from the service failed.
    static constexpr auto kLoadFailedMessage = "Произошла ошибка при загрузке";
    using Delay = std::chrono::milliseconds;
    static constexpr Delay kFirstRetryDelay {2000};
    static constexpr Delay kLastRetryDelay {30000};

    explicit ScreenViewModel(QObject *parent = nullptr);
    ~ScreenViewModel() override;

    [[nodiscard]] bool attached() const { return m_attached; }
    [[nodiscard]] bool current() const { return m_current; }
    void setCurrent(bool value);
    [[nodiscard]] bool loadFailed() const { return m_failed; }
    [[nodiscard]] const QString &loadFailureText() const { return m_failureText; }
    // Failed loads in a row, the one shown included; 0 after a load that came.
    [[nodiscard]] int failuresInARow() const { return m_failures; }
    // The wait before the next automatic try; none (0) while nothing waits.
    [[nodiscard]] Delay nextRetryIn() const;
    // The waits between automatic tries (the application's, or the defaults).
    void setRetryDelays(Delay first, Delay last);

    // Loads again what failed, now (the user's "Повторить"); ignored when nothing failed.
    Q_INVOKABLE void retryLoad();

    void classBegin() override;
    void componentComplete() override { }

Q_SIGNALS:
    void currentChanged();
    void loadFailedChanged();

protected:
    // Called once, when the view model is made in an application's engine. Not called for a view
    // model made in an engine that no application owns (logged instead).
    // Returns whether it could take what it needs from `app`.
    virtual bool attach(ZynApp &app) = 0;

    // A load failed: `text` shows in place and `again` is what loads it again (it reports its own
    // outcome through these calls in turn).
    void setLoadFailed(const QString &text, std::function<void()> again);
    // A load is on its way in place of the failed one: the failure no longer shows, and the
    // count of failures in a row goes on.
    void setLoadStarted();
    // A load came: the failures in a row are over.
    void setLoadSucceeded();
    // The screen is going: nothing is asked again by itself after this.
    void stopLoadRetries();

private:
    // Follows the application's connectivity from now on.
    void follow(ZynApp &app);
    void schedule();
    void again();
    [[nodiscard]] bool offline() const;

    bool m_attached = false;
    bool m_current = true;
    bool m_failed = false;
    bool m_stopped = false;
    int m_failures = 0;
    QString m_failureText;
    std::function<void()> m_again;
    QTimer m_retryTimer;
    Delay m_firstDelay = kFirstRetryDelay;
    Delay m_lastDelay = kLastRetryDelay;
    QPointer<ZynApp> m_app;
};

} // namespace zyn
