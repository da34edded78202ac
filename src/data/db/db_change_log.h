#pragma once

#include <QSet>
#include <QString>

#include <array>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace zyn {

// What changed in the database, and when, so that a polling list can tell that its tables are as
// it last read them (and skip its query), and a list of titles can re-read only the titles that
// changed. Written on the UI thread by the database's write operations, read on the reader thread
// by the streams' queries. A change it cannot place (another connection wrote, or a statement run
// outside the write operations) counts as a change of everything.
class DbChangeLog
{
public:
    enum Table : unsigned
    {
        Titles = 1u << 0, // "MovieDto"
        WatchedParts = 1u << 1,
        Favorites = 1u << 2,
        Notifications = 1u << 3,
        SearchHistory = 1u << 4,
        Playlist = 1u << 5,
        AllTables = (1u << 6) - 1,
    };

    // A change of `tables`; for "MovieDto", of possibly every title.
    void touch(unsigned tables);
    // A change of the stored title `id` (and of nothing else).
    void touchTitle(const QString &id);

    // The latest change of any of `tables`: equal values mean none of them changed in between.
    [[nodiscard]] quint64 generation(unsigned tables) const;
    // The titles changed after `since`, and the generation that answer is valid at; none when that
    // cannot be told (every title may have changed, or the log no longer reaches back that far).
    [[nodiscard]] std::pair<std::optional<QSet<QString>>, quint64> titlesChangedSince(quint64 since) const;

private:
    static constexpr std::size_t kKeptTitleChanges = 4096;
    static constexpr int kTables = 6;

    mutable std::mutex m_mutex;
    quint64 m_sequence = 1;
    std::array<quint64, kTables> m_tableSequence {1, 1, 1, 1, 1, 1};
    quint64 m_allTitlesSequence = 1; // the latest change of possibly every title
    std::deque<std::pair<quint64, QString>> m_titleChanges; // oldest first
};

} // namespace zyn
