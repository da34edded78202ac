// The repository against the stand-in service over real HTTPS, with a real database file and
// preference store: pages to their caller and a list's pager over them, the failure rule with its 401 retry, the
// cached fallback of a title, and its playback positions (as QML reaches them through ZynApp).
#include "app.h"
#include "core/async.h"
#include "data/app_paths.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "demo_service.h"
#include "test_env.h"
#include "ui/components/title_pager.h"

#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// In a static build the linker would drop the QML module's plugin unless something refers to it.
// The inline components below that import Zyn need its types registered.
Q_IMPORT_QML_PLUGIN(ZynPlugin)

using namespace zyn;

namespace {

// The trailing slash matters: a title's path is formed by appending its id and another slash, as
// in "1001/". As a fault prefix the bare value covers the list pages and the title pages below it.
const std::string kContentPath = "/api-zyn/content/";

// Compares the whole path, so requests for single titles are not counted. The query string is not
// part of the path, so page one and page two count alike.
int countRequests(const demo::DemoService &service, const std::string &path)
{
    int n = 0;
    for (const auto &r : service.requests())
        if (r.host == demo::roleName(demo::Role::Service) && r.path == path)
            ++n;
    return n;
}

// Returns copies in recorded order, from any host, so the newest request is at the back and the
// result outlives a later clearRequests().
std::vector<demo::RecordedRequest> requestsTo(const demo::DemoService &service, const std::string &path)
{
    std::vector<demo::RecordedRequest> out;
    for (const auto &r : service.requests())
        if (r.path == path)
            out.push_back(r);
    return out;
}

// A rule with times 1 is used up by one answer, after which requests succeed again; times 0 keeps
// applying until clearFaults(). The host is left at its default unless the caller sets it.
demo::FaultRule fault(const std::string &path, int status, int times)
{
    demo::FaultRule rule;
    rule.pathPrefix = path;
    rule.status = status;
    rule.times = times;
    return rule;
}

} // namespace

// One service, preference store, database and repository serve all the tests. Qt Test runs the
// slots in declaration order, and the last test stops the service, so new tests that need the
// network belong before it. Faults and recorded requests are reset between tests, but the user key
// and database rows carry over, so tests set or clear those themselves.
class TestMainRepository : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<demo::DemoService> m_service;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    // Built from raw pointers to the database, preferences and network manager. Members are
    // destroyed in reverse order, so it has to stay declared after all three.
    std::unique_ptr<MainRepository> m_repo;
    QString m_siteHost;

