/*
 * Converts TV categories, channels and guide entries between JSON and records. A channel's guide
 * has three parts, past, current and future, and each programme in them is read and written by
 * TvProgram. copyWith rebuilds the guide on a copy and leaves the original channel alone, while
 * isOnline and hasTvProgram work out their answer from the fields at each call.
 */
#include "data/dto/tv_records.h"

namespace zyn {

using namespace json;

TvChannelCategory TvChannelCategory::fromJson(const Json &json)
{
    TvChannelCategory c;
    c.id = _intOr(field(json, "id"));
    c.name = _strOr(field(json, "name"));
    return c;
}

Json TvChannelCategory::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name.toStdString();
    return j;
}

TvProgram TvProgram::fromJson(const Json &json)
{
    TvProgram p;
    p.title = _strOr(field(json, "title"));
    p.startText = _strOr(field(json, "start"));
    p.stopText = _strOr(field(json, "stop"));
    p.jumpto = _str(field(json, "jumpto"));
    return p;
}

Json TvProgram::toJson() const
{
    Json j = Json::object();
    j["title"] = title.toStdString();
    j["start"] = startText.toStdString();
    j["stop"] = stopText.toStdString();
    // An empty jumpto counts as present and is written as an empty text; just a null one is left
    // out.
    if (!jumpto.isNull())
        j["jumpto"] = jumpto.toStdString();
    return j;
}

TvChannel TvChannel::fromJson(const Json &json)
{
    TvChannel c;
    c.id = _intOr(field(json, "id"));
    c.name = _strOr(field(json, "name"));
    c.logo = _strOr(field(json, "logo"));
    c.url = _strOr(field(json, "url"));
    c.online = _str(field(json, "online"));
    c.rawTvProgramString = _str(field(json, "tvg-id"));
    c.timeshift = _bool(field(json, "timeshift"));
    c.past = listField<TvProgram>(field(json, "past"));
    const Json &current = field(json, "current");
    // Null leaves current unset. A value that is neither null nor an object is read as {}, which
    // gives a programme with default texts, and hasTvProgram then counts it.
    if (!current.is_null())
        c.current = TvProgram::fromJson(_map(current));
    c.future = listField<TvProgram>(field(json, "future"));
    return c;
}

Json TvChannel::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name.toStdString();
    j["logo"] = logo.toStdString();
    j["url"] = url.toStdString();
    j["online"] = text(online);
    j["tvg-id"] = text(rawTvProgramString);
    j["timeshift"] = timeshift;
    j["past"] = array(past);
    j["current"] = current ? current->toJson() : Json(nullptr);
    j["future"] = array(future);
    return j;
}

bool TvChannel::isOnline() const
{
    // A null text equals neither word, so a channel that came without "online" is not online.
    return online == u"true" || online == u"append";
}

bool TvChannel::hasTvProgram() const
{
    if (!rawTvProgramString.trimmed().isEmpty())
        return true;
    return !past.isEmpty() || current.has_value() || !future.isEmpty();
}

TvChannel TvChannel::copyWith(const QList<TvProgram> &past, const QList<TvProgram> &future,
    const std::optional<TvProgram> &current, bool clearCurrent, const QString &rawTvProgramString) const
{
    TvChannel c = *this;
    c.past = past;
    c.future = future;
    // An empty text that is not null does replace the old identifier.
    if (!rawTvProgramString.isNull())
        c.rawTvProgramString = rawTvProgramString;
    // clearCurrent is tested first, so it wins even when current is given too. With neither, the
    // old programme stays beside the new past and future lists.
    if (clearCurrent)
        c.current.reset();
    else if (current)
        c.current = current;
    return c;
}

} // namespace zyn
