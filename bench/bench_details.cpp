// Details benchmark (not a test), against the stand-in service running as its own process: from a
// click on a catalogue card (the router's openMovie with the card's record), the time to
//   - the first frame of the details page, which shows the card's partial record without waiting
//     for the network, and
//   - the first frame that paints the full record (with its player links, bookmark state and
//     comments),
// each against the bare HTTPS round trip of the same content request (GET content/<id>/ with the
// client's headers on a kept-alive connection), measured in the same run, alternating which goes
// first. Every run opens a title not opened before, so nothing comes from the local cache.
//
//   bench_details [--runs N]
#include "app.h"
#include "app_composition.h"
#include "bench_support.h"
#include "bench_ui_support.h"
#include "config/app_config.h"
#include "data/api/http_client.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "navigation/app_router.h"
#include "platform/connectivity.h"
#include "state/app_view_model.h"
#include "ui/screens/details/details_view_model.h"
#include "ui/screens/home/home_view_model.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(ZynPlugin)

using namespace zyn;

namespace {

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

// One GET of content/<id>/ as the client sends it, timed from the request to the whole body.
double roundTripMs(QNetworkAccessManager &nam, const AppConfig &config, const QString &id)
{
    QNetworkRequest request(
        QUrl(QStringLiteral("https://") + config.serviceHost + QStringLiteral("/api-zyn/content/") + id + u'/'));
    request.setSslConfiguration(tlsConfiguration(config.trustedCaFile));
    request.setRawHeader("Authorization", "Bearer " + config.contentApiToken.toUtf8());
    request.setRawHeader("Category", "all");
    QElapsedTimer t;
    t.start();
    QNetworkReply *reply = nam.get(request);
    waitUntil([reply] { return reply->isFinished(); }, 30000);
    const QByteArray body = reply->readAll();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (reply->error() != QNetworkReply::NoError || body.isEmpty())
        std::fprintf(stderr, "bench_details: reference request failed: %s\n", qPrintable(reply->errorString()));
    reply->deleteLater();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    int runs = 15;
    const QStringList args = app.arguments();
    if (const int i = args.indexOf(QStringLiteral("--runs")); i > 0 && i + 1 < args.size())
        runs = std::max(1, args.at(i + 1).toInt());

    QTemporaryDir dir;
    QProcess service;
    const QString configFile = dir.filePath(QStringLiteral("client.json"));
    if (!bench::startStandIn(service, dir.filePath(QStringLiteral("certs")), configFile)) {
        std::fprintf(stderr, "bench_details: the stand-in did not start\n");
        return 1;
    }
    QString message;
    const auto config = AppConfig::load(configFile, QProcessEnvironment(), &message);
    if (!config) {
        std::fprintf(stderr, "bench_details: %s\n", qPrintable(message));
        return 1;
    }
    bench::Online online;
    auto composition = AppComposition::create(
        {.config = *config,
            .rootDir = dir.filePath(QStringLiteral("root")),
            .preferences = Preferences::Options {.storeFile = dir.filePath(QStringLiteral("prefs.json")),
                .keyFile = dir.filePath(QStringLiteral("key")),
                .useKeyring = false},
            .edges = {.connectivity = &online}},
        &message);
    if (!composition) {
        std::fprintf(stderr, "bench_details: %s\n", qPrintable(message));
        return 1;
    }
    ZynApp *zynApp = composition->app();
    if (!zynApp->run())
        return 1;
    QQuickWindow *window = zynApp->window();
    window->resize(1280, 800);
    if (!waitUntil([window] { return window->isExposed(); }, 10000))
        return 1;
    const auto named = [window](const QString &name) { return bench::findNamed(window->contentItem(), name); };
    const auto homeVm = [&] {
        QQuickItem *screen = named(QStringLiteral("homeScreen"));
        return screen ? screen->property("vm").value<HomeViewModel *>() : nullptr;
    };
    // The cards of the first catalogue page, and the player information, as a user has them.
    if (!waitUntil(
            [&] { return homeVm() && homeVm()->movieCount() >= 20 && composition->appViewModel()->playerInfo(); },
            30000)) {
        std::fprintf(stderr, "bench_details: the catalogue did not load\n");
        return 1;
    }
    QList<MovieDto> cards = homeVm()->movies();

    QNetworkAccessManager nam;
    roundTripMs(nam, *config, cards.constLast().id); // the connection is open before the first figure

    QList<double> reference, firstFrame, fullFrame;
    for (int run = 0; run < runs && run < cards.size() - 1; ++run) {
        const MovieDto card = cards.at(run);
        const bool referenceFirst = run % 2 == 0;
        if (referenceFirst)
            reference.append(roundTripMs(nam, *config, card.id));

        int frames = 0;
        qint64 clickNs = 0, partialNs = -1, fullNs = -1;
        QElapsedTimer clock;
        const auto vm = [&] {
            QQuickItem *screen = named(QStringLiteral("detailsScreen"));
            return screen ? screen->property("vm").value<DetailsViewModel *>() : nullptr;
        };
        const auto watch = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            ++frames;
            DetailsViewModel *details = vm();
            if (!details || !details->movie())
                return;
            if (partialNs < 0)
                partialNs = clock.nsecsElapsed();
            if (fullNs < 0 && !details->isLoading())
                fullNs = clock.nsecsElapsed();
        });
        clock.start();
        clickNs = clock.nsecsElapsed();
        zynApp->router()->openMovie(QVariant::fromValue(card));
        window->requestUpdate();
        const bool done = waitUntil([&] { return fullNs >= 0; }, 30000);
        QObject::disconnect(watch);
        if (!done) {
            std::fprintf(stderr, "bench_details: the details of %s did not load\n", qPrintable(card.id));
            return 1;
        }
        firstFrame.append(double(partialNs - clickNs) / 1e6);
        fullFrame.append(double(fullNs - clickNs) / 1e6);
        zynApp->router()->pop();
        waitUntil([&] { return named(QStringLiteral("detailsScreen")) == nullptr; }, 5000);
        QCoreApplication::processEvents();

        if (!referenceFirst)
            reference.append(roundTripMs(nam, *config, card.id));
    }

    std::printf(
        "details page from a click on a card, %lld runs (medians, ms)\n", static_cast<long long>(reference.size()));
    std::printf("  bare HTTPS round trip of GET content/<id>/   %8.2f\n", bench::median(reference));
    std::printf("  first frame, partial record                  %8.2f  (%.2fx the round trip)\n",
        bench::median(firstFrame), bench::median(firstFrame) / std::max(0.001, bench::median(reference)));
    std::printf("  full record painted                          %8.2f  (%.2fx the round trip)\n",
        bench::median(fullFrame), bench::median(fullFrame) / std::max(0.001, bench::median(reference)));
    composition.reset();
    service.terminate();
    service.waitForFinished(5000);
    return 0;
}
