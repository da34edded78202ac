/*
 * Parses the head of an HTTP answer line by line and works out byte positions and sizes from its
 * range and length fields. Feeding a status line resets what earlier heads left, so after a chain
 * of redirects the struct describes the last head alone. The free functions take the collected raw
 * values and return -1 for what they cannot read.
 */
#include "data/downloads/http_answer_head.h"

#include <QList>

#include <QtNumeric>

namespace zyn {

HttpAnswerHead::Line HttpAnswerHead::feed(QByteArrayView raw)
{
    const QByteArrayView line = raw.trimmed();
    // The fields are kept at the end of a head, so the caller can still read them after this
    // result.
    if (line.isEmpty())
        return Line::end;
    if (line.startsWith("HTTP/")) {
        // "HTTP/1.1 404 Not Found", "HTTP/2 200"
        const QByteArray text = line.toByteArray();
        const qsizetype codeAt = text.indexOf(' ');
        const qsizetype reasonAt = codeAt < 0 ? -1 : text.indexOf(' ', codeAt + 1);
        // For "HTTP/2 200" the first space is at 6 and there is no second, so mid takes the rest:
        // status 200, empty reason. Text that is not a number gives 0.
        status = codeAt < 0 ? 0 : text.mid(codeAt + 1, reasonAt < 0 ? -1 : reasonAt - codeAt - 1).toInt();
        reason = reasonAt < 0 ? QByteArray() : text.mid(reasonAt + 1).trimmed();
        // Without this, the length or location of a redirect would be taken for that of the answer
        // after it.
        contentRange.clear();
        contentLength.clear();
        redirects = false;
        return Line::statusLine;
    }
    const qsizetype colon = line.indexOf(':');
    // A line with no name before a colon changes nothing but still counts as a field.
    if (colon <= 0)
        return Line::field;
    // Field names are case-insensitive in HTTP, so they are compared in lower case.
    const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
    const QByteArrayView value = line.sliced(colon + 1).trimmed();
    if (name == "content-range")
        contentRange = value.toByteArray();
    else if (name == "content-length")
        contentLength = value.toByteArray();
    else if (name == "location" && !value.isEmpty())
        redirects = true;
    return Line::field;
}

qint64 contentRangeStart(const QByteArray &contentRange)
{
    QByteArray v = contentRange.trimmed();
    if (!v.startsWith("bytes "))
        return -1;
    v = v.mid(6).trimmed();
    const qsizetype dash = v.indexOf('-');
    if (dash <= 0)
        return -1;
    bool ok = false;
    const qint64 start = v.left(dash).toLongLong(&ok);
    return ok && start >= 0 ? start : -1;
}

qint64 contentRangeTotal(const QByteArray &contentRange)
{
    const qsizetype slash = contentRange.lastIndexOf('/');
    if (slash < 0)
        return -1;
    bool ok = false;
    const qint64 total = contentRange.mid(slash + 1).trimmed().toLongLong(&ok);
    return ok && total >= 0 ? total : -1;
}

qint64 answerTotalBytes(const QByteArray &contentRange, const QByteArray &contentLength, qint64 offset, int status)
{
    if (!contentRange.isEmpty()) {
        const QList<QByteArray> parts = contentRange.split('/');
        if (parts.size() == 2) {
            bool ok = false;
            const qint64 total = parts[1].trimmed().toLongLong(&ok);
            // A total of zero is not accepted here; the length then decides.
            if (ok && total > 0)
                return total;
        }
    }
    bool ok = false;
    qint64 length = contentLength.trimmed().toLongLong(&ok);
    if (!ok || length < 0)
        length = -1;
    // A 206 length covers only the remainder: offset 100 and length 900 make 1000. With other
    // statuses the length already is the whole size.
    if (length > 0 && status == 206) {
        // A length that cannot lie beyond the offset names no size at all.
        qint64 total = 0;
        return offset >= 0 && !qAddOverflow(offset, length, &total) ? total : -1;
    }
    return length;
}

} // namespace zyn
