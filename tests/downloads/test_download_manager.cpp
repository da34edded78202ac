// The download manager against the stand-in service over real HTTPS, with real files; its fault
// knobs break connections, ignore Range, refuse requests and slow bodies down.
#include "core/async.h"
#include "data/downloads/movie_download_manager.h"
#include "data/prefs/preferences.h"
#include "platform/save_dialog.h"
#include "test_files.h"

#include "demo_service.h"
#include "test_env.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <cstdio>

using namespace std::chrono_literals;
using zyn::DownloadEntry;
using zyn::DownloadStatus;
using zyn::MovieDownloadManager;

namespace {

// The user's answer to the save dialog, given by the test.
class AnsweringDialog : public zyn::SaveDialog
{
public:
    // What the next question gets. An empty optional stands for a user who dismissed the dialog,
    // and start then returns nothing, as existingChoiceCompletesWithoutTransfer checks. It stays
    // set until the test changes it, so two starts in a row get the same path.
    std::optional<QString> answer;
    // One "suggested|confirm" string per question asked. Its length tells a test how often the
    // manager really asked, its content what the user would have read.
    QStringList offered;
    // Has no co_await, so the task is already finished when the caller gets it and the answer is
    // fixed at the moment of asking. A test must therefore set `answer` before it calls start.
    QCoro::Task<std::optional<QString>> askSavePath(QString suggested, QString confirm) override
    {
        offered << suggested + u'|' + confirm;
        co_return std::optional<QString>(answer); // a copy: QCoro 0.8 moves from a returned lvalue
    }
};

// The bytes the stand-in serves at /files/blob?size=N.
std::string makeBlob(size_t size)
{
    std::string s(size, '\0');
    // The value of a byte depends on its position alone, so a shorter blob is a prefix of a longer
    // one. A part file of 5000 source bytes can thus be built with substr(0, 5000), and a gap,
    // shift or doubled stretch shows up in the hash.
    for (size_t i = 0; i < size; ++i)
        s[i] = char(zyn::demo::blobByte(i));
    return s;
}

using zyn::demo::FaultRule;

// Lets tests compare 32-byte digests in place of megabytes of content.
QByteArray sha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

class TestDownloadManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_certs;
    // Declared after m_certs, so it is destroyed first and the folder with its certificates
    // outlives it.
    std::unique_ptr<zyn::demo::DemoService> m_service;
    // The source of truth for tests that use blobUrl(): 3145745 bytes. The odd 17 keeps the length
    // off any power-of-two buffer size, so the last chunk is a short one. It is filled at
    // construction, which lets the _data functions use its size.
    std::string m_blob = makeBlob(3 * 1024 * 1024 + 17);

    // Asks the service for exactly as many bytes as m_blob holds, so the result can be compared
    // with it. Works only after initTestCase has started the service, since the base address comes
    // from the running hosts.
    QString blobUrl() const
    {
        return QString::fromStdString(m_service->hosts().base(zyn::demo::Role::Downloads))
            + QStringLiteral("/files/blob?size=%1").arg(m_blob.size());
    }
    // Ties the rule to blob requests on the downloads host, whatever the caller put in those two
    // fields. Rules stay in the service until init() clears them, so a test that needs a good
    // answer after a bad one limits the rule with `.times`.
    void fault(FaultRule rule)
    {
        rule.pathPrefix = "/files/blob";
        rule.host = "downloads";
        m_service->addFault(std::move(rule));
    }
    // Copies the recorded blob requests in the order the service lists them. The path is compared
    // without its query, so blobs of different sizes all count. Tests that look at one transfer
    // only call clearRequests() before it.
    std::vector<zyn::demo::RecordedRequest> blobRequests() const
    {
        std::vector<zyn::demo::RecordedRequest> out;
        for (const auto &r : m_service->requests())
            if (r.path == "/files/blob")
                out.push_back(r);
        return out;
    }

    // Builds a manager whose list has already been loaded. The dialog and the preferences are
    // passed as plain pointers and must outlive it, which is why tests declare them, and the home
    // folder, before the manager. With trustStandIn false the service's authority is left out and
    // the HTTPS handshake is expected to fail.
    std::unique_ptr<MovieDownloadManager> manager(
        const TempHome &home, AnsweringDialog *dialog, bool trustStandIn = true, zyn::Preferences *prefs = nullptr)
    {
        MovieDownloadManager::Services s;
        s.saveDialog = dialog;
        s.preferences = prefs;
        // The list is read below, in ensureLoaded(), so a test that wants existing entries or a
        // broken list must write this file before it calls manager().
        s.listFile = home.filePath(QStringLiteral("root/downloads.json"));
        if (trustStandIn)
            s.trustedCaFile = QString::fromStdString(m_service->caCertPath());
        auto m = std::make_unique<MovieDownloadManager>(s);
        // Waiting here lets tests call findById() or entries() straight away and see the settled
        // list.
        zyn::waitFor(m->ensureLoaded());
        return m;
    }

    // The movie and voice decide the entry's id, here "101|Дубляж||", so two unchanged requests
    // mean the same download. Tests that need a separate entry change movieId; changing only the
    // save path would not do it.
    MovieDownloadManager::StartRequest request()
    {
        MovieDownloadManager::StartRequest r;
        r.movieId = QStringLiteral("101");
        r.movieTitle = QStringLiteral("Фильм");
        r.voice = QStringLiteral("Дубляж");
        r.url = blobUrl();
        return r;
    }

    // Polls the list until the entry has any status but `downloading`, and returns a copy of it as
    // it was then. A canceled entry counts as ended at once, even if its worker is still winding
    // down, so tests that cancel wait separately for the file size to settle.
    static DownloadEntry waitEnd(MovieDownloadManager &m, const QString &id)
    {
        // 600 rounds of 50 ms give a transfer about 30 seconds. An entry missing from the list is
        // treated like a running one and uses up the same time.
        for (int i = 0; i < 600; ++i) {
            const auto e = m.findById(id);
            if (e && e->status != DownloadStatus::downloading)
                return *e;
            // qWait keeps the event loop turning, which a plain sleep would not; the manager's
            // work on this thread goes on meanwhile.
            QTest::qWait(50);
        }
        // QFAIL cannot be used here: it returns without a value, and this function must return an
        // entry. qFatal ends the whole run instead.
        qFatal("download did not end");
    }

private Q_SLOTS:
    // Runs once, before the first test. Starting the service is the slow part, so it is not
    // repeated for each test; init() resets its state instead.
    void initTestCase()
    {
        zyn::demo::Options o;
        o.certDir = m_certs.filePath(QStringLiteral("certs")).toStdString();
        m_service = std::make_unique<zyn::demo::DemoService>(o);
        std::string error;
        QVERIFY2(m_service->start(&error), error.c_str());
    }
    // Runs before each test and each data row, so no fault or recorded request leaks from one to
    // the next.
    void init()
    {
        m_service->clearFaults();
        m_service->clearRequests();
    }

