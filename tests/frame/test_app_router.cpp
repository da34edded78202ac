// The route table and the page stack: what each location opens, with what, and how navigation
// changes the stack.
#include "navigation/app_router.h"
#include "state/app_view_model.h"

#include "data/dto/tv_records.h"
#include "data/percent_encoding.h"
#include "data/prefs/preferences.h"
#include "test_env.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

#include <core/async.h>

using namespace zyn;

namespace {

// Checks how locations turn into pages and how a router's stack reacts to navigation. The first
// group of tests calls matchRoute directly and compares the screen, the pattern and the parameters
// of the page it returns. The rest drive an AppRouter built over a new view model, and read its
// top page, its depth and its signals after each step. Slots named with a _data suffix fill a
// table, and Qt Test runs the slot of the matching name once per row. Preferences are opened once,
// before the first test, and shared by the view models.
QVariantMap params(std::initializer_list<std::pair<const QString, QVariant>> values)
{
    // The pairs have const keys, as the elements of std::map do, so the list converts to a
    // std::map from which QMap is built. The resulting keys are sorted, whatever order the caller
    // wrote them in.
    return QVariantMap(values);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, on one object and in one process.
// Type registration therefore carries over from one test to the next, and so does anything stored
// in m_prefs, while routers and view models are local to a test.
class TestAppRouter : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Declared after m_home so that it is destroyed before it. View models receive it as a raw
    // pointer and the ownership stays here.
    std::unique_ptr<Preferences> m_prefs;

    // Gives the caller a view model of its own with empty sources, so a title selected in one test
    // is not still selected in the next. The preferences beneath it are the shared ones.
    std::unique_ptr<AppViewModel> makeViewModel()
    {
        return std::make_unique<AppViewModel>(m_prefs.get(), AppViewModel::Sources {});
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test function, and if it fails none of them runs.
    // That is why the tests use m_prefs without checking it.
    void initTestCase()
    {
        QString error;
        // Opening is asynchronous; waitFor blocks until the result is there. Both files lie in the
        // temporary home, so the preferences of the user running the tests are not touched.
        m_prefs = zyn::waitFor(Preferences::open({.storeFile = m_home.filePath(QStringLiteral("prefs.json")),
                                                     .keyFile = m_home.filePath(QStringLiteral("key")),
                                                     .useKeyring = false},
            &error));
        QVERIFY2(m_prefs, qPrintable(error));
    }

    // First of the functions on purpose: "/k" is matched here before anything in this process has
    // used the channel record type, which once left every channel record after it dropped.
    void channelRecordPassedWhenFirstMatchCameBeforeItsType()
    {
        // A custom type can be found by name once it has been registered, which happens at run
        // time on first use. An invalid answer here shows that the match below really comes before
        // the registration.
        QVERIFY2(!QMetaType::fromName("zyn::TvChannel").isValid(),
            "the channel record type is already in use: this check must run before anything uses it");
        // The value under "channel" is a plain number, so the page opens but the key is left out.
        // This call is also the early match that the second half of the test depends on.
        const auto before = matchRoute(QStringLiteral("/k"), params({{"u", "s"}, {"channel", QVariant(5)}}));
        QVERIFY(before);
        QVERIFY(!before->params.contains(QStringLiteral("channel")));

        TvChannel channel;
        channel.id = 42;
        channel.name = QStringLiteral("Первый");
        // QVariant::fromValue brings the record type into use, after a match has already been
        // made. The same route must now recognise the record and pass it on.
        const auto page
            = matchRoute(QStringLiteral("/k"), params({{"u", "s"}, {"channel", QVariant::fromValue(channel)}}));
        QVERIFY(page);
        QVERIFY(page->params.contains(QStringLiteral("channel")));
        QCOMPARE(page->params.value(QStringLiteral("channel")).value<TvChannel>(), channel);
    }

    // Each row gives a location, the screen and route pattern it must open, and the full set of
    // parameters. A key missing from the expected map must be missing from the page as well.
    void routeTable_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QVariantMap>("expected");

        QTest::newRow("home") << "/x"
                              << "HomeScreen"
                              << "/x" << QVariantMap();
        QTest::newRow("tv channels") << "/j"
                                     << "TvChannelsScreen"
                                     << "/j" << QVariantMap();
        QTest::newRow("collections") << "/p"
                                     << "CollectionsScreen"
                                     << "/p" << QVariantMap();
        // In a query value a plus stands for a space, so "Best+of+2024" arrives as "Best of 2024".
        QTest::newRow("collection, words joined by +") << "/p/c/17?title=Best+of+2024"
                                                       << "CollectionScreen"
                                                       << "/p/c/:id" << params({{"id", 17}, {"title", "Best of 2024"}});
        // The plus signs must become spaces before the percent codes are decoded. In that order
        // "C%2B%2B+" gives "C++ "; the other way round the two real pluses would turn into spaces
        // too.
        QTest::newRow("collection, encoded title keeps a real plus")
            << "/p/c/3?title=C%2B%2B+%D0%BA%D0%B8%D0%BD%D0%BE"
            << "CollectionScreen"
            << "/p/c/:id" << params({{"id", 3}, {"title", QStringLiteral("C++ кино")}});
        // A collection opened without a title gets a default one, so its screen still has a
        // heading to show.
        QTest::newRow("collection without title")
            << "/p/c/5"
            << "CollectionScreen"
            << "/p/c/:id" << params({{"id", 5}, {"title", QStringLiteral("Коллекция")}});
        // An id that does not parse becomes -1 and the page still opens; the title is kept as
        // given.
        QTest::newRow("collection id not a number") << "/p/c/abc?title=X"
                                                    << "CollectionScreen"
                                                    << "/p/c/:id" << params({{"id", -1}, {"title", "X"}});
        // Two path segments after "/p" also fit "/p/c/:id", which must win when the first of them
        // is the literal "c". Here it is "9", so the title is taken from the path and
        // percent-decoded.
        QTest::newRow("collection by path title") << "/p/9/Hello%20World"
                                                  << "CollectionScreen"
                                                  << "/p/:id/:title" << params({{"id", 9}, {"title", "Hello World"}});
        // The trailing slash makes an empty second segment, so this is still the collection route
        // and not the person route "/p/:h". The empty title is replaced by the same default as a
        // missing one.
        QTest::newRow("collection by empty path title")
            << "/p/9/"
            << "CollectionScreen"
            << "/p/:id/:title" << params({{"id", 9}, {"title", QStringLiteral("Коллекция")}});
        // One segment after "/p" means a person, two mean a collection, so the number of segments
        // decides between screens that share a prefix.
        QTest::newRow("person") << "/p/42"
                                << "CastScreen"
                                << "/p/:h" << params({{"id", 42}});
        QTest::newRow("person id not a number") << "/p/abc"
                                                << "CastScreen"
                                                << "/p/:h" << params({{"id", -1}});
        QTest::newRow("profile") << "/s"
                                 << "ProfileScreen"
                                 << "/s" << QVariantMap();
        QTest::newRow("history") << "/i"
                                 << "HistoryScreen"
                                 << "/i" << QVariantMap();
        QTest::newRow("subscriptions") << "/g"
                                       << "SubscriptionsScreen"
                                       << "/g" << QVariantMap();
        QTest::newRow("playlist") << "/d"
                                  << "PlaylistScreen"
                                  << "/d" << QVariantMap();
        QTest::newRow("bookmarks") << "/z"
                                   << "FavoritesScreen"
                                   << "/z" << QVariantMap();
        QTest::newRow("downloads") << "/c"
                                   << "DownloadsScreen"
                                   << "/c" << QVariantMap();
        QTest::newRow("about") << "/v"
                               << "AboutScreen"
                               << "/v" << QVariantMap();
        // The details route carries no parameters: openMovie and openMovieById put the chosen
        // title into the view model instead.
        QTest::newRow("details") << "/n"
                                 << "DetailsScreen"
                                 << "/n" << QVariantMap();
        // Without an address in the path the page has no address key at all, unlike "/k" below,
        // which passes an empty one.
        QTest::newRow("player without address") << "/u"
                                                << "PlayerScreen"
                                                << "/u" << QVariantMap();
        // The address is encoded into a single path segment. Left as it is, its slashes would
        // split into more segments and its question mark would begin the location's own query.
        QTest::newRow("player address with / and ?") << "/u/"
                + encodeUriComponent(QStringLiteral("https:/"
                                                    "/h.test/e/1?voice=a b&x=1"))
                                                     << "PlayerScreen"
                                                     << "/u/:m"
                                                     << params({{"address",
                                                            QStringLiteral("https:/"
                                                                           "/h.test/e/1?voice=a b&x=1")}});
        QTest::newRow("local player, an entry id with | and a Cyrillic voice")
            << "/l/" + encodeUriComponent(QStringLiteral("1001|Дубляж|1|2")) << "LocalPlayerScreen"
            << "/l/:m" << params({{"entryId", QStringLiteral("1001|Дубляж|1|2")}});
        // The query keys u and o become address and categoryId. The p value "x" is not a number,
        // so channelId is left out rather than passed as -1 or 0.
        QTest::newRow("tv player by query") << "/k?u=rtmp%3A%2F%2Fs&o=12&p=x"
                                            << "NativePlayerScreen"
                                            << "/k" << params({{"address", "rtmp://s"}, {"categoryId", 12}});
        QTest::newRow("tv player without values") << "/k"
                                                  << "NativePlayerScreen"
                                                  << "/k" << params({{"address", ""}});
        // "%2F" is decoded after the path has been split, so "abc/def" stays one address instead
        // of becoming two segments. The numbers still come from the query.
        QTest::newRow("tv player by path")
            << "/k/abc%2Fdef?o=3&p=7"
            << "NativePlayerScreen"
            << "/k/:m" << params({{"address", "abc/def"}, {"categoryId", 3}, {"channelId", 7}});
        QTest::newRow("update with url") << "/b?url=https%3A%2F%2Fu.test%2Fp.zip"
                                         << "UpdateScreen"
                                         << "/b"
                                         << params({{"address",
                                                QStringLiteral("https:/"
                                                               "/u.test/p.zip")}});
        // An empty url is passed on as an empty address, so the key is present.
        QTest::newRow("update with empty url") << "/b?url="
                                               << "UpdateScreen"
                                               << "/b" << params({{"address", ""}});
        QTest::newRow("update child route") << "/b/a%2Fb"
                                            << "UpdateScreen"
                                            << "/b/:m" << params({{"address", "a/b"}});
    }
    void routeTable()
    {
        QFETCH(QString, location);
        QFETCH(QString, screen);
        QFETCH(QString, pattern);
        QFETCH(QVariantMap, expected);
        const auto page = matchRoute(location);
        // QVERIFY returns from the function on failure, so the optional is not dereferenced when
        // nothing matched.
        QVERIFY(page);
        QCOMPARE(page->screen, screen);
        QCOMPARE(page->pattern, pattern);
        // QVariantMap keeps its keys sorted, so the two lists can be compared directly, and a
        // parameter too many fails as surely as one too few.
        QCOMPARE(page->params.keys(), expected.keys());
        // Values are compared as text, so an id held as a wider integer than the table's int still
        // matches: 17 is "17" either way.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(page->params.value(it.key()).toString(), it.value().toString());
    }

    // Covers an empty location, a bare slash, a missing leading slash, an unknown name and known
    // routes with surplus segments. For example "/p/c/1" would open a collection, but "/p/c/1/2/3"
    // opens nothing.
    void unknownLocationsOpenNothing()
    {
        for (const char *location : {"", "/", "x", "/q", "/x/1", "/p/c/1/2/3", "/s/extra"})
            QVERIFY2(!matchRoute(QString::fromLatin1(location)), location);
        AppRouter router(makeViewModel().get());
        // A refused push reports false and leaves the stack at its single starting page.
        QVERIFY(!router.push(QStringLiteral("/nowhere")));
        QCOMPARE(router.depth(), 1);
    }

    // The TV player's values can come from the map passed along with the navigation or from the
    // query. A usable map value wins, and the choice is made separately for each key.
    void tvPlayerValuesFromTheNavigationWin_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QVariantMap>("extra");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QVariant>("categoryId");
        QTest::addColumn<QVariant>("channelId");

        // A category given as the text "12" is accepted as the number 12.
        QTest::newRow("o given as text 12")
            << "/k" << params({{"u", "s"}, {"o", "12"}, {"p", 7}}) << "s" << QVariant(12) << QVariant(7);
        QTest::newRow("map wins over query")
            << "/k?u=q&o=1&p=2" << params({{"u", "m"}, {"o", 5}, {"p", 6}}) << "m" << QVariant(5) << QVariant(6);
        // "abc" is no number and 2.5 is not a whole one, so both give way to the query's 1 and 2.
        // The map has no u at all, so the address is the query's "q" as well.
        QTest::newRow("unparsable map values fall back to the query")
            << "/k?u=q&o=1&p=2" << params({{"o", "abc"}, {"p", 2.5}}) << "q" << QVariant(1) << QVariant(2);
        // An invalid QVariant in the expected columns stands for a key that must be absent.
        QTest::newRow("neither gives a number")
            << "/k" << params({{"u", "s"}, {"o", "x"}}) << "s" << QVariant() << QVariant();
    }
    void tvPlayerValuesFromTheNavigationWin()
    {
        QFETCH(QString, location);
        QFETCH(QVariantMap, extra);
        QFETCH(QString, address);
        QFETCH(QVariant, categoryId);
        QFETCH(QVariant, channelId);
        const auto page = matchRoute(location, extra);
        QVERIFY(page);
        QCOMPARE(page->params.value(QStringLiteral("address")).toString(), address);
        QCOMPARE(page->params.value(QStringLiteral("categoryId")).toString(), categoryId.toString());
        // Text alone cannot tell a missing category from an empty one, since both read as an empty
        // string, so presence is checked on its own.
        QCOMPARE(page->params.contains(QStringLiteral("categoryId")), categoryId.isValid());
        QCOMPARE(page->params.value(QStringLiteral("channelId")).toString(), channelId.toString());
        // Something that is not a channel record is not passed on as one.
        QVERIFY(!page->params.contains(QStringLiteral("channel")));
    }

