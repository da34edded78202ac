// The transfers the user controls, through the download manager against the stand-in service over
// real HTTPS, with real files and the real preference store: pause and resume, retry, the queue
// and its limit, going on after a restart, a full disk, and files whose size the server never says.
#include "core/async.h"
#include "core/byte_sizes.h"
#include "data/downloads/movie_download_manager.h"
#include "data/prefs/preferences.h"
#include "platform/save_dialog.h"
#include "test_files.h"

#include "demo_service.h"
#include "test_env.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <numeric>

using zyn::DownloadEntry;
using zyn::DownloadStatus;
using zyn::MovieDownloadManager;
using zyn::Preferences;
using zyn::demo::FaultRule;

namespace {

class AnsweringDialog : public zyn::SaveDialog
{
public:
    std::optional<QString> answer;
    int asked = 0;
    QCoro::Task<std::optional<QString>> askSavePath(QString, QString) override
    {
        ++asked;
        co_return std::optional<QString>(answer);
    }
};

QByteArray blob(qint64 size)
{
    QByteArray s(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        s[i] = char(zyn::demo::blobByte(quint64(i)));
    return s;
}

QByteArray sha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A small file system of its own for the part files, so the disk can really be full. Needs the
// right to mount (root, as in the project's containers); without it the test says so and skips.
class SmallDisk
{
public:
    SmallDisk(const QString &where, const QByteArray &size)
        : m_path(where)
    {
        QDir().mkpath(where);
        const QByteArray options = "size=" + size + ",mode=0700";
        if (::mount("tmpfs", where.toLocal8Bit().constData(), "tmpfs", 0, options.constData()) != 0)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
        else
            m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.toLocal8Bit().constData(), MNT_DETACH);
    }
    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const QString &error() const { return m_error; }
    [[nodiscard]] qint64 free() const { return QStorageInfo(m_path).bytesAvailable(); }
    // Takes all but `leave` bytes of what is free (another program filling the disk), or gives it back.
    bool fill(qint64 leave)
    {
        QFile f(QDir(m_path).filePath(QStringLiteral("filler")));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        const qint64 take = free() - leave;
        return take > 0 && f.write(QByteArray(take, 'f')) == take;
    }
    void unfill() { QFile::remove(QDir(m_path).filePath(QStringLiteral("filler"))); }

private:
    QString m_path;
    QString m_error;
    bool m_mounted = false;
};

} // namespace

class TestDownloadControls : public QObject
{
    Q_OBJECT

    QTemporaryDir m_certs;
    std::unique_ptr<zyn::demo::DemoService> m_service;

    // One home per test: its preferences, its list file, its downloads.
    struct Home
    {
        TempHome dir;
        std::unique_ptr<Preferences> prefs;
        AnsweringDialog dialog;
        [[nodiscard]] QString file(const QString &name) const { return dir.filePath(name); }
        [[nodiscard]] QString listFile() const { return file(QStringLiteral("root/downloads.json")); }
    };

    std::unique_ptr<Home> home()
    {
        auto h = std::make_unique<Home>();
        QString error;
        h->prefs = zyn::waitFor(Preferences::open({.storeFile = h->file(QStringLiteral("config/prefs.json")),
                                                      .keyFile = h->file(QStringLiteral("root/key")),
                                                      .useKeyring = false},
            &error));
        if (!h->prefs)
            qFatal("preferences: %s", qPrintable(error));
        return h;
    }

    // A manager over the home's list file and preferences, loaded (as at a start of the application).
    std::unique_ptr<MovieDownloadManager> manager(Home &h)
    {
        auto m = std::make_unique<MovieDownloadManager>(MovieDownloadManager::Services {.saveDialog = &h.dialog,
            .listFile = h.listFile(),
            .trustedCaFile = QString::fromStdString(m_service->caCertPath()),
            .preferences = h.prefs.get()});
        zyn::waitFor(m->ensureLoaded());
        return m;
    }

