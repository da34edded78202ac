#include "player/web_rules.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#include <algorithm>
#include <cmath>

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

// A path as the server will see it: percent-escapes decoded (so "%62locked" and "a%20b" match
// their plain entries), repeated slashes merged and "." and ".." segments resolved.
QString comparablePath(const QString &encodedPath)
{
    const QString decoded = QUrl::fromPercentEncoding(encodedPath.toUtf8());
    QStringList kept;
    const QStringList segments = decoded.split(u'/');
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &segment = segments.at(i);
        const bool last = i == segments.size() - 1;
        if (segment == u"." || (segment.isEmpty() && !last))
            continue;
        if (segment == u"..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept << segment;
    }
    if (decoded.isEmpty())
        return {};
    return u'/' + kept.join(u'/');
}

// A block-list entry in the form addresses are compared in: its path decoded the same way and any
// user information dropped (it plays no part on either side).
QString comparableEntry(const QString &entry)
{
    const qsizetype slash = entry.indexOf(u'/');
    QString authority = slash < 0 ? entry : entry.left(slash);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0)
        authority = authority.mid(at + 1);
    if (slash < 0)
        return authority;
    return authority + comparablePath(entry.mid(slash));
}

// The host of a parsed address in lower case; "blocked.example." names the same host as
// "blocked.example". Empty when the address is not valid or has no host.
QString comparableHost(const QUrl &url)
{
    if (!url.isValid())
        return {};
    QString host = url.host(QUrl::FullyEncoded).toLower();
    while (host.endsWith(u'.'))
        host.chop(1);
    return host;
}

// An address the browser would fetch from a host: http or https, whatever follows.
bool isWebAddress(const QString &address)
{
    const QString a = address.trimmed().toLower();
    return a.startsWith(u"http:") || a.startsWith(u"https:");
}

// Whether `host` (lower case) on `port` is the player host `entry` ("name" or "name:port") or a
// subdomain of it. An IP address names one machine: it matches only exactly.
bool isPlayerHost(const QString &host, int port, const QString &entry)
{
    QString name = entry.trimmed().toLower();
    int entryPort = -1;
    const qsizetype colon = name.lastIndexOf(u':');
    if (colon > 0 && !name.contains(u']') && name.count(u':') == 1) {
        bool ok = false;
        entryPort = name.mid(colon + 1).toInt(&ok);
        if (!ok)
            return false;
        name.truncate(colon);
    }
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    while (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty() || (entryPort != -1 && entryPort != port))
        return false;
    if (host == name)
        return true;
    const bool ipEntry = !QHostAddress(name).isNull();
    return !ipEntry && host.endsWith(u'.' + name);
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

bool looksLikePlayerPage(const QString &address, const QStringList &playerHosts, const QStringList &downloadFragments)
{
    if (isDownloadHost(address, downloadFragments) || !isWebAddress(address))
        return false;
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString host = comparableHost(url);
    if (host.isEmpty())
        return false;
    const int port = url.port(defaultPort(url.scheme().toLower()));
    const bool onPlayerHost = std::any_of(
        playerHosts.begin(), playerHosts.end(), [&](const QString &entry) { return isPlayerHost(host, port, entry); });
    if (!onPlayerHost)
        return false;
    const QString path = comparablePath(url.path(QUrl::FullyEncoded)).toLower();
    return std::any_of(kPlayerPathPrefixes.begin(), kPlayerPathPrefixes.end(),
        [&](const QString &prefix) { return path.startsWith(prefix); });
}

QString hostAndPort(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString host = comparableHost(url);
    if (host.isEmpty())
        return {};
    return host + u':' + QString::number(url.port(defaultPort(url.scheme().toLower())));
}

bool isPageAddressAllowed(const QUrl &address)
{
    if (address.isEmpty())
        return true;
    const QString scheme = address.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"blob" || scheme == u"data")
        return true;
    if (scheme != u"about")
        return false;
    const QString page = address.path().toLower();
    return page == u"blank" || page == u"srcdoc";
}

QString authorityAndPath(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    QString host = comparableHost(url);
    if (host.isEmpty())
        return {};
    if (host.contains(u':'))
        host = u'[' + host + u']';
    const int port = url.port();
    if (port != -1 && port != defaultPort(url.scheme().toLower()))
        host += u':' + QString::number(port);
    return host + comparablePath(url.path(QUrl::FullyEncoded));
}

bool isBlocked(const QString &address, const QStringList &blockList)
{
    if (blockList.isEmpty())
        return false;
    const QString target = authorityAndPath(address);
    if (target.isEmpty())
        return isWebAddress(address);
    for (const QString &entry : blockList) {
        const QString key = comparableEntry(entry);
        if (!key.isEmpty() && target.startsWith(key))
            return true;
    }
    return false;
}

bool sameDocument(const QString &a, const QString &b)
{
    const QUrl left(a.trimmed());
    const QUrl right(b.trimmed());
    return left.isValid() && right.isValid() && !left.isEmpty()
        && left.adjusted(QUrl::RemoveFragment) == right.adjusted(QUrl::RemoveFragment);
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

std::optional<StreamReport> streamReport(const QJsonObject &message)
{
    if (messageName(message) != u"stream")
        return std::nullopt;
    const QJsonValue state = message.value(u"state");
    const QJsonValue load = message.value(u"load");
    const QJsonValue detail = message.value(u"detail");
    if (!state.isString() || !load.isDouble() || !(detail.isUndefined() || detail.isString()))
        return std::nullopt;
    const QString name = state.toString();
    if (name != u"playing" && name != u"stalled" && name != u"failed")
        return std::nullopt;
    const double number = load.toDouble();
    if (!(number >= 0 && number <= 2147483647.0) || number != std::floor(number))
        return std::nullopt;
    StreamReport report;
    report.state = name;
    report.load = int(number);
    QString text = detail.toString().left(200);
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    report.detail = text;
    return report;
}

} // namespace zyn::web
