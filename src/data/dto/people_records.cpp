/*
 * Converts a person's page, the list of collections and the titles of one collection between JSON
 * and records. Each reader starts from a default record, fills it key by key through the json
 * helpers and returns it by value, so no state is shared between calls. Nested lists are handed to
 * the element type's own fromJson, and the writers walk the same structure back.
 */
#include "data/dto/people_records.h"

namespace zyn {

using namespace json;

CastFullDto CastFullDto::fromJson(const Json &json)
{
    CastFullDto c;
    c.title = _strOr(field(json, "title"));
    c.titleOrig = _str(field(json, "title_orig"));
    c.poster = _str(field(json, "poster"));
    c.description = _str(field(json, "description"));
    c.height = _str(field(json, "height"));
    c.dateofbirth = _str(field(json, "dateofbirth"));
    c.placeofbirth = _str(field(json, "placeofbirth"));
    c.actors = listField<MovieDto>(field(json, "actors"));
    c.actorsDubl = listField<MovieDto>(field(json, "actors_dubl"));
    c.directors = listField<MovieDto>(field(json, "directors"));
    c.scenario = listField<MovieDto>(field(json, "scenario"));
    c.operator_ = listField<MovieDto>(field(json, "operator"));
    c.producers = listField<MovieDto>(field(json, "producers"));
    c.composer = listField<MovieDto>(field(json, "composer"));
    return c;
}

Json CastFullDto::toJson() const
{
    Json j = Json::object();
    // The title is written directly because toStdString gives an empty text even for a null
    // QString; the texts that may be null go through text() instead.
    j["title"] = title.toStdString();
    j["title_orig"] = text(titleOrig);
    j["poster"] = text(poster);
    j["description"] = text(description);
    j["height"] = text(height);
    j["dateofbirth"] = text(dateofbirth);
    j["placeofbirth"] = text(placeofbirth);
    j["actors"] = array(actors);
    j["actors_dubl"] = array(actorsDubl);
    j["directors"] = array(directors);
    j["scenario"] = array(scenario);
    j["operator"] = array(operator_);
    j["producers"] = array(producers);
    j["composer"] = array(composer);
    return j;
}

CollectionOverview CollectionOverview::fromJson(const Json &json)
{
    CollectionOverview c;
    c.id = _intOr(field(json, "id"));
    c.title = _strOr(field(json, "title"));
    c.poster = _str(field(json, "poster"));
    return c;
}

Json CollectionOverview::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["title"] = title.toStdString();
    j["poster"] = text(poster);
    return j;
}

CollectionsRoot CollectionsRoot::fromJson(const Json &json)
{
    CollectionsRoot r;
    r.collections = listField<CollectionOverview>(field(json, "collections"));
    return r;
}

Json CollectionsRoot::toJson() const
{
    Json j = Json::object();
    j["collections"] = array(collections);
    return j;
}

CollectionItems CollectionItems::fromJson(const Json &json)
{
    CollectionItems c;
    // "movies" is tried first and "items" second. toJson writes "movies" only, so a record read
    // from "items" is stored under the other name.
    const Json &list = _pick(json, {"movies", "items"});
    // A value that is not a list counts as an empty collection, not as an error.
    if (!list.is_array())
        return c;
    // JSON keys are always texts, so an object element is read as it is; anything else as {}.
    for (const Json &element : list) {
        // The try block sits inside the loop, so the titles around a failing one keep their order:
        // of three titles with a broken second, the first and third remain. Exceptions other than
        // ReadError still leave the function.
        try {
            c.movies.append(MovieDto::fromJson(_map(element)));
        } catch (const ReadError &) {
            // One broken title does not hide the rest of the collection.
        }
    }
    return c;
}

Json CollectionItems::toJson() const
{
    Json j = Json::object();
    j["movies"] = array(movies);
    return j;
}

} // namespace zyn
