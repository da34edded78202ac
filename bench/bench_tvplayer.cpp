// TV player benchmark (not a test): the real application against the stand-in service running as its
// own process, on a real display (run it under xvfb-run) with the real browser engine.
//   - open: from the route pushed (as the TV channels screen opens a channel) to the channel's video
//     time advancing in the new stream page;
//   - switch: from a click on the next-channel button (the player has no key for it) to the next
//     channel's video time advancing;
// each against a reference measured in the same run: one bare Qt WebEngine view, nothing else of the
// application, loading the same stream page for the same address. Like the player, it makes a fresh
// view to open a channel (destroyed on leaving) and reuses the open view to switch.
// Only the page the action brings counts: the page shown before it is marked first and its answers
// are ignored; the first reading with decoded data is the time the video has to move past.
// Where the time goes, from both pages' own timing records (navigation, document, hls.js, first
// playlist and segment), the first decoded data, the UI thread's busy time and the window's frames.
// Then the browser engine's processes and their memory after an open and after ten switches.
//
//   export ZYN_DEMO_MEDIA_DIR=$(bash scripts/demo-media.sh)
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox
//       build/bench/bench_tvplayer [--runs N]
#include "app.h"
#include "app_composition.h"
#include "bench_support.h"
#include "bench_ui_support.h"
#include "config/app_config.h"
#include "core/async.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "navigation/app_router.h"
#include "player/stream_player_html.h"
#include "player/tv_url_utils.h"
#include "state/app_view_model.h"
#include "ui/screens/tvplayer/native_player_view_model.h"
#include "web/desktop_web_view.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(ZynPlugin)
Q_IMPORT_QML_PLUGIN(Zyn_WebPlugin)

using namespace zyn;

namespace {

// A live stream that has not moved in this long is a failed run, not a slow one.
constexpr int kPlayTimeoutMs = 20000;
constexpr int kProbeEveryMs = 20;
constexpr int kSwitches = 10;
constexpr int kSettleMs = 1500;
constexpr qint64 kCategory = 1;
// Both windows side by side on a 1920-wide screen, the same size, never overlapping.
constexpr QSize kWindowSize {944, 708};

// Marks the page shown now; a new document starts without the mark.
constexpr auto kMarkScript = "window.__zynBenchOld = true; true";
// The new page's video, and when its resources arrived (ms after its navigation started).
constexpr auto kProbeScript = R"JS((function () {
  if (window.__zynBenchOld) return null;
  var v = document.getElementById('player');
  if (!v) return null;
  var r = { t: v.currentTime, ready: v.readyState, paused: v.paused, origin: performance.timeOrigin };
  var page = performance.getEntriesByType('navigation')[0];
  if (page) r.document = page.responseEnd;
  var list = performance.getEntriesByType('resource');
  for (var i = 0; i < list.length; ++i) {
    var n = list[i].name, end = list[i].responseEnd;
    if (r.library === undefined && /hls(\.min)?\.js/.test(n)) r.library = end;
    else if (r.playlist === undefined && /\.m3u8/.test(n)) r.playlist = end;
    else if (r.segment === undefined && /\.ts(\?|$)/.test(n)) r.segment = end;
  }
  return r;
})())JS";

// Lets the event loop run for `ms`.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        pause(5);
    }
    return true;
}

// Runs a script in the page of one side; false when that side has no page to run it in yet.
using Runner = std::function<bool(const QString &script, std::function<void(const QVariant &)> done)>;

// The answer of one script, or an invalid value when none came in time.
QVariant ask(const Runner &run, const QString &script)
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    if (!run(script, [answer](const QVariant &r) { *answer = r; }))
        return {};
    waitUntil([&] { return answer->has_value(); }, 3000);
    return answer->value_or(QVariant());
}

// Milestones of one measurement in ms from the action; -1 when not reached or not seen.
struct Timing
{
    double navigation = -1; // the new page's navigation started
    double document = -1; // its document arrived (the browser side of the navigation done)
    double library = -1; // hls.js arrived
    double playlist = -1; // the first playlist arrived
    double segment = -1; // the first segment arrived
    double data = -1; // the first reading with decoded data
    double advancing = -1; // the video time moved past that reading
    double blocked = 0; // the UI thread's time in stretches of over 10 ms without a turn of the loop
    double frames = 0; // frames the side's window rendered meanwhile

