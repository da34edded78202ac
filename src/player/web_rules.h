#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace zyn::web {

// Address classes of the browser host. Each test works on the address in lower case.

// A download service's address: one of `downloadFragments`, "video.download.php", or both
// "download.php" and "link=".
[[nodiscard]] bool isDownloadHost(const QString &address, const QStringList &downloadFragments);

// A player page: never a download address; otherwise one of `playerFragments`, "/embed/" or "video.watch".
[[nodiscard]] bool looksLikePlayerPage(
    const QString &address, const QStringList &playerFragments, const QStringList &downloadFragments);

// Authority (user info, lower-case host, non-default port) followed by the path, as compared with the
// block list; empty when the address does not parse or has no host.
[[nodiscard]] QString authorityAndPath(const QString &address);

// True when authority + path starts with an entry of `blockList` (entries compared as written).
[[nodiscard]] bool isBlocked(const QString &address, const QStringList &blockList);

// Last segment of a suggested download path ('/' and '\' both separate), or "video.mp4".
[[nodiscard]] QString suggestedFileName(const QString &suggestedPath);

// A page message: an object is used directly; a text is decoded as JSON, a decoded text once more.
// Anything else, or a third level of wrapping, gives nothing.
[[nodiscard]] std::optional<QJsonObject> decodeWebMessage(const QVariant &message);

// The message's "zyn" value read as text (empty when absent).
[[nodiscard]] QString messageName(const QJsonObject &message);

// "value" of a "htmlFullscreen" message: true, or the text "true".
[[nodiscard]] bool messageFlag(const QJsonObject &message);

} // namespace zyn::web
