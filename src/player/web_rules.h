#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace zyn::web {

// Address classes of the browser host. Each test works on the address in lower case.

// A download service's address: one of `downloadFragments`, "video.download.php", or both
// "download.php" and "link=".
[[nodiscard]] bool isDownloadHost(const QString &address, const QStringList &downloadFragments);

// A player page: never a download address; otherwise an http(s) address whose host is one of
// `playerHosts` or a subdomain of one ("a.player.example" for "player.example"; an IP address only
// exactly, an entry with a port only on that port) and whose path begins with one of
// kPlayerPathPrefixes. Nothing else in the address counts: "/embed/" in the query, or deeper in the
// path on another host, makes no player page.
[[nodiscard]] bool looksLikePlayerPage(
    const QString &address, const QStringList &playerHosts, const QStringList &downloadFragments);

// The paths that player pages of the video hosts begin with.
inline const QStringList kPlayerPathPrefixes = {QStringLiteral("/embed/"), QStringLiteral("/video.watch")};

// What the block list is compared with: the host (lower case, without a trailing dot), a port that is
// not the scheme's default, and the path with percent-escapes decoded, repeated slashes merged and dot
// segments resolved. User information plays no part: "x@host" is the host. Empty when the address
// does not parse or has no host.
[[nodiscard]] QString authorityAndPath(const QString &address);

// True when authority + path starts with an entry of `blockList` (entries compared as written, after
// the same path decoding and without user information). With a non-empty list, an http(s) address
// that does not parse or has no host counts as blocked; one without a host of another scheme
// ("about:blank", "data:") is never blocked.
[[nodiscard]] bool isBlocked(const QString &address, const QStringList &blockList);

// The host (lower case, without a trailing dot) and port of an address, the port always written
// ("example.org:443"); empty when it does not parse or has no host. Two addresses name one site when
// these are equal.
[[nodiscard]] QString hostAndPort(const QString &address);

// Whether a page may take the host's views to this address, as a navigation of any frame or as a
// pop-up: http, https, "about:blank" (also an empty address, which opens as it), "about:srcdoc",
// blob: and data: (the host's own pages are data: documents). Every other scheme would end in the
// desktop's handler for it, which no page may start.
[[nodiscard]] bool isPageAddressAllowed(const QUrl &address);

// Whether two addresses name one document: equal once their fragments are dropped. A page's own
// address as it reports it and the address the view shows compare this way.
[[nodiscard]] bool sameDocument(const QString &a, const QString &b);

// Last segment of a suggested download path ('/' and '\' both separate), or "video.mp4".
[[nodiscard]] QString suggestedFileName(const QString &suggestedPath);

// A page message: an object is used directly; a text is decoded as JSON, a decoded text once more.
// Anything else, or a third level of wrapping, gives nothing.
[[nodiscard]] std::optional<QJsonObject> decodeWebMessage(const QVariant &message);

// The message's "zyn" value read as text (empty when absent).
[[nodiscard]] QString messageName(const QJsonObject &message);

// "value" of a "htmlFullscreen" message: true, or the text "true".
[[nodiscard]] bool messageFlag(const QJsonObject &message);

// What the stream page says of its stream ("stream" messages).
struct StreamReport
{
    QString state; // "playing", "stalled" or "failed"
    int load = 0; // the page load it comes from
    QString detail; // for the log: up to 200 characters, no line breaks
};

// A "stream" message read strictly: "state" one of the three texts, "load" a whole number from 0
// to 2^31 - 1, "detail" a text or absent. Anything else gives nothing.
[[nodiscard]] std::optional<StreamReport> streamReport(const QJsonObject &message);

} // namespace zyn::web