    [[nodiscard]] bool ok() const { return advancing >= 0; }
};

// From `action` to the video of the page it brings advancing. The page shown before it (if any) is
// marked first, so an answer from it never counts.
Timing measure(const Runner &run, QQuickWindow *window, const std::function<void()> &action)
{
    struct Answer
    {
        double at;
        QVariantMap reading;
    };
    // Shared with the script callbacks, which may come after this returns.
    struct Probe
    {
        QElapsedTimer clock;
        QList<Answer> answers;
        bool pending = false;
        QElapsedTimer sent;
    };
    ask(run, QString::fromLatin1(kMarkScript));

    auto probe = std::make_shared<Probe>();
    // Counted on the render thread.
    auto frames = std::make_shared<std::atomic<int>>(0);
    const QMetaObject::Connection counting = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; }, Qt::DirectConnection);
    Timing timing;
    std::optional<double> baseline;
    const qint64 actionEpochMs = QDateTime::currentMSecsSinceEpoch();
    probe->clock.start();
    action();
    timing.blocked = double(probe->clock.nsecsElapsed()) / 1e6; // the action itself
    QElapsedTimer sincePoll;
    sincePoll.start();
    QElapsedTimer turn;
    while (!timing.ok() && probe->clock.elapsed() < kPlayTimeoutMs) {
        // One probe at a time; one that got lost with its page is given up after a second.
        if ((!probe->pending || probe->sent.elapsed() > 1000) && sincePoll.elapsed() >= kProbeEveryMs) {
            sincePoll.restart();
            probe->sent.start();
            probe->pending = run(QString::fromLatin1(kProbeScript), [probe](const QVariant &r) {
                probe->pending = false;
                probe->answers.append({double(probe->clock.nsecsElapsed()) / 1e6, r.toMap()});
            });
        }
        turn.start();
        pause(2);
        if (const double ms = double(turn.nsecsElapsed()) / 1e6 - 2; ms > 10)
            timing.blocked += ms;
        for (const Answer &a : std::as_const(probe->answers)) {
            if (!a.reading.contains(QStringLiteral("t")))
                continue;
            const double t = a.reading.value(QStringLiteral("t")).toDouble();
            if (!baseline) {
                // HAVE_CURRENT_DATA: the start position is set, so a later move is playback.
                if (a.reading.value(QStringLiteral("ready")).toInt() >= 2) {
                    baseline = t;
                    timing.data = a.at;
                }
                continue;
            }
            if (t > *baseline && !a.reading.value(QStringLiteral("paused")).toBool()) {
                timing.advancing = a.at;
                const double origin = a.reading.value(QStringLiteral("origin")).toDouble();
                const auto since = [&](const char *name) {
                    const QVariant v = a.reading.value(QLatin1String(name));
                    return v.isValid() ? origin + v.toDouble() - double(actionEpochMs) : -1.0;
                };
                timing.navigation = origin - double(actionEpochMs);
                timing.document = since("document");
                timing.library = since("library");
                timing.playlist = since("playlist");
                timing.segment = since("segment");
                break;
            }
        }
        probe->answers.clear();
    }
    QObject::disconnect(counting);
    timing.frames = *frames;
    return timing;
}

struct EngineUse
{
    int processes = 0;
    double rssMiB = 0;
    double pssMiB = 0;
};

// A "Key:   1234 kB" value of a /proc file, in MiB (0 when absent).
double procMiB(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The browser engine's processes under this one (zygotes, renderers, GPU and utility processes),
// with their resident and proportional memory.
EngineUse engineUse()
{
    QHash<qint64, qint64> parentOf;
    QHash<qint64, QByteArray> nameOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                nameOf[pid] = line.mid(5).trimmed();
            else if (line.startsWith("PPid:"))
                parentOf[pid] = line.mid(5).trimmed().toLongLong();
        }
    }
    const qint64 self = QCoreApplication::applicationPid();
    EngineUse use;
    for (auto it = nameOf.cbegin(); it != nameOf.cend(); ++it) {
        if (!it.value().startsWith("QtWebEngine"))
            continue;
        qint64 p = parentOf.value(it.key());
        while (p > 1 && p != self)
            p = parentOf.value(p);
        if (p != self)
            continue;
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()));
        if (!rollup.open(QIODevice::ReadOnly))
            continue; // gone meanwhile
        const QByteArray text = rollup.readAll();
        ++use.processes;
        use.rssMiB += procMiB(text, "Rss:");
        use.pssMiB += procMiB(text, "Pss:");
    }
    return use;
}

