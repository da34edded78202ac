// Start-up benchmark (not a test): time from process start to the first frame of the root view,
// against a minimal Qt Quick window measured the same way in the same run; and the number of
// browser-engine processes the application has before any player opens (the goal is none).
//
//   startup_bench [--runs N] [--app PATH-TO-zyn]
//
// Each measurement is a fresh child process (this binary in a child mode), so both sides pay the
// same process and library start-up. Figures are medians, of wall time and of CPU time (the latter
// steadier on a shared machine).
#include "app.h"
#include "app_composition.h"
#include "bench_support.h"
#include "config/app_config.h"
#include "data/prefs/preferences.h"
#include "theme/theme.h"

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

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <optional>

Q_IMPORT_QML_PLUGIN(ZynPlugin)

using namespace zyn;

namespace {

QElapsedTimer g_clock; // started first thing in main
// With ZYN_BENCH_STAGES set, where the time goes is printed to stderr.
const bool g_stages = qEnvironmentVariableIsSet("ZYN_BENCH_STAGES");
long long g_cpuAtMain = 0; // like the clock, from main: the libraries' loading before it is alike for both

void stage(const char *what)
{
    if (g_stages)
        std::fprintf(stderr, "%-22s %6.1f ms\n", what, double(g_clock.nsecsElapsed()) / 1e6);
}

// CPU time of the whole process (every thread), in microseconds: on a loaded machine the wall time
// drifts with the neighbours, the work done much less.
long long cpuMicros()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval &t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// Prints the elapsed wall and CPU time and quits at the first frame the window presents.
void reportFirstFrame(QQuickWindow *window)
{
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            stage("first frame");
            std::printf(
                "%lld %lld\n", static_cast<long long>(g_clock.nsecsElapsed() / 1000), cpuMicros() - g_cpuAtMain);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        },
        Qt::SingleShotConnection);
}

int runReference(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    stage("application");
    QQmlApplicationEngine engine;
    stage("engine");
    // A window with one line of text, like the application's first placeholder.
    engine.loadData("import QtQuick\nWindow { width: 1280; height: 800; visible: true; color: '#202938';"
                    " Text { anchors.centerIn: parent; text: 'ZYN'; color: 'white'; font.pixelSize: 48 } }");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    stage("window built");
    reportFirstFrame(window);
    return app.exec();
}

// The application's own composition, from the SQLite library to the root view (whose first frame is
// the home screen under its splash), over the data folder given after the mode (a fresh one when
// none is).
int runRootView(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    stage("application");
    QTemporaryDir fresh;
    const QDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : fresh.path());
    // The database and the repository as a user's start has them; the service is a loopback port
    // where nothing listens, so the first page's request fails after the first frame without
    // leaving the machine.
    AppConfig config = AppConfig::defaults();
    config.serviceHost = QStringLiteral("127.0.0.1:9");
    AppComposition composition({.config = config,
        .rootDir = dir.path(),
        .preferences = Preferences::Options {.storeFile = dir.filePath(QStringLiteral("prefs.json")),
            .keyFile = dir.filePath(QStringLiteral("key")),
            .useKeyring = false},
        .stepDone = stage});
    QString error;
    if (!composition.prepare(&error)) {
        std::fprintf(stderr, "startup_bench: %s\n", qPrintable(error));
        return 1;
    }
    if (!composition.build(&error)) {
        std::fprintf(stderr, "startup_bench: %s\n", qPrintable(error));
        return 1;
    }
    ZynApp &zynApp = *composition.app();
    stage("objects ready");
    if (g_stages) {
        Theme::loadFonts();
        stage("fonts registered");
        static_cast<void>(zynApp.engine());
        stage("engine, fonts, style");
    }
    if (!zynApp.run())
        return 1;
    stage("root view built");
    reportFirstFrame(zynApp.window());
    return app.exec();
}

struct Sample
{
    double wallMs = 0;
    double cpuMs = 0;
};

std::optional<Sample> measure(const QString &self, const QStringList &arguments)
{
    QProcess child;
    child.setProcessEnvironment(bench::childEnvironment());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, arguments);
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    bool wallOk = false, cpuOk = false;
    const Sample s {fields.value(0).toDouble(&wallOk) / 1000.0, fields.value(1).toDouble(&cpuOk) / 1000.0};
    return wallOk && cpuOk ? std::optional<Sample>(s) : std::nullopt;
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
    g_cpuAtMain = cpuMicros();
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

    // Every root-view run uses one data folder, as a user's starts do. The first start in it (which
    // also makes the credential key and the preference store) and a first reference run are not
    // part of the medians: they also pay for the page cache.
    QTemporaryDir data;
    const QStringList rootViewArgs {QStringLiteral("--child-root-view"), data.path()};
    const auto firstStart = measure(self, rootViewArgs);
    if (!firstStart || !measure(self, {QStringLiteral("--child-reference")})) {
        std::fprintf(stderr, "startup_bench: a measurement failed\n");
        return 1;
    }
    QList<double> reference, rootView, referenceCpu, rootViewCpu;
    for (int i = 0; i < runs; ++i) {
        // Alternate, so drifting machine load hits both sides alike.
        const auto r = measure(self, {QStringLiteral("--child-reference")});
        const auto v = measure(self, rootViewArgs);
        if (!r || !v) {
            std::fprintf(stderr, "startup_bench: a measurement failed\n");
            return 1;
        }
        reference.append(r->wallMs);
        rootView.append(v->wallMs);
        referenceCpu.append(r->cpuMs);
        rootViewCpu.append(v->cpuMs);
    }
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s\n", loadavg.readLine().trimmed().constData());
    const double ref = bench::median(reference), view = bench::median(rootView);
    const double refCpu = bench::median(referenceCpu), viewCpu = bench::median(rootViewCpu);
    std::printf("first frame, minimal Qt Quick window: %.1f ms (median of %d)\n", ref, runs);
    std::printf("first frame, ZYN root view:           %.1f ms (median of %d)\n", view, runs);
    std::printf("ratio root view / reference:          %.2f (goal <= 1.50)\n", view / ref);
    std::printf("first start in a new data folder:     %.1f ms (one run, not in the ratio)\n", firstStart->wallMs);
    std::printf(
        "CPU time to first frame:              %.1f ms vs %.1f ms, ratio %.2f\n", viewCpu, refCpu, viewCpu / refCpu);

    if (!appBinary.isEmpty()) {
        QTemporaryDir home;
        QProcessEnvironment env = bench::childEnvironment();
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
        std::printf("browser-engine processes before any player: %d (goal 0); engine library loaded: %s\n", processes,
            engineLoaded ? "yes" : "no");
        zyn.terminate();
        zyn.waitForFinished(10000);
    }
    return 0;
}
