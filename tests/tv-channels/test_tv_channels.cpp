// The TV channels screen in the real root view, against the stand-in's channels and accounts over
// HTTPS: opening a channel for each demo account, every refusal in its order, the sign-in offer,
// pins that survive a restart, the search, the external player, opening on the channel watched
// last, and screenshots.
#include "app_fixture.h"

#include "data/dto/tv_records.h"
#include "navigation/app_router.h"
#include "navigation/destination.h"
#include "state/app_view_model.h"
#include "theme/theme.h"
#include "ui/components/dialog_host.h"
#include "ui/components/poster_picture.h"
#include "ui/screens/tv/tv_channels_view_model.h"

#include <QColor>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <mutex>
#include <string_view>

using namespace zyn;

namespace {

const QString kPremiumKey = QStringLiteral("premiumdemo2024key");

// The debug log lines written while it is alive (and passed on as before).
class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    [[nodiscard]] QStringList lines() const
    {
        std::lock_guard lock(s_mutex);
        return s_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            std::lock_guard lock(s_mutex);
            s_lines.append(message);
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
    static inline std::mutex s_mutex;
};

// The application as it runs, built by its composition over the stand-in; restart() builds it
// again over the same files. `userKey` and `tvToken`: what a returning user has stored before the
// start.
struct TvApp : AppFixture
{
    // `firstRetryDelay`: the wait before a failed load is asked for again by itself.
    explicit TvApp(const QString &userKey = {}, const QString &tvToken = {},
        std::chrono::milliseconds firstRetryDelay = ScreenViewModel::kFirstRetryDelay)
        : AppFixture({.userKey = userKey,
            .tvToken = tvToken,
            .firstRetryDelay = firstRetryDelay,
            .lastRetryDelay = std::max(firstRetryDelay, ScreenViewModel::kLastRetryDelay)})
    { }

    // The root view, then the TV channels through the drawer's destination.
    QQuickWindow *open(QSize size = {1280, 800})
    {
        QQuickWindow *w = run(size);
        if (!w)
            return nullptr;
        app->router()->navigateAppDrawerDestination(int(Destination::TvChannels));
        if (!QTest::qWaitFor([&] { return vm() != nullptr; }, 10000))
            return nullptr;
        return w;
    }

    TvChannelsViewModel *vm() const { return vmOf<TvChannelsViewModel>(QStringLiteral("tvChannelsScreen")); }

    // The channel names as the grid shows them, in order.
    QStringList shownNames() const
    {
        QStringList names;
        for (const TvChannel &c : vm()->channels()->channels())
            names.append(c.name);
        return names;
    }
    // The card of a channel, by its name.
    QQuickItem *card(const QString &name) const
    {
        for (QQuickItem *c : findAllNamed(named(QStringLiteral("channelGrid")), QStringLiteral("tvChannelCard")))
            if (c->isVisible() && c->property("name").toString() == name)
                return c;
        return nullptr;
    }
    // Waits for the channels of the selected category.
    bool waitForChannels() const
    {
        return QTest::qWaitFor(
            [&] { return vm() && !vm()->isLoading() && vm()->channels()->count() > 0 && card(shownNames().first()); },
            10000);
    }
    // Every card on screen shows its channel's logo.
    bool waitForLogos() const
    {
        return QTest::qWaitFor(
            [&] {
                const auto pictures = findAllNamed(named(QStringLiteral("channelGrid")), QStringLiteral("logoPicture"));
                return !pictures.isEmpty() && std::all_of(pictures.cbegin(), pictures.cend(), [](QQuickItem *p) {
                    return p->property("status").toInt() == int(PosterPicture::Ready);
                });
            },
            10000);
    }
    QString snackbarText() const
    {
        QQuickItem *bar = named(QStringLiteral("snackbar"));
        return bar && bar->isVisible() ? named(QStringLiteral("snackbarText"))->property("text").toString() : QString();
    }
    QString tvHost() const { return QString::fromStdString(demo.service->hosts().hostPort(demo::Role::TvMain)); }

