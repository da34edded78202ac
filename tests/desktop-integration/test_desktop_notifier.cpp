// Desktop notifications over the session bus, against a stand-in notification server on the private
// bus dbus-run-session gives this test: what a notification carries, the server's abilities asked
// once, actions back to the one who posted and to no one else, replacing by tag, and a desktop
// without a server (and one whose server starts later).
#include "notification_server.h"

#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zyn;

namespace {

using Notification = DesktopNotifier::Notification;

// What a handler was told, in order.
struct Picks
{
    QStringList keys;
    QStringList tokens;
    DesktopNotifier::ActionHandler handler()
    {
        return [this](const QString &key, const QString &token) {
            keys.append(key);
            tokens.append(token);
        };
    }
};

QtMessageHandler g_previousHandler = nullptr;
QStringList g_log;

void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Collects what is logged while it lives.
struct LogCapture
{
    LogCapture()
    {
        g_log.clear();
        g_previousHandler = qInstallMessageHandler(captureLog);
    }
    ~LogCapture() { qInstallMessageHandler(g_previousHandler); }
    [[nodiscard]] static QStringList lines(const QString &part) { return g_log.filter(part); }
};

const Notification kWithActions {.summary = QStringLiteral("Прибытие"),
    .body = QStringLiteral("Загрузка завершена"),
    .actions = {{.key = QStringLiteral("watch"), .label = QStringLiteral("Смотреть")},
        {.key = QStringLiteral("reveal"), .label = QStringLiteral("Показать в папке")}},
    .tag = {},
    .category = QStringLiteral("transfer.complete")};

} // namespace

class TestDesktopNotifier : public QObject
{
    Q_OBJECT

private:
    // Until the server has `count` calls.
    static bool reached(const NotificationServerStandIn &server, int count)
    {
        return QTest::qWaitFor([&] { return server.calls.size() >= count; }, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    // One notification as the server gets it: the application's name and icon, the summary and
    // body, the actions only where the server draws them, the body escaped only for a server that
    // reads markup, the category and the launcher entry as hints, the server's own timeout.
    void whatTheServerGets_data()
    {
        QTest::addColumn<bool>("actions");
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("bodySent");
        QTest::addColumn<QStringList>("actionsSent");
        const QStringList both {QStringLiteral("watch"), QStringLiteral("Смотреть"), QStringLiteral("reveal"),
            QStringLiteral("Показать в папке")};
        const QString plain = QStringLiteral("Загрузка завершена");
        const QString marked = QStringLiteral("Том & Джерри <серия 1>");
        QTest::newRow("actions drawn") << true << false << plain << plain << both;
        QTest::newRow("no actions drawn") << false << false << plain << plain << QStringList();
        QTest::newRow("plain body, no markup read") << true << false << marked << marked << both;
        QTest::newRow("markup read: the body escaped")
            << true << true << marked << QStringLiteral("Том &amp; Джерри &lt;серия 1&gt;") << both;
    }
    void whatTheServerGets()
    {
        QFETCH(bool, actions);
        QFETCH(bool, markup);
        QFETCH(QString, body);
        QFETCH(QString, bodySent);
        QFETCH(QStringList, actionsSent);
        NotificationServerStandIn server(actions, markup);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        DesktopNotifier notifier;
        Notification n = kWithActions;
        n.body = body;
        notifier.post(n);
        QVERIFY(reached(server, 1));
        const NotificationServerStandIn::Call &call = server.calls.front();
        QCOMPARE(call.sender, QDBusConnection::sessionBus().baseService());
        QCOMPARE(call.appName, QStringLiteral("ZYN"));
        QCOMPARE(call.appIcon, QStringLiteral("io.github.zyn.client"));
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.summary, QStringLiteral("Прибытие"));
        QCOMPARE(call.body, bodySent);
        QCOMPARE(call.actions, actionsSent);
        QCOMPARE(call.hints.value(QStringLiteral("category")).toString(), QStringLiteral("transfer.complete"));
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("io.github.zyn.client"));
        QCOMPARE(call.expireTimeout, -1);
        QCOMPARE(notifier.server(), DesktopNotifier::Server::Present);
        QCOMPARE(notifier.actionsShown(), actions);
    }