    QString blobUrl(qint64 size) const
    {
        return QString::fromStdString(m_service->hosts().base(zyn::demo::Role::Downloads))
            + QStringLiteral("/files/blob?size=%1").arg(size);
    }
    static MovieDownloadManager::StartRequest request(const QString &movieId, const QString &url)
    {
        MovieDownloadManager::StartRequest r;
        r.movieId = movieId;
        r.movieTitle = QStringLiteral("Фильм ") + movieId;
        r.voice = QStringLiteral("Дубляж");
        r.url = url;
        return r;
    }
    void fault(FaultRule rule)
    {
        rule.pathPrefix = "/files/blob";
        rule.host = "downloads";
        m_service->addFault(std::move(rule));
    }
    // The requests for blobs of `size` bytes, in arrival order.
    std::vector<zyn::demo::RecordedRequest> blobRequests(qint64 size) const
    {
        std::vector<zyn::demo::RecordedRequest> out;
        const std::string target = "/files/blob?size=" + std::to_string(size);
        for (const auto &r : m_service->requests())
            if (r.target == target)
                out.push_back(r);
        return out;
    }
    std::optional<DownloadEntry> started(
        MovieDownloadManager &m, Home &h, const QString &movieId, qint64 size, const QString &fileName)
    {
        h.dialog.answer = h.file(fileName);
        return zyn::waitFor(m.startWithSaveDialog(request(movieId, blobUrl(size))));
    }
    static DownloadEntry waitEnd(MovieDownloadManager &m, const QString &id)
    {
        const auto ended = [&] {
            const auto e = m.findById(id);
            return e && e->status != DownloadStatus::downloading && e->status != DownloadStatus::queued;
        };
        if (!QTest::qWaitFor(ended, 60000))
            qFatal("download %s did not end", qPrintable(id));
        return *m.findById(id);
    }
    static DownloadStatus statusOf(const MovieDownloadManager &m, const QString &id)
    {
        const auto e = m.findById(id);
        return e ? e->status : DownloadStatus::failed;
    }

private Q_SLOTS:
    void initTestCase()
    {
        zyn::demo::Options o;
        o.certDir = m_certs.filePath(QStringLiteral("certs")).toStdString();
        m_service = std::make_unique<zyn::demo::DemoService>(o);
        std::string error;
        QVERIFY2(m_service->start(&error), error.c_str());
    }
    void init()
    {
        m_service->clearFaults();
        m_service->clearRequests();
    }

    // --- Pause and resume ---

    // Paused while bytes arrive or before the answer came: the part file and its count are kept and
    // agree; resumed (also after a restart, where it stays paused until then), the transfer asks for
    // the rest with Range and ends with the served bytes.
    void pauseKeepsThePartAndResumeCompletes_data()
    {
        QTest::addColumn<bool>("beforeAnswer");
        QTest::addColumn<bool>("restart");
        QTest::newRow("while receiving") << false << false;
        QTest::newRow("while receiving, resumed after a restart") << false << true;
        QTest::newRow("before the server answered") << true << false;
    }
    void pauseKeepsThePartAndResumeCompletes()
    {
        QFETCH(bool, beforeAnswer);
        QFETCH(bool, restart);
        const qint64 size = 3 * 1024 * 1024 + 5;
        auto h = home();
        auto m = manager(*h);
        const std::string gate = "pause-" + std::to_string(quintptr(h.get()));
        if (beforeAnswer)
            fault({.gate = gate, .times = 1});
        else
            fault({.trickleBytesPerSecond = 512 * 1024, .times = 1});
        const auto e = started(*m, *h, QStringLiteral("1"), size, QStringLiteral("Фильмы/пауза.mp4"));
        QVERIFY(e);
        if (beforeAnswer)
            QTRY_COMPARE_WITH_TIMEOUT(m_service->heldAt(gate), 1, 20000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(m->findById(e->id)->bytesReceived > 200 * 1024, 20000);

        QSignalSpy ended(m.get(), &MovieDownloadManager::transferEnded);
        m->pause(e->id);
        QCOMPARE(statusOf(*m, e->id), DownloadStatus::paused);
        QCOMPARE(m->activeCount(), 0);
        if (beforeAnswer)
            m_service->openGate(gate); // the held answer goes to a transfer that has stopped
        QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 1, 20000); // the worker has let go of the part file
        const DownloadEntry paused = *m->findById(e->id);
        QCOMPARE(paused.status, DownloadStatus::paused);
        QCOMPARE(paused.speedBps, 0.0);
        QVERIFY(!paused.error);
        const qint64 kept = QFileInfo::exists(paused.partPath()) ? QFileInfo(paused.partPath()).size() : 0;
        QCOMPARE(paused.bytesReceived, kept);
        if (!beforeAnswer)
            QVERIFY2(kept > 200 * 1024 && kept < size, qPrintable(QString::number(kept)));
        QVERIFY(!QFile::exists(paused.savePath));
        QVERIFY(readFile(h->listFile()).contains("\"paused\""));

        if (restart) {
            m.reset();
            m = manager(*h);
            QCOMPARE(statusOf(*m, e->id), DownloadStatus::paused); // held until the user resumes
            QCOMPARE(m->findById(e->id)->bytesReceived, kept);
        }
        m_service->clearRequests();
        m->resume(e->id);
        QCOMPARE(statusOf(*m, e->id), DownloadStatus::downloading);
        const auto done = waitEnd(*m, e->id);
        QCOMPARE(done.status, DownloadStatus::completed);
        QCOMPARE(done.savePath, e->savePath);
        QCOMPARE(sha(readFile(done.savePath)), sha(blob(size)));
        QVERIFY(!QFile::exists(done.partPath()));
        const auto reqs = blobRequests(size);
        QCOMPARE(reqs.size(), size_t(1));
        if (kept > 0)
            QCOMPARE(reqs[0].header("Range"), "bytes=" + std::to_string(kept) + "-");
        else
            QVERIFY(!reqs[0].hasHeader("Range"));
        QCOMPARE(h->dialog.asked, 1);
    }

