// Local player benchmark (not a test): a 1080p H.264 + AAC file (made here with ffmpeg, as
// scripts/demo-media.sh makes the demo media) played by the application's local player against the
// mpv program playing the same file on the same display, in the same run, alternating which goes
// first:
//   - open to first frame: the application from the router's playDownload (what "Смотреть" calls:
//     the screen is made, the file opened) to the first window frame that shows a video frame;
//     mpv from its `loadfile` command (over its JSON IPC, started idle with its window up) to its
//     "playback-restart" event (the first frame shown);
//   - CPU while playing: user and system time of the whole process over kCpuSeconds of playback,
//     from kWarmSeconds after the first frame, as a share of one core;
//   - an exact seek back to 3 s (from about 12 s): from the command to the picture of the new
//     place (mpv: its next "playback-restart").
// Both play into a 1280x720 window with the same audio rule (the system's device, else none).
// The application runs without the service (no repository: nothing is asked of the network).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_local_player [--runs N]
#include "app.h"
#include "app_composition.h"
#include "bench_support.h"
#include "bench_ui_support.h"
#include "config/app_config.h"
#include "data/downloads/download_entry.h"
#include "navigation/app_router.h"
#include "ui/screens/localplayer/local_player_view_model.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(ZynPlugin)

using namespace zyn;

namespace {

constexpr int kSeconds = 40;
constexpr int kWarmSeconds = 2;
constexpr int kCpuSeconds = 10;
constexpr QSize kWindow {1280, 720};
constexpr int kTimeoutMs = 30000;
constexpr int kVoRequest = 7;
// Where the seek goes, from about 12 s in (where the CPU figure ends).
constexpr int kSeekToSeconds = 3;

// The event loop runs (sleeping between events: the CPU figure is the player's, not a busy wait
// of the bench's) until `done`, checked every 2 ms; false after `timeoutMs`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    bool met = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || t.elapsed() > timeoutMs)
            loop.quit();
    });
    check.start(2);
    loop.exec();
    return met;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// 1080p at 30 fps, H.264 with a keyframe every 2 s, AAC stereo, moov first.
bool makeFile(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(kSeconds),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kSeconds), QStringLiteral("-c:v"),
            QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
            QStringLiteral("-profile:v"), QStringLiteral("high"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-g"), QStringLiteral("60"), QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("-ac"), QStringLiteral("2"),
            QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-shortest"), path});
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// CPU seconds (user + system) of this whole process, every thread.
double ownCpuSeconds()
{
    rusage use {};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec)
        + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of another process, from /proc/PID/stat; none when it cannot be read.
std::optional<double> processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The fields after the command's name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks;
}

struct Figures
{
    double firstFrameMs = -1;
    double cpuShare = -1; // of one core
    double windowFps = 0; // the application's window frames per second while playing
    double seekMs = -1;
    QString note;
};

// mpv, started idle with its window up, told to load the file over its IPC socket.
Figures runMpv(const QString &file, const QString &socketPath)
{
    Figures out;
    QFile::remove(socketPath);
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.setStandardOutputFile(QProcess::nullDevice());
    mpv.start(QStringLiteral("mpv"),
        {QStringLiteral("--no-config"), QStringLiteral("--idle=yes"), QStringLiteral("--force-window=yes"),
            QStringLiteral("--geometry=%1x%2").arg(kWindow.width()).arg(kWindow.height()),
            QStringLiteral("--audio-fallback-to-null=yes"), QStringLiteral("--keep-open=yes"),
            QStringLiteral("--really-quiet"), QStringLiteral("--input-ipc-server=") + socketPath});
    if (!mpv.waitForStarted(10000)) {
        out.note = QStringLiteral("mpv did not start: ") + mpv.errorString();
        return out;
    }
    QLocalSocket ipc;
    const bool connected = waitUntil(
        [&] {
            if (ipc.state() == QLocalSocket::ConnectedState)
                return true;
            ipc.abort();
            ipc.connectToServer(socketPath);
            return ipc.waitForConnected(100);
        },
        kTimeoutMs);
    const auto finish = [&mpv] {
        mpv.terminate();
        if (!mpv.waitForFinished(5000))
            mpv.kill();
        mpv.waitForFinished(5000);
    };
    if (!connected) {
        out.note = QStringLiteral("no IPC socket");
        finish();
        return out;
    }
    // Its window comes up meanwhile.
    runFor(1000);
    QByteArray pending;
    const auto sawEvent = [&](const char *name) {
        pending += ipc.readAll();
        while (true) {
            const qsizetype end = pending.indexOf('\n');
            if (end < 0)
                return false;
            const QJsonObject message = QJsonDocument::fromJson(pending.left(end)).object();
            pending.remove(0, end + 1);
            if (message.value(QStringLiteral("request_id")).toInt() == kVoRequest) {
                out.note = QStringLiteral("vo=") + message.value(QStringLiteral("data")).toString();
                continue;
            }
            if (message.contains(QStringLiteral("event"))
                && message.value(QStringLiteral("event")).toString() == QLatin1String(name))
                return true;
        }
    };
    ipc.readAll();
    QElapsedTimer clock;
    clock.start();
    ipc.write(QJsonDocument(QJsonObject {{QStringLiteral("command"), QJsonArray {QStringLiteral("loadfile"), file}}})
                  .toJson(QJsonDocument::Compact)
        + '\n');
    ipc.flush();
    if (!waitUntil(
            [&] {
                ipc.waitForReadyRead(1);
                return sawEvent("playback-restart");
            },
            kTimeoutMs)) {
        out.note = QStringLiteral("mpv did not play");
        finish();
        return out;
    }
    out.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    // Which video output it chose here, for the report.
    ipc.write(
        QStringLiteral(R"({"command":["get_property","current-vo"],"request_id":%1})").arg(kVoRequest).toUtf8() + '\n');
    ipc.flush();
    runFor(kWarmSeconds * 1000);
    sawEvent("");
    const std::optional<double> before = processCpuSeconds(mpv.processId());
    QElapsedTimer wall;
    wall.start();
    runFor(kCpuSeconds * 1000);
    const std::optional<double> after = processCpuSeconds(mpv.processId());
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    if (before && after)
        out.cpuShare = (*after - *before) / seconds;
    sawEvent("");
    // An exact seek back to 3 s, until the picture of the new place shows.
    QElapsedTimer seek;
    seek.start();
    ipc.write(QJsonDocument(QJsonObject {{QStringLiteral("command"),
                                QJsonArray {QStringLiteral("seek"), kSeekToSeconds, QStringLiteral("absolute+exact")}}})
                  .toJson(QJsonDocument::Compact)
        + '\n');
    ipc.flush();
    if (waitUntil(
            [&] {
                ipc.waitForReadyRead(1);
                return sawEvent("playback-restart");
            },
            kTimeoutMs))
        out.seekMs = double(seek.nsecsElapsed()) / 1e6;
    finish();
    return out;
}

