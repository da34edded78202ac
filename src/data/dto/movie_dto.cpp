/*
 * Builds catalogue titles, with their seasons, sequels and pages, from loosely typed JSON and
 * writes them back. MovieDto::fromJson is the centre: it fills nested records through listField
 * and castList, and MoviesPage::fromJson runs it for each item. Where a field has alternative
 * names, fromJson tries first the one that toJson writes, so written titles read back the same
 * way. The list helpers at the end reuse these readers and writers for lists stored as text.
 */
#include "data/dto/movie_dto.h"

namespace zyn {

using namespace json;

MovieEpisode MovieEpisode::fromJson(const Json &json)
{
    MovieEpisode e;
    e.episode = _strOr(field(json, "episode"), QStringLiteral("?"));
    e.snap = _str(field(json, "snap"));
    e.title = _str(field(json, "title"));
    e.descr = _str(field(json, "descr"));
    e.date = _str(field(json, "date"));
    return e;
}

Json MovieEpisode::toJson() const
{
    Json j = Json::object();
    j["episode"] = episode.toStdString();
    j["snap"] = text(snap);
    j["title"] = text(title);
    j["descr"] = text(descr);
    j["date"] = text(date);
    return j;
}

MovieSeason MovieSeason::fromJson(const Json &json)
{
    MovieSeason s;
    s.season = _strOr(field(json, "season"), QStringLiteral("?"));
    // An element that is not an object is read as an empty object, not dropped: [{"episode":1}, 5]
    // gives two episodes, "1" and "?".
    s.series = listField<MovieEpisode>(field(json, "series"));
    return s;
}

Json MovieSeason::toJson() const
{
    Json j = Json::object();
    j["season"] = season.toStdString();
    j["series"] = array(series);
    return j;
}

SequelDto SequelDto::fromJson(const Json &json)
{
    SequelDto s;
    // The identifier is a number here but a text in MovieDto: "42" gives 42, while a text such as
    // "a1" gives 0.
    s.id = _intOr(field(json, "id"));
    s.title = _strOr(field(json, "title"));
    s.genres = _strOr(field(json, "genres"));
    s.rating = _strOr(field(json, "overl_rating"));
    s.poster = _strOr(field(json, "poster"));
    return s;
}

Json SequelDto::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["title"] = title.toStdString();
    j["genres"] = genres.toStdString();
    j["overl_rating"] = rating.toStdString();
    j["poster"] = poster.toStdString();
    return j;
}

MovieDto SequelDto::mapToMovieDto() const
{
    // fromId supplies defaults for everything the sequel lacks, so it runs before the copies
    // below; id 42 becomes "42". A sequel read without a rating hands on an empty text, where
    // MovieDto::fromJson would leave null.
    MovieDto m = MovieDto::fromId(QString::number(id));
    m.title = title;
    m.genres = genres;
    m.poster = poster;
    m.rating = rating;
    return m;
}

MovieDto MovieDto::fromJson(const Json &json)
{
    MovieDto m;
    m.id = _strOr(field(json, "id"));
    m.title = _strOr(field(json, "title"));
    m.titleEnglish = _str(field(json, "title_en"));
    m.year = _str(field(json, "year"));
    m.genres = _strOr(field(json, "genres"));
    m.country = _str(field(json, "country"));
    m.season = _str(field(json, "season"));
    m.series = _str(field(json, "series"));
    m.poster = _str(field(json, "poster"));
    m.age = _str(field(json, "age"));
    m.duration = _str(field(json, "duration"));
    // Ratings and votes stay texts, which keeps the form sent: 7 gives "7", 7.0 gives "7.0", and
    // an absent one is null instead of 0.
    m.rating = _str(field(json, "overl_rating"));
    m.ratingZyn = _str(field(json, "zyn_rating"));
    m.ratingKinopoisk = _str(field(json, "kp_rating"));
    m.ratingImdb = _str(field(json, "imdb_rating"));
    m.ratingTmdb = _str(field(json, "tmdb_rating"));
    m.collapseQuality = _str(_pick(json, {"collapse_quality", "collapseQuality"}));
    m.collapseId = _str(_pick(json, {"collapse_id", "collapseId"}));
    m.votesZyn = _str(field(json, "zyn_votes"));
    m.votesKinopoisk = _str(field(json, "kinopoisk_votes"));
    m.votesImdb = _str(field(json, "imdb_votes"));
    m.votesTmdb = _str(field(json, "tmdb_votes"));
    m.description = _strOr(field(json, "description"));
    m.premiereRussia = _strOr(_pick(json, {"premiere_russia", "premiereRussia"}));
    m.premiereWorld = _strOr(_pick(json, {"premiere_world", "premiereWorld"}));
    m.actors = castList(field(json, "actors"));
    m.actorsDubbing = castList(_pick(json, {"actors_dubl", "actorsDubbing"}));
    m.directors = castList(field(json, "directors"));
    m.scenario = castList(field(json, "scenario"));
    m.producer = castList(field(json, "producer"));
    m.operator_ = castList(field(json, "operator"));
    m.composer = castList(field(json, "composer"));
    m.sequels = listField<SequelDto>(field(json, "sequels"));
    // _pick chooses before _bool converts, and an explicit false counts as present: canceled false
    // with series_canceled true gives false.
    m.canceled = _bool(_pick(json, {"canceled", "series_canceled"}));
    m.finished = _bool(_pick(json, {"finished", "series_finished"}));
    m.nextEpisode = _strOr(_pick(json, {"next_episode", "nextEpisode"}));
    m.lgbt = _bool(field(json, "lgbt"));
    m.adver = _bool(field(json, "adver"));
    m.seasons = listField<MovieSeason>(field(json, "seasons"));
    m.watchedTimestamp = _intOr(field(json, "watchedTimestamp"));

    // The service nests an object; the database keeps the same object as JSON text.
    const Json &urls = field(json, "playerUrls");
    if (urls.is_string()) {
        // get_ref reads the text in place, without a copy. An empty text is not JSON and takes the
        // throwing path below, as does nesting deeper than kMaxDepth.
        const auto decoded = parse(urls.get_ref<const std::string &>());
        if (!decoded)
            throw ReadError("MovieDto: \"playerUrls\" is not valid JSON");
        // _map may return a reference into decoded, so the reading happens while decoded is in
        // scope. The text "null" arrives here as an empty object, whereas a plain JSON null skips
        // both branches and leaves playerUrls unset.
        m.playerUrls = MoviePlayerUrls::fromJson(_map(*decoded));
    } else if (!urls.is_null()) {
        m.playerUrls = MoviePlayerUrls::fromJson(_map(urls));
    }

    // The first name that is not null wins even with an empty list: torrent_urls [] hides a filled
    // torrents.
    m.torrentUrls = listField<TorrentUrl>(_pick(json, {"torrent_urls", "torrents", "torrentUrls"}));
    return m;
}

