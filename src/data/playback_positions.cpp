/*
 * Holds the viewing positions in memory, grouped by title with the newest first, and writes each
 * change through to the database. The constructor loads them once; later lookups of positions read
 * the memory, while record(), removeFromRow() and clear() change both sides and then announce it
 * through bump(). A database error is logged and does not stop the change in memory. The row of
 * titles to continue comes from assembleRow(), which gets its title and next-part lookups as
 * functions: cached database reads from continueRow(), the caller's own from buildContinueRow().
 */
#include "data/playback_positions.h"

#include "core/logging.h"
#include "data/db/app_database.h"
#include "data/dto/player_info.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zyn {

double PlaybackPosition::progress() const
{
    // A finished part counts as full although its position may lie before the end, since
    // isFinished() already accepts the closing stretch.
    if (finished)
        return 1.0;
    // A duration of 0 means unknown; record() stores negative ones as 0 as well.
    if (durationMs <= 0)
        return 0.0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

namespace playback {

// The closing stretch is a share of the duration, capped at kMaxEndMs for long videos. A position
// exactly at its start is already finished; with an unknown duration nothing is.
bool isFinished(qint64 positionMs, qint64 durationMs)
{
    if (durationMs <= 0)
        return false;
    // In doubles: the share is rarely a whole number of milliseconds, and durations are far
    // below the 2^53 up to which a double holds every integer.
    const double end = std::min(double(durationMs) * kEndShare, double(kMaxEndMs));
    return double(positionMs) >= double(durationMs) - end;
}

// Parts of a second are dropped and a negative time reads as 0:00. 3725000 ms is 3725 s, giving
// 1:02:05; 65000 ms gives 1:05, without the hour.
QString clockText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString resumeText(qint64 positionMs)
{
    return QString::fromUtf8(kResumeFrom) + clockText(positionMs);
}

// 65000 of 3725000 ms reads "1:05 из 1:02:05". The text is empty when the duration is unknown, so
// a caller can test for that.
QString leftAtText(qint64 positionMs, qint64 durationMs)
{
    if (durationMs <= 0)
        return {};
    return clockText(positionMs) + QStringLiteral(" из ") + clockText(durationMs);
}

// Unlike progress(), this ignores the finished flag and gives the plain share of the position,
// held within 0 to 1.
double leftAtShare(qint64 positionMs, qint64 durationMs)
{
    return durationMs > 0 ? std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0) : 0.0;
}

} // namespace playback

namespace {

// Both labels are needed: a key lacking either has no next episode to look for.
bool isSeriesPart(const PlaybackKey &key)
{
    return !key.season.isEmpty() && !key.episode.isEmpty();
}

// A null pointer gives the same keys with values of the same types, so QML can read each field
// without a check. "known" tells a missing position from one stored at zero.
QVariantMap progressMap(const PlaybackPosition *p)
{
    QVariantMap m;
    m.insert(QStringLiteral("known"), p != nullptr);
    m.insert(QStringLiteral("progress"), p ? p->progress() : 0.0);
    m.insert(QStringLiteral("finished"), p ? p->finished : false);
    m.insert(QStringLiteral("positionMs"), p ? p->positionMs : qint64(0));
    m.insert(QStringLiteral("durationMs"), p ? p->durationMs : qint64(0));
    m.insert(QStringLiteral("season"), p ? p->key.season : QString());
    m.insert(QStringLiteral("episode"), p ? p->key.episode : QString());
    m.insert(QStringLiteral("voice"), p ? p->key.voice : QString());
    m.insert(QStringLiteral("updatedAt"), p ? p->updatedAt : qint64(0));
    return m;
}

} // namespace

