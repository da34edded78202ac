// Database timings with a realistic library: thousands of cached titles (cast, seasons, player
// links), tens of thousands of watched episodes, bookmarks and a playlist. Each figure is the
// median of several rounds; list queries are also given as a ratio against a bare SQLite scan of
// the same rows (no decoding) measured in the same run, and every figure against a 60 Hz frame
// (16.7 ms), the budget of one UI-thread stall. Playback positions close it: recording one on the
// UI thread against a bare SQLite upsert of the same row, and the "continue watching" row from
// 5,000 positions against a plain sort of them.
//
//   build/bench/bench_database [titles] [watchedParts]

#include "data/app_paths.h"
#include "data/db/app_database.h"
#include "data/playback_positions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zyn;

namespace {

using Clock = std::chrono::steady_clock;

// Times each call on its own, sorts the figures and takes the one at index size / 2: the fourth of
// 7, or the upper of the two middle ones for an even count. rounds must be at least 1, since an
// empty vector has no element to return.
double medianMs(int rounds, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

CastBaseDto person(int i)
{
    CastBaseDto c;
    c.id = i;
    c.name = QStringLiteral("Актёр Фамилия %1").arg(i);
    c.poster = QStringLiteral("https://img.example/person/%1.png").arg(i);
    return c;
}

// Builds the whole record from n alone, so the same n gives the same title again. Later steps rely
// on that numbering: n = 42 has id 100042 and collapseId 900042, and can be looked up without
// keeping the records.
MovieDto title(int n)
{
    MovieDto m;
    m.id = QString::number(100000 + n);
    m.title = QStringLiteral("Название фильма номер %1").arg(n);
    m.titleEnglish = QStringLiteral("Movie title %1").arg(n);
    m.year = QString::number(1990 + n % 35);
    m.genres = QStringLiteral("драма, комедия, приключения");
    m.country = QStringLiteral("Россия, США");
    m.poster = QStringLiteral("https://img.example/poster/%1.png").arg(n);
    m.rating = QStringLiteral("7.4");
    m.ratingKinopoisk = QStringLiteral("7.1");
    m.ratingImdb = QStringLiteral("6.9");
    m.collapseId = QString::number(900000 + n);
    m.votesKinopoisk = QStringLiteral("12345");
    m.description = QStringLiteral("Длинное описание сюжета. ").repeated(20);
    // People are numbered from n * 20: title 2 gets actors 40 to 54, directors 55 to 57 and
    // producers 58 to 60.
    for (int i = 0; i < 15; ++i)
        m.actors.append(person(n * 20 + i));
    for (int i = 0; i < 3; ++i) {
        m.directors.append(person(n * 20 + 15 + i));
        m.producer.append(person(n * 20 + 18 + i));
    }
    MoviePlayerUrls links;
    links.iframeUrl = QStringLiteral("https://video.example/embed/%1").arg(n);
    links.voices = {QStringLiteral("Дубляж"), QStringLiteral("Многоголосый"), QStringLiteral("Оригинал")};
    if (n % 2 == 0) { // half are series with 3 seasons of 10 episodes
        for (int s = 1; s <= 3; ++s) {
            // Each season is built twice under the same season and episode numbers: once as
            // catalogue data with titles and dates, once as player data with links and voices.
            MovieSeason season;
            season.season = QString::number(s);
            PlayerSeason playerSeason;
            playerSeason.season = season.season;
            for (int e = 1; e <= 10; ++e) {
                MovieEpisode episode;
                episode.episode = QString::number(e);
                episode.title = QStringLiteral("Серия %1").arg(e);
                // Padded to two digits with zeros: episode 3 gives 2021-01-03 and episode 10 gives
                // 2021-01-10.
                episode.date = QStringLiteral("2021-01-%1").arg(e, 2, 10, QLatin1Char('0'));
                season.series.append(episode);
                PlayerEpisode pe;
                pe.episode = episode.episode;
                // The arguments fill only the query suffix, which is then joined to the title's
                // link: n = 4, season 2, episode 7 ends in embed/4?s=2&e=7.
                pe.iframeUrl = links.iframeUrl + QStringLiteral("?s=%1&e=%2").arg(s).arg(e);
                pe.voices = links.voices;
                playerSeason.episodes.append(pe);
            }
            m.seasons.append(season);
            links.seasons.append(playerSeason);
        }
    }
    // Assigned after the loop, because the seasons are appended to the local links first.
    m.playerUrls = links;
    return m;
}

// The reference: the same rows stepped through with the C API, every column read as text.
void bareScan(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    // Adding up the lengths makes every column of every row be read. A non-null value adds one
    // more, so even an empty string counts, while NULL adds nothing.
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            bytes += size_t(sqlite3_column_bytes(st, i)) + (sqlite3_column_text(st, i) ? 1 : 0);
    sqlite3_finalize(st);
    // Zero means that no row came back, also when the statement could not be prepared and stepping
    // it never gave SQLITE_ROW. The reference time then measures no reading at all.
    if (bytes == 0)
        std::printf("(empty scan)\n");
}

// A reference of 0 means there is no bare scan to compare with, and the ratio is left out. For
// example 33.4 ms against a reference of 16.7 ms prints 2.00 frames and x2.0.
void line(const char *what, double ms, double reference = 0)
{
    if (reference > 0)
        std::printf("  %-46s %9.3f ms  %5.2f frames  x%.1f of bare scan\n", what, ms, ms / 16.7, ms / reference);
    else
        std::printf("  %-46s %9.3f ms  %5.2f frames\n", what, ms, ms / 16.7);
}

// The playlist with its titles as the stream read it before: the joined query with every title's
// columns, each row's title decoded again at every tick.
QList<PlaylistItemWithData> playlistAsBefore(AppDatabase &db)
{
    QList<PlaylistItemWithData> out;
    for (const json::DbRow &row : db.connection().query(AppDatabase::playlistWithDataSql())) {
        // A joined row without a title id has no title to decode, so it is left out of the list.
        if (row.value(QStringLiteral("id")).toString().isEmpty())
            continue;
        PlaylistItemWithData entry;
        entry.item.url = row.value(QStringLiteral("p_url")).toString();
        entry.movie = movieFromRow(row);
        out.append(entry);
    }
    return out;
}

// One stream tick as the listener sees it: from the tick to the delivery (wall time), or, when
// nothing is delivered, how long the tick itself took.
struct Tick
{
    double ms = 0;
    bool delivered = false;
};

// Polls the stream once and then runs a local event loop, because a delivery from the reader
// thread can only arrive while this thread processes events. The loop ends on a delivery, an error
// or the 100 ms timer, whichever comes first.
Tick timeTick(DbStreamBase &stream)
{
    QEventLoop loop;
    bool delivered = false;
    const auto done = QObject::connect(&stream, &DbStreamBase::updated, &loop, [&] {
        delivered = true;
        loop.quit();
    });
    const auto failed = QObject::connect(&stream, &DbStreamBase::error, &loop, &QEventLoop::quit);
    const auto start = Clock::now();
    stream.pollNow();
    // Taken before the loop starts, so that a quiet tick is charged only for pollNow itself and
    // not for the 100 ms spent waiting to see that nothing comes.
    const double synchronous = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // A tick that queries hands the query to the reader thread; one that does not returns at once.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(done);
    QObject::disconnect(failed);
    // The flag is what tells a delivery from an error or the timer, since all three end the loop
    // in the same way.
    if (!delivered)
        return {synchronous, false};
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), true};
}

