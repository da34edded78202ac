// Start-up benchmark (not a test): time from process start to the first frame of the root view,
// against a minimal Qt Quick window measured the same way in the same run; and the number of
// browser-engine processes the application has before any player opens (the goal is none).
//
//   startup_bench [--runs N] [--app PATH-TO-zyn]
//
// Each measurement is a fresh child process (this binary in a child mode), so both sides pay the
// same process and library start-up. Figures are medians.
#include "app.h"
#include "data/downloads/movie_download_manager.h"
#include "data/prefs/preferences.h"
#include "platform/file_reveal.h"
#include "platform/save_dialog.h"
#include "platform/url_launcher.h"
#include "state/app_view_model.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <core/async.h>

#include <algorithm>
#include <cstdio>
#include <optional>

Q_IMPORT_QML_PLUGIN(ZynPlugin)

using namespace zyn;

namespace {

QElapsedTimer g_clock; // started first thing in main

// Prints the elapsed time and quits at the first frame the window presents.
void reportFirstFrame(QQuickWindow *window)
{
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::printf("%lld\n", static_cast<long long>(g_clock.nsecsElapsed() / 1000));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        },
        Qt::SingleShotConnection);
}

int runReference(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    // A window with one line of text, like the application's first placeholder.
    engine.loadData("import QtQuick\nWindow { width: 1280; height: 800; visible: true; color: '#202938';"
                    " Text { anchors.centerIn: parent; text: 'ZYN'; color: 'white'; font.pixelSize: 48 } }");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    reportFirstFrame(window);
    return app.exec();
}

// The same composition as the application's start-up, from preferences to the root view.
int runRootView(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QString error;
    auto prefs = zyn::waitFor(Preferences::open({.storeFile = dir.filePath(QStringLiteral("prefs.json")),
                                                 .keyFile = dir.filePath(QStringLiteral("key")),
                                                 .useKeyring = false},
                                                &error));
    if (!prefs)
        return 1;
    AppViewModel appViewModel(prefs.get(), {});
    DesktopSaveDialog saveDialog;
    FileRevealer revealer;
    MovieDownloadManager downloads({.saveDialog = &saveDialog,
                                    .revealer = &revealer,
                                    .listFile = dir.filePath(QStringLiteral("downloads.json"))});
    zyn::waitFor(downloads.ensureLoaded());
    UrlLauncher launcher;
    ZynApp zynApp({.preferences = prefs.get(),
                   .appViewModel = &appViewModel,
                   .downloads = &downloads,
                   .urlLauncher = &launcher,
                   .faqPageUrl = QStringLiteral("https://zyn.example/faq.html"),
                   .imageCacheDir = dir.filePath(QStringLiteral("image_cache"))});
    // With ZYN_BENCH_STAGES set, where the time goes is printed to stderr.
    const bool stages = qEnvironmentVariableIsSet("ZYN_BENCH_STAGES");
    if (stages) {
        std::fprintf(stderr, "objects ready: %lld ms\n", static_cast<long long>(g_clock.elapsed()));
        static_cast<void>(zynApp.engine());
        std::fprintf(stderr, "engine, fonts, style: %lld ms\n", static_cast<long long>(g_clock.elapsed()));
    }
    if (!zynApp.run())
        return 1;
    if (stages)
        std::fprintf(stderr, "root view built: %lld ms\n", static_cast<long long>(g_clock.elapsed()));
    reportFirstFrame(zynApp.window());
    return app.exec();
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("ZYN_KEYRING"), QStringLiteral("0"));
    return env;
}

std::optional<double> measure(const QString &self, const QString &mode)
{
    QProcess child;
    child.setProcessEnvironment(childEnvironment());
    child.start(self, {mode});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const double micros = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(micros / 1000.0) : std::nullopt;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Processes below `root` (children, grandchildren, ...) whose command is the browser engine's helper.
int browserEngineProcesses(qint64 root, bool *engineLoaded)
{
    QHash<qint64, qint64> parentOf;
    QHash<qint64, QString> nameOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        parentOf.insert(pid, fields.value(1).toLongLong());
        nameOf.insert(pid, QString::fromUtf8(line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1)));
    }
    int count = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qint64 p = it.value();
        while (p > 1 && p != root)
            p = parentOf.value(p, 0);
        if (p == root && nameOf.value(it.key()).contains(QLatin1String("QtWebEngine")))
            ++count;
    }
    QFile maps(QStringLiteral("/proc/%1/maps").arg(root));
    *engineLoaded = maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    g_clock.start();
    if (argc > 1 && qstrcmp(argv[1], "--child-reference") == 0)
        return runReference(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--child-root-view") == 0)
        return runRootView(argc, argv);

    QCoreApplication app(argc, argv);
    int runs = 7;
    QString appBinary;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--runs")
            runs = std::max(1, args[i + 1].toInt());
        if (args[i] == u"--app")
            appBinary = args[i + 1];
    }
    const QString self = QCoreApplication::applicationFilePath();

    QList<double> reference, rootView;
    for (int i = 0; i < runs; ++i) {
        // Alternate, so drifting machine load hits both sides alike.
        const auto r = measure(self, QStringLiteral("--child-reference"));
        const auto v = measure(self, QStringLiteral("--child-root-view"));
        if (!r || !v) {
            std::fprintf(stderr, "startup_bench: a measurement failed\n");
            return 1;
        }
        reference.append(*r);
        rootView.append(*v);
    }
    const double ref = median(reference), view = median(rootView);
    std::printf("first frame, minimal Qt Quick window: %.1f ms (median of %d)\n", ref, runs);
    std::printf("first frame, ZYN root view:           %.1f ms (median of %d)\n", view, runs);
    std::printf("ratio root view / reference:          %.2f (goal <= 1.50)\n", view / ref);

    if (!appBinary.isEmpty()) {
        QTemporaryDir home;
        QProcessEnvironment env = childEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("LOCALAPPDATA"), home.filePath(QStringLiteral("local")));
        QProcess zyn;
        zyn.setProcessEnvironment(env);
        zyn.start(appBinary, {});
        if (!zyn.waitForStarted()) {
            std::fprintf(stderr, "startup_bench: cannot start %s\n", qPrintable(appBinary));
            return 1;
        }
        QThread::sleep(3); // well past the first frame
        bool engineLoaded = false;
        const int processes = browserEngineProcesses(zyn.processId(), &engineLoaded);
        std::printf("browser-engine processes before any player: %d (goal 0); engine library loaded: %s\n",
                    processes, engineLoaded ? "yes" : "no");
        zyn.terminate();
        zyn.waitForFinished(10000);
    }
    return 0;
}