// The reference: a bare engine view. Opening makes a fresh view, as opening the player's screen
// makes a fresh host, and leaving destroys it; switching reuses the open view, as the player
// reuses its host. The stand-in's loopback certificates are accepted as they come; nothing of the
// application is loaded.
constexpr auto kBareView = R"(
import QtQuick
import QtWebEngine
Item {
    id: root
    property QtObject answers
    property int loads: 0
    property WebEngineView view: null
    Component {
        id: viewComponent
        WebEngineView {
            anchors.fill: parent
            settings.playbackRequiresUserGesture: false
            onCertificateError: function (error) { error.acceptCertificate() }
            onLoadingChanged: function (request) {
                if (request.status !== WebEngineView.LoadStartedStatus)
                    root.loads++
            }
        }
    }
    function open(html) {
        if (!view)
            view = viewComponent.createObject(root)
        view.loadHtml(html, "")
    }
    function close() {
        if (view) {
            view.destroy()
            view = null
        }
        loads++
    }
    function run(script, id) {
        if (view)
            view.runJavaScript(script, function (result) { root.answers.answer(id, result) })
    }
}
)";

// The reference view's script answers, handed back by id.
class ScriptAnswers : public QObject
{
    Q_OBJECT
public:
    int expect(std::function<void(const QVariant &)> done)
    {
        m_pending.insert(++m_next, std::move(done));
        return m_next;
    }
    Q_INVOKABLE void answer(int id, const QVariant &result)
    {
        if (auto done = m_pending.take(id))
            done(result);
    }

private:
    int m_next = 0;
    QHash<int, std::function<void(const QVariant &)>> m_pending;
};

QList<double> pick(const QList<Timing> &runs, double Timing::*field)
{
    QList<double> out;
    for (const Timing &t : runs)
        if (t.ok() && t.*field >= 0)
            out.append(t.*field);
    return out;
}

double medianOf(const QList<Timing> &runs, double Timing::*field)
{
    const QList<double> values = pick(runs, field);
    return values.isEmpty() ? -1 : bench::median(values);
}

QString listed(const QList<Timing> &runs)
{
    QStringList out;
    for (const Timing &t : runs)
        out << (t.ok() ? QString::number(t.advancing, 'f', 0) : QStringLiteral("failed"));
    return out.join(u' ');
}

// The columns of the milestone table, in order.
constexpr std::pair<const char *, double Timing::*> kMilestones[]
    = {{"page", &Timing::navigation}, {"doc", &Timing::document}, {"hls.js", &Timing::library},
        {"list", &Timing::playlist}, {"segment", &Timing::segment}, {"data", &Timing::data},
        {"moving", &Timing::advancing}, {"UI busy", &Timing::blocked}, {"frames", &Timing::frames}};

void printMilestoneHeader()
{
    std::printf("  %-18s", "");
    for (const auto &[name, field] : kMilestones)
        std::printf("%8s", name);
    std::printf("\n");
}

void printMilestones(const char *label, const QList<Timing> &runs)
{
    std::printf("  %-18s", label);
    for (const auto &[name, field] : kMilestones) {
        const double v = medianOf(runs, field);
        if (v < 0)
            std::printf("%8s", "-");
        else
            std::printf("%8.0f", v);
    }
    std::printf("\n");
}

void printRatio(const char *label, const QList<Timing> &reference, const QList<Timing> &player)
{
    const double r = medianOf(reference, &Timing::advancing);
    const double p = medianOf(player, &Timing::advancing);
    if (r <= 0 || p <= 0) {
        std::printf("  %-8s no figure (reference %s; player %s)\n", label, qPrintable(listed(reference)),
            qPrintable(listed(player)));
        return;
    }
    std::printf("  %-8s%10.0f%10.0f%8.2fx  %s\n", label, r, p, p / r, p / r <= 1.2 ? "within 1.2x" : "over 1.2x");
    std::printf(
        "           runs: reference %s; player %s\n", qPrintable(listed(reference)), qPrintable(listed(player)));
}

void printEngine(const char *label, const EngineUse &use)
{
    std::printf("  %-42s%3d processes, RSS %6.0f MiB, PSS %6.0f MiB\n", label, use.processes, use.rssMiB, use.pssMiB);
}

} // namespace