// The application's local player, from "Смотреть" on.
Figures runOurs(ZynApp &app, QQuickWindow *window, const QString &entryId)
{
    Figures out;
    std::atomic<bool> framed {false};
    std::atomic<bool> synced {false};
    std::atomic<qint64> framedAtNs {0};
    QElapsedTimer clock;
    QPointer<QQuickItem> surface;
    // The scene took the surface's first frame (the GUI thread waits meanwhile, so the item can be
    // read), and the window frame drawn from that scene is on screen.
    const auto syncing = QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [&] {
            if (!synced && surface && surface->property("framesTaken").toInt() > 0)
                synced = true;
        },
        Qt::DirectConnection);
    const auto swapping = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (synced && !framed) {
                framedAtNs = clock.nsecsElapsed();
                framed = true;
            }
        },
        Qt::DirectConnection);
    clock.start();
    app.router()->playDownload(entryId);
    const bool shown = waitUntil(
        [&] {
            if (!surface)
                surface = bench::findNamed(window->contentItem(), QStringLiteral("videoSurface"));
            return framed.load();
        },
        kTimeoutMs);
    QObject::disconnect(syncing);
    QObject::disconnect(swapping);
    if (!shown) {
        out.note = QStringLiteral("the local player showed no frame");
        app.router()->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return out;
    }
    out.firstFrameMs = double(framedAtNs.load()) / 1e6;
    runFor(kWarmSeconds * 1000);
    std::atomic<int> swaps {0};
    const auto counting = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&swaps] { ++swaps; }, Qt::DirectConnection);
    const double before = ownCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(kCpuSeconds * 1000);
    out.cpuShare = (ownCpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
    QObject::disconnect(counting);
    out.windowFps = swaps / (double(wall.nsecsElapsed()) / 1e9);
    QQuickItem *shownScreen = bench::findNamed(window->contentItem(), QStringLiteral("localPlayerScreen"));
    auto *player = shownScreen ? shownScreen->property("vm").value<LocalPlayerViewModel *>() : nullptr;
    // An exact seek back to 3 s, until the picture of the new place is on screen.
    if (player) {
        bool restarted = false;
        const auto landed = QObject::connect(&player->mpv(), &MpvPlayer::restarted, window, [&] { restarted = true; });
        const int before = surface ? surface->property("framesTaken").toInt() : 0;
        QElapsedTimer seek;
        seek.start();
        player->_seekTo(qint64(kSeekToSeconds) * 1000);
        if (waitUntil(
                [&] { return restarted && surface && surface->property("framesTaken").toInt() > before; }, kTimeoutMs))
            out.seekMs = double(seek.nsecsElapsed()) / 1e6;
        QObject::disconnect(landed);
    }
    QQuickItem *screen = bench::findNamed(window->contentItem(), QStringLiteral("localPlayerScreen"));
    if (auto *vm = screen ? screen->property("vm").value<LocalPlayerViewModel *>() : nullptr)
        out.note = QStringLiteral("at %1 s, %2 frames taken, window %3 fps, %4x%5")
                       .arg(double(vm->positionMs()) / 1000, 0, 'f', 1)
                       .arg(surface ? surface->property("framesTaken").toInt() : 0)
                       .arg(out.windowFps, 0, 'f', 1)
                       .arg(window->width())
                       .arg(window->height());
    app.router()->pop();
    // The screen and its engine go (a deletion waits for the event loop it was asked in, and this
    // is not that one).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    runFor(500);
    return out;
}

