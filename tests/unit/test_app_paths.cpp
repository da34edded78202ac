#include "data/app_paths.h"
#include "test_files.h"

#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using zyn::AppPaths;

namespace { } // namespace

class TestAppPaths : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("zyn")); }

    void withoutLocalAppDataUsesSupportFolderAndNeverMigrates()
    {
        TempHome home;
        const QString support = AppPaths::applicationSupportDir();
        QVERIFY(support.startsWith(home.path()));
        // The legacy folder is the root itself here, so nothing can be copied.
        writeFile(QDir(support).filePath(QStringLiteral("ZYN/storage105_6")), "db");
        const QString root = AppPaths::resolveRoot();
        QCOMPARE(root, QDir::cleanPath(support + QStringLiteral("/ZYN")));
        AppPaths::migrateLegacyIfNeeded(root);
        QCOMPARE(readFile(QDir(root).filePath(QStringLiteral("storage105_6"))), QByteArray("db"));
    }

    void legacyCopyNeverOverwrites()
    {
        TempHome home;
        const QString local = home.filePath(QStringLiteral("AppData/Local"));
        qputenv("LOCALAPPDATA", local.toUtf8());
        const QString legacy = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("ZYN"));
        writeFile(legacy + QStringLiteral("/storage105_6"), "legacy-db");
        writeFile(legacy + QStringLiteral("/storage105_6-wal"), "legacy-wal");

        const QString root = AppPaths::resolveRoot();
        QCOMPARE(root, QDir::cleanPath(local + QStringLiteral("/ZYN")));
        QVERIFY(QFileInfo(root).isDir());
        writeFile(root + QStringLiteral("/storage105_6"), "current-db");

        const QString walTarget = root + QStringLiteral("/storage105_6-wal");
        QTest::ignoreMessage(
            QtInfoMsg, qPrintable(QStringLiteral("AppPaths: migrated storage105_6-wal → ") + walTarget));
        AppPaths::migrateLegacyIfNeeded(root);

        QCOMPARE(readFile(root + QStringLiteral("/storage105_6")), QByteArray("current-db"));
        QCOMPARE(readFile(walTarget), QByteArray("legacy-wal"));
        QVERIFY(!QFile::exists(root + QStringLiteral("/storage105_6-shm")));
        QCOMPARE(readFile(legacy + QStringLiteral("/storage105_6")), QByteArray("legacy-db"));
        QCOMPARE(readFile(legacy + QStringLiteral("/storage105_6-wal")), QByteArray("legacy-wal"));
    }

    void uncreatableRootFails()
    {
        TempHome home;
        writeFile(home.filePath(QStringLiteral("blocker")), "a file, not a folder");
        qputenv("LOCALAPPDATA", home.filePath(QStringLiteral("blocker")).toUtf8());
        QString error;
        QVERIFY(AppPaths::resolveRoot(&error).isEmpty());
        QVERIFY(error.contains(QStringLiteral("blocker")));
    }

    void rootIsRememberedForTheProcess()
    {
        TempHome home;
        const QString first = home.filePath(QStringLiteral("first"));
        qputenv("LOCALAPPDATA", first.toUtf8());
        const QString root = AppPaths::root();
        QCOMPARE(root, first + QStringLiteral("/ZYN"));
        qputenv("LOCALAPPDATA", home.filePath(QStringLiteral("second")).toUtf8());
        QCOMPARE(AppPaths::root(), root);
        QCOMPARE(AppPaths::databaseFile(root), root + QStringLiteral("/storage105_6"));
        QCOMPARE(AppPaths::webviewUserData(root), root + QStringLiteral("/webview"));
        QVERIFY(QFileInfo(root + QStringLiteral("/webview")).isDir());
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("second"))));
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
