// Runs the application binary as a user would: arguments, folders it creates, refusals.
#include "test_env.h"
#include "test_paths.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {
// Larger than a database header, so SQLite reads it and refuses it.
const QByteArray kNotADatabase = QByteArray("my notes, not a database\n").repeated(40);
} // namespace

// Each test makes its own TempHome, starts the real binary as a child process with the environment
// from env(), and judges it from outside, by its exit code, its output and the files it leaves.
class TestStartup : public QObject
{
    Q_OBJECT

    static QProcessEnvironment env(const TempHome &home)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // A variable that is unset in this process still reaches the child, as an empty value,
        // because qEnvironmentVariable() returns a null string for it and insert() makes the entry
        // anyway.
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            e.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
        e.remove(QStringLiteral("USERPROFILE"));
        // The tests look for the application's root in "local/ZYN" under the home, so this value
        // and those paths have to change together.
        e.insert(QStringLiteral("LOCALAPPDATA"), home.filePath(QStringLiteral("local")));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("ZYN_KEYRING"), QStringLiteral("0"));
        return e;
    }

private Q_SLOTS:
    void versionAndHelpNeedNoDisplay()
    {
        TempHome home;
        QProcess p;
        QProcessEnvironment e = env(home);
        // env() asks for the offscreen plugin, with which a GUI could start even without a
        // display, so it has to go as well.
        e.remove(QStringLiteral("QT_QPA_PLATFORM"));
        e.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(e);
        p.start(zyn::test::appBinary(), {QStringLiteral("--version")});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        // The whole of stdout is compared, newline included, so one extra line printed there fails
        // the test.
        QCOMPARE(p.readAllStandardOutput(), QByteArray("2.5.1 (20501)\n"));
        p.start(zyn::test::appBinary(), {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().contains("ZYN_SERVICE_HOST"));
    }

    void startsAndCreatesItsFoldersButNoIdentity()
    {
        TempHome home;
        QProcess p;
        p.setProcessEnvironment(env(home));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(zyn::test::appBinary());
        QVERIFY(p.waitForStarted());
        const QString root = home.filePath(QStringLiteral("local/ZYN"));
        // QTRY polls, so a slow start passes as soon as the path appears; each wait has its own 15
        // s limit.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root + QStringLiteral("/webview")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath(QStringLiteral(".config/zyn/preferences.json"))), 15000);
        // Catches an application that makes its folders and then quits. qWait() runs the event
        // loop, which lets QProcess notice such an exit before state() is read.
        QTest::qWait(500);
        QCOMPARE(p.state(), QProcess::Running);
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral(".zyn/device_id.txt"))));
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
    }

    void refusesToRunHalfInitialised_data()
    {
        QTest::addColumn<QString>("breakWhat");
        QTest::newRow("root folder cannot be created") << "root";
        QTest::newRow("preference store unreadable") << "store";
        QTest::newRow("invalid configuration") << "config";
        QTest::newRow("database file is not a database") << "database";
    }
    void refusesToRunHalfInitialised()
    {
        QFETCH(QString, breakWhat);
        TempHome home;
        QProcessEnvironment e = env(home);
        QByteArray expected;
        if (breakWhat == u"root") {
            // A plain file stands where a folder is needed, so no path can be created below it.
            QFile blocker(home.filePath(QStringLiteral("blocker")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            e.insert(QStringLiteral("LOCALAPPDATA"), blocker.fileName());
            expected = "blocker";
        } else if (breakWhat == u"store") {
            QDir().mkpath(home.filePath(QStringLiteral(".config/zyn")));
            QFile store(home.filePath(QStringLiteral(".config/zyn/preferences.json")));
            QVERIFY(store.open(QIODevice::WriteOnly));
            // The write may still be buffered here; the QFile closes at the end of this block,
            // before the child starts.
            store.write("garbage");
            expected = "preferences.json";
        } else if (breakWhat == u"database") {
            QDir().mkpath(home.filePath(QStringLiteral("local/ZYN")));
            QFile db(home.filePath(QStringLiteral("local/ZYN/storage105_6")));
            QVERIFY(db.open(QIODevice::WriteOnly));
            db.write(kNotADatabase);
            expected = "storage105_6";
        } else {
            // The "config" row ends up in this branch. The quotes in the expected text make sure
            // the key itself is named.
            e.insert(QStringLiteral("ZYN_SERVICE_HOST"), QStringLiteral("bad host"));
            expected = "\"serviceHost\"";
        }
        QProcess p;
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(zyn::test::appBinary());
        // The application has to exit by itself; one that keeps running fails here.
        QVERIFY(p.waitForFinished(15000));
        const QByteArray out = p.readAll();
        QVERIFY2(out.contains(expected), out.constData());
        QVERIFY(p.exitCode() != 0);
        // The refusal must leave the user's file as it was. If it cannot be opened, readAll()
        // gives nothing and the comparison fails.
        if (breakWhat == u"store")
            QCOMPARE(
                [&] {
                    QFile f(home.filePath(QStringLiteral(".config/zyn/preferences.json")));
                    f.open(QIODevice::ReadOnly);
                    return f.readAll();
                }(),
                QByteArray("garbage"));
        if (breakWhat == u"database") {
            QFile db(home.filePath(QStringLiteral("local/ZYN/storage105_6")));
            QVERIFY(db.open(QIODevice::ReadOnly));
            QCOMPARE(db.readAll(), kNotADatabase);
            // SQLite names its rollback journal after the database with "-journal" appended; one
            // left here would mean that a write had begun.
            QVERIFY(!QFile::exists(db.fileName() + QStringLiteral("-journal")));
        }
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
