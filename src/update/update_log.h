#pragma once

#include <QDateTime>
#include <QString>

namespace zyn::update {

// One line of "update.log": "[" + local time + "] " + text + line feed. The time is ISO-8601
// without a zone, with milliseconds and, when they are not zero, three more digits of microseconds.
// The installer and the helper both write this file, so they share this format.
[[nodiscard]] QString formatLogLine(const QString &text);
[[nodiscard]] QString formatLogTime(const QDateTime &localTime, int microsecondsInMillisecond);

// Appends one line. Never fails: a log that cannot be written is skipped silently.
void appendLogLine(const QString &logPath, const QString &text);
// Replaces the whole log with one line. Never fails.
void startLog(const QString &logPath, const QString &text);

} // namespace zyn::update