PlaybackPositions::PlaybackPositions(AppDatabase *database, QString siteHost, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_siteHost(std::move(siteHost))
{
    load();
}

PlaybackPositions::~PlaybackPositions() = default;

// Without a database, or when reading fails, the memory stays empty and the object still works for
// this session.
void PlaybackPositions::load()
{
    if (!m_database)
        return;
    QList<PlaybackPosition> all;
    try {
        all = m_database->queryPlaybackPositions();
    } catch (const DbError &e) {
        qCWarning(lcDb).noquote() << "PlaybackPositions: cannot read the positions: " + e.message();
        return;
    }
    for (PlaybackPosition &p : all) {
        // New stamps must continue above the stored ones, or a new report could sort below an old
        // one.
        m_lastStamp = std::max(m_lastStamp, p.updatedAt);
        m_byMovie[p.key.movieId].append(std::move(p));
    }
    // titleProgress() and partProgress() take the first match as the latest, so each list must be
    // newest first. Equal stamps keep the order of the query.
    for (QList<PlaybackPosition> &list : m_byMovie)
        std::stable_sort(list.begin(), list.end(),
            [](const PlaybackPosition &a, const PlaybackPosition &b) { return a.updatedAt > b.updatedAt; });
}

// The revision rises before the signal, so a handler that reads it gets the new value.
void PlaybackPositions::bump()
{
    ++m_revision;
    Q_EMIT changed();
}

// With a last stamp of 1000 and a clock at 990 the result is 1001; once the clock has passed the
// last stamp, its own time is used.
qint64 PlaybackPositions::nextStamp()
{
    // Strictly growing, so that "newest" is the order of the reports even within one millisecond
    // or after the clock was set back.
    m_lastStamp = std::max(QDateTime::currentMSecsSinceEpoch(), m_lastStamp + 1);
    return m_lastStamp;
}

// False has two meanings: the report was refused and nothing changed, or the memory took it and
// only the database write failed. In the second case changed() is still emitted.
bool PlaybackPositions::record(const PlaybackKey &key, const QString &url, qint64 positionMs, qint64 durationMs)
{
    if (key.movieId.isEmpty() || !playback::isKept(positionMs))
        return false;
    PlaybackPosition p;
    p.key = key;
    // A null address is made an empty one, so later readers and the database get a non-null text.
    p.url = url.isNull() ? QStringLiteral("") : url;
    p.positionMs = positionMs;
    p.durationMs = std::max<qint64>(durationMs, 0);
    p.finished = playback::isFinished(p.positionMs, p.durationMs);
    p.updatedAt = nextStamp();
    // A new report brings a title back into the row after removeFromRow(). Its other positions
    // stay hidden.
    p.hiddenFromRow = false;

    // The memory is what every card reads: it takes the report even when the file cannot, so this
    // session still resumes; the next start reads what the file holds.
    bool written = true;
    if (m_database) {
        try {
            m_database->upsertPlaybackPosition(p);
        } catch (const DbError &e) {
            written = false;
            qCWarning(lcDb).noquote() << "PlaybackPositions: cannot write a position: " + e.message();
        }
    }
    QList<PlaybackPosition> &list = m_byMovie[key.movieId];
    // Dropping the old entry of the same key and putting the new one in front keeps one entry per
    // key. No sorting is needed, because nextStamp() is above each stamp already in the list.
    list.removeIf([&key](const PlaybackPosition &old) { return old.key == key; });
    list.prepend(std::move(p));
    bump();
    return written;
}

// Matches the whole key and returns a copy, which later reports do not alter. Finished positions
// are returned too.
std::optional<PlaybackPosition> PlaybackPositions::positionOf(const PlaybackKey &key) const
{
    const auto found = m_byMovie.constFind(key.movieId);
    if (found == m_byMovie.cend())
        return std::nullopt;
    for (const PlaybackPosition &p : *found)
        if (p.key == key)
            return p;
    return std::nullopt;
}

// A finished part gives nothing, so there is no point to resume from; positionOf() still returns
// it.
std::optional<PlaybackPosition> PlaybackPositions::resumeFor(const PlaybackKey &key) const
{
    std::optional<PlaybackPosition> p = positionOf(key);
    if (p && p->finished)
        return std::nullopt;
    return p;
}

QList<PlaybackPosition> PlaybackPositions::positionsOf(const QString &movieId) const
{
    return m_byMovie.value(movieId);
}

// Drops from the row cache what the database reports as changed since the last call. When it
// cannot name the changed titles, the whole cache goes.
void PlaybackPositions::syncRowCache() const
{
    if (!m_database)
        return;
    auto [changed, now] = m_database->titlesChangedSince(m_rowCache.validAt);
    // The new mark is taken before any title is read again, so the next call asks from this point
    // on.
    m_rowCache.validAt = now;
    if (!changed) {
        m_rowCache.titles.clear();
        m_rowCache.next.clear();
        return;
    }
    for (const QString &id : std::as_const(*changed)) {
        m_rowCache.titles.remove(id);
        m_rowCache.next.remove(id);
    }
}

// Const for its callers, yet it refreshes and refills the row cache. The positions are gathered in
// no particular order, as assembleRow() sorts them.
QList<ContinueEntry> PlaybackPositions::continueRow() const
{
    QList<PlaybackPosition> all;
    for (const QList<PlaybackPosition> &list : m_byMovie)
        all.append(list);
    syncRowCache();
    AppDatabase *database = m_database;
    RowCache &cache = m_rowCache;
    QHash<QString, std::optional<MovieDto>> shown;
    // Answers from the cache, else from the database. That a title is not stored is also
    // remembered, so it is not queried again until syncRowCache() drops the entry; a failed read
    // is not remembered.
    const auto movieOf = [database, &cache, &shown](const QString &id) -> std::optional<MovieDto> {
        auto found = cache.titles.constFind(id);
        if (found == cache.titles.cend()) {
            std::optional<MovieDto> read;
            if (database) {
                try {
                    read = database->getMovie(id);
                } catch (const DbError &e) {
                    qCWarning(lcDb).noquote() << "PlaybackPositions: cannot read a title: " + e.message();
                    return std::nullopt; // not kept: the next building tries again
                }
            }
            found = cache.titles.insert(id, std::move(read));
        }
        shown.insert(id, *found);
        return *found;
    };
    const QString siteHost = m_siteHost;
    // A cached next part is valid only for the key it follows: when another episode becomes the
    // latest one, the keys differ and it is worked out anew. A remembered empty result means that
    // nothing follows.
    const auto nextPartOf
        = [database, &cache, &siteHost](const QString &id, const PlaybackKey &after) -> std::optional<NextPart> {
        const auto found = cache.next.constFind(id);
        if (found != cache.next.cend() && found->first == after)
            return found->second;
        std::optional<NextPart> next;
        if (database) {
            try {
                if (std::optional<MoviePlayerUrls> links = database->getPlayerUrls(id)) {
                    // nextEpisode() needs only the id and the player links, so a bare title is
                    // filled with those and the full record is not read.
                    MovieDto movie = MovieDto::fromId(id);
                    movie.playerUrls = std::move(links);
                    next = nextEpisode(movie, after, siteHost);
                }
            } catch (const DbError &e) {
                qCWarning(lcDb).noquote() << "PlaybackPositions: cannot read a title's player links: " + e.message();
                return std::nullopt;
            }
        }
        // Stays until syncRowCache() drops it or a result for another key replaces it. The failure
        // path above returns earlier, so an error is not kept as "nothing follows".
        cache.next.insert(id, {after, next});
        return next;
    };
    QList<ContinueEntry> row = assembleRow(all, movieOf, nextPartOf);
    cache.titles = std::move(shown); // only the titles shown stay
    return row;
}

// The positions are only marked hidden, not deleted, so lookups by key still find them and the
// title can still be resumed. For a title without positions nothing happens and no signal is sent.
void PlaybackPositions::removeFromRow(const QString &movieId)
{
    const auto found = m_byMovie.find(movieId);
    if (found == m_byMovie.end())
        return;
    if (m_database) {
        try {
            m_database->hidePlaybackPositions(movieId);
        } catch (const DbError &e) {
            qCWarning(lcDb).noquote() << "PlaybackPositions: cannot remove a title from the row: " + e.message();
        }
    }
    // Done even when the write failed: the title then leaves the row for this session, and the
    // next start goes by what the database holds.
    for (PlaybackPosition &p : *found)
        p.hiddenFromRow = true;
    bump();
}

// The last stamp is kept, so reports after the clearing still get growing stamps. The signal is
// sent even when there was nothing to clear.
void PlaybackPositions::clear()
{
    if (m_database) {
        try {
            m_database->clearPlaybackPositions();
        } catch (const DbError &e) {
            qCWarning(lcDb).noquote() << "PlaybackPositions: cannot clear the positions: " + e.message();
        }
    }
    m_byMovie.clear();
    bump();
}

// Shows the newest position whatever the part, and counts those hidden from the row as well.
QVariantMap PlaybackPositions::titleProgress(const QString &movieId) const
{
    const auto found = m_byMovie.constFind(movieId);
    return progressMap(found == m_byMovie.cend() || found->isEmpty() ? nullptr : &found->first());
}

// Season and episode must match the stored labels exactly, without the looser comparison that
// nextEpisode() uses.
QVariantMap PlaybackPositions::partProgress(
    const QString &movieId, const QString &season, const QString &episode, const QVariant &voice) const
{
    const auto found = m_byMovie.constFind(movieId);
    if (found == m_byMovie.cend())
        return progressMap(nullptr);
    // Undefined or null from QML: any voice; a text (the empty one too): exactly that voice.
    const bool anyVoice = !voice.isValid() || voice.isNull();
    const QString wanted = anyVoice ? QString() : voice.toString();
    const QString s = season.isNull() ? QStringLiteral("") : season;
    const QString e = episode.isNull() ? QStringLiteral("") : episode;
    for (const PlaybackPosition &p : *found) { // newest first: the first match is the latest
        if (p.key.season == s && p.key.episode == e && (anyVoice || p.key.voice == wanted))
            return progressMap(&p);
    }
    return progressMap(nullptr);
}

// Gives the row by the same rules from the caller's positions and functions, touching neither the
// database nor the cache. A title that movieOf cannot supply has no next part, so it drops out if
// its latest part is finished.
QList<ContinueEntry> PlaybackPositions::buildContinueRow(const QList<PlaybackPosition> &positions,
    const std::function<std::optional<MovieDto>(const QString &)> &movieOf,
    const std::function<std::optional<NextPart>(const MovieDto &, const PlaybackKey &)> &nextOf)
{
    // Each title read once, for its next part and its card alike.
    QHash<QString, std::optional<MovieDto>> read;
    // An empty answer is remembered too, so movieOf runs once per id at most.
    const auto readOnce = [&read, &movieOf](const QString &id) {
        auto found = read.constFind(id);
        if (found == read.cend())
            found = read.insert(id, movieOf(id));
        return *found;
    };
    const auto nextPartOf = [&readOnce, &nextOf](const QString &id, const PlaybackKey &after) {
        const std::optional<MovieDto> movie = readOnce(id);
        return movie ? nextOf(*movie, after) : std::nullopt;
    };
    return assembleRow(positions, readOnce, nextPartOf);
}

// Makes one entry per title from its newest visible position. Say episode 1 was finished at stamp
// 20 and episode 2 left half-way at stamp 10: the latest is episode 1, its next part is episode 2,
// and the entry resumes episode 2 where it was left, but takes its place in the row by stamp 20.
QList<ContinueEntry> PlaybackPositions::assembleRow(const QList<PlaybackPosition> &positions,
    const std::function<std::optional<MovieDto>(const QString &)> &movieOf,
    const std::function<std::optional<NextPart>(const QString &, const PlaybackKey &)> &nextPartOf)
{
    // The id settles equal stamps; otherwise the order of the row would follow that of the hash,
    // which is not fixed.
    const auto newer = [](const PlaybackPosition *a, const PlaybackPosition *b) {
        return a->updatedAt != b->updatedAt ? a->updatedAt > b->updatedAt : a->key.movieId < b->key.movieId;
    };
    // Per title, every position (for a next episode's own) and the newest one in the row.
    struct Title
    {
        // Points into the caller's list, which must stay unchanged while the row is built. Hidden
        // positions are included, so a next episode can resume from one.
        std::vector<const PlaybackPosition *> all;
        const PlaybackPosition *latest = nullptr;
    };
    QHash<QString, Title> titles;
    titles.reserve(positions.size());
    for (const PlaybackPosition &p : positions) {
        Title &t = titles[p.key.movieId];
        t.all.push_back(&p);
        if (!p.hiddenFromRow && (!t.latest || newer(&p, t.latest)))
            t.latest = &p;
    }
    std::vector<const PlaybackPosition *> candidates;
    candidates.reserve(std::size_t(titles.size()));
    // A finished title that is not a series part has nothing to continue and is left out here, as
    // is one whose positions are all hidden.
    for (const Title &t : std::as_const(titles))
        if (t.latest && (!t.latest->finished || isSeriesPart(t.latest->key)))
            candidates.push_back(t.latest);
    std::sort(candidates.begin(), candidates.end(), newer);

    // Titles are read only as far as the row goes.
    QList<ContinueEntry> row;
    for (const PlaybackPosition *latest : candidates) {
        // Counts the entries added, not the candidates tried: a finished part without a next one
        // takes no place, and an older title moves up.
        if (row.size() >= playback::kRowLimit)
            break;
        // A finished part leads to its next one, when the title is stored and has one.
        std::optional<NextPart> next;
        if (latest->finished) {
            next = nextPartOf(latest->key.movieId, latest->key);
            if (!next)
                continue;
        }
        // A title that is not stored still gets its entry, with little more than its id.
        const std::optional<MovieDto> stored = movieOf(latest->key.movieId);
        ContinueEntry entry;
        entry.movie = stored ? *stored : MovieDto::fromId(latest->key.movieId);
        entry.updatedAt = latest->updatedAt;
        if (!next) {
            entry.key = latest->key;
            entry.url = latest->url;
            entry.resumeMs = latest->positionMs;
            entry.progress = latest->progress();
            row.append(std::move(entry));
            continue;
        }
        entry.key = next->key;
        entry.url = next->url;
        // Where the user already stopped in that episode (an earlier viewing), in this voice or,
        // failing that, the latest other one.
        const PlaybackPosition *own = nullptr;
        // Finished viewings of the next episode are passed over, so without an unfinished one it
        // starts with no resume point of its own.
        for (const PlaybackPosition *p : titles.constFind(latest->key.movieId)->all) {
            if (p->finished || p->key.season != next->key.season || p->key.episode != next->key.episode)
                continue;
            const bool sameVoice = p->key.voice == next->key.voice;
            const bool ownSameVoice = own && own->key.voice == next->key.voice;
            // The wanted voice beats any other, and between equals the newer wins. With voice A
            // wanted, B at stamp 30, A at 10 and A at 20 are taken in turn, ending with A at 20.
            if (!own || (sameVoice && !ownSameVoice) || (sameVoice == ownSameVoice && newer(p, own)))
                own = p;
        }
        if (own) {
            // Key and address are replaced together, so the voice and the page stay those of that
            // earlier viewing, even if the next part named another voice.
            entry.key = own->key;
            entry.url = own->url;
            entry.resumeMs = own->positionMs;
            entry.progress = own->progress();
        }
        row.append(std::move(entry));
    }
    return row;
}

// What comes next is decided by the order of the lists, not by comparing numbers. A season or
// episode that is no longer listed gives no next part.
std::optional<PlaybackPositions::NextPart> PlaybackPositions::nextEpisode(
    const MovieDto &movie, const PlaybackKey &after, const QString &siteHost)
{
    if (!movie.playerUrls || !isSeriesPart(after))
        return std::nullopt;
    const QList<PlayerSeason> &seasons = movie.playerUrls->seasons;
    const auto seasonAt = std::find_if(seasons.cbegin(), seasons.cend(),
        [&after](const PlayerSeason &s) { return samePartLabel(s.season, after.season); });
    if (seasonAt == seasons.cend())
        return std::nullopt;
    const QList<PlayerEpisode> &episodes = seasonAt->episodes;
    const auto episodeAt = std::find_if(episodes.cbegin(), episodes.cend(),
        [&after](const PlayerEpisode &e) { return samePartLabel(e.episode, after.episode); });
    if (episodeAt == episodes.cend())
        return std::nullopt;

    // The following playable episode (one with a player page), in this season or a later one.
    const PlayerSeason *season = &*seasonAt;
    const PlayerEpisode *found = nullptr;
    // After the last episode of a season this loop does not run, and the search moves on to the
    // seasons below.
    for (auto e = episodeAt + 1; e != episodes.cend() && !found; ++e)
        if (!e->iframeUrl.isEmpty())
            found = &*e;
    // The break leaves only the inner loop; the outer one stops because found is set. A season
    // without a playable episode is passed over.
    for (auto s = seasonAt + 1; s != seasons.cend() && !found; ++s) {
        for (const PlayerEpisode &e : s->episodes) {
            if (!e.iframeUrl.isEmpty()) {
                season = &*s;
                found = &e;
                break;
            }
        }
    }
    if (!found)
        return std::nullopt;

    // The same voice when the episode has it; its only voice when it has one (the details screen
    // then offers no other); else the page chooses.
    QString voice = QStringLiteral("");
    if (!after.voice.isEmpty() && found->voices.contains(after.voice))
        voice = after.voice;
    else if (found->voices.size() == 1)
        voice = found->voices.first();
    NextPart next;
    // The labels are taken as the player list spells them, not from the finished part.
    // assembleRow() compares them exactly with the stored positions to find an earlier viewing.
    next.key = {after.movieId.isEmpty() ? movie.id : after.movieId, season->season, found->episode, voice};
    next.url = PlayerInfo::getWebViewUrl(found->iframeUrl, voice, siteHost);
    return next;
}

} // namespace zyn
