// Download throughput: the download manager against curl fetching the same file from the stand-in
// service over loopback HTTPS, in one run. The stand-in runs as its own process so that its TLS work
// is not counted as ours. Prints throughput and CPU-time ratios and list notifications per second.
//
//   build/bench/bench_downloads [size-in-MiB, default 1024] [rounds, default 3]
#include "bench_support.h"
#include "core/async.h"
#include "data/downloads/movie_download_manager.h"
#include "platform/save_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

class FixedDialog : public zyn::SaveDialog
{
public:
    explicit FixedDialog(QString path)
        : m_path(std::move(path))
    { }
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString) override
    {
        co_return std::optional<QString>(m_path);
    }

private:
    QString m_path;
};

double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Run
{
    double wall = 0;
    double cpu = 0;
    double notificationsPerSecond = 0;
    double progressPerSecond = 0;
};

double median(std::vector<Run> runs, double Run::*field)
{
    std::sort(runs.begin(), runs.end(), [field](const Run &a, const Run &b) { return a.*field < b.*field; });
    const size_t n = runs.size();
    return n % 2 ? runs[n / 2].*field : (runs[n / 2 - 1].*field + runs[n / 2].*field) / 2;
}

// Reference: curl into a file.
std::optional<Run> runCurl(const QString &url, const QString &ca, const QString &out, qint64 size)
{
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    const int rc = QProcess::execute(QStringLiteral("curl"),
        {QStringLiteral("-sS"), QStringLiteral("--cacert"), ca, QStringLiteral("-o"), out, url});
    Run run {.wall = t.nsecsElapsed() / 1e9, .cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0};
    const bool ok = rc == 0 && QFileInfo(out).size() == size;
    QFile::remove(out);
    if (!ok) {
        std::fprintf(stderr, "curl failed\n");
        return std::nullopt;
    }
    return run;
}

// The manager with a list of its own, from the start request to the completed entry.
std::optional<Run> runManager(const QString &url, const QString &ca, const QString &folder, qint64 size)
{
    FixedDialog dialog(folder + QStringLiteral("/zyn.bin"));
    zyn::MovieDownloadManager manager(
        {.saveDialog = &dialog, .listFile = folder + QStringLiteral("/downloads.json"), .trustedCaFile = ca});
    zyn::waitFor(manager.ensureLoaded());
    // Every notification, and among them the progress refreshes (still downloading, more bytes): the
    // others are the few state changes (start, answer, end) that a transfer of any length has.
    int notifications = 0;
    int progressNotifications = 0;
    qint64 lastBytes = -1;
    QObject::connect(&manager, &zyn::MovieDownloadManager::changed, [&] {
        ++notifications;
        const auto list = manager.entries();
        if (list.isEmpty())
            return;
        if (list.first().status == zyn::DownloadStatus::downloading && lastBytes >= 0
            && list.first().bytesReceived != lastBytes)
            ++progressNotifications;
        lastBytes = list.first().bytesReceived;
    });
    zyn::MovieDownloadManager::StartRequest r;
    r.movieId = QStringLiteral("bench");
    r.movieTitle = QStringLiteral("bench");
    r.voice = QStringLiteral("v");
    r.url = url;
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    const auto entry = zyn::waitFor(manager.startWithSaveDialog(r));
    // Sleep in the event loop until the entry ends. (processEvents with a time limit never waits:
    // polling it would spin the main thread and count that as the manager's CPU time.)
    QEventLoop loop;
    const auto ended = [&] { return manager.findById(entry->id)->status != zyn::DownloadStatus::downloading; };
    QObject::connect(&manager, &zyn::MovieDownloadManager::changed, &loop, [&] {
        if (ended())
            loop.quit();
    });
    if (!ended())
        loop.exec();
    Run run {.wall = t.nsecsElapsed() / 1e9, .cpu = cpuSeconds(RUSAGE_SELF) - cpu0};
    run.notificationsPerSecond = notifications / run.wall;
    run.progressPerSecond = progressNotifications / run.wall;
    const auto end = *manager.findById(entry->id);
    QFile::remove(end.savePath);
    if (end.status != zyn::DownloadStatus::completed || end.bytesReceived != size) {
        std::fprintf(stderr, "the download did not complete: %s\n", qPrintable(end.error.value_or(QString())));
        return std::nullopt;
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1024;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    const qint64 size = mib * 1024 * 1024;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zyn-bench-XXXXXX"));
    const QString config = dir.filePath(QStringLiteral("client.json"));

    QProcess service;
    zyn::bench::startStandIn(service, dir.filePath(QStringLiteral("certs")), config);
    QFile cf(config);
    if (!cf.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the stand-in service did not start\n");
        return 1;
    }
    const QJsonObject cfg = QJsonDocument::fromJson(cf.readAll()).object();
    const QString ca = cfg.value(QStringLiteral("trustedCaFile")).toString();
    const QString port = cfg.value(QStringLiteral("serviceHost")).toString().section(u':', 1);
    const QString url = QStringLiteral("https://127.0.0.6:%1/files/blob?size=%2").arg(port).arg(size);

    std::vector<Run> curlRuns, managerRuns;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which goes first, so neither always meets a cold server or page cache.
        for (int k = 0; k < 2; ++k) {
            const bool curlTurn = (k == 0) == (round % 2 == 0);
            const auto run = curlTurn ? runCurl(url, ca, dir.filePath(QStringLiteral("curl.bin")), size)
                                      : runManager(url, ca, dir.filePath(QStringLiteral("round%1").arg(round)), size);
            if (!run)
                return 1;
            (curlTurn ? curlRuns : managerRuns).push_back(*run);
            std::printf("round %d %s %.2f s, %.1f MiB/s, CPU %.2f s\n", round + 1,
                curlTurn ? "curl:   " : "manager:", run->wall, double(mib) / run->wall, run->cpu);
        }
    }
    service.terminate();
    service.waitForFinished(5000);
    const double curlWall = median(curlRuns, &Run::wall);
    const double curlCpu = median(curlRuns, &Run::cpu);
    const double wall = median(managerRuns, &Run::wall);
    const double cpu = median(managerRuns, &Run::cpu);
    const double notesPerSecond = median(managerRuns, &Run::notificationsPerSecond);
    const double progressPerSecond = median(managerRuns, &Run::progressPerSecond);

    const double mb = double(mib);
    std::printf("file: %lld MiB over loopback HTTPS, medians of %d rounds\n", static_cast<long long>(mib), rounds);
    std::printf("curl:    %.2f s, %.1f MiB/s, CPU %.2f s\n", curlWall, mb / curlWall, curlCpu);
    std::printf("manager: %.2f s, %.1f MiB/s, CPU %.2f s\n", wall, mb / wall, cpu);
    std::printf("throughput ratio (manager/curl): %.2f (goal >= 0.9)\n", (mb / wall) / (mb / curlWall));
    std::printf("CPU-time ratio (manager/curl): %.2f (goal <= 1.5)\n", cpu / curlCpu);
    std::printf("list notifications: %.2f per second (goal <= 4); of them progress refreshes: %.2f per second\n",
        notesPerSecond, progressPerSecond);
    return 0;
}