// Unchanged ticks and ticks after `change`, each the median of `rounds`.
void streamLine(
    const char *what, double before, DbStreamBase &stream, const std::function<void(int)> &change, int rounds = 7)
{
    // The first delivery (a whole reading) is not a tick of a screen left open.
    QEventLoop first;
    QObject::connect(&stream, &DbStreamBase::updated, &first, &QEventLoop::quit);
    QTimer::singleShot(60000, &first, &QEventLoop::quit);
    // Waits only if there is no value yet: with one already present, updated might not fire again
    // and the loop would sit until the 60 s timer.
    if (!stream.hasValue())
        first.exec();
    std::vector<double> unchanged;
    std::vector<double> changed;
    int quiet = 0;
    for (int i = 0; i < rounds; ++i) {
        // The order within a round matters: this tick must run before change(i), and the tick
        // after the change takes that change in, so that the next round starts from an unchanged
        // state again.
        const Tick still = timeTick(stream);
        unchanged.push_back(still.ms);
        quiet += still.delivered ? 0 : 1;
        change(i);
        const Tick after = timeTick(stream);
        // A changed tick without a delivery is stored as -1. These sort to the front, so with 7
        // rounds the printed median turns negative once 4 of them brought nothing.
        changed.push_back(after.delivered ? after.ms : -1);
    }
    std::sort(unchanged.begin(), unchanged.end());
    std::sort(changed.begin(), changed.end());
    std::printf("  %-30s %10.3f ms %12.4f ms (%d/%d quiet) %10.3f ms\n", what, before, unchanged[unchanged.size() / 2],
        quiet, rounds, changed[changed.size() / 2]);
}

