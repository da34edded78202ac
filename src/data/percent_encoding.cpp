#include "data/percent_encoding.h"

#include <QByteArray>
#include <QStringDecoder>

namespace zyn {

namespace {

QByteArray keptMarks(KeptMarks marks)
{
    return marks == KeptMarks::JavaScript ? QByteArrayLiteral("!*'()") : QByteArray();
}

// The decoded bytes as text, all of it: QString::fromUtf8 (and so QUrl::fromPercentEncoding) drops
// a leading byte order mark, which here is a character of the value like any other.
QString fromUtf8Whole(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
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
    return fromUtf8Whole(QByteArray::fromPercentEncoding(text.toUtf8()));
}

QString decodeFormValue(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('+', ' ');
    return fromUtf8Whole(QByteArray::fromPercentEncoding(bytes));
}

} // namespace zyn
