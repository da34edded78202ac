/*
 * Converts subscriptions, bookmarks, searches, watched episodes and playlist entries between their
 * structs and flat JSON objects. A database row first becomes such an object, so fromDb and
 * fromJson share one set of reading rules. Reading and writing must stay paired: a text read with
 * _strOr is never null and goes out through toStdString, while one read with _str may be null and
 * goes out through text as JSON null. Changing one side alone would blur absent and empty.
 */
#include "data/dto/library_records.h"

namespace zyn {

using namespace json;

NotificationDto NotificationDto::fromJson(const Json &json)
{
    NotificationDto n;
    n.id = _strOr(field(json, "id"));
    n.title = _strOr(field(json, "title"));
    n.genres = _strOr(field(json, "genres"));
    // _pick skips only absent and null keys, so an empty overl_rating still wins: with
    // overl_rating "" and rating "7.1" the next step leaves the rating null.
    n.rating = _str(_pick(json, {"overl_rating", "rating"}));
    if (n.rating.isEmpty())
        n.rating = QString();
    n.poster = _str(field(json, "poster"));
    return n;
}

NotificationDto NotificationDto::fromDb(const DbRow &row)
{
    return fromJson(fromRow(row));
}

Json NotificationDto::toJson() const
{
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["title"] = title.toStdString();
    j["genres"] = genres.toStdString();
    j["rating"] = text(rating);
    j["poster"] = text(poster);
    return j;
}

FavoriteDto FavoriteDto::fromJson(const Json &json)
{
    FavoriteDto f;
    f.id = _strOr(field(json, "id"));
    f.title = _strOr(field(json, "title"));
    f.genres = _strOr(field(json, "genres"));
    // The key order is the reverse of NotificationDto: rating 7.1 with overl_rating 8.0 gives
    // "7.1" here and "8.0" there.
    f.rating = _str(_pick(json, {"rating", "overl_rating"}));
    f.poster = _str(field(json, "poster"));
    // A missing or unreadable listId gives 0, which is none of the three lists.
    f.listId = _intOr(field(json, "listId"));
    f.timestamp = _intOr(field(json, "timestamp"));
    return f;
}

FavoriteDto FavoriteDto::fromDb(const DbRow &row)
{
    return fromJson(fromRow(row));
}

Json FavoriteDto::toJson() const
{
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["title"] = title.toStdString();
    j["genres"] = genres.toStdString();
    j["rating"] = text(rating);
    j["poster"] = text(poster);
    j["listId"] = listId;
    j["timestamp"] = timestamp;
    return j;
}

HistoryDto HistoryDto::fromJson(const Json &json)
{
    HistoryDto h;
    // _int keeps a missing id apart from a real 0; toJson relies on that to decide whether to
    // write the key.
    h.id = _int(field(json, "id"));
    h.query = _strOr(field(json, "query"));
    return h;
}

HistoryDto HistoryDto::fromDb(const DbRow &row)
{
    return fromJson(fromRow(row));
}

Json HistoryDto::toJson() const
{
    Json j = Json::object();
    if (id)
        j["id"] = *id;
    j["query"] = query.toStdString();
    return j;
}

WatchedPart WatchedPart::fromJson(const Json &json)
{
    WatchedPart w;
    w.id = _int(field(json, "id"));
    w.movieId = _strOr(field(json, "movieId"));
    // An absent season or episode becomes an empty text here, where PlaylistItem keeps null.
    w.season = _strOr(field(json, "season"));
    w.episode = _strOr(field(json, "episode"));
    return w;
}

WatchedPart WatchedPart::fromDb(const DbRow &row)
{
    return fromJson(fromRow(row));
}

Json WatchedPart::toJson() const
{
    Json j = Json::object();
    if (id)
        j["id"] = *id;
    j["movieId"] = movieId.toStdString();
    j["season"] = season.toStdString();
    j["episode"] = episode.toStdString();
    return j;
}

PlaylistItem PlaylistItem::fromJson(const Json &json)
{
    PlaylistItem p;
    p.id = _int(field(json, "id"));
    p.movieId = _strOr(field(json, "movieId"));
    p.url = _strOr(field(json, "url"));
    p.season = _str(field(json, "season"));
    p.episode = _str(field(json, "episode"));
    p.voice = _str(field(json, "voice"));
    return p;
}

PlaylistItem PlaylistItem::fromDb(const DbRow &row)
{
    return fromJson(fromRow(row));
}

Json PlaylistItem::toJson() const
{
    Json j = Json::object();
    if (id)
        j["id"] = *id;
    j["movieId"] = movieId.toStdString();
    j["url"] = url.toStdString();
    j["season"] = text(season);
    j["episode"] = text(episode);
    j["voice"] = text(voice);
    return j;
}

} // namespace zyn
