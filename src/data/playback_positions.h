#pragma once

#include "data/dto/movie_dto.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace zyn {

class AppDatabase;

// One playable part of a title: the whole film (season and episode empty) or one episode, in one
// voice (empty: the page chose). Empty texts stand for none, so the key is a plain tuple in SQL.
struct PlaybackKey
{
    QString movieId;
    QString season;
    QString episode;
    QString voice;
    bool operator==(const PlaybackKey &) const = default;
};

// Where the user stopped in one part, as the player last saw it.
struct PlaybackPosition
{
    PlaybackKey key;
    QString url; // the player address as it was played: resuming plays it again
    qint64 positionMs = 0;
    qint64 durationMs = 0; // 0: the page did not tell
    bool finished = false;
    qint64 updatedAt = 0; // ms since the epoch
    // Removed from the "continue watching" row by the user; recording the part again brings it back.
    bool hiddenFromRow = false;

    // 0..1 of the duration; 1 for a finished part; 0 without a duration.
    [[nodiscard]] double progress() const;
    bool operator==(const PlaybackPosition &) const = default;
};

namespace playback {

// Positions in the first 30 seconds are not kept: that is no place worth returning to.
inline constexpr qint64 kMinKeptMs = 30'000;
// The end of a part: its last 5 %, or its last 3 minutes when that is shorter (credits).
inline constexpr double kEndShare = 0.05;
inline constexpr qint64 kMaxEndMs = 180'000;
// The "continue watching" row shows at most this many titles.
inline constexpr int kRowLimit = 20;

// Whether a position this far into a part of this length counts as watched to the end. A part
// of unknown length (0) is never finished by its position.
[[nodiscard]] bool isFinished(qint64 positionMs, qint64 durationMs);
// Whether the position is worth keeping at all.
[[nodiscard]] inline bool isKept(qint64 positionMs)
{
    return positionMs >= kMinKeptMs;
}
// "12:34", or "1:02:03" from an hour on.
[[nodiscard]] QString clockText(qint64 ms);

// The offer of the players to continue a part where it was left: its buttons ("Продолжить с
// 12:34", "С начала"), and where it was left on the part's length ("12:34 из 1:40:00" and 0..1;
// "" and 0 when the length is not known).
inline constexpr auto kResumeFrom = "Продолжить с ";
inline constexpr auto kRestart = "С начала";
[[nodiscard]] QString resumeText(qint64 positionMs);
[[nodiscard]] QString leftAtText(qint64 positionMs, qint64 durationMs);
[[nodiscard]] double leftAtShare(qint64 positionMs, qint64 durationMs);

} // namespace playback

// One card of the "continue watching" row: the title as it is stored and the part to play.
struct ContinueEntry
{
    MovieDto movie; // as stored (title, poster, rating, …); a title that is not stored has only its id
    PlaybackKey key; // the part to play: the latest unfinished one, or the next episode
    QString url; // the player address to open (the recorded one, or the next episode's page)
    qint64 resumeMs = 0; // where to start: 0 for a next episode
    double progress = 0; // the bar on the card
    qint64 updatedAt = 0;
};

