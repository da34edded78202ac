#include "data/percent_encoding.h"

#include <QByteArray>
#include <QUrl>

namespace zyn {

namespace {

QByteArray keptMarks(KeptMarks marks)
{
    return marks == KeptMarks::JavaScript ? QByteArrayLiteral("!*'()") : QByteArray();
}

} // namespace

QString encodeUriComponent(const QString &text, KeptMarks marks)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(keptMarks(marks)));
}

QString pathSegment(const QString &identifier)
{
    return encodeUriComponent(identifier);
}

QString encodeFormValue(const QString &text, KeptMarks marks)
{
    // The space is kept through the encoding and only then turned into "+": a "+" in the text has
    // already become "%2B" by then.
    QByteArray encoded = text.toUtf8().toPercentEncoding(keptMarks(marks) + ' ');
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

QString decodeUriComponent(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QString decodeFormValue(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

} // namespace zyn