private Q_SLOTS:
    // Runs once before the tests; a failed check here makes Qt Test skip them. Each step feeds the
    // next: the running service writes the client configuration, and the repository is built from
    // that.
    void initTestCase()
    {
        // The stand-in finds its demo media under the real home, so it starts before HOME moves.
        demo::Options o;
        o.certDir = m_dir.filePath(QStringLiteral("certs")).toStdString();
        m_service = std::make_unique<demo::DemoService>(o);
        std::string error;
        QVERIFY2(m_service->start(&error), error.c_str());
        m_home = std::make_unique<TempHome>();

        const QString configFile = m_dir.filePath(QStringLiteral("client.json"));
        QVERIFY2(m_service->writeClientConfig(configFile.toStdString(), &error), error.c_str());
        QString message;
        // An empty environment is passed so that variables set on the developer's machine cannot
        // change the configuration under test.
        const auto config = AppConfig::load(configFile, QProcessEnvironment(), &message);
        QVERIFY2(config, qPrintable(message));

        Preferences::Options po;
        po.storeFile = m_home->filePath(QStringLiteral("prefs.json"));
        po.keyFile = m_home->filePath(QStringLiteral("key"));
        // With the keyring off, the run doesn't depend on a desktop keyring service; the store and
        // its key file both lie in the temporary home.
        po.useKeyring = false;
        m_prefs = zyn::waitFor(Preferences::open(po, &message));
        QVERIFY2(m_prefs, qPrintable(message));
        m_db = AppDatabase::openAt(AppPaths::databaseFile(m_home->path()));
        m_nam = std::make_unique<QNetworkAccessManager>();
        m_repo = std::make_unique<MainRepository>(m_db.get(), m_prefs.get(), m_nam.get(), *config);
        // The configuration is local to this function, so the host is kept for the test that
        // builds an expected player address.
        m_siteHost = config->siteHost;
    }

    // Runs before each test and each data row. A rule with times 0 would otherwise carry on into
    // the next test, and old requests would upset the exact counts.
    void init()
    {
        m_service->clearFaults();
        m_service->clearRequests();
    }

    void eachCallerGetsItsOwnPage()
    {
        // Nothing is shared between callers: two asking at once each get their page.
        auto first = m_repo->request(Category::MOVIES, {});
        // Both tasks are started before either is waited for, so the requests overlap. A shared or
        // reused answer would show as a count of 1 below instead of 2.
        auto second = m_repo->request(Category::MOVIES, {});
        const std::optional<MoviesPage> a = zyn::waitFor(std::move(first));
        const std::optional<MoviesPage> b = zyn::waitFor(std::move(second));
        QCOMPARE(countRequests(*m_service, kContentPath), 2);
        for (const auto &page : {a, b}) {
            QVERIFY(page);
            QCOMPARE(page->items.size(), 20);
            QVERIFY(page->nextPage.contains(QStringLiteral("page=2")));
        }
        // The same first id shows both callers got page one, not one caller page one and the other
        // page two.
        QCOMPARE(a->items.front().id, b->items.front().id);

        // The address from page one is handed back unchanged. A different first title and a link
        // to page 3 show that page 2 really came.
        const auto second2 = zyn::waitFor(m_repo->requestNextPage(Category::MOVIES, {}, a->nextPage));
        QVERIFY(second2);
        QCOMPARE(second2->items.size(), 20);
        QVERIFY(second2->items.front().id != a->items.front().id);
        QVERIFY(second2->nextPage.contains(QStringLiteral("page=3")));
    }

    void aListLoadsUntilItsTitlesAreIn()
    {
        // Whoever sees loading end sees the page's titles already there.
        TitlePager pager;
        // Empty means loading never ended, which differs from ending with 0 titles.
        std::optional<int> countWhenDone;
        connect(&pager, &TitlePager::loadingChanged, this, [&] {
            // The count is read inside the signal handler. Read after the wait, it would be 20
            // even if the titles had arrived later than the end of loading.
            if (!pager.isLoading())
                countWhenDone = pager.titles()->count();
        });
        MainRepository *repo = m_repo.get();
        auto reload = pager.reload(int(Category::TOONS), [repo] { return repo->request(Category::TOONS, {}); });
        // Holds without the event loop having run, because the reload runs up to its first
        // suspension within the call itself.
        QVERIFY(pager.isLoading());
        QVERIFY(pager.hasRequestOnItsWay());
        QCOMPARE(zyn::waitFor(std::move(reload)), TitlePager::Outcome::Shown);
        QCOMPARE(countWhenDone, std::optional<int>(20));
        QVERIFY(!pager.hasRequestOnItsWay());
    }

    // A reload waiting for an earlier page of its list ends, unsent, when the pager goes.
    void aWaitingReloadEndsWhenThePagerGoes()
    {
        auto pager = std::make_unique<TitlePager>();
        MainRepository *repo = m_repo.get();
        auto first = pager->reload(int(Category::TOONS), [repo] { return repo->request(Category::TOONS, {}); });
        // Same list as the first reload, whose page is still on its way, so this one waits and has
        // sent nothing.
        auto second = pager->reload(int(Category::TOONS), [repo] { return repo->request(Category::TOONS, {}); });
        QVERIFY(!second.isReady());
        pager.reset();
        // Checked before any event loop turn: destroying the pager itself has to finish the
        // waiting task. Both tasks outlive the pager, so neither may touch it afterwards.
        QVERIFY(second.isReady());
        QCOMPARE(zyn::waitFor(std::move(second)), TitlePager::Outcome::NotSent);
        // This request had already gone out, so its page is dropped on arrival, unlike the second
        // reload, which never reached the network.
        QCOMPARE(zyn::waitFor(std::move(first)), TitlePager::Outcome::Dropped);
    }

    void failedPageIsToldAndKeepsTheNextPage()
    {
        TitlePager pager;
        MainRepository *repo = m_repo.get();
        // The pager supplies the address, so the recorded requests show which page it chose to ask
        // for.
        const auto next = [repo](QString address) { return repo->requestNextPage(Category::SERIES, {}, address); };
        QCOMPARE(
            zyn::waitFor(pager.reload(int(Category::SERIES), [repo] { return repo->request(Category::SERIES, {}); })),
            TitlePager::Outcome::Shown);
        const auto nextPage = pager.nextPage();
        QVERIFY(nextPage && !nextPage->isEmpty());

        // One failure only: the first loadMore meets the 500 and the second gets through.
        m_service->addFault(fault(kContentPath, 500, 1));
        QCOMPARE(zyn::waitFor(pager.loadMore(next)), TitlePager::Outcome::Failed);
        QCOMPARE(pager.titles()->count(), 20);
        QVERIFY(!pager.isLoading());
        QCOMPARE(pager.nextPage(), nextPage);

        // The same page is asked for again and the paging moves on.
        QCOMPARE(zyn::waitFor(pager.loadMore(next)), TitlePager::Outcome::Shown);
        QCOMPARE(pager.titles()->count(), 40);
        const auto pages = requestsTo(*m_service, kContentPath);
        // At least page one, the failed page two and its repeat. The check also guards the
        // unsigned size() - 2 below against wrapping round.
        QVERIFY(pages.size() >= 3);
        // The target includes the query, so equal targets mean the failed page was asked for again
        // and not skipped.
        QCOMPARE(pages.at(pages.size() - 2).target, pages.back().target);
        QVERIFY(QString::fromStdString(pages.back().target).contains(QStringLiteral("page=2")));
        QVERIFY(pager.nextPage().value_or(QString()).contains(QStringLiteral("page=3")));

        // A failed request is none to its caller.
        m_service->addFault(fault(kContentPath, 500, 1));
        QVERIFY(!zyn::waitFor(m_repo->request(Category::SERIES, {})));
    }

    void rejectedUserKeyIsRemovedAndTheCallRepeatedOnce()
    {
        // A key that names no account: the service answers 401, the retry goes out without it.
        m_prefs->setUserKey(QStringLiteral("nosuchaccount2024key"));
        const auto movie = zyn::waitFor(m_repo->getFullMovie(QStringLiteral("1001")));
        QVERIFY(movie);
        QCOMPARE(movie->id, QStringLiteral("1001"));
        QVERIFY(m_prefs->userKey().isEmpty());
        // Two requests in order: the first carries the refused key, the second has no userkey
        // header at all, not an empty one.
        auto sent = requestsTo(*m_service, kContentPath + "1001/");
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent.at(0).header("userkey"), std::string("nosuchaccount2024key"));
        QVERIFY(!sent.at(1).hasHeader("userkey"));

        // A service that keeps answering 401: one retry, then none; no loop.
        m_service->clearRequests();
        m_prefs->setUserKey(QStringLiteral("premiumdemo2024key"));
        // Times 0 refuses the retry as well, so a third request would show up in the count if the
        // repository kept trying.
        m_service->addFault(fault(kContentPath + "1002/", 401, 0));
        QVERIFY(!(zyn::waitFor(m_repo->getFullMovie(QStringLiteral("1002")))));
        QCOMPARE(requestsTo(*m_service, kContentPath + "1002/").size(), size_t(2));
        QVERIFY(m_prefs->userKey().isEmpty());
    }

    // Only the service refusing the key this application holds signs the user out: a 401 from
    // another host, or to a request sent under a key that has since been replaced, leaves it.
    void only401FromTheServiceToTheStoredKeyRemovesIt_data()
    {
        // The refusingHost text does two jobs: it is the host of the fault rule and it selects the
        // API call in the test body. A new row needs a matching branch there, or it falls through
        // to getMovie.
        QTest::addColumn<QString>("refusingHost");
        QTest::addColumn<bool>("keyReplacedMeanwhile");
        QTest::addColumn<bool>("keyRemoved");
        QTest::newRow("service, stored key") << "service" << false << true;
        QTest::newRow("service, key replaced meanwhile") << "service" << true << false;
        QTest::newRow("player links") << "player-links" << false << false;
        QTest::newRow("torrent host") << "main-site" << false << false;
    }
    void only401FromTheServiceToTheStoredKeyRemovesIt()
    {
        QFETCH(QString, refusingHost);
        QFETCH(bool, keyReplacedMeanwhile);
        QFETCH(bool, keyRemoved);
        const QString key = QStringLiteral("premiumdemo2024key");
        m_prefs->setUserKey(key);
        // The prefix "/" matches any path on the chosen host, and times 1 means only the first
        // request is refused.
        demo::FaultRule rule = fault("/", 401, 1);
        rule.host = refusingHost.toStdString();
        // The delay holds the 401 back long enough for the key to be replaced while the request is
        // still open.
        rule.delayMs = keyReplacedMeanwhile ? 400 : 0;
        m_service->addFault(rule);
        const QString mainSite = QString::fromStdString(m_service->hosts().hostPort(demo::Role::MainSite));
        // A coroutine lambda's captures live in its closure, not in the coroutine frame, so action
        // stays a named local that outlives the wait for the task. Results are discarded; the int
        // only gives processRequest a value type.
        std::function<QCoro::Task<int>()> action = [this, refusingHost, mainSite]() -> QCoro::Task<int> {
            if (refusingHost == u"player-links") {
                auto links = m_repo->api().getPlayerUrls(QStringLiteral("1001"), QStringLiteral("ccdn-demo-7q2w9e"));
                co_await links;
            } else if (refusingHost == u"main-site") {
                auto torrents = m_repo->api().getTorrentUrls(mainSite, QStringLiteral("1001"));
                co_await torrents;
            } else {
                auto movie = m_repo->api().getMovie(QStringLiteral("1001"));
                co_await movie;
            }
            co_return 1;
        };
        auto task = m_repo->processRequest<int>(action);
        if (keyReplacedMeanwhile) {
            // Waits until the service has recorded the request, which proves it left under the old
            // key. Replacing the key earlier could send the new one and test a different case.
            QTRY_VERIFY(!requestsTo(*m_service, kContentPath + "1001/").empty());
            m_prefs->setUserKey(QStringLiteral("vipdemo2024key"));
        }
        static_cast<void>(zyn::waitFor(std::move(task)));
        // Three outcomes: empty when the key is removed, the replacement when it was swapped in
        // flight, otherwise the key set at the start.
        const QString expected = keyRemoved ? QString() : keyReplacedMeanwhile ? QStringLiteral("vipdemo2024key") : key;
        QCOMPARE(m_prefs->userKey(), expected);
        // Leaves no key behind for the tests that follow.
        m_prefs->setUserKey(QString());
    }

    // The repository's positions build next episodes with the configured site host, and clearing
    // the watched history clears them too, in the file as well.
    void positionsGoWithTheWatchedHistory()
    {
        // An empty host would make the address comparison below say nothing about the configured
        // one.
        QVERIFY(!m_siteHost.isEmpty());
        MovieDto series = MovieDto::fromId(QStringLiteral("7001"));
        MoviePlayerUrls links;
        PlayerSeason season;
        season.season = QStringLiteral("1");
        for (const char *number : {"1", "2"}) {
            PlayerEpisode e;
            e.episode = QString::fromLatin1(number);
            e.iframeUrl = QStringLiteral("https://p.example/7001/") + e.episode;
            e.voices = {QStringLiteral("A"), QStringLiteral("B")};
            season.episodes.append(e);
        }
        links.seasons = {season};
        series.playerUrls = links;
        // The title is stored with its season and two episodes first, so that the position
        // recorded for episode 1 can be followed by episode 2.
        m_repo->cacheMovie(series);
        m_repo->markAsWatched(series.id, SeasonAndEpisode {QStringLiteral("1"), QStringLiteral("1")});

        PlaybackPositions *positions = m_repo->positions();
        QVERIFY(positions);
        // Position equals duration, 1,500,000 of 1,500,000, so episode 1 is finished and the
        // continue row offers episode 2, in the same voice B.
        QVERIFY(positions->record({series.id, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("B")},
            QStringLiteral("u"), 1'500'000, 1'500'000));
        const QList<ContinueEntry> row = positions->continueRow();
        QCOMPARE(row.size(), 1);
        QCOMPARE(row.first().url,
            PlayerInfo::getWebViewUrl(QStringLiteral("https://p.example/7001/2"), QStringLiteral("B"), m_siteHost));

        m_repo->clearWatched();
        // The first two checks ask the positions object, the last two query the database, so rows
        // left in either place are noticed.
        QVERIFY(positions->positionsOf(series.id).isEmpty());
        QVERIFY(positions->continueRow().isEmpty());
        QVERIFY(m_db->queryWatchedParts(series.id).isEmpty());
        QVERIFY(m_db->queryPlaybackPositions().isEmpty());
    }

    // QML reaches them as ZynApp.positions, a type it knows but cannot make; none without a
    // repository.
    void positionsReachQmlThroughTheApp()
    {
        // Declared before both ZynApp objects, which hold its address, so it is destroyed after
        // them.
        AppViewModel appViewModel(m_prefs.get(), AppViewModel::Sources {});
        ZynApp app({.preferences = m_prefs.get(), .repository = m_repo.get(), .appViewModel = &appViewModel});
        QCOMPARE(app.positions(), m_repo->positions());
        QQmlComponent component(app.engine());
        // partProgress is a method call and gives a binding no change signal of its own. Reading
        // revision in the same expression makes the binding run again after each record; the >= 0
        // test is there for that dependency.
        component.setData(R"(
import QtQml
import Zyn
QtObject {
    readonly property PlaybackPositions positions: ZynApp.positions
    readonly property int revision: ZynApp.positions.revision
    readonly property real progress: ZynApp.positions.revision >= 0
        ? ZynApp.positions.partProgress("7002", "", "", "").progress : -1
}
)",
            QUrl(QStringLiteral("qrc:/test/Positions.qml")));
        // Declared after app, so the QML object is destroyed before the engine that made it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("positions").value<PlaybackPositions *>(), m_repo->positions());
        // Nothing has been recorded for this title yet, so its progress is 0 and not an error
        // value.
        QCOMPARE(object->property("progress").toDouble(), 0.0);
        const int revision = object->property("revision").toInt();
        // 600,000 of 2,400,000 gives the 0.25 expected below. Empty season, episode and voice
        // match the arguments the binding passes.
        QVERIFY(m_repo->positions()->record(
            {QStringLiteral("7002"), QString(), QString(), QString()}, QStringLiteral("u"), 600'000, 2'400'000));
        // One record raises the revision by exactly one, and the binding has already been updated
        // without a turn of the event loop.
        QCOMPARE(object->property("revision").toInt(), revision + 1);
        QCOMPARE(object->property("progress").toDouble(), 0.25);
        m_repo->clearWatched();

        QQmlComponent made(app.engine());
        made.setData("import QtQml\nimport Zyn\nPlaybackPositions {}", QUrl(QStringLiteral("qrc:/test/Made.qml")));
        // The message is checked as well, since a failed import would also be an error and prove
        // nothing about the type.
        QVERIFY(made.isError());
        QVERIFY2(made.errorString().contains(u"Held by ZynApp"), qPrintable(made.errorString()));

        ZynApp bare({.preferences = m_prefs.get(), .appViewModel = &appViewModel});
        QCOMPARE(bare.positions(), nullptr);
    }

    void fullMovieFallsBackToTheCache()
    {
        MovieDto cached = MovieDto::fromId(QStringLiteral("1003"));
        // A title the service does not send, so the result shows which source it came from.
        cached.title = QStringLiteral("Из базы");
        m_repo->cacheMovie(cached);
        // Times 0 keeps the 503 in place for any further attempt, leaving the stored copy as the
        // only way to a result.
        m_service->addFault(fault(kContentPath + "1003/", 503, 0));
        auto movie = zyn::waitFor(m_repo->getFullMovie(QStringLiteral("1003")));
        QVERIFY(movie);
        QCOMPARE(movie->title, QStringLiteral("Из базы"));

        // With no service at all (the stand-in stops here; this test runs last).
        m_service->stop();
        movie = zyn::waitFor(m_repo->getFullMovie(QStringLiteral("1003")));
        QVERIFY(movie);
        QCOMPARE(movie->title, QStringLiteral("Из базы"));
        // With neither a service nor a stored copy the result is empty, not a title made up from
        // the id alone.
        QVERIFY(!(zyn::waitFor(m_repo->getFullMovie(QStringLiteral("1004")))));
    }

    // The repository goes first because it holds a raw pointer to the network manager.
    void cleanupTestCase()
    {
        m_repo.reset();
        m_nam.reset();
    }
};

// Creates the application object before the test object, which the network calls and the QML
// engine need. The moc include has to follow the class, since a Q_OBJECT class defined in a source
// file is only complete with it.
QTEST_MAIN(TestMainRepository)
#include "test_main_repository.moc"
