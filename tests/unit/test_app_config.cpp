/*
 * Checks how settings are put together from built-in defaults, a JSON file and environment
 * variables, and how a bad value is refused. The file path and the environment are passed to the
 * loader as arguments, so each test builds its own and leaves the process environment alone. A
 * refused load returns no value and explains itself in an error string, which the tests search for
 * the setting at fault. Slots ending in _data fill a table, and Qt Test runs the slot of the same
 * name once for each row.
 */
#include "config/app_config.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using zyn::AppConfig;

namespace {
// The QFile destructor closes and so flushes the file on return, so the loader can read it at
// once. The file lives only as long as the caller's QTemporaryDir, which removes its folder when
// it goes out of scope.
QString writeFile(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("zyn.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}
} // namespace

class TestAppConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsAreValid()
    {
        const AppConfig c = AppConfig::defaults();
        // validate() answers with the complaint itself, so an empty string means that the settings
        // are accepted.
        QCOMPARE(c.validate(), QString());
        QCOMPARE(c.contentApiToken, QStringLiteral("q7rm2k8vx4tpz9wn3bhd6cfyl"));
        QCOMPARE(c.versionName, QStringLiteral("2.5.1"));
        // Both defaults describe one version and have to move together: 2.5.1 fits 2 * 10000 + 5 *
        // 100 + 1 = 20501.
        QCOMPARE(c.versionCode, 20501);
        QVERIFY(c.trustedCaFile.isEmpty()); // nothing extra is trusted unless asked
        // 512 MiB, or 536870912 bytes. The LL suffix makes the whole product a 64-bit value.
        QCOMPARE(c.updateMaxBytes, 512LL * 1024 * 1024);
    }

    void fileThenEnvironmentOverride()
    {
        QTemporaryDir dir;
        const QString file = writeFile(dir,
            "{\"serviceHost\": \"127.0.0.1:8443\", \"playerHostFragments\": [\"a.test\", \"b.test\"],"
            " \"guideHost\": \"guide.test\", \"logToFile\": true}");
        QProcessEnvironment env;
        // guideHost is set in the file and here, which shows that the environment wins.
        // serviceHost is only in the file and must come through unchanged.
        env.insert(QStringLiteral("ZYN_GUIDE_HOST"), QStringLiteral("env-guide.test:9000"));
        // A list arrives as one string split at commas, with the blanks around each entry dropped:
        // "x.test, y.test" gives "x.test" and "y.test".
        env.insert(QStringLiteral("ZYN_DOWNLOAD_HOST_FRAGMENTS"), QStringLiteral("x.test, y.test"));
        QString error;
        const auto c = AppConfig::load(file, env, &error);
        // On failure this leaves the slot and prints the loader's reason, so the lines below can
        // dereference the result.
        QVERIFY2(c.has_value(), qPrintable(error));
        QCOMPARE(c->serviceHost, QStringLiteral("127.0.0.1:8443"));
        QCOMPARE(c->guideHost, QStringLiteral("env-guide.test:9000"));
        QCOMPARE(c->playerHostFragments, QStringList({QStringLiteral("a.test"), QStringLiteral("b.test")}));
        QCOMPARE(c->downloadHostFragments, QStringList({QStringLiteral("x.test"), QStringLiteral("y.test")}));
        QVERIFY(c->logToFile);
    }

    // Each row spoils a single setting, through the file or through one variable, and names the
    // setting that the error must mention.
    void invalidSettingIsNamed_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("envName");
        QTest::addColumn<QString>("envValue");
        QTest::addColumn<QString>("named");
        QTest::newRow("host with path") << QByteArray(R"({"serviceHost": "host/x"})") << ""
                                        << ""
                                        << "serviceHost";
        // Ports end at 65535, so 70000 is refused. The error is expected to use the setting's
        // name, not that of the variable it came from.
        QTest::newRow("port out of range") << QByteArray() << "ZYN_PLAYER_LINKS_HOST"
                                           << "h.test:70000"
                                           << "playerLinksHost";
        QTest::newRow("short token") << QByteArray() << "ZYN_CONTENT_API_TOKEN"
                                     << "abc"
                                     << "contentApiToken";
        // The address is split so that moc does not read "//" as a comment.
        QTest::newRow("faq not http") << QByteArray("{\"faqPageUrl\": \"ftp:/"
                                                    "/x.test/\"}")
                                      << ""
                                      << ""
                                      << "faqPageUrl";
        // The number is in quotes: a string is refused here, not converted.
        QTest::newRow("wrong json type") << QByteArray(R"({"versionCode": "20501"})") << ""
                                         << ""
                                         << "versionCode";
        // An unknown key is an error, so a misspelt name cannot silently leave the default in
        // force.
        QTest::newRow("unknown key") << QByteArray(R"({"serviceHots": "x.test"})") << ""
                                     << ""
                                     << "serviceHots";
        QTest::newRow("bad bool env") << QByteArray() << "ZYN_LOG_TO_FILE"
                                      << "maybe"
                                      << "logToFile";
        QTest::newRow("bad publisher key") << QByteArray() << "ZYN_UPDATE_PUBLISHER_KEY"
                                           << "abcd"
                                           << "updatePublisherKey";
        QTest::newRow("update cap of nothing") << QByteArray(R"({"updateMaxBytes": 0})") << ""
                                               << ""
                                               << "updateMaxBytes";
        QTest::newRow("update cap not a number") << QByteArray() << "ZYN_UPDATE_MAX_BYTES"
                                                 << "lots"
                                                 << "updateMaxBytes";
        QTest::newRow("missing CA file") << QByteArray() << "ZYN_TRUSTED_CA_FILE"
                                         << "/nonexistent/ca.pem"
                                         << "trustedCaFile";
    }
    void invalidSettingIsNamed()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, envName);
        QFETCH(QString, envValue);
        QFETCH(QString, named);
        QTemporaryDir dir;
        // Rows without file content pass an empty path, which the loader takes as no file at all,
        // so only the variable can cause the failure.
        const QString path = file.isEmpty() ? QString() : writeFile(dir, file);
        QProcessEnvironment env;
        if (!envName.isEmpty())
            env.insert(envName, envValue);
        QString error;
        QVERIFY(!AppConfig::load(path, env, &error).has_value());
        // The surrounding quotes ask for the whole name: a message about "serviceHosts" would not
        // pass for "serviceHost".
        QVERIFY2(error.contains(u'"' + named + u'"'), qPrintable(error));
    }

    void unreadableFile()
    {
        QString error;
        QVERIFY(!AppConfig::load(QStringLiteral("/nonexistent/zyn.json"), QProcessEnvironment(), &error));
        QVERIFY(error.contains(QStringLiteral("/nonexistent/zyn.json")));
        QTemporaryDir dir;
        // An array is well-formed JSON, so this gets past the parser and fails on the kind of its
        // top-level value.
        QVERIFY(!AppConfig::load(writeFile(dir, "[1,2]"), QProcessEnvironment(), &error));
        QVERIFY(error.contains(QStringLiteral("not a JSON object")));
    }

    void hostPart_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("host");
        QTest::newRow("plain") << "api.zyn.example"
                               << "api.zyn.example";
        QTest::newRow("with port") << "127.0.0.1:8443"
                                   << "127.0.0.1";
        // The brackets keep the colons of the address apart from the one before the port. The host
        // part loses both brackets and port.
        QTest::newRow("ipv6 with port") << "[::1]:8443"
                                        << "::1";
    }
    void hostPart()
    {
        QFETCH(QString, setting);
        QFETCH(QString, host);
        QCOMPARE(zyn::hostPart(setting), host);
        // Starting from valid defaults means that only the host form under test can make
        // validate() complain.
        AppConfig c = AppConfig::defaults();
        c.serviceHost = setting;
        QCOMPARE(c.validate(), QString());
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "test_app_config.moc"
