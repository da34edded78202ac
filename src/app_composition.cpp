#include "app_composition.h"

#include "app.h"
#include "core/async.h"
#include "core/logging.h"
#include "data/app_paths.h"
#include "data/db/app_database.h"
#include "data/downloads/download_alerts.h"
#include "data/downloads/movie_download_manager.h"
#include "data/repository/main_repository.h"
#include "platform/connectivity.h"
#include "platform/desktop_notifier.h"
#include "platform/file_reveal.h"
#include "platform/media_session.h"
#include "platform/save_dialog.h"
#include "platform/single_instance.h"
#include "platform/url_launcher.h"
#include "update/install_kind.h"
#include "web/web_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace zyn {

AppComposition::AppComposition(Options options)
    : m_options(std::move(options))
{ }

AppComposition::~AppComposition()
{
    // Also runs after a build() that stopped halfway: the members not yet made are null, and
    // resetting them does nothing.
    tearDown();
}

void AppComposition::tearDown()
{
    // Answers still on their way end now, as cancelled, while everything their waiting steps use is
    // still here; once the network goes they would never end, and the steps would stay suspended.
    // A step may ask again as it ends, hence the rounds.
    for (int round = 0; m_network && round < 8; ++round) {
        bool aborted = false;
        for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>()) {
            if (!reply->isFinished()) {
                reply->abort();
                aborted = true;
            }
        }
        if (!aborted)
            break;
    }
    // Reverse start-up order: each part goes while what it uses is still there.
    m_downloadAlerts.reset();
    m_app.reset();
    m_downloads.reset();
    m_appViewModel.reset();
    m_repository.reset();
    m_network.reset();
    m_database.reset();
    m_preferences.reset();
    m_web.reset();
    m_mediaSession.reset();
    m_notifier.reset();
    m_connectivity.reset();
    m_urlLauncher.reset();
    m_revealer.reset();
    m_saveDialog.reset();
}

void AppComposition::done(const char *step) const
{
    if (m_options.stepDone)
        m_options.stepDone(step);
}

bool AppComposition::prepare(QString *error)
{
    if (m_prepared)
        return true;
    // Before anything is opened there: what an earlier version left readable to others is not.
    AppPaths::keepPrivate(m_options.rootDir);
    try {
        SqliteDb::initializeLibrary();
    } catch (const DbError &e) {
        if (error)
            *error = QStringLiteral("Не удалось подготовить базу данных: %1").arg(e.message());
        return false;
    }

    // The browser engine's user-data folder. Without it pages still show, so start-up goes on.
    m_web = std::make_unique<WebEnvironment>();
    QString webError;
    const QString webviewFolder = AppPaths::webviewUserData(m_options.rootDir, &webError);
    if (webviewFolder.isEmpty() || !m_web->configure(webviewFolder, m_options.config.trustedCaFile, &webError))
        qCWarning(lcApp).noquote() << "WebView environment init: " + webError;
    // Hosts that screens create pick up this run's host fragments and hls.js settings.
    m_web->setHostDefaults(WebHostOptions::fromConfig(m_options.config));
    m_prepared = true;
    done("sqlite, browser environment");
    return true;
}