double medianOf(const QList<Figures> &list, double Figures::*field)
{
    QList<double> values;
    for (const Figures &f : list)
        if (f.*field >= 0)
            values.append(f.*field);
    return values.isEmpty() ? -1 : bench::median(values);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication qtApp(argc, argv);
    int runs = 3;
    const QStringList args = qtApp.arguments();
    if (const int i = args.indexOf(QStringLiteral("--runs")); i > 0 && i + 1 < args.size())
        runs = std::max(1, args.at(i + 1).toInt());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("1080p.mp4"));
    std::fprintf(stderr, "bench_local_player: making a %d s 1080p H.264 file\n", kSeconds);
    if (!makeFile(file)) {
        std::fprintf(stderr, "bench_local_player: ffmpeg could not make the file\n");
        return 1;
    }
    // One finished download of it, as the list file keeps it.
    const qint64 size = QFileInfo(file).size();
    const DownloadEntry entry
        = DownloadEntry::create(QStringLiteral("1001"), QStringLiteral("Тест 1080p"), std::nullopt,
            QStringLiteral("Оригинал"), std::nullopt, std::nullopt, QStringLiteral("https://127.0.0.1:1/x.mp4"), file,
            std::nullopt, std::nullopt)
              .copyWith({.status = DownloadStatus::completed, .bytesReceived = size, .totalBytes = size});
    const QString root = dir.filePath(QStringLiteral("root"));
    QDir().mkpath(root);
    {
        QFile list(root + QStringLiteral("/downloads.json"));
        if (!list.open(QIODevice::WriteOnly))
            return 1;
        list.write(QByteArray::fromStdString(DownloadEntry::encodeList({entry})));
    }

    bench::Online online;
    QString message;
    auto composition = AppComposition::create(
        {.config = AppConfig::defaults(),
            .rootDir = root,
            .preferences = Preferences::Options {.storeFile = dir.filePath(QStringLiteral("prefs.json")),
                .keyFile = dir.filePath(QStringLiteral("key")),
                .useKeyring = false},
            .edges = {.connectivity = &online},
            .repository = false},
        &message);
    if (!composition) {
        std::fprintf(stderr, "bench_local_player: %s\n", qPrintable(message));
        return 1;
    }
    ZynApp *app = composition->app();
    if (!app->run())
        return 1;
    QQuickWindow *window = app->window();
    window->resize(kWindow);
    if (!waitUntil([window] { return window->isExposed(); }, 10000))
        return 1;
    runFor(1000);

    const QString socket = dir.filePath(QStringLiteral("mpv.sock"));
    QList<Figures> ours;
    QList<Figures> theirs;
    // A first play of each, not counted: the file in the page cache, the libraries loaded.
    runOurs(*app, window, entry.id);
    runMpv(file, socket);
    for (int run = 0; run < runs; ++run) {
        std::fprintf(stderr, "bench_local_player: run %d of %d\n", run + 1, runs);
        const bool mpvFirst = run % 2 == 0;
        if (mpvFirst)
            theirs.append(runMpv(file, socket));
        ours.append(runOurs(*app, window, entry.id));
        if (!mpvFirst)
            theirs.append(runMpv(file, socket));
        std::fprintf(stderr, "  mpv: first frame %.0f ms, CPU %.0f %% (%s)\n", theirs.last().firstFrameMs,
            theirs.last().cpuShare * 100, qPrintable(theirs.last().note));
        std::fprintf(stderr, "  ZYN: first frame %.0f ms, CPU %.0f %% (%s)\n", ours.last().firstFrameMs,
            ours.last().cpuShare * 100, qPrintable(ours.last().note));
    }

    const double mpvFrame = medianOf(theirs, &Figures::firstFrameMs);
    const double ourFrame = medianOf(ours, &Figures::firstFrameMs);
    const double mpvCpu = medianOf(theirs, &Figures::cpuShare);
    const double ourCpu = medianOf(ours, &Figures::cpuShare);
    std::printf("Local player against mpv, 1080p30 H.264 + AAC into %dx%d, medians of %d runs\n", kWindow.width(),
        kWindow.height(), runs);
    std::printf("  %-26s%10s%10s%9s\n", "", "mpv", "ZYN", "ratio");
    const auto line = [](const char *label, double reference, double player, const char *unit) {
        if (reference <= 0 || player < 0) {
            std::printf("  %-26s no figure\n", label);
            return;
        }
        std::printf("  %-26s%8.0f%s%8.0f%s%8.2fx  %s\n", label, reference, unit, player, unit, player / reference,
            player / reference <= 1.3 ? "within 1.3x" : "over 1.3x");
    };
    line("open to first frame", mpvFrame, ourFrame, "ms");
    line("CPU while playing", mpvCpu * 100, ourCpu * 100, " %");
    line("exact seek back to 3 s", medianOf(theirs, &Figures::seekMs), medianOf(ours, &Figures::seekMs), "ms");
    return 0;
}
