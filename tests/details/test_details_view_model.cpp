// The details view model against the stand-in service over real HTTPS, with a real database file:
// the partial record first and the full one with its links after, the cache, the actions and their
// edge cases, and a sequel opened while the first title still loads.
#include "../api/demo_env.h"
#include "core/async.h"
#include "data/app_paths.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "demo_service.h"
#include "state/app_view_model.h"
#include "test_env.h"
#include "ui/screens/details/details_view_model.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(ZynPlugin)

using namespace zyn;

namespace {

// Milliseconds. It is an upper bound for polling waits, which end as soon as their condition
// holds, so a large value costs time only when a test fails.
constexpr int kTimeout = 15000;
// Stored as the user key by tests that act as a signed-in user; init() puts back an empty key, so
// a test that needs it must set it itself.
const QString kPremiumKey = QStringLiteral("premiumdemo2024key");

// For id "12" this gives "/api-zyn/content/12/". The closing slash matters where the text is used
// as a prefix: without it, title 12 would also match the paths of title 123.
std::string contentPath(const QString &id)
{
    return "/api-zyn/content/" + id.toStdString() + "/";
}

} // namespace

// Members are destroyed in reverse order of declaration, so the view model goes before the app
// model, the repository, the network manager and the database it reaches through raw pointers.
// Keep new members in dependency order.
class TestDetailsViewModel : public QObject
{
    Q_OBJECT

    DemoEnv m_demo;
    // Borrowed from m_demo, as is m_prefs below. Both stay null until initTestCase() has started
    // the demo environment.
    demo::DemoService *m_service = nullptr;
    Preferences *m_prefs = nullptr;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    std::unique_ptr<MainRepository> m_repo;
    std::unique_ptr<AppViewModel> m_app;
    std::unique_ptr<DetailsViewModel> m_vm;

    // Replaces the view model of the test, which destroys the earlier one: a pointer from a
    // previous open() or openLoaded() dangles after this call. Copy what is still needed from the
    // old model first. The record passed in holds just the id, so everything else has to come from
    // loading.
    DetailsViewModel *open(const QString &id)
    {
        m_vm = std::make_unique<DetailsViewModel>(m_app.get(), m_prefs, m_repo.get(), MovieDto::fromId(id));
        return m_vm.get();
    }

    // Gives null when loading has not ended within kTimeout. A finished load is not a successful
    // one: a title the service refuses also ends here, with the bare record still in place.
    DetailsViewModel *openLoaded(const QString &id)
    {
        DetailsViewModel *vm = open(id);
        if (!QTest::qWaitFor([vm] { return !vm->isLoading(); }, kTimeout))
            return nullptr;
        return vm;
    }

    // The first title of the catalogue that `pick` accepts, as the client spells its id.
    QString titleWhere(const std::function<bool(const demo::Title &)> &pick) const
    {
        // Returns the first match in catalogue order, so the same condition picks the same title
        // each time. With no match the result is a null string, which a caller can catch with
        // isEmpty().
        for (const demo::Title &t : m_service->catalogue().titles)
            if (pick(t))
                return QString::number(t.id);
        return {};
    }

    // Counts recorded requests since the last clearRequests(). Calling rfind with position 0 can
    // match at the very start and nowhere else, which makes it a prefix test: "/api-zyn/notif/"
    // counts a path that begins with it, but not one that holds it further on.
    [[nodiscard]] int requestsTo(const std::string &pathPrefix, const std::string &method) const
    {
        int n = 0;
        for (const auto &r : m_service->requests())
            if (r.method == method && r.path.rfind(pathPrefix, 0) == 0)
                ++n;
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once, before the first init(). The demo environment has to be up before its
        // service, preferences and home path are read, and the database file is placed inside that
        // temporary home.
        const QString error = m_demo.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_service = m_demo.service.get();
        m_prefs = m_demo.preferences.get();
        m_db = AppDatabase::openAt(AppPaths::databaseFile(m_demo.home->path()));
    }

