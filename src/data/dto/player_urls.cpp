#include "data/dto/player_urls.h"

namespace zyn {

using namespace json;

namespace {
// "voices", with "voiceActing" as the older name; a value that is not a list gives none.
QStringList voicesOf(const Json &json)
{
    return textList(_pick(json, {"voices", "voiceActing"}));
}
} // namespace

PlayerTrailer PlayerTrailer::fromJson(const Json &json)
{
    PlayerTrailer t;
    t.name = _str(field(json, "name"));
    t.iframeUrl = _str(field(json, "iframe_url"));
    t.season = _str(field(json, "season"));
    return t;
}

Json PlayerTrailer::toJson() const
{
    Json j = Json::object();
    j["name"] = text(name);
    j["iframe_url"] = text(iframeUrl);
    j["season"] = text(season);
    return j;
}

PlayerEpisode PlayerEpisode::fromJson(const Json &json)
{
    PlayerEpisode e;
    // The episode number is a text and falls back to "?", so an episode that came without one is
    // kept and still has a label.
    e.episode = _strOr(field(json, "episode"), QStringLiteral("?"));
    e.iframePoster = _str(field(json, "iframe_poster"));
    e.name = _str(field(json, "name"));
    e.iframeUrl = _str(field(json, "iframe_url"));
    e.voices = voicesOf(json);
    e.releaseWorld = _str(field(json, "release_world"));
    e.releaseRu = _str(field(json, "release_ru"));
    return e;
}

Json PlayerEpisode::toJson() const
{
    Json j = Json::object();
    // Texts with a default are written directly as strings; the ones that may be null go through
    // text().
    j["episode"] = episode.toStdString();
    j["iframe_poster"] = text(iframePoster);
    j["name"] = text(name);
    j["iframe_url"] = text(iframeUrl);
    // Written as "voices" even when the list was read from "voiceActing".
    j["voices"] = textArray(voices);
    j["release_world"] = text(releaseWorld);
    j["release_ru"] = text(releaseRu);
    return j;
}

PlayerSeason PlayerSeason::fromJson(const Json &json)
{
    PlayerSeason s;
    s.season = _strOr(field(json, "season"), QStringLiteral("?"));
    s.episodes = listField<PlayerEpisode>(field(json, "episodes"));
    return s;
}

Json PlayerSeason::toJson() const
{
    Json j = Json::object();
    j["season"] = season.toStdString();
    j["episodes"] = array(episodes);
    return j;
}

MoviePlayerUrls MoviePlayerUrls::fromJson(const Json &json)
{
    MoviePlayerUrls p;
    p.iframeUrl = _str(field(json, "iframe_url"));
    p.voices = voicesOf(json);
    p.trailers = listField<PlayerTrailer>(field(json, "trailers"));
    p.seasons = listField<PlayerSeason>(field(json, "seasons"));
    return p;
}

Json MoviePlayerUrls::toJson() const
{
    Json j = Json::object();
    j["iframe_url"] = text(iframeUrl);
    j["voices"] = textArray(voices);
    j["trailers"] = array(trailers);
    j["seasons"] = array(seasons);
    return j;
}

QString MoviePlayerUrls::toJsonString() const
{
    return dumpText(toJson());
}

std::optional<MoviePlayerUrls> MoviePlayerUrls::fromJsonString(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const auto decoded = parse(text);
    if (!decoded)
        return std::nullopt;
    // _map turns a top level that is not an object into {}, so the text [1] gives a record with
    // default fields, while text that does not parse has already returned none above.
    return fromJson(_map(*decoded));
}

TorrentUrl TorrentUrl::fromJson(const Json &json)
{
    TorrentUrl t;
    // Each key is tried in lower case and then capitalised. toJson writes lower case only, so a
    // link read from "Link" is stored as "link" and is found at the first try next time.
    t.link = _strOr(_pick(json, {"link", "Link"}), QStringLiteral("???"));
    t.name = _str(_pick(json, {"name", "Name"}));
    t.format = _str(_pick(json, {"format", "Format"}));
    t.video = _str(_pick(json, {"video", "Video"}));
    t.audio = _str(_pick(json, {"audio", "Audio"}));
    t.size = _str(_pick(json, {"size", "Size"}));
    t.parser = _str(_pick(json, {"parser", "Parser"}));
    return t;
}

Json TorrentUrl::toJson() const
{
    Json j = Json::object();
    j["link"] = link.toStdString();
    j["name"] = text(name);
    j["format"] = text(format);
    j["video"] = text(video);
    j["audio"] = text(audio);
    j["size"] = text(size);
    j["parser"] = text(parser);
    return j;
}

bool samePartLabel(const QString &a, const QString &b)
{
    const QString ta = a.trimmed();
    const QString tb = b.trimmed();
    bool okA = false;
    bool okB = false;
    const qlonglong na = ta.toLongLong(&okA);
    const qlonglong nb = tb.toLongLong(&okB);
    if (okA && okB)
        return na == nb;
    return ta == tb;
}

} // namespace zyn
