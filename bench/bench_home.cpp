// Catalogue benchmark (not a test), against the stand-in service running as its own process:
// - start to the first catalogue page painted, against a minimal Qt Quick window measured the same
//   way in the same run (fresh child processes, medians);
// - a catalogue of 2,000 titles paged in through the service, then the grid scrolled from top to
//   bottom one step a frame with software rendering: memory growth per title and frame times;
// - the same with twice the titles, which tells what grows with the titles from what does not.
//
//   bench_home [--runs N] [--titles N]
#include "app.h"
#include "app_composition.h"
#include "bench_support.h"
#include "bench_ui_support.h"
#include "config/app_config.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "platform/connectivity.h"
#include "state/app_view_model.h"
#include "ui/screens/home/home_view_model.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include <malloc.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(ZynPlugin)

using namespace zyn;

namespace {

QElapsedTimer g_clock; // started first thing in main

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

double residentKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// The application's composition over the stand-in whose client configuration is `configFile`:
// the catalogue alone (no account or player information loads, no download list).
struct App
{
    explicit App(const QString &configFile)
    {
        QString message;
        const auto config = AppConfig::load(configFile, QProcessEnvironment(), &message);
        if (config)
            composition = AppComposition::create(
                {.config = *config,
                    .rootDir = dir.path(),
                    .preferences = Preferences::Options {.storeFile = dir.filePath(QStringLiteral("prefs.json")),
                        .keyFile = dir.filePath(QStringLiteral("key")),
                        .useKeyring = false},
                    .edges = {.connectivity = &online},
                    .downloads = false,
                    .sources = AppViewModel::Sources {}},
                &message);
        if (!composition) {
            std::fprintf(stderr, "bench_home: %s\n", qPrintable(message));
            return;
        }
        repository = composition->repository();
        appViewModel = composition->appViewModel();
        zynApp = composition->app();
    }
    [[nodiscard]] bool ok() const { return zynApp != nullptr; }
    [[nodiscard]] QQuickItem *named(const QString &name) const
    {
        return bench::findNamed(zynApp->window()->contentItem(), name);
    }
    [[nodiscard]] HomeViewModel *vm() const
    {
        QQuickItem *screen = named(QStringLiteral("homeScreen"));
        return screen ? screen->property("vm").value<HomeViewModel *>() : nullptr;
    }

    QTemporaryDir dir;
    bench::Online online;
    std::unique_ptr<AppComposition> composition;
    MainRepository *repository = nullptr;
    AppViewModel *appViewModel = nullptr;
    ZynApp *zynApp = nullptr;
};

void printElapsedAndQuit()
{
    std::printf("%lld\n", static_cast<long long>(g_clock.nsecsElapsed() / 1000));
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

int runReference(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 1280; height: 800; visible: true; color: '#202938';"
                    " Text { anchors.centerIn: parent; text: 'ZYN'; color: 'white'; font.pixelSize: 48 } }");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, printElapsedAndQuit, Qt::SingleShotConnection);
    return app.exec();
}

// Start to the first frame that shows the first page's cards (under the splash, which by design
// stays a second; its end is printed too, on stderr).
int runFirstPage(int argc, char **argv, const QString &configFile)
{
    QGuiApplication app(argc, argv);
    // With ZYN_BENCH_STAGES set, where the time goes is printed to stderr.
    const bool stages = qEnvironmentVariableIsSet("ZYN_BENCH_STAGES");
    const auto stage = [stages](const char *what) {
        if (stages)
            std::fprintf(stderr, "%-24s %6.1f ms\n", what, g_clock.nsecsElapsed() / 1e6);
    };
    App a(configFile);
    stage("objects ready");
    if (!a.ok())
        return 1;
    if (!a.zynApp->run())
        return 1;
    stage("root view built");
    // The home screen (and its view model) is built with the root view; its first page comes later.
    if (a.vm()) {
        QObject::connect(
            a.vm()->titles(), &QAbstractItemModel::rowsInserted, a.vm(), [&] { stage("first page in"); },
            Qt::SingleShotConnection);
    }
    QQuickWindow *w = a.zynApp->window();
    QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] { stage("frame"); });
    bool reported = false;
    QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] {
        if (reported)
            return;
        QQuickItem *card = a.named(QStringLiteral("cardTitle"));
        if (card && !card->property("text").toString().isEmpty()) {
            reported = true;
            printElapsedAndQuit();
        }
    });
    return app.exec();
}

