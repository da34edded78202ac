#include "player/web_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#include <algorithm>

namespace zyn::web {

namespace {

bool containsAny(const QString &lower, const QStringList &fragments)
{
    for (const QString &f : fragments) {
        // An empty fragment would match everything; a configuration slip must not turn every page into one class.
        if (!f.isEmpty() && lower.contains(f.toLower()))
            return true;
    }
    return false;
}

int defaultPort(const QString &scheme)
{
    if (scheme == u"http" || scheme == u"ws")
        return 80;
    if (scheme == u"https" || scheme == u"wss")
        return 443;
    if (scheme == u"ftp")
        return 21;
    return -1;
}

// One JSON value of any kind. QJsonDocument reads only arrays and objects at the top, so the text
// is read as the single element of an array. Its parser bounds the nesting: a page's deeply nested
// message is refused instead of exhausting the stack.
std::optional<QJsonValue> parseJsonValue(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson('[' + text.toUtf8() + ']', &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

} // namespace

bool isDownloadHost(const QString &address, const QStringList &downloadFragments)
{
    const QString a = address.toLower();
    return containsAny(a, downloadFragments) || a.contains(u"video.download.php")
        || (a.contains(u"download.php") && a.contains(u"link="));
}

bool looksLikePlayerPage(
    const QString &address, const QStringList &playerFragments, const QStringList &downloadFragments)
{
    if (isDownloadHost(address, downloadFragments))
        return false;
    const QString a = address.toLower();
    return containsAny(a, playerFragments) || a.contains(u"/embed/") || a.contains(u"video.watch");
}

QString authorityAndPath(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    QString authority;
    const QString userInfo = url.userInfo(QUrl::FullyEncoded);
    if (!userInfo.isEmpty())
        authority = userInfo + u'@';
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.contains(u':'))
        host = u'[' + host + u']';
    authority += host;
    const int port = url.port();
    if (port != -1 && port != defaultPort(url.scheme().toLower()))
        authority += u':' + QString::number(port);
    return authority + url.path(QUrl::FullyEncoded);
}

bool isBlocked(const QString &address, const QStringList &blockList)
{
    if (blockList.isEmpty())
        return false;
    const QString target = authorityAndPath(address);
    if (target.isEmpty())
        return false;
    for (const QString &entry : blockList) {
        if (!entry.isEmpty() && target.startsWith(entry))
            return true;
    }
    return false;
}

QString suggestedFileName(const QString &suggestedPath)
{
    const qsizetype cut = std::max(suggestedPath.lastIndexOf(u'/'), suggestedPath.lastIndexOf(u'\\'));
    const QString last = suggestedPath.mid(cut + 1);
    return last.isEmpty() ? QStringLiteral("video.mp4") : last;
}

std::optional<QJsonObject> decodeWebMessage(const QVariant &message)
{
    if (message.typeId() == QMetaType::QVariantMap)
        return QJsonObject::fromVariantMap(message.toMap());
    if (message.typeId() == QMetaType::QJsonObject)
        return message.toJsonObject();
    if (message.typeId() != QMetaType::QString)
        return std::nullopt;
    QString text = message.toString().trimmed();
    for (int level = 0; level < 2; ++level) {
        if (text.isEmpty())
            return std::nullopt;
        const auto value = parseJsonValue(text);
        if (!value)
            return std::nullopt;
        if (value->isObject())
            return value->toObject();
        if (!value->isString())
            return std::nullopt;
        text = value->toString().trimmed();
    }
    return std::nullopt;
}

QString messageName(const QJsonObject &message)
{
    const QJsonValue v = message.value(u"zyn");
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return QString::number(v.toDouble());
    return {};
}

bool messageFlag(const QJsonObject &message)
{
    const QJsonValue v = message.value(u"value");
    return v.isBool() ? v.toBool() : (v.isString() && v.toString() == u"true");
}

} // namespace zyn::web
