// Arbitrary bytes as the head lines of a download's HTTP answers (interim answers and redirects
// included), and as Content-Range and Content-Length values: the reader keeps only the last
// answer's fields, and the sizes it derives are never below -1 and never overflow.

#include "data/downloads/http_answer_head.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstring>

#include <QList>

using namespace zyn;
using zyn::fuzz::check;

namespace {

void checkSizes(const QByteArray &range, const QByteArray &length, qint64 offset, int status)
{
    check(contentRangeStart(range) >= -1, "range start");
    check(contentRangeTotal(range) >= -1, "range total");
    const qint64 total = answerTotalBytes(range, length, offset, status);
    check(total >= -1, "total bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    // The first eight bytes choose the offset already on disk; the rest are the answer's lines.
    qint64 offset = 0;
    std::memcpy(&offset, data, sizeof offset);
    offset = offset < 0 ? -(offset + 1) : offset;
    const QByteArray text(reinterpret_cast<const char *>(data) + 8, qsizetype(size - 8));

    HttpAnswerHead head;
    for (const QByteArray &line : text.split('\n')) {
        const HttpAnswerHead::Line kind = head.feed(line);
        if (kind == HttpAnswerHead::Line::statusLine)
            check(head.contentRange.isEmpty() && head.contentLength.isEmpty() && !head.redirects,
                "a status line starts a new answer");
        if (kind == HttpAnswerHead::Line::end)
            checkSizes(head.contentRange, head.contentLength, offset, head.status);
    }
    checkSizes(head.contentRange, head.contentLength, offset, head.status);
    // The raw input as either header value too: values reach the parsers trimmed but otherwise as sent.
    checkSizes(text, text, offset, 206);
    return 0;
}