    // The starting stack is home with details above it, depth 2. A replacing destination leaves 1
    // page, a pushing one makes 3, and a code with no destination leaves 2.
    void drawerDestinations_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("depth"); // from "/x" with the details screen pushed on top
        QTest::newRow("0 home replaces") << 0 << "HomeScreen" << 1;
        QTest::newRow("-1 tv replaces") << -1 << "TvChannelsScreen" << 1;
        QTest::newRow("-2 collections replaces") << -2 << "CollectionsScreen" << 1;
        QTest::newRow("1 profile pushes") << 1 << "ProfileScreen" << 3;
        QTest::newRow("2 history pushes") << 2 << "HistoryScreen" << 3;
        QTest::newRow("3 subscriptions pushes") << 3 << "SubscriptionsScreen" << 3;
        QTest::newRow("4 bookmarks pushes") << 4 << "FavoritesScreen" << 3;
        QTest::newRow("5 downloads pushes") << 5 << "DownloadsScreen" << 3;
        QTest::newRow("6 playlist pushes") << 6 << "PlaylistScreen" << 3;
        QTest::newRow("10 about pushes") << 10 << "AboutScreen" << 3;
        QTest::newRow("7 does nothing") << 7 << "DetailsScreen" << 2;
        QTest::newRow("8 does nothing") << 8 << "DetailsScreen" << 2;
        QTest::newRow("-3 does nothing") << -3 << "DetailsScreen" << 2;
    }
    void drawerDestinations()
    {
        QFETCH(int, code);
        QFETCH(QString, screen);
        QFETCH(int, depth);
        // Locals are destroyed in reverse order, so the view model declared here outlives the
        // router that was given a pointer to it.
        auto vm = makeViewModel();
        AppRouter router(vm.get());
        QVERIFY(router.push(QStringLiteral("/n")));
        // Created after the push above, so the signal of that push is not counted.
        QSignalSpy stackChanges(&router, &AppRouter::stackChanged);
        router.navigateAppDrawerDestination(code);
        QCOMPARE(router.currentPage().screen, screen);
        QCOMPARE(router.depth(), depth);
        // In the table a depth of 2 appears just for codes that do nothing, and those must stay
        // silent. A replacement that removes two pages still announces one change.
        QCOMPARE(stackChanges.size(), depth == 2 ? 0 : 1);
    }

    // A replacing destination becomes the bottom of the stack, so back cannot leave it, while a
    // pushed one returns to the page it was opened from.
    void backAfterReplaceAndAfterPush()
    {
        auto vm = makeViewModel();
        AppRouter router(vm.get());
        QSignalSpy replaced(&router, &AppRouter::replaced);
        QSignalSpy pushed(&router, &AppRouter::pushed);
        QCOMPARE(router.location(), QStringLiteral("/x"));

        router.navigateAppDrawerDestination(-2); // "Коллекции"
        QCOMPARE(replaced.size(), 1);
        QVERIFY(!router.canPop());
        QVERIFY(!router.pop()); // back has nowhere to go: home is not under it
        QCOMPARE(router.location(), QStringLiteral("/p"));

        router.navigateAppDrawerDestination(0);
        router.navigateAppDrawerDestination(2); // "История"
        // Counts one push because code 0 on the line before it replaced the stack; history alone
        // was pushed.
        QCOMPARE(pushed.size(), 1);
        QVERIFY(router.canPop());
        QVERIFY(router.pop());
        QCOMPARE(router.location(), QStringLiteral("/x"));
    }

    // Every navigation here adds a page to the same stack, so the depth checks depend on the order
    // and number of the calls before them.
    void callbacksLeadWhereTheTableSays()
    {
        auto vm = makeViewModel();
        AppRouter router(vm.get());
        QSignalSpy changed(vm.get(), &AppViewModel::changed);

        TitleRecord title = TitleRecord::fromId(QStringLiteral("77"));
        title.title = QStringLiteral("Title");
        // The record goes into the view model as the selected title, with one changed signal, and
        // the location is a plain "/n".
        router.openMovie(QVariant::fromValue(title));
        QCOMPARE(router.location(), QStringLiteral("/n"));
        QCOMPARE(vm->selectedMovie()->id, QStringLiteral("77"));
        QCOMPARE(changed.size(), 1);

        // With an id alone, the selection becomes a record built from that id and nothing else, so
        // no field of title 77 may remain in it.
        router.openMovieById(QStringLiteral("88"));
        QCOMPARE(router.depth(), 3);
        QCOMPARE(*vm->selectedMovie(), TitleRecord::fromId(QStringLiteral("88")));

        // The slashes, question mark and ampersand in this address must come back unchanged after
        // play has put it through a location.
        const QString address = QStringLiteral("https:/"
                                               "/video.test/embed/5?s=1&e=2/3");
        router.play(address);
        QCOMPARE(router.currentPage().screen, QStringLiteral("PlayerScreen"));
        QCOMPARE(router.currentPage().params.value(QStringLiteral("address")).toString(), address);

        // The space and the literal plus are the hard cases: an unencoded plus would be read back
        // from a query as a space.
        router.install(QStringLiteral("https:/"
                                      "/u.test/zyn 2.zip?a=1&b=+"));
        QCOMPARE(router.currentPage().screen, QStringLiteral("UpdateScreen"));
        QCOMPARE(router.currentPage().params.value(QStringLiteral("address")).toString(),
            QStringLiteral("https:/"
                           "/u.test/zyn 2.zip?a=1&b=+"));

        // An unencoded ampersand would end the title at "Лучшее " and the plus would turn into a
        // space, so both must be encoded.
        router.openCollection(12, QStringLiteral("Лучшее & новое + ещё"));
        QCOMPARE(router.currentPage().pattern, QStringLiteral("/p/c/:id"));
        QCOMPARE(router.currentPage().params.value(QStringLiteral("id")).toLongLong(), 12);
        QCOMPARE(router.currentPage().params.value(QStringLiteral("title")).toString(),
            QStringLiteral("Лучшее & новое + ещё"));

        router.openCast(31);
        QCOMPARE(router.currentPage().screen, QStringLiteral("CastScreen"));
        QCOMPARE(router.currentPage().params.value(QStringLiteral("id")).toLongLong(), 31);

        // The category is handed over as text and the channel as a number; both must read as
        // numbers on the page.
        router.openChannel(QStringLiteral("https:/"
                                          "/tv.test/live.m3u8?t=1"),
            QStringLiteral("12"), 40, {});
        QCOMPARE(router.currentPage().screen, QStringLiteral("NativePlayerScreen"));
        QCOMPARE(router.currentPage().params.value(QStringLiteral("categoryId")).toLongLong(), 12);
        QCOMPARE(router.currentPage().params.value(QStringLiteral("channelId")).toLongLong(), 40);
        QCOMPARE(router.currentPage().params.value(QStringLiteral("address")).toString(),
            QStringLiteral("https:/"
                           "/tv.test/live.m3u8?t=1"));

        router.login();
        QCOMPARE(router.currentPage().screen, QStringLiteral("ProfileScreen"));
        router.openSettings();
        QCOMPARE(router.currentPage().screen, QStringLiteral("ProfileScreen"));
        // The starting page and nine navigations make 10. Login and settings open the same screen,
        // yet each adds a page of its own.
        QCOMPARE(router.depth(), 10);
    }

    // What a player is told it plays: only the known keys, each of its type, whatever the caller
    // hands over (a script's object included).
    void playerParts_data()
    {
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QVariantMap>("expected");
        const QVariantMap full {{QStringLiteral("movieId"), QStringLiteral("7")},
            {QStringLiteral("season"), QStringLiteral("1")}, {QStringLiteral("episode"), QStringLiteral("2")},
            {QStringLiteral("voice"), QStringLiteral("Дубляж")}};
        // A map that already has text values passes through unchanged.
        QTest::newRow("texts") << QVariant(full) << full;
        // Script numbers are doubles, so 1.0 must become "1" and not "1.0", and 90500.0 becomes a
        // 64-bit count of milliseconds.
        QTest::newRow("numbers as texts, resume as whole ms")
            << QVariant(params({{QStringLiteral("movieId"), 7}, {QStringLiteral("season"), 1.0},
                   {QStringLiteral("resumeMs"), 90500.0}, {QStringLiteral("record"), true}}))
            << params(
                   {{QStringLiteral("movieId"), QStringLiteral("7")}, {QStringLiteral("season"), QStringLiteral("1")},
                       {QStringLiteral("resumeMs"), qint64(90500)}, {QStringLiteral("record"), true}});
        // False is a real value for record and has to be kept, not treated like a missing key.
        QTest::newRow("a trailer") << QVariant(params({{QStringLiteral("record"), false}}))
                                   << params({{QStringLiteral("record"), false}});
        // Each entry fails for its own reason: a list is not text, 1.5 is not whole, -5 is
        // negative, "no" is not a boolean and address is not a known key. They are dropped one by
        // one, which here leaves an empty map.
        QTest::newRow("wrong types and unknown keys dropped")
            << QVariant(params({{QStringLiteral("movieId"), QVariantList {1}}, {QStringLiteral("season"), 1.5},
                   {QStringLiteral("resumeMs"), -5}, {QStringLiteral("record"), QStringLiteral("no")},
                   {QStringLiteral("address"), QStringLiteral("x")}}))
            << QVariantMap();
        QTest::newRow("nothing") << QVariant() << QVariantMap();
        QTest::newRow("not a map") << QVariant(QStringLiteral("7")) << QVariantMap();
    }
    void playerParts()
    {
        QFETCH(QVariant, given);
        QFETCH(QVariantMap, expected);
        // Whole maps are compared, so an unknown key that slipped through would fail the test too.
        QCOMPARE(playerPart(given), expected);
    }

    // A download plays in the local player: by its entry, and by the address its positions are
    // recorded with (the home row's card hands that to play), each with its part.
    void downloadsPlayInTheLocalPlayer()
    {
        auto vm = makeViewModel();
        AppRouter router(vm.get());
        // The id holds a bar, a slash, a space, a percent sign, Cyrillic letters and empty
        // trailing fields, so it survives the trip through an address and a location only if it is
        // encoded and decoded exactly once at each stage.
        const QString id = QStringLiteral("1001|Дубляж / 2%||");
        const QString address = downloadPlayAddress(id);
        QVERIFY(address.startsWith(QStringLiteral("zyn-download:")));
        QCOMPARE(downloadOfPlayAddress(address), std::optional<QString>(id));
        // Rejected are an empty text, the prefix with no id after it, the prefix in the middle of
        // another address, and a scheme that merely resembles it.
        for (const char *other : {"", "zyn-download:", "https://h.test/zyn-download:1", "zyn-downloads:1"})
            QVERIFY2(!downloadOfPlayAddress(QString::fromLatin1(other)), other);

        router.playDownload(id);
        QCOMPARE(router.currentPage().screen, QStringLiteral("LocalPlayerScreen"));
        QCOMPARE(router.currentPage().params.value(QStringLiteral("entryId")).toString(), id);
        // When no part is given the key is absent, not present with an empty map.
        QVERIFY(!router.currentPage().params.contains(QStringLiteral("part")));

        const QVariantMap part {{QStringLiteral("movieId"), QStringLiteral("1001")},
            {QStringLiteral("voice"), QStringLiteral("Дубляж")}, {QStringLiteral("resumeMs"), qint64(61000)}};
        // The same play call that opens web addresses must recognise a download address, open the
        // local player and pass the decoded entry id.
        router.play(address, part);
        QCOMPARE(router.currentPage().screen, QStringLiteral("LocalPlayerScreen"));
        QCOMPARE(router.currentPage().params.value(QStringLiteral("entryId")).toString(), id);
        QCOMPARE(router.currentPage().params.value(QStringLiteral("part")).toMap(), part);
        QCOMPARE(router.depth(), 3);
        // No entry, no player.
        router.playDownload(QString());
        QCOMPARE(router.depth(), 3);
    }

    // The part travels with the player page: from play, from each playlist entry (the next one's
    // with it), and from a script's object.
    void playersCarryTheirParts()
    {
        auto vm = makeViewModel();
        AppRouter router(vm.get());
        const QString page = QStringLiteral("https://video.test/embed/movie/5?oneSound=A");
        // Builds parts that differ in the episode alone, so a comparison shows which playlist
        // entry a part came from.
        const auto part = [](const QString &episode) {
            return QVariantMap {{QStringLiteral("movieId"), QStringLiteral("5")},
                {QStringLiteral("season"), QStringLiteral("1")}, {QStringLiteral("episode"), episode},
                {QStringLiteral("voice"), QStringLiteral("A")}};
        };
        // Reads the top page anew on each call. A missing part also reads as an empty map, so its
        // absence is checked with contains instead.
        const auto partOnTop = [&router] { return router.currentPage().params.value(QStringLiteral("part")).toMap(); };

        router.play(page, part(QStringLiteral("1")));
        QCOMPARE(router.currentPage().params.value(QStringLiteral("address")).toString(), page);
        QCOMPARE(partOnTop(), part(QStringLiteral("1")));
        // Playing the same address again without a part must not pick up the part of the previous
        // page.
        router.play(page);
        QVERIFY(!router.currentPage().params.contains(QStringLiteral("part")));

        // Parts are paired with addresses by index. There are three addresses but two parts, so
        // the third entry has none.
        router.playList({page + QStringLiteral("&e=1"), page + QStringLiteral("&e=2"), page + QStringLiteral("&e=3")},
            0, {part(QStringLiteral("1")), part(QStringLiteral("2"))});
        QCOMPARE(partOnTop(), part(QStringLiteral("1")));
        // Moving on from index 0 puts the second address on top, with the second part and a
        // listIndex of 1.
        QVERIFY(router.playNextInList());
        QCOMPARE(partOnTop(), part(QStringLiteral("2")));
        QCOMPARE(router.currentPage().params.value(QStringLiteral("listIndex")).toInt(), 1);
        // An entry without a part of its own plays without one.
        QVERIFY(router.playNextInList());
        QVERIFY(!router.currentPage().params.contains(QStringLiteral("part")));

        QJSEngine engine;
        // The round brackets make the braces an object literal; without them the script would be
        // read as a block. The value belongs to the engine, which is declared first and so
        // outlives it.
        const QJSValue object = engine.evaluate(
            QStringLiteral("({movieId: '9', episode: 3, resumeMs: 61000, record: true, extra: 'x'})"));
        // The variant wraps a QJSValue and not a QVariantMap, so the router has to convert it
        // before it can pick out the known keys.
        router.playList({page}, 0, {QVariant::fromValue(object)});
        // The number 3 becomes the text "3", resumeMs and record keep their kinds, and the unknown
        // key extra is gone.
        QCOMPARE(partOnTop(),
            params({{QStringLiteral("movieId"), QStringLiteral("9")}, {QStringLiteral("episode"), QStringLiteral("3")},
                {QStringLiteral("resumeMs"), qint64(61000)}, {QStringLiteral("record"), true}}));
    }
};

// Runs with a QCoreApplication, which is enough for the script engine above and needs no display.
QTEST_GUILESS_MAIN(TestAppRouter)
#include "test_app_router.moc"