// The playback positions of every part the user played, kept in the local database and mirrored
// in memory (one reading at start), so that every card and row can ask for its progress without a
// query. Writes go to the database at once; `revision` grows at every change, so QML bindings
// that call the lookups below re-evaluate by reading it.
class PlaybackPositions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    // How the row finds a title's next episode when the latest one is finished: the player address
    // of the episode after (season, episode) of the stored title (in the order of its player
    // links), with the key of that part; none when it is the last or the links are unknown.
    struct NextPart
    {
        PlaybackKey key;
        QString url;
    };

    // `siteHost` is sent as "host" in player addresses the row builds for next episodes.
    PlaybackPositions(AppDatabase *database, QString siteHost, QObject *parent = nullptr);
    ~PlaybackPositions() override;

    [[nodiscard]] int revision() const { return m_revision; }

    // The player's report: applies the rules (a position in the first 30 s is not written, the
    // end counts as finished), writes the part's row and tells `changed`. Returns whether a row
    // was written. Failures of the database are logged, never raised (the position is then kept
    // in memory for this session, and false is returned).
    bool record(const PlaybackKey &key, const QString &url, qint64 positionMs, qint64 durationMs);
    // The unfinished position of exactly this part, to offer "continue from"; none otherwise.
    [[nodiscard]] std::optional<PlaybackPosition> resumeFor(const PlaybackKey &key) const;
    // The position of exactly this part, finished or not.
    [[nodiscard]] std::optional<PlaybackPosition> positionOf(const PlaybackKey &key) const;
    // Every position of a title, newest first.
    [[nodiscard]] QList<PlaybackPosition> positionsOf(const QString &movieId) const;

    // The "continue watching" row, newest first: per title with an unfinished position (not
    // hidden), its latest part; for a series whose latest part is finished, the next episode when
    // one exists (else the title is left out), resumed where an earlier viewing of it stopped.
    // At most playback::kRowLimit entries. Only the titles shown are read from the database (and
    // of a finished title only its player links), and kept until the database tells they changed.
    [[nodiscard]] QList<ContinueEntry> continueRow() const;
    // The title goes from the row (its positions stay, for the cards' bars).
    void removeFromRow(const QString &movieId);
    // Every position goes (clearing the watched history clears them too).
    void clear();

    // For QML (maps with "known", "progress" 0..1, "finished", "positionMs", "durationMs",
    // "season", "episode", "voice"; "known" false when nothing is recorded):
    // the title's latest part, for its card;
    Q_INVOKABLE QVariantMap titleProgress(const QString &movieId) const;
    // an episode (the latest of its voices) or, with `voice`, exactly that voice's part (a text,
    // the empty one too; undefined or null stands for any voice). The maps also carry "updatedAt".
    Q_INVOKABLE QVariantMap partProgress(
        const QString &movieId, const QString &season, const QString &episode, const QVariant &voice = {}) const;

    // The row's building on its own, for tests and the bench: `positions` in any order,
    // `movieOf` reads a stored title (none when absent), `nextOf` finds a next episode.
    [[nodiscard]] static QList<ContinueEntry> buildContinueRow(const QList<PlaybackPosition> &positions,
        const std::function<std::optional<MovieDto>(const QString &)> &movieOf,
        const std::function<std::optional<NextPart>(const MovieDto &, const PlaybackKey &)> &nextOf);
    // The episode after `after` in the title's player links, in their order (the next one of the
    // same season, else the first of the next season; episodes without a player page are passed
    // over), in the same voice when that episode has it, else its only voice when it has just one
    // (the details screen then offers no other), else none; its address as the details screen
    // would open it.
    [[nodiscard]] static std::optional<NextPart> nextEpisode(
        const MovieDto &movie, const PlaybackKey &after, const QString &siteHost);

Q_SIGNALS:
    void changed();

private:
    void load();
    void bump();
    qint64 nextStamp();
    // The row's building with the next episode found from the title's id and its finished part,
    // so that a finished title with no next episode is passed over without reading all of it.
    [[nodiscard]] static QList<ContinueEntry> assembleRow(const QList<PlaybackPosition> &positions,
        const std::function<std::optional<MovieDto>(const QString &)> &movieOf,
        const std::function<std::optional<NextPart>(const QString &, const PlaybackKey &)> &nextPartOf);
    // Forgets what the database says changed since the row was last built.
    void syncRowCache() const;

    AppDatabase *m_database; // none: positions live in memory only
    QString m_siteHost;
    QHash<QString, QList<PlaybackPosition>> m_byMovie; // each newest first
    int m_revision = 0;
    qint64 m_lastStamp = 0; // the newest updatedAt known
    // What building the row read from the database, kept until those titles change: the titles it
    // showed, and per finished title its next part after the part it was read for.
    struct RowCache
    {
        quint64 validAt = 0;
        QHash<QString, std::optional<MovieDto>> titles;
        QHash<QString, std::pair<PlaybackKey, std::optional<NextPart>>> next;
    };
    mutable RowCache m_rowCache;
};

} // namespace zyn
