// The home view model against the stand-in service over real HTTPS, with a real database file and
// preference store: tab switching while a page loads, paging, search with its history, the filter
// arguments and summary, failures, the update check and the splash timer, and its QML face.
#include "../api/demo_env.h"
#include "app.h"
#include "core/async.h"
#include "data/app_paths.h"
#include "data/playback_positions.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "demo_service.h"
#include "state/app_view_model.h"
#include "test_env.h"
#include "ui/components/dialog_host.h"
#include "ui/screens/home/home_view_model.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <limits>

// Each test drives one HomeViewModel through its public calls and compares what it reports with
// the requests the service recorded and the signals it emitted. The environment, database and
// network manager are made once and shared by the whole run, while init builds a new repository
// and app view model for every test and puts preferences, history and service faults back. A view
// model starts loading its first page when it is made, so tests settle it, clear the recorded
// requests, act, and then count what was sent. Answers arrive through the event loop, so what a
// test checks before it waits is the state set synchronously by the call.
Q_IMPORT_QML_PLUGIN(ZynPlugin)

using namespace zyn;

namespace {

// Compared for equality with the recorded path and also used to aim faults, so the closing slash
// has to stay.
const std::string kContentPath = "/api-zyn/content/";
// The same text is expected for a failed page and for a search history that cannot be read.
const QString kFailed = QStringLiteral("Произошла ошибка при загрузке");
// Milliseconds. The waits end as soon as their condition holds, so a generous limit costs time
// only when a test fails.
constexpr int kPageTimeout = 15000;

// The catalogue requests that reached the service, in arrival order.
std::vector<demo::RecordedRequest> contentRequests(const demo::DemoService &service)
{
    // Filtering by path keeps the update check and the account requests out of the counts. The
    // records are copied, so the result stays usable after clearRequests.
    std::vector<demo::RecordedRequest> out;
    for (const auto &r : service.requests())
        if (r.host == demo::roleName(demo::Role::Service) && r.path == kContentPath)
            out.push_back(r);
    return out;
}

// "key=value" for each query item of a recorded request, decoded, in the order sent.
QStringList queryItems(const demo::RecordedRequest &r)
{
    // The recorded target starts at the path, so a made-up host is put in front to give QUrl a
    // complete address to parse. Nothing is sent to it.
    const QUrl url(QStringLiteral("https:/"
                                  "/service.test")
        + QString::fromStdString(r.target));
    // The page number is left out so that tests compare just the search and filter arguments:
    // "page=2&year=1990" gives {"year=1990"}, and a plain second page gives an empty list.
    QStringList out;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        if (key != u"page")
            out.append(key + u'=' + value);
    return out;
}

// Builds the positional check list that applyFilter takes: flags(5, {0, 2}) is true, false, true,
// false, false. The order inside the set does not matter, but each index must be below size.
QVariantList flags(int size, std::initializer_list<int> set)
{
    QVariantList out(size, false);
    for (int i : set)
        out[i] = true;
    return out;
}

// Lines of the log, captured while a test needs them; everything still reaches the usual output.
QStringList g_log;
// Kept so that captureLog can pass messages on and updateCheck can put the handler back.
QtMessageHandler g_previousHandler = nullptr;
// A free function working on globals, because qInstallMessageHandler takes a plain function
// pointer that cannot carry a test object.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

// Members are destroyed in reverse order of declaration, so the view model goes before the app
// view model, repository, network manager, database and environment it was built on. Keep that
// order when adding members.
class TestHomeViewModel : public QObject
{
    Q_OBJECT

    DemoEnv m_demo;
    // Borrowed from m_demo, which owns it; set once the environment has started.
    demo::DemoService *m_service = nullptr;
    AppConfig m_config;
    // Also borrowed from m_demo. It lives for the whole run, which is why init has to reset each
    // preference a test may have changed.
    Preferences *m_prefs = nullptr;
    std::unique_ptr<AppDatabase> m_db;
    // Shared by the repositories of all tests, so it has to outlive each of them.
    std::unique_ptr<QNetworkAccessManager> m_nam;
    // Fresh for each test: the repository's paging state and loading set belong to one run.
    std::unique_ptr<MainRepository> m_repo;
    // init makes one without sources. A test that needs an account replaces it before making its
    // view model.
    std::unique_ptr<AppViewModel> m_app;
    std::unique_ptr<HomeViewModel> m_vm;

    // Keeps the view model in m_vm so that cleanup can wait for its last page and destroy it in
    // the right order. The returned pointer is valid until the next call or until cleanup. Loading
    // begins here, so anything the view model should read at its start, such as a preference, must
    // be set before this call.
    HomeViewModel *makeViewModel(DialogHost *dialogs = nullptr)
    {
        m_vm = std::make_unique<HomeViewModel>(m_app.get(), m_prefs, m_repo.get(), m_config.versionCode, dialogs);
        return m_vm.get();
    }

    // Reads the tabs through the property system, the way QML sees them: a list of maps, each with
    // a "name".
    [[nodiscard]] static QStringList tabNames(const HomeViewModel *vm)
    {
        QStringList out;
        for (const QVariant &tab : vm->property("visibleTabs").toList())
            out.append(tab.toMap().value(QStringLiteral("name")).toString());
        return out;
    }

    // Waits until the pending page (or its failure) has arrived.
    static bool settle(HomeViewModel *vm)
    {
        // Runs the event loop while it waits and gives false on timeout, so callers wrap it in
        // QVERIFY. It returns at once if nothing is loading, which works because the calls under
        // test set the loading state before they return. It cannot be used at the end of a list,
        // where isLoading stays true.
        return QTest::qWaitFor([vm] { return !vm->isLoading(); }, kPageTimeout);
    }

    // Asks the service's own catalogue, where category 2 marks a series, so the check does not
    // depend on what the view model says about the title. An id the catalogue does not have gives
    // false.
    [[nodiscard]] bool isSeries(const QString &id) const
    {
        const demo::Title *t = m_service->catalogue().title(id.toInt());
        return t && t->category == 2;
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test. If it fails, no test is run.
    void initTestCase()
    {
        // start() returns the error text, so an empty string means success. The pointers below may
        // be taken only after that check.
        const QString error = m_demo.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_service = m_demo.service.get();
        m_prefs = m_demo.preferences.get();
        m_config = m_demo.config;
        // The update tests offer 20501 as "same" and 20502 as "newer", and the expected log line
        // spells out 20501. Another local version would make those rows wrong.
        QCOMPARE(m_config.versionCode, 20501);
        m_db = AppDatabase::openAt(AppPaths::databaseFile(m_demo.home->path()));
        m_nam = std::make_unique<QNetworkAccessManager>();
    }

    // Runs before every test, and before every row of a data-driven one, so no row sees the
    // preferences, history or faults of the row before it.
    void init()
    {
        // -1 stands for no minimum year. 0 would not do, since it is sent to the service as a
        // year.
        m_prefs->setMinYear(-1);
        // NaN stands for no stored rating; the filter rows use the same value for "none".
        m_prefs->setMinRating(std::numeric_limits<double>::quiet_NaN());
        m_prefs->setHideTelesync(false);
        m_prefs->setHideFunDubbing(false);
        m_prefs->setHideNSFW(false);
        // An empty key means signed out, so the adult tab is hidden unless a test signs in.
        m_prefs->setUserKey(QString());
        m_db->clearHistory();
        m_service->clearFaults();
        // Puts back the service's default offer. Its version is 20501, as madeForAScreenFromQml
        // reads it, which equals the local version and so is not newer.
        m_service->setUpdateOffer({});
        // Made after the preferences and the history have been reset, so it starts from the clean
        // state.
        m_repo = std::make_unique<MainRepository>(m_db.get(), m_prefs, m_nam.get(), m_config);
        m_app = std::make_unique<AppViewModel>(m_prefs, AppViewModel::Sources {});
        // Comes last, so that a test which counts requests without clearing them first starts from
        // zero.
        m_service->clearRequests();
    }

    void cleanup()
    {
        // Let a page still on its way land before its repository goes.
        const auto idle = [this] { return !m_vm || !m_vm->pager().hasRequestOnItsWay(); };
        // Asks the pager and not isLoading, because isLoading stays true after the last page of a
        // list and on a disposed view model. Waiting for it here would time out after those tests.
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kPageTimeout);
        // The view model was given raw pointers to the other two, so it has to go first.
        m_vm.reset();
        m_app.reset();
        m_repo.reset();
    }

