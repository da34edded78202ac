// The home screen in the real root view, against the stand-in service over HTTPS with a real
// database file: tabs per account, paging on scroll, search and filter through their dialogs and
// chips, going back out of a dialog, the offline banner, the update offer, the list of the
// catalogue's keys, and screenshots.
#include "app_fixture.h"

#include "data/repository/main_repository.h"
#include "navigation/app_router.h"
#include "state/app_view_model.h"
#include "ui/screens/home/home_view_model.h"

#include <QAccessible>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <optional>
#include <utility>

using namespace zyn;

namespace {

// The application as it runs, built by its composition over the stand-in; `userKey`: stored before
// the start, as a returning user has it.
struct HomeApp : AppFixture
{
    explicit HomeApp(const QString &userKey = {}, bool offline = false)
        : AppFixture({.userKey = userKey,
            .offline = offline,
            .faqPageUrl = QStringLiteral("https:/"
                                         "/help.test/faq.html")})
    { }

    // The home screen's view model, also while another screen is on top of it.
    HomeViewModel *vm() const { return vmOf<HomeViewModel>(QStringLiteral("homeScreen")); }

    // The catalogue requests that reached the service, as their queries.
    QList<QUrlQuery> contentRequests() const
    {
        // Queries keep the order in which requestsTo lists the requests. Tests rely on that:
        // last() is the newest request, and at(n), with n a count taken earlier, is the first one
        // made after the count.
        QList<QUrlQuery> out;
        for (const auto &r : demo.requestsTo("service"))
            if (r.path.rfind("/api-zyn/content", 0) == 0)
                out.append(QUrlQuery(QUrl(QString::fromStdString(r.target)).query()));
        return out;
    }
};

// The search history as stored now, newest first.
QStringList storedHistory(HomeApp &h)
{
    auto stream = h.repository()->getSearchHistory();
    if (!QTest::qWaitFor([&] { return stream->hasValue(); }, 5000))
        return {};
    QStringList out;
    for (const auto &entry : stream->value())
        out.append(entry.query);
    return out;
}

// Waits for the splash to go and the first page to be shown.
bool waitForCatalogue(HomeApp &h)
{
    // The splash is looked up once and must already be in the window; without it the result is
    // false at once. In the wait, && keeps vm() from being called until the splash is hidden, and
    // movieCount() until there is a view model.
    QQuickItem *splash = h.named(QStringLiteral("splash"));
    if (!splash || !QTest::qWaitFor([&] { return !splash->isVisible() && h.vm() && h.vm()->movieCount() > 0; }, 15000))
        return false;
    // Lets the event loop run a little longer, so that work queued by the first page is handled
    // before the caller clicks.
    QTest::qWait(50);
    return true;
}

// Waits until no page is on its way and two frames in a row drew the grid alike: its layout has
// settled, and the check for the end it queues after laying out has run on it.
bool waitForSettledGrid(HomeApp &h, QQuickItem *grid)
{
    QQuickWindow *w = grid->window();
    std::optional<std::pair<int, qreal>> last;
    return QTest::qWaitFor(
        [&] {
            QSignalSpy frame(w, &QQuickWindow::frameSwapped);
            w->update();
            if (!frame.wait(5000))
                return false;
            QCoreApplication::processEvents();
            if (h.vm()->isLoading()) {
                last.reset();
                return false;
            }
            const std::pair<int, qreal> now {h.vm()->movieCount(), grid->property("contentHeight").toReal()};
            const bool same = last == now;
            last = now;
            return same;
        },
        15000);
}

int visibleTabCount(HomeApp &h)
{
    int n = 0;
    // The tabs sit two levels down: children of the row's contentItem, then their children. Items
    // are counted by the "tab_" prefix of their object name, whether or not they are scrolled into
    // view. Another level of nesting in the row would make this return 0.
    for (QQuickItem *child :
        h.named(QStringLiteral("tabRow"))->property("contentItem").value<QQuickItem *>()->childItems())
        for (QQuickItem *tab : child->childItems())
            if (tab->objectName().startsWith(u"tab_"))
                ++n;
    return n;
}

} // namespace

class TestHomeScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The graphics API can be chosen only before the first window is created, so this runs ahead
    // of all tests. Software rendering needs no graphics card.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void tabsFollowTheAccountAndTheAdultPreference_data()
    {
        QTest::addColumn<QString>("userKey");
        QTest::addColumn<bool>("hideNSFW");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("tabsAfterFlip"); // once "hideNSFW" flips while the screen is up
        QTest::newRow("premium") << "premiumdemo2024key" << false << 8 << 7;
        QTest::newRow("premium hiding adult titles") << "premiumdemo2024key" << true << 7 << 8;
        QTest::newRow("ordinary") << "regulardemo2024key" << false << 7 << 7;
        QTest::newRow("signed out") << "" << false << 7 << 7;
    }
    void tabsFollowTheAccountAndTheAdultPreference()
    {
        QFETCH(QString, userKey);
        QFETCH(bool, hideNSFW);
        QFETCH(int, tabs);
        QFETCH(int, tabsAfterFlip);
        HomeApp h(userKey);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.preferences()->setHideNSFW(hideNSFW);
        QVERIFY(h.run());
        QVERIFY(waitForCatalogue(h));
        if (!userKey.isEmpty())
            QTRY_VERIFY(h.appViewModel()->signedIn());
        QTRY_COMPARE(visibleTabCount(h), tabs);
        QCOMPARE(h.named(QStringLiteral("tab_ADULT")) != nullptr, tabs == 8);
        QCOMPARE(h.named(QStringLiteral("tab_ALL"))->property("label"), QStringLiteral("Главная"));

        h.preferences()->setHideNSFW(!hideNSFW);
        QTRY_COMPARE(visibleTabCount(h), tabsAfterFlip);
        QCOMPARE(h.named(QStringLiteral("tab_ADULT")) != nullptr, tabsAfterFlip == 8);
    }

    // The first frame is the splash alone; the catalogue is built once it is out, and is ready
    // under the splash long before the splash ends.
    void theSplashComesFirstAndTheCatalogueIsBuiltUnderIt()
    {
        HomeApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.app->run());
        QQuickWindow *w = h.app->window();
        QQuickItem *body = h.named(QStringLiteral("homeBody"));
        QVERIFY(body);
        QVERIFY(h.named(QStringLiteral("splash"))->isVisible());
        QVERIFY(!body->property("item").value<QQuickItem *>());
        // Whether the splash was up at the first frame, and at the first frame with the catalogue.
        int frames = 0;
        std::optional<bool> splashUpAtFirstFrame, splashUpWithBody;
        const auto watch = connect(w, &QQuickWindow::frameSwapped, this, [&] {
            const bool splashUp = !h.appViewModel()->splashShown();
            if (++frames == 1)
                splashUpAtFirstFrame = splashUp;
            if (!splashUpWithBody && body->property("item").value<QQuickItem *>())
                splashUpWithBody = splashUp;
        });
        QTRY_VERIFY(splashUpWithBody.has_value());
        // Not built for the first frame: it shows in a later one.
        QVERIFY(frames >= 2);
        // Built under the splash, unless the machine was so slow that the splash's second was over
        // before the first frame.
        disconnect(watch);
        if (*splashUpAtFirstFrame)
            QVERIFY(*splashUpWithBody);
        QVERIFY(h.named(QStringLiteral("catalogueGrid")));
        QVERIFY(waitForCatalogue(h));
    }

    void scrollingToTheEndLoadsTheNextPageOnce()
    {
        HomeApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run({1280, 800});
        QVERIFY(w);
        QVERIFY(waitForCatalogue(h));
        auto *grid = h.named(QStringLiteral("catalogueGrid"));
        // Whatever filled the view first has settled.
        QVERIFY(waitForSettledGrid(h, grid));
        const int pages = int(h.contentRequests().size());
        const int shown = h.vm()->movieCount();
        QCOMPARE(shown, pages * 20);

        // The next page is held at the service until the scrolling below is over, however long
        // that takes on a loaded machine: scrolling on while it loads asks for nothing more.
        h.demo.service->addFault({.pathPrefix = "/api-zyn/content", .gate = "nextPage", .times = 1});
        const auto scrollToEnd = [&] {
            QMetaObject::invokeMethod(grid, "positionViewAtEnd");
            QTest::qWait(30);
        };
        scrollToEnd();
        QVERIFY(h.vm()->isLoading());
        QTRY_COMPARE(h.demo.service->heldAt("nextPage"), 1);
        for (int i = 0; i < 5; ++i) {
            grid->setProperty("contentY", grid->property("contentY").toReal() - 50);
            QTest::qWait(20);
            scrollToEnd();
        }
        QVERIFY(h.vm()->isLoading());
        h.demo.service->openGate("nextPage");
        QTRY_COMPARE_WITH_TIMEOUT(h.vm()->movieCount(), shown + 20, 10000);
        // Left where it was, a page above the new end, the view asks for nothing more once it has
        // laid the page out.
        QVERIFY(waitForSettledGrid(h, grid));
        QCOMPARE(h.contentRequests().size(), pages + 1);
        QCOMPARE(h.contentRequests().last().queryItemValue(QStringLiteral("page")), QString::number(pages + 1));
    }

    void searchFromTheDialogShowsTheChipOnTheHomeTab()
    {
        HomeApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(waitForCatalogue(h));
        h.click(h.named(QStringLiteral("tab_ANIME")));
        QTRY_COMPARE(h.vm()->currentTab(), 4);

        for (const QString &typed : {QStringLiteral("  Тень "), QStringLiteral("Тень")}) {
            h.click(h.named(QStringLiteral("searchButton")));
            QQuickItem *field = nullptr;
            QTRY_VERIFY((field = h.named(QStringLiteral("searchField"))) && field->hasActiveFocus());
            field->setProperty("text", QString());
            h.typeText(typed);
            QTest::keyClick(w, Qt::Key_Return);
            QTRY_VERIFY(!h.named(QStringLiteral("dialogLayer"))->isVisible());
            QCOMPARE(h.vm()->currentTab(), 0);
            QCOMPARE(h.vm()->searchText(), QStringLiteral("Тень")); // the dialog trims
            QTRY_VERIFY(h.named(QStringLiteral("searchChip"))->isVisible());
            // Shown, the chip is laid out below the top bar only with the next frame; until then it
            // sits over the search button and takes the next click (seen under load).
            QTRY_VERIFY(h.named(QStringLiteral("searchChip"))->mapToScene({0, 0}).y()
                >= h.named(QStringLiteral("searchButton"))->mapToScene({0, 40}).y());
            QCOMPARE(findNamed(h.named(QStringLiteral("searchChip")), QStringLiteral("chipValue"))->property("text"),
                QStringLiteral("Тень"));
            QTRY_COMPARE(h.contentRequests().last().queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded),
                QStringLiteral("Тень"));
        }
        // Written once each page is in.
        QTRY_COMPARE(storedHistory(h), (QStringList {QStringLiteral("Тень"), QStringLiteral("Тень")}));

        // The history keeps repeats, newest first; deleting hides the section at once.
        h.click(h.named(QStringLiteral("searchButton")));
        QTRY_VERIFY(
            h.named(QStringLiteral("historySection")) && h.named(QStringLiteral("historySection"))->isVisible());
        QCOMPARE(h.named(QStringLiteral("historyCard0"))->property("title"), QStringLiteral("Тень"));
        QVERIFY(h.named(QStringLiteral("historyCard1")));
        h.screenshot(QStringLiteral("home_search_dialog.png"));
        // No voice input: a notice says so at the bottom of the screen (built with the first one).
        QVERIFY(!h.named(QStringLiteral("snackbar")));
        h.click(h.named(QStringLiteral("micButton")));
        QTRY_VERIFY(h.named(QStringLiteral("snackbar")) && h.named(QStringLiteral("snackbar"))->isVisible());
        QCOMPARE(h.named(QStringLiteral("snackbarText"))->property("text"), QStringLiteral("Голосовй ввод недоступен"));
        h.click(h.named(QStringLiteral("clearHistoryButton")));
        QVERIFY(!h.named(QStringLiteral("historySection"))->isVisible());
        // Spaces only submit an empty search.
        h.named(QStringLiteral("searchField"))->setProperty("text", QStringLiteral("   "));
        h.click(findNamed(h.named(QStringLiteral("searchDialog")), QStringLiteral("searchButton")));
        QTRY_VERIFY(!h.named(QStringLiteral("dialogLayer"))->isVisible());
        QVERIFY(!h.vm()->hasActiveSearch());
        QTRY_VERIFY(!h.named(QStringLiteral("searchChip"))->isVisible());

        // The chip's close button clears the search and reloads.
        h.vm()->applySearch(QStringLiteral("Тень"));
        QTRY_VERIFY(h.named(QStringLiteral("searchChip"))->isVisible());
        QTRY_COMPARE(h.contentRequests().last().queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded),
            QStringLiteral("Тень"));
        QTest::qWait(300);
        const auto before = h.contentRequests().size();
        h.click(findNamed(h.named(QStringLiteral("searchChip")), QStringLiteral("chipClose")));
        QTRY_VERIFY(!h.named(QStringLiteral("searchChip"))->isVisible());
        // The reload (a next page may follow it when the first does not fill the view).
        QTRY_VERIFY(h.contentRequests().size() > before);
        QVERIFY(!h.contentRequests().at(before).hasQueryItem(QStringLiteral("search")));
    }

    void filterDialogEditsTheFilterAndTheChipResetsIt()
    {
        HomeApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(waitForCatalogue(h));
        h.click(h.named(QStringLiteral("filterButton")));
        QQuickItem *minYear = nullptr;
        QTRY_VERIFY((minYear = h.named(QStringLiteral("minYearField"))) && minYear->hasActiveFocus());
        h.typeText(QStringLiteral("19a99x51"));
        QCOMPARE(minYear->property("text"), QStringLiteral("1999"));
        h.click(h.named(QStringLiteral("minRatingField")));
        h.typeText(QStringLiteral(" 7,5x"));
        QCOMPARE(h.named(QStringLiteral("minRatingField"))->property("text"), QStringLiteral(" 7,5"));

        // Genres: tick two and confirm; "Очистить" empties at once; a dismissed picker changes nothing.
        QQuickItem *genres = h.named(QStringLiteral("genreSelect"));
        const auto pick = [&](QList<int> rows, const QString &button) {
            h.click(genres);
            QQuickItem *row = nullptr;
            QTRY_VERIFY((row = h.named(QStringLiteral("pickerRow0"))) && row->isVisible());
            QTest::qWait(250); // the popup's opening transition
            for (int r : rows)
                h.click(h.named(QStringLiteral("pickerRow%1").arg(r)));
            if (button.isEmpty())
                QTest::keyClick(w, Qt::Key_Escape);
            else
                h.click(h.named(button));
            QTRY_VERIFY(!h.named(QStringLiteral("pickerRow0")));
        };
        pick({0, 2}, QStringLiteral("pickerOk"));
        QCOMPARE(genres->property("label"), QStringLiteral("Выберите жанры (2)"));
        pick({}, QStringLiteral("pickerClear"));
        QCOMPARE(genres->property("label"), QStringLiteral("Выберите жанры (0)"));
        pick({1}, QString());
        QCOMPARE(genres->property("label"), QStringLiteral("Выберите жанры (0)"));
        pick({0, 2}, QStringLiteral("pickerOk"));
        h.click(h.named(QStringLiteral("telesyncSwitch")));
        h.screenshot(QStringLiteral("home_filter_dialog.png"));
        h.click(h.named(QStringLiteral("applyFilter")));

        QTRY_VERIFY(!h.named(QStringLiteral("dialogLayer"))->isVisible());
        QTRY_VERIFY(h.named(QStringLiteral("filterChip"))->isVisible());
        QCOMPARE(findNamed(h.named(QStringLiteral("filterChip")), QStringLiteral("chipValue"))->property("text"),
            QStringLiteral("по году (1999)\nпо жанрам (2 шт)\nпо рейтингу (7,5)\nне отображать TS"));
        QTRY_COMPARE(h.contentRequests().last().queryItemValue(QStringLiteral("year")), QStringLiteral("1999"));
        const QUrlQuery q = h.contentRequests().last();
        QCOMPARE(q.queryItemValue(QStringLiteral("genre"), QUrl::FullyDecoded), QStringLiteral("Боевик,Комедия"));
        QCOMPARE(q.queryItemValue(QStringLiteral("exclude_rating"), QUrl::FullyDecoded), QStringLiteral("7,5"));
        QCOMPARE(q.queryItemValue(QStringLiteral("exclude_quality")), QStringLiteral("TS"));
        QTest::qWait(500);
        h.screenshot(QStringLiteral("home_filter_chip.png"));

        const auto before = h.contentRequests().size();
        h.click(findNamed(h.named(QStringLiteral("filterChip")), QStringLiteral("chipClose")));
        QTRY_VERIFY(!h.named(QStringLiteral("filterChip"))->isVisible());
        QTRY_VERIFY(h.contentRequests().size() > before);
        QVERIFY(!h.contentRequests().at(before).hasQueryItem(QStringLiteral("year")));
        QVERIFY(!h.contentRequests().at(before).hasQueryItem(QStringLiteral("genre")));
    }

    void goingBackClosesTheDialogAndStays()
    {
        HomeApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(waitForCatalogue(h));
        for (bool mouseBack : {false, true}) {
            h.click(h.named(QStringLiteral("filterButton")));
            QTRY_VERIFY(h.named(QStringLiteral("filterDialog")));
            h.typeText(QStringLiteral("2001"));
            if (mouseBack)
                QTest::mouseClick(w, Qt::BackButton, Qt::NoModifier, QPoint(5, 5));
            else
                QTest::keyClick(w, Qt::Key_Escape);
            QTRY_VERIFY(!h.named(QStringLiteral("dialogLayer"))->isVisible());
            QCOMPARE(h.app->router()->location(), QStringLiteral("/x"));
            QCOMPARE(h.app->router()->depth(), 1);
            QCOMPARE(h.vm()->minYear(), QString()); // the edits are dropped
        }
    }

    // The keyboard starts in the catalogue: one Tab from the screen as shown gives the first card,
    // Shift+Tab from there the top row's last control (search), Tab from search the card again.
    // A card opened with Return has the keyboard again once its title is left with Escape.
    void theKeyboardStartsInTheCatalogueAndComesBackToTheCard()
    {
        HomeApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(waitForCatalogue(h));
        QQuickItem *grid = h.named(QStringLiteral("catalogueGrid"));
        QVERIFY(grid);
        const auto card = [grid](int index) {
            QVariant item;
            QMetaObject::invokeMethod(grid, "cardItem", Q_RETURN_ARG(QVariant, item), Q_ARG(QVariant, index));
            return item.value<QQuickItem *>();
        };
        QTRY_VERIFY(card(0) && card(1));
        QCOMPARE(w->activeFocusItem(), h.screen());
        h.press(Qt::Key_Tab);
        QTRY_COMPARE(w->activeFocusItem(), card(0));
        h.press(Qt::Key_Backtab);
        QTRY_COMPARE(w->activeFocusItem(), h.named(QStringLiteral("searchButton")));
        QVERIFY(h.named(QStringLiteral("searchButton"))->property("visualFocus").toBool());
        h.press(Qt::Key_Tab);
        QTRY_COMPARE(w->activeFocusItem(), card(0));

        h.press(Qt::Key_Right);
        QTRY_COMPARE(w->activeFocusItem(), card(1));
        const QString title = card(1)->property("title").toString();
        h.press(Qt::Key_Return);
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/n"));
        QTRY_VERIFY_WITH_TIMEOUT(
            h.named(QStringLiteral("detailsTopBar")) && h.named(QStringLiteral("detailsTopBar"))->isVisible(), 15000);
        h.press(Qt::Key_Escape);
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/x"));
        QTRY_COMPARE(w->activeFocusItem(), card(1));
        QCOMPARE(card(1)->property("title").toString(), title);
        h.screenshot(QStringLiteral("home_focus_back_on_card.png"));
    }

    // F1 and "?" list the catalogue's keys over it (the list has the keyboard; Escape, F1 or "?"
    // close it and the keyboard goes back where it was). In the search box "?" is typed, F1 still
    // lists the keys, and Escape then closes the list, not the search.
    void theCatalogueKeysList()
    {
        HomeApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(waitForCatalogue(h));
        QQuickItem *grid = h.named(QStringLiteral("catalogueGrid"));
        QVERIFY(grid);
        const auto card = [grid](int index) {
            QVariant item;
            QMetaObject::invokeMethod(grid, "cardItem", Q_RETURN_ARG(QVariant, item), Q_ARG(QVariant, index));
            return item.value<QQuickItem *>();
        };
        QTRY_VERIFY(card(0) && card(1));
        h.press(Qt::Key_Tab);
        QTRY_COMPARE(w->activeFocusItem(), card(0));
        QQuickItem *overlay = h.named(QStringLiteral("shortcutsOverlay"));
        QVERIFY(overlay && !overlay->isVisible());

        h.press(Qt::Key_F1);
        QTRY_VERIFY(overlay->isVisible());
        QAccessibleInterface *dialog = QAccessible::queryAccessibleInterface(overlay);
        QVERIFY(dialog);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), QStringLiteral("Клавиши каталога"));
        const QStringList actions = h.visibleTexts(QStringLiteral("shortcutAction"));
        QVERIFY(actions.contains(QStringLiteral("Открыть карточку, нажать кнопку")));
        QVERIFY(actions.contains(QStringLiteral("Закрыть поиск или фильтр")));
        QTRY_COMPARE(overlay->opacity(), 1.0);
        h.screenshot(QStringLiteral("home_shortcuts.png"));
        // The cards take no key meanwhile.
        h.press(Qt::Key_Right);
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!overlay->isVisible());
        QTRY_COMPARE(w->activeFocusItem(), card(0));
        QCOMPARE(h.app->router()->location(), QStringLiteral("/x"));
        h.press(Qt::Key_Question);
        QTRY_VERIFY(overlay->isVisible());
        h.press(Qt::Key_Question);
        QTRY_VERIFY(!overlay->isVisible());
        QTRY_COMPARE(w->activeFocusItem(), card(0));
        h.press(Qt::Key_Right);
        QTRY_COMPARE(w->activeFocusItem(), card(1));

        // In the search box.
        h.click(h.named(QStringLiteral("searchButton")));
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = h.named(QStringLiteral("searchField"))) && field->hasActiveFocus());
        h.press(Qt::Key_Question);
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("?"));
        QVERIFY(!overlay->isVisible());
        h.press(Qt::Key_F1);
        QTRY_VERIFY(overlay->isVisible());
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!overlay->isVisible());
        QVERIFY(h.named(QStringLiteral("dialogLayer"))->isVisible());
        QTRY_VERIFY(field->hasActiveFocus());
        h.press(Qt::Key_Escape);
        QTRY_VERIFY(!h.named(QStringLiteral("dialogLayer"))->isVisible());
    }

    void offlineBannerOpensTheDownloads()
    {
        HomeApp h({}, true);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(waitForCatalogue(h));
        QVERIFY(h.named(QStringLiteral("offlineBanner"))->isVisible());
        h.click(h.named(QStringLiteral("openDownloads")));
        QTRY_COMPARE(h.app->router()->depth(), 2);
        QCOMPARE(h.app->router()->currentPage().screen, QStringLiteral("DownloadsScreen"));
    }

    void newerUpdateIsOfferedOnceAfterTheSplash_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("skip") << "skipButton";
        QTest::newRow("cancel") << "cancelButton";
        QTest::newRow("install") << "installButton";
    }
    void newerUpdateIsOfferedOnceAfterTheSplash()
    {
        QFETCH(QString, answer);
        HomeApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.demo.service->setUpdateOffer({.version = 20600, .changelog = "Новое", .packagePath = {}});
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QQuickItem *splash = h.named(QStringLiteral("splash"));
        // Not while the splash is up, even when the check has already answered.
        QTRY_VERIFY(h.vm() && h.vm()->updateIsNewer());
        if (splash->isVisible())
            QVERIFY(!h.named(QStringLiteral("installButton")));
        QTRY_VERIFY(!splash->isVisible());
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = h.named(answer)) && button->isVisible());
        QTest::qWait(250);
        h.screenshot(QStringLiteral("home_update_prompt.png"));
        h.click(button);
        QTRY_VERIFY(!h.named(QStringLiteral("installButton")));
        if (answer == u"installButton") {
            QTRY_COMPARE(h.app->router()->currentPage().screen, QStringLiteral("UpdateScreen"));
            return;
        }
        // Refused: it stays away on this screen however often the view model changes.
        h.vm()->setCurrentTab(1);
        h.vm()->setCurrentTab(0);
        QTest::qWait(500);
        QVERIFY(!h.named(QStringLiteral("installButton")));
        QCOMPARE(h.app->router()->depth(), 1);
    }

    // An offer that answers while another screen is on top waits for the home screen: its prompt
    // never covers the screen the user went to, and comes once the user is back.
    void updateOfferWaitsUntilTheScreenIsBack()
    {
        HomeApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.demo.service->setUpdateOffer({.version = 20600, .changelog = "Новое", .packagePath = {}});
        h.demo.service->addFault(serviceFault("/api-zyn/pcversion", 0, 3000, 1));
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(!h.vm()->updateResult());
        QVERIFY(h.app->router()->push(QStringLiteral("/c")));
        QTRY_COMPARE(h.app->router()->currentPage().screen, QStringLiteral("DownloadsScreen"));
        QTRY_VERIFY_WITH_TIMEOUT(h.vm()->updateIsNewer() && h.appViewModel()->splashShown(), 15000);
        QTest::qWait(300);
        QVERIFY(h.app->dialogs()->openDialogs().isEmpty());
        QVERIFY(!h.named(QStringLiteral("installButton")));
        h.app->router()->pop();
        QQuickItem *install = nullptr;
        QTRY_VERIFY((install = h.named(QStringLiteral("installButton"))) && install->isVisible());
        h.click(h.named(QStringLiteral("cancelButton")));
        QTRY_VERIFY(h.app->dialogs()->openDialogs().isEmpty());
    }

    void screenshots()
    {
        for (auto [size, name] :
            {std::pair {QSize(1280, 800), QStringLiteral("wide")}, {QSize(420, 800), QStringLiteral("narrow")}}) {
            HomeApp h(QStringLiteral("premiumdemo2024key"));
            QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
            QQuickWindow *w = h.run(size);
            QVERIFY(w);
            QVERIFY(waitForCatalogue(h));
            QTRY_VERIFY(h.appViewModel()->signedIn());
            QVERIFY(settlePictures(h.screen())); // posters from the stand-in
            h.screenshot(QStringLiteral("home_%1.png").arg(name));
            if (name == u"wide") {
                h.vm()->applySearch(QStringLiteral("Тень"));
                QTRY_VERIFY(h.shows(QStringLiteral("searchChip")) && !h.vm()->isLoading());
                QVERIFY(settlePictures(h.screen()));
                h.screenshot(QStringLiteral("home_search_chip.png"));
                h.click(h.named(QStringLiteral("filterButton")));
                QTRY_VERIFY(h.named(QStringLiteral("countrySelect")));
                h.click(h.named(QStringLiteral("countrySelect")));
                QTRY_VERIFY(h.named(QStringLiteral("pickerRow0")));
                QTest::qWait(300);
                h.screenshot(QStringLiteral("home_country_picker.png"));
            }
        }
    }
};

QTEST_MAIN(TestHomeScreen)
#include "test_home_screen.moc"
