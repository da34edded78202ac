#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zyn::demo {

// A small deterministic generator (splitmix64): the same seed gives the same catalogue on every
// machine, unlike the standard distributions, whose results differ between libraries.
class Rng
{
public:
    explicit Rng(uint64_t seed)
        : m_state(seed)
    { }
    uint64_t next();
    int range(int lo, int hi); // inclusive
    bool chance(int percent);
    template<typename T> const T &pick(const std::vector<T> &v)
    {
        return v[static_cast<size_t>(range(0, static_cast<int>(v.size()) - 1))];
    }

private:
    uint64_t m_state;
};

// Catalogue sections as the "Category" header names them (index 0 is "all").
inline const std::vector<std::string> &categoryNames()
{
    static const std::vector<std::string> names
        = {"all", "movies", "series", "toons", "anime", "documentary", "show", "adult"};
    return names;
}

struct Episode
{
    int number = 0;
    std::string title;
    std::string description;
    std::string date; // air date, "YYYY-MM-DD"
    bool hasPage = true;
};

struct Season
{
    int number = 0;
    std::vector<Episode> episodes;
};

struct Trailer
{
    std::string name; // may be empty
    bool hasPage = true;
    int season = 0; // 0: not tied to a season
};

struct Torrent
{
    std::string name, format, video, audio, size;
    std::string hash;
};

struct Comment
{
    std::string date, author, text;
};

struct Title
{
    int id = 0;
    int category = 1; // index into categoryNames(), never 0
    std::string title, titleEn;
    int year = 2000;
    std::vector<std::string> genres, countries;
    int age = 12; // 18 marks an age-restricted title
    int durationMin = 90;
    int ratingTenths = 70; // 0: no rating
    int ratingImdbTenths = 70, ratingTmdbTenths = 70;
    int votesKp = 0, votesImdb = 0, votesTmdb = 0;
    std::string quality;
    std::string collapseId; // empty: the title has no player links
    bool playerLinksMissing = false; // collapse id known, but the player-links service has nothing
    bool torrentsMissing = false; // the torrent host answers 404
    bool funDubbing = false; // only amateur voices: hidden by "original_audio"
    std::string description, premiereRussia, premiereWorld;
    std::vector<int> actors, actorsDubbing, directors, scenario, producer, operators, composer;
    std::vector<int> sequels;
    bool canceled = false, finished = false, lgbt = false, adver = false;
    std::string nextEpisode;
    std::vector<std::string> voices; // of a film page, or of every episode of a series
    std::vector<Season> seasons; // series only; what the player has
    bool seasonsMetaLag = false; // the title's own season list lacks the last season
    std::vector<Trailer> trailers;
    std::vector<Torrent> torrents;
    std::vector<Comment> comments;
    int baseName = 0; // titles with the same base name are sequels of each other

    [[nodiscard]] bool isSeries() const { return !seasons.empty(); }
};

struct Person
{
    int id = 0;
    std::string name, nameOrig, birthDate, birthPlace, description;
    int heightCm = 175;
};

struct Collection
{
    int id = 0;
    std::string title;
    bool hasCover = true;
    bool itemsKey = false; // answers under "items" with "movies": null
    bool brokenElements = false; // carries elements a reader must skip
    std::vector<int> titles;
};

struct ChannelCategory
{
    int id = 0;
    std::string name;
};

struct Channel
{
    int id = 0;
    int category = 0;
    std::string name;
    std::string urlTemplate; // with {server}, {user_token}, {tv_token}
    std::optional<std::string> online; // "true", "append", "false" or absent
    std::optional<std::string> tvgId; // id at the secondary guide service
    bool timeshift = false;
    int apiGuideDepth = 0; // programmes the API guide gives before and after now (0: none)
    int timeFormat = 0; // 0 local "YYYY-MM-DD HH:MM:SS", 1 ISO with offset, 2 UTC "Z"
    bool guideGap = false; // the secondary guide has no programme at the present moment
};

struct Catalogue
{
    uint64_t seed = 0;
    std::vector<Title> titles; // newest first (the order of the catalogue lists)
    std::vector<Person> people;
    std::vector<Collection> collections;
    std::vector<ChannelCategory> channelCategories;
    std::vector<Channel> channels;

    [[nodiscard]] const Title *title(int id) const;
    [[nodiscard]] const Title *titleByCollapseId(const std::string &collapseId) const;
    [[nodiscard]] const Person *person(int id) const;
    [[nodiscard]] const Channel *channel(int id) const;
};

// Builds the whole sample catalogue from `seed`, with `titleCount` titles (320 normally; more for
// benchmarks that page through thousands).
[[nodiscard]] Catalogue generateCatalogue(uint64_t seed, int titleCount = 320);

// Adds the TV channel categories and channels (tv_data.cpp).
void addChannels(Catalogue &c);

// The 15 genre and 70 country names that the client's filter dialog sends.
const std::vector<std::string> &genreNames();
const std::vector<std::string> &countryNames();

} // namespace zyn::demo