    void init()
    {
        // Runs before each test and again before each data row. Signing out comes first so that
        // the app model and repository built below start without a user.
        m_prefs->setUserKey(QString());
        m_service->clearFaults();
        m_service->resetState();
        // The database is opened once for the run, and this is the one call made on it between
        // tests. Other rows an earlier test wrote are not dealt with here, so a test should not
        // assume an empty database.
        m_db->clearFavorites();
        // Fresh connections: a fault that answers a POST before reading its body leaves the body on
        // the kept-alive connection, where the stand-in takes it for the next request.
        m_nam = std::make_unique<QNetworkAccessManager>();
        // Built from the bottom up: the repository takes the network manager, and the app model
        // takes its sources from the repository.
        m_repo = std::make_unique<MainRepository>(m_db.get(), m_prefs, m_nam.get(), m_demo.config);
        m_app = std::make_unique<AppViewModel>(m_prefs, AppViewModel::Sources::of(m_repo.get()));
        // The player info is loaded up front because the placeholder picture's address is built
        // from its main domain.
        zyn::waitFor(m_app->loadPlayerInfo());
        QVERIFY(m_app->playerInfo());
        // Drops the requests made by this setup. Tests that expect an empty list, such as those
        // for actions without a title, would otherwise see the player info request.
        m_service->clearRequests();
    }

    void cleanup()
    {
        // Torn down from the top, since the view model points at the app model and the repository.
        // The network manager stays until the next init() replaces it, when no repository uses it
        // any longer.
        m_vm.reset();
        m_app.reset();
        m_repo.reset();
    }

    void showsThePartialRecordAtOnceThenTheFullOne()
    {
        // A series with at least two voices gives a record with seasons in its player links, so
        // the season count below has something to compare.
        const QString id = titleWhere([](const demo::Title &t) { return t.isSeries() && t.voices.size() >= 2; });
        QVERIFY(!id.isEmpty());
        // Points into the service's own catalogue, the source of the expected texts and counts.
        const demo::Title *expected = m_service->catalogue().title(id.toInt());

        DetailsViewModel *vm = open(id);
        // Before any answer: the record the screen was opened with.
        QVERIFY(vm->isLoading());
        QVERIFY(vm->movie());
        QCOMPARE(vm->movie()->id, id);
        // An id alone was passed in, so an empty title shows that no answer has been merged yet.
        QVERIFY(vm->movie()->title.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), kTimeout);
        QCOMPARE(vm->movie()->title, QString::fromStdString(expected->title));
        QVERIFY(vm->movie()->playerUrls);
        // The catalogue's sizes are unsigned, while Qt's are signed; QCOMPARE wants the same type
        // on both sides, hence the conversion.
        QCOMPARE(vm->movie()->playerUrls->seasons.size(), qsizetype(expected->seasons.size()));
        QCOMPARE(vm->comments().size(), qsizetype(expected->comments.size()));
        // Loading also hands the record to the app model, so other screens see the same title as
        // selected.
        QVERIFY(m_app->selectedMovie());
        QCOMPARE(m_app->selectedMovie()->id, id);
        QCOMPARE(vm->placeholderImage(),
            QStringLiteral("https://") + m_app->playerInfo()->mainDomain + QStringLiteral("/img/none.webp"));

