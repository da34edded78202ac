#pragma once

#include "data/downloads/movie_download_manager.h"
#include "data/prefs/preferences.h"
#include "navigation/app_router.h"
#include "state/app_view_model.h"
#include "ui/components/dialog_host.h"
#include "ui/screens/details/details_view_model.h"
#include "ui/screens/home/home_view_model.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace zyn {

class Connectivity;
class MainRepository;
class MediaSession;
class PlaybackPositions;
class QuitConfirmation;
class QuitGuard;
class UrlLauncher;
class WindowStateKeeper;

// The root view: makes the long-lived objects (built and owned by AppComposition) reachable by
// type from every QML file (as the singleton ZynApp of its own engine), and shows the window with
// the theme and the router.
class ZynApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(zyn::Preferences *preferences READ preferences CONSTANT)
    Q_PROPERTY(zyn::MainRepository *repository READ repository CONSTANT)
    Q_MOC_INCLUDE("data/repository/main_repository.h")
    // The repository's playback positions; none without a repository.
    Q_PROPERTY(zyn::PlaybackPositions *positions READ positions CONSTANT)
    Q_MOC_INCLUDE("data/playback_positions.h")
    Q_PROPERTY(zyn::AppViewModel *appViewModel READ appViewModel CONSTANT)
    Q_PROPERTY(zyn::MovieDownloadManager *downloads READ downloads CONSTANT)
    Q_PROPERTY(zyn::AppRouter *router READ router CONSTANT)
    Q_PROPERTY(zyn::DialogHost *dialogs READ dialogs CONSTANT)
    // Whether the computer has no network at all, followed live once checkOffline() has asked.
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)

public:
    struct Parts
    {
        Preferences *preferences = nullptr;
        MainRepository *repository = nullptr; // none: no screen that needs the service can be made
        AppViewModel *appViewModel = nullptr;
        MovieDownloadManager *downloads = nullptr;
        UrlLauncher *urlLauncher = nullptr;
        Connectivity *connectivity = nullptr; // none: never offline
        MediaSession *mediaSession = nullptr; // the desktop's media keys and screensaver; none: not used
        // Asked before the window closes while downloads run; none: the application's own dialog.
        QuitConfirmation *quitConfirmation = nullptr;
        QString faqPageUrl;
        QString siteHost; // sent as "host" in player addresses
        QString adApiRoot; // the advertisement service's API root: the referring page of its downloads
        QString imageCacheDir; // network image cache; none when empty
        QString windowStateFile; // where the window's placement is kept between runs; none when empty
        QString trustedCaFile; // the one extra CA the views' requests trust (configuration)
        // The wait before a screen asks again for what failed to load; it doubles up to the last.
        std::chrono::milliseconds firstRetryDelay {2000};
        std::chrono::milliseconds lastRetryDelay {30000};
        int versionCode = 0; // the build's version code, for the update comparison
        QString versionName; // the build's version name, shown with the code
        QString supportEmail; // named in the terms of the about screen
        QString updatePublisherKey; // the key an update package must be signed with (64 hex digits)
        qint64 updateMaxBytes = 512LL * 1024 * 1024; // the largest update package downloaded
        // This copy is installed and updated by the system's package manager (a system prefix, or
        // the package's marker): it offers newer versions but never installs one itself.
        bool packageManaged = false;
        // Ends the application once the update helper has been started; none: QCoreApplication::exit(0).
        std::function<void()> exitApplication;
        // Called once with the engine when it is made, before anything is loaded in it (the
        // composition hands the engine's views their browser environment this way).
        std::function<void(QQmlEngine *)> engineMade;
    };

    explicit ZynApp(Parts parts, QObject *parent = nullptr);
    ~ZynApp() override;

    [[nodiscard]] static QString title() { return QStringLiteral("ZYN"); }
    [[nodiscard]] Preferences *preferences() const { return m_parts.preferences; }
    [[nodiscard]] MainRepository *repository() const { return m_parts.repository; }
    [[nodiscard]] PlaybackPositions *positions() const;
    [[nodiscard]] AppViewModel *appViewModel() const { return m_parts.appViewModel; }
    [[nodiscard]] MovieDownloadManager *downloads() const { return m_parts.downloads; }
    [[nodiscard]] AppRouter *router() const { return m_router.get(); }
    [[nodiscard]] DialogHost *dialogs() const { return m_dialogs.get(); }
    [[nodiscard]] UrlLauncher *urlLauncher() const { return m_parts.urlLauncher; }
    [[nodiscard]] MediaSession *mediaSession() const { return m_parts.mediaSession; }
    [[nodiscard]] int versionCode() const { return m_parts.versionCode; }
    [[nodiscard]] const QString &versionName() const { return m_parts.versionName; }
    [[nodiscard]] const QString &supportEmail() const { return m_parts.supportEmail; }
    [[nodiscard]] const QString &updatePublisherKey() const { return m_parts.updatePublisherKey; }
    [[nodiscard]] qint64 updateMaxBytes() const { return m_parts.updateMaxBytes; }
    [[nodiscard]] bool packageManaged() const { return m_parts.packageManaged; }
    [[nodiscard]] const QString &trustedCaFile() const { return m_parts.trustedCaFile; }
    void exitApplication() const;
    [[nodiscard]] const QString &siteHost() const { return m_parts.siteHost; }
    [[nodiscard]] const QString &adApiRoot() const { return m_parts.adApiRoot; }

    // The engine every view of this application is built in; ZynApp is its singleton.
    [[nodiscard]] QQmlEngine *engine();
    // Loads the root view. Returns false (and logs why) when it could not be built.
    bool run();
    [[nodiscard]] QQuickWindow *window() const { return m_window; }

    // Opens the service's help page in the system's web browser.
    Q_INVOKABLE bool openHelpPage();
    // Asks the connectivity service whether the computer has no network at all, and from then
    // on follows it (`offline`). The service takes a while to load, so nothing asks at start.
    Q_INVOKABLE bool checkOffline();
    [[nodiscard]] bool offline() const { return m_offline; }
    [[nodiscard]] std::chrono::milliseconds firstRetryDelay() const { return m_parts.firstRetryDelay; }
    [[nodiscard]] std::chrono::milliseconds lastRetryDelay() const { return m_parts.lastRetryDelay; }

    // The application that owns `engine`, or none.
    [[nodiscard]] static ZynApp *ofEngine(QQmlEngine *engine);

    // The QML singleton: the ZynApp that owns the asking engine.
    static ZynApp *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    static inline const QUrl kMainQml {QStringLiteral("qrc:/Zyn/root/Main.qml")};

Q_SIGNALS:
    void offlineChanged();

private:
    void setOffline(bool offline);

    Parts m_parts;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<DialogHost> m_dialogs;
    QQmlEngine *m_engine = nullptr;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<WindowStateKeeper> m_windowState;
    std::unique_ptr<QuitConfirmation> m_ownQuitConfirmation;
    std::unique_ptr<QuitGuard> m_quitGuard;
    bool m_offline = false;
};

} // namespace zyn
