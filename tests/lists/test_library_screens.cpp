// The bookmarks, history, subscriptions and playlist screens in the real root view over a real
// database file: empty and filled, a change made elsewhere showing within one polling interval,
// clearing with confirmation, cancel and dismissal, removing a playlist entry, a database error on
// the history screen and a list that cannot be read shown in place with "Повторить", and
// screenshots of each.
#include "app_fixture.h"

#include "data/db/app_database.h"
#include "data/playback_positions.h"
#include "data/prefs/preferences.h"
#include "data/repository/main_repository.h"
#include "navigation/app_router.h"
#include "ui/components/dialog_host.h"
#include "ui/components/title_list_model.h"
#include "ui/screens/library/library_view_models.h"

#include <QAccessible>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

using namespace zyn;

namespace {

// A change elsewhere shows at the stream's next tick: within its interval, with some slack for a
// loaded machine.
constexpr int kTick = 2000 + 1500;

// The `index`-th title of the stand-in's catalogue as the service gives it, under our own title
// text (so the test can tell them apart), as the details screen caches it.
MovieDto serviceTitle(AppFixture &h, int index, const QString &title)
{
    const auto &titles = h.demo.service->catalogue().titles;
    const QString id = QString::number(titles.at(std::size_t(index)).id);
    // The repository answers asynchronously, so the helper waits for the result. When none comes,
    // the title is made from the id alone, and the test goes on with an id and a title but without
    // the service's genres, rating or poster.
    std::optional<MovieDto> m = zyn::waitFor(h.repository()->getFullMovie(id));
    if (!m)
        m = MovieDto::fromId(id);
    // The text is replaced after the fetch: the id and the other fields stay the service's own,
    // while the tests can match cards by short names of their choosing.
    m->title = title;
    return *m;
}

// Makes a bookmark row from a service title. The list id decides the tab it shows under (1
// watched, 2 to watch, 3 not interested) and the timestamp decides its place there, with larger
// values first. The caller still has to insert it.
FavoriteDto favorite(AppFixture &h, int index, const QString &title, qint64 listId, qint64 timestamp)
{
    const MovieDto m = serviceTitle(h, index, title);
    FavoriteDto f;
    f.id = m.id;
    f.title = title;
    f.genres = m.genres;
    // A fixed rating stands in when the service gives none, so a bookmark has a rating to carry
    // over to the title it opens.
    f.rating = m.rating.isNull() ? QStringLiteral("7.4") : m.rating;
    f.poster = m.poster;
    f.listId = listId;
    f.timestamp = timestamp;
    return f;
}

// A title ready for cacheMovie with no watched time. It stays out of the history until
// markAsWatched is called with its id, which is what the history test relies on for its third
// title.
MovieDto storedTitle(AppFixture &h, int index, const QString &title)
{
    MovieDto m = serviceTitle(h, index, title);
    m.watchedTimestamp = 0;
    return m;
}

// Reads the model's order, not the screen's. Tests compare this first and then the drawn cards
// through visibleTexts, which tells a wrong query from a wrong view.
QStringList titlesOf(TitleListModel *model)
{
    QStringList out;
    for (const MovieDto &m : model->titles())
        out.append(m.title);
    return out;
}

// Inserts straight through the application's own connection, bypassing the repository and the view
// model, so the screen learns of the row from its polling. Callers pass an invalid QVariant for a
// season, episode or voice that the entry lacks.
void addPlaylistEntry(AppDatabase *db, const QString &movieId, const QString &url, const QVariant &season,
    const QVariant &episode, const QVariant &voice)
{
    db->connection().exec(
        QStringLiteral("INSERT INTO PlaylistItem (movieId, url, season, episode, voice) VALUES (?, ?, ?, ?, ?)"),
        {movieId, url, season, episode, voice});
}

// The table name is joined into the SQL text because SQLite cannot bind an identifier as a
// parameter, so pass literals here. COUNT(*) yields one row even for an empty table, which is why
// first() needs no check.
qint64 rowCount(AppDatabase *db, const char *table)
{
    const auto rows = db->connection().query(QStringLiteral("SELECT COUNT(*) AS n FROM ") + QString::fromLatin1(table));
    return rows.first().value(QStringLiteral("n")).toLongLong();
}

// "playlistIdsInOrder" as the preference store keeps it on disk.
QVariant storedPlaylistOrder(AppFixture &h)
{
    // Changes may still be waiting in memory; without the flush the file read next could hold the
    // order from before the last change.
    h.app->preferences()->flush();
    QFile file(h.app->preferences()->storeFile());
    // The texts in brackets name the step that failed. They differ from the orders the tests
    // expect, so a missing store or key fails the comparison and says why.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no store)");
    const QByteArray bytes = file.readAll();
    // The last argument turns exceptions off: bad JSON gives a discarded value instead of a throw,
    // and the next check must look at that before it asks for keys.
    const auto doc = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (doc.is_discarded() || !doc.contains("values") || !doc["values"].contains("playlistIdsInOrder"))
        return QStringLiteral("(not stored)");
    const auto &entry = doc["values"]["playlistIdsInOrder"];
    // A missing type reads as an empty text and so fails here too. Only an entry marked as text
    // goes on to get<std::string>(), which throws on another JSON type.
    if (entry.value("type", "") != "text")
        return QStringLiteral("(not a text)");
    return QString::fromStdString(entry["value"].get<std::string>());
}

// The general message expected on the bookmarks and subscriptions screens. The history screen
// words its failure differently, with a prefix and the database's own error.
const QString kFailed = QString::fromUtf8(ScreenViewModel::kLoadFailedMessage);

// The text of the failure shown in the list's place, with its "Повторить"; none when none shows.
std::optional<QString> failureShown(AppFixture &h)
{
    // The panel, its text and its retry button must all be visible for a value to come back, so
    // one comparison with the result also proves that a retry is offered. An empty optional means
    // no complete failure is shown, which is not the same as a failure with an empty text.
    QQuickItem *panel = h.named(QStringLiteral("listLoadFailed"));
    if (!panel || !panel->isVisible())
        return std::nullopt;
    QQuickItem *text = findNamed(panel, QStringLiteral("loadFailedText"));
    QQuickItem *button = findNamed(panel, QStringLiteral("retryButton"));
    if (!text || !text->isVisible() || !button || !button->isVisible())
        return std::nullopt;
    return text->property("text").toString();
}

// How a confirmation is answered.
enum class Answer
{
    Cancel,
    Dismiss,
    Confirm,
};

// Answers the confirmation that the caller's click has just asked for, after checking its wording.
// By default a failed check here returns from this helper alone: the test is marked as failed, but
// the caller continues with its next line.
void answer(AppFixture &h, QQuickWindow *w, const QString &expectedText, Answer how)
{
    // The dialog may appear some time after the click, so both its existence and its visibility
    // are polled. The null check has to come first, since the item may not exist yet.
    QTRY_VERIFY(h.named(QStringLiteral("confirmText")) && h.named(QStringLiteral("confirmText"))->isVisible());
    QCOMPARE(h.named(QStringLiteral("confirmText"))->property("text").toString(), expectedText);
    QTest::qWait(200); // the opening transition
    switch (how) {
    case Answer::Cancel:
        h.click(h.named(QStringLiteral("cancelButton")));
        break;
    case Answer::Dismiss:
        // Escape goes to the window rather than to a button, which exercises the way out that
        // presses neither answer.
        QTest::keyClick(w, Qt::Key_Escape);
        break;
    case Answer::Confirm:
        h.click(h.named(QStringLiteral("confirmButton")));
        break;
    }
    // Waits until the dialog is gone, so the next click lands on the screen and a following
    // confirmation cannot be mistaken for this one. Callers check the database right after this
    // returns.
    QTRY_VERIFY(h.app->dialogs()->openDialogs().isEmpty());
}

} // namespace

