// The "continue watching" row of the home screen and the progress on the catalogue's cards, in the
// real root view over the stand-in service and a real database file: positions recorded through
// the application's own store show as cards, newest first, with their bars; the row follows new
// positions without the catalogue loading again, leaves the catalogue's paging alone, takes a
// card out by mouse or keyboard, resumes a card in the player, and is reached with the keyboard
// ahead of the catalogue.
#include "app_fixture.h"

#include "data/playback_positions.h"
#include "data/repository/main_repository.h"
#include "navigation/app_router.h"
#include "state/app_view_model.h"
#include "ui/screens/home/home_view_model.h"

#include "catalogue_json.h"

#include <QAccessible>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWheelEvent>

#include <optional>
#include <utility>

using namespace zyn;

namespace {

constexpr qint64 kMinute = 60'000;

struct RowApp : AppFixture
{
    RowApp()
        : AppFixture(Options {})
    { }

    HomeViewModel *vm() const { return vmOf<HomeViewModel>(QStringLiteral("homeScreen")); }

    QList<QUrlQuery> contentRequests() const
    {
        QList<QUrlQuery> out;
        for (const auto &r : demo.requestsTo("service"))
            if (r.path.rfind("/api-zyn/content", 0) == 0)
                out.append(QUrlQuery(QUrl(QString::fromStdString(r.target)).query()));
        return out;
    }

    // The splash gone and the first page shown.
    bool waitForCatalogue() const
    {
        QQuickItem *splash = named(QStringLiteral("splash"));
        return splash && QTest::qWaitFor([&] { return !splash->isVisible() && vm() && vm()->movieCount() > 0; }, 15000);
    }

    // The title at `index` of the first page, stored as the details screen stores it (the row
    // reads its name and poster from there); `title` in place of its own when given.
    MovieDto stored(int index, const QString &title = {}) const
    {
        MovieDto m = vm()->movies().at(index);
        if (!title.isEmpty())
            m.title = title;
        repository()->cacheMovie(m);
        return m;
    }

    // A player address of the stand-in for the title (its film page, or an episode's).
    QString pageOf(const MovieDto &m, const QString &season = {}, const QString &episode = {}) const
    {
        const demo::Title *t = demo.service->catalogue().title(m.id.toInt());
        if (!t)
            return {};
        const auto &hosts = demo.service->hosts();
        return QString::fromStdString(season.isEmpty()
                ? demo::moviePageUrl(hosts, *t)
                : demo::episodePageUrl(hosts, *t, season.toInt(), episode.toInt()));
    }

    bool record(const MovieDto &m, const QString &season, const QString &episode, qint64 positionMs, qint64 durationMs,
        const QString &voice = {}) const
    {
        return repository()->positions()->record(
            {.movieId = m.id, .season = season, .episode = episode, .voice = voice}, pageOf(m, season, episode),
            positionMs, durationMs);
    }

    QQuickItem *row() const { return named(QStringLiteral("continueRow")); }
    bool rowShows() const { return row() && row()->isVisible() && row()->height() > 0; }
    QQuickItem *grid() const { return named(QStringLiteral("catalogueGrid")); }

    // The row's cell at `index` (its card and its remove button are its "card" and "removeButton").
    QQuickItem *cell(int index) const
    {
        QQuickItem *list = row() ? findNamed(row(), QStringLiteral("continueRowList")) : nullptr;
        if (!list)
            return nullptr;
        QMetaObject::invokeMethod(list, "forceLayout");
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        return item;
    }
    QQuickItem *rowCard(int index) const
    {
        QQuickItem *c = cell(index);
        return c ? c->property("card").value<QQuickItem *>() : nullptr;
    }
    QQuickItem *removeButton(int index) const
    {
        QQuickItem *c = cell(index);
        return c ? c->property("removeButton").value<QQuickItem *>() : nullptr;
    }
    int rowCount() const { return row() && rowShows() ? row()->property("count").toInt() : 0; }
    QStringList rowTitles() const
    {
        QStringList out;
        for (int i = 0; i < rowCount(); ++i)
            out.append(rowCard(i) ? rowCard(i)->property("title").toString() : QStringLiteral("?"));
        return out;
    }

