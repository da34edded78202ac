// The profile screen in the real root view, against the stand-in service over HTTPS with real
// preferences and a real database: signing in with each demo account and with bad tokens, signing
// out (also with the screen closed before the service answers), registration, requests, the two
// number fields, the switches, the TV server picker, the home screen following the settings, and
// screenshots.
#include "app_fixture.h"
#include "plain_test_server.h"

#include "data/repository/main_repository.h"
#include "navigation/app_router.h"
#include "state/app_view_model.h"
#include "ui/components/dialog_host.h"
#include "ui/screens/home/home_view_model.h"
#include "ui/screens/profile/profile_view_model.h"

#include <QQuickItem>
#include <QTest>

#include <cmath>

using namespace zyn;

namespace {

// Milliseconds, and an upper bound: a wait that gets this value ends as soon as its condition
// holds. The plain QTRY_ macros further down use the shorter default of Qt Test, 5 seconds, and
// are used for changes inside the application more than for answers of the service.
constexpr int kTimeout = 15000;

// Every dialog the application asked for, and which are still open.
struct DialogLog
{
    struct Entry
    {
        int id;
        DialogHost::Kind kind;
        QVariantMap args;
    };
    // In the order the dialogs were asked for. Closing a dialog does not remove its entry, so a
    // box that came and went can still be checked afterwards.
    QList<Entry> entries;

    // The texts of the message boxes so far, closed ones included, oldest first. Loading boxes and
    // other kinds are left out.
    [[nodiscard]] QStringList messages() const
    {
        QStringList out;
        for (const Entry &e : entries)
            if (e.kind == DialogHost::Message)
                out << e.args.value(QStringLiteral("message")).toString();
        return out;
    }
    // Walks backwards, so the first message found is the newest one. Empty when no message was
    // ever shown.
    [[nodiscard]] std::optional<int> lastMessageId() const
    {
        for (auto it = entries.crbegin(); it != entries.crend(); ++it)
            if (it->kind == DialogHost::Message)
                return it->id;
        return std::nullopt;
    }
};

// The application with its dialogs logged and with shortcuts to the profile screen. The order of
// use is: construct, check `error`, then open() or run(). The lookups below search the live scene
// on each call, so their results must not be kept over a reopen().
struct ProfileApp : AppFixture
{
    // `userKey`: stored before the start, as a returning user has it.
    explicit ProfileApp(const QString &userKey = {})
        : AppFixture({.userKey = userKey})
    {
        // Without an application there is nothing to listen to. The tests check `error` first and
        // stop there.
        if (!app)
            return;
        // Connected before open() runs the window, so dialogs asked for during the start are
        // logged too. The dialog host is also the context object, which ends the connection
        // together with it.
        QObject::connect(app->dialogs(), &DialogHost::dialogRequested, app->dialogs(),
            [this](int id, DialogHost::Kind kind, const QVariantMap &args) {
                dialogs.entries.append({id, kind, args});
            });
    }

    // The root view with the profile screen pushed over the home screen.
    QQuickWindow *open(QSize size = {1280, 800})
    {
        // Each step that fails gives a null window, which the tests check with QVERIFY before they
        // touch any item.
        QQuickWindow *w = run(size);
        if (!w)
            return nullptr;
        // A stored key is signed in with while the application starts. Waiting for that here means
        // the profile screen opens with the account already known.
        if (!signedInAtStart())
            return nullptr;
        // The screen is there some time after the router was asked, so callers get the window only
        // once the view model can be found.
        app->router()->openSettings();
        if (!QTest::qWaitFor([this] { return vm() != nullptr; }, kTimeout))
            return nullptr;
        return w;
    }
    bool signedInAtStart() const
    {
        // With no stored key this is true at once, without waiting. The result therefore means
        // "the start is settled", not "somebody is signed in".
        return preferences()->userKey().isEmpty()
            || QTest::qWaitFor([this] { return appViewModel()->signedIn(); }, kTimeout);
    }
    // Leaves the profile screen and opens it again: a new screen with a new view model.
    bool reopen()
    {
        // The old screen must be gone before the new one is asked for. Otherwise the wait for vm()
        // below would be satisfied by the old view model, and a test would read the old fields
        // instead of ones filled from the preferences.
        app->router()->pop();
        if (!QTest::qWaitFor([this] { return profileScreen() == nullptr; }, kTimeout))
            return false;
        app->router()->openSettings();
        return QTest::qWaitFor([this] { return vm() != nullptr; }, kTimeout);
    }

