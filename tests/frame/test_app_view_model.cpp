// The application state: account loading with the TV token rule, player information loaded until
// one success, selection, sign-out and the splash flag.
#include "state/app_view_model.h"

#include "data/prefs/preferences.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <core/async.h>
#include <qcoro/qcorotimer.h>

using namespace zyn;

namespace {

// Stands in for the account client and the repository: answers after a short real delay, counts
// the requests, and hands out whatever the test queued.
class FakeService : public QObject
{
public:
    QStringList userRequests;
    int playerInfoRequests = 0;
    // Copied into the answer after the delay, so a test can change it between two loads. Left
    // empty, it makes the account load fail.
    std::optional<UserRecord> user;
    // Consumed from the front, one entry per request. A null entry stands for a failed request,
    // and so does an exhausted queue.
    QList<std::optional<PlayerInfoRecord>> playerInfoAnswers;

    // The coroutine runs up to its first suspension before the caller gets the task back, so the
    // key is recorded at once while the answer needs a running event loop.
    QCoro::Task<std::optional<UserRecord>> getUserDto(QString key)
    {
        userRequests.append(key);
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return std::optional<UserRecord>(user);
    }
    QCoro::Task<std::optional<PlayerInfoRecord>> getPlayerInfo()
    {
        ++playerInfoRequests;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return playerInfoAnswers.isEmpty() ? std::nullopt : playerInfoAnswers.takeFirst();
    }

    AppViewModel::Sources sources()
    {
        // Both callbacks capture this object by pointer, so the service has to outlive the view
        // model. The tests declare the service first, which makes the view model go first at the
        // end of the scope.
        return {.user = [this](QString key) { return getUserDto(std::move(key)); },
            .playerInfo = [this] { return getPlayerInfo(); }};
    }
};

UserRecord account(QString tvToken, qint64 group = 0)
{
    UserRecord u;
    u.id = 5;
    u.name = QStringLiteral("Ann");
    u.group = group;
    u.tvToken = std::move(tvToken);
    return u;
}

} // namespace

class TestAppViewModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Declared after the home directory, so at the end it is destroyed before the directory that
    // holds its files.
    std::unique_ptr<Preferences> m_prefs;