// 5,000 positions over the first 1,250 titles, four parts each, a few minutes apart: the films in
// their voices, the series in episodes of their first season. A third of the series end on a
// finished episode (their row entry is the next one), every fifth film was watched to the end.
QList<PlaybackPosition> libraryPositions(int titles)
{
    QList<PlaybackPosition> out;
    const int withPositions = std::min(titles, 1250);
    const QStringList voices
        = {QStringLiteral(""), QStringLiteral("Дубляж"), QStringLiteral("Многоголосый"), QStringLiteral("Оригинал")};
    qint64 at = 1700000000000;
    for (int part = 0; part < 4; ++part) {
        for (int n = 0; n < withPositions; ++n) {
            const MovieDto m = title(n);
            PlaybackPosition p;
            const bool series = n % 2 == 0;
            p.key = {m.id, series ? QStringLiteral("1") : QString(), series ? QString::number(1 + part) : QString(),
                series ? voices.at(1) : voices.at(part)};
            p.url = m.playerUrls->iframeUrl;
            p.durationMs = series ? 2'700'000 : 6'000'000;
            const bool finished = series ? (part < 3 || n % 3 == 0) : (part == 3 && n % 5 == 1);
            p.positionMs = finished ? p.durationMs - 10'000 : 600'000 + n;
            p.finished = playback::isFinished(p.positionMs, p.durationMs);
            p.updatedAt = at += 180'000;
            out.append(p);
        }
    }
    return out;
}