    // The profile screen while it is open, and its view model.
    QQuickItem *profileScreen() const { return named(QStringLiteral("profileScreen")); }
    ProfileViewModel *vm() const { return vmOf<ProfileViewModel>(QStringLiteral("profileScreen")); }
    // Copies of the recorded requests whose path starts with `prefix`, oldest first. The list is a
    // snapshot: requests that arrive later, or a clearRequests(), do not change it. The query is
    // looked up in `target`, as the tests do for "exclude_year=2020".
    [[nodiscard]] std::vector<demo::RecordedRequest> requests(const std::string &prefix) const
    {
        std::vector<demo::RecordedRequest> out;
        // rfind() with position 0 can only match at the very start, which makes it a "starts with"
        // test.
        for (const auto &r : demo.requestsTo("service"))
            if (r.path.rfind(prefix, 0) == 0)
                out.push_back(r);
        return out;
    }
    // Closes the newest message box once it shows `text`.
    bool closeMessage(const QString &text)
    {
        // The whole log is searched, closed messages included. Within one application a given text
        // can therefore be waited for only once: a second wait would be satisfied by the old
        // entry.
        if (!QTest::qWaitFor([&] { return dialogs.messages().contains(text); }, kTimeout))
            return false;
        // The id always has a value here, because a matching text means there is at least one
        // message entry. It belongs to the newest message, which is the one with `text` as long as
        // no other message followed it.
        app->dialogs()->closeDialog(*dialogs.lastMessageId());
        // Waits until no dialog of any kind is open, so a loading box left behind makes this fail
        // as well.
        return QTest::qWaitFor([this] { return app->dialogs()->openDialogs().isEmpty(); }, kTimeout);
    }