private Q_SLOTS:
    // Runs before each test function and before each data row, so no key or token left by one case
    // is seen by the next.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        QString error;
        m_prefs = zyn::waitFor(Preferences::open({.storeFile = m_home->filePath(QStringLiteral("prefs.json")),
                                                     .keyFile = m_home->filePath(QStringLiteral("key")),
                                                     .useKeyring = false},
            &error));
        QVERIFY2(m_prefs, qPrintable(error));
    }

    void noStoredKeyMeansNoAccountRequest()
    {
        FakeService service;
        service.user = account(QStringLiteral("t"));
        AppViewModel vm(m_prefs.get(), service.sources());
        // Well above the fake's 5 ms delay, so a request wrongly started by the constructor would
        // have been made and answered by now.
        QTest::qWait(30);
        QVERIFY(service.userRequests.isEmpty());
        QVERIFY(!vm.userDto());
        QVERIFY(!vm.signedIn());

        // Loading without a key reads the (empty) stored one: signed out, and listeners told.
        QSignalSpy changed(&vm, &AppViewModel::changed);
        zyn::waitFor(vm.loadUser());
        QVERIFY(service.userRequests.isEmpty());
        QCOMPARE(changed.size(), 1);
    }

    void storedKeyStartsLoadingAtConstruction()
    {
        m_prefs->setUserKey(QStringLiteral("key-1"));
        FakeService service;
        service.user = account(QStringLiteral("  tv-7  "), 2);
        AppViewModel vm(m_prefs.get(), service.sources());
        QSignalSpy changed(&vm, &AppViewModel::changed);
        // Checked without running the event loop: the constructor itself has to start the request.
        // The answer is still asleep in the fake, which is why the view is signed out on the next
        // line.
        QCOMPARE(service.userRequests, QStringList {QStringLiteral("key-1")});
        QVERIFY(!vm.signedIn()); // not waited for
        QTRY_VERIFY(vm.signedIn());
        QCOMPARE(changed.size(), 1);
        // The account was built with group 2; the helper's default group is 0.
        QVERIFY(vm.premium());
        // The record held "  tv-7  ", so the token is stored without its surrounding spaces.
        QCOMPARE(m_prefs->tvToken(), QStringLiteral("tv-7"));
    }

    void tvTokenRule_data()
    {
        QTest::addColumn<QString>("recordToken");
        QTest::addColumn<QString>("stored");
        QTest::newRow("white space only keeps the old token") << "   "
                                                              << "old";
        QTest::newRow("missing keeps the old token") << QString() << "old";
        QTest::newRow("trimmed token replaces it") << "\tnew \n"
                                                   << "new";
    }
    void tvTokenRule()
    {
        QFETCH(QString, recordToken);
        QFETCH(QString, stored);
        // A known earlier token lets the rows tell keeping from replacing: blank and missing
        // tokens must leave "old", while "\tnew \n" must give "new".
        m_prefs->setTvToken(QStringLiteral("old"));
        FakeService service;
        service.user = account(recordToken);
        AppViewModel vm(m_prefs.get(), service.sources());
        // No user key is stored here, so the constructor loads nothing and this explicit key
        // causes the single load under test.
        zyn::waitFor(vm.loadUser(QStringLiteral("k")));
        QVERIFY(vm.signedIn());
        QCOMPARE(m_prefs->tvToken(), stored);
    }

    void failedAccountLoadSignsTheViewOutButKeepsTheKey()
    {
        m_prefs->setUserKey(QStringLiteral("key-2"));
        FakeService service;
        service.user = account(QStringLiteral("t"));
        AppViewModel vm(m_prefs.get(), service.sources());
        QTRY_VERIFY(vm.signedIn());
        // From here the fake answers with no account, which is how a failed load looks to the view
        // model.
        service.user.reset();
        zyn::waitFor(vm.loadUser());
        QVERIFY(!vm.signedIn());
        QCOMPARE(m_prefs->userKey(), QStringLiteral("key-2"));
        // One request came from the constructor and one from the explicit load, which took the
        // stored key because none was passed.
        QCOMPARE(service.userRequests.size(), 2);
    }

    // A sign-out while the account is still on its way wins: the account does not come back, and
    // neither does its TV token.
    void signOutDuringAnAccountLoadStaysSignedOut()
    {
        m_prefs->setUserKey(QStringLiteral("key-3"));
        FakeService service;
        service.user = account(QStringLiteral("tv-3"));
        AppViewModel vm(m_prefs.get(), service.sources());
        QVERIFY(!vm.signedIn());
        QCOMPARE(service.userRequests.size(), 1);
        // Called without an account this signs out. It has to come before the event loop runs
        // again, otherwise the pending answer would arrive first and the race would not be tested.
        vm.setUserDto();
        m_prefs->setUserKey(QString());
        // Long enough for the 5 ms answer to arrive, so the checks below see what the view model
        // did with a late account.
        QTest::qWait(50);
        QVERIFY(!vm.signedIn());
        QVERIFY(m_prefs->tvToken().isEmpty());
        // A load after the sign-out is heard as usual.
        zyn::waitFor(vm.loadUser(QStringLiteral("key-4")));
        QVERIFY(vm.signedIn());
    }

    void playerInfoRetriesUntilOneSuccess()
    {
        FakeService service;
        // The first request fails and the second succeeds. A third would find the queue empty, but
        // the request count below shows it is not made.
        service.playerInfoAnswers = {std::nullopt, PlayerInfoRecord {QStringLiteral("main.test")}};
        AppViewModel vm(m_prefs.get(), service.sources());
        QSignalSpy changed(&vm, &AppViewModel::changed);

        zyn::waitFor(vm.loadPlayerInfo()); // unreachable service
        QVERIFY(!vm.playerInfo());
        QVERIFY(!vm.isPlayerInfoLoaded());
        zyn::waitFor(vm.loadPlayerInfo()); // tried again
        QVERIFY(vm.isPlayerInfoLoaded());
        QCOMPARE(vm.playerInfo()->mainDomain, QStringLiteral("main.test"));
        zyn::waitFor(vm.loadPlayerInfo()); // never again
        zyn::waitFor(vm.loadPlayerInfo());
        QCOMPARE(service.playerInfoRequests, 2);
        // Four calls made two requests and gave two signals, so the calls after the success are
        // silent as well.
        QCOMPARE(changed.size(), 2);
    }

    void selectionSignOutAndSplash()
    {
        FakeService service;
        AppViewModel vm(m_prefs.get(), service.sources());
        QSignalSpy changed(&vm, &AppViewModel::changed);

        vm.openMovieById(QStringLiteral("123"));
        QCOMPARE(vm.selectedMovie()->id, QStringLiteral("123"));
        QCOMPARE(vm.selectedMovie()->title, QString(QStringLiteral("")));
        QCOMPARE(vm.property("selectedMovie").value<TitleRecord>().id, QStringLiteral("123"));
        vm.setSelectedMovie({QStringLiteral("9"), QStringLiteral("Nine")});
        QCOMPARE(vm.selectedMovie()->title, QStringLiteral("Nine"));
        // One signal for opening by id and one for setting the record directly.
        QCOMPARE(changed.size(), 2);

        vm.setUserDto();
        QVERIFY(!vm.userDto());
        // Signing out is announced even though no account was loaded: the count goes from 2 to 3.
        QCOMPARE(changed.size(), 3);

        vm.setSplashShown(true);
        vm.setSplashShown(true);
        vm.setSplashShown(false); // never goes back
        QVERIFY(vm.splashShown());
        // Three calls add a single signal, from 3 to 4: repeating true and asking for false both
        // change nothing.
        QCOMPARE(changed.size(), 4);
        // The same through the property, as QML sets it.
        QVERIFY(vm.setProperty("splashShown", true));
        QCOMPARE(changed.size(), 4);
    }
};

// The view model needs an event loop but no windows, so a core application without a GUI is
// enough.
QTEST_GUILESS_MAIN(TestAppViewModel)
#include "test_app_view_model.moc"
