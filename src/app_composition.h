#pragma once

#include "config/app_config.h"
#include "data/prefs/preferences.h"
#include "state/app_view_model.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zyn {

class AppDatabase;
class Connectivity;
class DesktopNotifier;
class DownloadAlerts;
class FileRevealer;
class MainRepository;
class MediaSession;
class MovieDownloadManager;
class QuitConfirmation;
class SaveDialog;
class UrlLauncher;
class WebEnvironment;
class ZynApp;

// The composition root: builds every long-lived object of the application in the start-up order,
// owns them, and tears them down in reverse. The application, the UI tests and the benchmarks all
// build through it, so there is one wiring of the object graph.
//
// Order: the SQLite library, the browser environment (profile folder "webview" in the root folder,
// the trusted CA, the hosts' settings), preferences, database, network access, repository,
// application state, download manager with its list loaded, ZynApp, the downloads' notifications.
class AppComposition
{
public:
    // The true platform edges, answered by a test or a benchmark; none: this platform's own.
    struct Edges
    {
        SaveDialog *saveDialog = nullptr;
        UrlLauncher *urlLauncher = nullptr;
        Connectivity *connectivity = nullptr;
        FileRevealer *revealer = nullptr;
        DesktopNotifier *notifier = nullptr;
        // Asked before the window closes while downloads run; none: the application's own dialog.
        QuitConfirmation *quitConfirmation = nullptr;
        std::function<void()> exitApplication; // after an update's hand-over; none: the process exits
    };

    struct Options
    {
        AppConfig config;
        // The root folder (AppPaths::root for the application): the database, the download list,
        // the browser profile, the image cache and, by default, the credential key file.
        QString rootDir;
        // Where the preference store and the credential key live and whether the keyring is asked;
        // none: Preferences::defaultOptions(rootDir).
        std::optional<Preferences::Options> preferences;
        Edges edges;
        // Parts a test may leave out: without the repository there is no database and no network
        // access either (the frame's tests show the root view over the application state alone).
        bool repository = true;
        bool downloads = true;
        // What feeds the application state; none: the repository (nothing without one).
        std::optional<AppViewModel::Sources> sources;
        // The waits before a screen asks again for what failed to load (see ScreenViewModel).
        std::chrono::milliseconds firstRetryDelay {2000};
        std::chrono::milliseconds lastRetryDelay {30000};
        // Told the name of each step once it is done (where the start-up benchmark's time goes).
        std::function<void(const char *step)> stepDone;
        // The folder of the running executable, which tells whether this copy updates itself
        // (update::isPackageManaged); none: QCoreApplication::applicationDirPath().
        std::optional<QString> executableDir;
    };

    explicit AppComposition(Options options);
    ~AppComposition();
    AppComposition(const AppComposition &) = delete;
    AppComposition &operator=(const AppComposition &) = delete;

    // The SQLite library and the browser environment. A browser environment that cannot be set up
    // is logged and start-up goes on. False, with the message to show, when the application
    // cannot go on.
    [[nodiscard]] bool prepare(QString *error);
    // Everything else, up to ZynApp (prepares first when that has not run). False, with the
    // message to show, when a part cannot be built; what was built stays as it is.
    [[nodiscard]] bool build(QString *error);
    // prepare() and build(): the whole application, or null with the message.
    [[nodiscard]] static std::unique_ptr<AppComposition> create(Options options, QString *error);

    [[nodiscard]] const AppConfig &config() const { return m_options.config; }
    [[nodiscard]] const QString &rootDir() const { return m_options.rootDir; }
    [[nodiscard]] WebEnvironment *web() const { return m_web.get(); }
    [[nodiscard]] Preferences *preferences() const { return m_preferences.get(); }
    [[nodiscard]] AppDatabase *database() const { return m_database.get(); }
    [[nodiscard]] MainRepository *repository() const { return m_repository.get(); }
    [[nodiscard]] AppViewModel *appViewModel() const { return m_appViewModel.get(); }
    [[nodiscard]] MovieDownloadManager *downloads() const { return m_downloads.get(); }
    [[nodiscard]] ZynApp *app() const { return m_app.get(); }
    [[nodiscard]] MediaSession *mediaSession() const { return m_mediaSession.get(); }
    // The desktop notifications, and the downloads' (none without the downloads).
    [[nodiscard]] DesktopNotifier *notifier() const { return m_edges.notifier; }
    [[nodiscard]] DownloadAlerts *downloadAlerts() const { return m_downloadAlerts.get(); }

private:
    void tearDown();
    void done(const char *step) const;

    Options m_options;
    bool m_prepared = false;
    // This platform's own edges, for those the options do not replace.
    std::unique_ptr<SaveDialog> m_saveDialog;
    std::unique_ptr<FileRevealer> m_revealer;
    std::unique_ptr<UrlLauncher> m_urlLauncher;
    std::unique_ptr<Connectivity> m_connectivity;
    std::unique_ptr<MediaSession> m_mediaSession;
    std::unique_ptr<DesktopNotifier> m_notifier;
    // The edges in use: the options' own, else this platform's above.
    Edges m_edges;
    // In start-up order.
    std::unique_ptr<WebEnvironment> m_web;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<MainRepository> m_repository;
    std::unique_ptr<AppViewModel> m_appViewModel;
    std::unique_ptr<MovieDownloadManager> m_downloads;
    std::unique_ptr<ZynApp> m_app;
    std::unique_ptr<DownloadAlerts> m_downloadAlerts;
};

} // namespace zyn
