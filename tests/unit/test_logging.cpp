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
        qCInfo(lcApi).noquote() << "MainApi: sent user-secret-key-123 twice user-secret-key-123";
        zyn::logging::removeSecret(QStringLiteral("user-secret-key-123"));
        QCOMPARE(zyn::logging::mask(QStringLiteral("user-secret-key-123")), QStringLiteral("user-secret-key-123"));

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("MainApi: sent *** twice ***"));
        QVERIFY(!text.contains("user-secret-key-123"));
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "test_logging.moc"
