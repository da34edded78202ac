#pragma once

#include "data/dto/movie_dto.h"
#include "data/dto/player_urls.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <optional>
#include <variant>

namespace zyn {

class MovieDownloadManager;

// Whether a voice can be downloaded and how far its download got.
enum class DownloadVoiceState
{
    unavailable, // the row lets the page choose the voice: nothing to download
    available, // no download, or the last one failed or was cancelled
    inProgress,
    downloaded
};

// One way to play a page: with a chosen voice, or (no voice) letting the page choose.
struct VoiceButton
{
    std::optional<QString> voice;
    QString pageUrl;
    std::optional<QString> season;
    std::optional<QString> episode;
    DownloadVoiceState downloadState = DownloadVoiceState::unavailable;
    // Folder and file name of the download's save path.
    std::optional<QPair<QString, QString>> savedFile;
    std::optional<QString> downloadId;
    // While in progress: the fraction received, when the total size is known.
    std::optional<double> downloadProgress;

    bool operator==(const VoiceButton &) const = default;
};

struct BaseEpisodeButton
{
    QString episode;
    std::optional<QString> image;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> date;
    bool isWatched = false;

    bool operator==(const BaseEpisodeButton &) const = default;
};

struct EpisodeButtonWithSubItems : BaseEpisodeButton
{
    QList<VoiceButton> voices;

    bool operator==(const EpisodeButtonWithSubItems &) const = default;
};

struct SeasonButton
{
    QString season;
    QList<EpisodeButtonWithSubItems> episodes;

    bool operator==(const SeasonButton &) const = default;
};

struct TrailerButton
{
    QString name;
    QString url;
    std::optional<QString> season;

    bool operator==(const TrailerButton &) const = default;
};

struct TorrentButton
{
    QString link;
    std::optional<QString> name;
    std::optional<QString> format;
    std::optional<QString> video;
    std::optional<QString> audio;
    std::optional<QString> size;

    bool operator==(const TorrentButton &) const = default;
};

using MovieUrlItem = std::variant<SeasonButton, EpisodeButtonWithSubItems, VoiceButton, TrailerButton, TorrentButton>;

// Turns a title's player links, torrents and trailers into the rows of the details screen's tabs.
// The items are rebuilt from scratch each time; they keep no state.
struct MovieUrlsBuilder
{
    // The "Видео" tab: seasons → episodes → voices for a series, the voices of the title's own page
    // for a film. `watchedPairs` are the (season, episode) texts of the title's watched parts.
    [[nodiscard]] static QList<MovieUrlItem> createMovieUrlItems(const MovieDownloadManager *downloads,
        const QString &movieId, const std::optional<MoviePlayerUrls> &playerUrls, const QList<MovieSeason> &seasons,
        const QList<QPair<QString, QString>> &watchedPairs);
    [[nodiscard]] static QList<MovieUrlItem> createTorrentUrlItems(const QList<TorrentUrl> &torrents);
    [[nodiscard]] static QList<MovieUrlItem> createMovieUrlTrailersItems(
        const std::optional<QList<PlayerTrailer>> &trailers);

    // One map per item for the QML view: "kind" ("season", "episode", "voice", "trailer",
    // "torrent") and the item's fields by name; absent values have no key; sub-items under
    // "episodes" / "voices".
    [[nodiscard]] static QVariantList toQml(const QList<MovieUrlItem> &items);

    // Season and episode texts match as whole numbers when both parse ("01" is 1), else as
    // trimmed texts.
    [[nodiscard]] static bool samePart(const QString &a, const QString &b);
    [[nodiscard]] static QString downloadStateName(DownloadVoiceState state);

private:
    static QList<SeasonButton> _createSeasonsButtons(const MovieDownloadManager *downloads, const QString &movieId,
        const QList<PlayerSeason> &playerSeasons, const QList<MovieSeason> &seasons,
        const QList<QPair<QString, QString>> &watchedPairs);
    static QList<EpisodeButtonWithSubItems> _createEpisodesButtons(const MovieDownloadManager *downloads,
        const QString &movieId, const PlayerSeason &playerSeason, const QList<MovieEpisode> &metadata,
        const QList<QPair<QString, QString>> &watchedPairs);
    static QList<VoiceButton> _createVoicesButtons(const MovieDownloadManager *downloads,
        const std::optional<QString> &episode, const QString &movieId, const std::optional<QString> &season,
        const QString &pageUrl, const QStringList &voices);
};

} // namespace zyn
