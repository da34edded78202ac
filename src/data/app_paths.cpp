#include "data/app_paths.h"

#include "core/logging.h"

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
    if (!QDir().mkpath(rootDir)) {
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
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(dir);
        return {};
    }
    return dir;
}

void AppPaths::migrateLegacyIfNeeded(const QString &rootDir)
{
    const QString legacy = QDir::cleanPath(QDir(applicationSupportDir()).filePath(QStringLiteral("ZYN")));
    if (!QFileInfo(legacy).isDir())
        return;
    if (QFileInfo(legacy).absoluteFilePath() == QFileInfo(rootDir).absoluteFilePath())
        return;
    const QString db = QString::fromLatin1(kDatabaseName);
    for (const QString &name : {db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm")}) {
        const QString from = QDir(legacy).filePath(name);
        const QString to = QDir(rootDir).filePath(name);
        if (!QFileInfo::exists(from) || QFileInfo::exists(to))
            continue;
        QFile source(from);
        if (!source.copy(to)) {
            qCWarning(lcPaths).noquote() << "AppPaths: legacy migrate skipped: " + source.errorString();
            return;
        }
        qCInfo(lcPaths).noquote() << QStringLiteral("AppPaths: migrated ") + name + QStringLiteral(" → ") + to;
    }
}

} // namespace zyn
