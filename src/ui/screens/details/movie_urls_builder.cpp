/*
 * Builds the rows of the details screen's tabs as typed variant items, then flattens them into
 * maps that QML can read. For a series, seasons lead to episodes and episodes to voices, each
 * level built by its own helper; a film goes straight to the voices of its own page. Player links
 * decide which rows exist, while season metadata and watched pairs only add to them. The download
 * manager may be null and is only queried, once for each named voice. The toQml step walks the
 * finished items and repeats the same nesting in the maps.
 */
#include "movie_urls_builder.h"

#include "data/downloads/movie_download_manager.h"

#include <QFileInfo>
#include <QVariantMap>

namespace zyn {

namespace {

// The records keep an absent text as a null string.
std::optional<QString> present(const QString &text)
{
    // Only a null string counts as absent: an empty but non-null text comes back as a present "",
    // so it still gets a key in the map.
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

template<class T> std::optional<T> firstOr(const std::optional<T> &a, const std::optional<T> &b)
{
    // Looks at presence, not content: a present empty text in `a` still wins over a filled `b`.
    return a ? a : b;
}

void put(QVariantMap &map, const QString &key, const std::optional<QString> &value)
{
    // The key is left out rather than set to an empty value, so QML reads undefined for an absent
    // field.
    if (value)
        map.insert(key, *value);
}

QVariantMap voiceMap(const VoiceButton &v)
{
    QVariantMap m;
    m.insert(QStringLiteral("kind"), QStringLiteral("voice"));
    put(m, QStringLiteral("voice"), v.voice);
    m.insert(QStringLiteral("pageUrl"), v.pageUrl);
    put(m, QStringLiteral("season"), v.season);
    put(m, QStringLiteral("episode"), v.episode);
    m.insert(QStringLiteral("downloadState"), MovieUrlsBuilder::downloadStateName(v.downloadState));
    // The progress key exists only in this state. An unknown total size is passed as -1, which
    // cannot be mistaken for a fraction between 0 and 1.
    if (v.downloadState == DownloadVoiceState::inProgress)
        m.insert(QStringLiteral("downloadProgress"), v.downloadProgress.value_or(-1.0));
    // Folder and file name go in together or not at all, so a view may test either key for both.
    if (v.savedFile) {
        m.insert(QStringLiteral("savedFolder"), v.savedFile->first);
        m.insert(QStringLiteral("savedFileName"), v.savedFile->second);
    }
    put(m, QStringLiteral("downloadId"), v.downloadId);
    return m;
}

// Used both for episodes nested in a season and for an episode standing as an item of its own.
QVariantMap episodeMap(const EpisodeButtonWithSubItems &e)
{
    QVariantMap m;
    m.insert(QStringLiteral("kind"), QStringLiteral("episode"));
    m.insert(QStringLiteral("episode"), e.episode);
    put(m, QStringLiteral("image"), e.image);
    put(m, QStringLiteral("title"), e.title);
    put(m, QStringLiteral("description"), e.description);
    put(m, QStringLiteral("date"), e.date);
    m.insert(QStringLiteral("isWatched"), e.isWatched);
    QVariantList voices;
    for (const VoiceButton &v : e.voices)
        voices.append(voiceMap(v));
    m.insert(QStringLiteral("voices"), voices);
    return m;
}

// Each branch writes a distinct "kind", which is what tells the view which other keys to expect.
QVariantMap itemMap(const MovieUrlItem &item)
{
    if (const auto *s = std::get_if<SeasonButton>(&item)) {
        QVariantMap m;
        m.insert(QStringLiteral("kind"), QStringLiteral("season"));
        m.insert(QStringLiteral("season"), s->season);
        QVariantList episodes;
        for (const EpisodeButtonWithSubItems &e : s->episodes)
            episodes.append(episodeMap(e));
        m.insert(QStringLiteral("episodes"), episodes);
        return m;
    }
    if (const auto *e = std::get_if<EpisodeButtonWithSubItems>(&item))
        return episodeMap(*e);
    if (const auto *v = std::get_if<VoiceButton>(&item))
        return voiceMap(*v);
    if (const auto *t = std::get_if<TrailerButton>(&item)) {
        QVariantMap m;
        m.insert(QStringLiteral("kind"), QStringLiteral("trailer"));
        m.insert(QStringLiteral("name"), t->name);
        m.insert(QStringLiteral("url"), t->url);
        put(m, QStringLiteral("season"), t->season);
        return m;
    }
    // The torrent is the one alternative left here. If MovieUrlItem gains another type without a
    // branch above, this std::get throws std::bad_variant_access.
    const auto &t = std::get<TorrentButton>(item);
    QVariantMap m;
    m.insert(QStringLiteral("kind"), QStringLiteral("torrent"));
    m.insert(QStringLiteral("link"), t.link);
    put(m, QStringLiteral("name"), t.name);
    put(m, QStringLiteral("format"), t.format);
    put(m, QStringLiteral("video"), t.video);
    put(m, QStringLiteral("audio"), t.audio);
    put(m, QStringLiteral("size"), t.size);
    return m;
}

} // namespace

// Seasons take precedence: when there are any, the title's own page address is not looked at.
// Without player links, or with neither seasons nor an address, the list is empty.
QList<MovieUrlItem> MovieUrlsBuilder::createMovieUrlItems(const MovieDownloadManager *downloads, const QString &movieId,
    const std::optional<MoviePlayerUrls> &playerUrls, const QList<MovieSeason> &seasons,
    const QList<QPair<QString, QString>> &watchedPairs)
{
    QList<MovieUrlItem> items;
    if (!playerUrls)
        return items;
    if (!playerUrls->seasons.isEmpty()) {
        // The helper's result is a temporary that lives until the loop ends, so its elements can
        // be moved out instead of copied.
        for (SeasonButton &s : _createSeasonsButtons(downloads, movieId, playerUrls->seasons, seasons, watchedPairs))
            items.append(std::move(s));
        return items;
    }
    if (!playerUrls->iframeUrl.isEmpty()) {
        // A film has no season or episode; passing nullopt for both makes the download lookup ask
        // for the title as a whole and leaves those keys out of the voice maps.
        for (VoiceButton &v : _createVoicesButtons(
                 downloads, std::nullopt, movieId, std::nullopt, playerUrls->iframeUrl, playerUrls->voices))
            items.append(std::move(v));
    }
    return items;
}

QList<SeasonButton> MovieUrlsBuilder::_createSeasonsButtons(const MovieDownloadManager *downloads,
    const QString &movieId, const QList<PlayerSeason> &playerSeasons, const QList<MovieSeason> &seasons,
    const QList<QPair<QString, QString>> &watchedPairs)
{
    QList<SeasonButton> out;
    out.reserve(playerSeasons.size());
    for (const PlayerSeason &ps : playerSeasons) {
        QList<MovieEpisode> metadata;
        // The first metadata season with an equal label supplies the episode details. Without a
        // match the list stays empty and the season still gets its row, filled from the player
        // data alone.
        for (const MovieSeason &s : seasons) {
            if (s.season == ps.season) {
                metadata = s.series;
                break;
            }
        }
        out.append(
            {.season = ps.season, .episodes = _createEpisodesButtons(downloads, movieId, ps, metadata, watchedPairs)});
    }
    return out;
}

// Gives one row per player episode, in the player's order. An episode known only to the metadata
// gets no row, as there is nothing to play for it.
QList<EpisodeButtonWithSubItems> MovieUrlsBuilder::_createEpisodesButtons(const MovieDownloadManager *downloads,
    const QString &movieId, const PlayerSeason &playerSeason, const QList<MovieEpisode> &metadata,
    const QList<QPair<QString, QString>> &watchedPairs)
{
    QList<EpisodeButtonWithSubItems> out;
    out.reserve(playerSeason.episodes.size());
    for (const PlayerEpisode &pe : playerSeason.episodes) {
        // Points into `metadata`, which the caller keeps alive for the whole call; null means that
        // no details were found for this episode.
        const MovieEpisode *meta = nullptr;
        for (const MovieEpisode &m : metadata) {
            if (m.episode == pe.episode) {
                meta = &m;
                break;
            }
        }
        EpisodeButtonWithSubItems e;
        e.episode = pe.episode;
        // An episode without a page address keeps its row but has no voices under it.
        if (!pe.iframeUrl.isEmpty())
            e.voices
                = _createVoicesButtons(downloads, pe.episode, movieId, playerSeason.season, pe.iframeUrl, pe.voices);
        // Metadata comes first and the player's own field is the fallback. The description below
        // has no player counterpart, so it stays absent without metadata.
        e.image = firstOr(meta ? present(meta->snap) : std::nullopt, present(pe.iframePoster));
        e.title = firstOr(meta ? present(meta->title) : std::nullopt, present(pe.name));
        e.description = meta ? present(meta->descr) : std::nullopt;
        // Three sources in turn: the metadata date, the Russian release, the world release. With
        // the first two null, the world release is shown.
        e.date = firstOr(
            firstOr(meta ? present(meta->date) : std::nullopt, present(pe.releaseRu)), present(pe.releaseWorld));
        for (const auto &[season, episode] : watchedPairs) {
            // Both labels have to match, and samePart compares them as numbers where it can: a
            // watched pair ("1", "02") marks episode "2" of season "01".
            if (samePart(season, playerSeason.season) && samePart(episode, pe.episode)) {
                e.isWatched = true;
                break;
            }
        }
        out.append(std::move(e));
    }
    return out;
}

// The number of rows follows from the voices: none gives one row without a voice, one gives just
// that voice, and three give four rows, the first without a voice.
QList<VoiceButton> MovieUrlsBuilder::_createVoicesButtons(const MovieDownloadManager *downloads,
    const std::optional<QString> &episode, const QString &movieId, const std::optional<QString> &season,
    const QString &pageUrl, const QStringList &voices)
{
    QList<VoiceButton> out;
    // With a single voice the page has nothing to choose; otherwise the first row lets it choose.
    if (voices.size() != 1)
        out.append({.voice = std::nullopt,
            .pageUrl = pageUrl,
            .season = season,
            .episode = episode,
            .downloadState = DownloadVoiceState::unavailable});
    for (const QString &voice : voices) {
        VoiceButton v {.voice = voice,
            .pageUrl = pageUrl,
            .season = season,
            .episode = episode,
            .downloadState = DownloadVoiceState::available};
        // The lookup key is title, voice, season and episode together, so the same voice in two
        // episodes has separate downloads. Without a manager each named voice is simply available.
        const std::optional<DownloadEntry> entry
            = downloads ? downloads->find(movieId, voice, season, episode) : std::nullopt;
        if (entry) {
            switch (entry->status) {
            case DownloadStatus::downloading:
            case DownloadStatus::queued:
                v.downloadState = DownloadVoiceState::inProgress;
                v.downloadProgress = entry->progress();
                break;
            case DownloadStatus::completed:
                v.downloadState = DownloadVoiceState::downloaded;
                break;
            case DownloadStatus::failed:
            case DownloadStatus::canceled:
            case DownloadStatus::paused: // a new start goes on with it
                break;
            }
            // Set for any entry found, whatever its status, so a row that is available again after
            // a failure still carries its file and id. The path is only split as text:
            // "/videos/a.mp4" gives "/videos" and "a.mp4".
            const QFileInfo file(entry->savePath);
            v.savedFile = qMakePair(file.path(), file.fileName());
            v.downloadId = entry->id;
        }
        out.append(std::move(v));
    }
    return out;
}

QList<MovieUrlItem> MovieUrlsBuilder::createTorrentUrlItems(const QList<TorrentUrl> &torrents)
{
    QList<MovieUrlItem> items;
    items.reserve(torrents.size());
    for (const TorrentUrl &t : torrents)
        items.append(TorrentButton {.link = t.link,
            .name = present(t.name),
            .format = present(t.format),
            .video = present(t.video),
            .audio = present(t.audio),
            .size = present(t.size)});
    return items;
}

QList<MovieUrlItem> MovieUrlsBuilder::createMovieUrlTrailersItems(const std::optional<QList<PlayerTrailer>> &trailers)
{
    QList<MovieUrlItem> items;
    if (!trailers)
        return items;
    for (const PlayerTrailer &t : *trailers) {
        if (t.iframeUrl.isNull())
            continue; // nothing to play; an empty address is kept as given
        // Tests for empty rather than null, so a trailer row always has a visible name.
        items.append(TrailerButton {.name = t.name.isEmpty() ? QStringLiteral("Безымянный трейлер") : t.name,
            .url = t.iframeUrl,
            .season = present(t.season)});
    }
    return items;
}

// Keeps order and length: the map at index i describes the item at index i.
QVariantList MovieUrlsBuilder::toQml(const QList<MovieUrlItem> &items)
{
    QVariantList out;
    out.reserve(items.size());
    for (const MovieUrlItem &item : items)
        out.append(itemMap(item));
    return out;
}

bool MovieUrlsBuilder::samePart(const QString &a, const QString &b)
{
    return samePartLabel(a, b);
}

// These strings are the "downloadState" values in the voice maps, so changing one changes what the
// views have to compare with.
QString MovieUrlsBuilder::downloadStateName(DownloadVoiceState state)
{
    switch (state) {
    case DownloadVoiceState::unavailable:
        return QStringLiteral("unavailable");
    case DownloadVoiceState::available:
        return QStringLiteral("available");
    case DownloadVoiceState::inProgress:
        return QStringLiteral("inProgress");
    case DownloadVoiceState::downloaded:
        return QStringLiteral("downloaded");
    }
    // Reached only by a value outside the enum. Leaving out a default label lets the compiler warn
    // when a new state is not handled above.
    return QStringLiteral("unavailable");
}

} // namespace zyn
