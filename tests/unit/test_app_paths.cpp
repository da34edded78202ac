/*
 * Checks where the data folder is placed and how an older database is brought into it. Each test
 * works in a temporary home, sets LOCALAPPDATA where it needs one, and only then resolves the
 * root, because the variable decides the answer. Migration is a separate step that takes the
 * resolved root. Its tests use real SQLite files with a write-ahead journal, and judge the outcome
 * by file bytes, queries and permissions.
 */
#include "data/app_paths.h"
#include "data/db/sqlite_db.h"
#include "test_files.h"

#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using zyn::AppPaths;
using zyn::SqliteDb;

namespace {

// A database in write-ahead mode whose last rows live only in its journal, copied into `folder`
// with that journal as an earlier version would have left it after a crash.
void writeLegacyWithJournal(
    const QString &scratch, const QString &folder, const QString &table = QStringLiteral("legacy_items"))
{
    // QVERIFY leaves only the function it stands in, so a failure here marks the test as failed
    // but returns to the caller.
    QVERIFY(QDir().mkpath(scratch));
    const QString file = scratch + QStringLiteral("/storage105_6");
    SqliteDb db(file);
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Without automatic checkpoints SQLite does not move the journal's pages into the main file
    // while the rows are being added, so they stay in the -wal file.
    db.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    db.exec(QStringLiteral("CREATE TABLE %1(id INTEGER PRIMARY KEY, name TEXT)").arg(table));
    for (int i = 0; i < 50; ++i)
        db.exec(QStringLiteral("INSERT INTO %1(name) VALUES (?)").arg(table), {QStringLiteral("old %1").arg(i)});
    QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);
    QDir().mkpath(folder);
    // The copy is made while db is still open, because closing the last connection would
    // checkpoint the journal and delete it. The empty suffix copies the database itself. The -shm
    // index is not needed, as SQLite rebuilds it from the journal.
    for (const QString &suffix : {QString(), QStringLiteral("-wal")})
        QVERIFY(QFile::copy(file + suffix, folder + QStringLiteral("/storage105_6") + suffix));
}

// The first column of each row, or the error as the only element.
QStringList column(const QString &file, const QString &sql)
{
    // An exception becomes an ordinary value, so a failed open or query shows up in the caller's
    // QCOMPARE with its message.
    try {
        SqliteDb db(file);
        QStringList out;
        for (const auto &row : db.query(sql))
            out << row.first().toString();
        return out;
    } catch (const std::exception &e) {
        return {QString::fromUtf8(e.what())};
    }
}

} // namespace