    // A start of a paused download (the details screen's button) goes on with it, without a dialog.
    void startingAPausedDownloadResumesIt()
    {
        const qint64 size = 2 * 1024 * 1024;
        auto h = home();
        auto m = manager(*h);
        fault({.trickleBytesPerSecond = 512 * 1024, .times = 1});
        const auto e = started(*m, *h, QStringLiteral("2"), size, QStringLiteral("again.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(m->findById(e->id)->bytesReceived > 100 * 1024, 20000);
        QSignalSpy ended(m.get(), &MovieDownloadManager::transferEnded);
        m->pause(e->id);
        QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 1, 20000);
        m_service->clearRequests();
        const auto again = zyn::waitFor(m->startWithSaveDialog(request(QStringLiteral("2"), blobUrl(size))));
        QVERIFY(again);
        QCOMPARE(again->status, DownloadStatus::downloading);
        QCOMPARE(h->dialog.asked, 1);
        QCOMPARE(waitEnd(*m, e->id).status, DownloadStatus::completed);
        QCOMPARE(sha(readFile(e->savePath)), sha(blob(size)));
        QVERIFY(blobRequests(size).at(0).hasHeader("Range"));
    }

    // --- Retry ---

    // A failed or interrupted download is retried to the same path, from its part when it has one.
    void retryCompletesToTheSamePath_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("withPart");
        QTest::newRow("connection dropped mid-way") << QStringLiteral("drop") << true;
        QTest::newRow("server error before any byte") << QStringLiteral("503") << false;
        QTest::newRow("cancelled by the user") << QStringLiteral("cancel") << true;
        QTest::newRow("interrupted by the last run") << QStringLiteral("interrupted") << true;
    }
    void retryCompletesToTheSamePath()
    {
        QFETCH(QString, how);
        QFETCH(bool, withPart);
        const qint64 size = 1536 * 1024 + 3;
        auto h = home();
        const QString target = h->file(QStringLiteral("Загрузки/повтор.mp4"));
        QString id = DownloadEntry::makeId(QStringLiteral("3"), QStringLiteral("Дубляж"), std::nullopt, std::nullopt);
        std::unique_ptr<MovieDownloadManager> m;
        if (how == u"interrupted") {
            // The last run ended while it ran, and did not go on by itself (the setting off).
            h->prefs->setResumeDownloadsOnStart(false);
            writeFile(target + QStringLiteral(".part"), blob(size).left(400 * 1024));
            const QString json
                = QStringLiteral(R"([{"id":"%1","movieId":"3","movieTitle":"Фильм 3","voice":"Дубляж","url":"%2",)"
                                 R"("savePath":"%3","status":"downloading","bytesReceived":1000}])")
                      .arg(id, blobUrl(size), target);
            writeFile(h->listFile(), json.toUtf8());
            m = manager(*h);
            QCOMPARE(m->findById(id)->error.value_or(QString()), QStringLiteral("Прервано"));
        } else {
            m = manager(*h);
            if (how == u"drop")
                fault({.dropAfterBytes = size / 3, .times = 1});
            if (how == u"503")
                fault({.status = 503, .times = 1});
            if (how == u"cancel")
                fault({.trickleBytesPerSecond = 512 * 1024, .times = 1});
            const auto e = started(*m, *h, QStringLiteral("3"), size, QStringLiteral("Загрузки/повтор.mp4"));
            QCOMPARE(e->id, id);
            if (how == u"cancel") {
                QTRY_VERIFY_WITH_TIMEOUT(m->findById(id)->bytesReceived > 100 * 1024, 20000);
                QSignalSpy ended(m.get(), &MovieDownloadManager::transferEnded);
                zyn::waitFor(m->cancel(id));
                QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 1, 20000);
            }
            waitEnd(*m, id);
        }
        const DownloadEntry before = *m->findById(id);
        QVERIFY(before.status == DownloadStatus::failed || before.status == DownloadStatus::canceled);
        QCOMPARE(QFileInfo::exists(before.partPath()), withPart);
        if (withPart)
            QCOMPARE(before.bytesReceived, QFileInfo(before.partPath()).size());