void positionsFigures(AppDatabase &db, int titles)
{
    std::printf("\nPlayback positions (median):\n");
    // The file of the library with 5,000 positions in it, as the player wrote them.
    const QList<PlaybackPosition> all = libraryPositions(titles);
    {
        SqliteTransaction t(db.connection());
        for (const PlaybackPosition &p : all)
            db.upsertPlaybackPosition(p);
        t.commit();
    }
    std::printf("  %-46s %9lld positions over %d titles\n", "stored", qlonglong(all.size()), std::min(titles, 1250));
    const double load = medianMs(5, [&] { PlaybackPositions loaded(&db, QStringLiteral("zyn.example")); });
    line("reading them all at start (the mirror)", load);

    // (2) The row. The reference is the least any "newest first" answer over these positions
    // costs: a copy of the 5,000 and a sort by time, no grouping and no title read. A second
    // reference gives the part that reads the titles shown from the file. "First" is a building
    // with nothing read before (as after start); "again" one after it with no title changed
    // (as after each report of the player), which reuses what the first read.
    const double sortMs = medianMs(21, [&] {
        QList<PlaybackPosition> copy = all;
        std::sort(copy.begin(), copy.end(),
            [](const PlaybackPosition &a, const PlaybackPosition &b) { return a.updatedAt > b.updatedAt; });
        if (copy.isEmpty())
            std::printf("(nothing sorted)\n");
    });
    const auto firstRow = [&](const std::function<void(PlaybackPositions &)> &prepare) {
        std::vector<double> times;
        for (int round = 0; round < 7; ++round) {
            PlaybackPositions fresh(&db, QStringLiteral("zyn.example"));
            prepare(fresh);
            const auto start = Clock::now();
            const QList<ContinueEntry> built = fresh.continueRow();
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (built.isEmpty())
                std::printf("(empty row)\n");
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    PlaybackPositions positions(&db, QStringLiteral("zyn.example"));
    QList<ContinueEntry> row = positions.continueRow();
    QStringList shown;
    int next = 0;
    for (const ContinueEntry &e : row) {
        shown << e.movie.id;
        next += e.resumeMs == 0 ? 1 : 0;
    }
    const double readsMs = medianMs(21, [&] {
        for (const QString &id : shown)
            (void)db.getMovie(id);
    });
    const double rowMs = firstRow([](PlaybackPositions &) {});
    const double againMs = medianMs(21, [&] { row = positions.continueRow(); });
    std::printf("  %-46s %9.3f ms\n", "reference: copy and sort the 5,000 by time", sortMs);
    std::printf("  %-46s %9.3f ms\n", "reference: getMovie of the 20 titles shown", readsMs);
    std::printf("  %-46s %9.3f ms  x%.1f of the sort, x%.2f of the reads; goal <= 20 ms\n",
        "continueRow, first (5,000 positions)", rowMs, rowMs / sortMs, rowMs / readsMs);
    std::printf("  %-46s %9.3f ms  x%.1f of the sort\n", "continueRow, again", againMs, againMs / sortMs);
    std::printf("  %-46s %9lld entries (%d next episodes)\n", "row", qlonglong(row.size()), next);

    // The row when the newest titles are 300 series finished on their last episode: each one's
    // player links are read and it is left out, so the row reads further down.
    const auto finishSeries = [](PlaybackPositions &p) {
        for (int n = 0; n < 600; n += 2) {
            const MovieDto m = title(n);
            p.record({m.id, QStringLiteral("3"), QStringLiteral("10"), QStringLiteral("Дубляж")},
                m.playerUrls->iframeUrl, 2'690'000, 2'700'000);
        }
    };
    const double worstMs = firstRow(finishSeries);
    finishSeries(positions);
    const double worstAgainMs = medianMs(11, [&] { row = positions.continueRow(); });
    std::printf("  %-46s %9.3f ms  x%.1f of the sort (%lld entries)\n", "first, 300 newest finished at a last episode",
        worstMs, worstMs / sortMs, qlonglong(row.size()));
    std::printf("  %-46s %9.3f ms  x%.1f of the sort\n", "again, 300 newest finished at a last episode", worstAgainMs,
        worstAgainMs / sortMs);

    // (1) One report of the player on the UI thread: its own commit on the real file. The reference
    // is the same upsert through the bare C API (prepared, bound, stepped, finalized: one statement
    // and its commit, nothing of ours), on the same file in the same run.
    sqlite3 *raw = db.connection().handle();
    int k = 0;
    const auto bareUpsert = [&] {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw,
            "INSERT INTO PlaybackPosition (movieId, season, episode, voice, url, positionMs, durationMs, finished, "
            "updatedAt, hiddenFromRow) VALUES (?, '1', ?, 'Дубляж', 'https://video.example/embed/0', ?, 2700000, 0, ?, "
            "0) ON CONFLICT(movieId, season, episode, voice) DO UPDATE SET url = excluded.url, positionMs = "
            "excluded.positionMs, durationMs = excluded.durationMs, finished = excluded.finished, updatedAt = "
            "excluded.updatedAt, hiddenFromRow = excluded.hiddenFromRow",
            -1, &st, nullptr);
        const QByteArray id = QByteArray::number(100000 + (k * 2) % 2500);
        const QByteArray episode = QByteArray::number(1 + k % 4);
        sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, episode.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 3, 600'000 + k);
        sqlite3_bind_int64(st, 4, QDateTime::currentMSecsSinceEpoch());
        if (sqlite3_step(st) != SQLITE_DONE)
            std::printf("(bare upsert failed)\n");
        sqlite3_finalize(st);
        ++k;
    };
    const auto report = [&] {
        const PlaybackKey key {QString::number(100000 + (k * 2) % 2500), QStringLiteral("1"),
            QString::number(1 + k % 4), QStringLiteral("Дубляж")};
        if (!positions.record(key, QStringLiteral("https://video.example/embed/0"), 600'000 + k, 2'700'000))
            std::printf("(record failed)\n");
        ++k;
    };
    // Interleaved rounds, so that both meet the same state of the file and its journal.
    std::vector<double> bareTimes;
    std::vector<double> recordTimes;
    for (int round = 0; round < 401; ++round) {
        auto start = Clock::now();
        bareUpsert();
        bareTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        start = Clock::now();
        report();
        recordTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(bareTimes.begin(), bareTimes.end());
    std::sort(recordTimes.begin(), recordTimes.end());
    const double bareUs = bareTimes[bareTimes.size() / 2];
    const double recordUs = recordTimes[recordTimes.size() / 2];
    std::printf("  %-46s %9.1f µs  (90th %6.1f µs)\n", "bare SQLite upsert of one row (reference)", bareUs,
        bareTimes[bareTimes.size() * 9 / 10]);
    std::printf("  %-46s %9.1f µs  (90th %6.1f µs)  x%.2f of the bare upsert; goal <= 1000 µs\n",
        "PlaybackPositions::record (UI thread)", recordUs, recordTimes[recordTimes.size() * 9 / 10], recordUs / bareUs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int titles = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int parts = argc > 2 ? std::atoi(argv[2]) : 30000;
    QTemporaryDir dir;
    const QString path = AppPaths::databaseFile(dir.path());

    std::printf("Library: %d titles (all cached with player links, half series), %d watched episodes,\n"
                "2000 bookmarks, 300 playlist entries\n",
        titles, parts);
    {
        auto db = AppDatabase::openAt(path);
        const auto start = Clock::now();
        {
            SqliteTransaction t(db->connection());
            for (int n = 0; n < titles; ++n) {
                MovieDto m = title(n);
                m.watchedTimestamp = 1700000000000 + n;
                db->upsertMovie(m);
            }
            t.commit();
        }
        SqliteTransaction t(db->connection());
        for (int i = 0; i < parts; ++i)
            db->connection().exec(QStringLiteral("INSERT INTO WatchedPart (movieId, season, episode) VALUES (?, ?, ?)"),
                {QString::number(100000 + (i % titles)), QString::number(1 + (i / titles) % 3),
                    QString::number(1 + i % 10)});
        for (int i = 0; i < 2000; ++i) {
            FavoriteDto f;
            f.id = QString::number(100000 + i);
            f.title = QStringLiteral("Закладка %1").arg(i);
            f.genres = QStringLiteral("драма");
            f.listId = 1 + i % 3;
            f.timestamp = 1700000000000 + i;
            db->insertFavorite(f);
        }
        for (int i = 0; i < 300; ++i)
            db->connection().exec(
                QStringLiteral(
                    "INSERT INTO PlaylistItem (movieId, url, season, episode, voice) VALUES (?, ?, ?, ?, ?)"),
                {QString::number(100000 + (i * 7) % titles), QStringLiteral("https://video.example/p/%1").arg(i),
                    QStringLiteral("1"), QString::number(1 + i % 10), QStringLiteral("Дубляж")});
        t.commit();
        std::printf("  filling (one transaction)                     %9.1f ms\n",
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }

    const double open = medianMs(5, [&] { AppDatabase::openAt(path); });
    auto db = AppDatabase::openAt(path);
    sqlite3 *raw = db->connection().handle();

    std::printf("\nSingle operations (median):\n");
    line("open (version-5 file)", open);
    int k = 0;
    line("getMovie (full title by id)",
        medianMs(200, [&] { (void)db->getMovie(QString::number(100000 + (k++ * 37) % titles)); }));
    line("getMovieByCollapseId (no index: scans)",
        medianMs(50, [&] { (void)db->getMovieByCollapseId(QString::number(900000 + (k++ * 37) % titles)); }));
    line("upsertMovie (full title, own commit)", medianMs(50, [&] { db->upsertMovie(title((k++ * 13) % titles)); }));
    line("markAsWatched with an episode (transaction)", medianMs(50, [&] {
        db->markAsWatched(
            QString::number(100000 + (k++ * 11) % titles), SeasonAndEpisode {QStringLiteral("2"), QStringLiteral("7")});
    }));
    line("insertFavorite", medianMs(50, [&] {
        FavoriteDto f;
        f.id = QString::number(k++);
        db->insertFavorite(f);
    }));

    std::printf("\nStream queries, one tick each (median):\n");
    const double bareWatched = medianMs(
        7, [&] { bareScan(raw, "SELECT * FROM MovieDto WHERE watchedTimestamp != 0 ORDER BY watchedTimestamp DESC"); });
    line("watchWatched: every watched title, decoded", medianMs(7, [&] { (void)db->queryWatched(); }), bareWatched);
    const double bareParts = medianMs(50, [&] { bareScan(raw, "SELECT * FROM WatchedPart WHERE movieId = '100042'"); });
    line("watchWatchedParts (one title)", medianMs(200, [&] { (void)db->queryWatchedParts(QStringLiteral("100042")); }),
        bareParts);
    const QByteArray joined = AppDatabase::playlistWithDataSql().toUtf8();
    const double barePlaylist = medianMs(7, [&] { bareScan(raw, joined.constData()); });
    line("watchPlaylistWithData (300 entries, joined)", medianMs(7, [&] { (void)db->queryPlaylistWithData(); }),
        barePlaylist);
    const double bareFavorites = medianMs(20, [&] { bareScan(raw, "SELECT * FROM favorite ORDER BY timestamp DESC"); });
    line("watchFavorites (2000)", medianMs(20, [&] { (void)db->queryFavorites(); }), bareFavorites);
    line("watchRecentHistory", medianMs(50, [&] { (void)db->queryRecentHistory(); }));

    // The streams query on the database's reader thread: what the UI thread feels is the longest
    // gap between the turns of its event loop while a watched-list tick is under way.
    std::printf("\nUI thread during one watchWatched stream tick (query on the reader thread):\n");
    {
        auto stream = db->watchWatched();
        QEventLoop loop;
        QObject::connect(stream.get(), &DbStreamBase::updated, &loop, &QEventLoop::quit);
        QTimer ticker;
        ticker.setInterval(1);
        auto last = Clock::now();
        double longest = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        const auto start = Clock::now();
        ticker.start();
        loop.exec();
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("  %-46s %9.3f ms\n", "delivery after (wall)", wall);
        line("longest UI-thread stall meanwhile", longest);
        std::printf("  %-46s %9lld titles\n", "delivered", qlonglong(stream->value().size()));
    }

    // Before: every tick re-ran its whole query. After: a tick first asks whether its tables
    // changed (none: no query, nothing delivered), and the lists of titles re-read only the titles
    // that changed. "after a change" is from the tick to the delivery.
    std::printf("\nStream ticks (median; before = the whole query at every tick):\n");
    std::printf("  %-30s %13s %28s %14s\n", "", "before", "after: unchanged", "after a change");
    {
        const double before = medianMs(5, [&] { (void)db->queryWatched(); });
        auto stream = db->watchWatched();
        streamLine("watchWatched", before, *stream,
            [&](int i) { db->markAsWatched(QString::number(100000 + (i * 31) % titles), std::nullopt); });
    }
    {
        const double before = medianMs(5, [&] { (void)playlistAsBefore(*db); });
        auto stream = db->watchPlaylistWithData();
        streamLine("watchPlaylistWithData", before, *stream, [&](int i) {
            db->markAsWatched(QString::number(100000 + (i * 7) % titles),
                SeasonAndEpisode {QStringLiteral("1"), QStringLiteral("3")});
        });
    }
    {
        const double before = medianMs(7, [&] { (void)db->queryFavorites(); });
        auto stream = db->watchFavorites();
        streamLine("watchFavorites", before, *stream, [&](int i) {
            FavoriteDto f;
            f.id = QStringLiteral("new%1").arg(i);
            f.listId = 2;
            f.timestamp = QDateTime::currentMSecsSinceEpoch();
            db->insertFavorite(f);
        });
    }
    {
        const double before = medianMs(7, [&] { (void)db->queryPlaylist(); });
        auto stream = db->watchPlaylist();
        streamLine("watchPlaylist", before, *stream, [&](int i) { db->deletePlaylistById(1 + i); });
    }
    {
        const double before = medianMs(7, [&] { (void)db->queryNotifications(); });
        auto stream = db->watchNotifications();
        streamLine("watchNotifications", before, *stream, [&](int i) {
            NotificationDto n;
            n.id = QStringLiteral("n%1").arg(i);
            db->insertNotification(n);
        });
    }
    {
        const double before = medianMs(20, [&] { (void)db->queryRecentHistory(); });
        auto stream = db->watchRecentHistory();
        streamLine("watchRecentHistory", before, *stream, [&](int i) {
            HistoryDto entry;
            entry.query = QStringLiteral("q%1").arg(i);
            db->upsertHistory(entry);
        });
    }
    {
        const double before = medianMs(20, [&] { (void)db->queryWatchedParts(QStringLiteral("100042")); });
        auto stream = db->watchWatchedParts(QStringLiteral("100042"));
        streamLine("watchWatchedParts (one title)", before, *stream, [&](int i) {
            db->markAsWatched(
                QStringLiteral("100042"), SeasonAndEpisode {QStringLiteral("9"), QString::number(100 + i)});
        });
    }

    line("clearWatchedTimestamps (every title)", medianMs(3, [&] { db->clearWatchedTimestamps(); }));

    positionsFigures(*db, titles);
    return 0;
}
