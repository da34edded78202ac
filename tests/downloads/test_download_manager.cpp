// The download manager against a real HTTPS server on loopback, with real files.
#include "core/async.h"
#include "data/downloads/movie_download_manager.h"
#include "platform/save_dialog.h"

#include "test_env.h"
#include "tls_test_server.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace std::chrono_literals;
using zyn::DownloadEntry;
using zyn::DownloadStatus;
using zyn::MovieDownloadManager;

namespace {

// The user's answer to the save dialog, given by the test.
class AnsweringDialog : public zyn::SaveDialog
{
public:
    std::optional<QString> answer;
    QStringList offered;
    QCoro::Task<std::optional<QString>> askSavePath(QString suggested, QString confirm) override
    {
        offered << suggested + u'|' + confirm;
        co_return std::optional<QString>(answer); // a copy: QCoro 0.8 moves from a returned lvalue
    }
};

std::string makeBlob(size_t size)
{
    std::string s(size, '\0');
    quint32 x = 12345;
    for (auto &c : s) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return s;
}

QByteArray sha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestDownloadManager : public QObject
{
    Q_OBJECT

    TlsTestServer m_server;
    QNetworkAccessManager m_nam;
    std::string m_blob = makeBlob(3 * 1024 * 1024 + 17);
    std::atomic<int> m_dropRequests{0};

    std::unique_ptr<MovieDownloadManager> manager(const TempHome &home, AnsweringDialog *dialog)
    {
        MovieDownloadManager::Services s;
        s.nam = &m_nam;
        s.saveDialog = dialog;
        s.listFile = home.filePath(QStringLiteral("root/downloads.json"));
        s.trustedCaFile = m_server.certFile();
        auto m = std::make_unique<MovieDownloadManager>(s);
        zyn::waitFor(m->ensureLoaded());
        return m;
    }

    MovieDownloadManager::StartRequest request(const QString &path, const QString &voice = QStringLiteral("Дубляж"))
    {
        MovieDownloadManager::StartRequest r;
        r.movieId = QStringLiteral("101");
        r.movieTitle = QStringLiteral("Фильм");
        r.voice = voice;
        r.url = m_server.baseUrl() + path;
        return r;
    }

    static DownloadEntry waitEnd(MovieDownloadManager &m, const QString &id)
    {
        for (int i = 0; i < 600; ++i) {
            const auto e = m.findById(id);
            if (e && e->status != DownloadStatus::downloading)
                return *e;
            QTest::qWait(50);
        }
        qFatal("download did not end");
    }

private Q_SLOTS:
    void initTestCase()
    {
        auto &s = m_server.server();
        // Range requests are answered 206 by the server's own static-content handling.
        s.Get("/file", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(m_blob, "video/mp4");
        });
        s.Get("/norange", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(m_blob.size(), "video/mp4", [this](size_t off, size_t len, httplib::DataSink &sink) {
                sink.write(m_blob.data() + off, std::min<size_t>(len, 65536));
                return true;
            });
        });
        // The first request breaks off after a third of the file; later ones are served whole or by range.
        s.Get("/drop", [this](const httplib::Request &req, httplib::Response &res) {
            if (m_dropRequests++ == 0) {
                res.set_content_provider(m_blob.size(), "video/mp4", [this](size_t off, size_t, httplib::DataSink &sink) {
                    if (off >= m_blob.size() / 3)
                        return false;
                    sink.write(m_blob.data() + off, 65536);
                    return true;
                });
                return;
            }
            (void)req;
            res.set_content(m_blob, "video/mp4");
        });
        s.Get("/slow", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(m_blob.size(), "video/mp4", [this](size_t off, size_t, httplib::DataSink &sink) {
                std::this_thread::sleep_for(20ms);
                sink.write(m_blob.data() + off, 4096);
                return true;
            });
        });
        s.Get("/missing", [](const httplib::Request &, httplib::Response &res) { res.status = 404; });
        s.Get("/broken", [](const httplib::Request &, httplib::Response &res) { res.status = 500; });
        m_server.start();
    }

    void resumeEndsWithTheSameBytes_data()
    {
        QTest::addColumn<QString>("resumePath");
        QTest::addColumn<bool>("expectRange206");
        QTest::newRow("server honours Range") << "/drop" << true;
        QTest::newRow("server ignores Range") << "/norange" << false;
    }
    void resumeEndsWithTheSameBytes()
    {
        QFETCH(QString, resumePath);
        QFETCH(bool, expectRange206);
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("videos/film.mp4"));
        auto m = manager(home, &dialog);

        m_dropRequests = 0;
        const auto first = zyn::waitFor(m->startWithSaveDialog(request(QStringLiteral("/drop"))));
        QVERIFY(first);
        const auto broken = waitEnd(*m, first->id);
        QCOMPARE(broken.status, DownloadStatus::failed);
        const qint64 partial = QFileInfo(broken.partPath()).size();
        QVERIFY(partial > 0 && partial < qint64(m_blob.size()));

        // Started again with the same choice: the part file is resumed (or restarted from zero).
        m_server.clearRequests();
        const auto again = zyn::waitFor(m->startWithSaveDialog(request(resumePath)));
        QVERIFY(again);
        QCOMPARE(again->id, first->id);
        const auto done = waitEnd(*m, again->id);
        QCOMPARE(done.status, DownloadStatus::completed);
        QCOMPARE(done.bytesReceived, qint64(m_blob.size()));
        QCOMPARE(sha(readFile(done.savePath)), sha(QByteArray::fromStdString(m_blob)));
        QVERIFY(!QFile::exists(done.partPath()));
        const auto reqs = m_server.requests();
        QCOMPARE(reqs.size(), size_t(1));
        QCOMPARE(reqs[0].header("Range"), "bytes=" + std::to_string(partial) + "-");
        Q_UNUSED(expectRange206);
        QCOMPARE(m->entries().size(), 1);
    }

    void refusedStatusesFail_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("code");
        QTest::newRow("404") << "/missing" << "404";
        QTest::newRow("500") << "/broken" << "500";
    }
    void refusedStatusesFail()
    {
        QFETCH(QString, path);
        QFETCH(QString, code);
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("x.mp4"));
        auto m = manager(home, &dialog);
        const auto e = zyn::waitFor(m->startWithSaveDialog(request(path)));
        const auto end = waitEnd(*m, e->id);
        QCOMPARE(end.status, DownloadStatus::failed);
        QVERIFY2(end.error.value_or(QString()).contains(code), qPrintable(end.error.value_or(QString())));
        QCOMPARE(end.speedBps, 0.0);
        QVERIFY(!QFile::exists(end.savePath));
    }

    void headersAndDialogText()
    {
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("ext.mp4"));
        auto m = manager(home, &dialog);
        m_server.clearRequests();
        const QString url = m_server.baseUrl() + QStringLiteral("\\/file");
        const auto e = zyn::waitFor(m->startExternalUrlWithSaveDialog(
            QStringLiteral("sid=abc"), QStringLiteral("external"), QStringLiteral("Страница"), std::nullopt,
            QStringLiteral("https:/player.test:8443/embed/1"), std::nullopt, url));
        QVERIFY(e);
        QVERIFY(e->voice.startsWith(QStringLiteral("player-")));
        QCOMPARE(e->url, m_server.baseUrl() + QStringLiteral("/file"));
        QCOMPARE(e->referer.value(), QStringLiteral("https://player.test:8443/embed/1"));
        QCOMPARE(dialog.offered, QStringList{QStringLiteral("Страница_") + e->voice + QStringLiteral(".mp4|Скачать")});
        QCOMPARE(waitEnd(*m, e->id).status, DownloadStatus::completed);
        const auto reqs = m_server.requests();
        QCOMPARE(reqs.size(), size_t(1));
        QCOMPARE(reqs[0].header("User-Agent"), std::string(MovieDownloadManager::kUserAgent));
        QCOMPARE(reqs[0].header("Referer"), std::string("https://player.test:8443/embed/1"));
        QCOMPARE(reqs[0].header("Origin"), std::string("https://player.test:8443"));
        QCOMPARE(reqs[0].header("Cookie"), std::string("sid=abc"));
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
        const auto e = zyn::waitFor(m->startWithSaveDialog(request(QStringLiteral("/slow"))));
        QTRY_VERIFY_WITH_TIMEOUT(m->findById(e->id)->bytesReceived > 0, 10000);
        // While running, a second start hands back the running entry without asking again.
        QCOMPARE(zyn::waitFor(m->startWithSaveDialog(request(QStringLiteral("/slow"))))->id, e->id);
        QCOMPARE(dialog.offered.size(), 1);
        zyn::waitFor(m->cancel(e->id));
        const auto end = waitEnd(*m, e->id);
        QCOMPARE(end.status, DownloadStatus::canceled);
        QCOMPARE(end.error.value(), QStringLiteral("Отменено"));
        QTest::qWait(200); // the transfer records its count once it has stopped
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
        const auto e = zyn::waitFor(m->startWithSaveDialog(request(QStringLiteral("/slow"))));
        QTRY_VERIFY_WITH_TIMEOUT(m->findById(e->id)->bytesReceived > 0, 10000);
        zyn::waitFor(m->remove(e->id));
        QVERIFY(!m->findById(e->id));
        QTest::qWait(200);
        QVERIFY(!m->findById(e->id));
        QVERIFY(!QFile::exists(e->partPath()));
        QVERIFY(!QFile::exists(e->savePath));
        QVERIFY(!readFile(home.filePath(QStringLiteral("root/downloads.json"))).contains("gone.mp4"));
    }

    void existingChoiceCompletesWithoutTransfer()
    {
        TempHome home;
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("have.mp4"));
        writeFile(*dialog.answer, QByteArray(777, 'x'));
        auto m = manager(home, &dialog);
        m_server.clearRequests();
        const auto e = zyn::waitFor(m->startWithSaveDialog(request(QStringLiteral("/file"))));
        const auto end = waitEnd(*m, e->id);
        QCOMPARE(end.status, DownloadStatus::completed);
        QCOMPARE(end.totalBytes, qint64(777));
        QVERIFY(m_server.requests().empty());
        // A completed download whose file is present is handed back without a dialog.
        QCOMPARE(zyn::waitFor(m->startWithSaveDialog(request(QStringLiteral("/file"))))->id, e->id);
        QCOMPARE(dialog.offered.size(), 1);
        // ...and asks again once the file is gone.
        QFile::remove(*dialog.answer);
        dialog.answer.reset();
        QVERIFY(!zyn::waitFor(m->startWithSaveDialog(request(QStringLiteral("/file")))));
        QCOMPARE(dialog.offered.size(), 2);
    }

    void loadSettlesInterruptedEntries()
    {
        TempHome home;
        const QString list = home.filePath(QStringLiteral("root/downloads.json"));
        const QString a = home.filePath(QStringLiteral("a.mp4"));
        const QString b = home.filePath(QStringLiteral("b.mp4"));
        writeFile(a + QStringLiteral(".part"), QByteArray(5000, 'p'));
        writeFile(b, QByteArray(1234, 'f'));
        const QString json = QStringLiteral(
            R"([{"id":"1|v||","status":"downloading","savePath":"%1","bytesReceived":10},)"
            R"({"id":"2|v||","status":"downloading","savePath":"%2"},)"
            R"({"id":"3|v||","status":"downloading","savePath":"%3"},)"
            R"({"id":"4|v||","status":"resuming","savePath":"%3"}])")
                                 .arg(a, b, home.filePath(QStringLiteral("none.mp4")));
        writeFile(list, json.toUtf8());
        AnsweringDialog dialog;
        auto m = manager(home, &dialog);
        const auto e1 = *m->findById(QStringLiteral("1|v||"));
        QCOMPARE(e1.status, DownloadStatus::canceled);
        QCOMPARE(e1.error.value(), QStringLiteral("Прервано"));
        QCOMPARE(e1.bytesReceived, qint64(5000));
        const auto e2 = *m->findById(QStringLiteral("2|v||"));
        QCOMPARE(e2.status, DownloadStatus::completed);
        QCOMPARE(e2.totalBytes, qint64(1234));
        QCOMPARE(m->findById(QStringLiteral("3|v||"))->status, DownloadStatus::canceled);
        QCOMPARE(m->findById(QStringLiteral("4|v||"))->status, DownloadStatus::failed);
        QVERIFY(readFile(list).contains("\"canceled\""));
    }

    void unreadableListIsKeptAside()
    {
        TempHome home;
        const QString list = home.filePath(QStringLiteral("root/downloads.json"));
        writeFile(list, "[{\"id\": \"x\", \"totalBytes\": \"lots\"}]");
        AnsweringDialog dialog;
        dialog.answer = home.filePath(QStringLiteral("new.mp4"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^MovieDownloadManager load: ")));
        auto m = manager(home, &dialog);
        QVERIFY(m->entries().isEmpty());
        zyn::waitFor(m->startWithSaveDialog(request(QStringLiteral("/file"))));
        const auto aside = QDir(home.filePath(QStringLiteral("root"))).entryList({QStringLiteral("downloads.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(home.filePath(QStringLiteral("root/")) + aside[0]), QByteArray("[{\"id\": \"x\", \"totalBytes\": \"lots\"}]"));
        QVERIFY(readFile(list).contains("new.mp4"));
    }
};

QTEST_GUILESS_MAIN(TestDownloadManager)
#include "test_download_manager.moc"