        // The record was cached: with the service failing, a new screen still gets the full title.
        m_service->addFault(serviceFault(contentPath(id), 500, 0, 0));
        // This destroys the first view model, so vm must not be used from here on; the expected
        // title comes from the catalogue instead.
        DetailsViewModel *again = openLoaded(id);
        QVERIFY(again);
        QCOMPARE(again->movie()->title, QString::fromStdString(expected->title));
    }

    void aTitleThatCannotBeLoadedKeepsTheRecordItWasOpenedWith()
    {
        // Never cached, and the service fails.
        m_service->addFault(serviceFault(contentPath(QStringLiteral("999999")), 500, 0, 0));
        // Loading has to end although the request failed; otherwise openLoaded() would give null
        // after its timeout and the next line would fail.
        DetailsViewModel *vm = openLoaded(QStringLiteral("999999"));
        QVERIFY(vm);
        QCOMPARE(vm->movie()->id, QStringLiteral("999999"));
        QVERIFY(vm->comments().isEmpty());
        QVERIFY(!vm->isFavorite());
    }

    void withoutATitleEveryActionDoesNothing_data()
    {
        // The number selects a case of the switch in the test body; 4 has no case of its own and
        // lands in the default branch.
        QTest::addColumn<int>("action");
        QTest::newRow("comment") << 0;
        QTest::newRow("rate") << 1;
        QTest::newRow("bookmark") << 2;
        QTest::newRow("subscribe") << 3;
        QTest::newRow("watched") << 4;
    }

    void withoutATitleEveryActionDoesNothing()
    {
        QFETCH(int, action);
        // Signed in on purpose: with no user, an action could stop for that reason and the missing
        // title would go untested.
        m_prefs->setUserKey(kPremiumKey);
        // No title given and none selected: nothing is loaded.
        m_vm = std::make_unique<DetailsViewModel>(m_app.get(), m_prefs, m_repo.get(), std::nullopt);
        DetailsViewModel *vm = m_vm.get();
        // Attached before the action runs, so a notification sent during the call is counted too.
        QSignalSpy changed(vm, &DetailsViewModel::changed);
        switch (action) {
        case 0:
            zyn::waitFor(vm->addComment(QStringLiteral("Отличный фильм")));
            break;
        case 1:
            zyn::waitFor(vm->rateMovie(7));
            break;
        case 2:
            zyn::waitFor(vm->toggleFavorite(1));
            break;
        case 3:
            zyn::waitFor(vm->toggleSubscription());
            break;
        default:
            zyn::waitFor(vm->markWatched(SeasonAndEpisode {QStringLiteral("1"), QStringLiteral("1")}));
            break;
        }
        // Gives queued work a turn of the event loop, so a late notification or request would
        // still be caught by the checks that follow.
        QTest::qWait(50);
        QCOMPARE(changed.count(), 0);
        // With no title there is no load to finish, so the loading state stays as it was at the
        // start.
        QVERIFY(vm->isLoading());
        QVERIFY(!vm->movie());
        QVERIFY(m_service->requests().empty());
        QVERIFY(!vm->message());
    }

    void aCommentOfSpacesIsNotSent()
    {
        m_prefs->setUserKey(kPremiumKey);
        DetailsViewModel *vm = openLoaded(titleWhere([](const demo::Title &) { return true; }));
        QVERIFY(vm);
        // Loading the title made requests of its own, so the list is emptied before the action
        // under test.
        m_service->clearRequests();
        QSignalSpy changed(vm, &DetailsViewModel::changed);
        // The text is not empty as a string; it becomes empty once the white space is trimmed, and
        // that must be enough to stop it before a request or a notification.
        zyn::waitFor(vm->addComment(QStringLiteral("   \n\t ")));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(requestsTo("/api-zyn/comments/", "POST"), 0);
    }

    void aCommentIsPostedOrItsRefusalShown_data()
    {
        QTest::addColumn<QString>("userKey");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("added");
        // The spaces at both ends check the trimming, while the dash, the guillemets and the
        // Cyrillic letters check that the text survives the trip as UTF-8.
        QTest::newRow("cyrillic, signed in") << kPremiumKey << QStringLiteral("  Смотрю второй раз — «шедевр»!  ")
                                             << QStringLiteral("Комментарий добавлен, обновите страницу") << true;
        // Here the message expected is the service's own wording, not one of the client's, and the
        // comment list must keep its length.
        QTest::newRow("signed out: the service's text")
            << QString() << QStringLiteral("Хорошо") << QStringLiteral("Войдите, чтобы оставить комментарий") << false;
    }

    void aCommentIsPostedOrItsRefusalShown()
    {
        QFETCH(QString, userKey);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, added);
        m_prefs->setUserKey(userKey);
        DetailsViewModel *vm = openLoaded(titleWhere([](const demo::Title &t) { return !t.comments.empty(); }));
        QVERIFY(vm);
        const qsizetype before = vm->comments().size();
        QSignalSpy changed(vm, &DetailsViewModel::changed);
        zyn::waitFor(vm->addComment(text));
        QVERIFY(vm->message());
        QCOMPARE(*vm->message(), message);
        // A lower bound, because the message and the new comment may be announced together or one
        // after the other.
        QVERIFY(changed.count() >= 1);
        // An accepted comment is appended locally, without reloading: with 2 comments before, 3
        // are shown and the new one is last.
        QCOMPARE(vm->comments().size(), before + (added ? 1 : 0));
        if (added)
            QCOMPARE(vm->comments().constLast().text, text.trimmed());
        vm->clearMessage();
        QVERIFY(!vm->message());
        // Clearing again still notifies.
        const int count = changed.count();
        vm->clearMessage();
        QCOMPARE(changed.count(), count + 1);
    }

    void aFailedRequestGivesTheGeneralCommentError()
    {
        m_prefs->setUserKey(kPremiumKey);
        DetailsViewModel *vm = openLoaded(titleWhere([](const demo::Title &) { return true; }));
        QVERIFY(vm);
        // Added after loading. The title's comments are fetched under the same prefix, so an
        // earlier fault could be spent on that request instead of the post.
        m_service->addFault(serviceFault("/api-zyn/comments/", 500, 0, 1));
        zyn::waitFor(vm->addComment(QStringLiteral("Отличный сериал")));
        // A missing message turns into an empty string, so the test fails with a readable
        // comparison instead of reading an empty optional.
        QCOMPARE(vm->message().value_or(QString()), QStringLiteral("Произошла ошибка..."));
    }

    void ratingUpdatesTheOwnFiguresUnlessItFails_data()
    {
        QTest::addColumn<int>("status");
        // Status 0 means that no fault is added, and the service answers normally.
        QTest::newRow("accepted") << 0;
        QTest::newRow("failed") << 500;
    }

    void ratingUpdatesTheOwnFiguresUnlessItFails()
    {
        QFETCH(int, status);
        DetailsViewModel *vm = openLoaded(titleWhere([](const demo::Title &t) { return t.ratingTenths > 0; }));
        QVERIFY(vm);
        // A copy, because rating changes the model's record in place and the old figures are
        // needed for the comparison.
        const MovieDto before = *vm->movie();
        // The database streams' first lists land now; the next come two seconds later.
        QTest::qWait(300);
        if (status)
            m_service->addFault(serviceFault("/api-zyn/content/" + before.id.toStdString() + "/rating", status, 0, 1));
        QSignalSpy changed(vm, &DetailsViewModel::changed);
        zyn::waitFor(vm->rateMovie(1));
        // Checked for both rows: the failing case must also have reached the service, or unchanged
        // figures would prove nothing.
        QCOMPARE(requestsTo("/api-zyn/content/" + before.id.toStdString() + "/rating", "POST"), 1);
        if (status) {
            // A failed rating leaves no trace in the model, not even a notification.
            QCOMPARE(changed.count(), 0);
            QCOMPARE(vm->movie()->ratingZyn, before.ratingZyn);
            QCOMPARE(vm->movie()->votesZyn, before.votesZyn);
        } else {
            QCOMPARE(changed.count(), 1);
            // One vote of 1 more than before.
            QCOMPARE(vm->movie()->votesZyn.toLongLong(), before.votesZyn.toLongLong() + 1);
            QCOMPARE(vm->ratingText(), vm->movie()->ratingZyn);
            // The figures shown are the ones the service now gives for the title.
            const MovieDto rated = *vm->movie();
            // The rated record was copied above because this call destroys the model it came from.
            DetailsViewModel *again = openLoaded(rated.id);
            QVERIFY(again);
            QCOMPARE(again->movie()->ratingZyn, rated.ratingZyn);
            QCOMPARE(again->movie()->votesZyn, rated.votesZyn);
        }
    }

    void bookmarkingTwiceRemovesTheBookmark()
    {
        const QString id = titleWhere([](const demo::Title &) { return true; });
        DetailsViewModel *vm = openLoaded(id);
        QVERIFY(vm);
        // The argument is the list the bookmark goes into, and it comes back as listId in the
        // stored row.
        zyn::waitFor(vm->toggleFavorite(3));
        QVERIFY(vm->isFavorite());
        auto stored = m_repo->getFavoriteById(id);
        QVERIFY(stored);
        QCOMPARE(stored->listId, 3);
        QCOMPARE(stored->title, vm->movie()->title);
        QCOMPARE(stored->rating, vm->movie()->rating);
        QVERIFY(stored->timestamp > 0);
        // Whatever list is asked for, a bookmarked title loses its bookmark.
        zyn::waitFor(vm->toggleFavorite(1));
        QVERIFY(!vm->isFavorite());
        QVERIFY(!vm->favorite());
        // Looked up in the repository as well, so the bookmark is gone from storage and not merely
        // hidden by the model.
        QVERIFY(!m_repo->getFavoriteById(id));
        // Nothing of it reaches the service.
        QCOMPARE(requestsTo("/api-zyn/notif/", "POST"), 0);
        // A new screen finds the bookmark state in the database.
        zyn::waitFor(vm->toggleFavorite(2));
        DetailsViewModel *again = openLoaded(id);
        QVERIFY(again->isFavorite());
        QCOMPARE(again->favorite()->listId, 2);
    }

    void subscribingSignedOutAsksForASignIn_data()
    {
        QTest::addColumn<QString>("userKey");
        // A null and an empty QString are different values in Qt, and both must count as signed
        // out.
        QTest::newRow("none") << QString();
        QTest::newRow("empty") << QStringLiteral("");
    }

    void subscribingSignedOutAsksForASignIn()
    {
        QFETCH(QString, userKey);
        const QString id = titleWhere([](const demo::Title &) { return true; });
        DetailsViewModel *vm = openLoaded(id);
        QVERIFY(vm);
        m_prefs->setUserKey(userKey);
        // Leaves just the requests of the toggle itself to be counted at the end.
        m_service->clearRequests();
        QSignalSpy changed(vm, &DetailsViewModel::changed);
        zyn::waitFor(vm->toggleSubscription());
        // A fixed token and not a text for the user, so whatever shows the message has to
        // recognise it.
        QCOMPARE(vm->message().value_or(QString()), QStringLiteral("login_required"));
        // One notification, for the message; the subscription state has not changed.
        QCOMPARE(changed.count(), 1);
        QVERIFY(!vm->isSubscribed());
        QVERIFY(!m_repo->getNotificationById(id));
        QCOMPARE(requestsTo("/api-zyn/notif/", "POST"), 0);
    }

    void subscribingSignedInStoresAndTellsTheService()
    {
        m_prefs->setUserKey(kPremiumKey);
        const QString id = titleWhere([](const demo::Title &) { return true; });
        DetailsViewModel *vm = openLoaded(id);
        QVERIFY(vm);
        m_service->clearRequests();
        zyn::waitFor(vm->toggleSubscription());
        QVERIFY(vm->isSubscribed());
        QVERIFY(m_repo->getNotificationById(id));
        zyn::waitFor(vm->toggleSubscription());
        QVERIFY(!vm->isSubscribed());
        QVERIFY(!m_repo->getNotificationById(id));
        // The path is compared without its query, while the target keeps it. The order of the list
        // is checked too: first the add, then the delete for the same id.
        QStringList sent;
        for (const auto &r : m_service->requests())
            if (r.path == "/api-zyn/notif/")
                sent.append(QString::fromStdString(r.target));
        QCOMPARE(sent,
            QStringList({QStringLiteral("/api-zyn/notif/?add=") + id, QStringLiteral("/api-zyn/notif/?del=") + id}));
    }

    void markingTheSameEpisodeTwiceKeepsOneEntry()
    {
        const QString id = titleWhere([](const demo::Title &t) { return t.isSeries(); });
        DetailsViewModel *vm = openLoaded(id);
        QVERIFY(vm);
        QSignalSpy changed(vm, &DetailsViewModel::changed);
        // Taken before the first call, so a timestamp left by an earlier viewing cannot pass the
        // check below.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        // Season and episode are trimmed before they are compared: " 1 " with "2" and "1" with "
        // 2" both become 1/2, so the second call finds the entry of the first.
        zyn::waitFor(vm->markWatched(SeasonAndEpisode {QStringLiteral(" 1 "), QStringLiteral("2")}));
        zyn::waitFor(vm->markWatched(SeasonAndEpisode {QStringLiteral("1"), QStringLiteral(" 2")}));
        // The second call adds no entry but still notifies, which gives two notifications for one
        // part.
        QCOMPARE(changed.count(), 2);
        QVERIFY(vm->movie()->watchedTimestamp >= before);
        QCOMPARE(vm->watchedParts().size(), 1);
        QCOMPARE(vm->watchedParts().constFirst().season, QStringLiteral("1"));
        QCOMPARE(vm->watchedParts().constFirst().episode, QStringLiteral("2"));
        // The database's list replaces the local one and has the part too.
        QTRY_VERIFY_WITH_TIMEOUT(
            vm->watchedParts().size() == 1 && vm->watchedParts().constFirst().id.has_value(), kTimeout);
    }

    void playingAnEpisodeMarksItBeforeThePlayerOpens()
    {
        const QString id = titleWhere([](const demo::Title &t) { return t.isSeries() && !t.trailers.empty(); });
        DetailsViewModel *vm = openLoaded(id);
        QVERIFY(vm);
        // Filled inside the signal handler, so it records what was marked at the moment the player
        // was asked to open, not what was marked by the time playUrl() finished.
        QStringList seenWhenPlayed;
        QString address;
        QVariantMap part;
        connect(vm, &DetailsViewModel::playRequested, vm, [&](const QString &a, const QVariantMap &p) {
            address = a;
            part = p;
            for (const WatchedPart &p : vm->watchedParts())
                seenWhenPlayed.append(p.season + u'/' + p.episode);
        });
        zyn::waitFor(vm->playUrl(QStringLiteral("https://127.0.0.5/embed/serial/x/2/3"), QStringLiteral("Дубляж"),
            QStringLiteral("2"), QStringLiteral("3")));
        // Must stand before the next playUrl(), whose signal appends to the same list again.
        QCOMPARE(seenWhenPlayed, QStringList {QStringLiteral("2/3")});
        // The page address is extended with a query, so it is compared as a start followed by "?"
        // and the option is looked for separately.
        QVERIFY(address.startsWith(QStringLiteral("https://127.0.0.5/embed/serial/x/2/3?")));
        QVERIFY(address.contains(QStringLiteral("episodesOpen=false")));
        // The player is told the part it plays, for its playback position.
        QCOMPARE(part,
            (QVariantMap {{QStringLiteral("movieId"), id}, {QStringLiteral("season"), QStringLiteral("2")},
                {QStringLiteral("episode"), QStringLiteral("3")},
                {QStringLiteral("voice"), QStringLiteral("Дубляж")}}));
        // A film marks the title only; its part has no season or episode.
        zyn::waitFor(
            vm->playUrl(QStringLiteral("https://127.0.0.5/embed/movie/x"), QString(), std::nullopt, std::nullopt));
        // The count still stands at one from the episode above: playing without a season and
        // episode adds no watched part.
        QCOMPARE(vm->watchedParts().size(), 1);
        QVERIFY(vm->movie()->watchedTimestamp > 0);
        QCOMPARE(part,
            (QVariantMap {{QStringLiteral("movieId"), id}, {QStringLiteral("season"), QString()},
                {QStringLiteral("episode"), QString()}, {QStringLiteral("voice"), QString()}}));
        // One of the title's trailers keeps no position.
        QVERIFY(!vm->trailerItems().isEmpty());
        // The address is taken from the model's own trailer list, since that is how an address can
        // be told apart as a trailer.
        const QString trailer = vm->trailerItems().constFirst().toMap().value(QStringLiteral("url")).toString();
        zyn::waitFor(vm->playUrl(trailer, QString(), std::nullopt, std::nullopt));
        QCOMPARE(vm->watchedParts().size(), 1);
        // The whole map is compared, so a trailer's part must not carry a title id or voice beside
        // the flag.
        QCOMPARE(part, (QVariantMap {{QStringLiteral("record"), false}}));
    }

    void aSequelOpenedWhileTheFirstLoadsShowsOnlyTheSequel()
    {
        // Two titles with different comments, the first bookmarked and slow to answer.
        const QString first = titleWhere([](const demo::Title &t) { return t.comments.size() >= 2; });
        // The two titles differ in their comment counts, at least two against exactly one, so a
        // mix-up shows in the size alone.
        const QString second = titleWhere(
            [&](const demo::Title &t) { return QString::number(t.id) != first && t.comments.size() == 1; });
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        {
            // The bookmark is written before the title is opened and belongs to the first title
            // alone, which lets the end of the test detect state carried over to the sequel.
            FavoriteDto f;
            f.id = first;
            f.listId = 1;
            m_repo->insertFavorite(f);
        }
        // Slows down just the comments of the first title. Its main record still arrives quickly,
        // which leaves a window in which it is shown while loading goes on.
        m_service->addFault(serviceFault("/api-zyn/comments/" + first.toStdString() + "/", 0, 1500, 1));
        DetailsViewModel *vm = open(first);
        // The first load has its full record and waits for its comments when the sequel is opened.
        QTRY_VERIFY_WITH_TIMEOUT(!vm->movie()->title.isEmpty(), kTimeout);
        QVERIFY(vm->isLoading());
        QVERIFY(vm->isFavorite());
        QCOMPARE(vm->movie()->id, first);
        // The task is dropped, not awaited: the new record must be in place as soon as the call
        // returns, while the first load is still pending.
        static_cast<void>(vm->loadMovie(MovieDto::fromId(second)));
        QCOMPARE(vm->movie()->id, second);
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), kTimeout);
        // Let the first title's comments arrive too.
        QTest::qWait(2000);
        QCOMPARE(vm->movie()->id, second);
        // The first title's late answer must be discarded: had it been applied, there would be two
        // or more comments here, with the wrong movieId.
        QCOMPARE(vm->comments().size(), 1);
        QCOMPARE(vm->comments().constFirst().movieId, second);
        QVERIFY(!vm->isFavorite());
        QVERIFY(!vm->isLoading());
        QCOMPARE(m_app->selectedMovie()->id, second);
    }

    void crewListsEachPersonOnceWithTheirLastRole()
    {
        // Builds a person whose name follows from the id, so person(2) is "P2" and the expected
        // rows can be read off the lists below.
        const auto person = [](qint64 id) {
            CastBaseDto p;
            p.id = id;
            p.name = QStringLiteral("P") + QString::number(id);
            return p;
        };
        MovieDto movie = MovieDto::fromId(QStringLiteral("1"));
        // Person 1 is producer, then composer; person 2 producer, then director; person 3
        // director, then scenario writer. The later role replaces the earlier one, and each keeps
        // a single row in the order 1, 2, 3.
        movie.producer = {person(1), person(2)};
        movie.directors = {person(3), person(2)};
        movie.scenario = {person(3)};
        movie.composer = {person(1)};
        QStringList rows;
        for (const QVariant &v : DetailsViewModel::crewOf(movie)) {
            const QVariantMap m = v.toMap();
            rows.append(m.value(QStringLiteral("name")).toString() + u':' + m.value(QStringLiteral("role")).toString());
        }
        QCOMPARE(rows,
            QStringList(
                {QStringLiteral("P1:Композитор"), QStringLiteral("P2:Режиссёр"), QStringLiteral("P3:Сценарист")}));
        QVERIFY(DetailsViewModel::crewOf(MovieDto::fromId(QStringLiteral("2"))).isEmpty());
    }

    void nothingIsNotifiedAfterDispose()
    {
        // Disposed while the load is still under way, so answers do arrive later and have a chance
        // to notify.
        DetailsViewModel *vm = open(titleWhere([](const demo::Title &) { return true; }));
        QSignalSpy changed(vm, &DetailsViewModel::changed);
        vm->dispose();
        // Longer than the two seconds between updates of the database streams, so a stream left
        // running would show up as well.
        QTest::qWait(2500);
        QCOMPARE(changed.count(), 0);
    }
};

// Supplies main() with a GUI application and runs the private slots. The moc include after it is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDetailsViewModel)
#include "test_details_view_model.moc"