bool AppComposition::build(QString *error)
{
    if (!prepare(error))
        return false;
    const AppConfig &config = m_options.config;
    const QDir root(m_options.rootDir);

    QString message;
    m_preferences = zyn::waitFor(
        Preferences::open(m_options.preferences.value_or(Preferences::defaultOptions(m_options.rootDir)), &message));
    if (!m_preferences) {
        if (error)
            *error = QStringLiteral("Не удалось открыть настройки: %1").arg(message);
        return false;
    }
    done("preferences");

    if (m_options.repository) {
        // A file that cannot be opened is left exactly as it is.
        const QString databaseFile = AppPaths::databaseFile(m_options.rootDir);
        try {
            m_database = AppDatabase::openAt(databaseFile);
        } catch (const DbError &e) {
            if (error)
                *error = QStringLiteral("Не удалось открыть базу данных %1: %2").arg(databaseFile, e.message());
            return false;
        }
        m_network = std::make_unique<QNetworkAccessManager>();
        m_repository = std::make_unique<MainRepository>(m_database.get(), m_preferences.get(), m_network.get(), config);
        done("database, repository");
    }

    AppViewModel::Sources sources = m_options.sources.value_or(
        m_repository ? AppViewModel::Sources::of(m_repository.get()) : AppViewModel::Sources {});
    m_appViewModel = std::make_unique<AppViewModel>(m_preferences.get(), std::move(sources));

    Edges edges = m_options.edges;
    if (m_options.downloads) {
        if (!edges.saveDialog)
            edges.saveDialog = (m_saveDialog = std::make_unique<DesktopSaveDialog>([this]() -> QWindow * {
                return m_app ? m_app->window() : nullptr;
            })).get();
        if (!edges.revealer)
            edges.revealer = (m_revealer = std::make_unique<FileRevealer>()).get();
        m_downloads
            = std::make_unique<MovieDownloadManager>(MovieDownloadManager::Services {.saveDialog = edges.saveDialog,
                .revealer = edges.revealer,
                .listFile = root.filePath(QStringLiteral("downloads.json")),
                .trustedCaFile = config.trustedCaFile,
                .preferences = m_preferences.get()});
        zyn::waitFor(m_downloads->ensureLoaded());
        done("downloads");
    }

    if (!edges.urlLauncher)
        edges.urlLauncher = (m_urlLauncher = std::make_unique<UrlLauncher>()).get();
    if (!edges.connectivity)
        edges.connectivity = (m_connectivity = std::make_unique<Connectivity>()).get();
    // Reaches the session bus only when a player first opens.
    m_mediaSession = std::make_unique<MediaSession>();
    m_app = std::make_unique<ZynApp>(ZynApp::Parts {.preferences = m_preferences.get(),
        .repository = m_repository.get(),
        .appViewModel = m_appViewModel.get(),
        .downloads = m_downloads.get(),
        .urlLauncher = edges.urlLauncher,
        .connectivity = edges.connectivity,
        .mediaSession = m_mediaSession.get(),
        .quitConfirmation = edges.quitConfirmation,
        .faqPageUrl = config.faqPageUrl,
        .siteHost = config.siteHost,
        .adApiRoot = config.adApiRoot,
        .imageCacheDir = root.filePath(QStringLiteral("image_cache")),
        .windowStateFile = root.filePath(QStringLiteral("window_state.json")),
        .trustedCaFile = config.trustedCaFile,
        .firstRetryDelay = m_options.firstRetryDelay,
        .lastRetryDelay = m_options.lastRetryDelay,
        .versionCode = config.versionCode,
        .versionName = config.versionName,
        .supportEmail = config.supportEmail,
        .updatePublisherKey = config.updatePublisherKey,
        .updateMaxBytes = config.updateMaxBytes,
        .packageManaged
        = update::isPackageManaged(m_options.executableDir.value_or(QCoreApplication::applicationDirPath())),
        .exitApplication = edges.exitApplication,
        // Browser hosts built in the application's engine find its environment there.
        .engineMade = [web = m_web.get()](QQmlEngine *engine) { web->attachTo(engine); }});

    // Reaches the session bus only when a first notification is posted.
    if (!edges.notifier)
        edges.notifier = (m_notifier = std::make_unique<DesktopNotifier>()).get();
    m_edges = edges;
    if (m_downloads) {
        m_downloadAlerts = std::make_unique<DownloadAlerts>(m_downloads.get(), edges.notifier, edges.revealer);
        // "Смотреть": the downloads screen, where the entry plays.
        QObject::connect(m_downloadAlerts.get(), &DownloadAlerts::watchRequested, m_app.get(),
            [app = m_app.get()](const QString &entryId, const QString &, const QString &activationToken) {
                if (app->window())
                    bringToFront(app->window(), activationToken);
                // The file plays in the local player; an entry or a file gone meanwhile leaves the list
                // to say so.
                const std::optional<DownloadEntry> entry
                    = app->downloads() ? app->downloads()->findById(entryId) : std::nullopt;
                if (entry && entry->status == DownloadStatus::completed && QFileInfo::exists(entry->savePath))
                    app->router()->playDownload(entryId);
                else if (app->router()->currentPage().screen != u"DownloadsScreen")
                    app->router()->navigateAppDrawerDestination(Destination::Downloads);
            });
    }
    return true;
}

std::unique_ptr<AppComposition> AppComposition::create(Options options, QString *error)
{
    auto composition = std::make_unique<AppComposition>(std::move(options));
    // On failure the half-built composition is destroyed on return, which runs tearDown(), and the
    // caller gets null with the reason in error.
    if (!composition->build(error))
        return nullptr;
    return composition;
}

} // namespace zyn