    DialogLog dialogs;
};

// Brings `field` into view, gives it the keys and replaces its text by typing `text`.
void typeInto(QQuickWindow *w, QQuickItem *field, const QString &text)
{
    // A failing check in a helper returns from the helper only. The failure is recorded, but the
    // calling test goes on with its next line.
    QVERIFY2(field, "no field");
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
    // Select all and delete, so that an empty `text` leaves the field cleared. The "cleared" rows
    // of numberFields() depend on that.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Backspace);
    // One key at a time, as typed: each change reaches the field (and its preference) on its own.
    for (const QChar c : text) {
        // The character travels as the text of the event and the key code stays unknown, so
        // Cyrillic letters and quotation marks can be typed without a matching key.
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void scrollTo(ProfileApp &h, QQuickItem *item)
{
    auto *scroller = h.named(QStringLiteral("profileScroller"));
    QVERIFY(scroller && item);
    // The first child of the scroller is its moving content. A position measured against it does
    // not depend on how far the view is scrolled at the moment.
    const QPointF inContent = item->mapToItem(scroller->childItems().first(), QPointF(0, 0));
    // Content shorter than the view would give a negative limit, and std::clamp needs an upper
    // bound that is not below the lower one.
    const qreal maxY = std::max<qreal>(0, scroller->property("contentHeight").toReal() - scroller->height());
    // Leaves 80 pixels above the item where there is room. With a content height of 1500 and a
    // view of 800 the limit is 700: an item at 1000 asks for 920 and gets 700, an item at 50 asks
    // for -30 and gets 0.
    scroller->setProperty("contentY", std::clamp<qreal>(inContent.y() - 80, 0, maxY));
    // Lets the event loop run, so that the item is at its new place before a test clicks it.
    QTest::qWait(50);
}

// Signs in through the token dialog, typing `token`.
void signInThroughDialog(ProfileApp &h, QQuickWindow *w, const QString &token)
{
    h.click(h.named(QStringLiteral("loginButton")));
    QTRY_VERIFY_WITH_TIMEOUT(h.named(QStringLiteral("tokenField")) != nullptr, kTimeout);
    QQuickItem *field = h.named(QStringLiteral("tokenField"));
    typeInto(w, field, token);
    // The token is typed hidden, as a password.
    QCOMPARE(field->property("echoMode").toInt(), 2);
    // Returns right after the click, without waiting for the service. Each caller waits for the
    // outcome it expects, a sign-in or a message.
    h.click(h.named(QStringLiteral("doneButton")));
}

} // namespace

// Each test function builds its own ProfileApp, so every data row runs against a newly started
// application, and faults and recorded requests are set up per row.
class TestProfileScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // `requestCards` is how many requests the service lists for the account. The "ordinary" row
    // has none and so covers the text shown for an empty list.
    void signInWithEachDemoAccount_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tvToken");
        QTest::addColumn<int>("requestCards");
        QTest::newRow("premium") << "premiumdemo2024key"
                                 << "Анна Премиум"
                                 << "tvprem7k2x9q" << 2;
        QTest::newRow("ordinary") << "regulardemo2024key"
                                  << "Иван Обычный"
                                  << "tvreg3m8p1z" << 0;
        QTest::newRow("vip") << "vipdemo2024key"
                             << "Гость VIP"
                             << "tvvip5c6d7e" << 2;
    }
    void signInWithEachDemoAccount()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, tvToken);
        QFETCH(int, requestCards);
        ProfileApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QVERIFY(h.named(QStringLiteral("signedOutBlock"))->isVisible());
        QVERIFY(!h.named(QStringLiteral("logoutButton"))->isVisible());

        // The user typed a blank before and after the key: it is trimmed.
        signInThroughDialog(h, w, QStringLiteral(" ") + key + QStringLiteral(" "));
        QTRY_VERIFY_WITH_TIMEOUT(h.appViewModel()->signedIn(), kTimeout);
        // Waited for separately from the sign-in, so the test does not depend on which of the two
        // changes first.
        QTRY_VERIFY_WITH_TIMEOUT(!h.vm()->busy(), kTimeout);
        QCOMPARE(h.preferences()->userKey(), key);
        QCOMPARE(h.preferences()->tvToken(), tvToken);
        // The device was added with its identity, under the typed key.
        const auto added = h.requests("/api-zyn/user/devices/");
        // Exactly one: a single sign-in must not register the device twice.
        QCOMPARE(added.size(), size_t(1));
        QCOMPARE(added.front().target.find("add") != std::string::npos, true);
        QCOMPARE(QString::fromStdString(added.front().header("userkey")), key);
        QVERIFY(!added.front().header("Device-Id").empty());
        // The loading box came and went.
        QTRY_VERIFY(h.app->dialogs()->openDialogs().isEmpty());
        QVERIFY(!h.dialogs.entries.isEmpty());
        // The loading box is the very first entry, which also shows that the token dialog typed
        // into before does not go through DialogHost.
        QCOMPARE(h.dialogs.entries.first().kind, DialogHost::Loading);

        QVERIFY(!h.named(QStringLiteral("signedOutBlock"))->isVisible());
        QCOMPARE(h.named(QStringLiteral("userName"))->property("text").toString(), name);
        const QString masked = h.named(QStringLiteral("tokenLine"))->property("text").toString();
        // All but the last four characters are replaced by bullets. "premiumdemo2024key" has 18
        // characters, so the line reads "API: ", 14 bullets and "4key".
        QCOMPARE(masked, QStringLiteral("API: ") + QString(key.size() - 4, QChar(0x2022)) + key.right(4));
        QVERIFY(h.named(QStringLiteral("logoutButton"))->isVisible());
        QVERIFY(h.named(QStringLiteral("requestsView"))->isVisible());
        // The requests are loaded from the service and may arrive after the sign-in is complete,
        // hence a wait of their own.
        QTRY_COMPARE_WITH_TIMEOUT(h.vm()->requests().size(), qsizetype(requestCards), kTimeout);
        QCOMPARE(h.named(QStringLiteral("noRequests"))->isVisible(), requestCards == 0);
        // The account's subscriptions are now local too.
        QTRY_VERIFY_WITH_TIMEOUT(!h.requests("/api-zyn/notif/").empty(), kTimeout);
    }

    // A `faultStatus` of 0 means that the service answers normally. `asksService` tells whether
    // the typed text is good enough to be sent at all.
    void refusedTokens_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("asksService");
        QTest::newRow("unknown key") << "nosuchkey123" << 0 << "Неверный ключ. Проверьте ключ в личном кабинете."
                                     << true;
        // Trimming leaves nothing, so the token is refused on the device and no request goes out.
        QTest::newRow("blanks only") << "   " << 0 << "Вы ввели некорректный токен" << false;
        // The key itself is a valid one. Only the status 500 makes the sign-in fail, and the user
        // then sees the same text as for a blank token.
        QTest::newRow("refusal without a text") << "premiumdemo2024key" << 500 << "Вы ввели некорректный токен" << true;
    }
    void refusedTokens()
    {
        QFETCH(QString, typed);
        QFETCH(int, faultStatus);
        QFETCH(QString, message);
        QFETCH(bool, asksService);
        ProfileApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        if (faultStatus)
            h.demo.service->addFault(serviceFault("/api-zyn/user/devices/", faultStatus, 0, 0));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        signInThroughDialog(h, w, typed);
        QVERIFY(h.closeMessage(message));
        // "No request was recorded" has to be the opposite of `asksService`, which checks both
        // directions in one line.
        QCOMPARE(h.requests("/api-zyn/user/devices/").empty(), !asksService);
        // Not waited for: closeMessage() has already seen every dialog gone, and by then the view
        // model must be idle and ready for another try.
        QVERIFY(!h.vm()->busy());
        QVERIFY(!h.appViewModel()->signedIn());
        QVERIFY(h.preferences()->userKey().isEmpty());
        QVERIFY(h.named(QStringLiteral("loginButton"))->isEnabled());
    }

    // The second row destroys the profile screen while the service still holds back its answer.
    // Signing out has to finish without the screen that started it.
    void signOutClearsEverything_data()
    {
        QTest::addColumn<bool>("closeScreenFirst");
        QTest::newRow("screen open") << false;
        QTest::newRow("screen closed before the answer") << true;
    }
    void signOutClearsEverything()
    {
        QFETCH(bool, closeScreenFirst);
        ProfileApp h(QStringLiteral("premiumdemo2024key"));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        // The account must be completely loaded first. Otherwise there would be nothing to clear,
        // and the delay set below could hit a request of the start instead of the sign-out.
        QTRY_VERIFY_WITH_TIMEOUT(!h.preferences()->tvToken().isEmpty(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(h.vm()->requests().size(), qsizetype(2), kTimeout);
        // The service takes its time to forget the device.
        h.demo.service->addFault(serviceFault("/api-zyn/user/devices/", 0, 1500, 1));
        h.click(h.named(QStringLiteral("logoutButton")));
        // The delayed answer keeps the busy state up long enough to be seen, and to close the
        // screen in the middle of it.
        QTRY_VERIFY(h.vm()->busy());
        QVERIFY(!h.named(QStringLiteral("logoutButton"))->isEnabled());
        if (closeScreenFirst) {
            h.app->router()->pop();
            QTRY_VERIFY(h.profileScreen() == nullptr);
        }
        // Read from the application's view model, since the one of the profile screen no longer
        // exists in the second row.
        QTRY_VERIFY_WITH_TIMEOUT(!h.appViewModel()->signedIn(), kTimeout);
        QVERIFY(h.preferences()->userKey().isEmpty());
        QVERIFY(h.preferences()->tvToken().isEmpty());
        const auto removed = h.requests("/api-zyn/user/devices/");
        QVERIFY(!removed.empty());
        // The list may also hold device requests from the start, so only the last one is expected
        // to be the removal.
        QVERIFY(removed.back().target.find("del") != std::string::npos);
        // No loading box is left behind, whatever became of the screen.
        QTRY_VERIFY(h.app->dialogs()->openDialogs().isEmpty());
        // With the screen closed, vm() and the named items would be null, so these checks belong
        // to the first row only.
        if (!closeScreenFirst) {
            QVERIFY(!h.vm()->busy());
            QVERIFY(h.vm()->requests().isEmpty());
            QVERIFY(h.named(QStringLiteral("signedOutBlock"))->isVisible());
            QVERIFY(!h.named(QStringLiteral("requestsView"))->isVisible());
        }
    }

    void registration()
    {
        ProfileApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        h.click(h.named(QStringLiteral("registerButton")));
        QTRY_VERIFY_WITH_TIMEOUT(h.named(QStringLiteral("registrationContent")) != nullptr, kTimeout);
        QQuickItem *picture = h.named(QStringLiteral("qrPicture"));
        QVERIFY(picture->isVisible());
        // The picture really loads from the service's picture host.
        QTRY_COMPARE_WITH_TIMEOUT(picture->property("status").toInt(), 1, kTimeout);
        QCOMPARE(picture->height(), 200.0);
        h.screenshot(QStringLiteral("profile-registration.png"));
        h.click(h.named(QStringLiteral("openLinkButton")));
        // The launcher records each address it is given. The count runs on through the whole test:
        // 1 here, still 1 after the refused link, 2 after the last one.
        QCOMPARE(h.launcher.opened.size(), 1);
        QVERIFY(h.launcher.opened.first().toString().contains(QStringLiteral("/register?code=ZYN-DEMO")));
        h.click(h.named(QStringLiteral("okButton")));
        QTRY_VERIFY(h.named(QStringLiteral("registrationContent")) == nullptr);

        // Without a picture, and with a link that is no web address: nothing is opened.
        Q_EMIT h.vm()->registrationReady(QString(), QStringLiteral("javascript:alert(1)"));
        // The signal was emitted by hand, so the dialog gets exactly these values without asking
        // the service.
        QTRY_VERIFY(h.named(QStringLiteral("registrationContent")) != nullptr);
        QVERIFY(!h.named(QStringLiteral("qrPicture"))->isVisible());
        h.click(h.named(QStringLiteral("openLinkButton")));
        QCOMPARE(h.launcher.opened.size(), 1);
        h.click(h.named(QStringLiteral("okButton")));
        QTRY_VERIFY(h.named(QStringLiteral("registrationContent")) == nullptr);

        // A picture address over plain http is not loaded at all (a listener there hears nothing);
        // the dialog shows without it, with its link.
        PlainTestServer plain;
        plain.start();
        const QString overHttp = plain.baseUrl() + QStringLiteral("/img/qr.png");
        // Has to be announced before the signal is emitted, and with the exact text. If the
        // warning does not come, the test fails, so this also checks that the refusal is logged.
        QTest::ignoreMessage(QtWarningMsg,
            qPrintable(QStringLiteral("ProfileViewModel: registration picture not loaded, not an https address: ")
                + overHttp));
        Q_EMIT h.vm()->registrationReady(overHttp, QStringLiteral("https://zyn.test/register?code=1"));
        QTRY_VERIFY(h.named(QStringLiteral("registrationContent")) != nullptr);
        picture = h.named(QStringLiteral("qrPicture"));
        QVERIFY(!picture->isVisible());
        QVERIFY(picture->property("source").toUrl().isEmpty());
        // 0 is Image.Null, meaning that no source was set. An address that was tried and failed
        // would give 3, Image.Error.
        QCOMPARE(picture->property("status").toInt(), 0);
        QVERIFY(plain.requests().empty());
        h.click(h.named(QStringLiteral("openLinkButton")));
        // Only the picture was refused. The https link beside it still opens, which makes it two
        // addresses in all.
        QCOMPARE(h.launcher.opened.size(), 2);
        h.click(h.named(QStringLiteral("okButton")));
        QTRY_VERIFY(h.named(QStringLiteral("registrationContent")) == nullptr);

        // The service cannot say where to register.
        h.demo.service->addFault(serviceFault("/api-zyn/regkey/", 503, 0, 0));
        h.click(h.named(QStringLiteral("registerButton")));
        QVERIFY(h.closeMessage(QStringLiteral("Произошла ошибка...")));
        QVERIFY(h.named(QStringLiteral("registrationContent")) == nullptr);
    }

    void linkRule_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://zyn.test/register?code=1" << true;
        QTest::newRow("http") << "http://zyn.test/r" << true;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // The right scheme is not enough, the address needs a host too.
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("not an address") << "зарегистрируйтесь на сайте" << false;
    }
    void linkRule()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        // A static function of the view model, so the rule is checked without starting the
        // application.
        QCOMPARE(ProfileViewModel::isOpenableLink(link), opens);
    }

    void requestsListedSentAndOpened()
    {
        ProfileApp h(QStringLiteral("premiumdemo2024key"));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(h.vm()->requests().size(), qsizetype(2), kTimeout);
        QList<QQuickItem *> cards;
        // The assignment inside the macro is repeated on each try, so `cards` holds the items of
        // the successful one. The model can have its two entries before the view has built both
        // cards.
        QTRY_VERIFY((cards = findAllNamed(h.profileScreen(), QStringLiteral("requestCard"))).size() == 2);
        // The stand-in's second request names no title ("movie_id" "false"): a tap does nothing.
        QVERIFY(!cards[1]->property("opensTitle").toBool());
        // Both the word "false" and an empty id count as "no title".
        QVERIFY(!ProfileViewModel::opensTitle(QStringLiteral("false")));
        QVERIFY(!ProfileViewModel::opensTitle(QString()));
        scrollTo(h, cards[1]);
        const int depth = h.app->router()->depth();
        h.click(cards[1]);
        // That nothing happens cannot be waited for, so a wrong navigation gets 100 ms to show
        // itself before the depth is compared.
        QTest::qWait(100);
        QCOMPARE(h.app->router()->depth(), depth);
        h.screenshot(QStringLiteral("profile-signed-in-requests.png"));

        // A new request, sent and then listed.
        h.click(h.named(QStringLiteral("addRequestButton")));
        QTRY_VERIFY_WITH_TIMEOUT(h.named(QStringLiteral("requestField")) != nullptr, kTimeout);
        typeInto(w, h.named(QStringLiteral("requestField")), QStringLiteral("  Добавьте «Тихую гавань» 3  "));
        h.click(h.named(QStringLiteral("sendButton")));
        QVERIFY(h.closeMessage(QStringLiteral("Запрос отправлен, обновите экран")));
        // The list grows from two to three on the open screen, without leaving it and coming back.
        QTRY_COMPARE_WITH_TIMEOUT(h.vm()->requests().size(), qsizetype(3), kTimeout);
        // The blanks typed around the text are gone, and the new request stands last, so the first
        // card is still the one from before.
        QCOMPARE(h.vm()->requests().last().text, QStringLiteral("Добавьте «Тихую гавань» 3"));

        // The first request names a title: a tap opens it.
        cards = findAllNamed(h.profileScreen(), QStringLiteral("requestCard"));
        QVERIFY(cards[0]->property("opensTitle").toBool());
        scrollTo(h, cards[0]);
        h.click(cards[0]);
        QTRY_COMPARE(h.app->router()->location(), QStringLiteral("/n"));
        QCOMPARE(h.appViewModel()->selectedMovie()->id, QStringLiteral("1002"));
    }

    void requestRefusedShowsTheServiceText()
    {
        ProfileApp h(QStringLiteral("vipdemo2024key"));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        h.demo.service->addFault(serviceFault("/api-zyn/orders/", 500, 0, 1));
        // The refusal shows in a message that waits for the user.
        h.vm()->requestAddRequest(QStringLiteral("x"));
        QVERIFY(h.closeMessage(QStringLiteral("Произошла ошибка...")));
        // Blanks only and "Отмена" send nothing.
        const size_t sent = h.requests("/api-zyn/orders/").size();
        // Waited for to the end, so the count below is final. The refused request above could not
        // be run this way, as its message stays open until the test closes it.
        zyn::waitFor(h.vm()->addRequest(QStringLiteral("   ")));
        zyn::waitFor(h.vm()->addRequest(QVariant()));
        QCOMPARE(h.requests("/api-zyn/orders/").size(), sent);
        // Still the one message of the refusal: blanks and a cancelled dialog end silently.
        QVERIFY(h.dialogs.messages().size() == 1);
    }

    // `stored` is what the preference holds after typing, `nextTime` what the field shows when the
    // screen is opened again. A cleared rating is stored as NaN, a cleared year as -1.
    void numberFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("nextTime");
        QTest::newRow("rating with a comma") << "minRatingField"
                                             << "7,5" << 7.5 << "7.5";
        // A rating is always shown with one decimal, so "7" comes back as "7.0".
        QTest::newRow("whole rating") << "minRatingField"
                                      << "7" << 7.0 << "7.0";
        QTest::newRow("rating cleared") << "minRatingField"
                                        << "" << std::nan("") << "";
        // Zero is stored as typed, but the field treats it like no limit and comes back empty.
        QTest::newRow("rating zero") << "minRatingField"
                                     << "0" << 0.0 << "";
        QTest::newRow("year") << "minYearField"
                              << "2010" << 2010.0 << "2010";
        // Letters are dropped as they are typed and the digits around them stay: "20x1y5" becomes
        // 2015.
        QTest::newRow("year with letters") << "minYearField"
                                           << "20x1y5" << 2015.0 << "2015";
        QTest::newRow("year cleared") << "minYearField"
                                      << "" << -1.0 << "";
    }
    void numberFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, nextTime);
        ProfileApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        // Something stored before, so that clearing has something to clear.
        h.preferences()->setMinRating(6.0);
        h.preferences()->setMinYear(1999);
        QQuickWindow *w = h.open();
        QVERIFY(w);
        const bool rating = field == u"minRatingField";
        // The field starts with the stored value, which proves that typing replaces something.
        QCOMPARE(h.named(field)->property("text").toString(), rating ? QStringLiteral("6.0") : QStringLiteral("1999"));
        scrollTo(h, h.named(field));
        typeInto(w, h.named(field), typed);
        if (rating) {
            const double now = h.preferences()->minRating();
            // NaN is not equal even to itself, so the cleared rating needs isnan() instead of a
            // comparison.
            QVERIFY2(std::isnan(stored) ? std::isnan(now) : now == stored, qPrintable(QString::number(now)));
        } else {
            QCOMPARE(h.preferences()->minYear(), int(stored));
        }
        QVERIFY(h.reopen());
        QCOMPARE(h.named(field)->property("text").toString(), nextTime);
    }

    void switchesWriteAtOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("external player") << "externalPlayerSwitch";
        QTest::newRow("child device") << "hideNsfwSwitch";
        QTest::newRow("telesync") << "hideTelesyncSwitch";
        QTest::newRow("originals") << "hideFunDubbingSwitch";
        // "torrentMainSwitchEnabled", which the details screen's torrent warning asks for.
        QTest::newRow("torrents") << "torrentsSwitch";
    }
    void switchesWriteAtOnce()
    {
        QFETCH(QString, name);
        ProfileApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        // Reads the preference anew at every call. The last return serves "hideFunDubbingSwitch"
        // and any name without a branch, so a new row needs a branch of its own or it would check
        // the wrong setting.
        const auto stored = [&] {
            if (name == u"externalPlayerSwitch")
                return h.preferences()->externalTvPlayerForAll();
            if (name == u"hideNsfwSwitch")
                return h.preferences()->hideNSFW();
            if (name == u"hideTelesyncSwitch")
                return h.preferences()->hideTelesync();
            if (name == u"torrentsSwitch")
                return h.preferences()->torrentMainSwitchEnabled();
            return h.preferences()->hideFunDubbing();
        };
        QQuickItem *control = h.named(name);
        scrollTo(h, control);
        QVERIFY(!stored());
        h.click(control);
        // Read directly after the click, without a wait: the switch has to write its preference at
        // once.
        QVERIFY(stored());
        QVERIFY(control->property("checked").toBool());
        h.click(control);
        QVERIFY(!stored());
        // The third click leaves the switch on. Reopened in the off state, it could not be told
        // from one that was never stored.
        h.click(control);
        QVERIFY(h.reopen());
        // Looked up by name again, since `control` went away with the old screen.
        QVERIFY(h.named(name)->property("checked").toBool());
    }

    void serverPicker_data()
    {
        QTest::addColumn<bool>("playerInfo");
        QTest::newRow("with player information") << true;
        QTest::newRow("without player information") << false;
    }
    void serverPicker()
    {
        QFETCH(bool, playerInfo);
        ProfileApp h;
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        // Set before the window opens, so that the first request for the player information
        // already fails.
        if (!playerInfo)
            h.demo.service->addFault(serviceFault("/api-zyn/domain/", 503, 0, 0));
        QQuickWindow *w = h.open({1280, 800});
        QVERIFY(w);
        QQuickItem *button = h.named(QStringLiteral("serverButton"));
        if (playerInfo) {
            QTRY_VERIFY_WITH_TIMEOUT(h.appViewModel()->isPlayerInfoLoaded(), kTimeout);
            // Nothing chosen yet: the preferred server of the player information.
            QTRY_COMPARE(button->property("title").toString(), QStringLiteral("Основной"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!h.requests("/api-zyn/domain/").empty(), kTimeout);
            // The request has been recorded, but the failed answer still needs a moment to reach
            // the button. Its title must stay at the placeholder.
            QTest::qWait(200);
            QCOMPARE(button->property("title").toString(), QStringLiteral("???"));
        }
        h.click(button);
        QTRY_VERIFY_WITH_TIMEOUT(h.named(QStringLiteral("tvServerContent")) != nullptr, kTimeout);
        QTest::qWait(150);
        h.screenshot(playerInfo ? QStringLiteral("profile-server-picker.png")
                                : QStringLiteral("profile-server-picker-empty.png"));
        if (!playerInfo) {
            QVERIFY(h.named(QStringLiteral("server29")) == nullptr);
            QVERIFY(h.named(QStringLiteral("server35")) == nullptr);
            h.click(h.named(QStringLiteral("cancelButton")));
            QTRY_VERIFY(h.named(QStringLiteral("tvServerContent")) == nullptr);
            // -1 stands for "nothing chosen"; looking at an empty picker must not change it.
            QCOMPARE(h.preferences()->preferredTvServerId(), -1);
            return;
        }
        h.click(h.named(QStringLiteral("server29")));
        QTRY_VERIFY(h.named(QStringLiteral("tvServerContent")) == nullptr);
        // The number in the item's name is the server id, and that id is what gets stored.
        QCOMPARE(h.preferences()->preferredTvServerId(), 29);
        QCOMPARE(button->property("title").toString(), QStringLiteral("Резервный"));
        // "Отмена" changes nothing.
        h.click(button);
        QTRY_VERIFY_WITH_TIMEOUT(h.named(QStringLiteral("tvServerContent")) != nullptr, kTimeout);
        h.click(h.named(QStringLiteral("cancelButton")));
        QTRY_VERIFY(h.named(QStringLiteral("tvServerContent")) == nullptr);
        QCOMPARE(h.preferences()->preferredTvServerId(), 29);
    }

    void homeFollowsTheSettings()
    {
        ProfileApp h(QStringLiteral("premiumdemo2024key"));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        // run() instead of open(), because the home screen has to be found and fully loaded before
        // the profile screen covers it.
        QQuickWindow *w = h.run();
        QVERIFY(w);
        QVERIFY(h.signedInAtStart());
        // Kept for the whole test. The profile screen is pushed over the home screen, which stays
        // alive below it with the same view model.
        auto *home = h.named(QStringLiteral("homeScreen"))->property("vm").value<HomeViewModel *>();
        QVERIFY(home);
        const auto hasAdult = [home] { return home->visibleTabs().contains(Category::ADULT); };
        QTRY_VERIFY_WITH_TIMEOUT(hasAdult(), kTimeout);
        // The first load must be finished, or its late requests could be taken for the ones caused
        // by the settings.
        QTRY_VERIFY_WITH_TIMEOUT(!home->isLoading() && home->movieCount() > 0, kTimeout);

        h.app->router()->openSettings();
        QTRY_VERIFY_WITH_TIMEOUT(h.vm() != nullptr, kTimeout);
        QQuickItem *child = h.named(QStringLiteral("hideNsfwSwitch"));
        scrollTo(h, child);
        h.click(child);
        typeInto(w, h.named(QStringLiteral("minYearField")), QStringLiteral("2020"));
        typeInto(w, h.named(QStringLiteral("minRatingField")), QStringLiteral("6,5"));
        // Cleared after the last setting and before going back, so every catalogue request found
        // below was made with all three settings in place.
        h.demo.service->clearRequests();
        h.app->router()->pop();

        // Back home: the adult tab is gone and the catalogue is asked for again with the settings.
        QTRY_VERIFY_WITH_TIMEOUT(!hasAdult(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!h.requests("/api-zyn/content/").empty(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!home->isLoading(), kTimeout);
        // Taken once loading has ended, so the last request is the one behind the list now shown.
        const auto page = h.requests("/api-zyn/content/").back();
        QVERIFY2(page.target.find("exclude_year=2020") != std::string::npos, page.target.c_str());
        // Typed with a comma as "6,5", sent with a point.
        QVERIFY2(page.target.find("exclude_rating=6.5") != std::string::npos, page.target.c_str());
        QCOMPARE(QString::fromStdString(page.header("age-restricted")), QStringLiteral("true"));
        for (int i = 0; i < home->movieCount(); ++i) {
            const auto movie = home->movieAt(i).value<MovieDto>();
            QVERIFY2(movie.year.toInt() >= 2020, qPrintable(movie.title + u' ' + movie.year));
        }

        // And back again: the adult tab returns when the child setting is off.
        h.app->router()->openSettings();
        QTRY_VERIFY_WITH_TIMEOUT(h.vm() != nullptr, kTimeout);
        // The earlier `child` belonged to the closed screen. The setting is still on, so one click
        // turns it off.
        child = h.named(QStringLiteral("hideNsfwSwitch"));
        scrollTo(h, child);
        h.click(child);
        h.app->router()->pop();
        QTRY_VERIFY_WITH_TIMEOUT(hasAdult(), kTimeout);
    }

    void screenshots()
    {
        {
            // The inner block ends the signed-out application before the signed-in one starts, so
            // the two never run side by side.
            ProfileApp h;
            QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
            QQuickWindow *w = h.open();
            QVERIFY(w);
            QTest::qWait(300);
            h.screenshot(QStringLiteral("profile-signed-out.png"));
        }
        ProfileApp h(QStringLiteral("premiumdemo2024key"));
        QVERIFY2(h.error.isEmpty(), qPrintable(h.error));
        QQuickWindow *w = h.open();
        QVERIFY(w);
        // Without this wait the picture could be taken before the account's two requests are
        // listed.
        QTRY_COMPARE_WITH_TIMEOUT(h.vm()->requests().size(), qsizetype(2), kTimeout);
        QTest::qWait(300);
        h.screenshot(QStringLiteral("profile-signed-in.png"));
        // The same screen in a narrow, tall window. The wait after it gives the layout time to
        // settle before the picture is taken.
        w->resize(700, 900);
        QTest::qWait(300);
        h.screenshot(QStringLiteral("profile-signed-in-narrow.png"));
    }
};

// Provides main() and runs the slots. The class with Q_OBJECT is defined in a .cpp, so its moc
// output has to be included at the end, after the class.
QTEST_MAIN(TestProfileScreen)
#include "test_profile_screen.moc"
