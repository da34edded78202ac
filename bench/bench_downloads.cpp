// Download throughput: the download manager against curl fetching the same file from the stand-in
// service over loopback HTTPS, in one run. The stand-in runs as its own process so that its TLS work
// is not counted as ours. Prints throughput and CPU-time ratios and list notifications per second.
//
//   build/bench/bench_downloads [size-in-MiB, default 1024]
#include "core/async.h"
#include "data/downloads/movie_download_manager.h"
#include "platform/save_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>

namespace {

class FixedDialog : public zyn::SaveDialog
{
public:
    explicit FixedDialog(QString path)
        : m_path(std::move(path))
    {
    }
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString) override { co_return std::optional<QString>(m_path); }

private:
    QString m_path;
};

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1024;
    const qint64 size = mib * 1024 * 1024;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zyn-bench-XXXXXX"));
    const QString config = dir.filePath(QStringLiteral("client.json"));

    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.setStandardOutputFile(QProcess::nullDevice());
    service.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/zyn-demo-service"),
                  {QStringLiteral("--cert-dir"), dir.filePath(QStringLiteral("certs")), QStringLiteral("--config-out"), config});
    for (int i = 0; i < 300 && !QFile::exists(config); ++i)
        QThread::msleep(100);
    QFile cf(config);
    if (!cf.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the stand-in service did not start\n");
        return 1;
    }
    const QJsonObject cfg = QJsonDocument::fromJson(cf.readAll()).object();
    const QString ca = cfg.value(QStringLiteral("trustedCaFile")).toString();
    const QString port = cfg.value(QStringLiteral("serviceHost")).toString().section(u':', 1);
    const QString url = QStringLiteral("https://127.0.0.6:%1/files/blob?size=%2").arg(port).arg(size);

    // Reference: curl into a file.
    const QString curlOut = dir.filePath(QStringLiteral("curl.bin"));
    const double curlCpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    const int rc = QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--cacert"), ca,
                                                              QStringLiteral("-o"), curlOut, url});
    const double curlWall = t.nsecsElapsed() / 1e9;
    const double curlCpu = cpuSeconds(RUSAGE_CHILDREN) - curlCpu0;
    if (rc != 0 || QFileInfo(curlOut).size() != size) {
        std::fprintf(stderr, "curl failed\n");
        return 1;
    }
    QFile::remove(curlOut);

    // The manager.
    QNetworkAccessManager nam;
    FixedDialog dialog(dir.filePath(QStringLiteral("zyn.bin")));
    zyn::MovieDownloadManager manager({.nam = &nam, .saveDialog = &dialog, .listFile = dir.filePath(QStringLiteral("downloads.json")), .trustedCaFile = ca});
    zyn::waitFor(manager.ensureLoaded());
    int notifications = 0;
    QObject::connect(&manager, &zyn::MovieDownloadManager::changed, [&notifications] { ++notifications; });
    zyn::MovieDownloadManager::StartRequest r;
    r.movieId = QStringLiteral("bench");
    r.movieTitle = QStringLiteral("bench");
    r.voice = QStringLiteral("v");
    r.url = url;
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    t.restart();
    const auto entry = zyn::waitFor(manager.startWithSaveDialog(r));
    while (manager.findById(entry->id)->status == zyn::DownloadStatus::downloading)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double wall = t.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    const auto end = *manager.findById(entry->id);
    service.terminate();
    service.waitForFinished(5000);
    if (end.status != zyn::DownloadStatus::completed || end.bytesReceived != size) {
        std::fprintf(stderr, "the download did not complete: %s\n", qPrintable(end.error.value_or(QString())));
        return 1;
    }

    const double mb = double(size) / (1024.0 * 1024.0);
    std::printf("file: %lld MiB over loopback HTTPS\n", static_cast<long long>(mib));
    std::printf("curl:    %.2f s, %.1f MiB/s, CPU %.2f s\n", curlWall, mb / curlWall, curlCpu);
    std::printf("manager: %.2f s, %.1f MiB/s, CPU %.2f s\n", wall, mb / wall, cpu);
    std::printf("throughput ratio (manager/curl): %.2f (goal >= 0.9)\n", (mb / wall) / (mb / curlWall));
    std::printf("CPU-time ratio (manager/curl): %.2f (goal <= 1.5)\n", cpu / curlCpu);
    std::printf("list notifications: %d, %.2f per second (goal <= 4)\n", notifications, notifications / wall);
    return 0;
}