        m_service->clearRequests();
        m->resume(id);
        const auto done = waitEnd(*m, id);
        QCOMPARE(done.status, DownloadStatus::completed);
        QVERIFY(!done.error);
        QCOMPARE(done.savePath, target);
        QCOMPARE(sha(readFile(target)), sha(blob(size)));
        const auto reqs = blobRequests(size);
        QCOMPARE(reqs.size(), size_t(1));
        QCOMPARE(
            reqs[0].header("Range"), withPart ? "bytes=" + std::to_string(before.bytesReceived) + "-" : std::string());
        QCOMPARE(h->dialog.asked, how == u"interrupted" ? 0 : 1);
        QCOMPARE(m->entries().size(), 1);
    }

    // --- The queue ---

    // With a limit of one, the second download waits, and starts once the first has ended.
    void limitOfOneMakesTheSecondWait()
    {
        auto h = home();
        QCOMPARE(manager(*h)->maxConcurrent(), 2); // the default
        h->prefs->setMaxConcurrentDownloads(1);
        auto m = manager(*h);
        QCOMPARE(m->maxConcurrent(), 1);
        const std::string gate = "first-" + std::to_string(quintptr(h.get()));
        fault({.gate = gate, .times = 1});
        const qint64 firstSize = 600 * 1024;
        const qint64 secondSize = 700 * 1024;
        const auto a = started(*m, *h, QStringLiteral("20"), firstSize, QStringLiteral("first.mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(m_service->heldAt(gate), 1, 20000);
        const auto b = started(*m, *h, QStringLiteral("21"), secondSize, QStringLiteral("second.mp4"));
        QVERIFY(b);
        QCOMPARE(b->status, DownloadStatus::queued);
        QCOMPARE(statusOf(*m, b->id), DownloadStatus::queued);
        QCOMPARE(m->activeCount(), 2);
        // Asking again for a waiting one hands it back.
        QCOMPARE(zyn::waitFor(m->startWithSaveDialog(request(QStringLiteral("21"), blobUrl(secondSize))))->status,
            DownloadStatus::queued);
        QCOMPARE(h->dialog.asked, 2);

        // When the first ends, the second has not been asked for yet: it starts after it.
        std::optional<bool> secondAskedWhenFirstEnded;
        std::optional<DownloadStatus> secondWhenFirstEnded;
        connect(m.get(), &MovieDownloadManager::changed, this, [&] {
            if (!secondWhenFirstEnded && statusOf(*m, a->id) == DownloadStatus::completed) {
                secondWhenFirstEnded = statusOf(*m, b->id);
                secondAskedWhenFirstEnded = !blobRequests(secondSize).empty();
            }
        });
        m_service->openGate(gate);
        QCOMPARE(waitEnd(*m, a->id).status, DownloadStatus::completed);
        QVERIFY(secondWhenFirstEnded && secondAskedWhenFirstEnded);
        QCOMPARE(*secondWhenFirstEnded, DownloadStatus::queued);
        QCOMPARE(*secondAskedWhenFirstEnded, false);
        QCOMPARE(waitEnd(*m, b->id).status, DownloadStatus::completed);
        QCOMPARE(sha(readFile(b->savePath)), sha(blob(secondSize)));
        QCOMPARE(blobRequests(secondSize).size(), size_t(1));
        QVERIFY(readFile(h->listFile()).count("\"completed\"") == 2);
    }

    // Waiting downloads start in order; one can be started now, beyond the limit; a paused one
    // stays out of the queue; a higher limit starts the next at once.
    void queueStartsInOrderAndOnDemand()
    {
        auto h = home();
        h->prefs->setMaxConcurrentDownloads(1);
        auto m = manager(*h);
        const std::string gate = "hold-" + std::to_string(quintptr(h.get()));
        fault({.gate = gate, .times = 1});
        const auto a = started(*m, *h, QStringLiteral("30"), 100 * 1024, QStringLiteral("q/a.mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(m_service->heldAt(gate), 1, 20000);
        const auto b = started(*m, *h, QStringLiteral("31"), 110 * 1024, QStringLiteral("q/b.mp4"));
        const auto c = started(*m, *h, QStringLiteral("32"), 120 * 1024, QStringLiteral("q/c.mp4"));
        const auto d = started(*m, *h, QStringLiteral("33"), 130 * 1024, QStringLiteral("q/d.mp4"));
        for (const auto &e : {b, c, d})
            QCOMPARE(statusOf(*m, e->id), DownloadStatus::queued);

        // "Начать сейчас" on the last one: it runs beside the held first one and ends.
        m->startNow(d->id);
        QCOMPARE(statusOf(*m, d->id), DownloadStatus::downloading);
        QCOMPARE(waitEnd(*m, d->id).status, DownloadStatus::completed);
        QCOMPARE(statusOf(*m, b->id), DownloadStatus::queued); // the first still holds the one slot
        QCOMPARE(statusOf(*m, c->id), DownloadStatus::queued);

        // A paused waiting one is passed over; a second slot starts the next in line, b.
        m->pause(b->id);
        QCOMPARE(statusOf(*m, b->id), DownloadStatus::paused);
        h->prefs->setMaxConcurrentDownloads(2);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(*m, c->id), DownloadStatus::downloading, 10000);
        QCOMPARE(waitEnd(*m, c->id).status, DownloadStatus::completed);
        QCOMPARE(statusOf(*m, b->id), DownloadStatus::paused);
        QVERIFY(blobRequests(110 * 1024).empty());

        m_service->openGate(gate);
        QCOMPARE(waitEnd(*m, a->id).status, DownloadStatus::completed);
        QCOMPARE(statusOf(*m, b->id), DownloadStatus::paused);
        m->resume(b->id);
        QCOMPARE(waitEnd(*m, b->id).status, DownloadStatus::completed);
        QCOMPARE(sha(readFile(b->savePath)), sha(blob(110 * 1024)));
        // The order the stand-in saw beside the held first one (logged once answered): d (started
        // now), then c, then b.
        std::vector<std::string> order;
        for (const auto &r : m_service->requests())
            if (r.path == "/files/blob" && r.target != "/files/blob?size=102400")
                order.push_back(r.target.substr(r.target.find('=') + 1));
        QCOMPARE(QString::fromStdString(std::accumulate(order.begin(), order.end(), std::string(),
                     [](const std::string &all, const std::string &one) { return all + one + ' '; })),
            QStringLiteral("133120 122880 112640 "));
    }

    // --- After a restart ---

    // Downloads that ran (or waited) when the application ended go on by themselves at the next
    // start, from their part files; with the setting off they stay interrupted until retried.
    void runningDownloadsGoOnAfterARestart_data()
    {
        QTest::addColumn<QString>("quit");
        QTest::addColumn<bool>("resumeSetting");
        QTest::newRow("quit asked first: suspended") << QStringLiteral("suspend") << true;
        QTest::newRow("ended without a word") << QStringLiteral("gone") << true;
        QTest::newRow("setting off: interrupted") << QStringLiteral("suspend") << false;
    }
    void runningDownloadsGoOnAfterARestart()
    {
        QFETCH(QString, quit);
        QFETCH(bool, resumeSetting);
        const qint64 size = 2 * 1024 * 1024 + 11;
        const qint64 waitingSize = 256 * 1024;
        auto h = home();
        h->prefs->setMaxConcurrentDownloads(1);
        h->prefs->setResumeDownloadsOnStart(resumeSetting);
        auto m = manager(*h);
        fault({.trickleBytesPerSecond = 512 * 1024, .times = 1});
        const auto running = started(*m, *h, QStringLiteral("40"), size, QStringLiteral("r/running.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(m->findById(running->id)->bytesReceived > 200 * 1024, 20000);
        const auto waiting = started(*m, *h, QStringLiteral("41"), waitingSize, QStringLiteral("r/waiting.mp4"));
        QCOMPARE(waiting->status, DownloadStatus::queued);

        if (quit == u"suspend") {
            zyn::waitFor(m->suspendAll());
            // Stopped and recorded: the count is what the part holds, and both stay started.
            const auto e = *m->findById(running->id);
            QCOMPARE(e.status, DownloadStatus::downloading);
            QCOMPARE(e.bytesReceived, QFileInfo(e.partPath()).size());
            QCOMPARE(readFile(h->listFile()).count("\"downloading\""), 2);
        }
        m.reset();
        const qint64 part = QFileInfo(running->partPath()).size();
        QVERIFY2(part > 200 * 1024 && part < size, qPrintable(QString::number(part)));
        QVERIFY(!QFile::exists(running->savePath));

        m_service->clearRequests();
        m = manager(*h);
        if (!resumeSetting) {
            const auto e = *m->findById(running->id);
            QCOMPARE(e.status, DownloadStatus::canceled);
            QCOMPARE(e.error.value_or(QString()), QStringLiteral("Прервано"));
            QCOMPARE(e.bytesReceived, part);
            QCOMPARE(statusOf(*m, waiting->id), DownloadStatus::canceled);
            QVERIFY(blobRequests(size).empty());
            m->resume(running->id); // by hand, then
        }
        const auto done = waitEnd(*m, running->id);
        QCOMPARE(done.status, DownloadStatus::completed);
        QCOMPARE(sha(readFile(done.savePath)), sha(blob(size)));
        const auto reqs = blobRequests(size);
        QCOMPARE(reqs.size(), size_t(1));
        QCOMPARE(reqs[0].header("Range"), "bytes=" + std::to_string(part) + "-");
        if (resumeSetting) {
            // The one that waited went on too, after it (the limit is one).
            QCOMPARE(waitEnd(*m, waiting->id).status, DownloadStatus::completed);
            QCOMPARE(sha(readFile(waiting->savePath)), sha(blob(waitingSize)));
        }
        QCOMPARE(h->dialog.asked, 2);
    }

    // --- Disk space ---

    // A disk that has filled up ends the entry with the space message, the free and the needed size,
    // and keeps the part; with room made again, a retry completes. Known sizes are checked before a
    // byte is written; unknown ones fail when a write finds the disk full.
    void fullDiskEndsWithTheSpaceMessage_data()
    {
        QTest::addColumn<bool>("sizeKnown");
        QTest::newRow("size known: checked before the transfer") << true;
        QTest::newRow("size unknown: the write fails") << false;
    }
    void fullDiskEndsWithTheSpaceMessage()
    {
        QFETCH(bool, sizeKnown);
        const qint64 size = 3 * 1024 * 1024;
        auto h = home();
        SmallDisk disk(h->file(QStringLiteral("small")), "4m");
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("no small file system can be mounted here (%1): the full disk needs the "
                                            "right to mount a tmpfs")
                                 .arg(disk.error())));
        auto m = manager(*h);
        const QString target = h->file(QStringLiteral("small/фильм.mp4"));
        qint64 partBefore = 0;
        if (sizeKnown) {
            // A first transfer breaks off early: its part is what the check must leave alone.
            fault({.dropAfterBytes = 200 * 1024, .times = 1});
            const auto first = started(*m, *h, QStringLiteral("50"), size, QStringLiteral("small/фильм.mp4"));
            QCOMPARE(waitEnd(*m, first->id).status, DownloadStatus::failed);
            partBefore = QFileInfo(first->partPath()).size();
            QCOMPARE(partBefore, qint64(200 * 1024));
        } else {
            fault({.noLength = true});
        }
        QVERIFY(disk.fill(1024 * 1024));
        const qint64 freeBefore = disk.free();
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(sizeKnown ? QStringLiteral("^MovieDownloadManager: not enough space for ")
                                         : QStringLiteral("^MovieDownloadManager: No space left on device")));
        m_service->clearRequests();
        const QString id
            = DownloadEntry::makeId(QStringLiteral("50"), QStringLiteral("Дубляж"), std::nullopt, std::nullopt);
        if (sizeKnown)
            m->resume(id);
        else
            started(*m, *h, QStringLiteral("50"), size, QStringLiteral("small/фильм.mp4"));
        const auto full = waitEnd(*m, id);
        QCOMPARE(full.status, DownloadStatus::failed);
        const qint64 part = QFileInfo(full.partPath()).size();
        if (sizeKnown) {
            QCOMPARE(full.error.value_or(QString()),
                QStringLiteral("Недостаточно места на диске: свободно %1, нужно %2")
                    .arg(zyn::formatBytes(freeBefore), zyn::formatBytes(size - partBefore)));
            QCOMPARE(part, partBefore); // not a byte written, nothing truncated
        } else {
            QCOMPARE(full.error.value_or(QString()),
                QStringLiteral("Недостаточно места на диске: свободно %1").arg(zyn::formatBytes(disk.free())));
            QVERIFY2(part > 512 * 1024, qPrintable(QString::number(part))); // what fitted is kept
        }
        QCOMPARE(full.bytesReceived, part);
        QVERIFY(!QFile::exists(target));

        // Room made: the retry goes on from the part and completes.
        disk.unfill();
        m_service->clearRequests();
        m->resume(id);
        const auto done = waitEnd(*m, id);
        QCOMPARE(done.status, DownloadStatus::completed);
        QCOMPARE(sha(readFile(target)), sha(blob(size)));
        QCOMPARE(blobRequests(size).at(0).header("Range"), "bytes=" + std::to_string(part) + "-");
        m.reset();
    }

    // --- Unknown sizes ---

    // A body without its size keeps the total unknown all the way (the list shows the bytes received,
    // not a percentage), and completes with the size it turned out to have.
    void unknownSizeStaysUnknownUntilTheEnd()
    {
        const qint64 size = 1536 * 1024 + 7;
        auto h = home();
        auto m = manager(*h);
        fault({.trickleBytesPerSecond = 1024 * 1024, .noLength = true});
        int steps = 0;
        int totalShown = 0;
        qint64 lastReceived = 0;
        QString id;
        connect(m.get(), &MovieDownloadManager::changed, this, [&] {
            const auto e = id.isEmpty() ? std::nullopt : m->findById(id);
            if (!e || e->status != DownloadStatus::downloading || e->bytesReceived == 0)
                return;
            ++steps;
            lastReceived = e->bytesReceived;
            if (e->totalBytes > 0 || e->progress())
                ++totalShown;
        });
        const auto e = started(*m, *h, QStringLiteral("60"), size, QStringLiteral("unknown.mp4"));
        id = e->id;
        const auto done = waitEnd(*m, id);
        QCOMPARE(done.status, DownloadStatus::completed);
        QVERIFY2(steps >= 2, qPrintable(QString::number(steps)));
        QVERIFY(lastReceived < size);
        QCOMPARE(totalShown, 0);
        QCOMPARE(done.totalBytes, size);
        QCOMPARE(sha(readFile(done.savePath)), sha(blob(size)));
    }
};

QTEST_GUILESS_MAIN(TestDownloadControls)
#include "test_download_controls.moc"
