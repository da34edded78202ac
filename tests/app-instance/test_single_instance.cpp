// One application per data folder: the real `zyn` binary started as a user would start it twice,
// against temporary folders; and this test process as the running instance, to see its window
// come to the front and what it does with a hand-over that is not one.
#include "platform/single_instance.h"
#include "test_env.h"
#include "test_paths.h"
#include "update/run_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using zyn::SingleInstance;

namespace {

QString rootOf(const TempHome &home)
{
    return home.filePath(QStringLiteral("local/ZYN"));
}

QByteArray logOf(const TempHome &home)
{
    QFile file(QDir(rootOf(home)).filePath(QStringLiteral("zyn.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QProcessEnvironment appEnvironment(const TempHome &home)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("USERPROFILE"));
    e.insert(QStringLiteral("LOCALAPPDATA"), home.filePath(QStringLiteral("local")));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Offscreen with no display to reach: given one, the offscreen platform sets up the X server's
    // GL for the browser engine's shared context, and Mesa's driver, unloaded at exit, leaves an
    // allocation the leak check can no longer trace to it.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"})
        e.remove(QString::fromLatin1(name));
    e.insert(QStringLiteral("ZYN_KEYRING"), QStringLiteral("0"));
    e.insert(QStringLiteral("ZYN_LOG_TO_FILE"), QStringLiteral("1"));
    // The service stays on loopback, where nothing answers.
    for (const char *name : {"ZYN_SERVICE_HOST", "ZYN_PLAYER_LINKS_HOST", "ZYN_GUIDE_HOST"})
        e.insert(QString::fromLatin1(name), QStringLiteral("127.0.0.1:9"));
    return e;
}

std::unique_ptr<QProcess> startApp(const TempHome &home, const QStringList &arguments = {},
    const QProcessEnvironment &environment = QProcessEnvironment())
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment.isEmpty() ? appEnvironment(home) : environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(zyn::test::appBinary(), arguments);
    return process;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    process.waitForFinished(5000);
}

// Bounds on how long a start may take to decide; generous for a loaded machine, and far below the
// running instance's patience, so a second start that waits for nothing fails here.
constexpr int kStartMs = 30000;

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondStartHandsOverToTheFirst()
    {
        TempHome home;
        auto first = startApp(home);
        QTRY_VERIFY_WITH_TIMEOUT(logOf(home).contains("SingleInstance: running"), kStartMs);

        auto second = startApp(home, {QStringLiteral("zyn://title/42")});
        QVERIFY(second->waitForFinished(kStartMs));
        const QByteArray output = second->readAll();
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QVERIFY2(second->exitCode() == 0, output.constData());
        QVERIFY2(output.contains("handed over to the running instance"), output.constData());

        QTRY_VERIFY_WITH_TIMEOUT(
            logOf(home).contains("SingleInstance: activated by a second start, arguments: zyn://title/42"), 10000);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(logOf(home).count("SingleInstance: running"), 1);
        stop(*first);
    }

    // A crashed instance leaves its socket file; the lock it held went with it.
    void aKilledInstanceDoesNotBlockTheNextStart()
    {
        TempHome home;
        auto crashed = startApp(home);
        QTRY_VERIFY_WITH_TIMEOUT(logOf(home).contains("SingleInstance: running"), kStartMs);
        crashed->kill();
        QVERIFY(crashed->waitForFinished(10000));
        const QString socket = SingleInstance::socketPath(rootOf(home));
        QVERIFY2(QFileInfo::exists(socket), qPrintable(socket));

        auto next = startApp(home);
        QTRY_COMPARE_WITH_TIMEOUT(logOf(home).count("SingleInstance: running"), 2, kStartMs);
        QVERIFY(logOf(home).contains("SingleInstance: removed the stale socket " + QFile::encodeName(socket)));
        QCOMPARE(next->state(), QProcess::Running);

        auto third = startApp(home);
        QVERIFY(third->waitForFinished(kStartMs));
        QCOMPARE(third->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(logOf(home).contains("SingleInstance: activated by a second start"), 10000);
        stop(*next);
    }

    // Two starts at the same moment: one runs, the other hands over to it.
    void twoStartsAtOnceMakeOneApplication()
    {
        TempHome home;
        auto a = startApp(home);
        auto b = startApp(home);
        QTRY_VERIFY_WITH_TIMEOUT(a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning, kStartMs);
        QProcess &ended = a->state() == QProcess::NotRunning ? *a : *b;
        QProcess &running = &ended == a.get() ? *b : *a;
        QCOMPARE(ended.exitCode(), 0);
        QVERIFY(ended.readAll().contains("handed over to the running instance"));
        QTRY_VERIFY_WITH_TIMEOUT(logOf(home).contains("SingleInstance: activated by a second start"), 10000);
        QTest::qWait(500);
        QCOMPARE(running.state(), QProcess::Running);
        QCOMPARE(logOf(home).count("SingleInstance: running"), 1);
        stop(running);
    }

    // Holding the lock without answering (a frozen instance): the second start gives up with a
    // message instead of opening a second copy over the same files.
    void aRunningInstanceThatDoesNotAnswerIsNotDoubled()
    {
        TempHome home;
        QVERIFY(QDir().mkpath(rootOf(home)));
        const auto held = zyn::update::RunLock::acquireFile(SingleInstance::lockFilePath(rootOf(home)),
            zyn::update::RunLock::Mode::Exclusive, std::chrono::milliseconds(0));
        QVERIFY(held);
        auto second = startApp(home);
        QVERIFY(second->waitForFinished(kStartMs));
        const QByteArray output = second->readAll();
        QVERIFY(second->exitCode() != 0);
        QVERIFY2(output.contains("ZYN уже запущен, но не отвечает"), output.constData());
        QVERIFY(!QFileInfo::exists(QDir(rootOf(home)).filePath(QStringLiteral("storage105_6"))));
    }

    // This process runs; the binary is the second start. The window leaves the minimised state
    // and takes the focus; the hand-over carries the second start's command line.
    void theRunningWindowComesToTheFront()
    {
        TempHome home;
        QVERIFY(QDir().mkpath(rootOf(home)));
        SingleInstance instance(rootOf(home));
        QCOMPARE(instance.start(SingleInstance::ownActivation(QCoreApplication::arguments())),
            SingleInstance::Role::Running);
        QWindow window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMinimized();
        QTRY_VERIFY(window.windowStates() & Qt::WindowMinimized);
        QWindow other;
        other.resize(200, 200);
        other.show();
        other.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &other);

        QList<SingleInstance::Activation> received;
        connect(&instance, &SingleInstance::activated, &window, [&](const SingleInstance::Activation &activation) {
            received.append(activation);
            zyn::bringToFront(&window, activation.activationToken);
        });
        QProcessEnvironment environment = appEnvironment(home);
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("token-from-the-launcher"));
        QFile config(home.filePath(QStringLiteral("app.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("{}");
        config.close();
        auto second = std::make_unique<QProcess>();
        second->setProcessEnvironment(environment);
        second->setProcessChannelMode(QProcess::MergedChannels);
        second->setWorkingDirectory(home.path());
        second->start(zyn::test::appBinary(), {QStringLiteral("--config"), QStringLiteral("app.json")});
        // The second start waits for this process's event loop to answer.
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, kStartMs);
        QVERIFY2(second->exitCode() == 0, second->readAll().constData());

        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].arguments, (QStringList {QStringLiteral("--config"), QStringLiteral("app.json")}));
        QCOMPARE(
            QFileInfo(received[0].workingDirectory).canonicalFilePath(), QFileInfo(home.path()).canonicalFilePath());
        QCOMPARE(received[0].activationToken, QStringLiteral("token-from-the-launcher"));
        QVERIFY(!(window.windowStates() & Qt::WindowMinimized));
        QTRY_COMPARE(QGuiApplication::focusWindow(), &window);
    }

    // Whatever else reaches the socket is dropped; the next real hand-over still works.
    void aHandOverThatIsNotOneIsDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("staysOpen"); // the sender never finishes its line
        QTest::newRow("not JSON") << QByteArray("\xff\xfe hello\n") << false;
        QTest::newRow("a JSON array") << QByteArray("[\"--config\"]\n") << false;
        QTest::newRow("an endless line") << QByteArray(200 * 1024, 'a') << false;
        QTest::newRow("an unfinished line") << QByteArray("{\"arguments\":[") << true;
    }
    void aHandOverThatIsNotOneIsDropped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, staysOpen);
        TempHome home;
        QVERIFY(QDir().mkpath(rootOf(home)));
        SingleInstance instance(rootOf(home));
        QCOMPARE(instance.start({}), SingleInstance::Role::Running);
        QSignalSpy activated(&instance, &SingleInstance::activated);

        QLocalSocket sender;
        sender.connectToServer(SingleInstance::socketPath(rootOf(home)));
        QVERIFY(sender.waitForConnected(5000));
        sender.write(bytes);
        QByteArray reply;
        connect(&sender, &QLocalSocket::readyRead, this, [&] { reply += sender.readAll(); });
        // The running instance hangs up on it (at the latest after a few seconds for a line that
        // never ends) without taking it as an activation.
        QTRY_COMPARE_WITH_TIMEOUT(sender.state(), QLocalSocket::UnconnectedState, staysOpen ? 10000 : 5000);
        QCOMPARE(reply, QByteArray());
        QCOMPARE(activated.count(), 0);

        QLocalSocket good;
        good.connectToServer(SingleInstance::socketPath(rootOf(home)));
        QVERIFY(good.waitForConnected(5000));
        good.write("{\"arguments\":[\"zyn://x\"]}\n");
        QTRY_COMPARE(activated.count(), 1);
        QCOMPARE(
            activated[0][0].value<SingleInstance::Activation>().arguments, QStringList {QStringLiteral("zyn://x")});
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