MovieDto MovieDto::fromId(const QString &id)
{
    MovieDto m;
    m.id = id.isNull() ? QStringLiteral("") : id;
    return m;
}

Json MovieDto::toJson() const
{
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["title"] = title.toStdString();
    // text keeps a null as JSON null; toStdString would turn it into "", which fromJson then reads
    // as present but empty.
    j["title_en"] = text(titleEnglish);
    j["year"] = text(year);
    j["genres"] = genres.toStdString();
    j["country"] = text(country);
    j["season"] = text(season);
    j["series"] = text(series);
    j["poster"] = text(poster);
    j["age"] = text(age);
    j["duration"] = text(duration);
    j["overl_rating"] = text(rating);
    j["zyn_rating"] = text(ratingZyn);
    j["kp_rating"] = text(ratingKinopoisk);
    j["imdb_rating"] = text(ratingImdb);
    j["tmdb_rating"] = text(ratingTmdb);
    j["collapse_quality"] = text(collapseQuality);
    j["collapse_id"] = text(collapseId);
    j["zyn_votes"] = text(votesZyn);
    j["kinopoisk_votes"] = text(votesKinopoisk);
    j["imdb_votes"] = text(votesImdb);
    j["tmdb_votes"] = text(votesTmdb);
    j["description"] = description.toStdString();
    j["premiere_russia"] = premiereRussia.toStdString();
    j["premiere_world"] = premiereWorld.toStdString();
    j["actors"] = array(actors);
    j["actors_dubl"] = array(actorsDubbing);
    j["directors"] = array(directors);
    j["scenario"] = array(scenario);
    j["producer"] = array(producer);
    j["operator"] = array(operator_);
    j["composer"] = array(composer);
    j["sequels"] = array(sequels);
    j["canceled"] = canceled;
    j["series_canceled"] = canceled;
    j["finished"] = finished;
    j["series_finished"] = finished;
    j["next_episode"] = nextEpisode.toStdString();
    j["lgbt"] = lgbt;
    j["adver"] = adver;
    j["seasons"] = array(seasons);
    return j;
}

MovieDto MovieDto::copyWith(const Changes &changes) const
{
    MovieDto m = *this;
    // The whole optional is assigned, so links can be replaced but not removed through Changes.
    if (changes.playerUrls)
        m.playerUrls = changes.playerUrls;
    // An empty list that is set counts as a change and clears the torrents.
    if (changes.torrentUrls)
        m.torrentUrls = *changes.torrentUrls;
    if (changes.watchedTimestamp)
        m.watchedTimestamp = *changes.watchedTimestamp;
    // The test is isNull, not isEmpty: an empty text overwrites the old rating. The votes follow
    // the same rule.
    if (!changes.ratingZyn.isNull())
        m.ratingZyn = changes.ratingZyn;
    if (!changes.votesZyn.isNull())
        m.votesZyn = changes.votesZyn;
    return m;
}

MoviesPage MoviesPage::fromJson(const Json &json)
{
    MoviesPage p;
    p.nextPage = _str(field(json, "next_page"));
    p.items = listField<MovieDto>(field(json, "items"));
    return p;
}

Json MoviesPage::toJson() const
{
    Json j = Json::object();
    j["next_page"] = text(nextPage);
    // Each title goes through MovieDto::toJson, so a page written and read back has lost its
    // player links, torrents and watched times.
    j["items"] = array(items);
    return j;
}

namespace {

// isEmpty covers null as well as empty text and spares the parse. Valid JSON that is not a list,
// such as {}, also ends as an empty list, in listField.
template<class T> QList<T> decodeList(const QString &text)
{
    if (text.isEmpty())
        return {};
    const auto decoded = parse(text);
    if (!decoded)
        return {};
    return listField<T>(*decoded);
}

// An empty list gives "[]" rather than an empty text; decodeList turns both back into an empty
// list.
template<class T> QString encodeList(const QList<T> &list)
{
    return dumpText(array(list));
}

} // namespace

QList<CastBaseDto> decodeCastList(const QString &text)
{
    return decodeList<CastBaseDto>(text);
}
QList<SequelDto> decodeSequelList(const QString &text)
{
    return decodeList<SequelDto>(text);
}
QList<MovieSeason> decodeSeasonList(const QString &text)
{
    return decodeList<MovieSeason>(text);
}
QString encodeCastList(const QList<CastBaseDto> &list)
{
    return encodeList(list);
}
QString encodeSequelList(const QList<SequelDto> &list)
{
    return encodeList(list);
}
QString encodeSeasonList(const QList<MovieSeason> &list)
{
    return encodeList(list);
}

} // namespace zyn
