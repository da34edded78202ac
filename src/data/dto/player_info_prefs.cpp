// Kept apart from player_info.cpp so that the pure address rules build without the preference
// store (the fuzzers compile them alone).
#include "data/dto/player_info.h"

#include "data/prefs/preferences.h"

namespace zyn {

std::optional<TvServer> PlayerInfo::getPreferredTvServer(const Preferences &prefs) const
{
    return getPreferredTvServer(prefs.preferredTvServerId());
}

} // namespace zyn
