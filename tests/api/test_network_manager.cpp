// The account API client: the account flows over real HTTPS against the stand-in service, and the
// lenient reading rules against a recording server that answers what each case needs.

#include "core/async.h"
#include "data/api/network_manager.h"
#include "data/prefs/device_id.h"

#include "demo_env.h"
#include "peak_memory.h"
#include "tls_test_server.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <mutex>

using namespace zyn;

namespace {

const QString kPremium = QStringLiteral("premiumdemo2024key");
const QString kRegular = QStringLiteral("regulardemo2024key");

// Fills in the id alone, because the ids are what the tests look for in the add= and del= targets;
// the other fields keep their defaults.
NotificationDto notification(const QString &id)
{
    NotificationDto n;
    n.id = id;
    return n;
}

// Reduces a list to its ids so that a test can check membership with contains() and stay
// independent of the order the service returns.
QStringList ids(const QList<NotificationDto> &list)
{
    QStringList out;
    for (const auto &n : list)
        out << n.id;
    return out;
}

} // namespace

// Uses two servers: m_demo keeps real account state for whole flows, while m_rec gives one
// prepared answer to whatever it is asked, which suits malformed bodies and odd statuses.
class TestNetworkManager : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_nam;
    DemoEnv m_demo;
    TlsTestServer m_rec;
    // Guards m_status and m_body: the handler reads them on the HTTP server's threads while the
    // tests write them from the test thread.
    std::mutex m_mutex;
    int m_status = 200;
    std::string m_body;

    // Must be called before the request it is meant for. The answer stays in force until the next
    // call, since init() does not put it back to 200 and an empty body.
    void answer(int status, std::string body)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = std::move(body);
    }
    NetworkManager recording()
    {
        AppConfig c = m_demo.config;
        c.serviceHost = m_rec.host();
        c.trustedCaFile = m_rec.certFile();
        return NetworkManager(&m_nam, c);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // An empty text means that the server started. A failure here makes Qt Test skip the test
        // functions, so they never run against a missing service.
        const QString error = m_demo.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // One handler answers both methods on every path, so a test sets only the status and the
        // body. The lock is held until the body has been copied into the response.
        const auto handler = [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(m_mutex);
            res.status = m_status;
            res.set_content(m_body, "application/json");
        };
        // The routes are registered before start(), so no request can arrive while the handler is
        // still missing.
        m_rec.server().Get(".*", handler);
        m_rec.server().Post(".*", handler);
        m_rec.start();
    }

    // Qt Test calls this before each test function and again before each data row. Clearing the
    // recorded requests is what lets tests use fixed positions such as sent.at(0) or compare a
    // complete list of targets.
    void init()
    {
        m_demo.service->resetState();
        m_demo.service->clearRequests();
        m_rec.clearRequests();
    }

    void parseSuccess_data()
    {
        // In the failure rows a null message stands for "an empty text is expected". In the
        // success rows the message is not compared, because success yields no text at all, even
        // when the body has a status_message.
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("true") << QStringLiteral("{\"success\":true}") << true << QString();
        QTest::newRow("true with message")
            << QStringLiteral("{\"success\":true,\"status_message\":\"x\"}") << true << QString();
        QTest::newRow("false with message")
            << QStringLiteral("{\"success\":false,\"status_message\":\"Нет\"}") << false << QStringLiteral("Нет");
        QTest::newRow("false, no message") << QStringLiteral("{\"success\":false}") << false << QString();
        QTest::newRow("null message") << QStringLiteral("{\"success\":false,\"status_message\":null}") << false
                                      << QString();
        // Only the JSON boolean true counts as success: the text "true" here and the number 1 in
        // the next row are both failures.
        QTest::newRow("text true") << QStringLiteral("{\"success\":\"true\",\"status_message\":\"m\"}") << false
                                   << QStringLiteral("m");
        QTest::newRow("number 1") << QStringLiteral("{\"success\":1}") << false << QString();
        // A missing success field is a failure too, and a message that is not text is converted,
        // so 42 arrives as "42".
        QTest::newRow("numeric message") << QStringLiteral("{\"status_message\":42}") << false << QStringLiteral("42");
        QTest::newRow("empty body") << QString() << false << QString();
        // The top level has to be an object; the success flag inside the list's element is not
        // looked at.
        QTest::newRow("list") << QStringLiteral("[{\"success\":true}]") << false << QString();
        QTest::newRow("bare word") << QStringLiteral("ok") << false << QString();
    }
    void parseSuccess()
    {
        QFETCH(QString, body);
        QFETCH(bool, success);
        QFETCH(QString, message);
        const auto result = NetworkManager::_parseSuccess(body);
        // The result is inverted: an empty optional means success, and a value carries the refusal
        // text.
        QCOMPARE(!result.has_value(), success);
        if (result) {
            // QString treats null and empty as equal, so the comparison below could not notice a
            // null text; the failure text must be non-null even when it is empty.
            QVERIFY(!result->isNull());
            QCOMPARE(*result, message.isNull() ? QStringLiteral("") : message);
        }
    }

    void accountAndDevices()
    {
        NetworkManager nm(&m_nam, m_demo.config);
        const auto user = zyn::waitFor(nm.getUserDto(kPremium));
        QVERIFY(user);
        QCOMPARE(user->name, QStringLiteral("Анна Премиум"));
        QCOMPARE(user->group, qint64(2));
        QCOMPARE(user->userKey, kPremium);
        QVERIFY(!zyn::waitFor(nm.getUserDto(QStringLiteral("nosuchkey"))));

        // The order matters: the device is added, then removed, so the second removal below has
        // nothing left to remove and draws the refusal.
        QCOMPARE(zyn::waitFor(nm.addDevice(kPremium)), std::nullopt);
        QCOMPARE(zyn::waitFor(nm.removeDevice(kPremium)), std::nullopt);
        // The service's own refusal reaches the caller as its text.
        const auto again = zyn::waitFor(nm.removeDevice(kPremium));
        QCOMPARE(again, std::optional<QString>(QStringLiteral("Устройство не найдено")));
        const auto unknown = zyn::waitFor(nm.addDevice(QStringLiteral("nosuchkey")));
        QVERIFY(unknown);
        QVERIFY2(unknown->startsWith(QStringLiteral("Неверный ключ")), qPrintable(*unknown));

        const auto sent = m_demo.requestsTo("service");
        // Positions 0 and 1 are the two user lookups, so 2 is the first addDevice. The add
        // parameter has no value; the device is described by the headers checked below.
        QCOMPARE(sent.at(2).target, std::string("/api-zyn/user/devices/?add"));
        // Covers the refused calls as well. For userkey only the presence is checked, because its
        // value changes between kPremium and "nosuchkey".
        for (const auto &r : sent) {
            QCOMPARE(QString::fromStdString(r.header("Authorization")), m_demo.config.contentApiToken);
            QVERIFY(r.hasHeader("userkey"));
            QCOMPARE(QString::fromStdString(r.header("Device-Id")), DeviceId::getId());
            QCOMPARE(QString::fromStdString(r.header("Device-Name")), DeviceId::getName());
        }
    }

    void subscriptions()
    {
        NetworkManager nm(&m_nam, m_demo.config);
        // The whole list goes out as one request with its ids joined by commas, as the first
        // expected target below shows.
        zyn::waitFor(nm.uploadListNotification(kRegular,
            {notification(QStringLiteral("1012")), notification(QStringLiteral("1057")),
                notification(QStringLiteral("1103"))}));
        zyn::waitFor(nm.addNotification(kRegular, notification(QStringLiteral("1200"))));
        zyn::waitFor(nm.removeNotification(kRegular, notification(QStringLiteral("1057"))));
        // Starting from 1012, 1057 and 1103, adding 1200 and removing 1057 has to leave 1012, 1103
        // and 1200.
        const QStringList after = ids(zyn::waitFor(nm.getListNotification(kRegular)));
        for (const QString &id : {QStringLiteral("1012"), QStringLiteral("1103"), QStringLiteral("1200")})
            QVERIFY2(after.contains(id), qPrintable(after.join(u',')));
        QVERIFY(!after.contains(QStringLiteral("1057")));

        // Keeps only the POST requests, so the list read above does not appear among the three
        // writes, whose order is also checked.
        std::vector<std::string> targets;
        for (const auto &r : m_demo.requestsTo("service"))
            if (r.method == "POST")
                targets.push_back(r.target);
        QCOMPARE(targets,
            (std::vector<std::string> {
                "/api-zyn/notif/?add=1012,1057,1103", "/api-zyn/notif/?add=1200", "/api-zyn/notif/?del=1057"}));
    }

    void requestsAndCommentsInCyrillic()
    {
        NetworkManager nm(&m_nam, m_demo.config);
        const QString order = QStringLiteral("Добавьте «Сталкер» 1979");
        QCOMPARE(zyn::waitFor(nm.addRequest(order, kRegular)), std::nullopt);
        const QList<RequestDto> orders = zyn::waitFor(nm.getRequests(kRegular));
        QVERIFY(!orders.isEmpty());
        // Relies on the service returning the newest order at the end of the list.
        QCOMPARE(orders.last().text, order);
        // A text made only of spaces is refused with a message instead of being reported as
        // accepted.
        QCOMPARE(zyn::waitFor(nm.addRequest(QStringLiteral("  "), kRegular)),
            std::optional<QString>(QStringLiteral("Текст запроса пуст")));

        // Takes an id from the catalogue so that the comment belongs to a title the service really
        // has.
        const QString movieId = QString::number(m_demo.service->catalogue().titles.front().id);
        const QString comment = QStringLiteral("Отличный фильм, смотрите все");
        QCOMPARE(zyn::waitFor(nm.addComment(movieId, comment, kPremium)), std::nullopt);
        QCOMPARE(zyn::waitFor(nm.addComment(movieId, comment, std::nullopt)),
            std::optional<QString>(QStringLiteral("Войдите, чтобы оставить комментарий")));
        const QList<CommentDto> comments = zyn::waitFor(nm.getComments(movieId));
        QVERIFY(!comments.isEmpty());
        QCOMPARE(comments.last().text, comment);
        // The author's name was never passed in; it comes from the account behind kPremium.
        QCOMPARE(comments.last().autor, QStringLiteral("Анна Премиум"));
        QCOMPARE(comments.last().movieId, movieId);

        const auto sent = m_demo.requestsTo("service");
        // The first request is the first addRequest. Its text travels as percent-encoded UTF-8: «
        // becomes %C2%AB, and a space becomes %20, not a plus sign.
        const auto &post = sent.at(0);
        QCOMPARE(post.target,
            std::string("/api-zyn/orders/?add=%D0%94%D0%BE%D0%B1%D0%B0%D0%B2%D1%8C%D1%82%D0%B5%20"
                        "%C2%AB%D0%A1%D1%82%D0%B0%D0%BB%D0%BA%D0%B5%D1%80%C2%BB%201979"));
        // The data is all in the target, so the POST has an empty body and must still state its
        // length as zero.
        QCOMPARE(post.header("Content-Length"), std::string("0"));
        // Comments are read with the token alone.
        const auto &read = sent.back();
        QCOMPARE(read.target, "/api-zyn/comments/" + movieId.toStdString() + "/");
        QVERIFY(read.hasHeader("Authorization"));
        for (const char *name : {"userkey", "Device-Id", "Device-Name"})
            QVERIFY(!read.hasHeader(name));
    }

    // The marker text decides whether a list is decoded at all; elements are read one by one.
    void listReplies_data()
    {
        // Selects the client method in listReplies(); a value other than "comments" or "requests"
        // falls through to the notification list.
        QTest::addColumn<QString>("list"); // "comments", "requests", "notif"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("count");
        QTest::newRow("comments, no marker") << "comments" << 200 << "[]" << 0;
        // The number 7 is skipped without losing the good element next to it, hence a count of 1.
        QTest::newRow("comments, one good, one number") << "comments" << 200 << R"([{"text":"a","autor":"b"},7])" << 1;
        QTest::newRow("comments, object body") << "comments" << 200 << R"({"text":"a"})" << 0;
        // The body would decode to one comment, so the zero shows that the status alone rejects
        // it; the 401 row does the same for requests.
        QTest::newRow("comments, 500") << "comments" << 500 << R"([{"text":"a"}])" << 0;
        QTest::newRow("requests, 401") << "requests" << 401 << R"([{"text":"a"}])" << 0;
        QTest::newRow("requests, two") << "requests" << 200 << R"([{"text":"a"},{"text":"b"}])" << 2;
        // Skipping bad elements works only inside valid JSON: a cut-off document gives nothing,
        // even though its first element is complete.
        QTest::newRow("requests, broken JSON") << "requests" << 200 << R"([{"text":"a"},)" << 0;
        QTest::newRow("notif, null list") << "notif" << 200 << R"({"id":1,"notif_list":null})" << 0;
        QTest::newRow("notif, missing list") << "notif" << 200 << R"({"id":1})" << 0;
        QTest::newRow("notif, object and number") << "notif" << 200 << R"({"notif_list":[{"id":"5"},3]})" << 1;
        // Differs from the row above by having no id anywhere in the body, and so the list is not
        // decoded.
        QTest::newRow("notif, no marker") << "notif" << 200 << R"({"notif_list":[{"title":"x"}]})" << 0;
        QTest::newRow("notif, list body") << "notif" << 200 << R"([{"id":"5"}])" << 0;
    }
    void listReplies()
    {
        QFETCH(QString, list);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, count);
        answer(status, body.toStdString());
        NetworkManager nm = recording();
        // No row expects -1, so a count that was never assigned cannot pass.
        qsizetype got = -1;
        if (list == u"comments")
            got = zyn::waitFor(nm.getComments(QStringLiteral("9"))).size();
        else if (list == u"requests")
            got = zyn::waitFor(nm.getRequests(kRegular)).size();
        else
            got = zyn::waitFor(nm.getListNotification(kRegular)).size();
        QCOMPARE(got, qsizetype(count));
    }

    // Nothing is raised: no listener at all reads as an empty body everywhere.
    void noConnectionGivesEmptyResults()
    {
        AppConfig c = m_demo.config;
        // A loopback port where no listener is expected, so the connection is refused at once
        // instead of waiting for a timeout.
        c.serviceHost = QStringLiteral("127.0.0.1:1");
        NetworkManager nm(&m_nam, c);
        QVERIFY(!zyn::waitFor(nm.getUserDto(kPremium)));
        // Holds an empty text, not an empty optional: the caller can tell that the call failed but
        // gets no message. This matches the "empty body" row of parseSuccess.
        QCOMPARE(zyn::waitFor(nm.addDevice(kPremium)), std::optional<QString>(QString()));
        QCOMPARE(zyn::waitFor(nm.addComment(QStringLiteral("1"), QStringLiteral("abc"), kPremium)),
            std::optional<QString>(QString()));
        QVERIFY(zyn::waitFor(nm.getComments(QStringLiteral("1"))).isEmpty());
        // Returns nothing to compare; the check is that the wait ends without an exception.
        zyn::waitFor(nm.addNotification(kPremium, notification(QStringLiteral("1"))));
    }
    // The credentials travel as the client's own headers here: a redirect to another host must
    // still lose every one of them, and an answer far past the cap reads as a failure.
    void redirectToAnotherHostLosesTheCredentials()
    {
        zyn::demo::FaultRule hop = serviceFault("/api-zyn/user/", 0, 0, 1);
        hop.redirectTo = m_demo.service->hosts().base(zyn::demo::Role::MainSite) + "/t/data/1002.json";
        m_demo.service->addFault(hop);
        NetworkManager nm(&m_nam, m_demo.config);
        QVERIFY(!zyn::waitFor(nm.getUserDto(kPremium)));
        const auto outside = m_demo.requestsTo("main-site");
        // Proves that the redirect was followed. Without it the header checks below would have no
        // request to look at.
        QCOMPARE(outside.size(), size_t(1));
        for (const char *name : {"Authorization", "userkey", "Device-Id", "Device-Name"})
            QVERIFY2(!outside.front().hasHeader(name), name);
    }

    void hugeAnswerStopsAtTheCap()
    {
        zyn::demo::FaultRule huge = serviceFault("/api-zyn/orders/", 0, 0, 1);
        // 256 MiB is four times the growth allowed below, so a client that buffered the entire
        // body would exceed the limit.
        huge.bodyBytes = 256LL * 1024 * 1024;
        m_demo.service->addFault(huge);
        QNetworkAccessManager nam; // the cut connection is not reused
        NetworkManager nm(&nam, m_demo.config);
        // The peak is reset and the baseline taken just before the request, so memory used by
        // earlier tests does not count as growth.
        peak_memory::resetPeak();
        const qint64 baseline = peak_memory::statusField("VmRSS");
        QVERIFY(zyn::waitFor(nm.getRequests(kRegular)).isEmpty());
        const qint64 growth = peak_memory::growthSince(baseline);
        QVERIFY2(growth < 64LL * 1024 * 1024, qPrintable(QStringLiteral("peak grew by %1 bytes").arg(growth)));
    }

    // Identifiers are one path segment; the ids of a subscription list stay apart by their commas.
    void identifiersStayInTheirPlace()
    {
        NetworkManager nm(&m_nam, m_demo.config);
        // The slashes, the question mark and the hash must be escaped, or the id would change the
        // path or start a query. The dots stay as they are, but without bare slashes they are only
        // part of one segment.
        zyn::waitFor(nm.getComments(QStringLiteral("1/../user?x#y")));
        zyn::waitFor(nm.addComment(QStringLiteral("7/x?"), QStringLiteral("a b"), kRegular));
        zyn::waitFor(nm.uploadListNotification(
            kRegular, {notification(QStringLiteral("1&del=2")), notification(QStringLiteral("3#"))}));
        std::vector<std::string> targets;
        for (const auto &r : m_demo.requestsTo("service"))
            targets.push_back(r.target);
        // The id "1&del=2" becomes 1%26del%3D2 and cannot add a second parameter, while the comma
        // between the two ids stays bare as the separator.
        QCOMPARE(targets,
            (std::vector<std::string> {"/api-zyn/comments/1%2F..%2Fuser%3Fx%23y/",
                "/api-zyn/comments/7%2Fx%3F/?add=a%20b", "/api-zyn/notif/?add=1%26del%3D2,3%23"}));
    }
};

// Creates an application object without a GUI, enough for the event loop that the network classes
// need. The .moc include below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestNetworkManager)
#include "test_network_manager.moc"