    void listsAreTheOnesTheServiceKnows()
    {
        // The flags are positional: a list out of order would filter by the wrong names.
        QStringList genres, countries;
        for (const auto &g : demo::genreNames())
            genres.append(QString::fromStdString(g));
        for (const auto &c : demo::countryNames())
            countries.append(QString::fromStdString(c));
        // The whole lists are compared, order included. The first genre flag, for example, has to
        // mean the same name on both sides.
        QCOMPARE(HomeViewModel::genreNames(), genres);
        QCOMPARE(HomeViewModel::countryNames(), countries);
        // These sizes are written out as 15 and 70 wherever the tests build flags, and their sum,
        // 85, is checked from QML.
        QCOMPARE(HomeViewModel::genreNames().size(), 15);
        QCOMPARE(HomeViewModel::countryNames().size(), 70);
    }

    void switchingTabsWhileAPageLoadsKeepsOnlyTheNewTab()
    {
        // Two tabs are requested and answered in reverse: MOVIES first but held for 2.5 seconds,
        // SERIES second and answered at once. The late MOVIES page must not reach the list.
        HomeViewModel *vm = makeViewModel();
        // The first page has to be in before the fault is added, or it would use the fault up
        // instead of the MOVIES request.
        QVERIFY(settle(vm));
        QCOMPARE(vm->movieCount(), 20);
        m_service->clearRequests();

        // Holds back one answer for 2500 ms without failing it. The last argument, 1, lets the
        // rule apply to a single request, so SERIES is not delayed.
        m_service->addFault(serviceFault(kContentPath, 0, 2500, 1));
        vm->setCurrentTab(1); // MOVIES, held back by the service
        // The rule is used up once the MOVIES request has reached the service.
        QTRY_VERIFY_WITH_TIMEOUT(m_service->faults().empty(), kPageTimeout);
        vm->setCurrentTab(2); // SERIES
        QCOMPARE(vm->currentCategory(), Category::SERIES);
        // The switch empties the list at once, before any page of the new tab can have arrived.
        QCOMPARE(vm->movieCount(), 0);

        // Both answered (the service logs a request when it answers it), MOVIES last.
        QTRY_COMPARE_WITH_TIMEOUT(contentRequests(*m_service).size(), size_t(2), kPageTimeout);
        // Index 1 is the later answer. Finding MOVIES there proves that the late answer really
        // came after SERIES, so the test has exercised the case it is about.
        QCOMPARE(contentRequests(*m_service).at(1).header("Category"), std::string("movies"));
        // The service records a request when it answers, but the answer still has to be received
        // and handled. Checking the list earlier could miss a late page being added to it.
        QTRY_VERIFY_WITH_TIMEOUT(!vm->pager().hasRequestOnItsWay(), kPageTimeout);
        // 20 and not 40: the SERIES page alone was taken.
        QCOMPARE(vm->movieCount(), 20);
        for (const MovieDto &m : vm->movies())
            QVERIFY2(isSeries(m.id), qPrintable(m.id));
        QVERIFY(!vm->isLoading());
    }

    void nextPageTwiceMakesOneRequest()
    {
        HomeViewModel *vm = makeViewModel();
        QVERIFY(settle(vm));
        m_service->clearRequests();
        vm->requestNextPage();
        // The loading state is set inside the call, and that is what makes the second call below
        // do nothing.
        QVERIFY(vm->isLoading());
        vm->requestNextPage();
        QVERIFY(settle(vm));
        QCOMPARE(vm->movieCount(), 40);
        // Gives a second request, had one been sent, time to be recorded before the count.
        QTest::qWait(200);
        QCOMPARE(contentRequests(*m_service).size(), size_t(1));
        QVERIFY(QString::fromStdString(contentRequests(*m_service).front().target).contains(u"page=2"));
    }

    void lastPageLeavesItLoading()
    {
        HomeViewModel *vm = makeViewModel();
        QVERIFY(settle(vm));
        // Chosen because its titles fit on a single page, so the next request for a page is
        // already past the end.
        vm->setCurrentTab(7); // ADULT: 15 titles, one page
        QVERIFY(settle(vm));
        QCOMPARE(vm->movieCount(), 15);
        m_service->clearRequests();

        vm->requestNextPage();
        vm->requestNextPage();
        // A fixed wait, since settle would time out here: the end of a list is kept as a loading
        // state that no answer ends. That state is also what turns further requestNextPage calls
        // into nothing.
        QTest::qWait(300);
        QVERIFY(vm->isLoading());
        QCOMPARE(vm->movieCount(), 15);
        // The end is known from the page already received, so the service is not asked for an
        // empty one.
        QVERIFY(contentRequests(*m_service).empty());

        // A refresh loads the first page again and ends the wait.
        vm->refreshAllTabs();
        QVERIFY(settle(vm));
        QCOMPARE(vm->movieCount(), 15);
    }