int runScroll(int argc, char **argv, const QString &configFile, int titles)
{
    QGuiApplication app(argc, argv);
    App a(configFile);
    if (!a.ok() || !a.zynApp->run())
        return 1;
    QQuickWindow *w = a.zynApp->window();
    w->resize(1280, 800);
    if (!waitUntil([&] { return a.vm() && a.vm()->movieCount() > 0 && !a.vm()->isLoading(); }, 30000)) {
        std::fprintf(stderr, "no first page\n");
        return 1;
    }
    waitUntil([&] { return a.appViewModel->splashShown(); }, 5000);
    // Settle: the first posters, the fill of the view.
    waitUntil([] { return false; }, 1500);
    waitUntil([&] { return !a.vm()->isLoading(); }, 30000);
    const int startCount = a.vm()->movieCount();
    const double rss0 = residentKiB();

    QElapsedTimer paging;
    paging.start();
    qint64 pagingNs = 0; // to the last page in
    while (a.vm()->movieCount() < titles) {
        const int before = a.vm()->movieCount();
        a.vm()->requestNextPage();
        // The home tab shows fewer titles than the catalogue has: paging ends with the last page.
        if (!waitUntil([&] { return a.vm()->movieCount() > before; }, 5000))
            break;
        pagingNs = paging.nsecsElapsed();
    }
    const int loaded = a.vm()->movieCount();
    const double pagingSeconds = pagingNs / 1e9;
    waitUntil([] { return false; }, 500);
    const double rss1 = residentKiB();

    // One step a frame from top to bottom.
    QQuickItem *grid = a.named(QStringLiteral("catalogueGrid"));
    QList<double> frames;
    QElapsedTimer frame;
    bool swapped = false;
    QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] { swapped = true; });
    grid->setProperty("contentY", 0);
    waitUntil([] { return false; }, 200);
    for (int i = 0; i < 100000; ++i) {
        const double before = grid->property("contentY").toDouble();
        const double end
            = grid->property("originY").toDouble() + grid->property("contentHeight").toDouble() - grid->height();
        if (before >= end - 0.5)
            break;
        swapped = false;
        frame.start();
        grid->setProperty("contentY", std::min(before + 120.0, end));
        w->requestUpdate();
        if (!waitUntil([&] { return swapped; }, 5000))
            break;
        frames.append(frame.nsecsElapsed() / 1e6);
    }
    const double rss2 = residentKiB();
    int cards = 0;
    std::function<void(QQuickItem *)> count = [&](QQuickItem *item) {
        if (item->objectName() == u"cardTitle")
            ++cards;
        for (QQuickItem *child : item->childItems())
            count(child);
    };
    count(w->contentItem());
    // What stays after the scroll, once the engine has collected and the heap is trimmed.
    waitUntil([] { return false; }, 3000);
    a.zynApp->engine()->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    const double rss3 = residentKiB();
    std::sort(frames.begin(), frames.end());
    const auto pct = [&](double p) {
        return frames.isEmpty() ? 0 : frames[qMin(frames.size() - 1, qsizetype(p * frames.size()))];
    };

    std::printf("titles: %d loaded by paging in %.1f s (%d at the start)\n", loaded, pagingSeconds, startCount);
    std::printf(
        "memory: %.0f KiB at the start, %.0f KiB with all titles, %.0f KiB after scrolling\n", rss0, rss1, rss2);
    std::printf(
        "memory growth per title: %.2f KiB loaded, %.2f KiB after scrolling, %.2f KiB settled (goal <= 2 KiB)\n",
        (rss1 - rss0) / (loaded - startCount), (rss2 - rss0) / (loaded - startCount),
        (rss3 - rss0) / (loaded - startCount));
    std::printf("cards alive after scrolling: %d\n", cards);
    std::printf("settled-kib %.0f %d\n", rss3 - rss0, loaded - startCount);
    std::printf("frames while scrolling: %lld, median %.1f ms, p95 %.1f ms, max %.1f ms (goal p95 <= 16 ms)\n",
        static_cast<long long>(frames.size()), pct(0.5), pct(0.95), frames.isEmpty() ? 0 : frames.last());
    return 0;
}

