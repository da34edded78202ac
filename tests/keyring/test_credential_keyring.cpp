// The credential key with a real Secret Service: gnome-keyring-daemon on the private session bus
// that dbus-run-session gives this test. A keyring that is absent once, or does not answer once,
// must not sign the user out for good.
#include "core/async.h"
#include "data/prefs/preferences.h"
#include "test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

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
        QTest::qWaitFor([] { return !serviceOnBus(); }, 10000);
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
    const int at = int(bytes.indexOf("zynbox1:"));
    return at < 0 ? QByteArray() : bytes.mid(at, bytes.indexOf('"', at) - at);
}

} // namespace

class TestCredentialKeyring : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<QTemporaryDir> m_keyringDir;
    std::unique_ptr<Keyring> m_keyring;

    [[nodiscard]] Preferences::Options options(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const
    {
        return {.storeFile = m_home->filePath(QStringLiteral("config/preferences.json")),
            .keyFile = m_home->filePath(QStringLiteral("root/credentials.key")),
            .useKeyring = true,
            .keyringTimeout = timeout};
    }
    [[nodiscard]] std::unique_ptr<Preferences> open(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const
    {
        QString error;
        auto p = zyn::waitFor(Preferences::open(options(timeout), &error));
        if (!p)
            qWarning().noquote() << error;
        return p;
    }
    // Signed in with the keyring answering: the key lives in the keyring, no key file exists.
    void signInWithTheKeyring()
    {
        QVERIFY(m_keyring->start());
        auto p = open();
        QVERIFY(p);
        p->setUserKey(kUserKey);
        p->setTvToken(QStringLiteral("tvprem7k2x9q"));
        QVERIFY(p->flush());
        QVERIFY(!QFile::exists(options().keyFile));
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
        auto p = open();
        QVERIFY(p);
        QCOMPARE(p->userKey(), kUserKey);
        QCOMPARE(p->tvToken(), QStringLiteral("tvprem7k2x9q"));
        QVERIFY(!p->takeSignInAgainNotice());
        QVERIFY(!QFile::exists(options().keyFile));
    }

    // The keyring is gone for one start: the user reads as signed out then, is told once, and the
    // sealed key is kept; with the keyring back, the user is signed in again without doing anything.
    void keyringAbsentOnceDoesNotSignOutForGood()
    {
        signInWithTheKeyring();
        const QByteArray sealed = storedUserKey(options().storeFile);
        QVERIFY(!sealed.isEmpty());
        m_keyring->stop();
        {
            auto p = open(std::chrono::milliseconds(1500));
            QVERIFY(p);
            QCOMPARE(p->userKey(), QString());
            QVERIFY(p->takeSignInAgainNotice());
            QVERIFY(!p->takeSignInAgainNotice());
        }
        QCOMPARE(storedUserKey(options().storeFile), sealed);
        {
            // Still absent: told only once.
            auto p = open(std::chrono::milliseconds(1500));
            QVERIFY(p);
            QVERIFY(!p->takeSignInAgainNotice());
            // A new sign-in meanwhile is sealed with the key file the absent keyring left.
            p->setTvToken(QStringLiteral("tv-while-away"));
        }
        QVERIFY(QFile::exists(options().keyFile));
        QVERIFY(m_keyring->start());
        auto p = open();
        QVERIFY(p);
        QCOMPARE(p->userKey(), kUserKey);
        // Values sealed under either key open.
        QCOMPARE(p->tvToken(), QStringLiteral("tv-while-away"));
        QVERIFY(!p->takeSignInAgainNotice());
    }

    // The keyring does not answer in time once (frozen): it is asked again before anything new is
    // made, and its answer to the second question signs the user in. No key file appears.
    void keyringThatDoesNotAnswerOnceIsAskedAgain()
    {
        signInWithTheKeyring();
        m_keyring->pause();
        // Unfrozen only once the first question has timed out and the second is on its way.
        static Keyring *frozen = nullptr;
        static bool askedAgain = false;
        frozen = m_keyring.get();
        askedAgain = false;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (text.contains(QStringLiteral("asking once more")) && frozen) {
                askedAgain = true;
                QTimer::singleShot(300, [] {
                    if (frozen)
                        frozen->resume();
                });
            }
            previous(type, context, text);
        });
        auto p = open(std::chrono::milliseconds(1500));
        qInstallMessageHandler(previous);
        frozen = nullptr;
        QVERIFY(askedAgain);
        QVERIFY(p);
        QCOMPARE(p->userKey(), kUserKey);
        QVERIFY(!QFile::exists(options().keyFile));
        QVERIFY(!p->takeSignInAgainNotice());
    }

    // With a key file that opens everything, a keyring that has no key yet is left alone: the
    // file's key keeps sealing, and nothing stored becomes unreadable.
    void keyFileThatOpensEverythingNeedsNoKeyring()
    {
        {
            QString error;
            auto o = options();
            o.useKeyring = false;
            auto p = zyn::waitFor(Preferences::open(o, &error));
            QVERIFY2(p, qPrintable(error));
            p->setUserKey(kUserKey);
        }
        QVERIFY(QFile::exists(options().keyFile));
        QVERIFY(m_keyring->start());
        auto p = open();
        QVERIFY(p);
        QCOMPARE(p->userKey(), kUserKey);
        p->setUserKey(QStringLiteral("another-key-0002"));
        p.reset();
        // Back to the file alone: what was sealed just now still opens.
        QString error;
        auto o = options();
        o.useKeyring = false;
        auto again = zyn::waitFor(Preferences::open(o, &error));
        QVERIFY2(again, qPrintable(error));
        QCOMPARE(again->userKey(), QStringLiteral("another-key-0002"));
    }
};

QTEST_GUILESS_MAIN(TestCredentialKeyring)
#include "test_credential_keyring.moc"
