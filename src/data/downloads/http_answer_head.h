#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace zyn {

// The head of an HTTP answer as the transfer library hands it over, one line at a time. Redirects
// and interim answers come first, so each status line starts the head afresh.
struct HttpAnswerHead
{
    enum class Line
    {
        statusLine,
        field,
        end
    };

    int status = 0;
    QByteArray reason;
    QByteArray contentRange;
    QByteArray contentLength;
    bool redirects = false;

    // Takes one raw line (its line break included or not) and says what it was.
    Line feed(QByteArrayView raw);
};

// "bytes 100-199/1000" -> 100; -1 when the value names no start.
[[nodiscard]] qint64 contentRangeStart(const QByteArray &contentRange);
// "bytes */1000" or "bytes 0-9/1000" -> 1000; -1 when unknown.
[[nodiscard]] qint64 contentRangeTotal(const QByteArray &contentRange);
// The whole file's size from an answer's head: the range's total, else the length (plus the offset
// for a partial answer); -1 when unknown.
[[nodiscard]] qint64 answerTotalBytes(
    const QByteArray &contentRange, const QByteArray &contentLength, qint64 offset, int status);

} // namespace zyn
