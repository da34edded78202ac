// The content API client: its request hook and queries seen on the wire by a recording server, and
// every operation over real HTTPS against the stand-in service.

#include "core/async.h"
#include "data/api/main_api.h"
#include "data/prefs/device_id.h"

#include "demo_env.h"
#include "peak_memory.h"
#include "plain_test_server.h"
#include "tls_test_server.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

using namespace zyn;

namespace {

// Kept out of the class body (moc and "//" in literals).
const QString kHttps = QStringLiteral("https://");

// Runs the task to its end and hands back the HttpError it threw, or nullopt when it succeeded.
// The task's result is dropped, and an exception of another type passes through to the test. The
// error is copied out because the caught object ends with its handler.
template<typename T> std::optional<HttpError> failureOf(QCoro::Task<T> &&task)
{
    try {
        zyn::waitFor(std::move(task));
    } catch (const HttpError &e) {
        return e;
    }
    return std::nullopt;
}

// Only the start of the message: checkVersion puts the reply's JSON after it, so tests append that
// text or compare with startsWith.
QString pcversionMissing()
{
    return QStringLiteral("pcversion/ JSON missing version or url: ");
}
// The whole message, status included. Unlike pcversionMissing it quotes nothing of the reply.
QString pcversionEmpty(int status)
{
    return QStringLiteral(
        "pcversion/ returned empty or non-JSON body (status=%1). Deploy the pcversion case on the API.")
        .arg(status);
}

// The answer the recording server gives to each GET. A test sets it through setCanned while the
// server's handler may be reading it, so both sides go through m_cannedMutex.
struct Canned
{
    int status = 200;
    std::string body;
    std::string type = "application/json";
};

} // namespace

// Lets the type be a column of a QTest data table, stored by addColumn and read back by QFETCH.
Q_DECLARE_METATYPE(zyn::ContentFilters)

using Call = std::function<QCoro::Task<void>(MainApi &)>;
// A data row holds one client operation as a Call, and the test function builds the MainApi it
// runs on. This keeps the client's setup out of the table.
Q_DECLARE_METATYPE(Call)

class TestMainApi : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_nam;
    // Answers any path with m_canned and keeps what it was sent, so exact targets and headers can
    // be compared.
    TlsTestServer m_rec;
    std::mutex m_cannedMutex;
    Canned m_canned;
    // The demo service with its hosts, catalogue and preferences. It is shared by all tests, so
    // init() must undo what a test changes in it.
    DemoEnv m_demo;
    QTemporaryDir m_dir;
    QString m_bothCas; // the stand-in's CA and the recording server's certificate

    // The demo configuration pointed at the recording server, with that server's certificate as
    // the trusted one. The API token stays the demo one, which is why header checks compare with
    // m_demo.config.contentApiToken.
    AppConfig recordingConfig() const
    {
        AppConfig c = m_demo.config;
        c.serviceHost = m_rec.host();
        c.trustedCaFile = m_rec.certFile();
        return c;
    }
    void setCanned(Canned c)
    {
        std::lock_guard lock(m_cannedMutex);
        m_canned = std::move(c);
    }
    // The newest request, or an empty record when nothing arrived: the comparison in the test then
    // fails with a readable message, where back() on an empty list would be undefined behaviour.
    RecordedRequest lastRecorded()
    {
        const auto all = m_rec.requests();
        return all.empty() ? RecordedRequest {} : all.back();
    }