std::optional<double> measure(const QString &self, const QStringList &args)
{
    QProcess child;
    child.setProcessEnvironment(bench::childEnvironment());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, args);
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const double micros = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(micros / 1000.0) : std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    g_clock.start();
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == u"--child-reference")
        return runReference(argc, argv);
    if (mode == u"--child-first-page" && argc > 2)
        return runFirstPage(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (mode == u"--child-scroll" && argc > 3)
        return runScroll(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());

    QCoreApplication app(argc, argv);
    int runs = 7;
    int titles = 2000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--runs")
            runs = args[i + 1].toInt();
        if (args[i] == u"--titles")
            titles = args[i + 1].toInt();
    }
    // A catalogue of exactly the titles scrolled: the grid pages while it nears its end, so a larger
    // one would be scrolled further than the titles counted.
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zyn-bench-XXXXXX"));
    const auto withStandIn = [&](int catalogue, const QString &name, const auto &work) {
        const QString config = dir.filePath(name + QStringLiteral(".json"));
        QProcess service;
        if (!bench::startStandIn(
                service, dir.filePath(name), config, {QStringLiteral("--titles"), QString::number(catalogue)})) {
            std::fprintf(stderr, "the stand-in service did not start\n");
            return false;
        }
        const bool ok = work(config);
        service.terminate();
        service.waitForFinished(5000);
        return ok;
    };
    // Runs the scroll over `count` titles; prints its figures and gives the settled growth.
    const auto scrollOver = [&](const QString &config, int count, double *settledKiB, int *paged) {
        QProcess scroll;
        scroll.setProcessEnvironment(bench::childEnvironment());
        scroll.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        scroll.start(self, {QStringLiteral("--child-scroll"), config, QString::number(count)});
        scroll.waitForFinished(600000);
        bool ok = scroll.exitCode() == 0;
        for (const QByteArray &line : scroll.readAllStandardOutput().split('\n')) {
            if (line.startsWith("settled-kib ")) {
                const QList<QByteArray> f = line.split(' ');
                *settledKiB = f.value(1).toDouble(&ok);
                *paged = f.value(2).toInt();
            } else if (!line.isEmpty()) {
                std::printf("%s\n", line.constData());
            }
        }
        std::fflush(stdout);
        return ok;
    };

    double settled1 = 0, settled2 = 0;
    int paged1 = 0, paged2 = 0;
    const bool ok = withStandIn(titles, QStringLiteral("first"), [&](const QString &config) {
        QList<double> reference, firstPage;
        for (int i = 0; i < runs; ++i) {
            const auto r = measure(self, {QStringLiteral("--child-reference")});
            const auto p = measure(self, {QStringLiteral("--child-first-page"), config});
            if (!r || !p) {
                std::fprintf(stderr, "a child run failed\n");
                return false;
            }
            reference.append(*r);
            firstPage.append(*p);
        }
        std::printf("first frame, minimal Qt Quick window: %.1f ms (median of %d)\n", bench::median(reference), runs);
        std::printf("first catalogue page painted:         %.1f ms (median of %d)\n", bench::median(firstPage), runs);
        std::printf("ratio first page / reference:         %.2f (goal <= 1.50)\n",
            bench::median(firstPage) / bench::median(reference));
        std::printf("-- %d titles\n", titles);
        return scrollOver(config, titles, &settled1, &paged1);
    }) && withStandIn(2 * titles, QStringLiteral("second"), [&](const QString &config) {
        std::printf("-- %d titles\n", 2 * titles);
        return scrollOver(config, 2 * titles, &settled2, &paged2);
    });
    if (!ok)
        return 1;
    // The settled growth is a part that stays whatever the titles (caches, heaps) and a part per
    // title; two catalogue sizes separate them.
    const double perTitle = (settled2 - settled1) / std::max(1, paged2 - paged1);
    std::printf("settled growth: %.0f KiB for %d titles, %.0f KiB for %d: %.2f KiB per title more, %.0f KiB that "
                "does not grow with the titles (goal <= 2 KiB per title)\n",
        settled1, paged1, settled2, paged2, perTitle, settled1 - perTitle * paged1);
    return 0;
}
