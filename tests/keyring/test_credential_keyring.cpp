// The credential key with a real Secret Service: gnome-keyring-daemon on the private session bus
// that dbus-run-session gives this test. A keyring that is absent once, or does not answer once,
// must not sign the user out for good. Each application start is a process of its own (this
// binary with --start), as a user's starts are: the keyring client keeps its link to the service
// for the life of a process.
#include "core/async.h"
#include "data/prefs/preferences.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>

using zyn::Preferences;

namespace {

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
const QString kUserKey = QStringLiteral("premiumdemo2024key");

bool serviceOnBus()
{
    auto *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(kSecretService).value();
}

// gnome-keyring-daemon with its data in a folder of the test: the "login" keyring is created
// unlocked on first start and kept between starts.
class Keyring
{
public:
    explicit Keyring(QString dataDir)
        : m_dataDir(std::move(dataDir))
    { }
    ~Keyring() { stop(); }

    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dataDir + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dataDir + QStringLiteral("/run"));
        QDir().mkpath(m_dataDir + QStringLiteral("/data"));
        QDir().mkpath(m_dataDir + QStringLiteral("/run"));
        QFile::setPermissions(m_dataDir + QStringLiteral("/run"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!m_process.waitForStarted(10000))
            return false;
        // --unlock reads the password from standard input up to its end.
        m_process.write("zyn-test-password");
        m_process.closeWriteChannel();
        return QTest::qWaitFor(serviceOnBus, 15000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        resume();
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
        static_cast<void>(QTest::qWaitFor([] { return !serviceOnBus(); }, 10000));
    }
    // Frozen, the daemon keeps its place on the bus but answers nothing.
    void pause() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }

private:
    QString m_dataDir;
    QProcess m_process;
};

// The stored user key as the file holds it (sealed).
QByteArray storedUserKey(const QString &storeFile)
{
    QFile f(storeFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const int at = int(bytes.indexOf("zynbox1:", bytes.indexOf("\"userKey2\"")));
    return at < 0 ? QByteArray() : bytes.mid(at, bytes.indexOf('"', at) - at);
}

} // namespace

// One application start: opens the preferences, applies the changes asked for, prints what it
// reads ("userKey=...", "tvToken=...", "notice=0|1") and exits as the application does.
int runOneStart(const QStringList &args)
{
    // --start STORE KEYFILE TIMEOUT_MS [--set-user-key V] [--set-tv-token V]
    if (args.size() < 5)
        return 2;
    const Preferences::Options o {.storeFile = args.at(2),
        .keyFile = args.at(3),
        .useKeyring = true,
        .keyringTimeout = std::chrono::milliseconds(args.at(4).toInt())};
    QString error;
    auto p = zyn::waitFor(Preferences::open(o, &error));
    if (!p) {
        fprintf(stderr, "open failed: %s\n", qPrintable(error));
        return 3;
    }
    for (int i = 5; i + 1 < args.size(); i += 2) {
        if (args.at(i) == u"--set-user-key")
            p->setUserKey(args.at(i + 1));
        else if (args.at(i) == u"--set-tv-token")
            p->setTvToken(args.at(i + 1));
    }
    const bool notice = p->takeSignInAgainNotice();
    printf("userKey=%s\ntvToken=%s\nnotice=%d\n", qPrintable(p->userKey()), qPrintable(p->tvToken()), notice ? 1 : 0);
    fflush(stdout);
    return 0;
}

struct StartResult
{
    bool ok = false;
    QString userKey;
    QString tvToken;
    bool notice = false;
    QString log;
};