    void searchWhileTheNextPageLoadsIsSentWhenItArrives()
    {
        // A search typed while the next page of the unfiltered list is on its way must still be
        // searched (after that page, which is dropped), and that page must not land under the
        // search's chip.
        HomeViewModel *vm = makeViewModel();
        QVERIFY(settle(vm));
        // Holds the second page for 1.5 seconds, long enough for the search to be made while it is
        // on its way.
        m_service->addFault(serviceFault(kContentPath, 0, 1500, 1));
        vm->requestNextPage();
        QTRY_VERIFY_WITH_TIMEOUT(m_service->faults().empty(), kPageTimeout);
        // The held page is not in the record yet, so clearing now does not remove it; it may still
        // be recorded later.
        m_service->clearRequests();
        vm->applySearch(QStringLiteral("ночь"));
        QVERIFY(vm->isLoading());
        // The unfiltered titles go at once, so they are never shown as results of the search.
        QCOMPARE(vm->movieCount(), 0);
        QVERIFY(settle(vm));

        // The held page is recorded when it is answered, so it may be among these.
        const auto sent = contentRequests(*m_service);
        QVERIFY(!sent.empty());
        QCOMPARE(queryItems(sent.back()), QStringList {QStringLiteral("search=ночь")});
        // Two outcomes are allowed: the search alone, or the held page followed by the search. The
        // held page carries no search or filter, so its items are empty once the page number is
        // left out.
        QVERIFY(sent.size() == 1 || (sent.size() == 2 && queryItems(sent.front()).isEmpty()));
        // Without this check the loop below would pass on an empty list.
        QVERIFY(vm->movieCount() > 0);
        for (const MovieDto &m : vm->movies())
            QVERIFY2(
                m.title.contains(u"ночь", Qt::CaseInsensitive) || m.titleEnglish.contains(u"ночь", Qt::CaseInsensitive),
                qPrintable(m.title));
        // The history arrives through a signal, so the spy must be in place before the list is
        // asked for.
        QSignalSpy loaded(vm, &HomeViewModel::searchHistoryLoaded);
        vm->loadSearchHistory();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 5000);
        QCOMPARE(loaded.at(0).at(0).toStringList(), QStringList {QStringLiteral("ночь")});
    }

