// Arbitrary bytes as a page's message text go through the decoding rule of the browser host. None
// may crash or hang. Whatever object comes out is the same object again from its own JSON text, from
// that text wrapped once more as a JSON string, and from the object form the web channel hands over;
// one more wrapping is ignored. A stream report read from it holds a known state, a load number
// from 0 and a short one-line detail.

#include "fuzz_check.h"
#include "player/web_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

#include <cstdint>
#include <optional>

using namespace zyn;
using zyn::fuzz::check;

namespace {

// The text as a JSON string literal, as a page's JSON.stringify of a text gives it.
QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

std::optional<QJsonObject> decode(const QString &text)
{
    return web::decodeWebMessage(QVariant(text));
}

// The same members, whatever the order: Qt 6.4 orders keys outside the BMP differently when it
// parses text and when it builds from a map, and QJsonObject's == compares in that order.
bool same(const std::optional<QJsonObject> &a, const std::optional<QJsonObject> &b)
{
    return a.has_value() == b.has_value() && (!a || a->toVariantMap() == b->toVariantMap());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const auto decoded = decode(text);
    if (decoded) {
        (void)web::messageName(*decoded);
        (void)web::messageFlag(*decoded);
        if (const auto report = web::streamReport(*decoded)) {
            check(report->state == u"playing" || report->state == u"stalled" || report->state == u"failed",
                "a known stream state");
            check(report->load >= 0, "a load number from 0");
            check(report->detail.size() <= 200 && !report->detail.contains(u'\n') && !report->detail.contains(u'\r'),
                "a short one-line detail");
        }
        const QString once = QString::fromUtf8(QJsonDocument(*decoded).toJson(QJsonDocument::Compact));
        check(same(decode(once), decoded), "object from its own text");
        const QString twice = jsonString(once);
        check(same(decode(twice), decoded), "object from its text as a JSON string");
        check(!decode(jsonString(twice)), "a third wrapping is ignored");
        check(same(web::decodeWebMessage(QVariant(decoded->toVariantMap())), decoded), "object form");
    }

    // The input wrapped once more: understood only when the input itself was an object's text.
    const auto wrapped = decode(jsonString(text));
    if (decoded && text.trimmed().startsWith(u'{'))
        check(same(wrapped, decoded), "wrapped object text");
    else
        check(!wrapped, "wrapped text that needs two decodings");
    return 0;
}
