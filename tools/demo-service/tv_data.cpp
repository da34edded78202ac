/*
 * Builds a fixed catalogue of fifteen channels and renders it as JSON records, programme guides
 * and HLS playlists. addChannels fills the catalogue, and the JSON functions read it back. Guide
 * entries are computed from the time passed in, so calls within the same slot agree without any
 * stored schedule. The playlist functions likewise derive their text from their arguments alone.
 * Value types and optional keys vary by channel id, so a reader of the JSON meets several
 * spellings of the same field.
 */
#include "tv_data.h"

#include <algorithm>
#include <ctime>

namespace zyn::demo {

namespace {

// addChannels indexes this list with 0 to 14, so it must keep at least fifteen names.
const std::vector<std::string> kChannelNames = {"Первый демо", "Демо 24", "Кино Плюс", "Новости 360", "Мир",
    "Спорт Арена", "Детский", "Наука", "Музыка", "Путешествия", "История", "Комедия ТВ", "Футбол", "Природа", "Ретро"};

const std::vector<std::string> kProgrammes = {"Утренние новости", "Документальный цикл «Земля»", "Художественный фильм",
    "Спортивный обзор", "Ток-шоу «Вечер»", "Мультфильмы", "Прогноз погоды", "Сериал «Тихая гавань»", "Музыкальный час",
    "Итоги дня", "Кулинарная студия", "Путешествие по северу"};

// A moment as the guides write it: local time without zone, local time with its offset, or UTC.
std::string timeText(int64_t sec, int format)
{
    const std::time_t t = static_cast<std::time_t>(sec);
    std::tm tm {};
    char buf[64];
    // Format 2 is UTC and 0 is local time without a zone; other values fall through to local time
    // with its offset.
    if (format == 2) {
        gmtime_r(&t, &tm);
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
        return buf;
    }
    localtime_r(&t, &tm);
    if (format == 0) {
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        return buf;
    }
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    // tm_gmtoff is seconds east of UTC. The sign is written separately, so the hours and minutes
    // use the absolute value: -12600 gives "-03:30".
    const long off = tm.tm_gmtoff;
    char zone[32];
    std::snprintf(
        zone, sizeof zone, "%c%02ld:%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600, (std::labs(off) % 3600) / 60);
    return std::string(buf) + zone;
}

Json programme(const Channel &ch, int64_t start, int64_t stop, int64_t slot, const std::string &jumpto)
{
    Json p;
    // The title depends only on channel id and slot number, so a slot keeps its title between
    // requests. With twelve titles, id 101 in slot 20 gives 121 % 12 = 1. The sum must not be
    // negative, because it becomes an index.
    p["title"] = kProgrammes[static_cast<size_t>((ch.id + slot) % static_cast<int64_t>(kProgrammes.size()))];
    p["start"] = timeText(start, ch.timeFormat);
    p["stop"] = timeText(stop, ch.timeFormat);
    if (!jumpto.empty())
        p["jumpto"] = jumpto;
    return p;
}

// Spells a boolean in one of four JSON forms chosen by variant % 4; variant must not be negative.
// Id 102 with false gives 102 % 4 = 2, hence "no".
Json looseFlag(bool v, int variant)
{
    static const Json yes[] = {true, "1", "yes", 1};
    static const Json no[] = {false, "0", "no", 0};
    return v ? yes[variant % 4] : no[variant % 4];
}

} // namespace

void addChannels(Catalogue &c)
{
    // The categories are assigned but the channels below are appended, so a second call on the
    // same catalogue would duplicate every channel.
    c.channelCategories = {{1, "Общие"}, {2, "Новости и познавательные"}, {3, "Спорт и кино"}};
    static const int depths[] = {0, 2, 10, 4};
    for (int i = 0; i < 15; ++i) {
        Channel ch;
        ch.id = 101 + i;
        ch.category = i / 5 + 1;
        ch.name = kChannelNames[static_cast<size_t>(i)];
        // The braces are placeholders kept as literal text; channelJson passes the template on
        // unfilled.
        const std::string play = "/play/" + std::to_string(ch.id) + "/{user_token}/{tv_token}/";
        switch (i % 3) {
        case 0:
            ch.urlTemplate = "http://{server}" + play + "video.m3u8";
            break;
        case 1:
            ch.urlTemplate = "https://{server}" + play + "video.m3u8?token=demo";
            break;
        default:
            ch.urlTemplate = "https://{server}" + play;
        }
        // Channel 13 (id 114) gets no value at all, so channelJson omits its "online" key.
        if (i == 3 || i == 8)
            ch.online = "false";
        else if (i != 13)
            ch.online = i % 4 == 1 ? "append" : "true";
        // Index 5 gets an id made of spaces, and the others outside multiples of 3 stay unset.
        if (i % 3 == 0)
            ch.tvgId = "ch" + std::to_string(ch.id);
        else if (i == 5)
            ch.tvgId = "   ";
        ch.timeshift = i % 2 == 0;
        // Indexes 0, 4, 8 and 12 get depth 0, which channelJson renders as a guide without
        // programmes.
        ch.apiGuideDepth = depths[i % 4];
        ch.timeFormat = i % 3;
        ch.guideGap = i == 6;
        c.channels.push_back(ch);
    }
}

Json channelCategoriesJson(const Catalogue &c)
{
    Json list = Json::array();
    // Category 2 has its id written as a string, the others as numbers.
    for (const auto &cat : c.channelCategories)
        list.push_back(Json {{"id", cat.id == 2 ? Json("2") : Json(cat.id)}, {"name", cat.name}});
    return list;
}

Json channelJson(const Channel &ch, const Hosts &hosts, int64_t nowSec, bool withGuide)
{
    Json j;
    j["id"] = ch.id % 2 ? Json(ch.id) : Json(std::to_string(ch.id));
    j["name"] = ch.name;
    j["logo"] = hosts.base(Role::MainSite) + "/img/logo/" + std::to_string(ch.id) + ".png";
    j["url"] = ch.urlTemplate;
    if (ch.online)
        j["online"] = *ch.online;
    // An unset id appears as null for odd channels and as a missing key for even ones.
    if (ch.tvgId)
        j["tvg-id"] = *ch.tvgId;
    else if (ch.id % 2)
        j["tvg-id"] = nullptr;
    j["timeshift"] = looseFlag(ch.timeshift, ch.id);
    if (!withGuide)
        return j;
    if (ch.apiGuideDepth == 0) {
        j["past"] = ch.id % 2 ? Json("") : Json(nullptr);
        j["current"] = nullptr;
        j["future"] = Json::array();
        return j;
    }
    constexpr int64_t slotLen = 1800;
    // Slots are half hours counted from the Unix epoch. For nowSec 10000 slot0 is 5, so the
    // current programme runs from 9000 to 10800; depth 2 adds slots 3 and 4 before it and 6 and 7
    // after it.
    const int64_t slot0 = nowSec / slotLen;
    Json past = Json::array(), future = Json::array();
    for (int k = -ch.apiGuideDepth; k < 0; ++k) {
        const int64_t start = (slot0 + k) * slotLen;
        const std::string jump = (ch.id % 2 ? "/video.m3u8?utc=" : "video.m3u8?utc=") + std::to_string(start);
        past.push_back(programme(ch, start, start + slotLen, slot0 + k, jump));
    }
    for (int k = 1; k <= ch.apiGuideDepth; ++k)
        future.push_back(programme(ch, (slot0 + k) * slotLen, (slot0 + k + 1) * slotLen, slot0 + k, ""));
    j["past"] = std::move(past);
    j["current"] = programme(ch, slot0 * slotLen, (slot0 + 1) * slotLen, slot0, "video.m3u8");
    j["future"] = std::move(future);
    return j;
}

Json secondaryGuideJson(const Catalogue &c, const std::string &tvgId, int64_t nowSec)
{
    const Channel *found = nullptr;
    // The loop runs to the end, so if two channels share an id the last one wins.
    for (const auto &ch : c.channels)
        if (ch.tvgId && *ch.tvgId == tvgId)
            found = &ch;
    if (!found)
        return nullptr;
    const Channel &ch = *found;
    constexpr int64_t slotLen = 3600;
    const int64_t slot0 = nowSec / slotLen;
    Json programs = Json::array();
    // 80 hours back (some beyond the 72 hours of time shift) and 8 ahead.
    for (int64_t k = -80; k <= 8; ++k) {
        // Leaves a hole at the current hour, giving 88 programmes instead of 89.
        if (ch.guideGap && k == 0)
            continue;
        Json p = programme(ch, (slot0 + k) * slotLen, (slot0 + k + 1) * slotLen, slot0 + k, "");
        p["channel"] = tvgId;
        programs.push_back(std::move(p));
    }
    if (ch.id % 2 == 0)
        std::reverse(programs.begin(), programs.end()); // a reader must sort by start
    else {
        // Odd channels end with two entries a reader has to skip: a bare string, and an object
        // whose times are not dates.
        programs.push_back("not a programme");
        programs.push_back(Json {{"title", "Без времени"}, {"start", "завтра"}, {"stop", ""}});
    }
    return Json {{"channel", tvgId}, {"programs", std::move(programs)}};
}

std::string mediaPlaylist(const HlsClock &clock, int64_t positionMs, int64_t nowMs)
{
    const int64_t d = clock.segmentMs;
    const int64_t n = clock.segmentCount;
    const int64_t live = nowMs / d - 1; // the newest complete segment
    // The list may reach two segments past the one holding positionMs, but not past the live edge.
    // With 2000 ms segments and both times at 41000, live is 19 and 22 is capped to 19; a window
    // of 5 then starts at 15.
    const int64_t last = std::min(positionMs / d + 2, live);
    const int64_t first = last - clock.window + 1;
    // Counts the loop restarts that have already slid out of the window. With ten segments, first
    // = 15 gives 1 and first = 20 still gives 1, because the tag for 20 is in the list; at 21 it
    // becomes 2.
    const int64_t discontinuities = first / n - (first % n == 0 ? 1 : 0);
    char dur[32];
    std::snprintf(dur, sizeof dur, "%.3f", static_cast<double>(d) / 1000.0);
    std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string((d + 999) / 1000)
        + "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first)
        + "\n#EXT-X-DISCONTINUITY-SEQUENCE:" + std::to_string(discontinuities) + "\n";
    for (int64_t s = first; s <= last; ++s) {
        // The loop starts again at every multiple of the segment count: its timestamps restart.
        if (s % n == 0)
            out += "#EXT-X-DISCONTINUITY\n";
        // s * d is the segment's start in Unix milliseconds; whole seconds go through gmtime_r and
        // the remainder is printed as the fraction.
        const std::time_t t = static_cast<std::time_t>(s * d / 1000);
        std::tm tm {};
        gmtime_r(&t, &tm);
        char when[40];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tm);
        char millis[8];
        std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(s * d % 1000));
        out += std::string("#EXT-X-PROGRAM-DATE-TIME:") + when + millis + "Z\n";
        out += std::string("#EXTINF:") + dur + ",\nseg/" + std::to_string(s) + ".ts\n";
    }
    return out;
}

std::string timeshiftMasterPlaylist(int64_t utcSec, int64_t startedSec)
{
    // Both moments travel in the query of a relative URI, so nothing about the playback is stored
    // here.
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-STREAM-INF:BANDWIDTH=600000,RESOLUTION=320x180\nvideo.m3u8?utc="
        + std::to_string(utcSec) + "&started=" + std::to_string(startedSec) + "\n";
}

} // namespace zyn::demo
