/*
 * Checks HttpClient against two TLS servers run inside the test process: redirects, credential
 * headers, the request guard and hook, status rules, certificates, time-outs and size limits.
 * initTestCase() registers one route per server behaviour, starts both servers and joins their
 * certificates into the CA file that client() hands out. A test then runs a request through wait()
 * when it expects an answer, or through failure() when it expects an HttpError. The servers record
 * what reaches them and are shared by the tests, so a test that counts requests clears the record
 * first.
 */
#include "core/async.h"
#include "data/api/http_client.h"

#include "tls_test_server.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using zyn::HeaderList;
using zyn::HttpClient;
using zyn::HttpError;

namespace {

// Blocks until the task is done and hands back its result; an HttpError passes through to the
// caller, so tests that expect one use failure().
template<typename T> T wait(QCoro::Task<T> &&task)
{
    return zyn::waitFor(std::move(task));
}

// Returns the error the task raised, or nullopt when it succeeded.
std::optional<HttpError> failure(QCoro::Task<zyn::HttpResponse> &&task)
{
    try {
        zyn::waitFor(std::move(task));
    } catch (const HttpError &e) {
        // Other exception types are not caught here and still break the test, so an unexpected
        // kind of failure cannot pass for an HttpError.
        return e;
    }
    return std::nullopt;
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

    TlsTestServer m_server;
    TlsTestServer m_otherPort; // the same host, 127.0.0.1, on another port
    // Shared by the clients from client(), so a connection one test opened may serve the next;
    // tests that need a clean start make their own manager.
    QNetworkAccessManager m_nam;
    QTemporaryDir m_dir;
    // Path of the PEM file with both servers' certificates. It is empty until the end of
    // initTestCase(), so client() is of use only after that.
    QString m_bothCerts;

    HttpClient client(std::chrono::milliseconds connect = 15s, std::chrono::milliseconds receive = 30s)
    {
        HttpClient::Options o;
        // The closing slash matters: relative paths resolve against it, so "ok" becomes
        // "/api-zyn/ok". Without the slash the last segment would be replaced and the result would
        // be "/ok".
        o.baseUrl = m_server.baseUrl() + QStringLiteral("/api-zyn/");
        o.connectTimeout = connect;
        o.receiveTimeout = receive;
        o.trustedCaFile = m_bothCerts;
        return HttpClient(&m_nam, o);
    }

    static HeaderList withCredentials()
    {
        // Two headers that must not cross to another port and one that may, so a test can tell
        // dropping the credentials from dropping every header.
        HeaderList h;
        h.append(std::pair<QByteArray, QByteArray>("Authorization", "secret"));
        h.append(std::pair<QByteArray, QByteArray>("userkey", "key"));
        h.append(std::pair<QByteArray, QByteArray>("X-Plain", "kept"));
        return h;
    }

private Q_SLOTS:
    void initTestCase()
    {
        auto &s = m_server.server();
        s.Get("/api-zyn/ok",
            [](const httplib::Request &, httplib::Response &res) { res.set_content("{\"a\":1}", "application/json"); });
        s.Get("/api-zyn/missing", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content("<html>nope</html>", "text/html");
        });
        s.Get("/api-zyn/broken", [](const httplib::Request &, httplib::Response &res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        s.Get("/api-zyn/slow", [](const httplib::Request &, httplib::Response &res) {
            // Five times the 300 ms receive time-out that receiveTimeOutAndCutBody() sets, so the
            // client gives up well before the answer comes.
            std::this_thread::sleep_for(1500ms);
            res.set_content("late", "text/plain");
        });
        s.Get("/api-zyn/cut", [](const httplib::Request &, httplib::Response &res) {
            // Promises 1000 bytes, sends 10, then closes.
            res.set_content_provider(
                1000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink &sink) {
                    // The provider is asked again at offset 10; returning false there ends the
                    // answer with 990 promised bytes unsent.
                    if (offset > 0)
                        return false;
                    sink.write("0123456789", 10);
                    return true;
                });
        });
        s.Get("/api-zyn/trickle", [](const httplib::Request &, httplib::Response &res) {
            // A byte every 50 ms without end: never silent long enough for the receive time-out.
            res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink &sink) {
                std::this_thread::sleep_for(50ms);
                // The is_writable() check ends the stream once the client has hung up; without a
                // stop the handler would go on for ever.
                return sink.is_writable() && sink.write(" ", 1);
            });
        });
        s.Get("/api-zyn/announced", [](const httplib::Request &, httplib::Response &res) {
            // Announces far more than the cap, then sends it slowly: the announcement alone must stop it.
            res.set_content_provider(size_t(1) << 40, "application/json", [](size_t, size_t, httplib::DataSink &sink) {
                // Ten bytes every 50 ms make 200 bytes a second, so 65536 bytes would take over
                // five minutes. The test's 60 s deadline comes long before that, so a size error
                // can only stem from the announced length.
                std::this_thread::sleep_for(50ms);
                return sink.is_writable() && sink.write("          ", 10);
            });
        });
        s.Get("/api-zyn/unannounced", [](const httplib::Request &, httplib::Response &res) {
            // Chunked encoding carries no total length, so here the client has to count what
            // arrives. One block is exactly the 65536-byte cap of answerLimits(), and the second
            // goes past it.
            res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink &sink) {
                static const std::string block(64 * 1024, ' ');
                return sink.is_writable() && sink.write(block.data(), block.size());
            });
        });
        s.Get("/api-zyn/loop", [](const httplib::Request &, httplib::Response &res) {
            res.status = 302;
            // A relative address: it resolves against "/api-zyn/loop" and so leads back to this
            // same route.
            res.set_header("Location", "loop");
        });
        s.Post("/api-zyn/see-other", [](const httplib::Request &, httplib::Response &res) {
            res.status = 303;
            res.set_header("Location", "/api-zyn/ok");
        });
        s.Get("/api-zyn/hop", [](const httplib::Request &, httplib::Response &res) {
            res.status = 302;
            res.set_header("Location", "/api-zyn/ok");
        });
        // The body differs from that of "/api-zyn/ok", so a test can see from the answer which
        // server gave it.
        m_otherPort.server().Get("/landing",
            [](const httplib::Request &, httplib::Response &res) { res.set_content("{\"b\":2}", "application/json"); });
        m_otherPort.start();
        // The target address is put together when a request comes in, by which time m_otherPort is
        // running and its port is known.
        s.Get("/api-zyn/to-other-port", [this](const httplib::Request &, httplib::Response &res) {
            res.status = 302;
            res.set_header("Location", (m_otherPort.baseUrl() + QStringLiteral("/landing")).toStdString());
        });
        m_server.start();
        m_bothCerts = m_dir.filePath(QStringLiteral("both.pem"));
        QFile both(m_bothCerts);
        QVERIFY(both.open(QIODevice::WriteOnly));
        for (const QString &file : {m_server.certFile(), m_otherPort.certFile()}) {
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            // The added newline keeps the end line of one certificate and the begin line of the
            // next apart, even if a file has no newline at its end.
            both.write(in.readAll() + '\n');
        }
    }

    // Each row asks whether credentials meant for `origin` may be sent to `url`. Scheme and
    // effective port must agree, and the host must be the same or a sub-domain.
    void credentialsMayGo_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("expected");
        QTest::newRow("same") << "https://a.test:8443/x"
                              << "https://a.test:8443/" << true;
        QTest::newRow("sub-domain") << "https://api.a.test:8443/x"
                                    << "https://a.test:8443" << true;
        // A port left out counts as the scheme's default, here 443, so the two addresses are
        // equal; two rows down the same 443 is set against 8443 and refused.
        QTest::newRow("default port both ways") << "https://a.test:443/x"
                                                << "https://a.test" << true;
        QTest::newRow("another port") << "https://a.test:9443/x"
                                      << "https://a.test:8443" << false;
        QTest::newRow("default against written") << "https://a.test/x"
                                                 << "https://a.test:8443" << false;
        QTest::newRow("plain http") << "http://a.test:8443/x"
                                    << "https://a.test:8443" << false;
        QTest::newRow("http to http") << "http://a.test/x"
                                      << "http://a.test:80" << true;
        // The sub-domain rule works in one direction: "api.a.test" may receive what belongs to
        // "a.test", but "test" may not.
        QTest::newRow("parent domain") << "https://test/x"
                                       << "https://a.test" << false;
        // "evila.test" ends in "a.test" as plain text, so this row fails if the suffix is compared
        // without the dot before it.
        QTest::newRow("look-alike") << "https://evila.test/x"
                                    << "https://a.test" << false;
        // Without a scheme QUrl reads the whole text as a path, which leaves no host to compare.
        QTest::newRow("no scheme") << "a.test/x"
                                   << "https://a.test" << false;
    }
    void credentialsMayGo()
    {
        QFETCH(QString, url);
        QFETCH(QString, origin);
        QFETCH(bool, expected);
        QCOMPARE(zyn::credentialsMayGo(QUrl(url), QUrl(origin)), expected);
    }

    // A caller's credential headers stay on the first address's port: send() drops them on a hop to
    // another port of the same host, start() (the network layer copies them) refuses the hop.
    void credentialsStayOnTheirPort()
    {
        auto c = client();
        m_server.clearRequests();
        m_otherPort.clearRequests();
        const auto response = wait(c.send("GET", c.resolve(QStringLiteral("to-other-port")), withCredentials()));
        QCOMPARE(response.body, QByteArray("{\"b\":2}"));
        // The record of the second server shows what really went over the hop; the plain header
        // proves that the others were dropped on purpose and not lost with the whole set.
        auto reached = m_otherPort.requests();
        QCOMPARE(reached.size(), size_t(1));
        QCOMPARE(reached[0].header("X-Plain"), std::string("kept"));
        QVERIFY(!reached[0].hasHeader("Authorization") && !reached[0].hasHeader("userkey"));

        m_otherPort.clearRequests();
        std::unique_ptr<QNetworkReply> reply(
            c.start("GET", c.resolve(QStringLiteral("to-other-port")), withCredentials()));
        QVERIFY(reply);
        // start() returns a running reply instead of a task, so the macro turns the event loop
        // until it finishes. The reason for the refusal is then read from a property of the reply.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 15000);
        QVERIFY2(reply->property("zynRedirectRefused").toString().contains(QStringLiteral("another host or port")),
            qPrintable(reply->property("zynRedirectRefused").toString()));
        QVERIFY(m_otherPort.requests().empty());
    }

    // The guard refuses an address before anything goes to it: the first one and any hop.
    void guardRefusesBeforeAnythingIsSent()
    {
        auto c = client();
        // The guard returns the reason for a refusal, or an empty string to let the address pass.
        // This one refuses "/ok" alone, so "/hop" goes out and its redirect target is stopped.
        c.setRequestGuard([](const QUrl &url) {
            return url.path().endsWith(QStringLiteral("/ok")) ? QStringLiteral("refused here") : QString();
        });
        m_server.clearRequests();
        auto error = failure(c.get(QStringLiteral("ok")));
        QVERIFY(error);
        QVERIFY2(error->message().startsWith(QStringLiteral("refused here: ")), qPrintable(error->message()));
        QVERIFY(m_server.requests().empty());
        // A refused first address gives a null reply, so callers of start() have to check for it
        // before use.
        QVERIFY(!c.start("GET", c.resolve(QStringLiteral("ok")), {}));
        QVERIFY(m_server.requests().empty());

        error = failure(c.get(QStringLiteral("hop")));
        QVERIFY(error);
        QVERIFY2(error->message().startsWith(QStringLiteral("redirect refused here: ")), qPrintable(error->message()));
        std::unique_ptr<QNetworkReply> reply(c.start("GET", c.resolve(QStringLiteral("hop")), {}));
        QVERIFY(reply);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 15000);
        QVERIFY(reply->property("zynRedirectRefused").toString().startsWith(QStringLiteral("refused here: ")));
        const auto reqs = m_server.requests();
        // The record was not cleared after the first half, where nothing was sent. The two entries
        // are the "hop" requests of get() and start(); neither went on to "/ok".
        QCOMPARE(reqs.size(), size_t(2));
        for (const auto &r : reqs)
            QCOMPARE(r.path, std::string("/api-zyn/hop"));
    }

    void resolvesAndRunsTheHook()
    {
        auto c = client();
        QCOMPARE(c.resolve(QStringLiteral("content/?x=1")).toString(),
            m_server.baseUrl() + QStringLiteral("/api-zyn/content/?x=1"));
        // A complete address is left as it is and does not get the base URL in front.
        QCOMPARE(c.resolve(QStringLiteral("https://other.test/p")).toString(), QStringLiteral("https://other.test/p"));
        c.setRequestHook([](QNetworkRequest &r) { r.setRawHeader("X-Hook", "yes"); });
        m_server.clearRequests();
        const auto response = wait(c.get(QStringLiteral("ok"), {{"Accept", "application/json"}}));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("{\"a\":1}"));
        QCOMPARE(response.header("content-type"), QByteArray("application/json"));
        const auto reqs = m_server.requests();
        QCOMPARE(reqs.size(), size_t(1));
        // The hook's header and the caller's own both arrive, so the hook adds to the request
        // without replacing its headers.
        QCOMPARE(reqs[0].header("X-Hook"), std::string("yes"));
        QCOMPARE(reqs[0].header("Accept"), std::string("application/json"));
    }

    void statusRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("below500Accepted");
        QTest::addColumn<int>("errorStatus"); // -1: no error
        QTest::newRow("404 refused by default") << "missing" << false << 404;
        QTest::newRow("404 accepted below 500") << "missing" << true << -1;
        QTest::newRow("500 refused even below 500") << "broken" << true << 500;
    }
    void statusRules()
    {
        QFETCH(QString, path);
        QFETCH(bool, below500Accepted);
        QFETCH(int, errorStatus);
        auto c = client();
        // Left empty, the filter stands for the client's default rule, under which the first row's
        // 404 is an error.
        HttpClient::StatusFilter accept;
        if (below500Accepted)
            accept = [](int s) { return s < 500; };
        const auto error = failure(c.get(path, {}, accept));
        if (errorStatus < 0) {
            QVERIFY(!error);
        } else {
            QVERIFY(error);
            QCOMPARE(error->status(), errorStatus);
            QVERIFY(!error->body().isEmpty()); // the reply travels with the error
        }
    }

    void untrustedCertificateIsRefused()
    {
        HttpClient::Options o;
        o.baseUrl = m_server.baseUrl() + QStringLiteral("/api-zyn/");
        QNetworkAccessManager fresh; // no connection left open by the trusting clients
        HttpClient c(&fresh, o); // system trust store only
        const auto error = failure(c.get(QStringLiteral("ok")));
        QVERIFY(error);
        // Status 0 means that no HTTP answer was received: the handshake failed before a request
        // could be sent.
        QCOMPARE(error->status(), 0);
        QCOMPARE(error->networkError(), QNetworkReply::SslHandshakeFailedError);
    }

    void connectTimeOut()
    {
        // Accepts the connection and never answers the TLS handshake.
        QTcpServer silent;
        // No port is named, so the system picks a free one. The TCP connection itself succeeds,
        // which means that the connect time-out has to cover the TLS handshake too.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        HttpClient::Options o;
        o.baseUrl = QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort());
        o.connectTimeout = 300ms;
        HttpClient c(&m_nam, o);
        const auto error = failure(c.get(QStringLiteral("x")));
        QVERIFY(error);
        QCOMPARE(error->networkError(), QNetworkReply::TimeoutError);
        QVERIFY(error->message().contains(QStringLiteral("connect time-out")));
    }

    void receiveTimeOutAndCutBody_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("silent after the request") << "slow";
        QTest::newRow("body ends early") << "cut";
    }
    void receiveTimeOutAndCutBody()
    {
        QFETCH(QString, path);
        // The 300 ms limit is for "slow", which stays silent for 1500 ms; the long connect limit
        // keeps a slow handshake from ending the test early.
        auto c = client(15s, 300ms);
        const auto error = failure(c.get(path));
        QVERIFY(error);
        // Asks for some network error and not a certain one, as the two rows fail for different
        // reasons.
        QVERIFY(error->networkError() != QNetworkReply::NoError);
    }
    // Limits that hold however the server behaves; each case fails with its own error. The trickle's
    // deadline is far below the receive time-out so only the deadline can end it.
    void answerLimits_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("networkError");
        QTest::addColumn<int>("deadlineMs");
        QTest::newRow("endless trickle") << "trickle"
                                         << "no complete answer within 1000 ms" << int(QNetworkReply::TimeoutError)
                                         << 1000;
        QTest::newRow("announced past the cap")
            << "announced"
            << "the answer is larger than 65536 bytes" << int(QNetworkReply::UnknownContentError) << 60000;
        QTest::newRow("streamed past the cap")
            << "unannounced"
            << "the answer is larger than 65536 bytes" << int(QNetworkReply::UnknownContentError) << 60000;
        QTest::newRow("redirect loop") << "loop"
                                       << "too many redirects" << int(QNetworkReply::TooManyRedirectsError) << 60000;
    }
    void answerLimits()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(int, networkError);
        QFETCH(int, deadlineMs);
        HttpClient::Options o;
        o.baseUrl = m_server.baseUrl() + QStringLiteral("/api-zyn/");
        o.receiveTimeout = 30s;
        o.deadline = std::chrono::milliseconds(deadlineMs);
        // 64 * 1024 is the 65536 that the expected messages name; change one and the other must
        // follow.
        o.maxBodyBytes = 64 * 1024;
        o.maxRedirects = 3;
        // The certificate of the one server is enough, since no case here leads to the other port.
        o.trustedCaFile = m_server.certFile();
        QNetworkAccessManager fresh; // a cut connection is not reused
        HttpClient c(&fresh, o);
        m_server.clearRequests();
        const auto error = failure(c.get(path));
        QVERIFY(error);
        QVERIFY2(error->message().startsWith(message), qPrintable(error->message()));
        QCOMPARE(int(error->networkError()), networkError);
        // The first request and three allowed redirects make four; the fourth answer is a redirect
        // too and raises the error without a fifth request.
        if (path == u"loop")
            QCOMPARE(m_server.requests().size(), size_t(4));
    }

    // A 303 after a POST continues as a GET without the body, as browsers do.
    void seeOtherContinuesAsGet()
    {
        auto c = client();
        m_server.clearRequests();
        const auto response
            = wait(c.send("POST", c.resolve(QStringLiteral("see-other")), {{"Content-Type", "text/plain"}}, "text"));
        // This is the body of "/api-zyn/ok", so the redirect was followed to its end.
        QCOMPARE(response.body, QByteArray("{\"a\":1}"));
        const auto reqs = m_server.requests();
        QCOMPARE(reqs.size(), size_t(2));
        // Entry 0 is the POST and entry 1 the request after the 303. Content-Type has to go along
        // with the body, since it would describe content that is no longer sent.
        QCOMPARE(reqs[1].method, std::string("GET"));
        QVERIFY(reqs[1].body.empty());
        QVERIFY(!reqs[1].hasHeader("Content-Type"));
    }
};

// The client needs an event loop but no window, so the tests also run on a machine without a
// display.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "test_http_client.moc"