    QQuickItem *grid() const { return named(QStringLiteral("channelGrid")); }
    // The grid scrolled from its top, in pixels.
    qreal scrolled() const { return grid()->property("contentY").toReal() - grid()->property("originY").toReal(); }
    // The card of `name` shows whole within the grid's viewport.
    bool inView(const QString &name) const
    {
        QQuickItem *c = card(name);
        if (!c)
            return false;
        const QRectF r = c->mapRectToItem(grid(), QRectF(0, 0, c->width(), c->height()));
        return r.top() >= 0 && r.bottom() <= grid()->height() && r.left() >= 0 && r.right() <= grid()->width();
    }
    // The selected category's channels are shown, after any load that failed.
    bool waitForCategory(int index) const
    {
        return QTest::qWaitFor(
            [&] {
                return vm() && vm()->selectedIndex() == index && !vm()->isLoading() && !vm()->loadFailed()
                    && waitForChannels();
            },
            15000);
    }
};

// The smallest window the application allows: two columns, so the last of a category's five
// channels is on a third row, below the first screenful.
const QSize kSmallWindow {360, 480};

demo::FaultRule serviceFailure(const std::string &path)
{
    return serviceFault(path, 503, 0, 0);
}

} // namespace

class TestTvChannels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    // Each account opens the first channel in the TV player with an address the stand-in's stream
    // server takes for that account (its user key and TV token), and the TV token is written back.
    void eachAccountOpensAChannelInThePlayer_data()
    {
        QTest::addColumn<QString>("userKey");
        QTest::addColumn<QString>("tvToken");
        QTest::newRow("premium") << kPremiumKey << "tvprem7k2x9q";
        QTest::newRow("ordinary") << "regulardemo2024key"
                                  << "tvreg3m8p1z";
        QTest::newRow("vip") << "vipdemo2024key"
                             << "tvvip5c6d7e";
    }
    void eachAccountOpensAChannelInThePlayer()
    {
        QFETCH(QString, userKey);
        QFETCH(QString, tvToken);
        TvApp h(userKey);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QVERIFY(h.waitForChannels());
        QCOMPARE(h.vm()->selectedCategoryId(), std::optional<qint64>(1));

        h.click(h.card(QStringLiteral("Первый демо")));
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/k"));
        const RoutePage page = h.app->router()->currentPage();
        QCOMPARE(page.params.value(QStringLiteral("address")).toString(),
            QStringLiteral("https://%1/play/101/%2/%3/video.m3u8").arg(h.tvHost(), userKey, tvToken));
        QCOMPARE(page.params.value(QStringLiteral("categoryId")).toLongLong(), 1);
        QCOMPARE(page.params.value(QStringLiteral("channelId")).toLongLong(), 101);
        const QVariant channel = page.params.value(QStringLiteral("channel"));
        QVERIFY(channel.canConvert<TvChannel>());
        QCOMPARE(channel.value<TvChannel>().name, QStringLiteral("Первый демо"));
        QCOMPARE(h.preferences()->tvToken(), tvToken);
        QVERIFY(h.launcher.opened.isEmpty());
    }

    // Each refusal stops at its own notice, before the checks after it: every row also breaks a
    // later check, which must not be the one reported.
    void refusalsComeInTheirOrder_data()
    {
        QTest::addColumn<QString>("userKey");
        QTest::addColumn<QString>("storedTvToken");
        QTest::addColumn<QStringList>("failingPaths"); // of the service, failing throughout
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("logged"); // a line the debug log gets; %1 the TV server
        QTest::addColumn<QString>("tvTokenAfter"); // the stored TV token afterwards

        QTest::newRow("offline channel, signed out")
            << QString() << QString() << QStringList {"/api-zyn/domain/"} << "Новости 360"
            << TvChannelsViewModel::kUnavailable << QString() << QString();
        QTest::newRow("no TV token anywhere, no TV server either")
            << kPremiumKey << QString() << QStringList {"/api-zyn/user/", "/api-zyn/domain/"} << "Первый демо"
            << TvChannelsViewModel::kNoTvToken << QString() << QString();
        QTest::newRow("no TV server") << kPremiumKey << QString() << QStringList {"/api-zyn/domain/"} << "Первый демо"
                                      << TvChannelsViewModel::kNoTvServer << QString() << "tvprem7k2x9q";
        // A blank user key still counts as signed in, but leaves the address without its user part.
        QTest::newRow("blank user key with a stored TV token")
            << "   "
            << "tvprem7k2x9q" << QStringList() << "Первый демо" << TvChannelsViewModel::kUnresolved
            << "TV URL unresolved: https://%1/play/101//***/video.m3u8 "
               "(raw=http://{server}/play/101/{user_token}/{tv_token}/video.m3u8)"
            << "tvprem7k2x9q";
    }
    void refusalsComeInTheirOrder()
    {
        QFETCH(QString, userKey);
        QFETCH(QString, storedTvToken);
        QFETCH(QStringList, failingPaths);
        QFETCH(QString, channel);
        QFETCH(QString, notice);
        QFETCH(QString, logged);
        QFETCH(QString, tvTokenAfter);
        LogCapture log;
        TvApp h(userKey, storedTvToken);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        for (const QString &path : failingPaths)
            h.demo.service->addFault(serviceFailure(path.toStdString()));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QVERIFY(h.waitForChannels());
        QSignalSpy asked(h.app->dialogs(), &DialogHost::dialogRequested);

        h.click(h.card(channel));
        QTRY_COMPARE(h.snackbarText(), notice);
        QCOMPARE(asked.count(), 0);
        QCOMPARE(h.app->router()->location(), QStringLiteral("/j"));
        QVERIFY(h.launcher.opened.isEmpty());
        QCOMPARE(h.preferences()->tvToken().isEmpty(), tvTokenAfter.isEmpty());
        QCOMPARE(h.preferences()->tvToken(), tvTokenAfter);
        QCOMPARE(h.preferences()->lastTvChannelId(), std::nullopt); // refused: not watched
        if (!logged.isEmpty())
            QVERIFY2(log.lines().contains(logged.arg(h.tvHost())), qPrintable(log.lines().join(u'\n')));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("tvprem7k2x9q")), qPrintable(line));
        if (QTest::currentDataTag() == QByteArrayLiteral("no TV server") && h.waitForLogos())
            h.screenshot(QStringLiteral("tv_channels_refusal.png"));
    }

    // A template the service left a "{start}" in: refused, and logged with both credentials masked
    // in the built address beside the raw template.
    void anUnresolvedTemplateIsLoggedWithoutItsCredentials()
    {
        LogCapture log;
        TvApp h(kPremiumKey);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.open());
        QVERIFY(h.waitForChannels());
        TvChannel channel = h.vm()->channels()->channels().first();
        channel.url = QStringLiteral("http://{server}/play/101/{user_token}/{tv_token}/{start}/video.m3u8");
        h.vm()->openChannel(QVariant::fromValue(channel));
        QTRY_COMPARE(h.snackbarText(), QString::fromUtf8(TvChannelsViewModel::kUnresolved));
        const QString expected
            = QStringLiteral("TV URL unresolved: https://%1/play/101/***/***/{start}/video.m3u8 (raw=%2)")
                  .arg(h.tvHost(), channel.url);
        QVERIFY2(log.lines().contains(expected), qPrintable(log.lines().join(u'\n')));
        QCOMPARE(h.app->router()->location(), QStringLiteral("/j"));
    }

    // Signed out, an online channel offers to sign in for "ТВ-каналы": "Отмена" leaves the screen
    // as it was, "Войти" opens the profile screen.
    void signedOutOffersToSignIn()
    {
        TvApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QVERIFY(h.waitForChannels());
        QSignalSpy asked(h.app->dialogs(), &DialogHost::dialogRequested);
        for (const QString &answer : {QStringLiteral("cancelButton"), QStringLiteral("loginButton")}) {
            h.click(h.card(QStringLiteral("Первый демо")));
            QQuickItem *button = nullptr;
            QTRY_VERIFY((button = h.named(answer)) && button->isVisible());
            QCOMPARE(asked.last().at(2).toMap().value(QStringLiteral("featureWord")), QStringLiteral("ТВ-каналы"));
            QVERIFY(h.named(QStringLiteral("suggestText"))
                        ->property("text")
                        .toString()
                        .contains(QStringLiteral("ТВ-каналы")));
            QTest::qWait(250); // the dialog's opening transition
            h.click(button);
            QTRY_VERIFY(h.app->dialogs()->openDialogs().isEmpty());
            if (answer == u"cancelButton") {
                QTest::qWait(200);
                QCOMPARE(h.app->router()->location(), QStringLiteral("/j"));
                QCOMPARE(h.snackbarText(), QString());
            }
        }
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/s"));
        QCOMPARE(asked.count(), 2);
        // While the offer is up, activating the channel again asks nothing more.
        QVERIFY(h.app->router()->pop());
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/j"));
        const QVariant channel = QVariant::fromValue(h.vm()->channels()->channels().first());
        h.vm()->openChannel(channel);
        h.vm()->openChannel(channel);
        QTRY_VERIFY(h.named(QStringLiteral("cancelButton")) && h.named(QStringLiteral("cancelButton"))->isVisible());
        QTest::qWait(250);
        QCOMPARE(asked.count(), 3);
        h.click(h.named(QStringLiteral("cancelButton")));
        QTRY_VERIFY(h.app->dialogs()->openDialogs().isEmpty());
        QVERIFY(h.preferences()->tvToken().isNull());
    }

    // Pinning moves the channel to the front at once and survives a restart; a long press unpins.
    void aPinnedChannelComesFirstAfterARestart()
    {
        TvApp h(kPremiumKey);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QVERIFY(h.waitForChannels());
        const QStringList listed = h.shownNames();
        QCOMPARE(listed.first(), QStringLiteral("Первый демо"));
        QCOMPARE(listed.indexOf(QStringLiteral("Мир")), 4);
        QStringList pinnedFirst = listed;
        pinnedFirst.move(4, 0);

        h.click(findNamed(h.card(QStringLiteral("Мир")), QStringLiteral("pinButton")));
        QTRY_COMPARE(h.shownNames(), pinnedFirst);
        QCOMPARE(h.preferences()->pinnedTvChannelIds(), QList<qint64> {105});
        QTRY_VERIFY(h.card(QStringLiteral("Мир")));
        QCOMPARE(findNamed(h.card(QStringLiteral("Мир")), QStringLiteral("pinButton"))->property("tooltip"),
            QStringLiteral("Открепить"));

        h.restart();
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        w = h.open();
        QVERIFY(w);
        QVERIFY(h.waitForChannels());
        QCOMPARE(h.shownNames(), pinnedFirst);
        QQuickItem *pinned = h.card(QStringLiteral("Мир"));
        QVERIFY(pinned->property("pinned").toBool());
        QVERIFY(h.waitForLogos());
        h.screenshot(QStringLiteral("tv_channels_grid.png"));

        // A long press on the picture toggles the pin back.
        const QPoint at = centerOf(findNamed(pinned, QStringLiteral("channelPicture")));
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(1200);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE(h.shownNames(), listed);
        QVERIFY(h.preferences()->pinnedTvChannelIds().isEmpty());
        QCOMPARE(h.app->router()->location(), QStringLiteral("/j"));
    }

    // The search overlay filters by name (trimmed, any case); its chip clears it; Escape closes
    // the overlay without searching.
    void searchFiltersTheChannelsByName()
    {
        TvApp h(kPremiumKey);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QVERIFY(h.waitForChannels());
        const QStringList all = h.shownNames();

        h.click(h.named(QStringLiteral("searchButton")));
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = h.named(QStringLiteral("searchField"))) && field->hasActiveFocus());
        h.typeText(QStringLiteral("  ДЕМО "));
        QVERIFY(h.waitForLogos());
        h.screenshot(QStringLiteral("tv_channels_search.png"));
        QTest::keyClick(w, Qt::Key_Return);
        QTRY_VERIFY(!h.named(QStringLiteral("searchLayer"))->isVisible());
        QCOMPARE(h.vm()->query(), QStringLiteral("ДЕМО"));
        QTRY_COMPARE(h.shownNames(), (QStringList {QStringLiteral("Первый демо"), QStringLiteral("Демо 24")}));
        QVERIFY(h.named(QStringLiteral("searchChip"))->isVisible());
        QCOMPARE(findNamed(h.named(QStringLiteral("searchChip")), QStringLiteral("chipValue"))->property("text"),
            QStringLiteral("ДЕМО"));
        QVERIFY(h.waitForLogos());
        h.screenshot(QStringLiteral("tv_channels_search_result.png"));

        // Escape leaves the search as it was.
        h.click(h.named(QStringLiteral("searchButton")));
        QTRY_VERIFY((field = h.named(QStringLiteral("searchField"))) && field->hasActiveFocus());
        QCOMPARE(field->property("text"), QStringLiteral("ДЕМО"));
        h.typeText(QStringLiteral("zzz"));
        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY(!h.named(QStringLiteral("searchLayer"))->isVisible());
        QCOMPARE(h.vm()->query(), QStringLiteral("ДЕМО"));

        // A name nobody has: "Нет каналов".
        h.vm()->submitSearch(QStringLiteral("Ретро"));
        QTRY_VERIFY(h.named(QStringLiteral("emptyText"))->isVisible());
        QCOMPARE(h.named(QStringLiteral("emptyText"))->property("text"), QStringLiteral("Нет каналов"));

        h.click(findNamed(h.named(QStringLiteral("searchChip")), QStringLiteral("chipClose")));
        QTRY_COMPARE(h.shownNames(), all);
        QVERIFY(!h.named(QStringLiteral("searchChip"))->isVisible());
    }

    // With the external-player setting the address goes to the system's URL handler and no player
    // opens. Reached by keyboard: an arrow enters the grid, the next moves on, Enter opens.
    void theExternalPlayerGetsTheAddressByKeyboard()
    {
        TvApp h(kPremiumKey);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        h.preferences()->setExternalTvPlayerForAll(true);
        QVERIFY(h.waitForChannels());
        QTest::keyClick(w, Qt::Key_Right);
        QTRY_VERIFY(h.card(QStringLiteral("Первый демо"))->hasActiveFocus());
        QTest::keyClick(w, Qt::Key_Right);
        QTRY_VERIFY(h.card(QStringLiteral("Демо 24"))->hasActiveFocus());
        QTest::keyClick(w, Qt::Key_Return);
        QTRY_COMPARE(h.launcher.opened.size(), 1);
        // Its template names the playlist with a query; the programme now playing is the live edge.
        QCOMPARE(h.launcher.opened.first(),
            QUrl(QStringLiteral("https://%1/play/102/%2/tvprem7k2x9q/video.m3u8").arg(h.tvHost(), kPremiumKey)));
        QTest::qWait(300);
        QCOMPARE(h.app->router()->location(), QStringLiteral("/j"));
        QCOMPARE(h.snackbarText(), QString());
        QCOMPARE(h.preferences()->tvToken(), QStringLiteral("tvprem7k2x9q"));
        // Watched, if elsewhere: the screen opens on it next time.
        QCOMPARE(h.preferences()->lastTvCategoryId(), std::optional<qint64>(1));
        QCOMPARE(h.preferences()->lastTvChannelId(), std::optional<qint64>(102));
    }

    // Tabs choose the category; when the categories do not come, the failure shows in place with
    // "Повторить", which brings them once the service answers.
    void tabsAndAServiceWithoutCategories()
    {
        {
            TvApp h(kPremiumKey);
            QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
            QQuickWindow *w = h.open({600, 800});
            QVERIFY(w);
            QVERIFY(h.waitForChannels());
            QTRY_VERIFY(h.named(QStringLiteral("categoryTab2")));
            QVERIFY(!h.named(QStringLiteral("loadingTab"))->isVisible());
            h.click(h.named(QStringLiteral("categoryTab2")));
            QTRY_COMPARE(h.vm()->selectedIndex(), 2);
            QTRY_VERIFY(!h.vm()->isLoading() && h.shownNames().contains(QStringLiteral("Природа")));
            QCOMPARE(h.vm()->selectedCategoryId(), std::optional<qint64>(3));
            QVERIFY(h.named(QStringLiteral("categoryTab2"))->property("selected").toBool());
            QVERIFY(!h.named(QStringLiteral("categoryTab0"))->property("selected").toBool());
            QTRY_VERIFY(h.card(QStringLiteral("Природа")));
            QVERIFY(h.waitForLogos());
            h.screenshot(QStringLiteral("tv_channels_narrow.png"));
            // "Природа" has no online value: unavailable.
            h.click(h.card(QStringLiteral("Природа")));
            QTRY_COMPARE(h.snackbarText(), QString::fromUtf8(TvChannelsViewModel::kUnavailable));
        }
        TvApp h(kPremiumKey, {}, std::chrono::hours(1));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.demo.service->addFault(serviceFailure("/api-zyn/channels/"));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QTRY_VERIFY(h.shows(QStringLiteral("channelsLoadFailed")));
        QQuickItem *panel = h.named(QStringLiteral("channelsLoadFailed"));
        QCOMPARE(findNamed(panel, QStringLiteral("loadFailedText"))->property("text").toString(),
            QString::fromUtf8(TvChannelsViewModel::kLoadFailedMessage));
        QVERIFY(!h.shows(QStringLiteral("emptyText")));
        QVERIFY(!h.shows(QStringLiteral("loadingTab")));
        QVERIFY(!h.shows(QStringLiteral("loadingIndicator")));
        QVERIFY(!h.named(QStringLiteral("categoryTab0")));
        QVERIFY(!h.vm()->selectedCategoryId());
        QCOMPARE(h.snackbarText(), QString());
        h.screenshot(QStringLiteral("tv_channels_load_failed.png"));

        h.demo.service->clearFaults();
        h.click(findNamed(panel, QStringLiteral("retryButton")));
        QVERIFY(h.waitForChannels());
        QVERIFY(!h.shows(QStringLiteral("channelsLoadFailed")));
        QVERIFY(h.named(QStringLiteral("categoryTab0"))->property("selected").toBool());
    }

    // The channel watched last, from a category that is not the first and far down its list: the
    // screen opens on its tab with that card in view and the keyboard entering the grid on it,
    // when it is opened again from the drawer and after a restart.
    void theScreenOpensOnTheChannelWatchedLast()
    {
        TvApp h(kPremiumKey);
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open(kSmallWindow);
        QVERIFY(w);
        QVERIFY(h.waitForCategory(0));
        h.vm()->selectTab(2);
        QVERIFY(h.waitForCategory(2));
        QCOMPARE(h.shownNames().last(), QStringLiteral("Ретро"));
        QVERIFY(!h.inView(QStringLiteral("Ретро")));
        // By keyboard: into the grid, down to the last row, open.
        h.press(Qt::Key_Tab);
        QTRY_VERIFY(h.card(QStringLiteral("История")) && h.card(QStringLiteral("История"))->hasActiveFocus());
        h.press(Qt::Key_Down);
        h.press(Qt::Key_Down);
        QTRY_VERIFY(h.card(QStringLiteral("Ретро")) && h.card(QStringLiteral("Ретро"))->hasActiveFocus());
        h.press(Qt::Key_Return);
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/k"));
        QCOMPARE(h.app->router()->currentPage().params.value(QStringLiteral("channelId")).toLongLong(), 115);
        QVERIFY(h.app->router()->pop());
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/j"));

        for (const char *how : {"from the drawer", "after a restart"}) {
            if (how == std::string_view("from the drawer")) {
                h.app->router()->navigateAppDrawerDestination(int(Destination::Home));
                QTRY_VERIFY(!h.named(QStringLiteral("tvChannelsScreen")));
                h.app->router()->navigateAppDrawerDestination(int(Destination::TvChannels));
                QTRY_VERIFY(h.vm());
            } else {
                h.restart();
                QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
                w = h.open(kSmallWindow);
                QVERIFY(w);
            }
            QVERIFY2(h.waitForCategory(2), how);
            QCOMPARE(h.vm()->selectedCategoryId(), std::optional<qint64>(3));
            QVERIFY(h.named(QStringLiteral("categoryTab2"))->property("selected").toBool());
            QTRY_VERIFY2(h.inView(QStringLiteral("Ретро")), how);
            QVERIFY2(h.scrolled() > 0, how);
            QVERIFY(!h.inView(QStringLiteral("История")));
            // The screen keeps the keyboard as it always did; the first arrow brings it to the card.
            QCOMPARE(w->activeFocusItem(), h.screen());
            h.press(Qt::Key_Up);
            QTRY_VERIFY2(h.card(QStringLiteral("Ретро"))->hasActiveFocus(), how);
        }
        QQuickItem *border = findNamed(h.card(QStringLiteral("Ретро")), QStringLiteral("focusBorder"));
        QTRY_COMPARE(
            border->property("border").value<QObject *>()->property("color").value<QColor>(), Theme::onSurface());
        QVERIFY(h.waitForLogos());
        h.screenshot(QStringLiteral("tv_channels_last_watched.png"));
    }

    // What is remembered may be gone by the next start, or its list may come late or fail first:
    // the screen then opens as it would have, or shows the channel once its list is there.
    void theChannelWatchedLastAsTheServiceListsIt_data()
    {
        QTest::addColumn<qint64>("categoryId");
        QTest::addColumn<qint64>("channelId");
        QTest::addColumn<QList<qint64>>("pinned");
        QTest::addColumn<bool>("failFirst"); // the category's channels fail once, then come
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("card"); // the card in view and the keyboard's way in
        QTest::addColumn<bool>("scrolled");

        QTest::newRow("a category no longer listed: the first tab")
            << qint64(99) << qint64(105) << QList<qint64>() << false << 0 << "Первый демо" << false;
        QTest::newRow("a channel no longer listed: its category, from the top")
            << qint64(3) << qint64(199) << QList<qint64>() << false << 2 << "История" << false;
        QTest::newRow("listed") << qint64(3) << qint64(115) << QList<qint64>() << false << 2 << "Ретро" << true;
        QTest::newRow("pinned, so first")
            << qint64(3) << qint64(115) << QList<qint64> {115} << false << 2 << "Ретро" << false;
        QTest::newRow("after a failed load")
            << qint64(2) << qint64(110) << QList<qint64>() << true << 1 << "Путешествия" << true;
    }
    void theChannelWatchedLastAsTheServiceListsIt()
    {
        QFETCH(qint64, categoryId);
        QFETCH(qint64, channelId);
        QFETCH(QList<qint64>, pinned);
        QFETCH(bool, failFirst);
        QFETCH(int, tab);
        QFETCH(QString, card);
        QFETCH(bool, scrolled);
        TvApp h(kPremiumKey, {}, std::chrono::hours(1));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        h.preferences()->setLastTvChannel(categoryId, channelId);
        h.preferences()->setPinnedTvChannelIds(pinned);
        if (failFirst) {
            demo::FaultRule rule = serviceFailure("/api-zyn/channels/" + std::to_string(categoryId));
            rule.times = 1;
            h.demo.service->addFault(rule);
        }
        QQuickWindow *w = h.open(kSmallWindow);
        QVERIFY(w);
        if (failFirst) {
            QTRY_VERIFY(h.shows(QStringLiteral("channelsLoadFailed")));
            QCOMPARE(h.vm()->selectedIndex(), tab);
            h.click(findNamed(h.named(QStringLiteral("channelsLoadFailed")), QStringLiteral("retryButton")));
        }
        QVERIFY(h.waitForCategory(tab));
        QTRY_VERIFY(h.inView(card));
        QCOMPARE(h.scrolled() > 0, scrolled);
        // (After "Повторить" the keyboard is where the press left it.)
        if (!failFirst)
            QCOMPARE(w->activeFocusItem(), h.screen());
        h.press(Qt::Key_Up);
        QTRY_VERIFY(h.card(card)->hasActiveFocus());
        // Opening the screen remembers nothing by itself.
        QCOMPARE(h.preferences()->lastTvCategoryId(), std::optional<qint64>(categoryId));
        QCOMPARE(h.preferences()->lastTvChannelId(), std::optional<qint64>(channelId));
        if (QTest::currentDataTag() == QByteArrayLiteral("after a failed load") && h.waitForLogos())
            h.screenshot(QStringLiteral("tv_channels_last_watched_after_failure.png"));
    }

    // A category's channels that fail come by themselves once the service answers again, and the
    // selected tab pressed again loads them at once.
    void failedChannelsComeBackByThemselves()
    {
        TvApp h(kPremiumKey, {}, std::chrono::milliseconds(50));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QVERIFY(h.open());
        QVERIFY(h.waitForChannels());
        h.demo.service->addFault(serviceFailure("/api-zyn/channels/2"));
        h.click(h.named(QStringLiteral("categoryTab1")));
        QTRY_VERIFY(h.shows(QStringLiteral("channelsLoadFailed")));
        QTRY_VERIFY(h.vm()->failuresInARow() >= 2); // tried again, still failing
        h.demo.service->clearFaults();
        QTRY_VERIFY_WITH_TIMEOUT(!h.shows(QStringLiteral("channelsLoadFailed")) && h.waitForChannels(), 10000);
        QCOMPARE(h.vm()->selectedIndex(), 1);
        QCOMPARE(h.vm()->selectedCategoryId(), std::optional<qint64>(2));
    }
};

QTEST_MAIN(TestTvChannels)
#include "test_tv_channels.moc"
