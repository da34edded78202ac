#pragma once

// The records the application state holds, under the names the frame uses.

#include "data/dto/account_records.h"
#include "data/dto/movie_dto.h"
#include "data/dto/player_info.h"

namespace zyn {

using UserRecord = UserDto;
using PlayerInfoRecord = PlayerInfo;
using TitleRecord = MovieDto;

} // namespace zyn
