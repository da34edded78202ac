/*
 * Reads and writes one cast member as JSON with the tolerant field helpers, and hands whole cast
 * lists to the shared listField template, one record type for all.
 */
#include "data/dto/cast_base_dto.h"

namespace zyn {

using namespace json;

CastBaseDto CastBaseDto::fromJson(const Json &json)
{
    CastBaseDto c;
    c.id = _intOr(field(json, "id"));
    c.name = _strOr(field(json, "name"));
    c.poster = _strOr(field(json, "poster"));
    return c;
}

Json CastBaseDto::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name.toStdString();
    j["poster"] = poster.toStdString();
    return j;
}

QList<CastBaseDto> castList(const Json &value)
{
    return listField<CastBaseDto>(value);
}

} // namespace zyn