private Q_SLOTS:
    // Runs once before all tests and their _data functions, so those may use the hosts and ports
    // set up here. The demo environment comes first because its CA file goes into the bundle
    // below.
    void initTestCase()
    {
        const QString error = m_demo.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The answer is looked up at each request, so a test can change it between two calls
        // without restarting the server. Only GET is registered.
        m_rec.server().Get(".*", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(m_cannedMutex);
            res.status = m_canned.status;
            res.set_content(m_canned.body, m_canned.type);
        });
        m_rec.start();
        m_bothCas = m_dir.filePath(QStringLiteral("both.pem"));
        QFile both(m_bothCas);
        QVERIFY(both.open(QIODevice::WriteOnly));
        // Joins the two PEM files into one bundle. The added newline keeps the END line of one
        // certificate and the BEGIN line of the next apart even if a file has no line break at its
        // end.
        for (const QString &file : {m_demo.config.trustedCaFile, m_rec.certFile()}) {
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            both.write(in.readAll() + '\n');
        }
    }

    // Runs before each test function and each data row, but after the _data function. State set in
    // a _data function would therefore be wiped here before the row runs.
    void init()
    {
        m_demo.preferences->setUserKey(QString());
        m_demo.preferences->setHideNSFW(false);
        m_demo.service->clearRequests();
        // A fault that a failed test never used up would otherwise hit the next test's first
        // matching request.
        m_demo.service->clearFaults();
        m_demo.service->setNextPageBase({});
        m_rec.clearRequests();
        // An empty last page is a valid content answer, so tests that only look at the request
        // need no answer of their own.
        setCanned({200, R"({"items":[],"next_page":null})"});
    }

    // The hook decides by the scheme, host and port of the full address: https to the service's
    // host or a sub-domain of it, on the service's port.
    void hookSendsServiceHeadersOnlyToTheServiceAndItsSubDomains_data()
    {
        QTest::addColumn<QString>("serviceHost");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("expected");
        // The service host carries its port here, so an address must match both parts: 8443
        // passes, while 9443 does not.
        const QString service = QStringLiteral("zyn.example:8443");
        QTest::newRow("service") << service << QStringLiteral("https://zyn.example:8443/api-zyn/content/") << true;
        QTest::newRow("sub-domain") << service << QStringLiteral("https://api.zyn.example:8443/x") << true;
        // Host names compare without regard to case, so this counts as the sub-domain in the row
        // above.
        QTest::newRow("upper case") << service << QStringLiteral("https://API.ZYN.EXAMPLE:8443/x") << true;
        QTest::newRow("other port") << service << QStringLiteral("https://zyn.example:9443/x") << false;
        // An https address with no port means 443, which is not the service's 8443.
        QTest::newRow("default port") << service << QStringLiteral("https://zyn.example/x") << false;
        // Host and port both match, so the scheme alone decides this row.
        QTest::newRow("plain http, same port") << service << QStringLiteral("http://zyn.example:8443/x") << false;
        QTest::newRow("plain http, sub-domain") << service << QStringLiteral("http://api.zyn.example:8443/x") << false;
        // Ends with the text "zyn.example" but has no dot before it. A plain suffix comparison
        // would accept it, so a sub-domain must match from a dot on.
        QTest::newRow("look-alike") << service << QStringLiteral("https://evilzyn.example:8443/x") << false;
        // The service's name stands at the front and the real domain is evil.com, which a prefix
        // or substring comparison would let through.
        QTest::newRow("service as prefix") << service << QStringLiteral("https://zyn.example.evil.com:8443/x") << false;
        QTest::newRow("player links") << service << QStringLiteral("https://links.test/franchise/details?id=1")
                                      << false;
        // With no port in the configuration the service is on 443, whether or not the address
        // writes it out. The next rows check both spellings, then another port and plain http.
        const QString bare = QStringLiteral("zyn.example");
        QTest::newRow("no port set, none written") << bare << QStringLiteral("https://zyn.example/x") << true;
        QTest::newRow("no port set, 443 written") << bare << QStringLiteral("https://zyn.example:443/x") << true;
        QTest::newRow("no port set, another") << bare << QStringLiteral("https://zyn.example:8443/x") << false;
        QTest::newRow("no port set, plain http") << bare << QStringLiteral("http://zyn.example/x") << false;
    }
    void hookSendsServiceHeadersOnlyToTheServiceAndItsSubDomains()
    {
        QFETCH(QString, serviceHost);
        QFETCH(QString, address);
        QFETCH(bool, expected);
        AppConfig c = m_demo.config;
        c.serviceHost = serviceHost;
        c.contentApiToken = QStringLiteral("q7rm2k8vx4tpz9wn3bhd6cfyl");
        MainApi api(&m_nam, c, m_demo.preferences.get());
        // Without a user key the userkey and device headers are not sent at all, so the rows
        // expecting true need a signed-in user. Setting it after the client is built also relies
        // on the preferences being read late.
        m_demo.preferences->setUserKey(QStringLiteral("premiumdemo2024key"));
        QNetworkRequest request(QUrl(address, QUrl::StrictMode));
        // A value already in place shows both outcomes: for the service the hook replaces it with
        // the configured token, and for any other address it leaves the request as it found it.
        request.setRawHeader("Authorization", "Bearer stale");
        api.applyServiceHeaders(request);
        QCOMPARE(request.rawHeader("Authorization"),
            expected ? QByteArray("Bearer q7rm2k8vx4tpz9wn3bhd6cfyl") : QByteArray("Bearer stale"));
        // The headers go together: all five are there for the service and none of them elsewhere.
        for (const char *name : {"Accept", "age-restricted", "userkey", "Device-Id", "Device-Name"})
            QCOMPARE(request.hasRawHeader(name), expected);
    }

    // The preferences are read at each request: no new client after a sign-in or a settings change.
    void headersFollowThePreferencesAtEachRequest()
    {
        // One client serves both halves of the test. Building a second one after the preferences
        // change would no longer prove that they are read at each request.
        MainApi api(&m_nam, recordingConfig(), m_demo.preferences.get());
        setCanned({200, R"({"id":"5"})"});
        zyn::waitFor(api.getMovie(QStringLiteral("5")));
        RecordedRequest r = lastRecorded();
        QCOMPARE(r.target, std::string("/api-zyn/content/5/"));
        QCOMPARE(r.header("Authorization"), std::string("Bearer ") + m_demo.config.contentApiToken.toStdString());
        QCOMPARE(r.header("Accept"), std::string("application/json"));
        QCOMPARE(r.header("age-restricted"), std::string("false"));
        QCOMPARE(r.header("Category"), std::string("all"));
        // init() cleared the user key, and the device headers travel only together with it.
        QVERIFY(!r.hasHeader("userkey") && !r.hasHeader("Device-Id") && !r.hasHeader("Device-Name"));

        m_demo.preferences->setUserKey(QStringLiteral("regulardemo2024key"));
        // hideNSFW is what turns age-restricted from "false" to "true" in the second request.
        m_demo.preferences->setHideNSFW(true);
        zyn::waitFor(api.getMovie(QStringLiteral("5")));
        r = lastRecorded();
        QCOMPARE(r.header("age-restricted"), std::string("true"));
        QCOMPARE(r.header("userkey"), std::string("regulardemo2024key"));
        QCOMPARE(QString::fromStdString(r.header("Device-Id")), DeviceId::getId());
        QCOMPARE(QString::fromStdString(r.header("Device-Name")), DeviceId::getName());
    }

    void contentQueryOrderAndConditions_data()
    {
        QTest::addColumn<ContentFilters>("filters");
        QTest::addColumn<QString>("target");
        // With no filter set the address ends at the path, without a bare question mark.
        QTest::newRow("nothing set") << ContentFilters {} << QStringLiteral("/api-zyn/content/");
        ContentFilters flags;
        // The fields are set in a different order from the expected query, so the order must come
        // from the client. A flag set to false is still sent, as original_audio=false; only a flag
        // that was never set is left out.
        flags.age = true;
        flags.originalAudio = false;
        // Values are percent-encoded as UTF-8, so the first letter becomes %D0%B4, and the comma
        // inside the value becomes %2C.
        flags.genre = QStringLiteral("драма,комедия");
        QTest::newRow("flags after the texts")
            << flags
            << QStringLiteral("/api-zyn/content/?genre=%D0%B4%D1%80%D0%B0%D0%BC%D0%B0%2C%D0%BA%D0%BE%D0%BC%D0%B5%D0%B4"
                              "%D0%B8%D1%8F&original_audio=false&age=true");
        // Every filter at once fixes the full order: search, year, toyear, exclude_year, country,
        // genre, exclude_rating, exclude_quality, original_audio, age.
        ContentFilters all;
        all.age = false;
        all.country = QStringLiteral("США");
        all.genre = QStringLiteral("боевик");
        all.excludeQuality = QStringLiteral("TS");
        all.excludeRating = QStringLiteral("7.5");
        all.originalAudio = true;
        // The space is sent as %20 and not as a plus sign, so the value ends in "%202": the
        // encoded space, then the digit 2.
        all.search = QStringLiteral("Матрица 2");
        all.excludeYear = QStringLiteral("1990");
        all.toYear = QStringLiteral("2010");
        all.year = QStringLiteral("2000");
        QTest::newRow("all ten")
            << all
            << QStringLiteral("/api-zyn/content/?search=%D0%9C%D0%B0%D1%82%D1%80%D0%B8%D1%86%D0%B0%202&year=2000"
                              "&toyear=2010&exclude_year=1990&country=%D0%A1%D0%A8%D0%90"
                              "&genre=%D0%B1%D0%BE%D0%B5%D0%B2%D0%B8%D0%BA&exclude_rating=7.5&exclude_quality=TS"
                              "&original_audio=true&age=false");
    }
    void contentQueryOrderAndConditions()
    {
        QFETCH(ContentFilters, filters);
        QFETCH(QString, target);
        MainApi api(&m_nam, recordingConfig(), m_demo.preferences.get());
        // The category goes in the Category header and takes no part in the query, which is why it
        // is checked apart from the target.
        const MoviesPage page = zyn::waitFor(api.getContent(Category::SERIES, filters));
        QVERIFY(page.items.isEmpty());
        const RecordedRequest r = lastRecorded();
        QCOMPARE(QString::fromStdString(r.target), target);
        QCOMPARE(r.header("Category"), std::string("series"));
    }

    void nextPageAddress_data()
    {
        QTest::addColumn<QString>("next"); // "{base}" stands for the recording server
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("target");
        // The address already has a query, so the filter joins it with an ampersand after page=2.
        QTest::newRow("absolute with query")
            << QStringLiteral("{base}/api-zyn/content/?page=2") << QStringLiteral("a b")
            << QStringLiteral("/api-zyn/content/?page=2&search=a%20b");
        // Here the address has no query, so the same filter has to open one with a question mark.
        QTest::newRow("absolute without query") << QStringLiteral("{base}/api-zyn/content/p3") << QStringLiteral("x")
                                                << QStringLiteral("/api-zyn/content/p3?search=x");
        // A relative address is resolved under /api-zyn/, giving /api-zyn/content/?page=4. An
        // empty search adds no parameter.
        QTest::newRow("relative, no filters")
            << QStringLiteral("content/?page=4") << QString() << QStringLiteral("/api-zyn/content/?page=4");
    }
    void nextPageAddress()
    {
        QFETCH(QString, next);
        QFETCH(QString, search);
        QFETCH(QString, target);
        MainApi api(&m_nam, recordingConfig(), m_demo.preferences.get());
        // The filters are passed again with each next page, and the client appends them to the
        // address it was given.
        ContentFilters f;
        f.search = search;
        zyn::waitFor(api.getContentNextPage(
            Category::ANIME, f, QString(next).replace(QStringLiteral("{base}"), m_rec.baseUrl())));
        const RecordedRequest r = lastRecorded();
        QCOMPARE(QString::fromStdString(r.target), target);
        QCOMPARE(r.header("Category"), std::string("anime"));
    }

    // Below 500 every answer is read; the message names what was wrong and the status.
    void checkVersionReadsEveryAnswerBelow500_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("logData");
        QTest::addColumn<QString>("message"); // empty: success
        const QString html = QStringLiteral("<html><body>Not Found</body></html>");
        QTest::newRow("404 html") << 404 << html << html << pcversionEmpty(404);
        // An empty body appears in the log as the word null, while the error message names only
        // the status.
        QTest::newRow("empty") << 200 << QString() << QStringLiteral("null") << pcversionEmpty(200);
        // Valid JSON that is not an object gets the same message as a body that is not JSON.
        QTest::newRow("list") << 200 << QStringLiteral("[1]") << QStringLiteral("[1]") << pcversionEmpty(200);
        // The reply is logged and quoted in compact form: the space after the colon in the body is
        // gone from both texts.
        QTest::newRow("no url") << 200 << QStringLiteral("{\"version\": 20600}")
                                << QStringLiteral("{\"version\":20600}")
                                << pcversionMissing() + QStringLiteral("{\"version\":20600}");
        // A url that is null counts the same as no url. The 403 also shows that a refusal below
        // 500 is still parsed and judged by its content.
        QTest::newRow("null url") << 403 << QStringLiteral("{\"version\":1,\"url\":null}")
                                  << QStringLiteral("{\"version\":1,\"url\":null}")
                                  << pcversionMissing() + QStringLiteral("{\"version\":1,\"url\":null}");
        // A long answer is quoted by its first 200 characters only.
        const QString longPage = QStringLiteral("<html>") + QString(5000, u'x');
        QTest::newRow("long html") << 404 << longPage << longPage.left(200) + u'…' << pcversionEmpty(404);
        // The quoted text keeps the reply's own key order: sorted keys would put note before
        // version and change the first 200 characters.
        const QString longJson = QStringLiteral("{\"version\":1,\"note\":\"") + QString(5000, u'y') + u'"' + u'}';
        QTest::newRow("long JSON") << 200 << longJson << longJson.left(200) + u'…'
                                   << pcversionMissing() + longJson.left(200) + u'…';
        QTest::newRow("offer") << 200 << QStringLiteral("{\"version\":20600,\"url\":\"u\"}")
                               << QStringLiteral("{\"version\":20600,\"url\":\"u\"}") << QString();
    }
    void checkVersionReadsEveryAnswerBelow500()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, logData);
        QFETCH(QString, message);
        // The content type follows the first character, so the HTML rows are also labelled as
        // HTML. The empty body goes out as application/json.
        setCanned({status, body.toStdString(), body.startsWith(u'<') ? "text/html" : "application/json"});
        MainApi api(&m_nam, recordingConfig(), m_demo.preferences.get());
        // Has to be registered before the call. It also acts as a check, since QTest fails a test
        // whose expected message never arrives.
        QTest::ignoreMessage(
            QtInfoMsg, qPrintable(QStringLiteral("MainApi.pcversion status=%1 data=%2").arg(status).arg(logData)));
        try {
            const UpdateCheckResult r = zyn::waitFor(api.checkVersion());
            // Reached only when checkVersion did not throw. In the opposite case, a success row
            // that throws, the handler compares the error's text with an empty message and fails
            // there.
            QVERIFY2(message.isEmpty(), "succeeded where it should fail");
            QCOMPARE(r.version, qint64(20600));
            QCOMPARE(r.url, QStringLiteral("u"));
        } catch (const HttpError &e) {
            QCOMPARE(e.message(), message);
            QCOMPARE(e.status(), status);
        }
    }

    // --- Against the stand-in service ---

    void pageWithFiltersAndItsNextPage()
    {
        MainApi api(&m_nam, m_demo.config, m_demo.preferences.get());
        ContentFilters f;
        f.year = QStringLiteral("2005");
        f.excludeQuality = QStringLiteral("TS");
        const MoviesPage first = zyn::waitFor(api.getContent(Category::MOVIES, f));
        // A full page holds 20 titles, so this filter must match more than 20 for the second page
        // to have any.
        QCOMPARE(first.items.size(), 20);
        QVERIFY(first.nextPage.startsWith(kHttps));
        const MoviesPage second = zyn::waitFor(api.getContentNextPage(Category::MOVIES, f, first.nextPage));
        QVERIFY(!second.items.isEmpty());
        // The set drops repeats, so its size equals the two page sizes added together only if no
        // title appears twice, within a page or across both.
        QSet<QString> ids;
        for (const MoviesPage &page : {first, second})
            for (const MovieDto &m : page.items) {
                // The year filter is a lower bound, not an exact match. A year that is not a
                // number reads as 0 and fails as well.
                QVERIFY2(m.year.toInt() >= 2005, qPrintable(m.year));
                ids.insert(m.id);
            }
        QCOMPARE(ids.size(), first.items.size() + second.items.size());

        const auto sent = m_demo.requestsTo("service");
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0].target, std::string("/api-zyn/content/?year=2005&exclude_quality=TS"));
        // The second request keeps the page parameter from nextPage and has the filters after it,
        // in the same order as in the first request.
        QVERIFY2(
            sent[1].target.find("?page=2&year=2005&exclude_quality=TS") != std::string::npos, sent[1].target.c_str());
        for (const auto &r : sent) {
            QCOMPARE(r.header("Category"), std::string("movies"));
            QCOMPARE(r.header("Authorization"), std::string("Bearer ") + m_demo.config.contentApiToken.toStdString());
        }
    }

    // Takes the search word from the catalogue itself, so at least one match is certain whatever
    // the demo titles are.
    void searchInCyrillicAndTheTitle()
    {
        MainApi api(&m_nam, m_demo.config, m_demo.preferences.get());
        const auto &title = m_demo.service->catalogue().titles.at(3);
        const QString word = QString::fromStdString(title.title).section(u' ', 0, 0);
        ContentFilters f;
        f.search = word;
        const MoviesPage found = zyn::waitFor(api.getContent(Category::ALL, f));
        QVERIFY(!found.items.isEmpty());
        // The service may match on either title, so a hit whose main title lacks the word is right
        // when the English title has it.
        for (const MovieDto &m : found.items)
            QVERIFY2(m.title.contains(word, Qt::CaseInsensitive) || m.titleEnglish.contains(word, Qt::CaseInsensitive),
                qPrintable(m.title));

        const MovieDto movie = zyn::waitFor(api.getMovie(QString::number(title.id)));
        QCOMPARE(movie.id, QString::number(title.id));
        QCOMPARE(movie.title, QString::fromStdString(title.title));
    }

    // The outside endpoints get none of the service's headers, even for a signed-in user.
    void playerLinksAndTorrentsOnTheirOwnHosts()
    {
        m_demo.preferences->setUserKey(QStringLiteral("premiumdemo2024key"));
        MainApi api(&m_nam, m_demo.config, m_demo.preferences.get());
        const PlayerInfo info = zyn::waitFor(api.getDomain());
        QCOMPARE(info.apiCcdn, QString::fromLatin1(zyn::demo::kPlayerLinksToken));
        QVERIFY(!info.mainDomain.isEmpty());

        const zyn::demo::Title *film = nullptr;
        const zyn::demo::Title *withoutTorrents = nullptr;
        // Takes the first title that suits each role: a film with a collapse id and torrents, and
        // a title for which the torrent request is expected to answer 404. The id conditions must
        // agree with how the demo service treats those ids.
        for (const auto &t : m_demo.service->catalogue().titles) {
            if (!film && !t.collapseId.empty() && t.id % 13 != 0 && !t.torrents.empty() && t.id % 5 != 0
                && t.id % 7 != 0)
                film = &t;
            if (!withoutTorrents && t.id % 5 == 0)
                withoutTorrents = &t;
        }
        // Both pointers are used below, so a catalogue without such titles has to stop the test
        // here.
        QVERIFY(film && withoutTorrents);
        const QString collapseId = QString::fromStdString(film->collapseId);
        const MoviePlayerUrls links = zyn::waitFor(api.getPlayerUrls(collapseId, info.apiCcdn));
        QVERIFY(!links.iframeUrl.isEmpty() || !links.seasons.isEmpty());
        // With no token the parameter is left out of the address altogether, as links2[1] shows
        // below, and the 403 reaches the caller as an error.
        const auto refused = failureOf(api.getPlayerUrls(collapseId, std::nullopt));
        QVERIFY(refused);
        QCOMPARE(refused->status(), 403);

        // The host comes from the getDomain answer, so getDomain has to run before torrents can be
        // asked for.
        const QList<TorrentUrl> torrents = zyn::waitFor(api.getTorrentUrls(info.mainDomain, QString::number(film->id)));
        QCOMPARE(torrents.size(), qsizetype(film->torrents.size()));
        const auto missing = failureOf(api.getTorrentUrls(info.mainDomain, QString::number(withoutTorrents->id)));
        QVERIFY(missing);
        QCOMPARE(missing->status(), 404);

        const auto links2 = m_demo.requestsTo("player-links");
        QCOMPARE(links2.size(), size_t(2));
        QCOMPARE(links2[0].target,
            "/franchise/details?token=" + std::string(zyn::demo::kPlayerLinksToken) + "&id=" + film->collapseId);
        QCOMPARE(links2[1].target, "/franchise/details?id=" + film->collapseId);
        // Gathers the requests to both outside hosts: two for player links and two for torrents.
        // The refused ones count too, since headers must be absent whatever the answer is.
        auto outside = links2;
        for (const auto &r : m_demo.requestsTo("main-site"))
            outside.push_back(r);
        // Also guards the loop below, which would pass without checking anything if the list were
        // empty.
        QCOMPARE(outside.size(), size_t(4));
        for (const auto &r : outside)
            for (const char *name : {"Authorization", "userkey", "Device-Id", "Device-Name", "age-restricted"})
                QVERIFY2(!r.hasHeader(name), (r.target + " carries " + name).c_str());
    }

    // Follows the path a user takes: the categories, then the channels of the first category, then
    // one channel. Each call needs an id from the answer before it.
    void channelsAndTheirGuides()
    {
        MainApi api(&m_nam, m_demo.config, m_demo.preferences.get());
        const QList<TvChannelCategory> categories = zyn::waitFor(api.getChannels());
        QCOMPARE(categories.size(), qsizetype(m_demo.service->catalogue().channelCategories.size()));
        const QList<TvChannel> channels = zyn::waitFor(api.getChannelsByCategory(categories.first().id));
        QVERIFY(!channels.isEmpty());
        const TvChannel channel = zyn::waitFor(api.getChannel(categories.first().id, channels.first().id));
        QCOMPARE(channel.id, channels.first().id);
        QCOMPARE(channel.name, channels.first().name);
        const auto sent = m_demo.requestsTo("service");
        // The channel address ends without a slash, unlike the address of a title.
        QCOMPARE(sent.back().target,
            QStringLiteral("/api-zyn/channels/%1/%2").arg(categories.first().id).arg(channel.id).toStdString());
    }

    void furtherEndpoints()
    {
        MainApi api(&m_nam, m_demo.config, m_demo.preferences.get());
        const auto &catalogue = m_demo.service->catalogue();
        const CastFullDto person = zyn::waitFor(api.getCast(catalogue.people.front().id));
        QCOMPARE(person.title, QString::fromStdString(catalogue.people.front().name));
        const CollectionsRoot root = zyn::waitFor(api.getCollections());
        QCOMPARE(root.collections.size(), qsizetype(catalogue.collections.size()));
        const CollectionItems items = zyn::waitFor(api.getCollection(catalogue.collections.front().id));
        QVERIFY(!items.movies.isEmpty());
        const RegistrationInfo reg = zyn::waitFor(api.getRegKey());
        QVERIFY(reg.qrlink.contains(QStringLiteral("register")));
        // init() left the user signed out, which is enough for the calls above. The rating is sent
        // with a user key.
        m_demo.preferences->setUserKey(QStringLiteral("regulardemo2024key"));
        const MovieRatingResponse rated = zyn::waitFor(api.rateMovie(QString::number(catalogue.titles.front().id), 8));
        QVERIFY(!rated.newRating.rating.global.isEmpty());
        // The rating was the last call, so its request is the last one in the list.
        const auto post = m_demo.requestsTo("service").back();
        QCOMPARE(post.method, std::string("POST"));
        // Compares the exact bytes: the rating goes as a JSON number, with no spaces.
        QCOMPARE(post.body, std::string("{\"rating\":8}"));
        QCOMPARE(post.header("Category"), std::string("all"));
    }

    void checkVersionAgainstTheStandIn()
    {
        MainApi api(&m_nam, m_demo.config, m_demo.preferences.get());
        const UpdateCheckResult offer = zyn::waitFor(api.checkVersion());
        QCOMPARE(offer.version, qint64(20501));
        QVERIFY(offer.url.endsWith(QStringLiteral("/updates/ZYN_20501.exe")));

        // A 404 is below 500, so its body is still read. The message found shows that the body was
        // a JSON object without version or url, not an empty reply. The rule applies once, which
        // leaves the path free for the next fault.
        zyn::demo::FaultRule missing;
        missing.pathPrefix = "/api-zyn/pcversion/";
        missing.status = 404;
        missing.times = 1;
        m_demo.service->addFault(missing);
        auto e = failureOf(api.checkVersion());
        QVERIFY(e);
        QCOMPARE(e->status(), 404);
        QVERIFY2(e->message().startsWith(pcversionMissing()), qPrintable(e->message()));

        zyn::demo::FaultRule broken = missing;
        broken.status = 500;
        m_demo.service->addFault(broken);
        e = failureOf(api.checkVersion());
        QVERIFY(e);
        QCOMPARE(e->status(), 500);
        // From 500 on the body is not examined as an update offer, so the error is the general
        // HTTP one and has none of the pcversion texts.
        QVERIFY(!e->message().startsWith(QStringLiteral("pcversion/")));
    }

    // Failures reach the caller as errors with the status and the reply.
    void failuresCarryStatusAndBody()
    {
        zyn::demo::FaultRule unavailable;
        unavailable.pathPrefix = "/api-zyn/content/";
        unavailable.status = 503;
        unavailable.times = 1;
        m_demo.service->addFault(unavailable);
        MainApi api(&m_nam, m_demo.config, m_demo.preferences.get());
        auto e = failureOf(api.getContent(Category::ALL, {}));
        QVERIFY(e);
        QCOMPARE(e->status(), 503);
        QVERIFY(e->body().contains("injected fault"));

        // A separate client with another token, because the token is part of the configuration
        // given to the constructor.
        AppConfig wrongToken = m_demo.config;
        wrongToken.contentApiToken = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaa");
        MainApi refused(&m_nam, wrongToken, m_demo.preferences.get());
        e = failureOf(refused.getMovie(QStringLiteral("1001")));
        QVERIFY(e);
        QCOMPARE(e->status(), 401);

        // A list where an object belongs is a failure, not an empty record.
        setCanned({200, "[]"});
        MainApi shape(&m_nam, recordingConfig(), m_demo.preferences.get());
        e = failureOf(shape.getMovie(QStringLiteral("1")));
        QVERIFY(e);
        // The status stays 200 because the exchange itself succeeded. Callers must not take a 200
        // in an HttpError to mean that there was no failure.
        QCOMPARE(e->status(), 200);
        // One entry that is not an object fails the whole list; the valid first entry is not
        // returned on its own.
        setCanned({200, "[{\"id\":1},2]"});
        QVERIFY(failureOf(shape.getChannels()));
    }
    // A redirect that leaves the service host drops the credentials; one within it keeps them; a
    // step down from https to http is refused before anything is sent.
    void redirectsKeepCredentialsOnTheServiceHost_data()
    {
        using zyn::demo::Role;
        const auto &hosts = m_demo.service->hosts();
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("reachedRole");
        QTest::addColumn<bool>("credentials");
        QTest::addColumn<QString>("refusal"); // empty: followed
        // A relative location, resolved against the address that was asked for, so it stays on the
        // service.
        QTest::newRow("same host") << "/api-zyn/content/1002/" << QString::fromStdString(roleName(Role::Service))
                                   << true << QString();
        QTest::newRow("other host") << QString::fromStdString(hosts.base(Role::MainSite) + "/t/data/1002.json")
                                    << QString::fromStdString(roleName(Role::MainSite)) << false << QString();
        // The empty role means that no second request is expected. The credentials value of this
        // row is never compared, since the test returns before that check.
        QTest::newRow("https to http") << "http://" + QString::fromStdString(hosts.hostPort(Role::MainSite)) + "/x"
                                       << QString() << false << QStringLiteral("redirect not over https, refused");
    }
    void redirectsKeepCredentialsOnTheServiceHost()
    {
        QFETCH(QString, location);
        QFETCH(QString, reachedRole);
        QFETCH(bool, credentials);
        QFETCH(QString, refusal);
        // The prefix names title 1001 only, so following the redirect to 1002 does not meet the
        // same rule again.
        zyn::demo::FaultRule hop = serviceFault("/api-zyn/content/1001/", 0, 0, 1);
        hop.redirectTo = location.toStdString();
        m_demo.service->addFault(hop);
        m_demo.preferences->setUserKey(QStringLiteral("premiumdemo2024key"));
        MainApi api(&m_nam, m_demo.config, m_demo.preferences.get());
        if (!refusal.isEmpty())
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("^MainApi: a request not over https")));
        // Rows that follow the redirect do not check the outcome: the other host need not answer
        // with a readable title, and only the headers it was sent matter.
        const auto error = failureOf(api.getMovie(QStringLiteral("1001")));
        if (!refusal.isEmpty()) {
            QVERIFY(error);
            QVERIFY2(error->message().contains(refusal), qPrintable(error->message()));
        }
        const auto sent = m_demo.service->requests();
        // Counts requests to every demo host: just the first one when the redirect is refused, and
        // one more when it is followed.
        QCOMPARE(sent.size(), size_t(reachedRole.isEmpty() ? 1 : 2));
        if (reachedRole.isEmpty())
            return;
        const auto &second = sent.back();
        QCOMPARE(QString::fromStdString(second.host), reachedRole);
        // The comparison works both ways: the headers must be there on the same host and must be
        // gone on the other one.
        for (const char *name : {"Authorization", "userkey", "Device-Id", "Device-Name"})
            QVERIFY2(second.hasHeader(name) == credentials, (second.target + ": " + name).c_str());
        if (credentials)
            QCOMPARE(second.header("Category"), std::string("all"));
    }

    // The service's credentials go over https to its own port only. A next page or a redirect to
    // another port of its address gets none of them; one over plain http is refused and logged, and
    // nothing at all reaches the listener there.
    void credentialsStayWithTheServicesSchemeAndPort_data()
    {
        QTest::addColumn<bool>("viaRedirect");
        QTest::addColumn<bool>("plainHttp");
        QTest::newRow("next page, another port") << false << false;
        QTest::newRow("next page, plain http") << false << true;
        QTest::newRow("redirect, another port") << true << false;
        QTest::newRow("redirect, plain http") << true << true;
    }
    void credentialsStayWithTheServicesSchemeAndPort()
    {
        QFETCH(bool, viaRedirect);
        QFETCH(bool, plainHttp);
        // Both listeners are on the service's own address, 127.0.0.1, each on a port of its own.
        PlainTestServer plain;
        plain.start();
        // For https the other port is the recording server's, and for plain http it is the
        // unencrypted listener's.
        const QString elsewhere = plainHttp ? plain.baseUrl() : m_rec.baseUrl();
        const int port = plainHttp ? plain.port() : m_rec.port();
        // The two ways a service answer can steer the client elsewhere: a redirect, followed
        // inside a single call, and a next page address, used by the caller in a second call.
        if (viaRedirect) {
            zyn::demo::FaultRule hop = serviceFault("/api-zyn/content/", 0, 0, 1);
            hop.redirectTo = (elsewhere + QStringLiteral("/api-zyn/content/?page=2")).toStdString();
            m_demo.service->addFault(hop);
        } else {
            m_demo.service->setNextPageBase(elsewhere.toStdString());
        }
        m_demo.preferences->setUserKey(QStringLiteral("premiumdemo2024key"));
        AppConfig config = m_demo.config;
        // Both certificates must be trusted. With the demo CA alone the TLS handshake with the
        // recording server would fail, and the test could not show that the request arrives
        // without credentials.
        config.trustedCaFile = m_bothCas;
        MainApi api(&m_nam, config, m_demo.preferences.get());
        const QString shown = QStringLiteral("//127\\.0\\.0\\.1:%1/api-zyn/content/").arg(port);
        // The plain http pattern ends right after the path, although the address refused has a
        // query such as page=2. It therefore also checks that the query is kept out of the log.
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(plainHttp
                    ? QStringLiteral("^MainApi: a request not over https, refused: http:") + shown + u'$'
                    : QStringLiteral("^MainApi: no service headers for https:") + shown + u':'));

        std::optional<HttpError> error;
        if (viaRedirect) {
            error = failureOf(api.getContent(Category::MOVIES, {}));
        } else {
            // The first page comes from the service itself and must succeed. Only the address
            // inside it points elsewhere.
            const MoviesPage first = zyn::waitFor(api.getContent(Category::MOVIES, {}));
            QVERIFY2(first.nextPage.startsWith(elsewhere + u'/'), qPrintable(first.nextPage));
            error = failureOf(api.getContentNextPage(Category::MOVIES, {}, first.nextPage));
        }

        // Holds for every row, as the https rows have no business with this listener either.
        QVERIFY(plain.requests().empty());
        if (plainHttp) {
            QVERIFY(error);
            QVERIFY2(
                error->message().contains(QStringLiteral("not over https, refused")), qPrintable(error->message()));
            QVERIFY(m_rec.requests().empty());
            return;
        }
        // Another port over https is not an error: the request goes out without the service's
        // headers and gets the canned empty page.
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        const auto reached = m_rec.requests();
        QCOMPARE(reached.size(), size_t(1));
        // No filters were given, so the address arrives just as the service wrote it.
        QCOMPARE(reached.front().target, std::string("/api-zyn/content/?page=2"));
        for (const char *name : {"Authorization", "userkey", "Device-Id", "Device-Name", "age-restricted"})
            QVERIFY2(!reached.front().hasHeader(name), name);
    }

    // Every answer is read within its cap: a server that sends far more costs an error, not memory.
    void answersStopAtTheirCap_data()
    {
        using zyn::demo::Role;
        // The role is stored as an int and turned back into a Role when the fault is built.
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Call>("call");
        QTest::newRow("content") << int(Role::Service) << "/api-zyn/content/"
                                 << Call([](MainApi &api) -> QCoro::Task<void> {
                                        co_await api.getContent(Category::ALL, {});
                                    });
        QTest::newRow("version check") << int(Role::Service) << "/api-zyn/pcversion/"
                                       << Call([](MainApi &api) -> QCoro::Task<void> { co_await api.checkVersion(); });
        QTest::newRow("player links") << int(Role::PlayerLinks) << "/franchise/"
                                      << Call([](MainApi &api) -> QCoro::Task<void> {
                                             co_await api.getPlayerUrls(QStringLiteral("77"), std::nullopt);
                                         });
        const QString site = QString::fromStdString(m_demo.service->hosts().hostPort(Role::MainSite));
        // The lambda is a coroutine with a capture, which it reads from the lambda object itself.
        // That object has to outlive the task; in the test it lives in the local variable call
        // until waitFor returns.
        QTest::newRow("torrents") << int(Role::MainSite) << "/t/data/"
                                  << Call([site](MainApi &api) -> QCoro::Task<void> {
                                         co_await api.getTorrentUrls(site, QStringLiteral("1002"));
                                     });
    }
    void answersStopAtTheirCap()
    {
        QFETCH(int, role);
        QFETCH(QString, path);
        QFETCH(Call, call);
        // The host narrows the fault to one role and the path to one operation. The body is 256
        // MiB (268435456 bytes), four times the memory growth allowed below.
        zyn::demo::FaultRule huge;
        huge.host = zyn::demo::roleName(zyn::demo::Role(role));
        huge.pathPrefix = path.toStdString();
        huge.bodyBytes = 256LL * 1024 * 1024;
        huge.times = 1;
        m_demo.service->addFault(huge);
        QNetworkAccessManager nam; // the cut connection is not reused
        MainApi api(&nam, m_demo.config, m_demo.preferences.get());
        // The peak is reset before the baseline is read, so memory used by earlier tests does not
        // count towards the growth.
        peak_memory::resetPeak();
        const qint64 baseline = peak_memory::statusField("VmRSS");
        std::optional<HttpError> error;
        try {
            zyn::waitFor(call(api));
        } catch (const HttpError &e) {
            error = e;
        }
        // Measured straight after the call, before the checks below allocate anything of their
        // own.
        const qint64 growth = peak_memory::growthSince(baseline);
        QVERIFY(error);
        QVERIFY2(error->message().contains(QStringLiteral("larger than")), qPrintable(error->message()));
        // Without a cap the client would hold up to 256 MiB and exceed this limit of 64 MiB. The
        // limit leaves room for ordinary buffers, so it is not the cap itself.
        QVERIFY2(growth < 64LL * 1024 * 1024, qPrintable(QStringLiteral("peak grew by %1 bytes").arg(growth)));
    }

    // An identifier from a page or a file is one path segment, whatever it holds.
    void identifiersStayOnePathSegment_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<std::string>("target");
        // Slashes become %2F, so the two dots stay plain text within the segment and cannot climb
        // to a parent path. The question mark, hash and percent sign are encoded too, or they
        // would start a query, start a fragment or read as an escape.
        QTest::newRow("movie") << Call([](MainApi &api) -> QCoro::Task<void> {
            co_await api.getMovie(QStringLiteral("1/../x?y=1#z%"));
        }) << std::string("/api-zyn/content/1%2F..%2Fx%3Fy%3D1%23z%25/");
        // Only the identifier is encoded; the slash before "rating" belongs to the address and
        // stays.
        QTest::newRow("rating") << Call([](MainApi &api) -> QCoro::Task<void> {
            co_await api.rateMovie(QStringLiteral("1/2?#"), 5);
        }) << std::string("/api-zyn/content/1%2F2%3F%23/rating");
        const QString site = QString::fromStdString(m_demo.service->hosts().hostPort(zyn::demo::Role::MainSite));
        // The ".json" ending is added after the encoding, so it still closes the path and does not
        // end up behind the "?" or "#" of the identifier.
        QTest::newRow("torrents") << Call([site](MainApi &api) -> QCoro::Task<void> {
            co_await api.getTorrentUrls(site, QStringLiteral("../a?b#c"));
        }) << std::string("/t/data/..%2Fa%3Fb%23c.json");
    }
    void identifiersStayOnePathSegment()
    {
        QFETCH(Call, call);
        QFETCH(std::string, target);
        MainApi api(&m_nam, m_demo.config, m_demo.preferences.get());
        try {
            zyn::waitFor(call(api));
        } catch (const HttpError &) {
            // Unknown to the stand-in: only what it was asked for matters here.
        }
        const auto sent = m_demo.service->requests();
        // One request exactly: the odd identifier caused no redirect and no second attempt.
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent.front().target, target);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The include below brings in the
// code moc generates for a Q_OBJECT class declared in a .cpp file, and it has to come after the
// class.
QTEST_GUILESS_MAIN(TestMainApi)
#include "test_main_api.moc"