// Tests that open a screen build their own AppFixture and expect to find its lists empty, so they
// do not depend on the order they run in. A slot ending in _data supplies the rows for the slot of
// the same name, which then runs once for each row.
class TestLibraryScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The graphics API has to be chosen before the first Quick window is created, and initTestCase
    // runs once ahead of the tests. Software rendering lets the screenshots be taken without a
    // GPU.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void bookmarksFollowTheDatabaseByList()
    {
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open(QStringLiteral("/z"), QStringLiteral("favoritesScreen"));
        QVERIFY(w);
        auto *vm = h.vm<FavoritesViewModel>();
        QVERIFY(vm);
        QCOMPARE(h.textOf(QStringLiteral("emptyText")), QStringLiteral("Список пуст"));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_favorites_empty.png"));

        // Added elsewhere (the details screen's bookmark button), while the screen is open.
        h.repository()->insertFavorite(favorite(h, 0, QStringLiteral("Первый"), 1, 1000));
        // Within list 2 the older bookmark (2000) goes in before the newer (3000), yet the newer
        // is expected first. Insertion order would give the opposite, so the check proves sorting
        // by timestamp.
        h.repository()->insertFavorite(favorite(h, 1, QStringLiteral("Старый"), 2, 2000));
        const FavoriteDto newest = favorite(h, 2, QStringLiteral("Новый"), 2, 3000);
        h.repository()->insertFavorite(newest);
        h.repository()->insertFavorite(favorite(h, 3, QStringLiteral("Скучный"), 3, 4000));
        h.repository()->insertFavorite(favorite(h, 4, QStringLiteral("Ничей"), 7, 5000));
        QTRY_COMPARE_WITH_TIMEOUT(titlesOf(vm->watched()), QStringList {QStringLiteral("Первый")}, kTick);
        // Newest first; a list id of no tab shows nowhere.
        QCOMPARE(titlesOf(vm->toWatch()), (QStringList {QStringLiteral("Новый"), QStringLiteral("Старый")}));
        QCOMPARE(titlesOf(vm->notInterested()), QStringList {QStringLiteral("Скучный")});

        // Tab names count from 0 while list ids count from 1, so favoritesTab1 shows list 2 with
        // its two bookmarks.
        h.click(h.named(QStringLiteral("favoritesTab1")));
        QTRY_COMPARE(h.visibleTexts(QStringLiteral("cardTitle")),
            (QStringList {QStringLiteral("Новый"), QStringLiteral("Старый")}));
        QVERIFY(!h.named(QStringLiteral("emptyText"))->isVisible());
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_favorites.png"));

        // A card opens the partial title made from the bookmark.
        const QList<QQuickItem *> cards = findAllNamed(h.screen(), QStringLiteral("cardTitle"));
        QVERIFY(!cards.isEmpty());
        // Goes from the title text up to its parent and clicks the parent's first child instead of
        // the text. The first title found is taken to be the newest bookmark, which the id
        // comparison below confirms.
        h.click(cards.first()->parentItem()->childItems().first());
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/n"));
        const std::optional<MovieDto> opened = h.app->appViewModel()->selectedMovie();
        QVERIFY(opened);
        QCOMPARE(opened->id, newest.id);
        QCOMPARE(opened->title, QStringLiteral("Новый"));
        QCOMPARE(opened->rating, newest.rating);
        QCOMPARE(opened->poster, newest.poster);
        // favorite() copies no year, so a null year shows that the title was built from the
        // bookmark row and not from the service's full record.
        QVERIFY(opened->year.isNull());
        QCOMPARE(opened->watchedTimestamp, qint64(0));
    }

    void clearingBookmarksAsksFirst()
    {
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        for (int list = 1; list <= 3; ++list)
            h.repository()->insertFavorite(favorite(h, list, QStringLiteral("Закладка"), list, list));
        QQuickWindow *w = h.open(QStringLiteral("/z"), QStringLiteral("favoritesScreen"));
        QVERIFY(w);
        auto *vm = h.vm<FavoritesViewModel>();
        QTRY_COMPARE_WITH_TIMEOUT(
            vm->watched()->count() + vm->toWatch()->count() + vm->notInterested()->count(), 3, kTick);
        const QString question = QStringLiteral("Вы действительно хотите безвозвратно очистить все закладки?");

        // Both ways of refusing are tried on the same data, so the second round also shows that
        // the first left the button and the dialog usable.
        for (Answer no : {Answer::Cancel, Answer::Dismiss}) {
            h.click(h.named(QStringLiteral("clearButton")));
            answer(h, w, question, no);
            // Sits out a whole polling interval before counting, so a wrongly emptied table would
            // also have had time to reach the model checked below.
            QTest::qWait(kTick);
            QCOMPARE(rowCount(h.database(), "favorite"), 3);
            QCOMPARE(vm->watched()->count(), 1);
        }

        h.click(h.named(QStringLiteral("clearButton")));
        answer(h, w, question, Answer::Confirm);
        // The rows are gone as soon as the dialog has closed, so this needs no retry. The lists
        // may follow at the next tick, hence the waiting comparison after it.
        QCOMPARE(rowCount(h.database(), "favorite"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(
            vm->watched()->count() + vm->toWatch()->count() + vm->notInterested()->count(), 0, kTick);
        // There was one bookmark in each of the lists 1 to 3, so clearing must have emptied the
        // tabs that were not open as well. Visiting them in turn shows the empty text under each.
        for (int tab = 0; tab < 3; ++tab) {
            h.click(h.named(QStringLiteral("favoritesTab%1").arg(tab)));
            QTRY_COMPARE(h.textOf(QStringLiteral("emptyText")), QStringLiteral("Список пуст"));
        }
    }

    void historyShowsWatchedTitlesLatestFirstAndClears()
    {
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open(QStringLiteral("/i"), QStringLiteral("historyScreen"));
        QVERIFY(w);
        auto *vm = h.vm<HistoryViewModel>();
        QVERIFY(vm);
        QCOMPARE(h.textOf(QStringLiteral("emptyText")), QStringLiteral("История пуста"));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_history_empty.png"));

        // Watched elsewhere (the player), while the screen is open: latest first.
        const MovieDto series = storedTitle(h, 0, QStringLiteral("Сериал"));
        const MovieDto film = storedTitle(h, 1, QStringLiteral("Фильм"));
        h.repository()->cacheMovie(series);
        h.repository()->cacheMovie(film);
        h.repository()->cacheMovie(storedTitle(h, 2, QStringLiteral("Не смотрел")));
        // The series is marked with a season and an episode, the film below without them. Both
        // must lead to a place in the history.
        h.repository()->markAsWatched(series.id, SeasonAndEpisode {QStringLiteral("1"), QStringLiteral("2")});
        // Separates the times of the two marks. With equal times the latest-first order expected
        // below would not be settled.
        QTest::qWait(5);
        h.repository()->markAsWatched(film.id, std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(
            titlesOf(vm->titles()), (QStringList {QStringLiteral("Фильм"), QStringLiteral("Сериал")}), kTick);
        // The model already holds both titles here, but the cards are made later than the model's
        // rows, so the drawn order is awaited separately.
        QTRY_COMPARE(h.visibleTexts(QStringLiteral("cardTitle")),
            (QStringList {QStringLiteral("Фильм"), QStringLiteral("Сериал")}));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_history.png"));

        h.click(h.named(QStringLiteral("clearButton")));
        answer(h, w, QStringLiteral("Вы действительно хотите безвозвратно очистить всю историю?"), Answer::Cancel);
        // A full interval passes after the refusal, so a deletion made by mistake would show up in
        // the count.
        QTest::qWait(kTick);
        QCOMPARE(vm->titles()->count(), 2);

        // Emptied at once, before the stream's next delivery.
        QSignalSpy deliveries(vm->titles(), &TitleListModel::modelReset);
        h.click(h.named(QStringLiteral("clearButton")));
        answer(h, w, QStringLiteral("Вы действительно хотите безвозвратно очистить всю историю?"), Answer::Confirm);
        QCOMPARE(vm->titles()->count(), 0);
        // The spy was set before the click, so it covers the dialog as well. Exactly one reset
        // means that the clearing itself emptied the list; a second would mean that another
        // delivery had come in and the check above proved less.
        QCOMPARE(deliveries.count(), 1);
        QTRY_COMPARE(h.textOf(QStringLiteral("emptyText")), QStringLiteral("История пуста"));
        // The marks are gone, the titles stay stored.
        QCOMPARE(rowCount(h.database(), "WatchedPart"), 0);
        // Three titles were cached, one of them never marked as watched. Counting 3 after the
        // clearing shows that no title row was deleted along with the marks.
        QCOMPARE(rowCount(h.database(), "MovieDto"), 3);
        QCOMPARE(h.database()->queryWatched().size(), 0);
        // And it stays empty at the next deliveries.
        QTest::qWait(kTick);
        QCOMPARE(vm->titles()->count(), 0);
    }

    void aDatabaseErrorReachesTheHistoryScreen()
    {
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        // This id was not cached beforehand. The count of 1 awaited below shows that the mark
        // alone is enough to bring a title into the history.
        h.repository()->markAsWatched(QStringLiteral("4001"), std::nullopt);
        QQuickWindow *w = h.open(QStringLiteral("/i"), QStringLiteral("historyScreen"));
        QVERIFY(w);
        auto *vm = h.vm<HistoryViewModel>();
        QTRY_COMPARE_WITH_TIMEOUT(vm->titles()->count(), 1, kTick);

        // Another program moves the table away under the running application.
        {
            // A second connection to the same file plays the other program. It lives only in this
            // block, so it is gone before the waiting for the screen starts.
            SqliteDb other(h.database()->path());
            other.exec(QStringLiteral("ALTER TABLE MovieDto RENAME TO MovieDtoAway"));
        }
        // The database's own words, whatever step of the query failed, in the list's place.
        const auto shown = [&h] { return failureShown(h).value_or(QString()); };
        QTRY_VERIFY_WITH_TIMEOUT(shown().startsWith(QStringLiteral("Ошибка истории: ")), kTick);
        QVERIFY2(shown().endsWith(QStringLiteral("no such table: MovieDto")), qPrintable(shown()));
        // The view model keeps the bare database text and the screen puts the prefix in front. An
        // errorText ending in "no such table: MovieDto" is therefore shown as "Ошибка истории: "
        // followed by that same text.
        QCOMPARE(shown(), QStringLiteral("Ошибка истории: ") + vm->errorText());
        QVERIFY(!h.named(QStringLiteral("libraryGrid"))->isVisible());
        // A failed read must not look like a history with nothing in it, so the empty text has to
        // stay hidden along with the grid.
        QVERIFY(!h.shows(QStringLiteral("emptyText")));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_history_error.png"));

        // Put back, the list shows again and the error goes.
        {
            SqliteDb other(h.database()->path());
            other.exec(QStringLiteral("ALTER TABLE MovieDtoAway RENAME TO MovieDto"));
        }
        // Nobody presses the retry button here: the next successful poll has to clear the error on
        // its own. The grid is awaited afterwards, as the view follows the view model.
        QTRY_COMPARE_WITH_TIMEOUT(vm->errorText(), QString(), kTick);
        QTRY_VERIFY(h.named(QStringLiteral("libraryGrid"))->isVisible());
        QCOMPARE(vm->titles()->count(), 1);
        QVERIFY(!failureShown(h));
    }

    // Every card shows how far its title was watched (a bar, or the check for the end), followed as
    // positions are recorded; the history says which episode and how far, or a film's share.
    void cardsShowHowFarTheirTitlesWereWatched_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("screenName");
        // The cards' lines: the half-watched film, the finished episode, the third before and after
        // one of its episodes is played; the episodes in words where the card is wide enough.
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QSize>("window");
        // Bookmark cards show the bar or the check but carry no line of text, so the four expected
        // notes are empty.
        QTest::newRow("bookmarks") << QStringLiteral("/z") << QStringLiteral("favoritesScreen")
                                   << QStringList {QString(), QString(), QString(), QString()} << QSize(1280, 800);
        // The small window makes the wide cards: at 400 pixels across, a card has room for the
        // season and episode in words, while the 1280 pixel window of the next row gives narrower
        // ones.
        QTest::newRow("history, wide cards")
            << QStringLiteral("/i") << QStringLiteral("historyScreen")
            << QStringList {QStringLiteral("Просмотрено 42 %"), QStringLiteral("Сезон 2, эпизод 5 · 100 %"), QString(),
                   QStringLiteral("Сезон 1, эпизод 3 · 25 %")}
            << QSize(400, 900);
        // One character decides the form here. "Сезон 2, эпизод 5 · 100 %" is shortened to "С2 ·
        // Э5 · 100 %", while "Сезон 1, эпизод 3 · 25 %", one digit shorter, is still expected in
        // words on the same card width.
        QTest::newRow("history, narrow cards")
            << QStringLiteral("/i") << QStringLiteral("historyScreen")
            << QStringList {QStringLiteral("Просмотрено 42 %"), QStringLiteral("С2 · Э5 · 100 %"), QString(),
                   QStringLiteral("Сезон 1, эпизод 3 · 25 %")}
            << QSize(1280, 800);
    }
    void cardsShowHowFarTheirTitlesWereWatched()
    {
        QFETCH(QString, route);
        QFETCH(QString, screenName);
        QFETCH(QStringList, notes);
        QFETCH(QSize, window);
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        // Accessibility is switched on before the screen opens, because the card's description is
        // read through its accessible interface further down.
        QAccessible::setActive(true);
        // Newest first on both screens: the film, the series, the third.
        const QStringList names {QStringLiteral("Фильм"), QStringLiteral("Сериал"), QStringLiteral("Третий")};
        QList<MovieDto> titles;
        for (int i = 0; i < 3; ++i) {
            titles.append(storedTitle(h, i, names.at(i)));
            h.repository()->cacheMovie(titles.last());
            // The timestamps fall with the index (3000, 2999, 2998), which puts the film first.
            // List 1 is the tab shown on opening, so the bookmarks row needs no click on a tab.
            h.repository()->insertFavorite(favorite(h, i, names.at(i), 1, 3000 - i));
        }
        // Marks run from the last title to the first, so the film gets the latest time and the
        // history has the same order as the bookmarks. The pause keeps the times apart.
        for (int i = 2; i >= 0; --i) {
            h.repository()->markAsWatched(titles.at(i).id, std::nullopt);
            QTest::qWait(5);
        }
        PlaybackPositions *positions = h.repository()->positions();
        // The film stands at 2,520,000 of 6,000,000, which is the 0.42 share and the "42 %"
        // expected below.
        QVERIFY(positions->record(
            {.movieId = titles.at(0).id}, QStringLiteral("https://127.0.0.1/film"), 42'000 * 60, 100'000 * 60));
        // The episode stands at 39 of 40 minutes, or 97.5 %, yet the card is expected to show the
        // check and "100 %". A position this near the end counts as finished and is not shown as a
        // nearly full bar.
        QVERIFY(positions->record({.movieId = titles.at(1).id,
                                      .season = QStringLiteral("2"),
                                      .episode = QStringLiteral("5"),
                                      .voice = QStringLiteral("Дубляж")},
            QStringLiteral("https://127.0.0.1/episode"), 39 * 60'000, 40 * 60'000));

        QQuickWindow *w = h.open(route, screenName, window);
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(h.visibleTexts(QStringLiteral("cardTitle")), names, kTick);
        QQuickItem *grid = h.named(QStringLiteral("libraryGrid"));
        // Asks the grid for the card at an index instead of searching by name, since the cards'
        // parts share their names. The result is null while the grid has no such card, so callers
        // must wait for it first.
        const auto card = [grid](int index) {
            QVariant item;
            QMetaObject::invokeMethod(grid, "cardItem", Q_RETURN_ARG(QVariant, item), Q_ARG(QVariant, index));
            return item.value<QQuickItem *>();
        };
        // Measures the drawn share as the fill's width over the bar's width. It gives -1 when the
        // bar is missing, hidden or has no width, which also avoids a division by zero and cannot
        // be confused with a share of 0.
        const auto share = [&](int index) -> double {
            QQuickItem *bar = findNamed(card(index), QStringLiteral("cardProgress"));
            QQuickItem *fill = bar ? findNamed(bar, QStringLiteral("playbackFill")) : nullptr;
            return bar && fill && bar->isVisible() && bar->width() > 0 ? fill->width() / bar->width() : -1;
        };
        const auto finished
            = [&](int index) { return findNamed(card(index), QStringLiteral("cardFinished"))->isVisible(); };
        // A hidden line reads as an empty text, so a card without a note matches the empty entries
        // in the data rows.
        const auto note = [&](int index) {
            QQuickItem *line = findNamed(card(index), QStringLiteral("cardNote"));
            return line->isVisible() ? line->property("text").toString() : QString();
        };
        // Waits for the last of the three cards before their parts are read; the helpers above
        // look inside the card without checking that it exists.
        QTRY_VERIFY(card(2));
        // The tolerance of 0.01 leaves room for widths rounded to pixels. The measured share is
        // printed when the check fails.
        QVERIFY2(std::abs(share(0) - 0.42) < 0.01, qPrintable(QString::number(share(0))));
        QVERIFY(!finished(0));
        QCOMPARE(share(1), -1.0);
        QVERIFY(finished(1));
        // The third title was marked as watched but has no recorded position yet, so it has
        // neither a bar nor a check. Compare the second, which has no bar because it is finished.
        QCOMPARE(share(2), -1.0);
        QVERIFY(!finished(2));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(note(i), notes.at(i));
        QAccessibleInterface *film = QAccessible::queryAccessibleInterface(card(0));
        // The share must be in the description on both screens, so a screen reader tells it on a
        // bookmark card too, where no line of text shows it.
        QVERIFY(film->text(QAccessible::Description).contains(QStringLiteral("просмотрено 42 %")));
        // The card grows by its line, so the title under it keeps its two lines; the line fits.
        QVERIFY(card(0)->height() >= card(0)->implicitHeight());
        // Stops before the third card, whose line appears only once its episode is recorded below.
        for (int i = 0; i < 2; ++i) {
            auto *line = findNamed(card(i), QStringLiteral("cardNote"));
            QVERIFY2(!line->property("truncated").toBool(), qPrintable(note(i)));
        }
        QVERIFY(settlePictures(h.screen()));
        // The data row's tag becomes part of the file name: "history, wide cards" turns into
        // "history_wide cards" and then "history_wide_cards". The comma with its space is replaced
        // first; the other way round the comma would stay in the name.
        h.screenshot(QStringLiteral("lists_%1_progress.png")
                         .arg(QString::fromLatin1(QTest::currentDataTag())
                                  .replace(QStringLiteral(", "), QStringLiteral("_"))
                                  .replace(u' ', u'_')));

        // Played meanwhile (the player over this screen): the card follows.
        QVERIFY(positions->record(
            {.movieId = titles.at(2).id, .season = QStringLiteral("1"), .episode = QStringLiteral("3")},
            QStringLiteral("https://127.0.0.1/third"), 10 * 60'000, 40 * 60'000));
        // 10 of 40 minutes is a quarter. The screen is not reopened, so the bar that was absent
        // before must appear on the existing card.
        QTRY_VERIFY(std::abs(share(2) - 0.25) < 0.01);
        QCOMPARE(note(2), notes.at(3));
    }

    // A list that cannot be read is no empty list: the failure shows in its place with
    // "Повторить", and the list comes once the database answers again, pressed or by itself.
    void aListThatCannotBeReadShowsTheFailureAndComesBack_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("screenName");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("pressed");
        // The pressed row recovers through the button, the other without a touch. The table name
        // is the one renamed in the database and also goes into the screenshot's name.
        QTest::newRow("bookmarks, pressed")
            << QStringLiteral("/z") << QStringLiteral("favoritesScreen") << QStringLiteral("favorite") << true;
        QTest::newRow("subscriptions, by itself")
            << QStringLiteral("/g") << QStringLiteral("subscriptionsScreen") << QStringLiteral("notification") << false;
    }
    void aListThatCannotBeReadShowsTheFailureAndComesBack()
    {
        QFETCH(QString, route);
        QFETCH(QString, screenName);
        QFETCH(QString, table);
        QFETCH(bool, pressed);
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        const FavoriteDto stored = favorite(h, 0, QStringLiteral("Сохранённый"), 1, 1000);
        // A bookmark and a subscription for the same title are stored whichever screen is tested,
        // so the list under test has something to come back to.
        h.repository()->insertFavorite(stored);
        NotificationDto subscription;
        subscription.id = stored.id;
        subscription.title = stored.title;
        subscription.genres = stored.genres;
        subscription.poster = stored.poster;
        subscription.rating = stored.rating;
        h.repository()->insertNotification(subscription);
        {
            SqliteDb other(h.database()->path());
            // Both places take the same name: "favorite" is renamed to "favoriteAway". This
            // happens before the screen opens, so its very first read fails, unlike in the history
            // test, where a list was already showing.
            other.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1Away").arg(table));
        }
        QQuickWindow *w = h.open(route, screenName);
        QVERIFY(w);
        // Compares the whole optional, so a failure not yet shown counts as a mismatch and is
        // polled again.
        QTRY_COMPARE_WITH_TIMEOUT(failureShown(h), std::optional(kFailed), kTick);
        QVERIFY(!h.shows(QStringLiteral("emptyText")));
        QVERIFY(!h.shows(QStringLiteral("libraryGrid")));
        QQuickItem *retry = findNamed(h.named(QStringLiteral("listLoadFailed")), QStringLiteral("retryButton"));
        // The retry button is also looked at as a screen reader would find it: it needs the button
        // role and its caption as the name.
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(retry);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Повторить"));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_%1_failed.png").arg(table));

        {
            SqliteDb other(h.database()->path());
            other.exec(QStringLiteral("ALTER TABLE %1Away RENAME TO %1").arg(table));
        }
        // In the other data row nothing is pressed, and the polling alone has to notice that the
        // table is back.
        if (pressed)
            h.click(retry);
        QTRY_VERIFY_WITH_TIMEOUT(h.shows(QStringLiteral("libraryGrid")), kTick);
        QVERIFY(!failureShown(h));
        // The two rows open screens with different view models, so the shared base type is asked
        // for by screen name.
        auto *vm = h.vmOf<LibraryViewModel>(screenName);
        QVERIFY(vm && !vm->listFailed() && !vm->loadFailed());
    }

    void subscriptionsFollowTheDatabase()
    {
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open(QStringLiteral("/g"), QStringLiteral("subscriptionsScreen"));
        QVERIFY(w);
        auto *vm = h.vm<SubscriptionsViewModel>();
        QCOMPARE(h.textOf(QStringLiteral("emptyText")), QStringLiteral("Нет подписок"));
        // The button must not exist at all here, in contrast to the bookmarks and history screens,
        // where clearing is offered.
        QVERIFY(!h.named(QStringLiteral("clearButton")));

        NotificationDto n;
        n.id = QStringLiteral("5001");
        n.title = QStringLiteral("Подписка");
        n.genres = QStringLiteral("аниме");
        n.rating = QStringLiteral("9.0");
        h.repository()->insertNotification(n);
        QTRY_COMPARE_WITH_TIMEOUT(titlesOf(vm->titles()), QStringList {QStringLiteral("Подписка")}, kTick);
        QTRY_COMPARE(h.visibleTexts(QStringLiteral("cardTitle")), QStringList {QStringLiteral("Подписка")});
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_subscriptions.png"));

        // Removed elsewhere (the details screen's bell): gone within a tick.
        h.repository()->removeNotificationById(QStringLiteral("5001"));
        QTRY_COMPARE_WITH_TIMEOUT(h.textOf(QStringLiteral("emptyText")), QStringLiteral("Нет подписок"), kTick);
    }

    void playlistDetailLines_data()
    {
        // The columns are variants so that a row can leave a part out: an invalid QVariant means
        // there is no such part.
        QTest::addColumn<QVariant>("season");
        QTest::addColumn<QVariant>("episode");
        QTest::addColumn<QVariant>("voice");
        QTest::addColumn<QString>("line");
        QTest::newRow("all three") << QVariant(QStringLiteral("2")) << QVariant(QStringLiteral("5"))
                                   << QVariant(QStringLiteral("LostFilm")) << QStringLiteral("С2 · Э5 · LostFilm");
        QTest::newRow("voice only") << QVariant() << QVariant() << QVariant(QStringLiteral("Дубляж"))
                                    << QStringLiteral("Дубляж");
        QTest::newRow("season and episode") << QVariant(QStringLiteral("1")) << QVariant(QStringLiteral("3"))
                                            << QVariant() << QStringLiteral("С1 · Э3");
        QTest::newRow("none") << QVariant() << QVariant() << QVariant() << QString();
    }

    void playlistDetailLines()
    {
        QFETCH(QVariant, season);
        QFETCH(QVariant, episode);
        QFETCH(QVariant, voice);
        QFETCH(QString, line);
        PlaylistItem item;
        // Missing parts become null strings in the item. The line is expected to drop them
        // together with their separators, so a voice alone gives "Дубляж" with no dot before it.
        item.season = season.isValid() ? season.toString() : QString();
        item.episode = episode.isValid() ? episode.toString() : QString();
        item.voice = voice.isValid() ? voice.toString() : QString();
        QCOMPARE(PlaylistViewModel::detailLine(item), line);
    }

    void playlistPlaysRemovesAndClears()
    {
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        // An order is stored beforehand so that its later fate can be seen: refusing to clear must
        // leave "1|2" in the store, confirming must not.
        h.app->preferences()->setPlaylistIdsInOrder(QStringLiteral("1|2"));
        QQuickWindow *w = h.open(QStringLiteral("/d"), QStringLiteral("playlistScreen"));
        QVERIFY(w);
        auto *vm = h.vm<PlaylistViewModel>();
        QCOMPARE(h.textOf(QStringLiteral("emptyText")), QStringLiteral("Плейлист пуст"));
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_playlist_empty.png"));

        const MovieDto series = storedTitle(h, 0, QStringLiteral("Сериал с озвучкой"));
        const MovieDto film = storedTitle(h, 1, QStringLiteral("Фильм"));
        h.repository()->cacheMovie(series);
        h.repository()->cacheMovie(film);
        // Marks the same season and episode as the playlist entry added below. The film has no
        // mark, so exactly one row is expected to say "Просмотрено".
        h.repository()->markAsWatched(series.id, SeasonAndEpisode {QStringLiteral("2"), QStringLiteral("5")});
        const QString address = QStringLiteral("https://video.test/embed/serial/77/2/5?x=1");
        addPlaylistEntry(
            h.database(), series.id, address, QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("LostFilm"));
        addPlaylistEntry(h.database(), film.id, QStringLiteral("https://video.test/embed/movie/78"), QVariant(),
            QVariant(), QVariant());
        // A title that is not stored is not listed.
        h.database()->connection().exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        // SQLite enforces foreign keys per connection. With the check off the row may name a movie
        // that has no stored title; with it on the insert would be refused.
        addPlaylistEntry(h.database(), QStringLiteral("6999"), QStringLiteral("https://video.test/x"), QVariant(),
            QVariant(), QVariant());
        // This is the application's own connection, so enforcement has to be back before the
        // removals and the clearing that follow run on it.
        h.database()->connection().exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // The table holds three rows now, but two are listed. The row counts below go on including
        // the unlisted one.
        QTRY_COMPARE_WITH_TIMEOUT(vm->count(), 2, kTick);
        QTRY_COMPARE(h.visibleTexts(QStringLiteral("playlistTitle")),
            (QStringList {QStringLiteral("Сериал с озвучкой"), QStringLiteral("Фильм")}));
        QCOMPARE(h.visibleTexts(QStringLiteral("playlistDetail")), QStringList {QStringLiteral("С2 · Э5 · LostFilm")});
        QCOMPARE(h.visibleTexts(QStringLiteral("playlistWatched")), QStringList {QStringLiteral("Просмотрено")});
        QVERIFY(settlePictures(h.screen()));
        h.screenshot(QStringLiteral("lists_playlist.png"));

        // Removing asks first; "Отмена" and a dismissal keep the entry.
        for (Answer no : {Answer::Cancel, Answer::Dismiss}) {
            // Rows count from 0, so playlistRow1 is the second entry, the film.
            h.click(findNamed(h.named(QStringLiteral("playlistRow1")), QStringLiteral("removeButton")));
            answer(h, w, QStringLiteral("Удалить этот элемент из плейлиста?"), no);
        }
        QCOMPARE(rowCount(h.database(), "PlaylistItem"), 3);
        h.click(findNamed(h.named(QStringLiteral("playlistRow1")), QStringLiteral("removeButton")));
        answer(h, w, QStringLiteral("Удалить этот элемент из плейлиста?"), Answer::Confirm);
        // The film's row is gone; the series and the unlisted entry remain in the table, while the
        // view model shows one.
        QCOMPARE(rowCount(h.database(), "PlaylistItem"), 2);
        QTRY_COMPARE_WITH_TIMEOUT(vm->count(), 1, kTick);

        // The row plays its address.
        h.click(h.named(QStringLiteral("playlistTitle")));
        QTRY_VERIFY(h.app->router()->location().startsWith(QStringLiteral("/u/")));
        // The address travels through the route to the player's page and must arrive unchanged,
        // including its query part "?x=1".
        QCOMPARE(h.app->router()->currentPage().params.value(QStringLiteral("address")).toString(), address);
        h.app->router()->pop();
        QTRY_COMPARE(h.screen()->objectName(), QStringLiteral("playlistScreen"));

        // Clearing: cancel keeps everything; yes deletes every entry and forgets their order.
        vm = h.vm<PlaylistViewModel>();
        // The view model is asked for again after coming back, and its entries may not have been
        // read yet.
        QTRY_COMPARE_WITH_TIMEOUT(vm->count(), 1, kTick);
        h.click(h.named(QStringLiteral("clearButton")));
        answer(h, w, QStringLiteral("Вы действительно хотите безвозвратно очистить весь плейлист?"), Answer::Cancel);
        QCOMPARE(rowCount(h.database(), "PlaylistItem"), 2);
        QCOMPARE(storedPlaylistOrder(h), QVariant(QStringLiteral("1|2")));
        h.click(h.named(QStringLiteral("clearButton")));
        answer(h, w, QStringLiteral("Вы действительно хотите безвозвратно очистить весь плейлист?"), Answer::Confirm);
        // Reaching 0 means that the entry without a stored title was deleted too: clearing covers
        // the table and not merely the rows on the screen.
        QCOMPARE(rowCount(h.database(), "PlaylistItem"), 0);
        QCOMPARE(storedPlaylistOrder(h), QVariant(QStringLiteral("")));
        QTRY_COMPARE_WITH_TIMEOUT(h.textOf(QStringLiteral("emptyText")), QStringLiteral("Плейлист пуст"), kTick);
    }

    // A playlist entry started from the keyboard has the keyboard again once its player is left,
    // also when what the player did (a watched mark) rebuilt the rows meanwhile: the row of the
    // same entry takes it. (This suite has no browser engine: the player's page stands in as the
    // placeholder, left by its back button.)
    void leavingThePlayerGivesTheFocusBackToTheRow_data()
    {
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("rows kept") << false;
        QTest::newRow("rows rebuilt while playing") << true;
    }
    void leavingThePlayerGivesTheFocusBackToTheRow()
    {
        QFETCH(bool, rebuilt);
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.app->preferences()->setPlaylistIdsInOrder(QStringLiteral("1|2"));
        QQuickWindow *w = h.open(QStringLiteral("/d"), QStringLiteral("playlistScreen"));
        QVERIFY(w);
        auto *vm = h.vm<PlaylistViewModel>();
        const MovieDto series = storedTitle(h, 0, QStringLiteral("Сериал с озвучкой"));
        const MovieDto film = storedTitle(h, 1, QStringLiteral("Фильм"));
        h.repository()->cacheMovie(series);
        h.repository()->cacheMovie(film);
        addPlaylistEntry(h.database(), series.id, QStringLiteral("https://video.test/embed/serial/77/2/5"),
            QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("LostFilm"));
        addPlaylistEntry(h.database(), film.id, QStringLiteral("https://video.test/embed/movie/78"), QVariant(),
            QVariant(), QVariant());
        QTRY_COMPARE_WITH_TIMEOUT(vm->count(), 2, kTick);
        // A QPointer turns null when its item is destroyed, which is how the test notices below
        // that the rows were rebuilt. A plain pointer would be left dangling.
        QPointer<QQuickItem> row;
        // The assignment sits inside the macro because the expression is evaluated again on each
        // try, and the row may not exist at first.
        QTRY_VERIFY((row = h.named(QStringLiteral("playlistRow1"))) && row->isVisible());
        // The focus reason is Tab, as if the keyboard had brought the focus here; the ring checked
        // at the end belongs to keyboard focus.
        row->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(w->activeFocusItem(), row);
        h.press(Qt::Key_Return);
        QTRY_VERIFY(h.app->router()->location().startsWith(QStringLiteral("/u/")));
        // The focus must really have left the row, or finding it there after the player would
        // prove nothing.
        QVERIFY(w->activeFocusItem() != row);
        if (rebuilt) {
            QSignalSpy changed(vm, SIGNAL(changed()));
            // The film is the title of the focused row, so the mark changes that very entry while
            // the player covers the list.
            h.repository()->markAsWatched(film.id, std::nullopt);
            QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), kTick);
            // The signal says that the view model has changed, but the old row is destroyed by the
            // view and possibly later. Going back before that would test the case of the kept
            // rows.
            QTRY_VERIFY(!row);
        }
        h.click(findNamed(h.screen(), QStringLiteral("backButton")));
        QTRY_COMPARE(h.screen()->objectName(), QStringLiteral("playlistScreen"));
        QQuickItem *focused = nullptr;
        // The focus may return after the screen does, so the focused item is read anew on each
        // try.
        QTRY_VERIFY((focused = w->activeFocusItem()) && focused->objectName() == u"playlistRow1");
        // The object name gives only the position in the list; the title confirms that the row
        // belongs to the same entry.
        QCOMPARE(
            findNamed(focused, QStringLiteral("playlistTitle"))->property("text").toString(), QStringLiteral("Фильм"));
        // Rows that were kept must return the focus to the very same item. After a rebuild the old
        // pointer is null, so the name and the title have to do.
        if (!rebuilt)
            QCOMPARE(focused, row.data());
        // The focus must be visible as well as set: the ring is part of the row's background and
        // has to be shown.
        QVERIFY(findNamed(focused->property("background").value<QQuickItem *>(), QStringLiteral("focusRing"))
                    ->property("shown")
                    .toBool());
    }

    void theKeyboardReachesAndOpensTheCards()
    {
        AppFixture h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        NotificationDto n;
        n.id = QStringLiteral("8001");
        n.title = QStringLiteral("С клавиатуры");
        h.repository()->insertNotification(n);
        QQuickWindow *w = h.open(QStringLiteral("/g"), QStringLiteral("subscriptionsScreen"));
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(h.vm<SubscriptionsViewModel>()->titles()->count(), 1, kTick);
        // Tab from the top bar's back button reaches the card; Space opens it.
        bool reached = false;
        // Other controls may take the focus on the way, so up to six presses are allowed and the
        // loop ends as soon as the card has it. The card is recognised by its title property.
        for (int i = 0; i < 6 && !reached; ++i) {
            QTest::keyClick(w, Qt::Key_Tab);
            QQuickItem *focused = w->activeFocusItem();
            reached = focused && focused->property("title").toString() == u"С клавиатуры";
        }
        QVERIFY(reached);
        QTest::keyClick(w, Qt::Key_Space);
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/n"));
        // The selected title is dereferenced without a check, which relies on the wait above: the
        // page is reached with a title already chosen.
        QCOMPARE(h.app->appViewModel()->selectedMovie()->id, QStringLiteral("8001"));
    }
};

// The class declares Q_OBJECT in a .cpp, so its moc output has to be included here, after the
// class definition; without it the test's meta-object would be missing at link time.
QTEST_MAIN(TestLibraryScreens)
#include "test_library_screens.moc"
