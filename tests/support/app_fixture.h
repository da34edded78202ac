#pragma once

// The application as the UI tests drive it: the stand-in service started in-process (or none), the
// application's composition over a private home with fresh preferences, a recording URL launcher
// and notifier and a fixed answer to "offline?", the root view in a window, and what a user does
// there: open a route, find what a screen shows, click, type, and keep screenshots as test
// artefacts. A suite derives from AppFixture for the few helpers only it needs.

#include "../api/demo_env.h"

#include "app.h"
#include "app_composition.h"
#include "platform/connectivity.h"
#include "platform/desktop_notifier.h"
#include "platform/url_launcher.h"
#include "ui/components/screen_view_model.h"

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Opens nothing: records every address the application hands to the system. With
// `handlerMissing`, an address that needs an installed application finds none, as on a computer
// without a torrent client; it is recorded all the same.
class RecordingLauncher : public zyn::UrlLauncher
{
public:
    QList<QUrl> opened;
    bool handlerMissing = false;
    bool openUrl(const QUrl &url, const QStringList &allowedSchemes) override;
    QCoro::Task<bool> openWithHandler(QUrl url, QStringList allowedSchemes) override;
};

// The test's answer to "is the computer offline?", whatever this machine's network; setOffline()
// changes it as the system's service would announce it.
class FixedConnectivity : public zyn::Connectivity
{
public:
    bool offline = false;
    bool isOffline() override { return offline; }
    void setOffline(bool value)
    {
        if (value == offline)
            return;
        offline = value;
        Q_EMIT offlineChanged(value);
    }
};

// Shows nothing on the desktop: records every notification posted, with who posted it and what
// it runs when an action is picked (press() picks one, as the user would).
class RecordingNotifier : public zyn::DesktopNotifier
{
public:
    struct Posted
    {
        Notification notification;
        QPointer<QObject> context;
        bool hasContext = false;
        ActionHandler onAction;
    };
    QList<Posted> posted;
    void post(const Notification &notification, QObject *context, ActionHandler onAction) override
    {
        posted.append({notification, context, context != nullptr, std::move(onAction)});
    }
    // Picks the action `key` of the posted notification `index`; false when it has no handler or
    // its poster is gone.
    bool press(int index, const QString &key, const QString &activationToken = {}) const
    {
        const Posted &p = posted.at(index);
        if (!p.onAction || (p.hasContext && !p.context))
            return false;
        p.onAction(key, activationToken);
        return true;
    }
};

// An item by object name, through the visual tree (delegates and loaded items have no QObject
// parent there) and the object tree (popups). The browser engine's own views are not searched.
[[nodiscard]] QQuickItem *findNamed(QObject *root, const QString &name);
[[nodiscard]] QList<QQuickItem *> findAllNamed(QQuickItem *root, const QString &name);
[[nodiscard]] QPoint centerOf(QQuickItem *item);
// Until the pictures on show under `root` have loaded (or failed), for screenshots that show them.
[[nodiscard]] bool settlePictures(QQuickItem *root);

// How long open() waits for a screen, and the list suites for what the stand-in answers.
inline constexpr int kScreenTimeout = 15000;

class AppFixture
{
public:
    struct Options
    {
        // The stand-in started in-process, with the repository and the downloads over it. Without
        // it, the root view runs over the application state alone (the frame's and the
        // components' tests).
        bool service = true;
        // Stored before the start, as a returning user has them; nothing when empty.
        QString userKey;
        QString tvToken;
        // What the fixed connectivity answers.
        bool offline = false;
        // The help page's address in place of the configuration's; kept when empty.
        QString faqPageUrl;
        // The waits before a screen asks again for what failed to load: short, for a suite that
        // waits for a screen to recover by itself.
        std::chrono::milliseconds firstRetryDelay = zyn::ScreenViewModel::kFirstRetryDelay;
        std::chrono::milliseconds lastRetryDelay = zyn::ScreenViewModel::kLastRetryDelay;
        // Edges a suite answers itself (save dialog, file revealer, the application's exit). The
        // URL launcher, the connectivity and the notifications are the fixture's own unless given
        // here.
        zyn::AppComposition::Edges edges;
        // Runs once the private home (and the stand-in) exist, before the composition is built:
        // files a returning user has, or a configuration of the suite's own (`config`).
        std::function<void(AppFixture &)> beforeBuild;
        // Where the application's executable is, as the composition judges whether the copy
        // updates itself; none: the test's own folder (a copy that does).
        std::optional<QString> executableDir;
    };

