// Process entry: brings the application up in a fixed order, each step finished before the next.
#include "app.h"
#include "app_composition.h"
#include "config/app_config.h"
#include "core/logging.h"
#include "data/app_paths.h"
#include "platform/single_instance.h"
#include "platform/toolkit_translations.h"
#include "update/run_lock.h"
#include "web/app_scheme.h"
#include "web/web_environment.h"
#include "web/web_preview.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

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

bool hasArgument(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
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
    QGuiApplication::setDesktopFileName(QStringLiteral(ZYN_DESKTOP_FILE_NAME));
    // The engine must be set up before the application object, its schemes included; its processes
    // start only with the first page a host shows.
    prepareEngineFlags();
    web::registerAppScheme();
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    // The local player's engine (libmpv) works in the C locale's numbers only; the application object
    // has just set the user's. Set here, while no other thread reads the locale (Qt's own number
    // formatting does not use it).
    std::setlocale(LC_NUMERIC, "C");
    // Before any window: the file dialog and the standard buttons speak Russian like the rest.
    installToolkitTranslations(&app);

    QString error;
    const auto config
        = AppConfig::load(configFileArgument(argc, argv), QProcessEnvironment::systemEnvironment(), &error);
    if (!config)
        return fatal(error, kExitUsage);
    logging::addSecret(config->contentApiToken);

    // 2. The root folder, held for the whole run.
    const QString root = AppPaths::root(&error);
    if (root.isEmpty())
        return fatal(QStringLiteral("Не удалось создать папку приложения: %1").arg(error));
    // Held while the application runs: the update helper waits for it before swapping folders.
    if (QString lockError; !zyn::update::holdApplicationRunLock(root, &lockError))
        qCWarning(lcApp).noquote() << "RunLock: " + lockError;
    if (config->logToFile && !logging::setLogFile(QDir(root).filePath(QStringLiteral("zyn.log"))))
        qCWarning(lcApp).noquote() << "Logging: cannot open the log file in " + root;

    // One application per root folder: a second start brings the running window to the front and
    // ends. The developer preview runs beside the application and stays out of it.
    std::unique_ptr<SingleInstance> instance;
    if (!hasArgument(argc, argv, "--open-web")) {
        instance = std::make_unique<SingleInstance>(root);
        switch (instance->start(SingleInstance::ownActivation(QCoreApplication::arguments()))) {
        case SingleInstance::Role::HandedOver:
            return 0;
        case SingleInstance::Role::NotAnswering:
            return fatal(QStringLiteral("ZYN уже запущен, но не отвечает. Закройте его и запустите снова."));
        case SingleInstance::Role::Running:
        case SingleInstance::Role::Unguarded:
            break;
        }
    }

    // 3. The SQLite library and the browser environment. The window needs no separate set-up.
    AppComposition composition({.config = *config, .rootDir = root});
    if (!composition.prepare(&error))
        return fatal(error);

    // Developer preview of the browser host on its own (a stream page), until the TV player exists.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--open-web") == 0)
            return runWebPreview(*composition.web(), QString::fromLocal8Bit(argv[i + 1]));
    }

    // 4. Preferences, database, repository, application state, downloads and the root view.
    if (!composition.build(&error))
        return fatal(error);
    if (!composition.app()->run())
        return fatal(QStringLiteral("Не удалось загрузить интерфейс приложения"));
    if (instance)
        QObject::connect(instance.get(), &SingleInstance::activated, composition.app(),
            [app = composition.app()](const SingleInstance::Activation &activation) {
                bringToFront(app->window(), activation.activationToken);
            });
    return app.exec();
}
