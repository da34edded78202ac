#pragma once

// How a channel's address template becomes a playable HLS address.

#include <QString>

#include <functional>

namespace zyn {

class Preferences;
struct PlayerInfo;
struct UserDto;

// Now as whole Unix seconds. Injected so that time-shift addresses can be checked exactly.
using UnixClock = std::function<qint64()>;
[[nodiscard]] qint64 systemUnixSeconds();

// The stored settings a stream address needs, read at the moment of use.
struct TvStreamSettings
{
    int preferredTvServerId = -1; // -1 when not chosen
    QString tvToken; // stored "tvToken"; null when not stored
    QString userKey; // stored "userKey2"; null when not stored

    [[nodiscard]] static TvStreamSettings fromPreferences(const Preferences &prefs);
};

// Fills the template's {server}, {user_token} and {tv_token}, resolves the jump target (or the
// live edge, or `offsetSeconds` into the past) in the play directory and upgrades "http://".
// `playerInfo` and `user` may be null. A missing server or token leaves an empty part that
// tvUrlHasUnresolvedPlaceholders reports.
[[nodiscard]] QString formatTvStreamUrl(const QString &jumpto, const PlayerInfo *playerInfo, const Preferences &prefs,
    const QString &urlTemplate, const UserDto *user, int offsetSeconds = 0, const UnixClock &clock = {});
[[nodiscard]] QString formatTvStreamUrl(const QString &jumpto, const PlayerInfo *playerInfo,
    const TvStreamSettings &settings, const QString &urlTemplate, const UserDto *user, int offsetSeconds = 0,
    const UnixClock &clock = {});

// The address to play in the directory of `address`: the jump target when there is one, else the
// live playlist for an offset of 0 or more, else the playlist from now + offsetSeconds.
// An empty `clock` reads the system clock.
[[nodiscard]] QString _resolvePlaylist(
    const QString &address, const QString &jumpto, int offsetSeconds, const UnixClock &clock = {});

// The address up to (not including) its "video.m3u8..." tail, or the address with a "/" added.
[[nodiscard]] QString tvPlayDirectory(const QString &address);

// True when the address cannot be played: a placeholder left, an empty host, or an empty user or TV
// token part after "/play/<number>/".
[[nodiscard]] bool tvUrlHasUnresolvedPlaceholders(const QString &address);

} // namespace zyn