    AppFixture();
    explicit AppFixture(Options options);
    ~AppFixture();
    AppFixture(const AppFixture &) = delete;
    AppFixture &operator=(const AppFixture &) = delete;

    // Builds the composition again over the same files, as the next start of the application.
    void restart();

    // The root view in a window of `size`, once it is on screen.
    QQuickWindow *run(QSize size = {1280, 800});
    // The root view (run first when it is not up) with `location` pushed through the router; once
    // the screen named `screenName` is on top.
    QQuickWindow *open(const QString &location, const QString &screenName, QSize size = {1280, 800});
    // A component from QML text (Zyn imported), alone in a plain window in the application's engine.
    QQuickItem *show(const QByteArray &qml, QSize size = {800, 600});
    // The window the test drives: show()'s when there is one, else the root view's.
    [[nodiscard]] QQuickWindow *window() const;

    // The router's top screen and its view model (its "vm").
    [[nodiscard]] QQuickItem *screen() const;
    template<class T> T *vm() const { return vmIn<T>(screen()); }
    // The view model of the screen named `screenName`, wherever it is in the stack.
    template<class T> T *vmOf(const QString &screenName) const { return vmIn<T>(named(screenName)); }
    // An item by object name: in the top screen first, then anywhere in the window (the screens
    // under it, dialogs, popups).
    [[nodiscard]] QQuickItem *named(const QString &name) const;
    // Whether the named item shows, and its text while it does (else empty).
    [[nodiscard]] bool shows(const QString &name) const;
    [[nodiscard]] QString textOf(const QString &name) const;
    // The texts of the visible items named `name` in the top screen, in tree order.
    [[nodiscard]] QStringList visibleTexts(const QString &name) const;

    // A left click in the middle of `item`, once it shows.
    void click(QQuickItem *item) const;
    // A drag with the left button from `from` to `to` (window coordinates) in `steps` moves, a move
    // a frame as a hand makes them, then the release at `to`.
    void drag(QPoint from, QPoint to, int steps = 10) const;
    // A key typed into the window, made active first as the user's window is.
    void press(Qt::Key key) const;
    // `text` typed character by character into what has the focus (QTest::keyClicks is for widgets
    // only); digits and the space with their own keys.
    void typeText(const QString &text) const;
    // What the window shows now, kept as the test artefact `name`.
    void screenshot(const QString &name) const;

    [[nodiscard]] const TempHome &home() const { return *demo.home; }
    // The application's root folder: database, download list, browser profile.
    [[nodiscard]] QString rootDir() const;
    [[nodiscard]] zyn::Preferences *preferences() const { return composition->preferences(); }
    [[nodiscard]] zyn::AppViewModel *appViewModel() const { return composition->appViewModel(); }
    [[nodiscard]] zyn::MainRepository *repository() const { return composition->repository(); }
    [[nodiscard]] zyn::AppDatabase *database() const { return composition->database(); }

    // Why the set-up failed; empty when the application is built. Every test checks it first.
    QString error;
    DemoEnv demo; // the stand-in (none without the service) and the private home
    zyn::AppConfig config; // what the composition is built with
    RecordingLauncher launcher;
    FixedConnectivity connectivity;
    RecordingNotifier notifier;
    std::unique_ptr<zyn::AppComposition> composition;
    zyn::ZynApp *app = nullptr;

private:
    template<class T> static T *vmIn(QQuickItem *screen)
    {
        return screen ? screen->property("vm").value<T *>() : nullptr;
    }
    // Where the preference store and the credential key live in the private home.
    [[nodiscard]] zyn::Preferences::Options storeOptions() const;
    void build();

    Options m_options;
    std::unique_ptr<QQuickWindow> m_shown;
};
