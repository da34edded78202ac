// The stand-in service seen from a client: real HTTPS on loopback with its generated certificate.

#include "demo_service.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <set>

using zyn::demo::DemoService;
using zyn::demo::Role;

namespace {

struct Answer
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QList<QNetworkReply::RawHeaderPair> headers;

    [[nodiscard]] QByteArray header(const QByteArray &name) const
    {
        for (const auto &[k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
    [[nodiscard]] nlohmann::json json() const { return nlohmann::json::parse(body.toStdString(), nullptr, false); }
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

QString bearer()
{
    return QStringLiteral("Bearer ") + QString::fromLatin1(zyn::demo::kDefaultContentApiToken);
}

QString text(const nlohmann::json &v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return v.is_null() ? QString() : QString::fromStdString(v.dump());
}

double number(const nlohmann::json &v)
{
    return v.is_number() ? v.get<double>() : text(v).toDouble();
}

// "16+" or 16 → 16.
int leadingInt(const nlohmann::json &v)
{
    const auto m = QRegularExpression(QStringLiteral("^\\d+")).match(text(v));
    return m.hasMatch() ? m.captured().toInt() : -1;
}

} // namespace

class TestDemoService : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DemoService> m_service;
    QNetworkAccessManager m_net;
    QSslConfiguration m_ssl;

    QString url(Role role, const QString &pathAndQuery) const
    {
        return QString::fromStdString(m_service->hosts().base(role)) + pathAndQuery;
    }

    Answer request(const QString &address, const Headers &headers = {}, const QByteArray &verb = "GET",
        const QByteArray &body = {}, const QSslConfiguration *ssl = nullptr)
    {
        QNetworkRequest req {QUrl(address)};
        req.setSslConfiguration(ssl ? *ssl : m_ssl);
        for (const auto &[k, v] : headers)
            req.setRawHeader(k, v);
        // Another TLS configuration gets its own manager: a manager reuses its open connections.
        QNetworkAccessManager other;
        QNetworkAccessManager &net = ssl ? other : m_net;
        QNetworkReply *reply = verb == "GET" ? net.get(req) : net.sendCustomRequest(req, verb, body);
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(20000);
        loop.exec();
        Answer a;
        if (!reply->isFinished()) {
            reply->abort();
            a.error = QNetworkReply::TimeoutError;
        } else {
            a.error = reply->error();
        }
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.headers = reply->rawHeaderPairs();
        reply->deleteLater();
        return a;
    }

    Answer content(const QString &query, const QByteArray &category)
    {
        return request(url(Role::Service, QStringLiteral("/api-zyn/content/") + query),
            {{"Authorization", bearer().toLatin1()}, {"Category", category}});
    }

    // Every page of a listing, following "next_page"; fails the test on a broken page.
    std::vector<nlohmann::json> allPages(const QString &query, const QByteArray &category)
    {
        std::vector<nlohmann::json> items;
        Answer a = content(query, category);
        for (int page = 0; page < 50; ++page) {
            if (a.status != 200)
                return items;
            const auto j = a.json();
            for (const auto &item : j["items"])
                items.push_back(item);
            if (!j.contains("next_page") || j["next_page"].is_null())
                break;
            QString next = text(j["next_page"]);
            if (!query.isEmpty())
                next += QLatin1Char('&') + query.mid(1);
            a = request(next, {{"Authorization", bearer().toLatin1()}, {"Category", category}});
        }
        return items;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        zyn::demo::Options o;
        o.certDir = (m_dir.path() + QStringLiteral("/certs")).toStdString();
        m_service = std::make_unique<DemoService>(o);
        std::string error;
        QVERIFY2(m_service->start(&error), error.c_str());
        QVERIFY(m_service->port() > 0);
        m_ssl = QSslConfiguration::defaultConfiguration();
        const auto ca = QSslCertificate::fromPath(QString::fromStdString(m_service->caCertPath()));
        QCOMPARE(ca.size(), 1);
        m_ssl.addCaCertificates(ca);
    }

    void servesTlsOnlyToClientsThatTrustItsCertificate()
    {
        // Every component's own address is named in the certificate.
        for (Role role : zyn::demo::allRoles()) {
            const Answer a = request(url(role, QStringLiteral("/no-such-page")));
            QCOMPARE(a.status, 404);
        }
        const QSslConfiguration plain = QSslConfiguration::defaultConfiguration();
        const Answer untrusted = request(url(Role::Service, QStringLiteral("/faq")), {}, "GET", {}, &plain);
        QCOMPARE(untrusted.error, QNetworkReply::SslHandshakeFailedError);

        // The written client configuration points at this instance.
        const QString config = m_dir.path() + QStringLiteral("/client.json");
        std::string error;
        QVERIFY(m_service->writeClientConfig(config.toStdString(), &error));
        QFile f(config);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto j = nlohmann::json::parse(f.readAll().toStdString());
        QCOMPARE(text(j["serviceHost"]), QStringLiteral("127.0.0.1:%1").arg(m_service->port()));
        QCOMPARE(text(j["trustedCaFile"]), QString::fromStdString(m_service->caCertPath()));
        const Answer hls = request(text(j["hlsJsUrl"]));
        QCOMPARE(hls.status, 200);
        QVERIFY(hls.body.contains("Hls"));
    }

    void cataloguePagesFollowNextPage()
    {
        const Answer first = content({}, "movies");
        QCOMPARE(first.status, 200);
        const auto page1 = first.json();
        QCOMPARE(page1["items"].size(), size_t(20));
        const QString next = text(page1["next_page"]);
        QVERIFY2(next.startsWith(QStringLiteral("https:")), qPrintable(next));

        const Answer second = request(next, {{"Authorization", bearer().toLatin1()}, {"Category", "movies"}});
        QCOMPARE(second.status, 200);
        std::set<QString> ids;
        for (const auto &item : page1["items"])
            ids.insert(text(item["id"]));
        // A named copy: a loop over a member of the temporary would read freed memory.
        const auto secondPage = second.json();
        for (const auto &item : secondPage["items"])
            QVERIFY2(ids.insert(text(item["id"])).second, "the second page repeats a title");

        // Walking every page gives each title of the section once.
        const auto all = allPages({}, "movies");
        std::set<QString> allIds;
        for (const auto &item : all)
            allIds.insert(text(item["id"]));
        size_t movies = 0;
        for (const auto &t : m_service->catalogue().titles)
            movies += t.category == 1;
        QCOMPARE(allIds.size(), all.size());
        QCOMPARE(all.size(), movies);
        QVERIFY(movies > 20);
    }

    void filtersNarrowTheCatalogue_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::function<bool(const nlohmann::json &)>>("holds");
        QTest::newRow("year range") << QStringLiteral("?year=2015&toyear=2018")
                                    << std::function<bool(const nlohmann::json &)>([](const nlohmann::json &i) {
                                           const double y = number(i["year"]);
                                           return y >= 2015 && y <= 2018;
                                       });
        QTest::newRow("minimum year") << QStringLiteral("?exclude_year=2020")
                                      << std::function<bool(const nlohmann::json &)>(
                                             [](const nlohmann::json &i) { return number(i["year"]) >= 2020; });
        QTest::newRow("minimum rating") << QStringLiteral("?exclude_rating=7.5")
                                        << std::function<bool(const nlohmann::json &)>([](const nlohmann::json &i) {
                                               return number(i["overl_rating"]) >= 7.5;
                                           });
        QTest::newRow("genres") << QStringLiteral(
            "?genre=%D0%94%D1%80%D0%B0%D0%BC%D0%B0,%D0%A3%D0%B6%D0%B0%D1%81%D1%8B")
                                << std::function<bool(const nlohmann::json &)>([](const nlohmann::json &i) {
                                       const QString g = text(i["genres"]);
                                       return g.contains(QStringLiteral("Драма"))
                                           || g.contains(QStringLiteral("Ужасы"));
                                   });
        QTest::newRow("country") << QStringLiteral("?country=%D0%A0%D0%BE%D1%81%D1%81%D0%B8%D1%8F")
                                 << std::function<bool(const nlohmann::json &)>([](const nlohmann::json &i) {
                                        return text(i["country"]).contains(QStringLiteral("Россия"));
                                    });
        QTest::newRow("no telesync") << QStringLiteral(
            "?exclude_quality=TS") << std::function<bool(const nlohmann::json &)>([](const nlohmann::json &i) {
            const auto q = i.contains("collapse_quality") ? i["collapse_quality"] : i["collapseQuality"];
            return text(q) != QStringLiteral("TS");
        });
        QTest::newRow("search") << QStringLiteral("?search=%D0%B3%D0%B0%D0%B2%D0%B0%D0%BD%D1%8C")
                                << std::function<bool(const nlohmann::json &)>([](const nlohmann::json &i) {
                                       return text(i["title"]).contains(QStringLiteral("гавань"), Qt::CaseInsensitive);
                                   });
        QTest::newRow("no adult titles") << QStringLiteral("?age=true")
                                         << std::function<bool(const nlohmann::json &)>(
                                                [](const nlohmann::json &i) { return leadingInt(i["age"]) < 18; });
    }

    void filtersNarrowTheCatalogue()
    {
        QFETCH(QString, query);
        QFETCH(std::function<bool(const nlohmann::json &)>, holds);
        const auto everything = allPages({}, "all");
        const auto filtered = allPages(query, "all");
        QVERIFY(!filtered.empty());
        QVERIFY(filtered.size() < everything.size());
        for (const auto &item : filtered)
            QVERIFY2(holds(item), item.dump().c_str());
        // And nothing that satisfies the filter was left out.
        QCOMPARE(size_t(std::count_if(everything.begin(), everything.end(), holds)), filtered.size());
    }

    void tokensAndUserKeysAreChecked()
    {
        const QString user = url(Role::Service, QStringLiteral("/api-zyn/user/"));
        const QByteArray token = zyn::demo::kDefaultContentApiToken;
        const QByteArray premium = "premiumdemo2024key";
        QCOMPARE(content({}, "all").status, 200);
        QCOMPARE(request(url(Role::Service, QStringLiteral("/api-zyn/content/")),
                     {{"Authorization", "Bearer wrongwrongwrongwrongwrong"}, {"Category", "all"}})
                     .status,
            401);
        QCOMPARE(request(url(Role::Service, QStringLiteral("/api-zyn/content/")),
                     {{"Authorization", bearer().toLatin1()}, {"Category", "all"}, {"userkey", "nobody"}})
                     .status,
            401);
        // The account API wants the token bare.
        QCOMPARE(request(user, {{"Authorization", bearer().toLatin1()}, {"userkey", premium}}).status, 401);
        const Answer me = request(user, {{"Authorization", token}, {"userkey", premium}});
        QCOMPARE(me.status, 200);
        QCOMPARE(text(me.json()["name"]), QStringLiteral("Анна Премиум"));

        // What the client sent is on record, by host.
        const auto log = m_service->requests();
        const auto last
            = std::find_if(log.rbegin(), log.rend(), [](const auto &r) { return r.path == "/api-zyn/user/"; });
        QVERIFY(last != log.rend());
        QCOMPARE(last->host, std::string("service"));
        QCOMPARE(last->header("USERKEY"), std::string(premium.constData()));
    }

    void rangeRequestsAreAnsweredPartially()
    {
        const Answer part
            = request(url(Role::Downloads, QStringLiteral("/files/blob?size=100000")), {{"Range", "bytes=1000-1999"}});
        QCOMPARE(part.status, 206);
        QCOMPARE(part.header("Content-Range"), QByteArray("bytes 1000-1999/100000"));
        QCOMPARE(part.body.size(), 1000);
        for (int i = 0; i < part.body.size(); ++i)
            QCOMPARE(uint8_t(part.body[i]), zyn::demo::blobByte(uint64_t(1000 + i)));

        const Answer tail
            = request(url(Role::Downloads, QStringLiteral("/files/sample.mp4")), {{"Range", "bytes=100-"}});
        const Answer whole = request(url(Role::Downloads, QStringLiteral("/files/sample.mp4")));
        QCOMPARE(whole.status, 200);
        QCOMPARE(tail.status, 206);
        QCOMPARE(tail.body, whole.body.mid(100));

        const Answer beyond
            = request(url(Role::Downloads, QStringLiteral("/files/blob?size=10")), {{"Range", "bytes=10-"}});
        QCOMPARE(beyond.status, 416);
    }

    // Film and episode pages play the 10-minute video (playback positions need one), in the page
    // and in its frame; trailers play the 8-second one. The long one starts with its index, so a
    // browser plays and seeks it before it has all of it.
    void playerPagesPlayTheirVideo()
    {
        const zyn::demo::Title *film = nullptr, *series = nullptr;
        for (const auto &t : m_service->catalogue().titles) {
            if (t.collapseId.empty() || t.playerLinksMissing || t.trailers.empty())
                continue;
            if (!film && !t.isSeries())
                film = &t;
            if (!series && t.isSeries())
                series = &t;
        }
        QVERIFY(film && series);
        const QString filmId = QString::fromStdString(film->collapseId);
        const struct
        {
            QString path;
            const char *video;
        } pages[] = {
            {QStringLiteral("/embed/movie/") + filmId, "/media/long.mp4?"},
            {QStringLiteral("/embed/movie/") + filmId + QStringLiteral("?video=frame"), "/embed/frame/video?c="},
            {QStringLiteral("/embed/serial/") + QString::fromStdString(series->collapseId) + QStringLiteral("/1/1"),
                "/media/long.mp4?"},
            {QStringLiteral("/embed/trailer/") + filmId + QStringLiteral("/1"), "/media/sample.mp4?"},
        };
        for (const auto &page : pages) {
            const Answer a = request(url(Role::VideoHost, page.path));
            QCOMPARE(a.status, 200);
            QVERIFY2(a.body.contains(page.video), qPrintable(page.path));
        }
        const Answer frame
            = request(url(Role::VideoHost, QStringLiteral("/embed/frame/video?c=") + filmId + "&long=1"));
        QVERIFY(frame.body.contains("/media/long.mp4?"));

        const Answer longVideo = request(url(Role::VideoHost, QStringLiteral("/media/long.mp4")));
        const Answer shortVideo = request(url(Role::VideoHost, QStringLiteral("/media/sample.mp4")));
        QCOMPARE(longVideo.status, 200);
        QVERIFY(longVideo.body.size() > 4 * shortVideo.body.size());
        QVERIFY(longVideo.body.size() < 8'000'000);
        QCOMPARE(longVideo.body.mid(4, 4), QByteArray("ftyp"));
        QVERIFY(longVideo.body.indexOf("moov") < longVideo.body.indexOf("mdat"));
        const Answer tail
            = request(url(Role::VideoHost, QStringLiteral("/media/long.mp4")), {{"Range", "bytes=1000000-"}});
        QCOMPARE(tail.status, 206);
        QCOMPARE(tail.body, longVideo.body.mid(1000000));
    }

    void faultKnobs()
    {
        // Through the library: the connection drops after 5000 bytes, once.
        zyn::demo::FaultRule drop;
        drop.pathPrefix = "/files/blob";
        drop.host = "downloads";
        drop.dropAfterBytes = 5000;
        drop.times = 1;
        m_service->addFault(drop);
        const Answer cut = request(url(Role::Downloads, QStringLiteral("/files/blob?size=200000")));
        QVERIFY(cut.error != QNetworkReply::NoError);
        QCOMPARE(cut.body.size(), 5000);
        QCOMPARE(request(url(Role::Downloads, QStringLiteral("/files/blob?size=200000"))).body.size(), 200000);

        // Through the admin endpoint: a status on one path, and a server that ignores Range.
        const QString admin = url(Role::Service, QStringLiteral("/_admin/faults"));
        QCOMPARE(request(admin, {}, "POST", R"({"path":"/api-zyn/domain/","status":503,"times":1})").status, 201);
        QCOMPARE(request(admin, {}, "POST", R"({"path":"/files/blob","ignoreRange":true})").status, 201);
        QCOMPARE(request(admin, {}, "POST", R"({"path":"relative"})").status, 400);
        const QString domain = url(Role::Service, QStringLiteral("/api-zyn/domain/"));
        QCOMPARE(request(domain, {{"Authorization", bearer().toLatin1()}}).status, 503);
        QCOMPARE(request(domain, {{"Authorization", bearer().toLatin1()}}).status, 200);
        const Answer full
            = request(url(Role::Downloads, QStringLiteral("/files/blob?size=3000")), {{"Range", "bytes=1000-"}});
        QCOMPARE(full.status, 200);
        QCOMPARE(full.body.size(), 3000);
        QCOMPARE(request(admin, {}, "DELETE").status, 200);
        QVERIFY(m_service->faults().empty());
    }

    void aGateHoldsTheAnswerUntilItOpens()
    {
        const QString domain = url(Role::Service, QStringLiteral("/api-zyn/domain/"));
        const Headers auth {{"Authorization", bearer().toLatin1()}};
        const auto send = [&] {
            QNetworkRequest req {QUrl(domain)};
            req.setSslConfiguration(m_ssl);
            req.setRawHeader("Authorization", bearer().toLatin1());
            return std::unique_ptr<QNetworkReply>(m_net.get(req));
        };

        // Through the library: held at the gate while other requests are answered, then let go.
        m_service->addFault({.pathPrefix = "/api-zyn/domain/", .gate = "domain", .times = 1});
        const std::unique_ptr<QNetworkReply> held = send();
        QTRY_COMPARE(m_service->heldAt("domain"), 1);
        QCOMPARE(request(domain, auth).status, 200);
        QVERIFY(!held->isFinished());
        QCOMPARE(m_service->heldAt("domain"), 1);
        m_service->openGate("domain");
        QTRY_VERIFY(held->isFinished());
        QCOMPARE(held->error(), QNetworkReply::NoError);
        QCOMPARE(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(m_service->heldAt("domain"), 0);
        // Open for good: a later rule naming it holds nothing.
        m_service->addFault({.pathPrefix = "/api-zyn/domain/", .gate = "domain", .times = 1});
        QCOMPARE(request(domain, auth).status, 200);
        QCOMPARE(m_service->heldAt("domain"), 0);

        // Through the admin endpoint.
        const QString faults = url(Role::Service, QStringLiteral("/_admin/faults"));
        QCOMPARE(request(faults, {}, "POST", R"({"path":"/api-zyn/domain/","gate":5})").status, 400);
        QCOMPARE(request(faults, {}, "POST", R"({"path":"/api-zyn/domain/","gate":"admin","times":1})").status, 201);
        const QString gate = url(Role::Service, QStringLiteral("/_admin/gates/admin"));
        const std::unique_ptr<QNetworkReply> heldByAdmin = send();
        QTRY_COMPARE(number(request(gate).json()["held"]), 1.0);
        QVERIFY(!heldByAdmin->isFinished());
        QCOMPARE(request(gate, {}, "POST").status, 200);
        QTRY_VERIFY(heldByAdmin->isFinished());
        QCOMPARE(heldByAdmin->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(number(request(gate).json()["held"]), 0.0);
    }

    void livePlaylistAdvancesOverTime()
    {
        const QString base = url(Role::TvMain, QStringLiteral("/play/101/premiumdemo2024key/tvprem7k2x9q/"));
        auto sequence = [&](const Answer &a) {
            const auto m
                = QRegularExpression(QStringLiteral("#EXT-X-MEDIA-SEQUENCE:(\\d+)")).match(QString::fromUtf8(a.body));
            return m.hasMatch() ? m.captured(1).toLongLong() : -1;
        };
        const Answer first = request(base + QStringLiteral("video.m3u8"));
        QCOMPARE(first.status, 200);
        const qint64 seq1 = sequence(first);
        QVERIFY(seq1 > 0);
        const auto segment
            = QRegularExpression(QStringLiteral("^(seg/\\d+\\.ts)$"), QRegularExpression::MultilineOption)
                  .match(QString::fromUtf8(first.body));
        QVERIFY(segment.hasMatch());
        const Answer ts = request(base + segment.captured(1));
        QCOMPARE(ts.status, 200);
        QCOMPARE(ts.body.at(0), char(0x47)); // MPEG-TS sync byte

        QTest::qWait(2300); // longer than one segment
        const qint64 seq2 = sequence(request(base + QStringLiteral("video.m3u8")));
        QVERIFY2(seq2 > seq1, qPrintable(QStringLiteral("%1 -> %2").arg(seq1).arg(seq2)));

        // A wrong TV token is refused.
        QCOMPARE(
            request(url(Role::TvMain, QStringLiteral("/play/101/premiumdemo2024key/wrong/video.m3u8"))).status, 403);
    }

    void cleanupTestCase() { m_service->stop(); }
};

QTEST_GUILESS_MAIN(TestDemoService)
#include "test_demo_service.moc"