class TestCredentialKeyring : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<QTemporaryDir> m_keyringDir;
    std::unique_ptr<Keyring> m_keyring;

    [[nodiscard]] QString storeFile() const { return m_home->filePath(QStringLiteral("config/preferences.json")); }
    [[nodiscard]] QString keyFile() const { return m_home->filePath(QStringLiteral("root/credentials.key")); }

    // One start of the application. `onLog` sees each log line as it comes.
    StartResult start(
        int timeoutMs, const QStringList &changes = {}, const std::function<void(const QString &)> &onLog = {}) const
    {
        QProcess child;
        QString log;
        QObject::connect(&child, &QProcess::readyReadStandardError, &child, [&] {
            const QString text = QString::fromUtf8(child.readAllStandardError());
            log += text;
            if (onLog)
                onLog(text);
        });
        child.start(QCoreApplication::applicationFilePath(),
            QStringList {QStringLiteral("--start"), storeFile(), keyFile(), QString::number(timeoutMs)} + changes);
        StartResult r;
        if (!child.waitForStarted(10000))
            return r;
        static_cast<void>(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 60000));
        r.log = log;
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        for (const QString &line : out.split(u'\n')) {
            if (line.startsWith(u"userKey="))
                r.userKey = line.mid(8);
            else if (line.startsWith(u"tvToken="))
                r.tvToken = line.mid(8);
            else if (line.startsWith(u"notice="))
                r.notice = line.mid(7) == u"1";
        }
        r.ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        if (!r.ok)
            qWarning().noquote() << "start failed:" << log;
        return r;
    }
    // Signed in with the keyring answering: the key lives in the keyring, no key file exists.
    void signInWithTheKeyring()
    {
        QVERIFY(m_keyring->start());
        const StartResult r = start(5000,
            {QStringLiteral("--set-user-key"), kUserKey, QStringLiteral("--set-tv-token"),
                QStringLiteral("tvprem7k2x9q")});
        QVERIFY(r.ok);
        QCOMPARE(r.userKey, kUserKey);
        QVERIFY(!QFile::exists(keyFile()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run under dbus-run-session");
        // Only this test's private bus: a Secret Service already there is not ours to use.
        QVERIFY(!serviceOnBus());
    }
    void init()
    {
        m_home = std::make_unique<TempHome>();
        m_keyringDir = std::make_unique<QTemporaryDir>();
        m_keyring = std::make_unique<Keyring>(m_keyringDir->path());
    }
    void cleanup()
    {
        m_keyring.reset();
        m_keyringDir.reset();
        m_home.reset();
    }

    void keyringKeepsTheSignInAcrossStarts()
    {
        signInWithTheKeyring();
        const StartResult r = start(5000);
        QVERIFY(r.ok);
        QCOMPARE(r.userKey, kUserKey);
        QCOMPARE(r.tvToken, QStringLiteral("tvprem7k2x9q"));
        QVERIFY(!r.notice);
        QVERIFY(!QFile::exists(keyFile()));
    }

    // The keyring is gone for one start: the user reads as signed out then, is told once, and the
    // sealed key is kept; with the keyring back, the user is signed in again without doing anything.
    void keyringAbsentOnceDoesNotSignOutForGood()
    {
        signInWithTheKeyring();
        const QByteArray sealed = storedUserKey(storeFile());
        QVERIFY(!sealed.isEmpty());
        m_keyring->stop();

        StartResult r = start(1500);
        QVERIFY(r.ok);
        QCOMPARE(r.userKey, QString());
        QVERIFY(r.notice);
        // Asked twice before anything new was made.
        QVERIFY2(r.log.contains(QStringLiteral("asking once more")), qPrintable(r.log));
        QCOMPARE(storedUserKey(storeFile()), sealed);

        // Still absent: told only once. A TV token stored meanwhile is sealed with the key file
        // the absent keyring left.
        r = start(1500, {QStringLiteral("--set-tv-token"), QStringLiteral("tv-while-away")});
        QVERIFY(r.ok);
        QVERIFY(!r.notice);
        QCOMPARE(storedUserKey(storeFile()), sealed);
        QVERIFY(QFile::exists(keyFile()));

        QVERIFY(m_keyring->start());
        r = start(5000);
        QVERIFY(r.ok);
        QCOMPARE(r.userKey, kUserKey);
        // Values sealed under either key open.
        QCOMPARE(r.tvToken, QStringLiteral("tv-while-away"));
        QVERIFY(!r.notice);
    }

    // The keyring does not answer in time once (frozen): it is asked again before anything new is
    // made, and its answer to the second question signs the user in. No key file appears.
    void keyringThatDoesNotAnswerOnceIsAskedAgain()
    {
        signInWithTheKeyring();
        m_keyring->pause();
        bool askedAgain = false;
        // Unfrozen only once the first question has timed out and the second is on its way.
        const StartResult r = start(1500, {}, [&](const QString &text) {
            if (!askedAgain && text.contains(QStringLiteral("asking once more"))) {
                askedAgain = true;
                QTimer::singleShot(300, [this] { m_keyring->resume(); });
            }
        });
        m_keyring->resume();
        QVERIFY(askedAgain);
        QVERIFY(r.ok);
        QCOMPARE(r.userKey, kUserKey);
        QVERIFY(!r.notice);
        QVERIFY(!QFile::exists(keyFile()));
    }

    // With a key file that opens everything, the keyring is not needed: the file's key keeps
    // sealing, and nothing stored becomes unreadable when the keyring is gone again.
    void keyFileThatOpensEverythingNeedsNoKeyring()
    {
        {
            QString error;
            auto p = zyn::waitFor(
                Preferences::open({.storeFile = storeFile(), .keyFile = keyFile(), .useKeyring = false}, &error));
            QVERIFY2(p, qPrintable(error));
            p->setUserKey(kUserKey);
        }
        QVERIFY(m_keyring->start());
        StartResult r = start(5000, {QStringLiteral("--set-user-key"), QStringLiteral("another-key-0002")});
        QVERIFY(r.ok);
        QCOMPARE(r.userKey, QStringLiteral("another-key-0002"));
        m_keyring->stop();
        r = start(1500);
        QVERIFY(r.ok);
        QCOMPARE(r.userKey, QStringLiteral("another-key-0002"));
        QVERIFY(!r.notice);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args.at(1) == u"--start")
        return runOneStart(args);
    TestCredentialKeyring test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_credential_keyring.moc"
