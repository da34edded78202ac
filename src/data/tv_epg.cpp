/*
 * Chooses between the guide a channel already carries and one downloaded from the guide host.
 * mergeBest is the way in: it has _fetchQortel download and parse the second guide, compares the
 * number of programmes and returns the winner. buildFromQortel sorts raw entries into past,
 * current and future around a given moment, while _normalizeGuide gives the channel's own guide a
 * similar shape. Failures of the download end in the channel's own guide, not in an error.
 */
#include "data/tv_epg.h"

#include "core/logging.h"
#include "data/api/http_client.h"
#include "data/api/main_api.h"
#include "data/percent_encoding.h"
#include "data/prefs/device_id.h"

#include <algorithm>

namespace zyn {

namespace {

// Counted back from now, and applied only to channels with the timeshift flag.
constexpr qint64 kTimeshiftWindowSeconds = 259200; // 72 hours

// Keeps the original texts beside the parsed dates: the dates sort and classify an entry, the
// texts go into the finished TvProgram.
struct WorkItem
{
    QString startText;
    QString stopText;
    QString title;
    QDateTime start;
    QDateTime stop;
};

// Turns a null string into an empty one, so the work items hold no null texts.
QString textOrEmpty(const Json &object, const char *key)
{
    const QString s = json::_str(json::field(object, key));
    return s.isNull() ? QStringLiteral("") : s;
}

// `jumpto` depends on the programme's place in time: the plain stream for the current one, the
// stream with a start time for a past one, empty for a future one.
TvProgram program(const QString &title, const QString &start, const QString &stop, const QString &jumpto)
{
    TvProgram p;
    p.title = title;
    p.startText = start;
    p.stopText = stop;
    p.jumpto = jumpto;
    return p;
}

} // namespace

// The platform word must not be empty, as its first letter is changed in place; "linux" would give
// "ZYN/Linux".
QByteArray TvEpg::userAgent()
{
    QString word = DeviceId::platformWord();
    word[0] = word[0].toUpper();
    return "ZYN/" + word.toUtf8();
}

int TvEpg::_count(const TvChannel &channel)
{
    return int(channel.past.size()) + (channel.current ? 1 : 0) + int(channel.future.size());
}

// Returns nothing when no entry is usable, which makes mergeBest keep the channel's own guide. The
// moment is a parameter, so the same input gives the same result.
std::optional<TvEpg::Built> TvEpg::buildFromQortel(const Json &document, bool timeshift, const QDateTime &now)
{
    const Json &programs = json::field(document, "programs");
    if (!programs.is_array() || programs.empty())
        return std::nullopt;
    std::vector<WorkItem> items;
    for (const Json &element : programs) {
        if (!element.is_object())
            continue;
        WorkItem w {textOrEmpty(element, "start"), textOrEmpty(element, "stop"), textOrEmpty(element, "title"), {}, {}};
        w.start = json::_parseTvDate(w.startText);
        w.stop = json::_parseTvDate(w.stopText);
        // One unreadable date drops this entry only, not the whole guide; placing it in time needs
        // both ends.
        if (!w.start.isValid() || !w.stop.isValid())
            continue;
        items.push_back(std::move(w));
    }
    if (items.empty())
        return std::nullopt;
    // The steps below rely on this order: the last past entry is the latest and the first future
    // ones are the nearest. Entries with equal starts keep their document order.
    std::stable_sort(
        items.begin(), items.end(), [](const WorkItem &a, const WorkItem &b) { return a.start < b.start; });

    Built built;
    for (const WorkItem &w : items) {
        // The start belongs to the programme and the stop does not: at 11:00 sharp, 10:00–11:00 is
        // past and 11:00–12:00 is current. If several cover this moment, the one sorted last
        // stays.
        if (w.start <= now && now < w.stop) {
            built.current = program(w.title, w.startText, w.stopText, QStringLiteral("video.m3u8"));
        } else if (w.stop <= now) {
            // Whole Unix seconds, fraction dropped (toward zero, also before 1970).
            const qint64 seconds = w.start.toMSecsSinceEpoch() / 1000;
            // A start 90.9 seconds after the epoch is 90900 ms and gives "video.m3u8?utc=90".
            built.past << program(w.title, w.startText, w.stopText, QStringLiteral("video.m3u8?utc=%1").arg(seconds));
        } else {
            built.future << program(w.title, w.startText, w.stopText, QString());
        }
    }
    if (timeshift) {
        const QDateTime limit = now.addSecs(-kTimeshiftWindowSeconds);
        QList<TvProgram> kept;
        for (const TvProgram &p : std::as_const(built.past)) {
            // TvProgram holds only text, so the start is parsed again. The start alone decides: a
            // programme that began before the limit and ended after it is dropped, one that began
            // exactly at the limit stays.
            const QDateTime start = json::_parseTvDate(p.startText);
            if (start.isValid() && start >= limit)
                kept << p;
        }
        // If every past programme is older than the window, the full list is kept rather than
        // emptied.
        if (!kept.isEmpty() || built.past.isEmpty())
            built.past = kept;
    }
    if (built.future.size() > 2)
        built.future = built.future.mid(0, 2);
    // In a gap between programmes the latest past one moves to current and gets the plain stream
    // address. This must follow the window step: with one old and one recent entry, moving the
    // recent one first would leave only the old one, which the rule above would then keep.
    if (!built.current && !built.past.isEmpty()) {
        const TvProgram last = built.past.takeLast();
        built.current = program(last.title, last.startText, last.stopText, QStringLiteral("video.m3u8"));
    }
    return built;
}

// Unlike buildFromQortel it neither sorts nor applies the timeshift window, so it relies on the
// lists arriving in time order.
TvChannel TvEpg::_normalizeGuide(const TvChannel &channel)
{
    QList<TvProgram> past = channel.past;
    const QList<TvProgram> future = channel.future.size() > 2 ? channel.future.mid(0, 2) : channel.future;
    std::optional<TvProgram> current = channel.current;
    if (!current && !past.isEmpty()) {
        const TvProgram last = past.takeLast();
        current = program(last.title, last.startText, last.stopText, QStringLiteral("video.m3u8"));
    }
    return channel.copyWith(past, future, current, !current.has_value());
}

// Takes its arguments by value because they are used after the download suspends the coroutine.
QCoro::Task<std::optional<TvChannel>> TvEpg::_fetchQortel(TvChannel channel, Env env)
{
    const QString id = channel.rawTvProgramString.trimmed();
    if (id.isEmpty())
        co_return std::nullopt;
    try {
        HttpClient::Options o;
        o.connectTimeout = std::chrono::seconds(12);
        o.receiveTimeout = std::chrono::seconds(25);
        o.deadline = std::chrono::seconds(60);
        // A guide spans days of hourly programmes: larger than the service's answers, still bounded.
        o.maxBodyBytes = 16 * 1024 * 1024;
        o.trustedCaFile = env.trustedCaFile;
        // Lives in the coroutine's frame, so it stays alive until the awaited answer has arrived.
        HttpClient client(env.nam, o);
        // The identifier is one path segment, whatever it holds.
        const QUrl url(QStringLiteral("https://") + env.guideHost + QStringLiteral("/channels/api/data/channels/")
                + pathSegment(id) + QStringLiteral(".json"),
            QUrl::StrictMode);
        HeaderList headers;
        headers.append(std::pair<QByteArray, QByteArray>("Accept", "application/json"));
        headers.append(std::pair<QByteArray, QByteArray>("User-Agent", userAgent()));
        const HttpResponse response = co_await client.send("GET", url, headers);
        const Json document = decodeJsonBody(response);
        // A null document counts as having no guide and is passed over quietly; the wrong shapes
        // below throw, so that the handler logs them.
        if (document.is_null())
            co_return std::nullopt;
        if (!document.is_object())
            throw HttpError(QStringLiteral("the guide is not a JSON object"), response.status);
        if (!document.contains("programs"))
            throw HttpError(QStringLiteral("the guide has no \"programs\""), response.status);
        // The clock is read after the download, so a programme that ended meanwhile already counts
        // as past.
        const auto built = buildFromQortel(document, channel.timeshift, env.now());
        if (!built)
            co_return std::nullopt;
        co_return channel.copyWith(built->past, built->future, built->current, !built->current.has_value());
    } catch (const std::exception &e) {
        qCInfo(lcTv).noquote() << "TvEpg: qortel failed for " + id + ": " + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

QCoro::Task<TvChannel> TvEpg::mergeBest(TvChannel channel, Env env)
{
    // Also trimmed in _fetchQortel; an identifier of spaces only ends here, without a request.
    const QString id = channel.rawTvProgramString.trimmed();
    if (id.isEmpty())
        co_return _normalizeGuide(channel);
    const auto secondary = co_await _fetchQortel(channel, env);
    if (!secondary)
        co_return _normalizeGuide(channel);
    const int apiSize = _count(channel);
    const int qortelSize = _count(*secondary);
    qCInfo(lcTv).noquote() << QStringLiteral("TvEpg: merge tvg=%1 api=%2 qortel=%3 (past %4/cur %5/fut %6)")
                                  .arg(id)
                                  .arg(apiSize)
                                  .arg(qortelSize)
                                  .arg(secondary->past.size())
                                  .arg(secondary->current ? QStringLiteral("true") : QStringLiteral("false"))
                                  .arg(secondary->future.size());
    // A tie goes to the downloaded guide: 8 against 8 takes it, 7 against 8 keeps the channel's
    // own.
    if (qortelSize < apiSize)
        co_return _normalizeGuide(channel);
    // Needs no normalizing, since buildFromQortel has already limited the future and filled the
    // current programme.
    co_return TvChannel(*secondary);
}

} // namespace zyn
