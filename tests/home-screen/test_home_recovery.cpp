// The catalogue after a failed load, in the real root view against the stand-in: the failure in
// the grid's place with "Повторить", a failed next page at the grid's end with the titles kept,
// the selected tab pressed again, the grid filling by itself once the service answers again or the
// computer is back online, the offline notice following the connectivity both ways, and a search
// that finds nothing.
#include "app_fixture.h"

#include "ui/screens/home/home_view_model.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>
#include <QUrlQuery>

using namespace zyn;
using namespace std::chrono_literals;

namespace {

const std::string kContent = "/api-zyn/content";
const QString kFailed = QString::fromUtf8(HomeViewModel::kLoadFailedMessage);

// The application over the stand-in, with the waits between automatic tries given: short ones
// for the tests that wait for the catalogue to recover by itself, hours for those where only the
// user (or the connectivity) may bring it back.
struct RecoveryApp : AppFixture
{
    explicit RecoveryApp(std::chrono::milliseconds first, std::chrono::milliseconds last = 0ms)
        : AppFixture({.firstRetryDelay = first, .lastRetryDelay = std::max(first, last)})
    { }

    HomeViewModel *vm() const { return vmOf<HomeViewModel>(QStringLiteral("homeScreen")); }

    // The catalogue requests that reached the service, as their queries.
    QList<QUrlQuery> contentRequests() const
    {
        QList<QUrlQuery> out;
        for (const auto &r : demo.requestsTo("service"))
            if (r.path.rfind(kContent, 0) == 0)
                out.append(QUrlQuery(QUrl(QString::fromStdString(r.target)).query()));
        return out;
    }

    // Every catalogue request fails (503) until the faults are cleared.
    void breakTheCatalogue() const { demo.service->addFault(serviceFault(kContent, 503, 0, 0)); }

    // The failure shown in the grid's place, with its text and its button.
    [[nodiscard]] bool showsTheFailure() const
    {
        QQuickItem *panel = named(QStringLiteral("catalogueLoadFailed"));
        if (!panel || !panel->isVisible())
            return false;
        QQuickItem *text = findNamed(panel, QStringLiteral("loadFailedText"));
        QQuickItem *button = findNamed(panel, QStringLiteral("retryButton"));
        return text && text->isVisible() && text->property("text").toString() == kFailed && button
            && button->isVisible();
    }
    [[nodiscard]] QQuickItem *retryButton() const
    {
        return findNamed(named(QStringLiteral("catalogueLoadFailed")), QStringLiteral("retryButton"));
    }
    // The catalogue shows titles and no failure.
    [[nodiscard]] bool filled() const
    {
        return vm() && vm()->movieCount() > 0 && !vm()->isLoading() && !shows(QStringLiteral("catalogueLoadFailed"));
    }
    // Until the splash has gone.
    [[nodiscard]] bool pastTheSplash() const
    {
        QQuickItem *splash = named(QStringLiteral("splash"));
        return splash && QTest::qWaitFor([splash] { return !splash->isVisible(); }, 15000);
    }
};

constexpr auto kNever = std::chrono::hours(1);

// The first page is asked for with no page number.
bool isFirstPage(const QUrlQuery &query)
{
    return !query.hasQueryItem(QStringLiteral("page"));
}

} // namespace

class TestHomeRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void aFailedFirstPageShowsInTheGridAndRetryFillsIt()
    {
        RecoveryApp h(kNever);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.breakTheCatalogue();
        QVERIFY(h.run());
        QVERIFY(h.pastTheSplash());
        QTRY_VERIFY_WITH_TIMEOUT(h.showsTheFailure(), 10000);
        QVERIFY(!h.shows(QStringLiteral("loadingIndicator")));
        QVERIFY(!h.shows(QStringLiteral("snackbar"))); // said once, in place
        // Found by assistive technology as the user sees it.
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(h.retryButton());
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Повторить"));
        h.screenshot(QStringLiteral("home_load_failed.png"));
        {
            // The narrow window keeps it centred and readable too.
            h.window()->resize(420, 800);
            QTest::qWait(100);
            h.screenshot(QStringLiteral("home_load_failed_narrow.png"));
            h.window()->resize(1280, 800);
        }

        // Pressed while the service still fails: asked again, and the failure stays.
        const qsizetype asked = h.contentRequests().size();
        h.click(h.retryButton());
        QTRY_COMPARE(h.contentRequests().size(), asked + 1);
        QTRY_VERIFY(h.showsTheFailure());

        h.demo.service->clearFaults();
        h.click(h.retryButton());
        QTRY_VERIFY_WITH_TIMEOUT(h.filled(), 10000);
        QVERIFY(isFirstPage(h.contentRequests().at(asked + 1)));
    }

    // Doubled per failure in a row, up to the last wait; over once a page comes.
    void theWaitBetweenTriesGrowsUpToItsLimit()
    {
        RecoveryApp h(1h, 4h);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.breakTheCatalogue();
        QVERIFY(h.run());
        QVERIFY(h.pastTheSplash());
        QTRY_VERIFY_WITH_TIMEOUT(h.showsTheFailure(), 10000);
        const QList<std::chrono::milliseconds> expected = {1h, 2h, 4h, 4h};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTRY_VERIFY(h.showsTheFailure());
            QCOMPARE(h.vm()->failuresInARow(), i + 1);
            QCOMPARE(h.vm()->nextRetryIn(), expected.at(i));
            if (i + 1 < expected.size())
                h.click(h.retryButton());
        }
        h.demo.service->clearFaults();
        h.click(h.retryButton());
        QTRY_VERIFY_WITH_TIMEOUT(h.filled(), 10000);
        QCOMPARE(h.vm()->failuresInARow(), 0);
        QCOMPARE(h.vm()->nextRetryIn(), 0ms);
    }

    void theCatalogueFillsByItselfOnceTheServiceAnswers()
    {
        RecoveryApp h(50ms, 200ms);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.breakTheCatalogue();
        QVERIFY(h.run());
        QVERIFY(h.pastTheSplash());
        QTRY_VERIFY_WITH_TIMEOUT(h.showsTheFailure(), 10000);
        // Tried again without anyone asking, while it still fails.
        QTRY_VERIFY_WITH_TIMEOUT(h.contentRequests().size() >= 3, 10000);
        QVERIFY(h.vm()->failuresInARow() >= 2);
        QCOMPARE(h.vm()->messages(), QStringList {kFailed}); // told once, not at every try

        h.demo.service->clearFaults();
        QTRY_VERIFY_WITH_TIMEOUT(h.filled(), 10000);
    }

    void theSelectedTabPressedAgainReloadsIt_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::newRow("after a failure") << true;
        QTest::newRow("loaded") << false;
    }
    void theSelectedTabPressedAgainReloadsIt()
    {
        QFETCH(bool, failed);
        RecoveryApp h(kNever);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        if (failed)
            h.breakTheCatalogue();
        QVERIFY(h.run());
        QVERIFY(h.pastTheSplash());
        if (failed) {
            QTRY_VERIFY_WITH_TIMEOUT(h.showsTheFailure(), 10000);
            h.demo.service->clearFaults();
        } else {
            // Paged on past the first page first: the reload starts over from the first.
            QTRY_VERIFY_WITH_TIMEOUT(h.filled(), 10000);
            h.vm()->requestNextPage();
            QTRY_VERIFY_WITH_TIMEOUT(h.vm()->movieCount() > 20 && !h.vm()->isLoading(), 10000);
        }
        QQuickItem *tab = h.named(QStringLiteral("tab_ALL"));
        QVERIFY(tab && tab->property("selected").toBool());
        const qsizetype asked = h.contentRequests().size();
        h.click(tab);
        QTRY_VERIFY_WITH_TIMEOUT(h.contentRequests().size() > asked, 10000);
        QVERIFY(isFirstPage(h.contentRequests().at(asked)));
        QTRY_VERIFY_WITH_TIMEOUT(h.filled(), 10000);
        QCOMPARE(h.vm()->currentTab(), 0);
    }

    void aFailedNextPageShowsAtTheEndAndKeepsTheTitles()
    {
        RecoveryApp h(kNever);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.run());
        QVERIFY(h.pastTheSplash());
        QTRY_VERIFY_WITH_TIMEOUT(h.filled(), 10000);
        const int shown = h.vm()->movieCount();
        h.breakTheCatalogue();
        h.vm()->requestNextPage();
        QQuickItem *grid = h.named(QStringLiteral("catalogueGrid"));
        QTRY_VERIFY_WITH_TIMEOUT(h.shows(QStringLiteral("pageLoadFailed")), 10000);
        QCOMPARE(h.vm()->movieCount(), shown);
        QVERIFY(grid->isVisible());
        QVERIFY(!h.shows(QStringLiteral("catalogueLoadFailed")));
        QQuickItem *footer = h.named(QStringLiteral("pageLoadFailed"));
        QCOMPARE(findNamed(footer, QStringLiteral("loadFailedText"))->property("text").toString(), kFailed);
        // Scrolling on at the end asks for nothing while the failure shows.
        const qsizetype asked = h.contentRequests().size();
        QMetaObject::invokeMethod(grid, "positionViewAtEnd");
        QTest::qWait(100);
        QCOMPARE(h.contentRequests().size(), asked);
        h.screenshot(QStringLiteral("home_next_page_failed.png"));

        h.demo.service->clearFaults();
        h.click(findNamed(footer, QStringLiteral("retryButton")));
        QTRY_COMPARE_WITH_TIMEOUT(h.vm()->movieCount(), shown + 20, 10000);
        QTRY_VERIFY(!h.shows(QStringLiteral("pageLoadFailed")));
    }

    // The computer back online reloads what failed at once (no automatic try is due for an hour),
    // and the offline notice comes and goes with the connectivity.
    void backOnlineTheCatalogueReloadsAndTheNoticeGoes()
    {
        RecoveryApp h(kNever);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.run());
        QVERIFY(h.pastTheSplash());
        QTRY_VERIFY_WITH_TIMEOUT(h.filled(), 10000);
        QVERIFY(!h.shows(QStringLiteral("offlineBanner")));

        h.connectivity.setOffline(true);
        QTRY_VERIFY(h.shows(QStringLiteral("offlineBanner")));
        h.breakTheCatalogue();
        h.click(h.named(QStringLiteral("tab_MOVIES")));
        QTRY_VERIFY_WITH_TIMEOUT(h.showsTheFailure(), 10000);
        // Offline, nothing is tried by itself.
        QCOMPARE(h.vm()->nextRetryIn(), 0ms);
        h.screenshot(QStringLiteral("home_offline_failed.png"));

        h.demo.service->clearFaults();
        const qsizetype asked = h.contentRequests().size();
        h.connectivity.setOffline(false);
        QTRY_VERIFY(!h.shows(QStringLiteral("offlineBanner")));
        QTRY_VERIFY_WITH_TIMEOUT(h.filled(), 10000);
        QVERIFY(h.contentRequests().size() > asked);
        QVERIFY(isFirstPage(h.contentRequests().at(asked)));
        QCOMPARE(h.vm()->currentTab(), 1);
    }

    void aSearchThatFindsNothingSaysSo()
    {
        RecoveryApp h(kNever);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.run());
        QVERIFY(h.pastTheSplash());
        QTRY_VERIFY_WITH_TIMEOUT(h.filled(), 10000);
        QVERIFY(!h.shows(QStringLiteral("nothingFound")));

        h.vm()->applySearch(QStringLiteral("жжжжжж"));
        QTRY_VERIFY_WITH_TIMEOUT(h.shows(QStringLiteral("nothingFound")), 10000);
        QCOMPARE(h.textOf(QStringLiteral("nothingFound")), QStringLiteral("Ничего не найдено"));
        QCOMPARE(h.vm()->movieCount(), 0);
        QVERIFY(!h.shows(QStringLiteral("catalogueLoadFailed")));
        h.screenshot(QStringLiteral("home_nothing_found.png"));

        h.click(findNamed(h.named(QStringLiteral("searchChip")), QStringLiteral("chipClose")));
        QTRY_VERIFY_WITH_TIMEOUT(h.filled(), 10000);
        QVERIFY(!h.shows(QStringLiteral("nothingFound")));
    }
};

QTEST_MAIN(TestHomeRecovery)
#include "test_home_recovery.moc"