    void resumeEndsWithTheSameBytes_data()
    {
        QTest::addColumn<bool>("serverIgnoresRange");
        QTest::newRow("server honours Range") << false;
        QTest::newRow("server ignores Range") << true;
    }
    // Breaks a transfer, starts it again with the same choice and checks the result against the
    // source. The two rows cover both ways a server may answer a Range request: with the missing
    // tail, or with the whole file from the first byte.
    void resumeEndsWithTheSameBytes()
    {
        QFETCH(bool, serverIgnoresRange);
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("videos/film.mp4"));
        auto m = manager(home, &dialog);

        // The first transfer breaks off after a third of the file.
        fault({.dropAfterBytes = qint64(m_blob.size() / 3), .times = 1});
        const auto first = zyn::waitFor(m->startWithSaveDialog(request()));
        QVERIFY(first);
        const auto broken = waitEnd(*m, first->id);
        QCOMPARE(broken.status, DownloadStatus::failed);
        // Read from the disk, not assumed to be the 1048581 bytes of the fault: the count the
        // second request must continue from is what the file really holds.
        const qint64 partial = QFileInfo(broken.partPath()).size();
        QVERIFY2(partial > 0 && partial < qint64(m_blob.size()), qPrintable(QString::number(partial)));

        // Started again with the same choice: resumed from the part file, or started over from zero.
        m_service->clearRequests();
        // The service now answers with the full body although a tail was asked for. Appending that
        // to the part would give a file about a third too long, so the size and hash below only
        // match if the part was started over.
        if (serverIgnoresRange)
            fault({.ignoreRange = true});
        const auto again = zyn::waitFor(m->startWithSaveDialog(request()));
        QVERIFY(again);
        // The same movie and voice lead to the same entry. Together with the count of one at the
        // end this shows that a restart reuses the row and does not add a second.
        QCOMPARE(again->id, first->id);
        const auto done = waitEnd(*m, again->id);
        QCOMPARE(done.status, DownloadStatus::completed);
        QCOMPARE(done.bytesReceived, qint64(m_blob.size()));
        QCOMPARE(sha(readFile(done.savePath)), sha(QByteArray::fromStdString(m_blob)));
        QVERIFY(!QFile::exists(done.partPath()));
        const auto reqs = blobRequests();
        // One request in both rows: when Range is ignored, the full answer already arriving is
        // used and not asked for again.
        QCOMPARE(reqs.size(), size_t(1));
        // Offsets count from zero, so the part's size is also the index of the first missing byte:
        // with 1000 bytes held, the request is "bytes=1000-".
        QCOMPARE(reqs[0].header("Range"), "bytes=" + std::to_string(partial) + "-");
        QCOMPARE(m->entries().size(), 1);
    }

    void refusedStatusesFail_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }
    void refusedStatusesFail()
    {
        QFETCH(int, status);
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("x.mp4"));
        auto m = manager(home, &dialog);
        fault({.status = status});
        const auto e = zyn::waitFor(m->startWithSaveDialog(request()));
        const auto end = waitEnd(*m, e->id);
        QCOMPARE(end.status, DownloadStatus::failed);
        // The code must be readable in the message itself, since the entry's error is what the
        // user gets to see.
        QVERIFY2(
            end.error.value_or(QString()).contains(QString::number(status)), qPrintable(end.error.value_or(QString())));
        // A speed left over from the running transfer would go on being shown for an ended one.
        QCOMPARE(end.speedBps, 0.0);
        QVERIFY(!QFile::exists(end.savePath));
    }

    void untrustedCertificateFails()
    {
        // Without the stand-in's authority only the system's are trusted, and its certificate is refused.
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("x.mp4"));
        auto m = manager(home, &dialog, false);
        // Does two jobs: it keeps the expected warning out of the output, and it makes the test
        // fail if no such warning comes. It has to be registered before the start that causes the
        // message.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^MovieDownloadManager http: .*certificate")));
        const auto e = zyn::waitFor(m->startWithSaveDialog(request()));
        const auto end = waitEnd(*m, e->id);
        QCOMPARE(end.status, DownloadStatus::failed);
        QCOMPARE(end.error.value_or(QString()),
            QStringLiteral("Сервер не прошёл проверку подлинности: его сертификат не принят"));
        // The connection fails before any body arrives, so not even an empty part file may be left
        // behind.
        QVERIFY(!QFile::exists(end.partPath()));
    }

    // A failure reaches the list as a Russian sentence; the client's or the system's own English
    // words go to the log.
    void failuresReadAsRussianSentences_data()
    {
        // A key that picks the branch in the test below: a number is injected as the HTTP status,
        // the words set up a dropped connection, a closed port or a full disk.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("logged"); // the log line, a pattern
        QTest::addColumn<QString>("shown");
        QTest::newRow("404") << QStringLiteral("404") << QStringLiteral("^MovieDownloadManager http: HTTP 404")
                             << QStringLiteral("Файл не найден на сервере (ошибка 404)");
        QTest::newRow("503") << QStringLiteral("503") << QStringLiteral("^MovieDownloadManager http: HTTP 503")
                             << QStringLiteral("Сервер временно недоступен (ошибка 503)");
        QTest::newRow("connection dropped mid-way")
            << QStringLiteral("drop") << QStringLiteral("^MovieDownloadManager http: .+")
            << QStringLiteral("Соединение с сервером прервано");
        QTest::newRow("nobody listening")
            << QStringLiteral("refused") << QStringLiteral("^MovieDownloadManager http: .*(refused|connect)")
            << QStringLiteral("Нет соединения с сервером");
        QTest::newRow("disk full") << QStringLiteral("disk full")
                                   << QStringLiteral("^MovieDownloadManager: No space left on device")
                                   << QStringLiteral("Недостаточно места на диске");
    }
    // Causes one failure per row and checks both sides of it: the technical text must match the
    // logged warning, the sentence must stand in the entry's error word for word. Only the setup
    // differs between rows; the start and the checks are shared.
    void failuresReadAsRussianSentences()
    {
        QFETCH(QString, failure);
        QFETCH(QString, logged);
        QFETCH(QString, shown);
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("x.mp4"));
        auto m = manager(home, &dialog);
        auto r = request();
        if (failure == u"404" || failure == u"503")
            fault({.status = failure.toInt()});
        if (failure == u"drop")
            fault({.dropAfterBytes = qint64(m_blob.size() / 2)});
        // The system picks a free port for the probe, which is then closed again. Plain http keeps
        // certificates out of it, so the refused connection is the only thing that can go wrong.
        if (failure == u"refused") {
            // A loopback port that was just free: nothing listens there.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 port = probe.serverPort();
            probe.close();
            r.url = QStringLiteral("http://127.0.0.1:%1/files/blob?size=10").arg(port);
        }
        // Writing to /dev/full fails with "no space left" on Linux. The link must carry the very
        // name the manager gives its part file, the chosen path plus ".part", or the transfer
        // would write to a normal file and succeed. Where the device is missing, only this row is
        // skipped.
        if (failure == u"disk full") {
            // The part file is the device that is always full: every write fails as on a full disk.
            if (!QFileInfo::exists(QStringLiteral("/dev/full")))
                QSKIP("no /dev/full here");
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), *dialog.answer + QStringLiteral(".part")));
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
        const auto e = zyn::waitFor(m->startWithSaveDialog(r));
        QVERIFY(e);
        const auto end = waitEnd(*m, e->id);
        QCOMPARE(end.status, DownloadStatus::failed);
        QCOMPARE(end.error.value_or(QString()), shown);
        QVERIFY(!QFile::exists(end.savePath));
    }

    // A transfer stopped at full speed, while its worker is busy writing: the part file ends where
    // the list says and nothing writes to it afterwards, whichever way it was stopped.
    void stopMidTransfer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << QStringLiteral("cancel");
        QTest::newRow("delete") << QStringLiteral("delete");
        QTest::newRow("manager destroyed") << QStringLiteral("destroy");
    }
    // Stops one huge transfer in three ways. The entry got from the start is used for its id and
    // paths; the live count and status are read anew through findById().
    void stopMidTransfer()
    {
        QFETCH(QString, how);
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("big.mp4"));
        auto m = manager(home, &dialog);
        auto r = request();
        // 1 << 32 is 4294967296 bytes, 4 GiB, too much to finish before the test stops it. The
        // cast matters: shifting a 32-bit int by 32 is undefined.
        r.url = QString::fromStdString(m_service->hosts().base(zyn::demo::Role::Downloads))
            + QStringLiteral("/files/blob?size=%1").arg(qint64(1) << 32);
        const auto e = zyn::waitFor(m->startWithSaveDialog(r));
        QTRY_VERIFY_WITH_TIMEOUT(m->findById(e->id)->bytesReceived > 0, 20000);
        QVERIFY(QFileInfo(e->partPath()).size() > 0);

        // True if the part file keeps its size for 300 ms. Each reading takes a new QFileInfo,
        // because one object caches what it read and would report the old size.
        const auto partSizeSettles = [&] {
            const qint64 size = QFileInfo(e->partPath()).size();
            QTest::qWait(300);
            return QFileInfo(e->partPath()).size() == size;
        };
        if (how == u"cancel") {
            zyn::waitFor(m->cancel(e->id));
            QCOMPARE(m->findById(e->id)->status, DownloadStatus::canceled);
            // The count is settled once the worker has stopped; it is what the file holds.
            QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(e->partPath()).size(), m->findById(e->id)->bytesReceived, 5000);
            QVERIFY(partSizeSettles());
            // Compared a second time after the pause: a late progress report could still have
            // changed the count, or a late write the file, after they first agreed.
            QCOMPARE(QFileInfo(e->partPath()).size(), m->findById(e->id)->bytesReceived);
            QCOMPARE(m->findById(e->id)->status, DownloadStatus::canceled);
            QCOMPARE(m->findById(e->id)->error.value(), QStringLiteral("Отменено"));
        } else if (how == u"delete") {
            // Both looks at the part file are needed. The first shows that remove() has deleted it
            // by the time it ends, the second that a worker still finishing does not create it
            // again.
            zyn::waitFor(m->remove(e->id));
            QVERIFY(!QFile::exists(e->partPath()));
            QTest::qWait(300);
            QVERIFY(!QFile::exists(e->partPath()));
            QVERIFY(!QFile::exists(e->savePath));
            QVERIFY(!m->findById(e->id));
        } else {
            // Destroying the manager must stop the worker too. With no manager left to ask, only
            // the file can show it: it no longer grows, and the unfinished download was not
            // renamed to its final path.
            m.reset();
            QVERIFY(partSizeSettles());
            QVERIFY(!QFile::exists(e->savePath));
        }
    }

    // Follows an address found on a web page through the manager to the recorded request, and
    // checks what is cleaned up, what the dialog offers and which headers are sent.
    void headersAndDialogText()
    {
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("ext.mp4"));
        auto m = manager(home, &dialog);
        // An address taken from script text, with its escapes.
        QString escaped = blobUrl();
        escaped.replace(QStringLiteral("/"), QStringLiteral("\\/"));
        // The page address is given with a single slash after "https:" on purpose; the entry and
        // the Referer header must both carry it with two.
        const auto e = zyn::waitFor(m->startExternalUrlWithSaveDialog(QStringLiteral("sid=abc"),
            QStringLiteral("external"), QStringLiteral("Страница"), std::nullopt,
            QStringLiteral("https:/player.test:8443/embed/1"), std::nullopt, escaped));
        QVERIFY(e);
        QVERIFY(e->voice.startsWith(QStringLiteral("player-")));
        QCOMPARE(e->url, blobUrl());
        QCOMPARE(e->referer.value(), QStringLiteral("https://player.test:8443/embed/1"));
        // The offered name is built from the title, an underscore, the voice and ".mp4"; the text
        // after the bar is the confirm button's label.
        QCOMPARE(dialog.offered, QStringList {QStringLiteral("Страница_") + e->voice + QStringLiteral(".mp4|Скачать")});
        QCOMPARE(waitEnd(*m, e->id).status, DownloadStatus::completed);
        const auto reqs = blobRequests();
        QCOMPARE(reqs.size(), size_t(1));
        QCOMPARE(reqs[0].header("User-Agent"), std::string(MovieDownloadManager::kUserAgent));
        QCOMPARE(reqs[0].header("Referer"), std::string("https://player.test:8443/embed/1"));
        // Origin is the Referer cut down to scheme, host and port; the path "/embed/1" must not be
        // in it.
        QCOMPARE(reqs[0].header("Origin"), std::string("https://player.test:8443"));
        QCOMPARE(reqs[0].header("Cookie"), std::string("sid=abc"));
        // Nothing was on disk yet, so a Range header would mean the manager took a fresh download
        // for a resumed one.
        QVERIFY(!reqs[0].hasHeader("Range"));
        // The cookie stays in memory only.
        QVERIFY(!readFile(home.filePath(QStringLiteral("root/downloads.json"))).contains("sid=abc"));
    }

    void cancelWhileReceivingKeepsThePart()
    {
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("slow.mp4"));
        auto m = manager(home, &dialog);
        // At 256 KiB a second the 3 MiB blob takes about 12 seconds, which leaves time for the
        // second start and the cancel while bytes are still coming in.
        fault({.trickleBytesPerSecond = 256 * 1024});
        const auto e = zyn::waitFor(m->startWithSaveDialog(request()));
        QTRY_VERIFY_WITH_TIMEOUT(m->findById(e->id)->bytesReceived > 0, 10000);
        // While running, a second start hands back the running entry without asking again.
        QCOMPARE(zyn::waitFor(m->startWithSaveDialog(request()))->id, e->id);
        // Still one question: the second start above did not open the dialog.
        QCOMPARE(dialog.offered.size(), 1);
        zyn::waitFor(m->cancel(e->id));
        const auto end = waitEnd(*m, e->id);
        QCOMPARE(end.status, DownloadStatus::canceled);
        QCOMPARE(end.error.value(), QStringLiteral("Отменено"));
        // The transfer records its count once it has stopped: wait for the record to meet the file.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(e->partPath()).size() == m->findById(e->id)->bytesReceived, 10000);
        const auto settled = *m->findById(e->id);
        QVERIFY(settled.bytesReceived > 0);
        QCOMPARE(QFileInfo(settled.partPath()).size(), settled.bytesReceived);
        QVERIFY(!QFile::exists(settled.savePath));
    }

    void deletingARunningDownloadRemovesEverything()
    {
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("gone.mp4"));
        auto m = manager(home, &dialog);
        fault({.trickleBytesPerSecond = 256 * 1024});
        const auto e = zyn::waitFor(m->startWithSaveDialog(request()));
        QTRY_VERIFY_WITH_TIMEOUT(m->findById(e->id)->bytesReceived > 0, 10000);
        zyn::waitFor(m->remove(e->id));
        QVERIFY(!m->findById(e->id));
        // Gives a worker that is still stopping time to report. Its late progress must not bring
        // the removed entry back.
        QTest::qWait(200);
        QVERIFY(!m->findById(e->id));
        QVERIFY(!QFile::exists(e->partPath()));
        QVERIFY(!QFile::exists(e->savePath));
        // The saved list is checked as well as the one in memory, or the entry would return at the
        // next start.
        QVERIFY(!readFile(home.filePath(QStringLiteral("root/downloads.json"))).contains("gone.mp4"));
    }

    // Choosing a path where a file already lies ends the download at once, with no request. Then
    // the same request is repeated twice, with the file present and with it gone, to show when the
    // dialog is asked again.
    void existingChoiceCompletesWithoutTransfer()
    {
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("have.mp4"));
        // 777 bytes of 'x' have nothing in common with the blob. The file is accepted because it
        // exists, and its size becomes the entry's total.
        writeFile(*dialog.answer, QByteArray(777, 'x'));
        auto m = manager(home, &dialog);
        const auto e = zyn::waitFor(m->startWithSaveDialog(request()));
        const auto end = waitEnd(*m, e->id);
        QCOMPARE(end.status, DownloadStatus::completed);
        QCOMPARE(end.totalBytes, qint64(777));
        QVERIFY(blobRequests().empty());
        // A completed download whose file is present is handed back without a dialog.
        QCOMPARE(zyn::waitFor(m->startWithSaveDialog(request()))->id, e->id);
        QCOMPARE(dialog.offered.size(), 1);
        // ...and asks again once the file is gone.
        QFile::remove(*dialog.answer);
        // The user now dismisses the dialog, so the start returns nothing, but the question itself
        // still counts in `offered`.
        dialog.answer.reset();
        QVERIFY(!zyn::waitFor(m->startWithSaveDialog(request())));
        QCOMPARE(dialog.offered.size(), 2);
    }

    // Loads a list left by a program that ended in the middle of its downloads. What becomes of
    // each entry depends on the files found next to it, not on the numbers the list holds.
    void loadSettlesInterruptedEntries()
    {
        TempHome home;
        const QString list = home.filePath(QStringLiteral("root/downloads.json"));
        const QString a = home.filePath(QStringLiteral("a.mp4"));
        const QString b = home.filePath(QStringLiteral("b.mp4"));
        writeFile(a + QStringLiteral(".part"), QByteArray(5000, 'p'));
        writeFile(b, QByteArray(1234, 'f'));
        // Entry 1 has a part file of 5000 bytes but a recorded count of 10: it becomes canceled
        // with 5000. Entry 2 has its final file of 1234 bytes: completed. Entry 3 has neither:
        // canceled. Entry 4 carries a status that comes out as failed. All three paths go into one
        // arg() call, so a percent sign inside a path is not taken for a placeholder.
        const QString json
            = QStringLiteral(R"([{"id":"1|v||","status":"downloading","savePath":"%1","bytesReceived":10},)"
                             R"({"id":"2|v||","status":"downloading","savePath":"%2"},)"
                             R"({"id":"3|v||","status":"downloading","savePath":"%3"},)"
                             R"({"id":"4|v||","status":"resuming","savePath":"%3"}])")
                  .arg(a, b, home.filePath(QStringLiteral("none.mp4")));
        writeFile(list, json.toUtf8());
        AnsweringDialog dialog;
        // With the setting off, as they always were; with it on they go on (test_download_controls).
        QString error;
        // The key lies in a file inside the test's home, so the desktop's keyring is not touched.
        // `prefs` is declared before the manager, which holds a plain pointer to it.
        auto prefs = zyn::waitFor(zyn::Preferences::open({.storeFile = home.filePath(QStringLiteral("prefs.json")),
                                                             .keyFile = home.filePath(QStringLiteral("key")),
                                                             .useKeyring = false},
            &error));
        QVERIFY2(prefs, qPrintable(error));
        prefs->setResumeDownloadsOnStart(false);
        auto m = manager(home, &dialog, true, prefs.get());
        const auto e1 = *m->findById(QStringLiteral("1|v||"));
        QCOMPARE(e1.status, DownloadStatus::canceled);
        QCOMPARE(e1.error.value(), QStringLiteral("Прервано"));
        QCOMPARE(e1.bytesReceived, qint64(5000));
        const auto e2 = *m->findById(QStringLiteral("2|v||"));
        QCOMPARE(e2.status, DownloadStatus::completed);
        QCOMPARE(e2.totalBytes, qint64(1234));
        QCOMPARE(m->findById(QStringLiteral("3|v||"))->status, DownloadStatus::canceled);
        QCOMPARE(m->findById(QStringLiteral("4|v||"))->status, DownloadStatus::failed);
        // No download was started here, so loading alone must have written the settled statuses
        // back.
        QVERIFY(readFile(list).contains("\"canceled\""));
    }

    // --- The server's answers are checked, never trusted into a damaged file called done ---

    // A 206 for another range than asked is not appended: the part is dropped and the transfer
    // starts over, ending with the source's bytes.
    void rangeAnsweredFromElsewhereStartsOver()
    {
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("shifted.mp4"));
        auto m = manager(home, &dialog);
        // Leaves a part of up to 1572872 bytes, half the blob. One use only, so it does not cut
        // the later requests.
        fault({.dropAfterBytes = qint64(m_blob.size() / 2), .times = 1});
        const auto first = zyn::waitFor(m->startWithSaveDialog(request()));
        QCOMPARE(waitEnd(*m, first->id).status, DownloadStatus::failed);
        m_service->clearRequests();
        // The next answer covers a range 1000 bytes off the one asked for. Appended as it is, it
        // would leave the file wrong at the seam. The rule is used up by that answer, so the
        // request that follows is served properly.
        fault({.rangeShift = -1000, .times = 1});
        zyn::waitFor(m->startWithSaveDialog(request()));
        const auto done = waitEnd(*m, first->id);
        QCOMPARE(done.status, DownloadStatus::completed);
        QCOMPARE(sha(readFile(done.savePath)), sha(QByteArray::fromStdString(m_blob)));
        const auto reqs = blobRequests();
        // First the resume attempt with Range, whose answer is turned down, then a fresh request
        // for the whole file within the same start.
        QCOMPARE(reqs.size(), size_t(2));
        QVERIFY(reqs[0].hasHeader("Range"));
        QVERIFY(!reqs[1].hasHeader("Range"));
    }

    // Whatever ends without the whole body is `failed`, never `completed`, and keeps what it got.
    void answersWithoutTheWholeFileFail_data()
    {
        QTest::addColumn<int>("status"); // injected instead of the body; 0: none
        QTest::addColumn<qint64>("claimTotal"); // announced instead of the real size; -1: the real one
        QTest::addColumn<QString>("errorHas");
        QTest::addColumn<qint64>("partKept"); // bytes of the part file left; -1: none
        // 204 and 203 both belong to the success class, yet neither may end as completed: the
        // status has to be one the manager expects for a file.
        QTest::newRow("204 No Content") << 204 << qint64(-1) << QStringLiteral("204") << qint64(-1);
        QTest::newRow("203 with a body") << 203 << qint64(-1) << QStringLiteral("203") << qint64(-1);
        // The service announces 3146745 bytes and sends 3145745. All of them are kept in the part,
        // but with 1000 missing by the server's own word the download cannot count as whole.
        QTest::newRow("total announced larger than sent")
            << 0 << qint64(m_blob.size() + 1000) << QStringLiteral("не полностью") << qint64(m_blob.size());
    }
    void answersWithoutTheWholeFileFail()
    {
        QFETCH(int, status);
        QFETCH(qint64, claimTotal);
        QFETCH(QString, errorHas);
        QFETCH(qint64, partKept);
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("short.mp4"));
        auto m = manager(home, &dialog);
        fault({.status = status, .claimTotal = claimTotal});
        const auto e = zyn::waitFor(m->startWithSaveDialog(request()));
        const auto end = waitEnd(*m, e->id);
        QCOMPARE(end.status, DownloadStatus::failed);
        QVERIFY2(end.error.value_or(QString()).contains(errorHas), qPrintable(end.error.value_or(QString())));
        QVERIFY(!QFile::exists(end.savePath));
        if (partKept >= 0) {
            QCOMPARE(QFileInfo(end.partPath()).size(), partKept);
            QCOMPARE(end.bytesReceived, partKept);
        } else {
            // Either outcome is accepted, no part file or an empty one. What matters is that no
            // byte of the refused answer was stored as film data.
            QVERIFY(!QFile::exists(end.partPath()) || QFileInfo(end.partPath()).size() == 0);
        }
    }

    // A list entry (canceled, `recorded` bytes) and a part file of `partSize` bytes, `garbage` or the
    // source's own; a start with the same choice must end with the source's bytes.
    void partFileIsResumedOnlyByItsEntry_data()
    {
        QTest::addColumn<qint64>("recorded"); // -1: no entry wrote this path
        QTest::addColumn<qint64>("partSize");
        QTest::addColumn<bool>("garbage");
        QTest::addColumn<bool>("expectRange");
        QTest::addColumn<bool>("expectRequest");
        const qint64 size = qint64(m_blob.size());
        // A request for "bytes=5000-" is expected: the entry and the file agree, so the file is
        // taken to be the entry's own work.
        QTest::newRow("recorded length matches: resumed") << qint64(5000) << qint64(5000) << false << true << true;
        // 500 bytes more than the entry knows of. It cannot be told who wrote them, so the whole
        // part is dropped and not just the surplus.
        QTest::newRow("longer than recorded: started over") << qint64(1000) << qint64(1500) << true << false << true;
        QTest::newRow("no entry wrote it: started over") << qint64(-1) << qint64(1500) << true << false << true;
        // 416 "bytes */N" with N the part's length: nothing is missing, the part is the file.
        QTest::newRow("whole file in the part: completed") << size << size << false << true << true;
    }
    void partFileIsResumedOnlyByItsEntry()
    {
        QFETCH(qint64, recorded);
        QFETCH(qint64, partSize);
        QFETCH(bool, garbage);
        QFETCH(bool, expectRange);
        TempHome home;
        const QString target = home.filePath(QStringLiteral("videos/resume.mp4"));
        // Written before the manager exists, as is the list below, because the entry and its file
        // must both be there when the list is loaded.
        writeFile(target + QStringLiteral(".part"),
            garbage ? QByteArray(partSize, 'g') : QByteArray::fromStdString(m_blob.substr(0, size_t(partSize))));
        // The id is the one the manager gives request(), so the start finds this entry. Without an
        // entry the same part file is a stranger's, and its content must not get into the film.
        if (recorded >= 0) {
            const QString json = QStringLiteral(R"([{"id":"101|Дубляж||","movieId":"101","voice":"Дубляж",)"
                                                R"("status":"canceled","savePath":"%1","bytesReceived":%2}])")
                                     .arg(target)
                                     .arg(recorded);
            writeFile(home.filePath(QStringLiteral("root/downloads.json")), json.toUtf8());
        }
        AnsweringDialog dialog;
        dialog.answer = target;
        auto m = manager(home, &dialog);
        const auto e = zyn::waitFor(m->startWithSaveDialog(request()));
        const auto done = waitEnd(*m, e->id);
        QCOMPARE(done.status, DownloadStatus::completed);
        // The count covers the whole file, including bytes that were already in the part and never
        // came over the network this time.
        QCOMPARE(done.bytesReceived, qint64(m_blob.size()));
        QCOMPARE(sha(readFile(target)), sha(QByteArray::fromStdString(m_blob)));
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
        const auto reqs = blobRequests();
        // Also one in the rows that start over: the part is judged before anything is sent, so no
        // Range request is wasted on it.
        QCOMPARE(reqs.size(), size_t(1));
        QCOMPARE(reqs[0].hasHeader("Range"), expectRange);
    }

    // Two entries never write one file at once: the second start is refused, the first ends whole.
    void secondEntryOnTheSameFileIsRefused()
    {
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("shared.mp4"));
        auto m = manager(home, &dialog);
        // 400 KiB at 256 KiB a second runs for about a second and a half, long enough for the
        // second start to meet a running transfer and short enough to wait for its end.
        const std::string small = makeBlob(400 * 1024);
        auto first = request();
        first.url = QString::fromStdString(m_service->hosts().base(zyn::demo::Role::Downloads))
            + QStringLiteral("/files/blob?size=%1").arg(small.size());
        fault({.trickleBytesPerSecond = 256 * 1024, .times = 1});
        const auto a = zyn::waitFor(m->startWithSaveDialog(first));
        QTRY_VERIFY_WITH_TIMEOUT(m->findById(a->id)->bytesReceived > 0, 10000);
        auto second = first;
        // Another movie makes another entry, while the dialog still answers with the same path. So
        // the clash is over the file, not over the id.
        second.movieId = QStringLiteral("202");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is being written by")));
        const auto b = zyn::waitFor(m->startWithSaveDialog(second));
        const auto refused = waitEnd(*m, b->id);
        QCOMPARE(refused.status, DownloadStatus::failed);
        QCOMPARE(refused.error.value(), QStringLiteral("Этот файл уже записывает другая загрузка"));
        // Deleting the refused entry leaves the other's file alone.
        zyn::waitFor(m->remove(b->id));
        const auto done = waitEnd(*m, a->id);
        QCOMPARE(done.status, DownloadStatus::completed);
        QCOMPARE(sha(readFile(done.savePath)), sha(QByteArray::fromStdString(small)));
    }

    // Two downloads to two new files run side by side: neither final file exists yet, and they are
    // not the same file for that.
    void twoDownloadsToNewFilesRunSideBySide()
    {
        TempHome home;
        AnsweringDialog dialog;
        auto m = manager(home, &dialog);
        // Holds both requests at a gate in the service until the test opens it, so their overlap
        // does not depend on timing.
        fault({.gate = "sideBySide", .times = 2});
        const std::string small = makeBlob(300 * 1024);
        auto first = request();
        first.url = QString::fromStdString(m_service->hosts().base(zyn::demo::Role::Downloads))
            + QStringLiteral("/files/blob?size=%1").arg(small.size());
        // Set before each start: the dialog is answered within the start, so changing the path
        // afterwards for the second download does not touch the first.
        dialog.answer = home.filePath(QStringLiteral("one.mp4"));
        const auto a = zyn::waitFor(m->startWithSaveDialog(first));
        auto second = first;
        second.movieId = QStringLiteral("202");
        dialog.answer = home.filePath(QStringLiteral("two.mp4"));
        const auto b = zyn::waitFor(m->startWithSaveDialog(second));
        // Two held requests prove the downloads run together. If the manager ran them one after
        // the other, the first would wait at the gate, the second would never be sent and this
        // check would time out.
        QTRY_COMPARE_WITH_TIMEOUT(m_service->heldAt("sideBySide"), 2, 20000);
        m_service->openGate("sideBySide");
        for (const auto &e : {a, b}) {
            const auto done = waitEnd(*m, e->id);
            QCOMPARE(done.status, DownloadStatus::completed);
            QCOMPARE(sha(readFile(done.savePath)), sha(QByteArray::fromStdString(small)));
        }
    }

    // Started again right after a cancel, while the old transfer may still be winding down: the new
    // one waits for it without blocking, and continues exactly where it stopped.
    void restartRightAfterCancelResumes()
    {
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("again.mp4"));
        auto m = manager(home, &dialog);
        // Slow enough, at about 6 seconds for the blob, to cancel in the middle. The rule is used
        // up by the first transfer, so the resumed one runs at full speed.
        fault({.trickleBytesPerSecond = 512 * 1024, .times = 1});
        const auto e = zyn::waitFor(m->startWithSaveDialog(request()));
        QTRY_VERIFY_WITH_TIMEOUT(m->findById(e->id)->bytesReceived > 100 * 1024, 10000);
        m_service->clearRequests();
        // Not waited for, unlike in the other cancel tests: the start below must arrive while the
        // old transfer may still hold the part file.
        m->cancel(e->id);
        zyn::waitFor(m->startWithSaveDialog(request()));
        const auto done = waitEnd(*m, e->id);
        QCOMPARE(done.status, DownloadStatus::completed);
        QCOMPARE(sha(readFile(done.savePath)), sha(QByteArray::fromStdString(m_blob)));
        const auto reqs = blobRequests();
        // Requests were cleared just before the cancel, so this one belongs to the restart. Its
        // Range header shows that the part was continued; the hash above shows that the old
        // worker's last writes were neither lost nor doubled.
        QCOMPARE(reqs.size(), size_t(1));
        QVERIFY2(reqs[0].hasHeader("Range"), "started over instead of resuming");
        // A canceled download asks for the path again, while a running one is handed back without
        // a question.
        QCOMPARE(dialog.offered.size(), 2);
    }

    // A finished file goes to the desktop's trash (here the private XDG data folder's), a partial one
    // is simply removed; the entry goes at once.
    void deleteMovesAFinishedFileToTheTrash()
    {
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("videos/keep me.mp4"));
        auto m = manager(home, &dialog);
        const auto e = zyn::waitFor(m->startWithSaveDialog(request()));
        QCOMPARE(waitEnd(*m, e->id).status, DownloadStatus::completed);
        // A leftover part file beside the finished film, to check that remove() clears both paths
        // though they are treated differently.
        writeFile(e->partPath(), "stale");
        zyn::waitFor(m->remove(e->id));
        QVERIFY(!m->findById(e->id));
        QVERIFY(!QFile::exists(e->savePath));
        QVERIFY(!QFile::exists(e->partPath()));
        const QString trashed = home.filePath(QStringLiteral(".local/share/Trash/files/keep me.mp4"));
        QCOMPARE(sha(readFile(trashed)), sha(QByteArray::fromStdString(m_blob)));
        // Exactly one file, so the stale part did not go to the trash along with the film.
        QVERIFY(QDir(home.filePath(QStringLiteral(".local/share/Trash/files"))).entryList(QDir::Files).size() == 1);
    }

    // A list file that exists but cannot be opened is never written over: moved aside when it can
    // be, otherwise left alone with the list kept in memory.
    void unopenableListIsNeverOverwritten_data()
    {
        QTest::addColumn<bool>("asideBlocked");
        QTest::newRow("moved aside") << false;
        QTest::newRow("cannot be moved") << true;
    }
    void unopenableListIsNeverOverwritten()
    {
        QFETCH(bool, asideBlocked);
        TempHome home;
        const QString list = home.filePath(QStringLiteral("root/downloads.json"));
        // A folder in the list's place: it exists, and opening it for reading fails as root too.
        writeFile(list + QStringLiteral("/precious"), "keep");
        if (asideBlocked) {
            // Every name it could be moved to in the next minute is taken.
            const QDateTime now = QDateTime::currentDateTime();
            // The names end in the time to the second, so the 60 names from now on are blocked.
            // The load and the first save must come within that minute, or a free name would be
            // found.
            for (int s = 0; s < 60; ++s)
                writeFile(
                    list + QStringLiteral(".unreadable-") + now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss")),
                    "taken");
        }
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("new.mp4"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^MovieDownloadManager load: ")));
        // In both cases two warnings are required, the one from loading above and one that tells
        // what became of the old list. They are registered before manager(), since loading already
        // happens in there.
        if (asideBlocked)
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(
                    QStringLiteral("^MovieDownloadManager persist: .* can be neither read nor moved aside")));
        else
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("kept the unreadable list as")));
        auto m = manager(home, &dialog);
        const auto e = zyn::waitFor(m->startWithSaveDialog(request()));
        QCOMPARE(waitEnd(*m, e->id).status, DownloadStatus::completed);
        // The download works normally even if the list cannot be saved: the entry is held in
        // memory.
        QCOMPARE(m->entries().size(), 1);
        const QDir root(home.filePath(QStringLiteral("root")));
        if (asideBlocked) {
            QVERIFY(QFileInfo(list).isDir());
            QCOMPARE(readFile(list + QStringLiteral("/precious")), QByteArray("keep"));
        } else {
            // The list is a folder in this test, so the search is for folders. Moving it aside
            // freed the name, and a new list with the new entry stands in its place.
            const auto aside
                = root.entryList({QStringLiteral("downloads.json.unreadable-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
            QCOMPARE(aside.size(), 1);
            QCOMPARE(readFile(root.filePath(aside[0] + QStringLiteral("/precious"))), QByteArray("keep"));
            QVERIFY(readFile(list).contains("new.mp4"));
        }
    }

    // --- Robustness loops (figures printed; the long forms live in bench/) ---

    // Transfers cut at random offsets and resumed end with the source's bytes every time.
    void droppedTransfersResumeToTheSameBytes()
    {
        // The environment variable sets the number of rounds for longer runs; unset, zero,
        // negative or not a number means 50.
        const int rounds = qEnvironmentVariableIntValue("ZYN_DROP_ROUNDS") > 0
            ? qEnvironmentVariableIntValue("ZYN_DROP_ROUNDS")
            : 50;
        const std::string source = makeBlob(256 * 1024 + 333);
        const QByteArray want = sha(QByteArray::fromStdString(source));
        TempHome home;
        AnsweringDialog dialog;
        auto m = manager(home, &dialog);
        const quint32 seed = QRandomGenerator::global()->generate();
        // Cut points come from this seeded generator, and the seed is printed with the figures, so
        // a failing run's cuts can be produced again.
        QRandomGenerator random(seed);
        int equal = 0;
        int resumedWithRange = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < rounds; ++i) {
            auto r = request();
            // A new movie and path per round, so each starts with no entry and no part file, while
            // all rounds share one manager and a growing list.
            r.movieId = QString::number(1000 + i);
            r.url = QString::fromStdString(m_service->hosts().base(zyn::demo::Role::Downloads))
                + QStringLiteral("/files/blob?size=%1").arg(source.size());
            dialog.answer = home.filePath(QStringLiteral("loop/%1.mp4").arg(i));
            // From 0 to 262476, always short of the full 262477 bytes, so the first transfer
            // cannot complete. A cut at 0 may leave nothing to resume, so the count of Range
            // resumes is printed and not required to equal the rounds.
            const qint64 cut = qint64(random.bounded(quint32(source.size())));
            m_service->clearRequests();
            fault({.dropAfterBytes = cut, .times = 1});
            const auto first = zyn::waitFor(m->startWithSaveDialog(r));
            const auto broken = waitEnd(*m, first->id);
            QCOMPARE(broken.status, DownloadStatus::failed);
            // The recorded count and the part must agree after any cut, because the next start
            // resumes only a part whose length its entry knows.
            QCOMPARE(QFileInfo(broken.partPath()).size(), broken.bytesReceived);
            zyn::waitFor(m->startWithSaveDialog(r));
            const auto done = waitEnd(*m, first->id);
            QCOMPARE(done.status, DownloadStatus::completed);
            const auto reqs = blobRequests();
            if (reqs.size() == 2 && reqs[1].hasHeader("Range"))
                ++resumedWithRange;
            // A difference is counted and does not stop the loop, so the printed line shows how
            // many rounds went wrong before the final check fails.
            if (sha(readFile(done.savePath)) == want)
                ++equal;
        }
        qInfo("dropped transfers: %d rounds (seed %u), SHA-256 equal %d/%d, resumed with Range %d, %lld ms", rounds,
            seed, equal, rounds, resumedWithRange, qint64(clock.elapsed()));
        QCOMPARE(equal, rounds);
    }

    // A process killed (SIGKILL) at random moments while it writes the list always leaves one that
    // reads back whole.
    void listSurvivesAKilledWriter()
    {
        const int rounds = qEnvironmentVariableIntValue("ZYN_KILL_ROUNDS") > 0
            ? qEnvironmentVariableIntValue("ZYN_KILL_ROUNDS")
            : 100;
        TempHome home;
        const QString list = home.filePath(QStringLiteral("root/downloads.json"));
        QList<DownloadEntry> entries;
        // 400 entries make each write long enough for a kill to land inside it. They are marked
        // completed because entries read as downloading would be settled while loading.
        for (int i = 0; i < 400; ++i)
            entries.append(DownloadEntry::create(QString::number(i), QStringLiteral("Фильм номер %1").arg(i),
                QStringLiteral("https://img.test/%1.jpg").arg(i), QStringLiteral("Дубляж"), QStringLiteral("1"),
                QString::number(i), QStringLiteral("https://dl.test/%1.mp4").arg(i),
                home.filePath(QStringLiteral("videos/%1.mp4").arg(i)), std::nullopt, std::nullopt)
                               .copyWith({.status = DownloadStatus::completed}));
        const std::string text = DownloadEntry::encodeList(entries);
        writeFile(list, QByteArray::fromStdString(text));
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int readable = 0;
        int killedAfterAWrite = 0;
        qint64 writes = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < rounds; ++i) {
            QProcess writer;
            // The child is this same program; main() sees the option and runs rewriteListForever()
            // in place of the tests.
            writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rewrite-list"), list});
            QVERIFY(writer.waitForStarted());
            // Wait for its first write about half the time, so kills land before, during and between writes.
            if (random.bounded(2) == 0)
                writer.waitForReadyRead(5000);
            // 0 to 39 ms more, so the kill is not tied to the moment a write was reported.
            QTest::qWait(int(random.bounded(40)));
            writer.kill();
            // The child must be gone before the list is read, or the check could race with a write
            // still going on.
            QVERIFY(writer.waitForFinished(5000));
            // One line per finished write. The list itself cannot tell this, since each write
            // leaves the same entries.
            const qint64 done = writer.readAllStandardOutput().count('\n');
            writes += done;
            if (done > 0)
                ++killedAfterAWrite;
            try {
                const QList<DownloadEntry> back = DownloadEntry::decodeList(readFile(list));
                if (back.size() == entries.size())
                    ++readable;
            } catch (const std::exception &) { }
        }
        qInfo("killed writer: %d rounds (seed %u), list readable and whole %d/%d, %d killed after at least one "
              "write, %lld writes in all, %lld ms",
            rounds, seed, readable, rounds, killedAfterAWrite, writes, qint64(clock.elapsed()));
        QCOMPARE(readable, rounds);
        // Guards against an empty success: if the child never wrote, the list from the start would
        // still be whole and the check above would pass.
        QVERIFY(killedAfterAWrite > 0);
    }

    void unreadableListIsKeptAside()
    {
        TempHome home;
        const QString list = home.filePath(QStringLiteral("root/downloads.json"));
        // Valid JSON with text where a number belongs, so it is the decoding of the entry that
        // fails, not the parsing.
        writeFile(list, "[{\"id\": \"x\", \"totalBytes\": \"lots\"}]");
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("new.mp4"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^MovieDownloadManager load: ")));
        auto m = manager(home, &dialog);
        QVERIFY(m->entries().isEmpty());
        zyn::waitFor(m->startWithSaveDialog(request()));
        const auto aside
            = QDir(home.filePath(QStringLiteral("root"))).entryList({QStringLiteral("downloads.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        // Byte for byte what was there, so the user's old list can still be recovered by hand.
        QCOMPARE(readFile(home.filePath(QStringLiteral("root/")) + aside[0]),
            QByteArray("[{\"id\": \"x\", \"totalBytes\": \"lots\"}]"));
        QVERIFY(readFile(list).contains("new.mp4"));
    }
};

// The child of listSurvivesAKilledWriter: loads the list and writes it back, again and again, saying
// "w" after each write, until it is killed.
static int rewriteListForever(int argc, char **argv)
{
    // waitFor() needs an application object for its event loop, and main() branches off to here
    // before it has made one.
    QCoreApplication app(argc, argv);
    const QString list = QString::fromLocal8Bit(argv[2]);
    for (;;) {
        // A new manager per round, because loading is what reads and writes the list. Only the
        // list file is given: no dialog or network is needed for that.
        MovieDownloadManager m({.listFile = list});
        zyn::waitFor(m.ensureLoaded()); // reads the whole list and writes it again
        std::fputs("w\n", stdout);
        // Output to a pipe is buffered, and SIGKILL discards what is still in the buffer. Without
        // the flush the parent would miss writes that did happen.
        std::fflush(stdout);
    }
}

int main(int argc, char **argv)
{
    // Checked before the test library sees the arguments, as it would reject an option it does not
    // know. Exactly three arguments are required, which makes argv[2] valid in the child.
    if (argc == 3 && qstrcmp(argv[1], "--rewrite-list") == 0)
        return rewriteListForever(argc, argv);
    QCoreApplication app(argc, argv);
    // Created after the application and so destroyed before it, along with the service it owns.
    TestDownloadManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_download_manager.moc"
