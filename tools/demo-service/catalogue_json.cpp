/*
 * Turns catalogue records into JSON objects whose shape varies on purpose: one field may be a
 * number, a text or null, and one key may have two spellings. The variant follows from the
 * record's id or position, so a given record keeps its shape from call to call. movieListJson() is
 * the base that movieFullJson() extends and that person and collection objects reuse. Image
 * addresses are built from catalogue ids, while video pages use the collapse id. Nothing is stored
 * here; each function reads its arguments and returns a new value.
 */
#include "catalogue_json.h"

#include <algorithm>

namespace zyn::demo {

namespace {

std::string join(const std::vector<std::string> &parts, const char *sep = ", ")
{
    std::string out;
    // The separator depends on the text so far, so none is put in front of the first part and an
    // empty list gives an empty text.
    for (const auto &p : parts)
        out += (out.empty() ? "" : sep) + p;
    return out;
}

// The id as a number or, for every third title, as a text.
Json looseId(int id)
{
    // Both arms are wrapped in Json because the conditional operator needs one common type; the
    // same holds for the mixed values below.
    return id % 3 == 0 ? Json(std::to_string(id)) : Json(id);
}

// A truth value in one of the shapes the service uses.
Json looseBool(bool v, int variant)
{
    // Callers add 0 to 3 to the id so that the flags of one title differ in shape. For a series
    // with id 1002, "canceled" is 1 or 0, the finished flag "on" or "off", "lgbt" a real boolean
    // and "adver" "yes" or "no".
    switch (variant % 4) {
    case 0:
        return v;
    case 1:
        return v ? "yes" : "no";
    case 2:
        return v ? 1 : 0;
    default:
        return v ? "on" : "off";
    }
}

Json castList(const std::vector<int> &ids, const Catalogue &c, const Hosts &hosts)
{
    // Starting from an array makes a title without such people give an empty list, not null. Ids
    // with no person behind them are left out.
    Json list = Json::array();
    for (int id : ids) {
        const Person *p = c.person(id);
        if (!p)
            continue;
        Json j;
        j["id"] = id % 2 ? Json(id) : Json(std::to_string(id));
        j["name"] = p->name;
        j["poster"] = id % 10 == 0 ? Json(nullptr) : Json(personPhotoUrl(hosts, id));
        list.push_back(std::move(j));
    }
    return list;
}

Json seasonsMeta(const Title &t, const Hosts &hosts)
{
    Json seasons = Json::array();
    // With the lag flag, three seasons are listed as two, while playerUrlsJson() still gives all
    // three. A single season is kept, so a series never has an empty list here.
    const size_t count = t.seasonsMetaLag && t.seasons.size() > 1 ? t.seasons.size() - 1 : t.seasons.size();
    for (size_t i = 0; i < count; ++i) {
        const Season &s = t.seasons[i];
        Json js;
        js["season"] = t.id % 5 == 0 ? Json(s.number) : Json(std::to_string(s.number));
        Json eps = Json::array();
        for (const Episode &e : s.episodes) {
            Json je;
            je["episode"] = std::to_string(e.number);
            je["snap"] = e.number % 4 == 0
                ? Json(nullptr)
                : Json(hosts.base(Role::MainSite) + "/img/still/" + std::to_string(t.id) + "/"
                    + std::to_string(s.number) + "/" + std::to_string(e.number) + ".png");
            je["title"] = e.title;
            je["descr"] = e.description.empty() ? Json(nullptr) : Json(e.description);
            je["date"] = e.date;
            eps.push_back(std::move(je));
        }
        js["series"] = std::move(eps);
        seasons.push_back(std::move(js));
    }
    return seasons;
}

} // namespace

std::string tenthsText(int tenths)
{
    // 72 becomes "7.2" and 70 becomes "7.0"; the value must not be negative.
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

Json looseRating(int tenths, int variant)
{
    if (tenths <= 0)
        return nullptr;
    // Whole ratings are handled apart so that the division stays exact: 70 gives 7.0 for an odd
    // variant and the integer 7 for an even one. 72 goes on to the next line and gives the text
    // "7.2" or the number 7.2.
    if (tenths % 10 == 0)
        return variant % 2 ? Json(tenths / 10.0) : Json(tenths / 10);
    return variant % 2 ? Json(tenthsText(tenths)) : Json(tenths / 10.0);
}

std::string ZynScore::ratingText() const
{
    // Without votes there is no average, and this check also keeps the division below from
    // dividing by zero.
    if (count <= 0)
        return "";
    // Adding half the count rounds to the nearest tenth: a sum of 22 from 3 votes gives (220 + 1)
    // / 3 = 73, shown as "7.3".
    const long long tenths = (sum * 10 + count / 2) / count;
    return tenthsText(static_cast<int>(tenths));
}

ZynScore initialScore(const Title &t)
{
    ZynScore s;
    // Between 3 and 402 votes, so a starting score always has a rating to show.
    s.count = 3 + t.votesKp % 400;
    const int base = t.ratingTenths > 0 ? t.ratingTenths : 60;
    // The sum is chosen so that the average comes back close to the title's rating, or to 6.0 if
    // it has none. 203 votes at 72 tenths read back as "7.2".
    s.sum = s.count * base / 10;
    return s;
}

std::string posterUrl(const Hosts &hosts, int titleId)
{
    return hosts.base(Role::MainSite) + "/img/poster/" + std::to_string(titleId) + ".png";
}

std::string personPhotoUrl(const Hosts &hosts, int personId)
{
    return hosts.base(Role::MainSite) + "/img/person/" + std::to_string(personId) + ".png";
}

std::string moviePageUrl(const Hosts &hosts, const Title &t)
{
    return hosts.base(Role::VideoHost) + "/embed/movie/" + t.collapseId;
}

std::string episodePageUrl(const Hosts &hosts, const Title &t, int season, int episode)
{
    return hosts.base(Role::VideoHost) + "/embed/serial/" + t.collapseId + "/" + std::to_string(season) + "/"
        + std::to_string(episode);
}

// `index` counts from 1; playerUrlsJson() passes the position in the list plus one.
std::string trailerPageUrl(const Hosts &hosts, const Title &t, int index)
{
    return hosts.base(Role::VideoHost) + "/embed/trailer/" + t.collapseId + "/" + std::to_string(index);
}

Json movieListJson(const Title &t, const Hosts &hosts)
{
    Json j;
    j["id"] = looseId(t.id);
    j["title"] = t.title;
    j["title_en"] = t.id % 8 == 0 ? Json(nullptr) : Json(t.titleEn);
    j["year"] = t.id % 4 == 1 ? Json(t.year) : Json(std::to_string(t.year));
    j["genres"] = join(t.genres);
    j["country"] = join(t.countries);
    if (t.isSeries()) {
        // The number is the season count, and "series" below holds the episode count of the last
        // season, for example "3 сезон" and "8 серия". Both come from the full season list, so
        // seasonsMetaLag does not affect them.
        j["season"] = std::to_string(t.seasons.size()) + " сезон";
        j["series"] = std::to_string(t.seasons.back().episodes.size()) + " серия";
    }
    j["poster"] = t.id % 29 == 0 ? Json(nullptr) : Json(posterUrl(hosts, t.id));
    // An age of 16 is the text "16+" for odd ids and the number 16 for even ones.
    j["age"] = t.id % 2 ? Json(std::to_string(t.age) + "+") : Json(t.age);
    j["overl_rating"] = looseRating(t.ratingTenths, t.id);
    j[t.id % 2 ? "collapse_quality" : "collapseQuality"] = t.quality;
    const char *collapseKey = t.id % 2 ? "collapse_id" : "collapseId";
    if (t.collapseId.empty())
        j[collapseKey] = nullptr;
    else if (t.id % 5 == 0)
        j[collapseKey] = std::stoll(t.collapseId); // a number, read back as its text
    else
        j[collapseKey] = t.collapseId;
    return j;
}

Json movieFullJson(const Title &t, const Catalogue &c, const Hosts &hosts, const ZynScore &score)
{
    // Starting from the list object means that a change to movieListJson() shows up here too.
    Json j = movieListJson(t, hosts);
    j["duration"] = t.id % 3 == 0 ? Json(t.durationMin) : Json(std::to_string(t.durationMin) + " мин.");
    j["zyn_rating"] = score.count > 0 ? Json(score.ratingText()) : Json(nullptr);
    // The same value as "overl_rating", but with the variant shifted by one so that the two differ
    // in form. For id 1002 and 72 tenths, "overl_rating" is the number 7.2 and this is the text
    // "7.2".
    j["kp_rating"] = looseRating(t.ratingTenths, t.id + 1);
    j["imdb_rating"] = tenthsText(t.ratingImdbTenths);
    j["tmdb_rating"] = t.ratingTmdbTenths / 10.0;
    j["zyn_votes"] = std::to_string(score.count);
    j["kinopoisk_votes"] = t.id % 2 ? Json(t.votesKp) : Json(std::to_string(t.votesKp));
    j["imdb_votes"] = std::to_string(t.votesImdb);
    j["tmdb_votes"] = t.votesTmdb;
    j["description"] = t.id % 17 == 0 ? Json(nullptr) : Json(t.description);
    j[t.id % 2 ? "premiere_russia" : "premiereRussia"] = t.premiereRussia;
    // This key depends on the remainder by 3 and the one above on parity, so one record can mix
    // both spellings: 1004 has "premiereRussia" beside "premiere_world".
    j[t.id % 3 ? "premiere_world" : "premiereWorld"] = t.premiereWorld;
    j["actors"] = castList(t.actors, c, hosts);
    j[t.id % 2 ? "actors_dubl" : "actorsDubbing"] = castList(t.actorsDubbing, c, hosts);
    j["directors"] = castList(t.directors, c, hosts);
    j["scenario"] = castList(t.scenario, c, hosts);
    // Null can stand only for an empty list, so no producer is ever lost.
    j["producer"] = t.producer.empty() && t.id % 2 ? Json(nullptr) : castList(t.producer, c, hosts);
    j["operator"] = castList(t.operators, c, hosts);
    j["composer"] = castList(t.composer, c, hosts);
    Json sequels = Json::array();
    for (int id : t.sequels) {
        const Title *s = c.title(id);
        if (!s)
            continue;
        // A short form with fewer fields than movieListJson(), and with a poster for every sequel.
        Json js;
        js["id"] = looseId(s->id);
        js["title"] = s->title;
        js["genres"] = join(s->genres);
        js["overl_rating"] = looseRating(s->ratingTenths, s->id);
        js["poster"] = posterUrl(hosts, s->id);
        sequels.push_back(std::move(js));
    }
    j["sequels"] = std::move(sequels);
    if (t.isSeries()) {
        // Either key may carry the flag; a null under the first key hands over to the second.
        if (t.id % 3 == 0) {
            j["canceled"] = nullptr;
            j["series_canceled"] = looseBool(t.canceled, t.id);
        } else {
            j["canceled"] = looseBool(t.canceled, t.id);
        }
        j[t.id % 2 ? "finished" : "series_finished"] = looseBool(t.finished, t.id + 1);
        j[t.id % 2 ? "next_episode" : "nextEpisode"] = t.nextEpisode.empty() ? Json(nullptr) : Json(t.nextEpisode);
        j["seasons"] = seasonsMeta(t, hosts);
    } else {
        // Films always carry these two plain booleans, and no "seasons" key at all.
        j["canceled"] = false;
        j["finished"] = true;
    }
    j["lgbt"] = looseBool(t.lgbt, t.id + 2);
    j["adver"] = looseBool(t.adver, t.id + 3);
    // Some records carry their torrent list, under one of the alternate keys.
    if (!t.torrents.empty() && t.id % 4 == 2)
        j[t.id % 8 == 2 ? "torrents" : "torrent_urls"] = torrentsJson(t);
    return j;
}

Json personJson(const Person &p, const Catalogue &c, const Hosts &hosts)
{
    Json j;
    j["title"] = p.name;
    j["title_orig"] = p.nameOrig;
    j["poster"] = p.id % 10 == 0 ? Json(nullptr) : Json(personPhotoUrl(hosts, p.id));
    j["description"] = p.description;
    // 175 gives "1.75 м" for even ids. The remainder is not padded, which suits the generated
    // heights of 155 to 198, where it always has two digits.
    j["height"] = p.id % 2 ? Json(p.heightCm)
                           : Json(std::to_string(p.heightCm / 100) + "." + std::to_string(p.heightCm % 100) + " м");
    j["dateofbirth"] = p.birthDate;
    j["placeofbirth"] = p.id % 7 == 0 ? Json(nullptr) : Json(p.birthPlace);
    // Takes the credit list as a pointer to member, so one search serves all seven roles. Each
    // call goes through every title and keeps the catalogue order, and a person without such a
    // credit gets an empty list.
    auto films = [&](std::vector<int> Title::*field) {
        Json list = Json::array();
        for (const Title &t : c.titles) {
            const auto &ids = t.*field;
            if (std::find(ids.begin(), ids.end(), p.id) != ids.end())
                list.push_back(movieListJson(t, hosts));
        }
        return list;
    };
    j["actors"] = films(&Title::actors);
    j["actors_dubl"] = films(&Title::actorsDubbing);
    j["directors"] = films(&Title::directors);
    j["scenario"] = films(&Title::scenario);
    j["operator"] = films(&Title::operators);
    j["producers"] = films(&Title::producer);
    j["composer"] = films(&Title::composer);
    return j;
}

Json collectionsJson(const Catalogue &c, const Hosts &hosts)
{
    Json list = Json::array();
    for (const Collection &col : c.collections) {
        Json j;
        j["id"] = col.id % 2 ? Json(col.id) : Json(std::to_string(col.id));
        j["title"] = col.title;
        j["poster"] = col.hasCover ? Json(hosts.base(Role::MainSite) + "/img/cover/" + std::to_string(col.id) + ".png")
                                   : Json(nullptr);
        list.push_back(std::move(j));
    }
    Json root;
    root["collections"] = std::move(list);
    return root;
}

Json collectionJson(const Collection &col, const Catalogue &c, const Hosts &hosts)
{
    Json items = Json::array();
    for (size_t i = 0; i < col.titles.size(); ++i) {
        if (const Title *t = c.title(col.titles[i]))
            items.push_back(movieListJson(*t, hosts));
        // The extra elements come after the second entry, so good records stand before them and
        // may follow them. A collection with fewer than two titles never gets them.
        if (col.brokenElements && i == 1) {
            // Elements a tolerant reader skips: not an object, and a record that cannot be read.
            items.push_back(42);
            Json bad;
            bad["id"] = 9999999;
            bad["title"] = "Испорченная запись";
            bad["playerUrls"] = "{not json";
            items.push_back(std::move(bad));
        }
    }
    Json root;
    // A reader has to treat the null under "movies" as a sign to look under "items".
    if (col.itemsKey) {
        root["movies"] = nullptr;
        root["items"] = std::move(items);
    } else {
        root["movies"] = std::move(items);
    }
    return root;
}

Json playerUrlsJson(const Title &t, const Hosts &hosts)
{
    Json j;
    const char *voicesKey = t.id % 2 ? "voices" : "voiceActing";
    Json trailers = Json::array();
    for (size_t i = 0; i < t.trailers.size(); ++i) {
        const Trailer &tr = t.trailers[i];
        Json jt;
        jt["name"] = tr.name.empty() && t.id % 4 == 0 ? Json(nullptr) : Json(tr.name);
        // An announced trailer without a page keeps its place with a null address, so the numbers
        // of the others do not shift.
        jt["iframe_url"] = tr.hasPage ? Json(trailerPageUrl(hosts, t, static_cast<int>(i) + 1)) : Json(nullptr);
        jt["season"] = tr.season > 0 ? Json(std::to_string(tr.season)) : Json(nullptr);
        trailers.push_back(std::move(jt));
    }
    if (!t.isSeries()) {
        j["iframe_url"] = moviePageUrl(hosts, t);
        // Films without voices have ids with remainder 1 by 4, so by 8 it is 1 or 5: the first
        // gives null and the second an empty list.
        j[voicesKey] = t.voices.empty() && t.id % 8 == 1 ? Json(nullptr) : Json(t.voices);
        j["trailers"] = std::move(trailers);
        // An empty list marks a film, and returning here means `trailers` is moved from only once.
        j["seasons"] = Json::array();
        return j;
    }
    j["iframe_url"] = t.id % 2 ? Json(nullptr) : Json(moviePageUrl(hosts, t)); // ignored when seasons exist
    j[voicesKey] = t.voices;
    j["trailers"] = std::move(trailers);
    Json seasons = Json::array();
    for (const Season &s : t.seasons) {
        Json js;
        js["season"] = std::to_string(s.number);
        Json eps = Json::array();
        for (const Episode &e : s.episodes) {
            Json je;
            je["episode"] = t.id % 5 == 0 ? Json(e.number) : Json(std::to_string(e.number));
            je["iframe_poster"] = hosts.base(Role::MainSite) + "/img/still/" + std::to_string(t.id) + "/"
                + std::to_string(s.number) + "/" + std::to_string(e.number) + ".png";
            je["name"] = e.title;
            je["iframe_url"] = e.hasPage ? Json(episodePageUrl(hosts, t, s.number, e.number)) : Json(nullptr);
            // The key changes from one episode to the next within a season, so it must be looked
            // up for each episode. The voices themselves are the same throughout the series.
            je[(t.id + e.number) % 2 ? "voices" : "voiceActing"] = t.voices;
            je["release_world"] = e.date;
            je["release_ru"] = e.number % 3 == 0 ? Json(nullptr) : Json(e.date);
            eps.push_back(std::move(je));
        }
        js["episodes"] = std::move(eps);
        seasons.push_back(std::move(js));
    }
    j["seasons"] = std::move(seasons);
    return j;
}

Json torrentsJson(const Title &t)
{
    Json list = Json::array();
    for (size_t i = 0; i < t.torrents.size(); ++i) {
        const Torrent &tr = t.torrents[i];
        // Decided for each torrent, not for the whole list: for id 1001 the second entry (1002 % 3
        // = 0) is capitalised and the others are not.
        const bool upper = (t.id + static_cast<int>(i)) % 3 == 0; // some lists use capitalised keys
        const std::string magnet = "magnet:?xt=urn:btih:" + tr.hash + "&dn=" + std::to_string(t.id);
        Json j;
        if (upper) {
            // The lower-case key stays present as null, so finding "link" is not enough; its value
            // has to be checked before turning to "Link".
            j["link"] = nullptr;
            j["Link"] = magnet;
        } else {
            j["link"] = magnet;
        }
        j[upper ? "Name" : "name"] = tr.name;
        j[upper ? "Format" : "format"] = tr.format;
        j[upper ? "Video" : "video"] = tr.video;
        j[upper ? "Audio" : "audio"] = tr.audio;
        j[upper ? "Size" : "size"] = tr.size;
        j[upper ? "Parser" : "parser"] = i == 0 ? Json("rutracker") : Json(nullptr);
        list.push_back(std::move(j));
    }
    return list;
}

Json commentJson(const Comment &cm, int index)
{
    Json j;
    j["date"] = cm.date;
    // `index` does nothing but choose the key: odd positions use "author" and even ones "autor".
    if (index % 2)
        j["author"] = cm.author;
    else
        j["autor"] = cm.author;
    j["text"] = cm.text;
    return j;
}

Json notificationJson(const Title &t, const Hosts &hosts)
{
    Json j;
    j["id"] = looseId(t.id);
    j["title"] = t.title;
    j["genres"] = join(t.genres);
    // Odd ids go through looseRating() with an odd variant, so 72 is the text "7.2" but 70 the
    // number 7.0. Even ids use another key and give text for any rating above zero.
    if (t.id % 2)
        j["overl_rating"] = looseRating(t.ratingTenths, t.id);
    else
        j["rating"] = t.ratingTenths > 0 ? Json(tenthsText(t.ratingTenths)) : Json(nullptr);
    j["poster"] = posterUrl(hosts, t.id);
    return j;
}

} // namespace zyn::demo
