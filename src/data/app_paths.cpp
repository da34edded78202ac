#include "data/app_paths.h"

#include "core/logging.h"
#include "data/db/sqlite_db.h"
#include "data/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace zyn {

namespace {

QMutex g_mutex;
QString g_root; // remembered once resolved

const char *const kDatabaseName = "storage105_6";
// Left in the root once the legacy database came over: a database removed later stays removed.
const char *const kMigratedMarker = ".legacy-migrated";

void removeDatabaseFiles(const QString &file)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

// Copies the legacy database with its journal to a temporary name beside `target`, folds the
// journal into it there, checks it, and only then gives it the database's name in one rename. The
// legacy files are only read. Returns an error text, empty on success.
QString copyDatabase(const QString &source, const QString &target)
{
    const QString temp = target + QStringLiteral(".migrating");
    removeDatabaseFiles(temp);
    QString error;
    for (const char *suffix : {"", "-wal"}) {
        const QString from = source + QLatin1String(suffix);
        if (!QFileInfo::exists(from))
            continue;
        QFile file(from);
        if (!file.copy(temp + QLatin1String(suffix))) {
            error = file.errorString();
            break;
        }
        // A copy keeps the legacy file's mode; this one is the application's own.
        ownerOnly::restrict(temp + QLatin1String(suffix));
    }
    if (error.isEmpty()) {
        try {
            SqliteDb db(temp);
            // Leaves one self-contained file: the journal's pages are written into it and it is removed.
            static_cast<void>(db.query(QStringLiteral("PRAGMA journal_mode = DELETE")));
            const auto check = db.query(QStringLiteral("PRAGMA integrity_check"));
            const QString verdict = check.isEmpty() ? QString() : check.first().first().toString();
            if (verdict != u"ok")
                error = QStringLiteral("the legacy database is damaged: ") + verdict;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (error.isEmpty()) {
        // Journal files without a database belong to nothing; replayed into the arriving one they
        // would damage it.
        removeDatabaseFiles(target);
        QFile file(temp);
        if (!file.rename(target))
            error = file.errorString();
    }
    if (!error.isEmpty())
        removeDatabaseFiles(temp);
    return error;
}

} // namespace

QString AppPaths::applicationSupportDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::home().filePath(QStringLiteral(".local/share/zyn"));
    return dir;
}

QString AppPaths::resolveRoot(QString *error)
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    const QString base = local.isEmpty() ? applicationSupportDir() : local;
    const QString rootDir = QDir::cleanPath(QDir(base).filePath(QStringLiteral("ZYN")));
    if (!ownerOnly::makeFolder(rootDir)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(rootDir);
        return {};
    }
    return rootDir;
}

QString AppPaths::root(QString *error)
{
    QMutexLocker lock(&g_mutex);
    if (!g_root.isEmpty())
        return g_root;
    const QString dir = resolveRoot(error);
    if (dir.isEmpty())
        return {};
    migrateLegacyIfNeeded(dir);
    g_root = dir;
    return g_root;
}

QString AppPaths::databaseFile(const QString &rootDir)
{
    return QDir(rootDir).filePath(QString::fromLatin1(kDatabaseName));
}

QString AppPaths::webviewUserData(const QString &rootDir, QString *error)
{
    if (rootDir.isEmpty()) {
        if (error)
            *error = QStringLiteral("no root folder");
        return {};
    }
    const QString dir = QDir(rootDir).filePath(QStringLiteral("webview"));
    if (!ownerOnly::makeFolder(dir)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(dir);
        return {};
    }
    return dir;
}

void AppPaths::keepPrivate(const QString &rootDir)
{
    if (rootDir.isEmpty())
        return;
    const int changed = ownerOnly::restrictTree(rootDir);
    if (changed > 0)
        qCInfo(lcPaths).noquote()
            << QStringLiteral("AppPaths: %1 files and folders in %2 made owner-only").arg(changed).arg(rootDir);
}

void AppPaths::migrateLegacyIfNeeded(const QString &rootDir)
{
    const QString legacy = QDir::cleanPath(QDir(applicationSupportDir()).filePath(QStringLiteral("ZYN")));
    if (!QFileInfo(legacy).isDir())
        return;
    if (QFileInfo(legacy).absoluteFilePath() == QFileInfo(rootDir).absoluteFilePath())
        return;
    // A database at the target is the newer one; nothing from the legacy folder goes next to it.
    const QString name = QString::fromLatin1(kDatabaseName);
    const QString target = QDir(rootDir).filePath(name);
    const QString marker = QDir(rootDir).filePath(QString::fromLatin1(kMigratedMarker));
    const QString source = QDir(legacy).filePath(name);
    if (QFileInfo::exists(target) || QFileInfo::exists(marker) || !QFileInfo::exists(source))
        return;
    const QString error = copyDatabase(source, target);
    if (!error.isEmpty()) {
        qCWarning(lcPaths).noquote() << "AppPaths: legacy migrate skipped: " + error;
        return;
    }
    if (!ownerOnly::createFile(marker))
        qCWarning(lcPaths).noquote() << "AppPaths: legacy migrate marker not written: " + marker;
    qCInfo(lcPaths).noquote() << QStringLiteral("AppPaths: migrated ") + name + QStringLiteral(" → ") + target;
}

} // namespace zyn
