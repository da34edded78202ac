/*
 * Writes time-stamped lines to a log file, opening and closing it for each line; appendLogLine and
 * startLog differ only in the open mode they pass to writeLine.
 */
#include "update/update_log.h"

#include <QFile>

#include <chrono>

namespace zyn::update {

namespace {

void writeLine(const QString &logPath, const QString &text, QIODevice::OpenMode mode)
{
    QFile f(logPath);
    if (!f.open(QIODevice::WriteOnly | mode))
        return;
    f.write(formatLogLine(text).toUtf8());
}

} // namespace

QString formatLogTime(const QDateTime &localTime, int microsecondsInMillisecond)
{
    // The extra digits are padded to three: 7 microseconds after .123 give .123007, while 0 leaves
    // .123.
    QString out = localTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (microsecondsInMillisecond > 0)
        out += QStringLiteral("%1").arg(microsecondsInMillisecond % 1000, 3, 10, QLatin1Char('0'));
    return out;
}

QString formatLogLine(const QString &text)
{
    using namespace std::chrono;
    // Both parts of the time come from this one reading, so the milliseconds and microseconds
    // belong to the same instant.
    const qint64 us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::LocalTime);
    return QLatin1Char('[') + formatLogTime(local, int(us % 1000)) + QStringLiteral("] ") + text + QLatin1Char('\n');
}

void appendLogLine(const QString &logPath, const QString &text)
{
    writeLine(logPath, text, QIODevice::Append);
}

void startLog(const QString &logPath, const QString &text)
{
    writeLine(logPath, text, QIODevice::Truncate);
}

} // namespace zyn::update
