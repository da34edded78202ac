/*
 * Builds download entries and their ids, derives changed copies and progress figures, and carries
 * entries to and from the JSON list. Writing goes from encodeList through toJson; reading goes
 * from decodeList through fromJson, whose helpers accept missing text, unreadable times and
 * unknown statuses but throw on a size or speed that is not a number. Such a throw leaves
 * decodeList without a result for the whole list, not just for that entry. Both directions share
 * one table of status names, so its order must follow DownloadStatus.
 */
#include "data/downloads/download_entry.h"

#include <cmath>

namespace zyn {

namespace {

using json = nlohmann::ordered_json;

// Indexed by DownloadStatus; the last one is never read back (see statusName).
const char *const kStatusNames[] = {"downloading", "completed", "failed", "canceled", "paused", "downloading"};
// Leaves out the sixth name, the second "downloading". The loop in fromJson lets the last match
// win, so with all six every stored "downloading" would come back as queued.
constexpr int kReadableStatuses = 5;

QString localIso(const QDateTime &t)
{
    // Local time without an offset, milliseconds included, as the list has always been written.
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Tries the form with milliseconds, then the one without. A missing, unreadable or out-of-range
// time becomes the present moment instead of an error. Text without an offset is taken as local
// time, which matches what localIso writes.
QDateTime parseTime(const json &j)
{
    if (j.is_string()) {
        const QString text = QString::fromStdString(j.get<std::string>());
        QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!t.isValid())
            t = QDateTime::fromString(text, Qt::ISODate);
        // Only a time the list can write back as it reads: four-digit years in local time.
        if (t.isValid()) {
            // Converted before the year is checked, because the shift can cross the limit:
            // 9999-12-31T23:30:00Z is already in year 10000 two hours east of UTC.
            t = t.toLocalTime();
            if (t.date().year() >= 1 && t.date().year() <= 9999)
                return t;
        }
    }
    return QDateTime::currentDateTime();
}

// Values that are not strings become their JSON text, so an id stored as the number 42 reads as
// "42".
QString textOf(const json &j)
{
    if (j.is_string())
        return QString::fromStdString(j.get<std::string>());
    if (j.is_null())
        return {};
    return QString::fromStdString(j.dump());
}

// A missing key is no error here: it gives an empty string, just as null does.
QString requiredText(const json &obj, const char *key)
{
    const auto it = obj.find(key);
    return it == obj.end() ? QString() : textOf(*it);
}

// Keeps absence apart from emptiness: a missing key or null gives nullopt, while "" gives a set
// but empty text.
std::optional<QString> optionalText(const json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    return textOf(*it);
}

// Missing and null count as 0, but a quoted "12" is a string and throws.
double number(const json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return 0;
    if (!it->is_number())
        throw std::invalid_argument(std::string("\"") + key + "\" is not a number");
    return it->get<double>();
}

// A byte count from the file; one no 64-bit count can hold is damaged and reads as nothing counted.
qint64 byteCount(double value)
{
    // The bounds sit just inside the qint64 range of about 9.22e18 either way, as converting a
    // double beyond it is undefined. NaN fails the comparisons and gives 0; a fraction is cut, so
    // 10.9 becomes 10.
    const double whole = std::trunc(value);
    return whole > -9.2e18 && whole < 9.2e18 ? qint64(whole) : 0;
}

json optionalJson(const std::optional<QString> &v)
{
    return v ? json(v->toStdString()) : json(nullptr);
}

} // namespace

QString DownloadEntry::statusName(DownloadStatus status)
{
    return QString::fromLatin1(kStatusNames[int(status)]);
}

DownloadEntry DownloadEntry::create(QString movieId, QString movieTitle, std::optional<QString> poster, QString voice,
    std::optional<QString> season, std::optional<QString> episode, QString url, QString savePath,
    std::optional<QString> referer, std::optional<QString> cookie)
{
    DownloadEntry e;
    // Must come before the moves below, which leave the parameters without dependable contents.
    e.id = makeId(movieId, voice, season, episode);
    e.movieId = std::move(movieId);
    e.movieTitle = std::move(movieTitle);
    e.poster = std::move(poster);
    e.voice = std::move(voice);
    e.season = std::move(season);
    e.episode = std::move(episode);
    e.url = std::move(url);
    e.savePath = std::move(savePath);
    e.referer = std::move(referer);
    e.cookie = std::move(cookie);
    e.createdAt = e.updatedAt = QDateTime::currentDateTime();
    return e;
}

// The same four parts give the same id, with an absent season or episode as an empty part: movie
// "7" in voice "A" without either gives "7|A||".
QString DownloadEntry::makeId(const QString &movieId, const QString &voice, const std::optional<QString> &season,
    const std::optional<QString> &episode)
{
    return movieId + u'|' + voice + u'|' + season.value_or(QString()) + u'|' + episode.value_or(QString());
}

// Takes over just the fields that are set. updatedAt moves on even when none is, while createdAt
// stays.
DownloadEntry DownloadEntry::copyWith(const Changes &c) const
{
    DownloadEntry e = *this;
    if (c.status)
        e.status = *c.status;
    if (c.bytesReceived)
        e.bytesReceived = *c.bytesReceived;
    if (c.totalBytes)
        e.totalBytes = *c.totalBytes;
    if (c.speedBps)
        e.speedBps = *c.speedBps;
    // Clearing wins when a new error is given as well.
    if (c.clearError)
        e.error.reset();
    else if (c.error)
        e.error = c.error;
    e.updatedAt = QDateTime::currentDateTime();
    return e;
}

std::optional<double> DownloadEntry::progress() const
{
    // A total of 0 or less means the size is not known, so there is no fraction to give and no
    // division by zero.
    if (totalBytes <= 0)
        return std::nullopt;
    // Held at 1 when more arrived than was announced: 1500 of 1000 bytes gives 1.0, not 1.5.
    return std::clamp(double(bytesReceived) / double(totalBytes), 0.0, 1.0);
}

std::optional<int> DownloadEntry::progressPercent() const
{
    const auto p = progress();
    if (!p)
        return std::nullopt;
    // 125 of 1000 bytes is 12.5 and gives 13; 999 of 1000 already gives 100, so 100 does not prove
    // the download has ended.
    return int(std::round(*p * 100)); // std::round takes halves away from zero
}

QString DownloadEntry::displaySubtitle() const
{
    if (season && episode)
        return voice + QStringLiteral(" · S") + *season + QStringLiteral(" E") + *episode;
    return voice;
}

// An invalid QVariant stands for unknown progress, which keeps it distinct from a real 0.
QVariant DownloadEntry::progressValue() const
{
    const auto p = progress();
    return p ? QVariant(*p) : QVariant();
}

QVariant DownloadEntry::progressPercentValue() const
{
    const auto p = progressPercent();
    return p ? QVariant(*p) : QVariant();
}

json DownloadEntry::toJson() const
{
    json j;
    j["id"] = id.toStdString();
    j["movieId"] = movieId.toStdString();
    j["movieTitle"] = movieTitle.toStdString();
    j["poster"] = optionalJson(poster);
    j["voice"] = voice.toStdString();
    j["season"] = optionalJson(season);
    j["episode"] = optionalJson(episode);
    j["url"] = url.toStdString();
    j["savePath"] = savePath.toStdString();
    j["referer"] = optionalJson(referer);
    // Written as null whatever the entry holds, so the cookie does not reach the file.
    j["cookie"] = nullptr;
    j["status"] = statusName(status).toStdString();
    j["bytesReceived"] = bytesReceived;
    j["totalBytes"] = totalBytes;
    j["speedBps"] = speedBps;
    j["error"] = optionalJson(error);
    j["updatedAt"] = localIso(updatedAt).toStdString();
    j["createdAt"] = localIso(createdAt).toStdString();
    return j;
}

DownloadEntry DownloadEntry::fromJson(const json &j)
{
    DownloadEntry e;
    e.id = requiredText(j, "id");
    e.movieId = requiredText(j, "movieId");
    e.movieTitle = requiredText(j, "movieTitle");
    e.poster = optionalText(j, "poster");
    e.voice = requiredText(j, "voice");
    e.season = optionalText(j, "season");
    e.episode = optionalText(j, "episode");
    e.url = requiredText(j, "url");
    e.savePath = requiredText(j, "savePath");
    e.referer = optionalText(j, "referer");
    e.cookie = optionalText(j, "cookie");
    // Stays in force when the status is missing or matches no readable name; a failed entry can
    // still be resumed.
    e.status = DownloadStatus::failed;
    const QString status = requiredText(j, "status");
    for (int i = 0; i < kReadableStatuses; ++i)
        if (status == QLatin1String(kStatusNames[i]))
            e.status = DownloadStatus(i);
    e.bytesReceived = byteCount(number(j, "bytesReceived"));
    e.totalBytes = byteCount(number(j, "totalBytes"));
    e.speedBps = number(j, "speedBps");
    e.error = optionalText(j, "error");
    // The key is checked first because operator[] on a const object must not be given a missing
    // one. The null passed instead makes parseTime return the present moment.
    e.updatedAt = parseTime(j.contains("updatedAt") ? j["updatedAt"] : json());
    e.createdAt = parseTime(j.contains("createdAt") ? j["createdAt"] : json());
    return e;
}

std::string DownloadEntry::encodeList(const QList<DownloadEntry> &entries)
{
    // Made an array explicitly so that no entries give "[]"; a default json value would be written
    // as "null".
    json list = json::array();
    for (const DownloadEntry &e : entries)
        list.push_back(e.toJson());
    return list.dump();
}

QList<DownloadEntry> DownloadEntry::decodeList(const QByteArray &bytes)
{
    // Empty input is malformed JSON too, so it throws rather than giving an empty list.
    const json doc = json::parse(bytes.begin(), bytes.end()); // raises on malformed JSON
    QList<DownloadEntry> out;
    if (!doc.is_array())
        return out;
    for (const json &element : doc)
        if (element.is_object())
            out << fromJson(element);
    return out;
}

} // namespace zyn
