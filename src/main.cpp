// Process entry: brings the application up in a fixed order, each step finished before the next.
#include "app.h"
#include "config/app_config.h"
#include "core/async.h"
#include "core/logging.h"
#include "data/app_paths.h"
#include "data/db/app_database.h"
#include "data/downloads/movie_download_manager.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "platform/connectivity.h"
#include "platform/file_reveal.h"
#include "platform/save_dialog.h"
#include "platform/url_launcher.h"
#include "state/app_view_model.h"
#include "update/run_lock.h"
#include "web/desktop_web_view.h"
#include "web/web_environment.h"
#include "web/web_preview.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstring>

Q_IMPORT_QML_PLUGIN(ZynPlugin)
Q_IMPORT_QML_PLUGIN(Zyn_WebPlugin)

using namespace zyn;

namespace {

constexpr int kExitFatal = 1;
constexpr int kExitUsage = 2;

void printHelp()
{
    std::printf("Usage: zyn [--config FILE]\n"
                "\n"
                "ZYN desktop client.\n"
                "\n"
                "Options:\n"
                "  --config FILE   read settings from a JSON file (also ZYN_CONFIG)\n"
                "  --open-web URL  developer preview: show a player page or an HLS stream in the browser host\n"
                "  --help          show this help and exit\n"
                "  --version       print the version and exit\n"
                "\n"
                "Settings (file key, environment variable):\n");
    for (const QString &name : AppConfig::settingNames())
        std::printf("  %s\n", name.toUtf8().constData());
}

// Shown when the application cannot go on: printed, and shown in a message window.
int fatal(const QString &message, int code = kExitFatal)
{
    qCCritical(lcApp).noquote() << message;
    // Offscreen runs have nobody to read a window; the printed line is the message there.
    if (QGuiApplication::platformName() != u"offscreen" && QGuiApplication::platformName() != u"minimal")
        QMessageBox::critical(nullptr, QStringLiteral("ZYN"), message);
    return code;
}

QString configFileArgument(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc)
            return QString::fromLocal8Bit(argv[i + 1]);
        if (std::strncmp(argv[i], "--config=", 9) == 0)
            return QString::fromLocal8Bit(argv[i] + 9);
    }
    return qEnvironmentVariable("ZYN_CONFIG");
}

} // namespace

int main(int argc, char **argv)
{
    // --help and --version answer without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            const AppConfig d = AppConfig::defaults();
            std::printf("%s (%d)\n", d.versionName.toUtf8().constData(), d.versionCode);
            return 0;
        }
    }

    logging::install();

    // 1. The UI toolkit.
    QApplication::setApplicationName(QStringLiteral("zyn"));
    QApplication::setApplicationDisplayName(QStringLiteral("ZYN"));
    // The engine must be set up before the application object; its processes start only with the
    // first page a host shows.
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);

    QString error;
    const auto config
        = AppConfig::load(configFileArgument(argc, argv), QProcessEnvironment::systemEnvironment(), &error);
    if (!config)
        return fatal(error, kExitUsage);
    logging::addSecret(config->contentApiToken);

    // 2. The SQLite library. 3. The window needs no separate set-up here.
    try {
        SqliteDb::initializeLibrary();
    } catch (const DbError &e) {
        return fatal(QStringLiteral("Не удалось подготовить базу данных: %1").arg(e.message()));
    }

    // 4. The browser engine's user-data folder (the first call also settles the root folder).
    QString webviewError;
    const QString webviewFolder = AppPaths::webviewUserData(&webviewError);
    if (webviewFolder.isEmpty() || !WebEnvironment::configure(webviewFolder, config->trustedCaFile, &webviewError))
        qCWarning(lcApp).noquote() << "WebView environment init: " + webviewError;
    // Browser hosts that screens create pick up this run's host fragments and hls.js settings.
    DesktopWebView::setDefaultOptions(DesktopWebView::Options::fromConfig(*config));
    const QString root = AppPaths::root(&error);
    if (root.isEmpty())
        return fatal(QStringLiteral("Не удалось создать папку приложения: %1").arg(error));
    // Held while the application runs: the update helper waits for it before swapping folders.
    if (QString lockError; !zyn::update::holdApplicationRunLock(root, &lockError))
        qCWarning(lcApp).noquote() << "RunLock: " + lockError;
    if (config->logToFile && !logging::setLogFile(QDir(root).filePath(QStringLiteral("zyn.log"))))
        qCWarning(lcApp).noquote() << "Logging: cannot open the log file in " + root;

    // Developer preview of the browser host, until the player screens exist.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--open-web") == 0)
            return runWebPreview(*config, QString::fromLocal8Bit(argv[i + 1]));
    }

    // 5. Preferences.
    auto prefs = zyn::waitFor(Preferences::open(Preferences::defaultOptions(root), &error));
    if (!prefs)
        return fatal(QStringLiteral("Не удалось открыть настройки: %1").arg(error));

    // 6. The database. A file that cannot be opened is left exactly as it is.
    AppDatabase *database = nullptr;
    try {
        database = &AppDatabase::open();
    } catch (const DbError &e) {
        return fatal(
            QStringLiteral("Не удалось открыть базу данных %1: %2").arg(AppPaths::databaseFile(), e.message()));
    }

    // 7. The repository with the two API clients.
    QNetworkAccessManager network;
    MainRepository repository(database, prefs.get(), &network, *config);

    // 8. The application state, fed by the repository and its account client.
    AppViewModel appViewModel(prefs.get(), AppViewModel::Sources::of(&repository));

    // 9. The download manager and its list.
    DesktopSaveDialog saveDialog;
    FileRevealer revealer;
    MovieDownloadManager downloads({.saveDialog = &saveDialog,
        .revealer = &revealer,
        .listFile = QDir(root).filePath(QStringLiteral("downloads.json")),
        .trustedCaFile = config->trustedCaFile});
    zyn::waitFor(downloads.ensureLoaded());

    // 10. The root view.
    UrlLauncher urlLauncher;
    Connectivity connectivity;
    ZynApp zynApp({.preferences = prefs.get(),
        .repository = &repository,
        .appViewModel = &appViewModel,
        .downloads = &downloads,
        .urlLauncher = &urlLauncher,
        .connectivity = &connectivity,
        .faqPageUrl = config->faqPageUrl,
        .imageCacheDir = QDir(root).filePath(QStringLiteral("image_cache")),
        .trustedCaFile = config->trustedCaFile,
        .versionCode = config->versionCode});
    if (!zynApp.run())
        return fatal(QStringLiteral("Не удалось загрузить интерфейс приложения"));
    return app.exec();
}