    // No page on its way and two frames in a row drew the grid alike: its layout has settled, and
    // the check for the end it queues after laying out has run on it.
    bool settledGrid() const
    {
        QQuickWindow *w = grid()->window();
        std::optional<std::pair<int, qreal>> last;
        return QTest::qWaitFor(
            [&] {
                QSignalSpy frame(w, &QQuickWindow::frameSwapped);
                w->update();
                if (!frame.wait(5000))
                    return false;
                QCoreApplication::processEvents();
                if (vm()->isLoading()) {
                    last.reset();
                    return false;
                }
                const std::pair<int, qreal> now {vm()->movieCount(), grid()->property("contentHeight").toReal()};
                const bool same = last == now;
                last = now;
                return same;
            },
            15000);
    }

    // The grid's card of the title at `index` of the catalogue.
    QQuickItem *gridCard(int index) const
    {
        QVariant item;
        QMetaObject::invokeMethod(grid(), "cardItem", Q_RETURN_ARG(QVariant, item), Q_ARG(QVariant, index));
        return item.value<QQuickItem *>();
    }
};

void wheel(QQuickWindow *window, QQuickItem *over, QPoint angleDelta)
{
    const QPointF pos = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
    QWheelEvent event(pos, window->mapToGlobal(pos.toPoint()), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
}

// The share of a card's bar that is filled; none when the card shows no bar.
std::optional<double> barShare(QQuickItem *card)
{
    QQuickItem *bar = card ? findNamed(card, QStringLiteral("cardProgress")) : nullptr;
    QQuickItem *fill = bar ? findNamed(bar, QStringLiteral("playbackFill")) : nullptr;
    if (!bar || !fill || !bar->isVisible() || bar->width() <= 0)
        return std::nullopt;
    return fill->width() / bar->width();
}

bool finishedShown(QQuickItem *card)
{
    QQuickItem *mark = card ? findNamed(card, QStringLiteral("cardFinished")) : nullptr;
    return mark && mark->isVisible();
}

QString accessibleText(QQuickItem *item, QAccessible::Text which)
{
    QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(which) : QString();
}

// One recorded position: the title's place on the first page, the part, where it stopped.
struct Recording
{
    int title;
    QString season, episode;
    qint64 positionMs, durationMs;
};

// A card the row should show: the title's place on the first page, its line and its bar.
struct Expected
{
    int title;
    QString note;
    double share;
};

} // namespace

Q_DECLARE_METATYPE(QList<Recording>)
Q_DECLARE_METATYPE(QList<Expected>)

class TestContinueRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QAccessible::setActive(true);
    }

    // Recorded while the screen is up (oldest first); the row is built from them, newest first.
    void theRowShowsWhatIsHalfWatchedNewestFirst_data()
    {
        QTest::addColumn<QList<Recording>>("recordings");
        QTest::addColumn<QList<Expected>>("expected");
        QTest::newRow("a film and an episode")
            << QList<Recording> {{0, {}, {}, 10 * kMinute, 40 * kMinute},
                   {1, QStringLiteral("2"), QStringLiteral("5"), 20 * kMinute, 40 * kMinute}}
            << QList<Expected> {{1, QStringLiteral("С2 · Э5 · с 20:00"), 0.5}, {0, QStringLiteral("с 10:00"), 0.25}};
        // Watched to the end, or left in its first 30 seconds: no place to come back to.
        QTest::newRow("finished and barely started are left out") << QList<Recording> {
            {0, {}, {}, 39 * kMinute, 40 * kMinute}, {2, {}, {}, 20'000, 40 * kMinute},
            {1, {}, {}, 90 * kMinute, 120 * kMinute}} << QList<Expected> {{1, QStringLiteral("с 1:30:00"), 0.75}};
        QTest::newRow("a series shows its latest episode")
            << QList<Recording> {{0, QStringLiteral("1"), QStringLiteral("1"), 30 * kMinute, 40 * kMinute},
                   {0, QStringLiteral("1"), QStringLiteral("2"), 4 * kMinute, 40 * kMinute}}
            << QList<Expected> {{0, QStringLiteral("С1 · Э2 · с 4:00"), 0.1}};
    }
    void theRowShowsWhatIsHalfWatchedNewestFirst()
    {
        QFETCH(QList<Recording>, recordings);
        QFETCH(QList<Expected>, expected);
        RowApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.run());
        QVERIFY(h.waitForCatalogue());
        // Nothing recorded: no row, and the grid starts at the top.
        QVERIFY(!h.rowShows());
        QTRY_VERIFY(h.gridCard(0));
        QVERIFY(!barShare(h.gridCard(0)) && !finishedShown(h.gridCard(0)));

        QList<MovieDto> titles;
        for (int i = 0; i < 3; ++i)
            titles.append(h.stored(i));
        QTest::qWait(300);
        const auto requestsBefore = h.contentRequests().size();
        for (const Recording &r : recordings) {
            h.record(titles.at(r.title), r.season, r.episode, r.positionMs, r.durationMs);
            QTest::qWait(2); // each its own time
        }
        QStringList titlesExpected;
        for (const Expected &e : expected)
            titlesExpected.append(titles.at(e.title).title);
        QTRY_COMPARE(h.rowTitles(), titlesExpected);
        // At the top of the view, over the catalogue's first row.
        QTRY_COMPARE(h.row()->mapToItem(h.grid(), QPointF(0, 0)).y(), 0.0);
        QVERIFY(h.gridCard(0)->mapToItem(h.grid(), QPointF(0, 0)).y() >= h.row()->height());
        for (int i = 0; i < expected.size(); ++i) {
            QQuickItem *card = h.rowCard(i);
            QCOMPARE(card->property("note").toString(), expected.at(i).note);
            QCOMPARE(findNamed(card, QStringLiteral("cardNote"))->property("text").toString(), expected.at(i).note);
            const std::optional<double> share = barShare(card);
            QVERIFY2(share && std::abs(*share - expected.at(i).share) < 0.01,
                qPrintable(QStringLiteral("%1: %2").arg(i).arg(share.value_or(-1))));
            QVERIFY(!finishedShown(card));
            // As wide as the grid's cards, and its poster as the stored title's.
            QCOMPARE(h.cell(i)->width(), h.grid()->property("cellWidth").toReal());
            QCOMPARE(card->property("poster").toString(), titles.at(expected.at(i).title).poster);
        }
        // The catalogue was not asked again for it.
        QCOMPARE(h.contentRequests().size(), requestsBefore);

        // The catalogue's cards of the same titles show their latest part: a bar, or the check.
        for (int i = 0; i < 3; ++i) {
            std::optional<Recording> latest;
            for (const Recording &r : recordings)
                if (r.title == i && r.positionMs >= playback::kMinKeptMs)
                    latest = r;
            QQuickItem *card = h.gridCard(i);
            QVERIFY(card);
            QCOMPARE(card->property("movieId").toString(), titles.at(i).id);
            const bool finished = latest && playback::isFinished(latest->positionMs, latest->durationMs);
            QCOMPARE(finishedShown(card), finished);
            const std::optional<double> share = barShare(card);
            QCOMPARE(share.has_value(), latest && !finished);
            if (share) {
                const double want = double(latest->positionMs) / double(latest->durationMs);
                QVERIFY2(std::abs(*share - want) < 0.01, qPrintable(QString::number(*share)));
                QVERIFY2(accessibleText(card, QAccessible::Description)
                             .endsWith(QStringLiteral("просмотрено %1 %").arg(qRound(want * 100))),
                    qPrintable(accessibleText(card, QAccessible::Description)));
            } else if (finished) {
                QVERIFY(accessibleText(card, QAccessible::Description).endsWith(QStringLiteral("просмотрено")));
            }
        }
    }

    // Taken out with its button, pointed at or reached with the keyboard: the row closes up, its
    // last card takes the row with it, and the title keeps its bar in the catalogue.
    void aCardIsTakenOutOfTheRow_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }
    void aCardIsTakenOutOfTheRow()
    {
        QFETCH(bool, keyboard);
        RowApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(h.waitForCatalogue());
        const MovieDto first = h.stored(0);
        const MovieDto second = h.stored(1);
        h.record(first, {}, {}, 10 * kMinute, 40 * kMinute);
        QTest::qWait(2);
        h.record(second, {}, {}, 10 * kMinute, 40 * kMinute);
        QTRY_COMPARE(h.rowTitles(), (QStringList {second.title, first.title}));
        QQuickItem *button = h.removeButton(0);
        QVERIFY(button);
        QCOMPARE(accessibleText(button, QAccessible::Name), QStringLiteral("Убрать из «Продолжить просмотр»"));
        QCOMPARE(button->property("tooltip").toString(), QStringLiteral("Убрать из «Продолжить просмотр»"));

        const auto takeOutFirst = [&] {
            if (keyboard) {
                if (w->activeFocusItem() != h.rowCard(0)) {
                    h.press(Qt::Key_Tab); // from the screen: the row's first card
                    QTRY_COMPARE(w->activeFocusItem(), h.rowCard(0));
                }
                h.press(Qt::Key_Tab); // its button
                QTRY_COMPARE(w->activeFocusItem(), h.removeButton(0));
                QTRY_COMPARE(h.removeButton(0)->opacity(), 1.0); // shown with the keyboard on it
                h.press(Qt::Key_Return);
            } else {
                h.click(h.removeButton(0));
            }
        };
        takeOutFirst();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(h.rowTitles(), QStringList {first.title});
        QCOMPARE(h.vm()->continueRow().size(), 1);
        if (keyboard) // the keyboard stays on the row, on the card that took the place
            QTRY_COMPARE(w->activeFocusItem(), h.rowCard(0));
        takeOutFirst();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(!h.rowShows());
        QVERIFY(h.vm()->continueRow().isEmpty());
        if (keyboard) // on to the catalogue, not lost with the row
            QTRY_COMPARE(w->activeFocusItem(), h.gridCard(0));
        // Out of the row, the positions stay: the catalogue's card keeps its bar.
        QTRY_VERIFY(barShare(h.gridCard(1)).has_value());
        QVERIFY(h.repository()->positions()->positionOf({.movieId = second.id}).has_value());
        // Playing the title again brings it back.
        h.record(second, {}, {}, 12 * kMinute, 40 * kMinute);
        QTRY_COMPARE(h.rowTitles(), QStringList {second.title});
    }

    // Opened with a click or Enter, the card's part plays at once, from where it stopped.
    void aCardResumesItsPartInThePlayer_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<QString>("season");
        QTest::addColumn<QString>("episode");
        QTest::addColumn<QString>("voice");
        QTest::newRow("a film, clicked") << false << QString() << QString() << QString();
        QTest::newRow("an episode in a voice, with Enter")
            << true << QStringLiteral("1") << QStringLiteral("3") << QStringLiteral("Дубляж");
    }
    void aCardResumesItsPartInThePlayer()
    {
        QFETCH(bool, keyboard);
        QFETCH(QString, season);
        QFETCH(QString, episode);
        QFETCH(QString, voice);
        RowApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(h.waitForCatalogue());
        const MovieDto title = h.stored(0);
        QVERIFY(h.record(title, season, episode, 12 * kMinute + 34'000, 40 * kMinute, voice));
        QTRY_COMPARE(h.rowCount(), 1);
        const QString page = h.pageOf(title, season, episode);
        QVERIFY(!page.isEmpty());
        if (keyboard) {
            h.press(Qt::Key_Tab);
            QTRY_COMPARE(w->activeFocusItem(), h.rowCard(0));
            h.press(Qt::Key_Return);
        } else {
            h.click(findNamed(h.rowCard(0), QStringLiteral("posterImage")));
        }
        QTRY_VERIFY(h.app->router()->location().startsWith(u"/u/"));
        const RoutePage top = h.app->router()->currentPage();
        QCOMPARE(top.pattern, QStringLiteral("/u/:m"));
        QCOMPARE(QUrl::fromPercentEncoding(top.location.mid(3).toUtf8()), page);
        // The part and the place to start, for the player to start there without asking.
        const QVariantMap part = top.params.value(QStringLiteral("part")).toMap();
        QCOMPARE(part.value(QStringLiteral("movieId")).toString(), title.id);
        QCOMPARE(part.value(QStringLiteral("season")).toString(), season);
        QCOMPARE(part.value(QStringLiteral("episode")).toString(), episode);
        QCOMPARE(part.value(QStringLiteral("voice")).toString(), voice);
        QCOMPARE(part.value(QStringLiteral("resumeMs")).toLongLong(), 12 * kMinute + 34'000);
    }

    // The keyboard comes to the row ahead of the catalogue: Tab from the screen gives its first
    // card, the arrows walk it, Tab passes each card's button, Down goes on to the catalogue and Up
    // comes back to the card, Shift+Tab from the catalogue's first card to the row's last button;
    // Shift+Tab from the row's first card reaches the top row's last control.
    void theKeyboardWalksTheRowAndGoesOnToTheCatalogue()
    {
        RowApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(h.waitForCatalogue());
        for (int i = 2; i >= 0; --i) {
            h.record(h.stored(i), {}, {}, 10 * kMinute, 40 * kMinute);
            QTest::qWait(2);
        }
        QTRY_COMPARE(h.rowCount(), 3);
        QTRY_VERIFY(h.gridCard(0) && h.gridCard(1));
        QCOMPARE(w->activeFocusItem(), h.screen());
        h.press(Qt::Key_Tab);
        QTRY_COMPARE(w->activeFocusItem(), h.rowCard(0));
        h.press(Qt::Key_Right);
        QTRY_COMPARE(w->activeFocusItem(), h.rowCard(1));
        h.press(Qt::Key_Left);
        QTRY_COMPARE(w->activeFocusItem(), h.rowCard(0));
        h.press(Qt::Key_Left); // the row's start: it stays
        QCOMPARE(w->activeFocusItem(), h.rowCard(0));
        for (QQuickItem *next : {h.removeButton(0), h.rowCard(1), h.removeButton(1), h.rowCard(2)}) {
            h.press(Qt::Key_Tab);
            QTRY_COMPARE(w->activeFocusItem(), next);
        }
        h.press(Qt::Key_Backtab);
        QTRY_COMPARE(w->activeFocusItem(), h.removeButton(1));
        h.press(Qt::Key_Tab);
        h.press(Qt::Key_Tab);
        h.press(Qt::Key_Tab); // past the last button: the catalogue's first card
        QTRY_COMPARE(w->activeFocusItem(), h.gridCard(0));
        h.press(Qt::Key_Right);
        QTRY_COMPARE(w->activeFocusItem(), h.gridCard(1));
        h.press(Qt::Key_Up);
        QTRY_COMPARE(w->activeFocusItem(), h.rowCard(2));
        h.press(Qt::Key_Down);
        QTRY_COMPARE(w->activeFocusItem(), h.gridCard(1));
        h.press(Qt::Key_Backtab);
        h.press(Qt::Key_Backtab); // from the first card: back to the row's last control
        QTRY_COMPARE(w->activeFocusItem(), h.removeButton(2));
        for (int i = 0; i < 2; ++i)
            h.press(Qt::Key_Left);
        QTRY_COMPARE(w->activeFocusItem(), h.rowCard(0));
        h.press(Qt::Key_Backtab);
        QTRY_COMPARE(w->activeFocusItem(), h.named(QStringLiteral("searchButton")));
        // And Tab from there comes back to where the keyboard was.
        h.press(Qt::Key_Tab);
        QTRY_COMPARE(w->activeFocusItem(), h.rowCard(0));
        h.screenshot(QStringLiteral("home_continue_row_focus.png"));
    }

    // The row is the grid's header: the wheel over it scrolls the catalogue, and scrolling to the
    // end asks for the next page as without it.
    void theCatalogueStillPagesUnderTheRow()
    {
        RowApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(h.waitForCatalogue());
        h.record(h.stored(0), {}, {}, 10 * kMinute, 40 * kMinute);
        QTRY_VERIFY(h.rowShows());
        QQuickItem *grid = h.grid();
        QTRY_COMPARE(h.row()->mapToItem(grid, QPointF(0, 0)).y(), 0.0);
        const qreal top = grid->property("contentY").toReal();
        wheel(w, h.rowCard(0), QPoint(0, -240));
        QTRY_VERIFY(grid->property("contentY").toReal() > top + 50);
        QVERIFY(h.settledGrid());
        const int shown = h.vm()->movieCount();
        const auto pages = h.contentRequests().size();
        QMetaObject::invokeMethod(grid, "positionViewAtEnd");
        QTRY_VERIFY_WITH_TIMEOUT(h.vm()->movieCount() > shown, 10000);
        QVERIFY(h.contentRequests().size() > pages);
        QCOMPARE(h.contentRequests().at(pages).queryItemValue(QStringLiteral("page")), QString::number(pages + 1));
        // Still there over the catalogue when scrolled back.
        QMetaObject::invokeMethod(grid, "positionViewAtBeginning");
        QTRY_VERIFY(h.row()->mapToItem(grid, QPointF(0, 0)).y() >= -1);
        QVERIFY(h.rowShows());
    }

    // The row only over the first tab's titles: not on another tab, not over search results.
    void theRowShowsOnTheFirstTabOnly()
    {
        RowApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.run());
        QVERIFY(h.waitForCatalogue());
        h.record(h.stored(0), {}, {}, 10 * kMinute, 40 * kMinute);
        QTRY_VERIFY(h.rowShows());
        h.vm()->setCurrentTab(1);
        QTRY_VERIFY(!h.rowShows());
        h.vm()->setCurrentTab(0);
        QTRY_VERIFY(h.rowShows());
        h.vm()->applySearch(QStringLiteral("Тень"));
        QTRY_VERIFY(!h.rowShows());
        h.vm()->clearSearch();
        QTRY_VERIFY(h.rowShows());
    }

    void screenshots_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(1280, 800);
        QTest::newRow("narrow") << QSize(420, 800);
    }
    void screenshots()
    {
        QFETCH(QSize, size);
        RowApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.run(size));
        QVERIFY(h.waitForCatalogue());
        h.record(h.stored(3), QStringLiteral("1"), QStringLiteral("2"), 3 * kMinute, 40 * kMinute);
        QTest::qWait(2);
        h.record(h.stored(1, QStringLiteral("Очень длинное название фильма, которое не помещается в две строки")), {},
            {}, 75 * kMinute, 100 * kMinute);
        QTest::qWait(2);
        h.record(h.stored(0), QStringLiteral("2"), QStringLiteral("10"), 21 * kMinute, 42 * kMinute);
        QTest::qWait(2);
        h.record(h.stored(2), {}, {}, 99 * kMinute, 100 * kMinute); // finished: its card has the check
        QTRY_COMPARE(h.rowCount(), 3);
        QVERIFY(settlePictures(h.screen()));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        h.screenshot(QStringLiteral("home_continue_row_%1.png").arg(tag));
        // The keyboard on a card's button: the button shows over the poster, with its ring.
        h.press(Qt::Key_Tab);
        h.press(Qt::Key_Tab);
        QTRY_VERIFY(h.removeButton(0)->hasActiveFocus());
        QTRY_COMPARE(h.removeButton(0)->opacity(), 1.0);
        QTest::qWait(200);
        h.screenshot(QStringLiteral("home_continue_row_%1_button.png").arg(tag));
    }
};

QTEST_MAIN(TestContinueRow)
#include "test_continue_row.moc"
