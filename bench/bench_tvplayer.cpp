// TV player benchmark (not a test), against the stand-in service running as its own process, on a
// real display (run it under xvfb-run) with the real browser engine:
//   - opening a channel: from the route pushed (the TV channels screen's openChannel) to the
//     channel's video time advancing in the stream page;
//   - switching to the next channel: from the action (the next-channel button's) to the next
//     channel's video time advancing in its fresh host;
// each against a reference measured in the same run: a bare Qt WebEngine view, nothing else of the
// application, loading the same stream page for the same address (a fresh view per channel, as the
// player makes a fresh host). Then the browser engine's processes and their total resident memory
// after the first and after the tenth switch of the player.
//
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

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(ZynPlugin)
Q_IMPORT_QML_PLUGIN(Zyn_WebPlugin)

using namespace zyn;

namespace {

constexpr int kPlayTimeoutMs = 90000;
constexpr auto kVideoTime = "(function(){var v=document.getElementById('player');return v?v.currentTime:-1;})()";

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The reference: a bare engine view in a window of its own. Loopback certificates of the stand-in
// are accepted as they come; nothing of the application is loaded.
constexpr auto kBareView = R"(
import QtQuick
import QtWebEngine
Item {
    id: root
    property var view: null
    property real videoTime: -1
    property int generation: 0
    Component {
        id: viewComponent
        WebEngineView {
            anchors.fill: parent
            settings.playbackRequiresUserGesture: false
            onCertificateError: function (error) { error.acceptCertificate() }
        }
    }
    // A fresh view for each page, the previous one destroyed.
    function open(html) {
        if (view)
            view.destroy()
        videoTime = -1
        generation++
        view = viewComponent.createObject(root)
        view.loadHtml(html, "")
    }
    function close() {
        if (view)
            view.destroy()
        view = null
    }
    function poll(script) {
        const asked = generation
        if (view)
            view.runJavaScript(script, function (r) { if (asked === root.generation) root.videoTime = Number(r) })
    }
}
)";

// Polls a page's video time until it is above zero: playback has started and time moves.
bool untilAdvancing(const std::function<void()> &poll, const std::function<double()> &time)
{
    QElapsedTimer sincePoll;
    sincePoll.start();
    poll();
    return waitUntil(
        [&] {
            if (time() > 0)
                return true;
            if (sincePoll.elapsed() >= 20) {
                poll();
                sincePoll.restart();
            }
            return false;
        },
        kPlayTimeoutMs);
}

struct EngineUse
{
    int processes = 0;
    double rssMb = 0;
};

// The browser engine's processes under this one (its zygotes, renderers, GPU and utility
// processes) and their resident memory.
EngineUse engineUse()
{
    QHash<qint64, qint64> parentOf;
    QHash<qint64, QString> nameOf;
    QHash<qint64, double> rssOf;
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
                nameOf[pid] = QString::fromLatin1(line.mid(5).trimmed());
            else if (line.startsWith("PPid:"))
                parentOf[pid] = line.mid(5).trimmed().toLongLong();
            else if (line.startsWith("VmRSS:"))
                rssOf[pid] = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    const qint64 self = QCoreApplication::applicationPid();
    EngineUse use;
    for (auto it = nameOf.cbegin(); it != nameOf.cend(); ++it) {
        if (!it.value().startsWith(u"QtWebEngine"))
            continue;
        qint64 p = parentOf.value(it.key());
        while (p > 1 && p != self)
            p = parentOf.value(p);
        if (p == self) {
            ++use.processes;
            use.rssMb += rssOf.value(it.key());
        }
    }
    return use;
}

} // namespace