    // The abilities are asked once; posts made before the answer go out after it, in order.
    void abilitiesAskedOnce()
    {
        NotificationServerStandIn server;
        QVERIFY(server.start());
        DesktopNotifier notifier;
        for (int i = 1; i <= 3; ++i)
            notifier.post({.summary = QStringLiteral("Первое %1").arg(i)});
        QCOMPARE(notifier.server(), DesktopNotifier::Server::Unknown); // nothing was waited for
        QVERIFY(reached(server, 3));
        notifier.post({.summary = QStringLiteral("Второе")});
        QVERIFY(reached(server, 4));
        QStringList summaries;
        for (const auto &call : std::as_const(server.calls))
            summaries << call.summary;
        QCOMPARE(summaries,
            QStringList({QStringLiteral("Первое 1"), QStringLiteral("Первое 2"), QStringLiteral("Первое 3"),
                QStringLiteral("Второе")}));
        QCOMPARE(server.capabilityQueries, 1);
    }

    // An action reaches the handler of the notification it belongs to, with the activation token,
    // and no other; not from a program posing as the server, not once the poster is gone, not
    // once the notification has closed.
    void actionsReachTheirPosterOnly()
    {
        NotificationServerStandIn server;
        QVERIFY(server.start());
        DesktopNotifier notifier;
        Picks first;
        Picks second;
        auto firstPoster = std::make_unique<QObject>();
        QObject secondPoster;
        notifier.post(kWithActions, firstPoster.get(), first.handler());
        notifier.post(kWithActions, &secondPoster, second.handler());
        QVERIFY(reached(server, 2));
        const uint firstId = server.calls.at(0).id;
        const uint secondId = server.calls.at(1).id;
        QVERIFY(firstId != secondId);
        QTRY_COMPARE(notifier.openCount(), 2);

        server.invoke(secondId, QStringLiteral("reveal"), QStringLiteral("token-7"));
        QTRY_COMPARE(second.keys, QStringList {QStringLiteral("reveal")});
        QCOMPARE(second.tokens, QStringList {QStringLiteral("token-7")});
        QVERIFY(first.keys.isEmpty());

        // The same signal from another connection: not the server's. A call of the impostor's to
        // the bus, answered once the bus has passed its signal on, puts it before the server's next.
        QDBusConnection impostor
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
        QVERIFY(impostor.isConnected());
        NotificationServerStandIn::sendFrom(
            impostor, QStringLiteral("ActionInvoked"), {firstId, QStringLiteral("watch")});
        QVERIFY(impostor.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value());
        server.invoke(secondId, QStringLiteral("watch"));
        QTRY_COMPARE(second.keys.size(), 2);
        QCOMPARE(second.tokens.at(1), QString()); // no token given this time
        QVERIFY(first.keys.isEmpty());
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));

        server.invoke(firstId, QStringLiteral("watch"));
        QTRY_COMPARE(first.keys, QStringList {QStringLiteral("watch")});

        // The first poster gone, the second notification closed: neither calls back.
        firstPoster.reset();
        server.close(secondId);
        QTRY_COMPARE(notifier.openCount(), 1);
        server.invoke(firstId, QStringLiteral("watch"));
        server.invoke(secondId, QStringLiteral("watch"));
        // A third notification's action, sent last, marks that the two before it have arrived.
        Picks third;
        notifier.post(kWithActions, &secondPoster, third.handler());
        QVERIFY(reached(server, 3));
        server.invoke(server.calls.at(2).id, QStringLiteral("watch"));
        QTRY_COMPARE(third.keys, QStringList {QStringLiteral("watch")});
        QCOMPARE(first.keys.size(), 1);
        QCOMPARE(second.keys.size(), 2);
    }

    // A notification of a tag takes the place of the one on show: the server is given its id to
    // replace, also when the second post comes before the answer to the first; a tag whose
    // notification has closed starts anew; another tag stands alone.
    void aTagReplacesItsNotification()
    {
        NotificationServerStandIn server;
        QVERIFY(server.start());
        DesktopNotifier notifier;
        Picks picks;
        Notification n {.summary = QStringLiteral("Ошибка"), .tag = QStringLiteral("download:1")};
        notifier.post(n, this, picks.handler());
        n.summary = QStringLiteral("Ещё одна ошибка");
        notifier.post(n, this, picks.handler()); // before the first has its id
        QVERIFY(reached(server, 2));
        const uint id = server.calls.at(0).id;
        QCOMPARE(server.calls.at(0).replacesId, 0u);
        QCOMPARE(server.calls.at(1).replacesId, id);
        QCOMPARE(server.calls.at(1).id, id);

        notifier.post({.summary = QStringLiteral("Другое"), .tag = QStringLiteral("download:2")});
        QVERIFY(reached(server, 3));
        QCOMPARE(server.calls.at(2).replacesId, 0u);

        n.summary = QStringLiteral("Третья");
        notifier.post(n, this, picks.handler());
        QVERIFY(reached(server, 4));
        QCOMPARE(server.calls.at(3).replacesId, id);
        QTRY_COMPARE(notifier.openCount(), 1); // one notification on show, the tag's

        server.close(id);
        QTRY_COMPARE(notifier.openCount(), 0);
        n.summary = QStringLiteral("После закрытия");
        notifier.post(n);
        QVERIFY(reached(server, 5));
        QCOMPARE(server.calls.at(4).replacesId, 0u);
        QVERIFY(server.calls.at(4).id != id);
    }

    // No server on the bus: nothing is shown, nothing fails, one line in the log however many
    // posts; a server that starts later gets the next post, with its abilities asked anew.
    void noServerThenALateOne()
    {
        LogCapture log;
        DesktopNotifier notifier;
        QSignalSpy serverChanged(&notifier, &DesktopNotifier::serverChanged);
        Picks picks;
        notifier.post(kWithActions, this, picks.handler());
        QTRY_COMPARE(notifier.server(), DesktopNotifier::Server::Absent);
        QCOMPARE(serverChanged.size(), 1);
        // Each later post asks again: "being asked", then absent once more.
        notifier.post(kWithActions, this, picks.handler());
        notifier.post({.summary = QStringLiteral("Ещё")});
        QCOMPARE(notifier.server(), DesktopNotifier::Server::Unknown);
        QTRY_COMPARE(serverChanged.size(), 3);
        QCOMPARE(notifier.server(), DesktopNotifier::Server::Absent);
        QCOMPARE(notifier.openCount(), 0);
        QVERIFY(picks.keys.isEmpty());

        NotificationServerStandIn server;
        QVERIFY(server.start());
        notifier.post({.summary = QStringLiteral("Теперь есть сервер")});
        QVERIFY(reached(server, 1));
        QCOMPARE(server.calls.size(), 1); // what was posted without a server stays unshown
        QCOMPARE(server.calls.front().summary, QStringLiteral("Теперь есть сервер"));
        QCOMPARE(server.capabilityQueries, 1);
        QCOMPARE(notifier.server(), DesktopNotifier::Server::Present);
        const QStringList absent = LogCapture::lines(QStringLiteral("no notification server answers"));
        QCOMPARE(absent.size(), 1);
        QVERIFY2(absent.front().startsWith(
                     QStringLiteral("DesktopNotifier: no notification server answers (org.freedesktop.DBus.Error.")),
            qPrintable(absent.front()));
    }
};

QTEST_MAIN(TestDesktopNotifier)
#include "test_desktop_notifier.moc"
