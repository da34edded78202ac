/*
 * Turns a channel's address template into the address to play, and tells whether a finished
 * address still has gaps. The server and tokens are filled in first, then the result is cut back
 * to its play directory and a jump target, the live playlist or a time-shifted one is appended.
 * Missing values are not reported while filling: they become empty parts, which the separate check
 * recognises by their slashes.
 */
#include "player/tv_url_utils.h"

#include "data/dto/account_records.h"
#include "data/dto/player_info.h"

#include <QDateTime>

namespace zyn {

namespace {

const QString kLive = QStringLiteral("video.m3u8");
const QString kFromMoment = QStringLiteral("video.m3u8?utc=");

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

bool hasEmptyHost(const QString &a)
{
    // "http://" or "https://" followed by "/" or the end of the text.
    for (qsizetype i = a.indexOf(u"http"); i >= 0; i = a.indexOf(u"http", i + 1)) {
        qsizetype j = i + 4;
        if (j < a.size() && a[j] == u's')
            ++j;
        if (QStringView(a).sliced(j).startsWith(u"://")) {
            j += 3;
            if (j == a.size() || a[j] == u'/')
                return true;
        }
    }
    return false;
}

bool hasEmptyTokenPart(const QString &a)
{
    // "/play/<digits>/<user token>/<tv token>/": an empty token leaves "//" right after the number
    // (user token) or after the part that follows it (TV token).
    for (qsizetype i = a.indexOf(u"/play/"); i >= 0; i = a.indexOf(u"/play/", i + 1)) {
        qsizetype j = i + 6;
        const qsizetype digitsStart = j;
        while (j < a.size() && a[j] >= u'0' && a[j] <= u'9')
            ++j;
        // No number here, so this is not the token layout; a later "/play/" may still be.
        if (j == digitsStart)
            continue;
        const QStringView rest = QStringView(a).sliced(j);
        if (rest.startsWith(u"//"))
            return true;
        if (rest.startsWith(u'/')) {
            // For "/play/12/abc//video.m3u8" the rest is "/abc//video.m3u8"; the next slash is at
            // 4 and starts "//", so the TV token is empty.
            const qsizetype nextSlash = rest.indexOf(u'/', 1);
            if (nextSlash > 0 && rest.sliced(nextSlash).startsWith(u"//"))
                return true;
        }
    }
    return false;
}

} // namespace

qint64 systemUnixSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString tvPlayDirectory(const QString &address)
{
    // The first "video.m3u8" (any case) from which no line break follows to the end.
    for (qsizetype i = address.indexOf(kLive, 0, Qt::CaseInsensitive); i >= 0;
         i = address.indexOf(kLive, i + 1, Qt::CaseInsensitive)) {
        bool lineBreak = false;
        for (qsizetype j = i + kLive.size(); j < address.size() && !lineBreak; ++j)
            lineBreak = isLineBreak(address[j]);
        if (!lineBreak)
            return address.left(i);
    }
    // No playlist name to cut at, so the whole address serves as the directory; the slash lets a
    // file name be appended directly.
    return address.endsWith(u'/') ? address : address + u'/';
}

QString _resolvePlaylist(const QString &address, const QString &jumpto, int offsetSeconds, const UnixClock &clock)
{
    const QString directory = tvPlayDirectory(address);
    const QString target = jumpto.trimmed();
    if (!target.isEmpty()) {
        if (target.startsWith(u"http://") || target.startsWith(u"https://"))
            return target;
        // The directory normally brings its own slash, so one leading slash of the target is
        // dropped to avoid "//".
        return directory + (target.startsWith(u'/') ? target.mid(1) : target);
    }
    if (offsetSeconds >= 0)
        return directory + kLive;
    const qint64 now = clock ? clock() : systemUnixSeconds();
    // The offset is negative here: a clock at 1000 with an offset of -60 gives
    // "video.m3u8?utc=940".
    return directory + kFromMoment + QString::number(now + qint64(offsetSeconds));
}

QString formatTvStreamUrl(const QString &jumpto, const PlayerInfo *playerInfo, const TvStreamSettings &settings,
    const QString &urlTemplate, const UserDto *user, int offsetSeconds, const UnixClock &clock)
{
    QString server;
    if (playerInfo) {
        if (const auto chosen = playerInfo->getPreferredTvServer(settings.preferredTvServerId))
            server = chosen->domain;
    }
    // The TV token prefers the account record, the user token the stored preference.
    QString tvToken;
    // Tests for null, not empty: an empty token in the account record still wins over the stored
    // one.
    if (user && !user->tvToken.isNull())
        tvToken = user->tvToken;
    else
        tvToken = settings.tvToken;
    QString userToken;
    if (!settings.userKey.isNull())
        userToken = settings.userKey;
    else if (user)
        userToken = user->userKey;

    QString address = urlTemplate.trimmed();
    address.replace(QStringLiteral("{server}"), server);
    address.replace(QStringLiteral("{user_token}"), userToken.trimmed());
    address.replace(QStringLiteral("{tv_token}"), tvToken.trimmed());
    address = _resolvePlaylist(address, jumpto, offsetSeconds, clock);
    if (address.startsWith(u"http://"))
        address.replace(0, 7, QStringLiteral("https://"));
    return address;
}

bool tvUrlHasUnresolvedPlaceholders(const QString &address)
{
    // {start} is not filled when formatting; it disappears if it stood in the tail cut off after
    // "video.m3u8", and is reported if it remains.
    return address.contains(u"{server}") || address.contains(u"{tv_token}") || address.contains(u"{user_token}")
        || address.contains(u"{start}") || hasEmptyHost(address) || hasEmptyTokenPart(address);
}

} // namespace zyn
