#pragma once

#include "catalogue.h"
#include "catalogue_json.h"
#include "hosts.h"

#include <cstdint>
#include <string>

namespace zyn::demo {

// Channel records of "channels/...": the list form and the form with the programme guide, built
// around `nowSec` (Unix seconds).
[[nodiscard]] Json channelCategoriesJson(const Catalogue &c);
[[nodiscard]] Json channelJson(const Channel &ch, const Hosts &hosts, int64_t nowSec, bool withGuide);

// The secondary guide document for a "tvg-id" ({"programs": [...]}), or null when unknown.
[[nodiscard]] Json secondaryGuideJson(const Catalogue &c, const std::string &tvgId, int64_t nowSec);

// HLS: segment s (a running number) covers [s·D, (s+1)·D) of Unix time, D = segmentMs, and plays
// the looped segment s mod count.
struct HlsClock
{
    int segmentMs = 2000;
    int segmentCount = 10;
    int window = 5;
};

// A sliding media playlist whose newest segment is the one that ends at or before `positionMs`
// (capped at the live edge `nowMs`).
[[nodiscard]] std::string mediaPlaylist(const HlsClock &clock, int64_t positionMs, int64_t nowMs);
// The multivariant playlist that starts time-shifted playback: it names the media playlist with
// the moment the playback began, so that playlist can slide from `utc` as time passes.
[[nodiscard]] std::string timeshiftMasterPlaylist(int64_t utcSec, int64_t startedSec);

} // namespace zyn::demo
