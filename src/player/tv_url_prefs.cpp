// Kept apart from tv_url_utils.cpp so that the pure address rules build without the preference
// store (the fuzzers compile them alone).
#include "data/prefs/preferences.h"
#include "player/tv_url_utils.h"

namespace zyn {

TvStreamSettings TvStreamSettings::fromPreferences(const Preferences &prefs)
{
    return {.preferredTvServerId = prefs.preferredTvServerId(), .tvToken = prefs.tvToken(), .userKey = prefs.userKey()};
}

QString formatTvStreamUrl(const QString &jumpto, const PlayerInfo *playerInfo, const Preferences &prefs,
    const QString &urlTemplate, const UserDto *user, int offsetSeconds, const UnixClock &clock)
{
    return formatTvStreamUrl(
        jumpto, playerInfo, TvStreamSettings::fromPreferences(prefs), urlTemplate, user, offsetSeconds, clock);
}

} // namespace zyn
