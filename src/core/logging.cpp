#include "core/logging.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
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
Q_LOGGING_CATEGORY(lcVideo, "zyn.video")

namespace zyn::logging {

namespace {

// The pattern is compiled once and kept, so masking a line does not rebuild it; the plain value
// serves to find duplicates, to order by length and to remove.
struct Secret
{
    QString value;
    QRegularExpression pattern;
};

struct State
{
    QMutex mutex;
    QList<Secret> secrets; // longest first, so a secret holding another is masked whole
    std::unique_ptr<QFile> file;
};

// Every form in which the value leaves the application: each character as itself or
// percent-encoded (its UTF-8 bytes, hex digits of either case, as any encoder may write them, also
// for some characters and not others), a space also as "+".
QRegularExpression secretPattern(const QString &secret)
{
    static const char *const hexClass[16]
        = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "[aA]", "[bB]", "[cC]", "[dD]", "[eE]", "[fF]"};
    QString pattern;
    // Goes by whole code points, so a surrogate pair is encoded as one UTF-8 sequence. "é" has the
    // bytes C3 A9 and matches as itself or as %[cC]3%[aA]9.
    for (const char32_t c : secret.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        QString encoded;
        for (const char byte : one.toUtf8()) {
            const auto b = static_cast<unsigned char>(byte);
            encoded += u'%' + QLatin1String(hexClass[b >> 4]) + QLatin1String(hexClass[b & 0xf]);
        }
        pattern += QStringLiteral("(?:") + QRegularExpression::escape(one) + u'|' + encoded
            + (c == U' ' ? QStringLiteral("|\\+") : QString()) + u')';
    }
    return QRegularExpression(pattern);
}

State &state()
{
    static State s;
    return s;
}

// The caller must hold the mutex; it is not recursive, so locking again here would deadlock.
QString maskLocked(State &s, QString line)
{
    for (const Secret &secret : std::as_const(s.secrets))
        line.replace(secret.pattern, QStringLiteral("***"));
    return line;
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    State &s = state();
    // Held to the end, so lines of two threads do not mix and the file is not replaced during a
    // write.
    QMutexLocker lock(&s.mutex);
    const QString line = maskLocked(s, message);
    const QByteArray out = line.toUtf8();
    std::fprintf(stderr, "%s\n", out.constData());
    std::fflush(stderr);
    if (s.file) {
        // Indexed by the numeric value of QtMsgType, in which info comes last, as 4.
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

// The new file is opened before the shared state is touched, so on failure an earlier file stays
// in use.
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
    // Compiled before the lock is taken, so other threads can go on logging meanwhile.
    Secret added {secret, secretPattern(secret)};
    State &s = state();
    QMutexLocker lock(&s.mutex);
    for (const Secret &known : std::as_const(s.secrets))
        if (known.value == secret)
            return;
    // Finds the first shorter secret and inserts before it. With "abcd" known, "abcdef" goes in
    // front; the other way round it would come out as "***ef".
    const auto at = std::find_if(s.secrets.cbegin(), s.secrets.cend(),
        [&secret](const Secret &known) { return known.value.size() < secret.size(); });
    s.secrets.insert(at, std::move(added));
}

void removeSecret(const QString &secret)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.secrets.removeIf([&secret](const Secret &known) { return known.value == secret; });
}

// Builds its patterns on each call and touches no shared state, so it needs no lock. The
// four-character minimum of addSecret() does not apply here.
QString maskValues(QString line, const QStringList &values)
{
    for (const QString &value : values)
        if (!value.isEmpty())
            line.replace(secretPattern(value), QStringLiteral("***"));
    return line;
}

QString mask(const QString &line)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return maskLocked(s, line);
}

} // namespace zyn::logging