    void searchGoesToTheFirstTabAndRecordsTrimmed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QStringList>("history");
        // The history gets the trimmed word, but the request carries the text as typed, with its
        // spaces.
        QTest::newRow("spaces around") << QStringLiteral("  ночь ") << true << QStringList {QStringLiteral("ночь")};
        // Blank text does not count as an active search and is not recorded, though it is still
        // sent as typed.
        QTest::newRow("only spaces") << QStringLiteral("   ") << false << QStringList {};
    }

    void searchGoesToTheFirstTabAndRecordsTrimmed()
    {
        QFETCH(QString, text);
        QFETCH(bool, active);
        QFETCH(QStringList, history);
        HomeViewModel *vm = makeViewModel();
        QVERIFY(settle(vm));
        // Starts away from the first tab, so that the jump to tab 0 can be seen.
        vm->setCurrentTab(4); // ANIME
        QVERIFY(settle(vm));
        m_service->clearRequests();

        vm->applySearch(text);
        QCOMPARE(vm->currentTab(), 0);
        QCOMPARE(vm->hasActiveSearch(), active);
        QVERIFY(settle(vm));
        const auto sent = contentRequests(*m_service);
        // The tab and the query both change, yet they must lead to one load and not two.
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent.front().header("Category"), std::string("all"));
        // The expected item is built from the untrimmed text: "  ночь " is sent with its spaces,
        // while the history below holds "ночь".
        QCOMPARE(queryItems(sent.front()), QStringList {QStringLiteral("search=") + text});

        QSignalSpy loaded(vm, &HomeViewModel::searchHistoryLoaded);
        vm->loadSearchHistory();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 5000);
        QCOMPARE(loaded.at(0).at(0).toStringList(), history);

        // Clearing the search keeps the tab and drops the query.
        vm->setCurrentTab(1);
        // Changing the tab sends a request that still carries the search. It has to finish and be
        // cleared from the record, so that front() below is the request made by clearSearch.
        QVERIFY(settle(vm));
        m_service->clearRequests();
        vm->clearSearch();
        QVERIFY(settle(vm));
        QCOMPARE(vm->currentTab(), 1);
        QVERIFY(!vm->hasActiveSearch());
        QCOMPARE(queryItems(contentRequests(*m_service).front()), QStringList {});
    }

    void storedMinimumYearGoesWithEveryPage_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("query");
        QTest::newRow("2000") << 2000 << QStringList {QStringLiteral("exclude_year=2000")};
        // 0 is sent like any other year; -1 alone leaves the argument out.
        QTest::newRow("0") << 0 << QStringList {QStringLiteral("exclude_year=0")};
        QTest::newRow("-1") << -1 << QStringList {};
    }

    void storedMinimumYearGoesWithEveryPage()
    {
        QFETCH(int, stored);
        QFETCH(QStringList, query);
        // Set before the view model is made, because it reads the preferences at its start.
        m_prefs->setMinYear(stored);
        HomeViewModel *vm = makeViewModel();
        QVERIFY(settle(vm));
        vm->requestNextPage();
        QVERIFY(settle(vm));
        const auto sent = contentRequests(*m_service);
        // The record was cleared in init, before the first page was asked for, so both pages are
        // counted here.
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(queryItems(sent.at(0)), query);
        QCOMPARE(queryItems(sent.at(1)), query);
        // A value that comes from the preferences is not a filter chosen by the user, so it gets
        // no summary line.
        QVERIFY(vm->filterSummaryLines().isEmpty());
    }

    void filterSummaryAndArguments_data()
    {
        // The stored columns are written to the preferences, and the columns after apply go to
        // applyFilter. With apply false the filter is never touched and the request shows the
        // preferences alone. "lines" holds the expected summary, which for the rating and the
        // switches lists differences from the stored values; "query" holds the arguments in the
        // order sent.
        QTest::addColumn<bool>("storedTelesync");
        QTest::addColumn<double>("storedRating");
        QTest::addColumn<bool>("apply");
        QTest::addColumn<QVariantList>("countries");
        QTest::addColumn<QVariantList>("genres");
        QTest::addColumn<bool>("funDubbing");
        QTest::addColumn<bool>("telesync");
        QTest::addColumn<QString>("maxYear");
        QTest::addColumn<QString>("minRating");
        QTest::addColumn<QString>("minYear");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("query");

        const double none = std::numeric_limits<double>::quiet_NaN();
        const QVariantList noCountries = flags(70, {});
        const QVariantList noGenres = flags(15, {});
        QTest::newRow("telesync stored, filter untouched")
            << true << none << false << noCountries << noGenres << false << false << QString() << QString() << QString()
            << QStringList {} << QStringList {QStringLiteral("exclude_quality=TS")};
        // Positions 0 and 2 become names joined by a comma, while the summary gives just their
        // number.
        QTest::newRow("first and third country")
            << false << none << true << flags(70, {0, 2}) << noGenres << false << false << QString() << QString()
            << QString() << QStringList {QStringLiteral("по странам (2 шт)")}
            << QStringList {QStringLiteral("country=США,Аргентина")};
        // The positions are given as 14 and then 0, but flags carry no order, so the names go out
        // in list order: position 0, Боевик, before position 14, Вестерн.
        QTest::newRow("year range, genres in list order")
            << false << none << true << noCountries << flags(15, {14, 0}) << false << false << QStringLiteral("2010")
            << QString() << QStringLiteral("1990")
            << QStringList {QStringLiteral("по году (1990 – 2010)"), QStringLiteral("по жанрам (2 шт)")}
            << QStringList {
                   QStringLiteral("year=1990"), QStringLiteral("toyear=2010"), QStringLiteral("genre=Боевик,Вестерн")};
        // The upper year reaches the service but shows in the summary only together with a lower
        // one, as in the row above.
        QTest::newRow("upper year alone gives no line")
            << false << none << true << noCountries << noGenres << false << false << QStringLiteral("2010") << QString()
            << QString() << QStringList {} << QStringList {QStringLiteral("toyear=2010")};
        // The stored 7.0 and the text "7.0" count as equal, so the argument is sent and no line
        // appears.
        QTest::newRow("rating as stored")
            << false << 7.0 << true << noCountries << noGenres << false << false << QString() << QStringLiteral("7.0")
            << QString() << QStringList {} << QStringList {QStringLiteral("exclude_rating=7.0")};
        // The text is sent and shown as typed, decimal comma included.
        QTest::newRow("rating other than stored")
            << false << 7.0 << true << noCountries << noGenres << false << false << QString() << QStringLiteral("8,5")
            << QString() << QStringList {QStringLiteral("по рейтингу (8,5)")}
            << QStringList {QStringLiteral("exclude_rating=8,5")};
        // An empty rating differs from the stored 6.5, so there is a line with nothing in its
        // brackets, and no rating argument is sent.
        QTest::newRow("rating cleared while one is stored")
            << false << 6.5 << true << noCountries << noGenres << false << false << QString() << QString() << QString()
            << QStringList {QStringLiteral("по рейтингу ()")} << QStringList {};
        // A line marks a difference from the stored switch, not that the switch is on. Telesync
        // goes from on to off and gets its line, while the request drops exclude_quality; the
        // dubbing switch goes from off to on and gets both.
        QTest::newRow("switches flipped against the stored ones")
            << true << none << true << noCountries << noGenres << true << false << QString() << QString() << QString()
            << QStringList {QStringLiteral("не отображать TS"), QStringLiteral("оригинальная озвука")}
            << QStringList {QStringLiteral("original_audio=true")};
        // Fixes the order of the lines and of the arguments when everything is set. Position 69 is
        // the last country, so it also checks the end of the list, and a lower year alone is shown
        // without a range.
        QTest::newRow("everything, in order")
            << false << none << true << flags(70, {69}) << flags(15, {1}) << true << true << QString()
            << QStringLiteral("5") << QStringLiteral("2001")
            << QStringList {QStringLiteral("по году (2001)"), QStringLiteral("по странам (1 шт)"),
                   QStringLiteral("по жанрам (1 шт)"), QStringLiteral("по рейтингу (5)"),
                   QStringLiteral("не отображать TS"), QStringLiteral("оригинальная озвука")}
            << QStringList {QStringLiteral("year=2001"), QStringLiteral("country=Йемен"),
                   QStringLiteral("genre=Приключения"), QStringLiteral("exclude_rating=5"),
                   QStringLiteral("exclude_quality=TS"), QStringLiteral("original_audio=true")};
    }

    void filterSummaryAndArguments()
    {
        QFETCH(bool, storedTelesync);
        QFETCH(double, storedRating);
        QFETCH(bool, apply);
        QFETCH(QVariantList, countries);
        QFETCH(QVariantList, genres);
        QFETCH(bool, funDubbing);
        QFETCH(bool, telesync);
        QFETCH(QString, maxYear);
        QFETCH(QString, minRating);
        QFETCH(QString, minYear);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, query);
        m_prefs->setHideTelesync(storedTelesync);
        m_prefs->setMinRating(storedRating);

        HomeViewModel *vm = makeViewModel();
        QVERIFY(settle(vm));
        if (apply) {
            // Drops the first page from the record, so exactly one request is expected whether or
            // not the filter is applied.
            m_service->clearRequests();
            // The last three arguments are all strings in the order maxYear, minRating, minYear.
            // Swapping two of them still compiles.
            vm->applyFilter(countries, genres, funDubbing, telesync, maxYear, minRating, minYear);
            QVERIFY(settle(vm));
            QCOMPARE(vm->checkedCountries().size(), 70);
            QCOMPARE(vm->checkedGenres().size(), 15);
        }
        QCOMPARE(vm->filterSummaryLines(), lines);
        const auto sent = contentRequests(*m_service);
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(queryItems(sent.front()), query);
    }

    void clearFilterGoesBackToThePreferences()
    {
        m_prefs->setHideTelesync(true);
        m_prefs->setMinRating(6.5);
        HomeViewModel *vm = makeViewModel();
        QVERIFY(settle(vm));
        // The stored number becomes text with a decimal point, the form in which it is sent.
        QCOMPARE(vm->minRating(), QStringLiteral("6.5"));
        // Everything differs from the stored values: years, country, genre, a rating of 9 against
        // 6.5, telesync off against on and dubbing on against off. That makes the six lines
        // counted below.
        vm->applyFilter(flags(70, {3}), flags(15, {3}), true, false, QStringLiteral("2020"), QStringLiteral("9"),
            QStringLiteral("2000"));
        QVERIFY(settle(vm));
        QCOMPARE(vm->filterSummaryLines().size(), 6);

        // Read once: a later change of the preferences shows only after clearFilter.
        m_prefs->setHideNSFW(true);
        m_prefs->setHideFunDubbing(true);
        // hideNSFW is already true in the preferences, but the filter keeps the value it read at
        // its start.
        QVERIFY(!vm->hideNSFW());
        m_service->clearRequests();
        vm->clearFilter();
        QVERIFY(settle(vm));
        QCOMPARE(vm->minYear(), QString());
        QCOMPARE(vm->maxYear(), QString());
        QCOMPARE(vm->minRating(), QStringLiteral("6.5"));
        QVERIFY(vm->hideTelesync());
        QVERIFY(vm->hideFunDubbing());
        QVERIFY(vm->hideNSFW());
        QCOMPARE(vm->checkedCountries(), QList<bool>(70, false));
        QCOMPARE(vm->checkedGenres(), QList<bool>(15, false));
        QVERIFY(vm->filterSummaryLines().isEmpty());
        // The changed preferences now show in the request as original_audio and age. The brackets
        // around the list keep its commas from being read as separate macro arguments.
        QCOMPARE(queryItems(contentRequests(*m_service).front()),
            (QStringList {QStringLiteral("exclude_rating=6.5"), QStringLiteral("exclude_quality=TS"),
                QStringLiteral("original_audio=true"), QStringLiteral("age=true")}));
    }

    void failedPageKeepsTheTitlesAndTellsTheUser()
    {
        HomeViewModel *vm = makeViewModel();
        QVERIFY(settle(vm));
        const QString firstId = vm->movies().front().id;
        QSignalSpy notices(vm, &HomeViewModel::messageAdded);
        // Fails one request with status 500; the rule is then used up, so the second attempt below
        // succeeds.
        m_service->addFault(serviceFault(kContentPath, 500, 0, 1));
        vm->requestNextPage();
        QVERIFY(settle(vm));
        // The failure leaves the loading state and the titles as a user would need them to try
        // again: 20 titles still there and nothing pending.
        QCOMPARE(vm->movieCount(), 20);
        QCOMPARE(vm->movies().front().id, firstId);
        QCOMPARE(vm->messages(), QStringList {kFailed});
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), kFailed);

        // The page is still there to be had.
        vm->requestNextPage();
        QVERIFY(settle(vm));
        QCOMPARE(vm->movieCount(), 40);
        // A page that succeeds adds no message, and it does not remove the earlier one either.
        QCOMPARE(vm->messages().size(), 1);
    }

    void pagesGrowTheTitleListRowByRow()
    {
        HomeViewModel *vm = makeViewModel();
        QVERIFY(settle(vm));
        TitleListModel *titles = vm->titles();
        QCOMPARE(titles->count(), 20);
        // A copy taken before the next page, to show that the first 20 records are unchanged
        // afterwards.
        const QList<MovieDto> before = vm->movies();
        // Each kind of model change has its own spy. A list rebuilt on every page would end with
        // the same rows, but it would show up as a reset and a view would lose its place.
        QSignalSpy inserted(titles, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(titles, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(titles, &QAbstractItemModel::modelReset);
        QSignalSpy removed(titles, &QAbstractItemModel::rowsRemoved);
        QSignalSpy layout(titles, &QAbstractItemModel::layoutChanged);

        // The next page: rows inserted after the others, which stay as they were.
        vm->requestNextPage();
        QVERIFY(settle(vm));
        QCOMPARE(inserted.size(), 1);
        // rowsInserted carries the parent, the first row and the last row. The second page of 20
        // therefore covers rows 20 to 39.
        QCOMPARE(inserted.at(0).at(1).toInt(), 20);
        QCOMPARE(inserted.at(0).at(2).toInt(), 39);
        QCOMPARE(changed.size() + reset.size() + removed.size() + layout.size(), 0);
        QCOMPARE(vm->movies().mid(0, 20), before);

        // Another tab: a new list.
        inserted.clear();
        vm->setCurrentTab(2);
        // The reset happens inside setCurrentTab, so the old titles are gone before the new page
        // is asked for.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(titles->count(), 0);
        QVERIFY(settle(vm));
        QCOMPARE(inserted.size(), 1);
        // The new tab fills from row 0 to row 19 in one insertion.
        QCOMPARE(inserted.at(0).at(2).toInt(), 19);
        QVERIFY(isSeries(titles->get(0).value<MovieDto>().id));
    }

    void adultTabFollowsTheAccountAndThePreference()
    {
        const QStringList seven = {QStringLiteral("ALL"), QStringLiteral("MOVIES"), QStringLiteral("SERIES"),
            QStringLiteral("TOONS"), QStringLiteral("ANIME"), QStringLiteral("DOCUMENTARY"), QStringLiteral("TV_SHOW")};
        const QStringList eight = seven + QStringList {QStringLiteral("ADULT")};
        // The key must be stored before the app view model is made, since this one loads the
        // account through the repository.
        m_prefs->setUserKey(QStringLiteral("premiumdemo2024key"));
        m_app = std::make_unique<AppViewModel>(m_prefs, AppViewModel::Sources::of(m_repo.get()));
        HomeViewModel *vm = makeViewModel();
        // Counts the changes over the whole test, so each step below also proves that no extra
        // signal was sent.
        QSignalSpy tabsChanged(vm, &HomeViewModel::visibleTabsChanged);
        // Checked before the event loop runs, so the account cannot have arrived.
        QCOMPARE(tabNames(vm), seven); // the account is not in yet
        QTRY_VERIFY_WITH_TIMEOUT(m_app->premium(), kPageTimeout);
        QCOMPARE(tabNames(vm), eight);
        QCOMPARE(tabsChanged.size(), 1);
        QVERIFY(settle(vm));

        // Other preferences leave the tabs alone.
        m_prefs->setHideTelesync(true);
        QCOMPARE(tabsChanged.size(), 1);

        // Hidden while the screen is up, and left when it was the one selected.
        vm->setCurrentTab(7);
        QVERIFY(settle(vm));
        m_service->clearRequests();
        m_prefs->setHideNSFW(true);
        // The signal comes while the preference is being set, with no waiting.
        QCOMPARE(tabsChanged.size(), 2);
        QCOMPARE(tabNames(vm), seven);
        // The selected tab no longer exists, so the selection falls back to the first one, and the
        // list is loaded again for it.
        QCOMPARE(vm->currentTab(), 0);
        QVERIFY(settle(vm));
        // back() is the latest request, the one made for the tab the selection fell back to.
        QCOMPARE(contentRequests(*m_service).back().header("Category"), std::string("all"));

        m_prefs->setHideNSFW(false);
        QCOMPARE(tabNames(vm), eight);
        // The tab's return does not bring the old selection back.
        QCOMPARE(vm->currentTab(), 0);
        // Signed out: gone again.
        m_prefs->setUserKey(QString());
        // Clearing the key does not drop the account already held; this call takes it up again.
        m_app->setUserDto();
        QCOMPARE(tabNames(vm), seven);
        // The four changes are the account arriving, the tab hidden, the tab shown again and
        // signing out.
        QCOMPARE(tabsChanged.size(), 4);
    }

    void searchHistoryThatCannotBeReadIsReported()
    {
        HomeViewModel *vm = makeViewModel();
        QVERIFY(settle(vm));
        // With one entry stored, the empty list below can come only from the failure and not from
        // an empty history.
        m_repo->addSearchHistory(QStringLiteral("ночь"));
        // The table goes away under the list (put back whatever happens).
        m_db->connection().exec(QStringLiteral("ALTER TABLE HistoryDto RENAME TO HistoryDtoAway"));
        // A failed check returns from the test early, so the table is put back by a destructor.
        // The database is shared by all tests, and later ones would otherwise find the table
        // missing.
        struct PutBack
        {
            AppDatabase *db;
            ~PutBack() { db->connection().exec(QStringLiteral("ALTER TABLE HistoryDtoAway RENAME TO HistoryDto")); }
        } putBack {m_db.get()};
        QSignalSpy notices(vm, &HomeViewModel::messageAdded);
        QSignalSpy loaded(vm, &HomeViewModel::searchHistoryLoaded);
        vm->loadSearchHistory();
        // The signal is sent on failure too, with an empty list, so a screen waiting for the
        // history gets an answer.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 5000);
        QCOMPARE(loaded.at(0).at(0).toStringList(), QStringList {});
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), kFailed);
        QCOMPARE(vm->messages(), QStringList {kFailed});
        // Once only: the failed list is not followed any further.
        QTest::qWait(int(DbStreamBase::kInterval.count()) + 500);
        // The wait above is longer than one polling interval, so a stream still followed would
        // have reported again by now.
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(notices.size(), 1);
    }

    // The update prompt, decided here and answered through the dialog host (the test answers for
    // the user): after the splash, once per screen, never after the screen is gone.
    void updatePromptComesOnceAfterTheSplash_data()
    {
        // The answer is a QVariant because it takes several forms: true to install, false to
        // cancel, the text "skip", or an invalid value when the dialog is dismissed.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("install");
        QTest::newRow("install") << QVariant(true) << true;
        QTest::newRow("cancel") << QVariant(false) << false;
        QTest::newRow("skip") << QVariant(QStringLiteral("skip")) << false;
        QTest::newRow("dismissed") << QVariant() << false;
    }
    // Builds a view model with a dialog host, records each prompt with its id, answers through
    // finish, and then checks that later changes do not bring a second prompt.
    void updatePromptComesOnceAfterTheSplash()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, install);
        // 20600 is above the local 20501, so the offer counts as newer. The number comes back in
        // the package name checked below.
        m_service->setUpdateOffer({.version = 20600, .changelog = "Новое", .packagePath = {}});
        DialogHost dialogs;
        QList<std::pair<int, QVariantMap>> asked;
        connect(
            &dialogs, &DialogHost::dialogRequested, this, [&](int id, DialogHost::Kind kind, const QVariantMap &args) {
                // On a mismatch QCOMPARE leaves the lambda, so a dialog of another kind is not
                // added to the list either.
                QCOMPARE(kind, DialogHost::Update);
                asked.append({id, args});
            });
        HomeViewModel *vm = makeViewModel(&dialogs);
        QSignalSpy installs(vm, &HomeViewModel::installRequested);
        QTRY_VERIFY_WITH_TIMEOUT(vm->updateIsNewer(), kPageTimeout);
        // The offer may arrive before or after the splash goes, so the early check applies only
        // while the splash is still up.
        if (!m_app->splashShown())
            QVERIFY(asked.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(m_app->splashShown(), 5000);
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).second.value(QStringLiteral("changelog")).toString(), QStringLiteral("Новое"));
        QCOMPARE(asked.at(0).second.value(QStringLiteral("canSkip")).toBool(), true);

        dialogs.finish(asked.at(0).first, answer);
        // Every answer clears the offer, a dismissal included; installing alone sends
        // installRequested.
        QTRY_VERIFY(!vm->updateResult());
        QCOMPARE(installs.size(), install ? 1 : 0);
        if (install)
            QVERIFY(installs.at(0).at(0).toString().endsWith(QStringLiteral("/updates/ZYN_20600.exe")));
        // Not again on this screen, whatever changes.
        static_cast<void>(vm->_checkUpdate());
        // The second check brings the same newer offer back, so the conditions for a prompt are
        // met again. The user and tab changes that follow must not raise one.
        QTRY_VERIFY_WITH_TIMEOUT(vm->updateResult(), kPageTimeout);
        m_app->setUserDto();
        vm->setCurrentTab(1);
        QVERIFY(settle(vm));
        QTest::qWait(200);
        QCOMPARE(asked.size(), 1);
    }

    void updatePromptGoesWithTheScreen()
    {
        m_service->setUpdateOffer({.version = 20600, .changelog = std::nullopt, .packagePath = {}});
        DialogHost dialogs;
        QList<int> asked;
        connect(&dialogs, &DialogHost::dialogRequested, this, [&](int id) { asked.append(id); });
        QSignalSpy closes(&dialogs, &DialogHost::closeRequested);

        // Gone before the splash is: never shown.
        HomeViewModel *vm = makeViewModel(&dialogs);
        QTRY_VERIFY_WITH_TIMEOUT(vm->updateIsNewer(), kPageTimeout);
        vm->dispose();
        // Ends the splash by hand, since the disposed view model no longer does it.
        m_app->setSplashShown(true);
        QTest::qWait(200);
        QVERIFY(asked.isEmpty());
        // The next makeViewModel destroys this view model, so its page has to land first.
        QTRY_VERIFY_WITH_TIMEOUT(!vm->pager().hasRequestOnItsWay(), kPageTimeout);

        // Gone while it shows: the prompt is closed with it.
        vm = makeViewModel(&dialogs);
        // The splash is already over, so this prompt comes as soon as the offer is in.
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, kPageTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!vm->pager().hasRequestOnItsWay(), kPageTimeout);
        // Destroyed without dispose, so the destructor has to close the prompt itself.
        m_vm.reset();
        QCOMPARE(closes.size(), 1);
        QCOMPARE(closes.at(0).at(0).toInt(), asked.at(0));
        // The dialog may still report back after it was told to close. The view model that asked
        // is gone by then, and the answer must not be delivered to it.
        dialogs.finish(asked.at(0), QVariant());
    }

    // Whoever still awaits a dialog when the dialogs go hears a dismissal, so the step ends
    // (before, it stayed suspended for good, and its frames were lost).
    void openDialogsEndAsDismissedWhenTheDialogsGo()
    {
        // Held by pointer so that the test can end its life while two dialogs are open.
        auto dialogs = std::make_unique<DialogHost>();
        auto confirm = dialogs->showConfirmDialog(
            QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("Нет"), QStringLiteral("Да"));
        auto message = dialogs->showAppMessageDialog(QStringLiteral("m"));
        QVERIFY(!confirm.isReady());
        QVERIFY(!message.isReady());
        dialogs.reset();
        // Both are ready as soon as the host is gone, with no event loop in between.
        QVERIFY(confirm.isReady());
        QVERIFY(message.isReady());
        // An empty optional means dismissed, which a caller can tell apart from an answer of true
        // or false.
        QCOMPARE(zyn::waitFor(std::move(confirm)), std::optional<bool>());
    }

    void updateCheck_data()
    {
        QTest::addColumn<int>("offered"); // 0: the check fails
        QTest::addColumn<bool>("newer");
        QTest::newRow("newer") << 20502 << true;
        QTest::newRow("same") << 20501 << false;
        QTest::newRow("failed") << 0 << false;
    }

    void updateCheck()
    {
        QFETCH(int, offered);
        QFETCH(bool, newer);
        // An offer of 0 stands for a failing check: the version request gets status 500 and no
        // offer is set.
        if (offered)
            m_service->setUpdateOffer({.version = offered, .changelog = std::nullopt, .packagePath = {}});
        else
            m_service->addFault(serviceFault("/api-zyn/pcversion/", 500, 0, 0));
        // The handler goes in before the view model is made, because the check starts with it and
        // its log line could otherwise be missed.
        g_log.clear();
        g_previousHandler = qInstallMessageHandler(captureLog);
        HomeViewModel *vm = makeViewModel();
        QTRY_VERIFY_WITH_TIMEOUT(g_log.filter(QStringLiteral("HomeViewModel: ")).size() == 1, kPageTimeout);
        // Put back as soon as the line has arrived, ahead of the comparisons, which can return
        // early.
        qInstallMessageHandler(g_previousHandler);

        const QString line = g_log.filter(QStringLiteral("HomeViewModel: ")).front();
        QCOMPARE(vm->updateIsNewer(), newer);
        if (!offered) {
            QVERIFY(!vm->updateResult());
            // The property must be invalid and not an empty record, so that a QML test such as
            // "vm.updateResult ? ..." takes its second branch.
            QVERIFY(!vm->property("updateResult").isValid());
            QCOMPARE(line, QStringLiteral("HomeViewModel: checkUpdate returned null (pcversion/ failed or empty)"));
            return;
        }
        QVERIFY(vm->updateResult());
        QCOMPARE(vm->updateResult()->version, qint64(offered));
        QVERIFY(vm->updateResult()->url.endsWith(QStringLiteral("/updates/ZYN_%1.exe").arg(offered)));
        // The three values are passed in a single arg call, which replaces them in one pass. A
        // percent sign inside the address is then not taken for a placeholder.
        QCOMPARE(line,
            QStringLiteral("HomeViewModel: update check OK server=%1 local=20501 newer=%2 url=%3")
                .arg(QString::number(offered), newer ? QStringLiteral("true") : QStringLiteral("false"),
                    vm->updateResult()->url));
        // Clears the offer and with it the newer flag, which cannot stay true without an offer.
        vm->dismissUpdate();
        QVERIFY(!vm->updateResult());
        QVERIFY(!vm->updateIsNewer());
    }

    void splashGoesAfterASecondUnlessDisposed()
    {
        HomeViewModel *vm = makeViewModel();
        QVERIFY(!m_app->splashShown());
        QTRY_VERIFY_WITH_TIMEOUT(m_app->splashShown(), 5000);
        QVERIFY(settle(vm));

        // A disposed view model neither lets the splash go nor takes pages any more.
        m_app = std::make_unique<AppViewModel>(m_prefs, AppViewModel::Sources {});
        // Cleared so that the one request counted below belongs to the view model that is
        // disposed.
        m_service->clearRequests();
        vm = makeViewModel();
        QVERIFY(vm->isLoading());
        vm->dispose();
        // The request was already sent when dispose was called, so it is answered as usual; the
        // point is that its titles are not taken.
        QTRY_COMPARE_WITH_TIMEOUT(contentRequests(*m_service).size(), size_t(1), kPageTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!vm->pager().hasRequestOnItsWay(), kPageTimeout);
        // Longer than the one second after which the splash would go.
        QTest::qWait(1500);
        QVERIFY(!m_app->splashShown());
        // The page was dropped, so nothing ended the loading state. This is why the wait above
        // asks the pager.
        QVERIFY(vm->isLoading());
        QCOMPARE(vm->movieCount(), 0);
    }

    // A card of the "continue watching" row as the screen shows it and hands it to the player.
    void continueCardsSayWhatTheyResume_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("season");
        QTest::addColumn<QString>("episode");
        // Milliseconds, while the note shows minutes and seconds, with hours only when there are
        // any.
        QTest::addColumn<qint64>("resumeMs");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("partLabel");
        QTest::addColumn<QString>("note");
        // 754,000 ms is 754 seconds, or 12 minutes and 34 seconds. With no season or episode the
        // part label is empty and the note holds the time alone.
        QTest::newRow("a film") << QStringLiteral("Фильм") << QStringLiteral("") << QStringLiteral("")
                                << qint64(754'000) << QStringLiteral("Фильм") << QStringLiteral("")
                                << QStringLiteral("с 12:34");
        QTest::newRow("a film past its first hour")
            << QStringLiteral("Фильм") << QStringLiteral("") << QStringLiteral("") << qint64(3'723'000)
            << QStringLiteral("Фильм") << QStringLiteral("") << QStringLiteral("с 1:02:03");
        // The note is the part label followed by the time.
        QTest::newRow("an episode") << QStringLiteral("Сериал") << QStringLiteral("2") << QStringLiteral("5")
                                    << qint64(754'000) << QStringLiteral("Сериал") << QStringLiteral("С2 · Э5")
                                    << QStringLiteral("С2 · Э5 · с 12:34");
        // A position of 0 is worded as "from the start" and not shown as 0:00.
        QTest::newRow("the next episode, from its start")
            << QStringLiteral("Сериал") << QStringLiteral("2") << QStringLiteral("6") << qint64(0)
            << QStringLiteral("Сериал") << QStringLiteral("С2 · Э6") << QStringLiteral("С2 · Э6 · с начала");
        // An empty title gets a fixed text, so the card is never blank. The 60,000 ms also show
        // that the seconds keep two digits: 1:00.
        QTest::newRow("a title not stored")
            << QStringLiteral("") << QStringLiteral("") << QStringLiteral("") << qint64(60'000)
            << QStringLiteral("Без названия") << QStringLiteral("") << QStringLiteral("с 1:00");
    }
    void continueCardsSayWhatTheyResume()
    {
        QFETCH(QString, title);
        QFETCH(QString, season);
        QFETCH(QString, episode);
        QFETCH(qint64, resumeMs);
        QFETCH(QString, shownTitle);
        QFETCH(QString, partLabel);
        QFETCH(QString, note);
        ContinueEntry entry;
        entry.movie = MovieDto::fromId(QStringLiteral("7001"));
        entry.movie.title = title;
        entry.movie.poster = QStringLiteral("https://127.0.0.1/p.png");
        entry.key = {
            .movieId = QStringLiteral("7001"), .season = season, .episode = episode, .voice = QStringLiteral("Дубляж")};
        entry.url = QStringLiteral("https://127.0.0.1/page");
        entry.resumeMs = resumeMs;
        entry.progress = 0.25;
        // Called on the class, so the card depends on the entry alone and no view model or page
        // load is needed.
        const QVariantMap card = HomeViewModel::continueCard(entry);
        QCOMPARE(card.value(QStringLiteral("title")).toString(), shownTitle);
        QCOMPARE(card.value(QStringLiteral("partLabel")).toString(), partLabel);
        QCOMPARE(card.value(QStringLiteral("note")).toString(), note);
        QCOMPARE(card.value(QStringLiteral("poster")).toString(), entry.movie.poster);
        QCOMPARE(card.value(QStringLiteral("url")).toString(), entry.url);
        QCOMPARE(card.value(QStringLiteral("progress")).toDouble(), 0.25);
        const QVariantMap part = card.value(QStringLiteral("part")).toMap();
        // The whole map is compared, so a key added or lost on the way to the player is noticed as
        // well.
        QCOMPARE(part,
            (QVariantMap {{QStringLiteral("movieId"), QStringLiteral("7001")}, {QStringLiteral("season"), season},
                {QStringLiteral("episode"), episode}, {QStringLiteral("voice"), QStringLiteral("Дубляж")},
                {QStringLiteral("resumeMs"), resumeMs}}));
    }

    // The row follows the positions while the screen is on show; under another screen (a player
    // recording every few seconds) it is built once the screen shows again, and a position that
    // changes no card changes nothing.
    void theContinueRowFollowsThePositionsWhileOnShow()
    {
        PlaybackPositions *positions = m_repo->positions();
        // Emptied before the view model is made, since the row must start out empty.
        positions->clear();
        HomeViewModel *vm = makeViewModel();
        QVERIFY(vm->continueRow().isEmpty());
        QSignalSpy changes(vm, &HomeViewModel::continueRowChanged);
        MovieDto film = MovieDto::fromId(QStringLiteral("7001"));
        film.title = QStringLiteral("Фильм");
        // The title of a card comes from the stored record. 7002 is left out of the cache below,
        // so its card shows the text for a title not stored.
        m_repo->cacheMovie(film);
        const auto titles = [vm] {
            QStringList out;
            for (const QVariant &card : vm->continueRow())
                out.append(card.toMap().value(QStringLiteral("title")).toString());
            return out;
        };
        const QString page = QStringLiteral("https://127.0.0.1/film");
        // 600,000 of 2,400,000 ms, a progress of 0.25. The row has already changed when record
        // returns, so no wait is needed.
        QVERIFY(positions->record({.movieId = film.id}, page, 600'000, 2'400'000));
        QCOMPARE(titles(), QStringList {QStringLiteral("Фильм")});
        QCOMPARE(changes.count(), 1);
        // The same place again: the same card.
        QVERIFY(positions->record({.movieId = film.id}, page, 600'000, 2'400'000));
        // Still one: the rebuilt row equals the old one, so no signal is sent and the view is not
        // redrawn.
        QCOMPARE(changes.count(), 1);

        // From here the row is left alone. The two records that follow change the stored positions
        // but not the cards, so the film still shows 0.25 below.
        vm->setCurrent(false);
        QVERIFY(positions->record({.movieId = film.id}, page, 1'200'000, 2'400'000));
        QVERIFY(positions->record({.movieId = QStringLiteral("7002")}, page, 600'000, 2'400'000));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(vm->continueRow().first().toMap().value(QStringLiteral("progress")).toDouble(), 0.25);
        vm->setCurrent(true);
        // Two positions changed while the screen was away, but showing it again rebuilds the row
        // once.
        QCOMPARE(changes.count(), 2);
        // The position recorded last comes first, so the untitled 7002 stands before the film,
        // whose progress is now 1,200,000 of 2,400,000, or 0.5.
        QCOMPARE(titles(), (QStringList {QStringLiteral("Без названия"), QStringLiteral("Фильм")}));
        QCOMPARE(vm->continueRow().last().toMap().value(QStringLiteral("progress")).toDouble(), 0.5);

        vm->removeFromContinueRow(QStringLiteral("7002"));
        QCOMPARE(titles(), QStringList {QStringLiteral("Фильм")});
        // Removing a card is one change, reported like the others.
        QCOMPARE(changes.count(), 3);
        positions->clear();
        QVERIFY(vm->continueRow().isEmpty());
    }

    void madeForAScreenFromQml()
    {
        // The view model made by QML takes its repository, preferences and version from this
        // application object, not from constructor arguments.
        ZynApp app({.preferences = m_prefs,
            .repository = m_repo.get(),
            .appViewModel = m_app.get(),
            .versionCode = m_config.versionCode});
        QQmlComponent component(app.engine());
        component.setData(R"(
import QtQuick
import Zyn
Item {
    property HomeViewModel vm: HomeViewModel {}
    readonly property string secondTab: vm.tabs[1].title + "/" + vm.tabs[1].name + "/" + vm.tabs[7].isAdult
    readonly property int names: vm.genreNames.length + vm.countryNames.length
    readonly property string firstTitle: vm.movieCount > 0 ? vm.movieAt(0).title : ""
    readonly property int update: vm.updateResult ? vm.updateResult.version : -1
}
)",
            QUrl(QStringLiteral("qrc:/test/Home.qml")));
        // create() gives null if the QML does not load; the error text then goes into the failure
        // message.
        std::unique_ptr<QObject> item(component.create());
        QVERIFY2(item, qPrintable(component.errorString()));
        // A QPointer becomes null when its object is destroyed, which is how the end of the view
        // model is seen below.
        QPointer<QObject> vm = item->property("vm").value<QObject *>();
        QVERIFY(vm);
        // The item is its parent, and that ties the view model's life to the screen.
        QCOMPARE(vm->parent(), item.get());
        QCOMPARE(item->property("secondTab").toString(), QStringLiteral("Фильмы/MOVIES/true"));
        // 15 genres and 70 countries.
        QCOMPARE(item->property("names").toInt(), 85);
        QTRY_VERIFY_WITH_TIMEOUT(!item->property("firstTitle").toString().isEmpty(), kPageTimeout);
        QCOMPARE(
            item->property("firstTitle").toString(), qobject_cast<HomeViewModel *>(vm.data())->movies().front().title);
        // The binding gives -1 until the check answers, then the version of the default offer.
        QTRY_COMPARE_WITH_TIMEOUT(item->property("update").toInt(), 20501, kPageTimeout);

        // The card view of each title, by the list model's roles: what the service left out is
        // absent, the rest as sent, and the whole record for opening it.
        auto *home = qobject_cast<HomeViewModel *>(vm.data());
        TitleListModel *titles = home->titles();
        QCOMPARE(titles->rowCount(), home->movieCount());
        const QHash<int, QByteArray> roles = titles->roleNames();
        // Counts the fields the service left out, so that the test can show that it met both
        // cases.
        int absent = 0;
        for (int i = 0; i < home->movieCount(); ++i) {
            const MovieDto &m = home->movies().at(i);
            const QModelIndex row = titles->index(i);
            const QList<std::pair<QByteArray, QString>> fields = {{"title", m.title}, {"genres", m.genres},
                {"year", m.year}, {"poster", m.poster}, {"rating", m.rating}, {"collapseQuality", m.collapseQuality},
                {"season", m.season}, {"series", m.series}};
            for (const auto &[key, value] : fields) {
                const QVariant shown = titles->data(row, roles.key(key));
                // A null QString means the field was not sent, and an empty one that it was sent
                // empty. Only the first may give an invalid value.
                QCOMPARE(shown.isValid(), !value.isNull());
                if (!value.isNull())
                    QCOMPARE(shown.toString(), value);
                absent += value.isNull() ? 1 : 0;
            }
            QCOMPARE(titles->data(row, roles.key("movie")).value<MovieDto>().id, m.id);
        }
        QVERIFY(absent > 0); // films have no season: the page shows both cases
        // The row count is one past the last row, so index() gives an invalid index, and data and
        // get must answer with an invalid value.
        QVERIFY(!titles->data(titles->index(home->movieCount()), roles.key("title")).isValid());
        QVERIFY(!titles->get(home->movieCount()).isValid());

        // It goes with its screen.
        item.reset();
        // Destroying the item took the view model with it.
        QVERIFY(!vm);

        // Without a repository it takes nothing and starts nothing, and says so.
        ZynApp bare({.preferences = m_prefs, .appViewModel = m_app.get()});
        QQmlComponent bareComponent(bare.engine());
        bareComponent.setData("import QtQuick\nimport Zyn\nItem { property HomeViewModel vm: HomeViewModel {} }",
            QUrl(QStringLiteral("qrc:/test/Bare.qml")));
        // Registered before create(), since the warning is logged while the view model is made.
        // The test also fails if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, "HomeViewModel: the application has no repository");
        std::unique_ptr<QObject> bareItem(bareComponent.create());
        QVERIFY2(bareItem, qPrintable(bareComponent.errorString()));
        auto *inert = qobject_cast<HomeViewModel *>(bareItem->property("vm").value<QObject *>());
        QVERIFY(inert);
        // Without a repository the object still exists and its properties can be read, so a screen
        // bound to it shows an empty list.
        QVERIFY(!inert->attached());
        QCOMPARE(inert->movieCount(), 0);
    }
};

// Provides a main that creates the application object, with the event loop the waits rely on, and
// runs the private slots as tests.
QTEST_MAIN(TestHomeViewModel)
#include "test_home_view_model.moc"