class TestAppPaths : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test, so the name is set before any path is
    // resolved.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("zyn")); }

    void withoutLocalAppDataUsesSupportFolderAndNeverMigrates()
    {
        TempHome home;
        const QString support = AppPaths::applicationSupportDir();
        QVERIFY(support.startsWith(home.path()));
        // The legacy folder is the root itself here, so nothing can be copied.
        writeFile(QDir(support).filePath(QStringLiteral("ZYN/storage105_6")), "db");
        const QString root = AppPaths::resolveRoot();
        // Without LOCALAPPDATA the root is the very folder that the tests below use as the legacy
        // one.
        QCOMPARE(root, QDir::cleanPath(support + QStringLiteral("/ZYN")));
        AppPaths::migrateLegacyIfNeeded(root);
        QCOMPARE(readFile(QDir(root).filePath(QStringLiteral("storage105_6"))), QByteArray("db"));
    }

    // A newer database is never touched: a stale journal next to it would be replayed into it.
    void newerDatabaseIsLeftAsItIs()
    {
        TempHome home;
        const QString local = home.filePath(QStringLiteral("AppData/Local"));
        // This has to come before resolveRoot(): it moves the root away from the support folder,
        // which turns the ZYN folder there into a legacy source.
        qputenv("LOCALAPPDATA", local.toUtf8());
        const QString legacy = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("ZYN"));
        writeLegacyWithJournal(home.filePath(QStringLiteral("scratch")), legacy);

        const QString root = AppPaths::resolveRoot();
        const QString target = AppPaths::databaseFile(root);
        {
            // The inner block closes the connection before the file is read, so the bytes kept for
            // comparison are those of a closed database.
            SqliteDb db(target);
            db.exec(QStringLiteral("CREATE TABLE bookmarks(id INTEGER PRIMARY KEY, title TEXT)"));
            for (const char *title : {"Сталкер", "Солярис", "Зеркало"})
                db.exec(QStringLiteral("INSERT INTO bookmarks(title) VALUES (?)"), {QString::fromUtf8(title)});
        }
        const QByteArray before = readFile(target);
        AppPaths::migrateLegacyIfNeeded(root);

        // Equal bytes say more than equal rows: the file was not rewritten, not even with the same
        // content.
        QCOMPARE(readFile(target), before);
        QCOMPARE(column(target, QStringLiteral("PRAGMA integrity_check")), QStringList {QStringLiteral("ok")});
        QCOMPARE(column(target, QStringLiteral("SELECT title FROM bookmarks ORDER BY id")),
            (QStringList {QStringLiteral("Сталкер"), QStringLiteral("Солярис"), QStringLiteral("Зеркало")}));
        QVERIFY(!QFile::exists(target + QStringLiteral("-wal")));
        // The legacy journal still has its content, so it was neither moved nor replayed where it
        // lies.
        QVERIFY(QFileInfo(legacy + QStringLiteral("/storage105_6-wal")).size() > 0);
    }

    // Without a database at the target the legacy one comes over whole, its journal's rows
    // included, and only once: a database removed later is not brought back.
    void legacyDatabaseMovesOverOnceAsOneUnit()
    {
        TempHome home;
        const QString local = home.filePath(QStringLiteral("AppData/Local"));
        qputenv("LOCALAPPDATA", local.toUtf8());
        const QString legacy = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("ZYN"));
        writeLegacyWithJournal(home.filePath(QStringLiteral("scratch")), legacy);
        const QByteArray legacyDb = readFile(legacy + QStringLiteral("/storage105_6"));
        const QByteArray legacyWal = readFile(legacy + QStringLiteral("/storage105_6-wal"));

        const QString root = AppPaths::resolveRoot();
        const QString target = AppPaths::databaseFile(root);
        // A journal left without its database must not be replayed into the one that arrives.
        const QString orphan = home.filePath(QStringLiteral("orphan"));
        // The stray journal creates a table of another name, so if it were replayed, orphan_items
        // would appear in the list of tables below.
        writeLegacyWithJournal(home.filePath(QStringLiteral("scratch2")), orphan, QStringLiteral("orphan_items"));
        QVERIFY(QFile::copy(orphan + QStringLiteral("/storage105_6-wal"), target + QStringLiteral("-wal")));
        // Has to be registered before the call. Qt Test also fails the test if the announced
        // message does not arrive, so this checks that the migration reports itself.
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("AppPaths: migrated storage105_6 → ") + target));
        AppPaths::migrateLegacyIfNeeded(root);

        QCOMPARE(column(target, QStringLiteral("PRAGMA integrity_check")), QStringList {QStringLiteral("ok")});
        // An INTEGER PRIMARY KEY needs no index of its own, so a single table gives exactly one
        // row here.
        QCOMPARE(column(target, QStringLiteral("SELECT name FROM sqlite_master")),
            QStringList {QStringLiteral("legacy_items")});
        // The 50 rows were only in the journal, so the full count shows that it came over with the
        // database.
        QCOMPARE(
            column(target, QStringLiteral("SELECT count(*) FROM legacy_items")), QStringList {QStringLiteral("50")});
        QCOMPARE(readFile(legacy + QStringLiteral("/storage105_6")), legacyDb);
        QCOMPARE(readFile(legacy + QStringLiteral("/storage105_6-wal")), legacyWal);
        // Hidden is included so that a temporary copy whose name starts with a dot would be found
        // too.
        QCOMPARE(QDir(root).entryList({QStringLiteral("*.migrating*")}, QDir::Files | QDir::Hidden), QStringList());
        // The folders it made and the copy are the user's alone; the legacy files keep their modes.
        const auto mode
            = [](const QString &path) { return QFileInfo(path).permissions() & 0x7077; }; // owner, group, others
        const QFileDevice::Permissions folder
            = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        for (const QString &made : {home.filePath(QStringLiteral("AppData")), local, root})
            QCOMPARE(mode(made), folder);
        QCOMPARE(mode(target), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(mode(root + QStringLiteral("/.legacy-migrated")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(mode(legacy + QStringLiteral("/storage105_6")) & QFileDevice::ReadOther);

        QVERIFY(QFile::remove(target));
        // The root is otherwise as the first migration left it, and the legacy files are still in
        // place, so only the memory of that first run can hold back a second copy.
        AppPaths::migrateLegacyIfNeeded(root);
        QVERIFY(!QFile::exists(target));
    }

    void uncreatableRootFails()
    {
        TempHome home;
        // A plain file in the place of a parent folder makes creation fail whatever rights the
        // test runs with, which permission bits would not do for an administrator.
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
        // root() keeps its first answer for the life of the process. The other tests call
        // resolveRoot() instead, and must go on doing so, or this one would get a path from an
        // earlier home.
        const QString root = AppPaths::root();
        QCOMPARE(root, first + QStringLiteral("/ZYN"));
        qputenv("LOCALAPPDATA", home.filePath(QStringLiteral("second")).toUtf8());
        QCOMPARE(AppPaths::root(), root);
        QCOMPARE(AppPaths::databaseFile(root), root + QStringLiteral("/storage105_6"));
        QCOMPARE(AppPaths::webviewUserData(root), root + QStringLiteral("/webview"));
        QVERIFY(QFileInfo(root + QStringLiteral("/webview")).isDir());
        // The later value is not even tried: no folder was created for it.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("second"))));
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