int main(int argc, char **argv)
{
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    int runs = 5;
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
    window->resize(1280, 800);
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
    const auto loaded = zyn::waitFor(composition->repository()->getTvChannels(1));
    QList<TvChannel> channels;
    for (const TvChannel &c : loaded.value_or(QList<TvChannel>()))
        if (c.isOnline() && !c.url.isEmpty())
            channels.append(c);
    if (channels.size() < 2) {
        std::fprintf(stderr, "bench_tvplayer: too few channels\n");
        return 1;
    }
    // Each channel's address as the TV channels screen builds it.
    const auto addressOf = [&](const TvChannel &c) {
        return formatTvStreamUrl(
            c.current ? c.current->jumpto : QString(), &*state->playerInfo(), *prefs, c.url, &*state->userDto(), 0);
    };
    const HlsLibrary library {config->hlsJsUrl, config->hlsJsSri};

    const auto named = [window](const QString &name) { return bench::findNamed(window->contentItem(), name); };
    const auto playerVm = [&]() -> NativePlayerViewModel * {
        QQuickItem *s = named(QStringLiteral("nativePlayerScreen"));
        return s ? s->property("vm").value<NativePlayerViewModel *>() : nullptr;
    };
    const auto playerHost = [&]() -> DesktopWebView * {
        NativePlayerViewModel *vm = playerVm();
        QQuickItem *s = named(QStringLiteral("nativePlayerScreen"));
        if (!vm || !s)
            return nullptr;
        auto *item = s->property("host").value<QQuickItem *>();
        return item && item->property("identity").toString() == vm->hostIdentity()
            ? item->property("controller").value<DesktopWebView *>()
            : nullptr;
    };
    double playerTime = -1;
    QString measuredUrl;
    // Answers to polls of an earlier page are dropped: only the host being measured counts.
    // (A host's address may be reused by the next one: the poll's generation tells them apart.)
    QPointer<DesktopWebView> measured;
    int generation = 0;
    const auto pollPlayer = [&] {
        DesktopWebView *host = playerHost();
        if (host != measured || (host && host->url() != measuredUrl)) {
            measured = host;
            measuredUrl = host ? host->url() : QString();
            playerTime = -1;
            ++generation;
        }
        const int asked = generation;
        if (host && host->initialized())
            host->runJavaScript(QString::fromLatin1(kVideoTime), [&playerTime, &generation, asked](const QVariant &r) {
                if (asked == generation)
                    playerTime = r.toDouble();
            });
    };

    // In the application's engine (the engine's views assume one QML engine), but nothing of the
    // application's: a plain WebEngineView with the engine's default profile.
    QQmlComponent bareComponent(zynApp->engine());
    bareComponent.setData(kBareView, QUrl(QStringLiteral("qrc:/bench/BareView.qml")));
    QQuickWindow bareWindow;
    bareWindow.resize(1280, 800);
    // Opens a fresh bare view on the channel's stream page and waits for its video to advance.
    std::unique_ptr<QQuickItem> bare(qobject_cast<QQuickItem *>(bareComponent.create()));
    if (!bare) {
        std::fprintf(stderr, "bench_tvplayer: %s\n", qPrintable(bareComponent.errorString()));
        return 1;
    }
    bare->setParentItem(bareWindow.contentItem());
    bare->setSize(bareWindow.size());
    const auto bareOpen = [&](const TvChannel &c) -> double {
        const QString html = buildInAppStreamPlayerHtml(addressOf(c), library);
        QElapsedTimer t;
        t.start();
        QMetaObject::invokeMethod(bare.get(), "open", Q_ARG(QVariant, html));
        const bool ok = untilAdvancing(
            [&] { QMetaObject::invokeMethod(bare.get(), "poll", Q_ARG(QVariant, QString::fromLatin1(kVideoTime))); },
            [&] { return bare->property("videoTime").toDouble(); });
        return ok ? double(t.nsecsElapsed()) / 1e6 : -1;
    };
    const auto bareClose = [&] {
        QMetaObject::invokeMethod(bare.get(), "close");
        bareWindow.hide();
        waitUntil([] { return false; }, 300);
    };

    // Opening.
    QList<double> openPlayer, openBare;
    for (int run = 0; run < runs; ++run) {
        const TvChannel &c = channels.at(run % channels.size());
        const bool bareFirst = run % 2 == 0;
        const auto measureBare = [&] {
            bareWindow.show();
            waitUntil([&] { return bareWindow.isExposed(); }, 10000);
            const double ms = bareOpen(c);
            bareClose();
            if (ms < 0)
                std::fprintf(stderr, "bench_tvplayer: the bare view did not play %s\n", qPrintable(c.name));
            else
                openBare.append(ms);
        };
        std::fprintf(stderr, "bench_tvplayer: open run %d\n", run);
        if (bareFirst)
            measureBare();
        std::fprintf(stderr, "bench_tvplayer: open player\n");
        window->requestActivate();
        playerTime = -1;
        measured = nullptr;
        ++generation;
        QElapsedTimer t;
        t.start();
        zynApp->router()->openChannel(addressOf(c), 1, c.id, QVariant::fromValue(c));
        if (untilAdvancing(pollPlayer, [&] { return playerTime; }))
            openPlayer.append(double(t.nsecsElapsed()) / 1e6);
        else
            std::fprintf(stderr, "bench_tvplayer: the player did not play %s\n", qPrintable(c.name));
        std::fprintf(stderr, "bench_tvplayer: pop\n");
        zynApp->router()->pop();
        waitUntil([&] { return playerVm() == nullptr; }, 5000);
        QCoreApplication::processEvents();
        std::fprintf(stderr, "bench_tvplayer: popped\n");
        if (!bareFirst)
            measureBare();
    }

    // Switching in the player, ten times, with the engine's processes after the first and the tenth.
    QList<double> switchPlayer, switchBare;
    EngineUse afterFirst, afterTenth;
    zynApp->router()->openChannel(
        addressOf(channels.first()), 1, channels.first().id, QVariant::fromValue(channels.first()));
    playerTime = -1;
    untilAdvancing(pollPlayer, [&] { return playerTime; });
    for (int i = 1; i <= 10; ++i) {
        const QString before = playerVm()->hostIdentity();
        playerTime = -1;
        measured = nullptr;
        ++generation;
        QElapsedTimer t;
        t.start();
        std::fprintf(stderr, "bench_tvplayer: switch %d\n", i);
        playerVm()->_nextChannel();
        waitUntil([&] { return playerVm()->hostIdentity() != before; }, 5000);
        const auto &shown = playerVm()->shownChannel();
        if (!shown || !shown->isOnline()) {
            // An offline channel of the category: nothing to play, not a figure.
            waitUntil([] { return false; }, 1500);
        } else if (untilAdvancing(pollPlayer, [&] { return playerTime; }))
            switchPlayer.append(double(t.nsecsElapsed()) / 1e6);
        else
            std::fprintf(stderr, "bench_tvplayer: switch %d did not play\n", i);
        // Let the replaced host's processes go before counting.
        waitUntil([] { return false; }, 1500);
        if (i == 1)
            afterFirst = engineUse();
        if (i == 10)
            afterTenth = engineUse();
    }
    zynApp->router()->pop();
    waitUntil([&] { return playerVm() == nullptr; }, 5000);
    waitUntil([] { return false; }, 5000);
    const EngineUse afterLeaving = engineUse();

    // Switching in the reference: a fresh bare view for each next channel.
    bareWindow.show();
    waitUntil([&] { return bareWindow.isExposed(); }, 10000);
    bareOpen(channels.first());
    for (int i = 1; i <= 10; ++i) {
        std::fprintf(stderr, "bench_tvplayer: bare switch %d\n", i);
        const double ms = bareOpen(channels.at(i % channels.size()));
        if (ms >= 0)
            switchBare.append(ms);
    }
    bareClose();

    const EngineUse afterReference = engineUse();
    const double ob = bench::median(openBare), op = bench::median(openPlayer);
    const double sb = bench::median(switchBare), sp = bench::median(switchPlayer);
    std::printf("TV player, medians in ms (%lld opens, %lld switches)\n", static_cast<long long>(openPlayer.size()),
        static_cast<long long>(switchPlayer.size()));
    std::printf("  open:   bare WebEngine view %8.1f   player %8.1f   (%.2fx)\n", ob, op, op / std::max(0.001, ob));
    std::printf("  switch: bare WebEngine view %8.1f   player %8.1f   (%.2fx)\n", sb, sp, sp / std::max(0.001, sb));
    std::printf("  engine processes after switch 1: %d (%.0f MiB), after switch 10: %d (%.0f MiB)\n",
        afterFirst.processes, afterFirst.rssMb, afterTenth.processes, afterTenth.rssMb);
    std::printf("  engine processes after the reference's ten fresh views: %d (%.0f MiB)\n", afterReference.processes,
        afterReference.rssMb);
    std::printf(
        "  engine processes 5 s after leaving the player: %d (%.0f MiB)\n", afterLeaving.processes, afterLeaving.rssMb);
    // The reference's views go before the application's engine does.
    bare.reset();
    QCoreApplication::processEvents();
    composition.reset();
    service.terminate();
    service.waitForFinished(5000);
    return 0;
}