int main(int argc, char **argv)
{
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    int runs = 7;
    const QStringList args = app.arguments();
    if (const int i = args.indexOf(QStringLiteral("--runs")); i > 0 && i + 1 < args.size())
        runs = std::max(1, args.at(i + 1).toInt());

    QTemporaryDir dir;
    QProcess service;
    const QString configFile = dir.filePath(QStringLiteral("client.json"));
    if (!bench::startStandIn(service, dir.filePath(QStringLiteral("certs")), configFile)) {
        std::fprintf(stderr, "bench_tvplayer: the stand-in did not start\n");
        return 1;
    }
    QString message;
    const auto config = AppConfig::load(configFile, QProcessEnvironment(), &message);
    if (!config) {
        std::fprintf(stderr, "bench_tvplayer: %s\n", qPrintable(message));
        return 1;
    }
    const Preferences::Options store {.storeFile = dir.filePath(QStringLiteral("prefs.json")),
        .keyFile = dir.filePath(QStringLiteral("key")),
        .useKeyring = false};
    {
        // A signed-in premium user, as the TV channels need.
        auto seed = zyn::waitFor(Preferences::open(store, &message));
        if (!seed)
            return 1;
        seed->setUserKey(QStringLiteral("premiumdemo2024key"));
    }
    bench::Online online;
    auto composition = AppComposition::create({.config = *config,
                                                  .rootDir = dir.filePath(QStringLiteral("root")),
                                                  .preferences = store,
                                                  .edges = {.connectivity = &online}},
        &message);
    if (!composition) {
        std::fprintf(stderr, "bench_tvplayer: %s\n", qPrintable(message));
        return 1;
    }
    ZynApp *zynApp = composition->app();
    if (!zynApp->run())
        return 1;
    QQuickWindow *window = zynApp->window();
    window->setPosition(0, 0);
    window->resize(kWindowSize);
    if (!waitUntil([window] { return window->isExposed(); }, 10000))
        return 1;
    AppViewModel *state = composition->appViewModel();
    if (!state->userDto())
        zyn::waitFor(state->loadUser());
    if (!state->playerInfo())
        zyn::waitFor(state->loadPlayerInfo());
    if (!state->userDto() || !state->playerInfo()) {
        std::fprintf(stderr, "bench_tvplayer: no user or player information\n");
        return 1;
    }
    Preferences *prefs = composition->preferences();
    prefs->setTvToken(state->userDto()->tvToken);
    const auto loaded = zyn::waitFor(composition->repository()->getTvChannels(kCategory));
    const QList<TvChannel> all = loaded.value_or(QList<TvChannel>());
    QList<TvChannel> playable;
    for (const TvChannel &c : all)
        if (c.isOnline() && !c.url.isEmpty())
            playable.append(c);
    if (playable.size() < 2) {
        std::fprintf(stderr, "bench_tvplayer: too few channels\n");
        return 1;
    }
    // The address the TV channels screen routes with, and the live address the player then loads.
    const auto routeAddress = [&](const TvChannel &c) {
        return formatTvStreamUrl(
            c.current ? c.current->jumpto : QString(), &*state->playerInfo(), *prefs, c.url, &*state->userDto(), 0);
    };
    const auto liveAddress = [&](const TvChannel &c) {
        return formatTvStreamUrl(QString(), &*state->playerInfo(), *prefs, c.url, &*state->userDto(), 0);
    };
    const HlsLibrary library {config->hlsJsUrl, config->hlsJsSri};

    // The player's side.
    AppRouter *router = zynApp->router();
    const auto named = [window](const QString &name) { return bench::findNamed(window->contentItem(), name); };
    const auto playerScreen = [&]() -> QQuickItem * {
        QQuickItem *s = named(QStringLiteral("nativePlayerScreen"));
        return s && s->isVisible() ? s : nullptr;
    };
    const auto playerVm = [&]() -> NativePlayerViewModel * {
        QQuickItem *s = playerScreen();
        return s ? s->property("vm").value<NativePlayerViewModel *>() : nullptr;
    };
    const auto playerHost = [&]() -> DesktopWebView * {
        QQuickItem *s = playerScreen();
        auto *item = s ? s->property("host").value<QQuickItem *>() : nullptr;
        return item ? item->property("controller").value<DesktopWebView *>() : nullptr;
    };
    // The host found once and kept while it lives: a search of the whole window at every probe would
    // weigh on the player's UI thread alone (the reference's view is at hand).
    QPointer<DesktopWebView> knownHost;
    const Runner playerRun = [&](const QString &script, std::function<void(const QVariant &)> done) {
        if (!knownHost)
            knownHost = playerHost();
        DesktopWebView *host = knownHost;
        if (!host || !host->initialized())
            return false;
        host->runJavaScript(script, std::move(done));
        return true;
    };
    const auto openPlayer = [&](const TvChannel &c) {
        const Timing t = measure(
            playerRun, window, [&] { router->openChannel(routeAddress(c), kCategory, c.id, QVariant::fromValue(c)); });
        if (DesktopWebView *host = playerHost(); host && host->url() != liveAddress(c))
            std::fprintf(stderr, "bench_tvplayer: the player loads another address than the reference\n");
        return t;
    };
    const auto leavePlayer = [&] {
        router->pop();
        waitUntil([&] { return named(QStringLiteral("nativePlayerScreen")) == nullptr; }, 5000);
    };

    // The reference's side: its own window beside the application's, in the application's QML
    // engine (the engine's views assume one), with the engine's default profile.
    ScriptAnswers answers;
    QQmlComponent bareComponent(zynApp->engine());
    bareComponent.setData(kBareView, QUrl(QStringLiteral("qrc:/bench/BareView.qml")));
    auto bareWindow = std::make_unique<QQuickWindow>();
    bareWindow->setPosition(kWindowSize.width() + 16, 0);
    bareWindow->resize(kWindowSize);
    QPointer<QQuickItem> bare(qobject_cast<QQuickItem *>(bareComponent.create()));
    if (!bare) {
        std::fprintf(stderr, "bench_tvplayer: %s\n", qPrintable(bareComponent.errorString()));
        return 1;
    }
    bare->setProperty("answers", QVariant::fromValue(static_cast<QObject *>(&answers)));
    bare->setParentItem(bareWindow->contentItem());
    bare->setSize(bareWindow->size());
    bareWindow->show();
    if (!waitUntil([&] { return bareWindow->isExposed(); }, 10000))
        return 1;
    const Runner bareRun = [&](const QString &script, std::function<void(const QVariant &)> done) {
        if (!bare->property("view").value<QObject *>())
            return false; // no page: nothing to mark or read yet
        QMetaObject::invokeMethod(
            bare, "run", Q_ARG(QVariant, script), Q_ARG(QVariant, answers.expect(std::move(done))));
        return true;
    };
    const auto openBare = [&](const TvChannel &c) {
        const QString html = buildInAppStreamPlayerHtml(liveAddress(c), library);
        return measure(
            bareRun, bareWindow.get(), [&] { QMetaObject::invokeMethod(bare, "open", Q_ARG(QVariant, html)); });
    };
    // Nothing playing and no view, as after the player's screen is closed.
    const auto leaveBare = [&] {
        QMetaObject::invokeMethod(bare, "close");
        pause(kSettleMs);
    };

    std::fprintf(stderr, "bench_tvplayer: %lld playable channels of %lld; warming up\n",
        static_cast<long long>(playable.size()), static_cast<long long>(all.size()));
    // The first page of each side pays for starting the engine's processes and the first
    // connections: not a figure.
    if (!openPlayer(playable.first()).ok() || !openBare(playable.first()).ok()) {
        std::fprintf(stderr, "bench_tvplayer: the warm-up did not play\n");
        return 2;
    }
    leavePlayer();
    leaveBare();

    // Opening, alternating which side goes first.
    QList<Timing> openP, openR;
    for (int run = 0; run < runs; ++run) {
        const TvChannel &c = playable.at(run % playable.size());
        std::fprintf(stderr, "bench_tvplayer: open %d of %d\n", run + 1, runs);
        const auto player = [&] {
            openP.append(openPlayer(c));
            leavePlayer();
        };
        const auto reference = [&] {
            openR.append(openBare(c));
            leaveBare();
        };
        if (run % 2 == 0) {
            reference();
            player();
        } else {
            player();
            reference();
        }
    }
    pause(kSettleMs);
    const EngineUse afterOpens = engineUse();

    // Switching in the player, with the engine after its open and after each switch.
    std::fprintf(stderr, "bench_tvplayer: switching in the player\n");
    QList<Timing> switchP, switchR;
    QStringList sequence;
    EngineUse afterOpen, afterFirstSwitch, afterLastSwitch;
    const TvChannel &first = playable.first();
    if (!openPlayer(first).ok()) {
        std::fprintf(stderr, "bench_tvplayer: the player did not play %s\n", qPrintable(first.name));
        return 2;
    }
    sequence << liveAddress(first);
    pause(kSettleMs);
    afterOpen = engineUse();
    for (int i = 1; i <= kSwitches && playerVm(); ++i) {
        NativePlayerViewModel *vm = playerVm();
        QQuickItem *next = named(QStringLiteral("nextChannelButton"));
        if (!next || vm->channelCount() < 2) {
            std::fprintf(stderr, "bench_tvplayer: no next-channel button\n");
            break;
        }
        if (!next->isVisible()) {
            vm->_showControls();
            waitUntil([&] { return next->isVisible(); }, 2000);
        }
        const TvChannel target = vm->channelList().at((vm->cursor() + 1) % vm->channelCount());
        const QPoint centre = next->mapToScene(QPointF(next->width() / 2, next->height() / 2)).toPoint();
        const auto click = [&] { QTest::mouseClick(window, Qt::LeftButton, {}, centre); };
        sequence << liveAddress(target);
        if (target.isOnline() && !target.url.isEmpty()) {
            switchP.append(measure(playerRun, window, click));
            if (DesktopWebView *host = playerHost(); host && host->url() != sequence.last())
                std::fprintf(stderr, "bench_tvplayer: the player loads another address than the reference\n");
        } else {
            // An offline channel of the category: nothing to play, not a figure.
            click();
            pause(kSettleMs);
        }
        if (i == 1 || i == kSwitches) {
            pause(kSettleMs);
            (i == 1 ? afterFirstSwitch : afterLastSwitch) = engineUse();
        }
    }
    leavePlayer();

    // Switching in the reference: the same addresses in the same order, in its one view.
    std::fprintf(stderr, "bench_tvplayer: switching in the reference\n");
    const auto bareSwitch = [&](const QString &address) {
        const QString html = buildInAppStreamPlayerHtml(address, library);
        return measure(
            bareRun, bareWindow.get(), [&] { QMetaObject::invokeMethod(bare, "open", Q_ARG(QVariant, html)); });
    };
    bareSwitch(sequence.first());
    for (int i = 1; i < sequence.size(); ++i) {
        bool online = false;
        for (const TvChannel &c : playable)
            online = online || liveAddress(c) == sequence.at(i);
        if (online) {
            switchR.append(bareSwitch(sequence.at(i)));
        } else {
            QMetaObject::invokeMethod(
                bare, "open", Q_ARG(QVariant, buildInAppStreamPlayerHtml(sequence.at(i), library)));
            pause(kSettleMs);
        }
    }
    leaveBare();
    pause(kSettleMs);
    const EngineUse afterReference = engineUse();

    std::printf("TV player against a bare WebEngine view (same stream page, same addresses), medians, ms\n");
    std::printf("  %-8s%10s%10s%9s\n", "", "reference", "player", "ratio");
    printRatio("open", openR, openP);
    printRatio("switch", switchR, switchP);
    std::printf("Where the time goes (medians, ms from the action; frames: of the side's window meanwhile)\n");
    std::printf(
        "  (page: navigation started, doc: its document arrived, UI busy: the UI thread in stretches over 10 ms)\n");
    printMilestoneHeader();
    printMilestones("open reference", openR);
    printMilestones("open player", openP);
    printMilestones("switch reference", switchR);
    printMilestones("switch player", switchP);
    std::printf("Browser engine (QtWebEngineProcess under this process; the reference's idle view included)\n");
    printEngine(qPrintable(QStringLiteral("after %1 opens and closes of the player").arg(runs + 1)), afterOpens);
    printEngine("player open, playing", afterOpen);
    printEngine("after switch 1", afterFirstSwitch);
    printEngine(qPrintable(QStringLiteral("after switch %1").arg(kSwitches)), afterLastSwitch);
    printEngine("after the reference's switches", afterReference);
    std::fflush(stdout);

    // The reference's view goes before the application's engine does.
    delete bare;
    bareWindow.reset();
    QCoreApplication::processEvents();
    composition.reset();
    service.terminate();
    service.waitForFinished(5000);
    return openP.isEmpty() || switchP.isEmpty() ? 2 : 0;
}

#include "bench_tvplayer.moc"
