/*
 * Checks that registered secrets are replaced by *** both in text passed to mask() and in lines
 * written to the log file. The first test follows the whole path, from install() and setLogFile()
 * through a logged message to the bytes on disk. The second is data-driven and calls mask() alone,
 * with one case of secret and line per row. A secret stays registered until removeSecret(), so
 * what one test leaves behind can affect the next.
 */
#include "core/logging.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestLogging : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secretsAreMaskedInLinesAndFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zyn.log"));
        zyn::logging::install();
        QVERIFY(zyn::logging::setLogFile(path));
        zyn::logging::addSecret(QStringLiteral("user-secret-key-123"));
        zyn::logging::addSecret(QStringLiteral("abc")); // too short to mask safely
        QCOMPARE(zyn::logging::mask(QStringLiteral("GET /x?userkey=user-secret-key-123&abc")),
            QStringLiteral("GET /x?userkey=***&abc"));
        // Two occurrences in one message check that masking does not stop after the first.
        qCInfo(lcApi).noquote() << "MainApi: sent user-secret-key-123 twice user-secret-key-123";
        zyn::logging::removeSecret(QStringLiteral("user-secret-key-123"));
        QCOMPARE(zyn::logging::mask(QStringLiteral("user-secret-key-123")), QStringLiteral("user-secret-key-123"));

        // The file is read while logging is still set up, so the line must reach the disk without
        // the log being closed first.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("MainApi: sent *** twice ***"));
        QVERIFY(!text.contains("user-secret-key-123"));
    }
    // Every form a token leaves the application in: raw, percent-encoded (either hex case, also
    // partly, as QUrl leaves some marks), form-encoded, inside a longer word.
    void everyFormOfASecretIsMasked_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("masked");
        const QString key = QStringLiteral("k3y/+ü=");
        QTest::newRow("raw") << key << "userkey: k3y/+ü="
                             << "userkey: ***";
        QTest::newRow("upper hex") << key << "GET /x?k=k3y%2F%2B%C3%BC%3D&a=1"
                                   << "GET /x?k=***&a=1";
        QTest::newRow("lower hex") << key << "GET /x?k=k3y%2f%2b%c3%bc%3d&a=1"
                                   << "GET /x?k=***&a=1";
        QTest::newRow("partly encoded") << key << "/play/k3y/%2B%C3%BC=/v"
                                        << "/play/***/v";
        QTest::newRow("form space") << QStringLiteral("my secret key") << "q=my+secret+key"
                                    << "q=***";
        QTest::newRow("inside a word") << QStringLiteral("tvprem7k2x9q") << "xtvprem7k2x9qy"
                                       << "x***y";
        // The five characters of a/bcd are enough to be masked, while the three of abc above are
        // not.
        QTest::newRow("twice, two forms") << QStringLiteral("a/bcd") << "a/bcd a%2Fbcd"
                                          << "*** ***";
        QTest::newRow("other text untouched") << QStringLiteral("a/bcd") << "a/bce a%2Fbce"
                                              << "a/bce a%2Fbce";
        // As a regular expression a.b*c would also match aXbbc; that text has to stay, so the
        // secret is matched literally.
        QTest::newRow("regex marks literal") << QStringLiteral("a.b*c") << "aXbbc a.b*c"
                                             << "aXbbc ***";
    }
    void everyFormOfASecretIsMasked()
    {
        QFETCH(QString, secret);
        QFETCH(QString, line);
        QFETCH(QString, masked);
        zyn::logging::addSecret(secret);
        const QString got = zyn::logging::mask(line);
        // Removed before the comparison, because a failing QCOMPARE returns at once and would
        // leave the secret registered for later rows.
        zyn::logging::removeSecret(secret);
        QCOMPARE(got, masked);
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "test_logging.moc"
