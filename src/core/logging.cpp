#include "core/logging.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cstdio>
#include <memory>

Q_LOGGING_CATEGORY(lcApp, "zyn.app")
Q_LOGGING_CATEGORY(lcPaths, "zyn.paths")
Q_LOGGING_CATEGORY(lcPrefs, "zyn.prefs")
Q_LOGGING_CATEGORY(lcApi, "zyn.api")
Q_LOGGING_CATEGORY(lcApiHttp, "zyn.api.http")
Q_LOGGING_CATEGORY(lcDb, "zyn.db")
Q_LOGGING_CATEGORY(lcRepo, "zyn.repository")
Q_LOGGING_CATEGORY(lcDownloads, "zyn.downloads")
Q_LOGGING_CATEGORY(lcUpdate, "zyn.update")
Q_LOGGING_CATEGORY(lcInstaller, "zyn.installer")
Q_LOGGING_CATEGORY(lcWeb, "zyn.web")
Q_LOGGING_CATEGORY(lcTv, "zyn.tv")
Q_LOGGING_CATEGORY(lcUi, "zyn.ui")
Q_LOGGING_CATEGORY(lcRouter, "zyn.router")
Q_LOGGING_CATEGORY(lcHome, "zyn.home")
Q_LOGGING_CATEGORY(lcDetails, "zyn.details")
Q_LOGGING_CATEGORY(lcPlayer, "zyn.player")
Q_LOGGING_CATEGORY(lcPlatform, "zyn.platform")

namespace zyn::logging {

namespace {

struct State
{
    QMutex mutex;
    QSet<QString> secrets;
    std::unique_ptr<QFile> file;
};

State &state()
{
    static State s;
    return s;
}

QString maskLocked(State &s, QString line)
{
    for (const QString &secret : std::as_const(s.secrets))
        line.replace(secret, QStringLiteral("***"));
    return line;
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    const QString line = maskLocked(s, message);
    const QByteArray out = line.toUtf8();
    std::fprintf(stderr, "%s\n", out.constData());
    std::fflush(stderr);
    if (s.file) {
        static const char *const kinds[] = {"debug", "warning", "critical", "fatal", "info"};
        const int k = type >= 0 && type <= 4 ? type : 0;
        const QByteArray stamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
        s.file->write(stamp + ' ' + kinds[k] + ' ' + QByteArray(context.category ? context.category : "default") + ' '
            + out + '\n');
        s.file->flush();
    }
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void install()
{
    qInstallMessageHandler(handler);
}

bool setLogFile(const QString &path)
{
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    f->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.file = std::move(f);
    return true;
}

void addSecret(const QString &secret)
{
    if (secret.size() < 4)
        return;
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.secrets.insert(secret);
}

void removeSecret(const QString &secret)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.secrets.remove(secret);
}

QString mask(const QString &line)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return maskLocked(s, line);
}

} // namespace zyn::logging
