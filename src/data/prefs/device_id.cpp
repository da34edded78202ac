/*
 * Works out the identifier and the name a machine presents and keeps both for the life of the
 * process. getId() reads the identifier from a text file in the folder zynDir() picks, or has a
 * new one written there, and getName() joins platformWord() to the host name. The two cached
 * strings have separate mutexes, so a caller that wants the name does not wait behind the file
 * work for the identifier.
 */
#include "data/prefs/device_id.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSysInfo>
#include <QUuid>

namespace zyn {

namespace {
QMutex g_idMutex;
QString g_id;
QMutex g_nameMutex;
QString g_name;
} // namespace

QString DeviceId::zynDir()
{
    QString base = qEnvironmentVariable("USERPROFILE");
    if (base.isEmpty())
        base = qEnvironmentVariable("HOME");
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString dir = QDir(base).filePath(QStringLiteral(".zyn"));
    QDir().mkpath(dir);
    return dir;
}

QString DeviceId::readOrCreate(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("device_id.txt"));
    QFile in(path);
    if (in.open(QIODevice::ReadOnly)) {
        const QString stored = QString::fromUtf8(in.readAll()).trimmed();
        if (!stored.isEmpty())
            return stored;
    }
    // Reached when the file is missing, cannot be opened, or holds nothing but whitespace.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    QSaveFile out(path);
    // A failed write is only logged: getId() still keeps this identifier for the process, but a
    // later start that finds no file makes a different one.
    if (!out.open(QIODevice::WriteOnly) || out.write(id.toUtf8()) < 0 || !out.commit())
        qCWarning(lcPrefs).noquote() << "DeviceId: cannot write " + path + ": " + out.errorString();
    return id;
}

QString DeviceId::getId()
{
    // Held across the file work so that simultaneous first callers wait for the one result.
    QMutexLocker lock(&g_idMutex);
    if (g_id.isEmpty())
        g_id = readOrCreate(zynDir());
    return g_id;
}

QString DeviceId::platformWord()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

QString DeviceId::getName()
{
    QMutexLocker lock(&g_nameMutex);
    if (g_name.isEmpty()) {
        QString host = QSysInfo::machineHostName().trimmed();
        if (host.isEmpty())
            host = QStringLiteral("unknown");
        g_name = platformWord() + u' ' + host;
    }
    return g_name;
}

} // namespace zyn
