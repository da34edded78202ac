/*
 * Converts account, comment, request, registration, update and rating records between JSON and
 * plain structs. Reading is tolerant: values pass through coercing helpers, so a missing key or an
 * unusable value gives a fallback, and no fromJson here reports failure. Writing uses keys that
 * reading accepts, with two exceptions: toJson writes the user key and a comment's movie id, but
 * fromJson takes both from its argument and ignores them in the JSON.
 */
#include "data/dto/account_records.h"

namespace zyn {

using namespace json;

UserDto UserDto::fromJson(const Json &json, const QString &userKey)
{
    UserDto u;
    u.id = _intOr(field(json, "id"));
    u.name = _strOr(field(json, "name"));
    // A number sent as text is read too: "2" gives 2, which isPremium() accepts.
    u.group = _intOr(field(json, "group"));
    u.mail = _strOr(field(json, "mail"));
    u.telegramId = _strOr(field(json, "telegram_id"));
    u.notifEmail = _bool(field(json, "notif_email"));
    u.notifTg = _bool(field(json, "notif_tg"));
    // A null key becomes a present empty text, matching the member's default.
    u.userKey = userKey.isNull() ? QStringLiteral("") : userKey;
    // The first spelling with a non-null value wins. _str, unlike _strOr, keeps an absent token
    // null.
    u.tvToken = _str(_pick(json, {"tvToken", "tv_token", "tvtoken"}));
    return u;
}

Json UserDto::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name.toStdString();
    j["group"] = group;
    j["mail"] = mail.toStdString();
    j["telegram_id"] = telegramId.toStdString();
    j["notif_email"] = notifEmail;
    j["notif_tg"] = notifTg;
    j["user_key"] = userKey.toStdString();
    // text() writes a null token as JSON null; toStdString() would write "", and rereading that
    // would turn "absent" into "present but empty".
    j["tv_token"] = json::text(tvToken);
    return j;
}

CommentDto CommentDto::fromJson(const Json &json, const QString &movieId)
{
    CommentDto c;
    c.movieId = movieId.isNull() ? QStringLiteral("") : movieId;
    c.date = _strOr(field(json, "date"));
    // {"autor": null, "author": "Ann"} gives "Ann", but an empty "autor" counts as present and
    // wins.
    c.autor = _strOr(_pick(json, {"autor", "author"}));
    c.text = _strOr(field(json, "text"));
    return c;
}

Json CommentDto::toJson() const
{
    Json j = Json::object();
    j["movie_id"] = movieId.toStdString();
    j["date"] = date.toStdString();
    j["autor"] = autor.toStdString();
    j["text"] = text.toStdString();
    return j;
}

RequestDto RequestDto::fromJson(const Json &json)
{
    RequestDto r;
    r.date = _strOr(field(json, "date"));
    r.text = _strOr(field(json, "text"));
    r.approved = _intOr(field(json, "approved"));
    r.movieId = _strOr(field(json, "movie_id"));
    r.movieTitle = _strOr(field(json, "movie_title"));
    return r;
}

Json RequestDto::toJson() const
{
    Json j = Json::object();
    j["date"] = date.toStdString();
    j["text"] = text.toStdString();
    j["approved"] = approved;
    j["movie_id"] = movieId.toStdString();
    j["movie_title"] = movieTitle.toStdString();
    return j;
}

RegistrationInfo RegistrationInfo::fromJson(const Json &json)
{
    RegistrationInfo r;
    r.qrpic = _strOr(field(json, "qrpic"));
    r.qrlink = _strOr(field(json, "qrlink"));
    return r;
}

Json RegistrationInfo::toJson() const
{
    Json j = Json::object();
    j["qrpic"] = qrpic.toStdString();
    j["qrlink"] = qrlink.toStdString();
    return j;
}

UpdateCheckResult UpdateCheckResult::fromJson(const Json &json)
{
    UpdateCheckResult u;
    u.version = _intOr(field(json, "version"));
    // Null is kept here so that "no changelog" stays distinct from an empty one.
    u.changelog = _str(field(json, "changelog"));
    u.url = _strOr(field(json, "url"));
    return u;
}

Json UpdateCheckResult::toJson() const
{
    Json j = Json::object();
    j["version"] = version;
    j["changelog"] = json::text(changelog);
    j["url"] = url.toStdString();
    return j;
}

MovieRatingRequest MovieRatingRequest::fromJson(const Json &json)
{
    return {.rating = _intOr(field(json, "rating"))};
}

Json MovieRatingRequest::toJson() const
{
    Json j = Json::object();
    j["rating"] = rating;
    return j;
}

MovieRatingGlobal MovieRatingGlobal::fromJson(const Json &json)
{
    return {.global = _strOr(field(json, "global"))};
}

Json MovieRatingGlobal::toJson() const
{
    Json j = Json::object();
    j["global"] = global.toStdString();
    return j;
}

MovieRatingNewRating MovieRatingNewRating::fromJson(const Json &json)
{
    // _map replaces anything but an object with an empty one, so a malformed "rating" leaves the
    // nested record at its fallbacks.
    return {
        .rating = MovieRatingGlobal::fromJson(_map(field(json, "rating"))), .voteNum = _strOr(field(json, "vote_num"))};
}

Json MovieRatingNewRating::toJson() const
{
    Json j = Json::object();
    j["rating"] = rating.toJson();
    j["vote_num"] = voteNum.toStdString();
    return j;
}

MovieRatingResponse MovieRatingResponse::fromJson(const Json &json)
{
    // A reply without "new_rating" still gives a full record, built from fallbacks at both nested
    // levels.
    return {.newRating = MovieRatingNewRating::fromJson(_map(field(json, "new_rating")))};
}

Json MovieRatingResponse::toJson() const
{
    Json j = Json::object();
    j["new_rating"] = newRating.toJson();
    return j;
}

} // namespace zyn
