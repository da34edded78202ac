// Playback positions: the rules of keeping and finishing, the clock text, the table in a real
// SQLite file (round trip, upsert, hiding, clearing, failures) and the "continue watching" row.
#include "data/db/app_database.h"
#include "data/playback_positions.h"
#include "test_env.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zyn;

namespace {

// Goes into each PlaybackPositions built here and into nextEpisode, and comes back as the host=
// part of next-episode addresses. The expected addresses below spell it out, so changing it means
// changing them too.
const QString kHost = QStringLiteral("zyn.example");

// "id|season|episode|voice|positionMs|durationMs|updatedAt[|hidden]"
PlaybackPosition positionFrom(const QString &spec)
{
    // split keeps empty parts, so a film's "f1||||600000|5400000|10" still gives seven fields,
    // with season, episode and voice empty. A spec needs at least these seven, since at() does not
    // accept an index past the end.
    const QStringList f = spec.split(u'|');
    PlaybackPosition p;
    p.key = {f.at(0), f.at(1), f.at(2), f.at(3)};
    p.positionMs = f.at(4).toLongLong();
    p.durationMs = f.at(5).toLongLong();
    // Worked out by the real rule rather than written in the spec, so a test picks a finished part
    // by its numbers: 1190000 of 1200000 lies past the 1140000 where the last 5 % begins, 600000
    // does not.
    p.finished = playback::isFinished(p.positionMs, p.durationMs);
    p.updatedAt = f.at(6).toLongLong();
    p.hiddenFromRow = f.size() > 7 && f.at(7) == u"hidden";
    // The "played" path differs from the addresses episode() gives, so a test can tell a recorded
    // address from that of a next episode's page.
    p.url = QStringLiteral("https://p.example/played/") + f.mid(0, 4).join(u'/');
    return p;
}

// "id|season|episode|voice|resumeMs" and, when asked, "|url"
QString entryText(const ContinueEntry &e, bool withUrl = false)
{
    // Joined in the same order as the key fields of a position spec, so input and expected row can
    // be read side by side. A next episode that was not started ends in 0.
    QString text = QStringList({e.key.movieId, e.key.season, e.key.episode, e.key.voice}).join(u'|') + u'|'
        + QString::number(e.resumeMs);
    return withUrl ? text + u'|' + e.url : text;
}

PlayerEpisode episode(const QString &number, const QStringList &voices, bool playable = true)
{
    PlayerEpisode e;
    e.episode = number;
    e.voices = voices;
    if (playable)
        e.iframeUrl = QStringLiteral("https://p.example/s1/e") + number;
    return e;
}

// A series in player-link order: season 1 with three episodes, season 2 with two playable ones
// and a third that has no player page yet.
MovieDto series()
{
    // The voices are spread so that each way of choosing one comes up: A stops after episode 2 of
    // season 1, B runs on into season 2, and episode 2 of season 2 has C alone. Changing a list
    // here changes the expected rows of several tests.
    MovieDto m = MovieDto::fromId(QStringLiteral("s1"));
    m.title = QStringLiteral("Сериал");
    MoviePlayerUrls links;
    PlayerSeason one;
    one.season = QStringLiteral("1");
    one.episodes = {episode(QStringLiteral("1"), {QStringLiteral("A"), QStringLiteral("B")}),
        episode(QStringLiteral("2"), {QStringLiteral("A"), QStringLiteral("B")}),
        episode(QStringLiteral("3"), {QStringLiteral("B"), QStringLiteral("C")})};
    PlayerSeason two;
    two.season = QStringLiteral("2");
    // Episode 3 has neither voices nor an address, so episode 2 counts as the last one that can be
    // watched. rowFollowsChangedTitles fills it in later by its index, so its place in the list
    // matters.
    two.episodes = {episode(QStringLiteral("1"), {QStringLiteral("B"), QStringLiteral("C")}),
        episode(QStringLiteral("2"), {QStringLiteral("C")}), episode(QStringLiteral("3"), {}, false)};
    links.seasons = {one, two};
    m.playerUrls = links;
    return m;
}

MovieDto film(const QString &id)
{
    MovieDto m = MovieDto::fromId(id);
    m.title = QStringLiteral("Фильм ") + id;
    return m;
}

QHash<QString, MovieDto> storedTitles()
{
    QHash<QString, MovieDto> titles;
    titles.insert(QStringLiteral("s1"), series());
    for (const char *id : {"f1", "f2", "f3"})
        titles.insert(QString::fromLatin1(id), film(QString::fromLatin1(id)));
    return titles;
}

// Asks the table directly and goes past whatever PlaybackPositions holds in memory, so a check on
// it speaks for the file. count(*) gives one row even for an empty table, so there is a first row
// to read.
qint64 rowCount(AppDatabase &db)
{
    return db.connection()
        .query(QStringLiteral("SELECT count(*) AS n FROM PlaybackPosition"))
        .first()
        .value(QStringLiteral("n"))
        .toLongLong();
}

} // namespace

// Qt Test runs each private slot as a test, and one with a _data partner once per row of that
// partner's table. The one object lives through the whole run, so tests share the temporary home
// but take a new database path from freshPath().
class TestPlaybackPositions : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Raised before use, so the first file is positions1.sqlite. It must not be reset between
    // tests, or a later one would open a file that already holds rows.
    int m_counter = 0;

    QString freshPath() { return m_home.filePath(QStringLiteral("positions%1.sqlite").arg(++m_counter)); }

private Q_SLOTS:
    // Whether a position is kept, whether it finishes its part and the bar it gives.
    void keptAndFinishedRules_data()
    {
        // The column types must match what newRow streams in exactly. That is why the numbers are
        // wrapped in qint64: a bare literal such as 0 would arrive as an int and be refused.
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<double>("progress");
        // Kept from 30 s on.
        QTest::newRow("start") << qint64(0) << qint64(600'000) << false << false << 0.0;
        // Too early to be kept, yet the bar is not zero: progress() works from position and length
        // and does not ask whether the position would be recorded.
        QTest::newRow("just under 30 s") << qint64(29'999) << qint64(600'000) << false << false << 29'999 / 600'000.0;
        QTest::newRow("exactly 30 s") << qint64(30'000) << qint64(600'000) << true << false << 0.05;
        // Unknown length: never finished, no bar.
        QTest::newRow("duration 0") << qint64(7'200'000) << qint64(0) << true << false << 0.0;
        // 10 min: the last 5 % (30 s) is the end.
        QTest::newRow("10 min, just before the last 5 %")
            << qint64(569'999) << qint64(600'000) << true << false << 569'999 / 600'000.0;
        // The end begins at the length less the shorter of 5 % and 3 min: 600000 - 30000 = 570000.
        // From there on the bar is expected full, although the plain quotient is 0.95.
        QTest::newRow("10 min, exactly at the last 5 %") << qint64(570'000) << qint64(600'000) << true << true << 1.0;
        // 60 min: 5 % and 3 min are the same 180 s.
        QTest::newRow("60 min, just before the end")
            << qint64(3'419'999) << qint64(3'600'000) << true << false << 3'419'999 / 3'600'000.0;
        QTest::newRow("60 min, exactly at the end") << qint64(3'420'000) << qint64(3'600'000) << true << true << 1.0;
        // 120 min: 3 min is shorter than 5 % (6 min), so 3 min counts.
        QTest::newRow("120 min, at the 5 % bound") << qint64(6'840'000) << qint64(7'200'000) << true << false << 0.95;
        // Here the 3 min decide: 7200000 - 180000 = 7020000, so 1 ms less is still unfinished. The
        // row above, at 6840000, would already count as finished if 5 % were used alone.
        QTest::newRow("120 min, just before the last 3 min")
            << qint64(7'019'999) << qint64(7'200'000) << true << false << 7'019'999 / 7'200'000.0;
        QTest::newRow("120 min, exactly at the last 3 min")
            << qint64(7'020'000) << qint64(7'200'000) << true << true << 1.0;
        // A length that is no whole number of milliseconds at 5 %: 950.95 s of 1001 s.
        QTest::newRow("1001 s, just past the fractional bound")
            << qint64(950'950) << qint64(1'001'000) << true << true << 1.0;
        QTest::newRow("1001 s, 1 ms before the fractional bound")
            << qint64(950'949) << qint64(1'001'000) << true << false << 950'949 / 1'001'000.0;
        // A position beyond the length still gives a full bar of 1.0, not 700000 / 600000.
        QTest::newRow("past the end") << qint64(700'000) << qint64(600'000) << true << true << 1.0;
    }
    void keptAndFinishedRules()
    {
        QFETCH(qint64, positionMs);
        QFETCH(qint64, durationMs);
        QFETCH(bool, kept);
        QFETCH(bool, finished);
        QFETCH(double, progress);
        QCOMPARE(playback::isKept(positionMs), kept);
        QCOMPARE(playback::isFinished(positionMs, durationMs), finished);
        PlaybackPosition p;
        p.positionMs = positionMs;
        p.durationMs = durationMs;
        // Set from the table instead of calling isFinished, so progress() is checked by itself:
        // with the flag it must give 1.0, without it the quotient. QCOMPARE allows doubles a tiny
        // relative difference, so the written quotients need not match to the last bit.
        p.finished = finished;
        QCOMPARE(p.progress(), progress);
    }

    void clockText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0:00");
        // Anything below zero is shown as the start, with no minus sign.
        QTest::newRow("negative") << qint64(-5'000) << QStringLiteral("0:00");
        QTest::newRow("below a second") << qint64(999) << QStringLiteral("0:00");
        // Parts of a second are cut off, not rounded: 9500 ms is 0:09. The same rule keeps 3599999
        // ms at 59:59 instead of turning it into an hour.
        QTest::newRow("seconds") << qint64(9'500) << QStringLiteral("0:09");
        QTest::newRow("minutes") << qint64(754'000) << QStringLiteral("12:34");
        QTest::newRow("just under an hour") << qint64(3'599'999) << QStringLiteral("59:59");
        QTest::newRow("one hour") << qint64(3'600'000) << QStringLiteral("1:00:00");
        // 3723 s is 1 h, 2 min and 3 s. Minutes get a leading zero once there is an hour before
        // them, while without one 9 s reads 0:09.
        QTest::newRow("hours") << qint64(3'723'000) << QStringLiteral("1:02:03");
        QTest::newRow("ten hours") << qint64(36'061'000) << QStringLiteral("10:01:01");
    }
    void clockText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(playback::clockText(ms), text);
    }

    // What is recorded is in the file: a new reading of it gives every position back, and
    // clearing leaves none there.
    void positionsSurviveReopeningAndClear()
    {
        const QString path = freshPath();
        // The three keys cover the shapes a key takes: a film with a voice but no season or
        // episode, an episode with no voice chosen, and an episode with all fields filled.
        const PlaybackKey filmKey {QStringLiteral("f1"), QString(), QString(), QStringLiteral("Дубляж")};
        const PlaybackKey e1 {QStringLiteral("s1"), QStringLiteral("1"), QStringLiteral("1"), QString()};
        const PlaybackKey e2 {QStringLiteral("s1"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("A")};
        QList<PlaybackPosition> recorded;
        {
            // Each block closes the database before the next one opens the same path. Within it
            // positions is declared after db and so goes first, which matters because it is handed
            // the bare pointer.
            auto db = AppDatabase::openAt(path);
            PlaybackPositions positions(db.get(), kHost);
            QVERIFY(positions.record(filmKey, QStringLiteral("https://p.example/f1"), 754'000, 5'400'000));
            // Finished by the 5 % rule: 5 % of 2520000 is 126000, so the end begins at 2394000.
            // The next record has length 0 and therefore cannot finish, however far it gets.
            QVERIFY(positions.record(e1, QStringLiteral("https://p.example/e1"), 2'500'000, 2'520'000));
            QVERIFY(positions.record(e2, QStringLiteral("https://p.example/e2"), 61'000, 0));
            recorded = positions.positionsOf(QStringLiteral("s1"));
            QCOMPARE(recorded.size(), 2);
            QCOMPARE(recorded.at(0).key, e2); // newest first
            QVERIFY(recorded.at(1).finished);
            // The list now holds the film, then e2, then e1. The second block relies on that order
            // when it compares at(0) with the film and mid(1) with the series.
            recorded.prepend(*positions.positionOf(filmKey));
            // Pins the schema version that a newly made file carries. It has to be raised here
            // together with the schema.
            QCOMPARE(db->connection().userVersion(), qint64(5));
        }
        {
            auto db = AppDatabase::openAt(path);
            PlaybackPositions positions(db.get(), kHost);
            const PlaybackPosition f = *positions.positionOf(filmKey);
            QCOMPARE(f, recorded.at(0));
            QCOMPARE(f.key.season, QStringLiteral("")); // "none" reads back as the empty text
            QCOMPARE(f.url, QStringLiteral("https://p.example/f1"));
            QCOMPARE(f.positionMs, qint64(754'000));
            QCOMPARE(f.durationMs, qint64(5'400'000));
            QVERIFY(!f.finished);
            QVERIFY(f.updatedAt > 0);
            QCOMPARE(positions.positionsOf(QStringLiteral("s1")), recorded.mid(1));
            // resumeFor filters what positionOf still returns: e1 is in the file, but being
            // finished it is no place to resume from.
            QVERIFY(!positions.resumeFor(e1)); // finished: nothing to offer
            QCOMPARE(positions.resumeFor(e2)->positionMs, qint64(61'000));
            // The title is represented by its latest part, e2, and not by e1, which was recorded
            // earlier.
            QCOMPARE(positions.titleProgress(QStringLiteral("s1")).value(QStringLiteral("episode")).toString(),
                QStringLiteral("2"));

            // Made after the loading and the lookups, so it counts the signals of clear() alone:
            // one for the whole clearing, not one per removed position.
            QSignalSpy changed(&positions, &PlaybackPositions::changed);
            positions.clear();
            QCOMPARE(changed.size(), 1);
            QCOMPARE(positions.positionsOf(QStringLiteral("s1")), QList<PlaybackPosition>());
            QCOMPARE(rowCount(*db), qint64(0));
        }
        // A third opening shows that clear() reached the file. The checks above, apart from the
        // row count, could be met by emptying the memory.
        auto db = AppDatabase::openAt(path);
        PlaybackPositions positions(db.get(), kHost);
        QVERIFY(!positions.positionOf(filmKey));
        QVERIFY(positions.continueRow().isEmpty());
    }

    // One row per part; a report in the first 30 s changes nothing; a report brings a part the
    // user removed from the row back.
    void recordRules()
    {
        auto db = AppDatabase::openAt(freshPath());
        PlaybackPositions positions(db.get(), kHost);
        // Listens from the start, so the counts below include every call. A refused record must
        // add nothing, which is why the count is 0 here and 2 after two accepted ones.
        QSignalSpy changed(&positions, &PlaybackPositions::changed);
        const PlaybackKey key {QStringLiteral("f1"), QString(), QString(), QString()};

        QVERIFY(!positions.record(key, QStringLiteral("u0"), 10'000, 600'000));
        QVERIFY(!positions.positionOf(key));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(rowCount(*db), qint64(0));

        QVERIFY(positions.record(key, QStringLiteral("u1"), 60'000, 600'000));
        // A copy, taken before the second record overwrites the entry, so there is an earlier time
        // to compare with.
        const PlaybackPosition first = *positions.positionOf(key);
        QVERIFY(positions.record(key, QStringLiteral("u2"), 120'000, 600'000));
        QCOMPARE(rowCount(*db), qint64(1));
        QCOMPARE(positions.positionOf(key)->positionMs, qint64(120'000));
        QCOMPARE(positions.positionOf(key)->url, QStringLiteral("u2"));
        // Strictly later, though both records may fall within the same millisecond. The
        // newest-first order depends on such times being distinct.
        QVERIFY(positions.positionOf(key)->updatedAt > first.updatedAt);
        QCOMPARE(changed.size(), 2);
        // The revision moves in step with the signal: two accepted records, two steps. The refused
        // report at 10 s left it alone.
        QCOMPARE(positions.revision(), 2);

        // Going back to the start (a new viewing) keeps the earlier place.
        const int revision = positions.revision();
        QVERIFY(!positions.record(key, QStringLiteral("u3"), 5'000, 600'000));
        QCOMPARE(positions.positionOf(key)->positionMs, qint64(120'000));
        QCOMPARE(positions.revision(), revision);
        // A second object over the same database loads from the table, so this reads what was
        // written and not what the first object remembers. The checks on hiddenFromRow below use
        // the same way.
        QCOMPARE(PlaybackPositions(db.get(), kHost).positionOf(key)->positionMs, qint64(120'000));

        positions.removeFromRow(QStringLiteral("f1"));
        // Removing from the row marks the position and does not delete it: it can still be looked
        // up, it just gives no card.
        QVERIFY(positions.positionOf(key)->hiddenFromRow);
        QVERIFY(positions.continueRow().isEmpty());
        QVERIFY(PlaybackPositions(db.get(), kHost).positionOf(key)->hiddenFromRow);
        // Hiding counts as one change, so whoever watches the revision learns that the row is
        // different.
        QCOMPARE(positions.revision(), revision + 1);

        QVERIFY(positions.record(key, QStringLiteral("u4"), 130'000, 600'000));
        QVERIFY(!positions.positionOf(key)->hiddenFromRow);
        QVERIFY(!PlaybackPositions(db.get(), kHost).positionOf(key)->hiddenFromRow);
        QCOMPARE(positions.continueRow().size(), 1);

        // No title, no row.
        QVERIFY(!positions.record({}, QStringLiteral("u5"), 60'000, 600'000));
        // The record with an empty key was refused, so the table still holds the single row of f1.
        QCOMPARE(rowCount(*db), qint64(1));
    }

    // Lookups for the cards and the details screen's rows.
    void progressMaps()
    {
        // With no database the object still records and answers lookups, for as long as it lives.
        PlaybackPositions positions(nullptr, kHost); // memory only
        const QString id = QStringLiteral("s1");
        // The order of the three records decides the answers below: for episode 1 the voiceless
        // position is later than A's, and for the whole title episode 2 is the latest.
        QVERIFY(positions.record({id, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("A")},
            QStringLiteral("u"), 300'000, 1'200'000));
        QVERIFY(positions.record({id, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("")},
            QStringLiteral("u"), 1'190'000, 1'200'000));
        QVERIFY(positions.record({id, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("B")},
            QStringLiteral("u"), 600'000, 1'200'000));

        const QVariantMap title = positions.titleProgress(id);
        QCOMPARE(title.value(QStringLiteral("known")).toBool(), true);
        QCOMPARE(title.value(QStringLiteral("episode")).toString(), QStringLiteral("2"));
        QCOMPARE(title.value(QStringLiteral("voice")).toString(), QStringLiteral("B"));
        // 600000 / 1200000. The finished position of episode 1 is further along but older, so it
        // does not count here.
        QCOMPARE(title.value(QStringLiteral("progress")).toDouble(), 0.5);
        QCOMPARE(title.value(QStringLiteral("positionMs")).toLongLong(), qint64(600'000));
        QCOMPARE(title.value(QStringLiteral("durationMs")).toLongLong(), qint64(1'200'000));

        // The episode's latest voice, or exactly one.
        const QVariantMap latest = positions.partProgress(id, QStringLiteral("1"), QStringLiteral("1"));
        // An empty voice is a voice of its own here and the latest for this episode. It stopped at
        // 1190000 of 1200000, past the end bound, hence the full bar.
        QCOMPARE(latest.value(QStringLiteral("voice")).toString(), QStringLiteral(""));
        QCOMPARE(latest.value(QStringLiteral("finished")).toBool(), true);
        QCOMPARE(latest.value(QStringLiteral("progress")).toDouble(), 1.0);
        const QVariantMap voiceA
            = positions.partProgress(id, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("A"));
        QCOMPARE(voiceA.value(QStringLiteral("finished")).toBool(), false);
        QCOMPARE(voiceA.value(QStringLiteral("progress")).toDouble(), 0.25);
        // Passing an empty voice differs from leaving the argument out: it asks for exactly that
        // voice. Episode 2 was recorded in B alone, so nothing is known.
        QCOMPARE(positions.partProgress(id, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral(""))
                     .value(QStringLiteral("known"))
                     .toBool(),
            false);
        for (const QVariantMap &none : {positions.titleProgress(QStringLiteral("f9")),
                 positions.partProgress(id, QStringLiteral("2"), QStringLiteral("1"))}) {
            QCOMPARE(none.value(QStringLiteral("known")).toBool(), false);
            QCOMPARE(none.value(QStringLiteral("progress")).toDouble(), 0.0);
            QCOMPARE(none.value(QStringLiteral("finished")).toBool(), false);
        }
    }

    // The file failing under it is logged; nothing is raised, and the session keeps the position.
    void databaseFailuresAreLoggedNotRaised()
    {
        auto db = AppDatabase::openAt(freshPath());
        PlaybackPositions positions(db.get(), kHost);
        // Dropped after positions has been built, so its loading went well and each later write is
        // what meets the missing table.
        db->connection().exec(QStringLiteral("DROP TABLE PlaybackPosition"));
        const PlaybackKey key {QStringLiteral("f1"), QString(), QString(), QString()};
        const QRegularExpression warning(QStringLiteral("^PlaybackPositions: cannot .*no such table"));
        // One expected warning for each of record, removeFromRow and clear. Qt Test fails a test
        // whose announced message does not come, so the count also proves that each call logs.
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtWarningMsg, warning);
        // False here means that the file did not take it. Unlike a report in the first 30 s, the
        // position is held in memory all the same, as the next line checks.
        QVERIFY(!positions.record(key, QStringLiteral("u"), 60'000, 600'000));
        QCOMPARE(positions.positionOf(key)->positionMs, qint64(60'000));
        positions.removeFromRow(QStringLiteral("f1"));
        positions.clear();
        // The fourth warning belongs to the new object, which fails while loading and starts out
        // empty.
        QTest::ignoreMessage(QtWarningMsg, warning);
        QVERIFY(!PlaybackPositions(db.get(), kHost).positionOf(key));
    }

    // The row from a set of positions over stored titles (s1 is a series, f1..f3 films, u1 and
    // u2 are not stored). updatedAt is the last field of a position; "hidden" follows it.
    void continueRow_data()
    {
        QTest::addColumn<QStringList>("positions");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("film unfinished") << QStringList {"f1||||600000|5400000|10"} << QStringList {"f1||||600000"};
        QTest::newRow("film finished is left out")
            << QStringList {"f1||||5300000|5400000|10", "f2||||60000|5400000|5"} << QStringList {"f2||||60000"};
        QTest::newRow("the title's latest part, unfinished") << QStringList {"s1|1|1|A|600000|1200000|10",
            "s1|1|2|A|300000|1200000|20"} << QStringList {"s1|1|2|A|300000"};
        // The latest part, 1|1|B, is finished, so the card moves on to episode 2. B is offered
        // there and is kept, and nothing was watched of it yet, hence 0. The older stop in A plays
        // no part.
        QTest::newRow("finished: the next episode in the same voice")
            << QStringList {"s1|1|1|A|600000|1200000|10", "s1|1|1|B|1190000|1200000|20"} << QStringList {"s1|1|2|B|0"};
        // Episode 3 offers B and C but not A. With more than one to choose from, the voice is left
        // empty.
        QTest::newRow("finished: the next episode lacks the voice")
            << QStringList {"s1|1|2|A|1190000|1200000|20"} << QStringList {"s1|1|3||0"};
        QTest::newRow("finished: the page's own choice stays it")
            << QStringList {"s1|1|2||1190000|1200000|20"} << QStringList {"s1|1|3||0"};
        QTest::newRow("finished last of a season: the first of the next")
            << QStringList {"s1|1|3|B|1190000|1200000|20"} << QStringList {"s1|2|1|B|0"};
        // Episode 2 of season 2 lacks B, but C is its one voice, so C is taken instead of leaving
        // the voice empty.
        QTest::newRow("finished: the next episode's only voice")
            << QStringList {"s1|2|1|B|1190000|1200000|20"} << QStringList {"s1|2|2|C|0"};
        // Episode 3 of season 2 has no page, so nothing follows and the series drops out of the
        // row.
        QTest::newRow("finished last episode is left out")
            << QStringList {"s1|2|2|C|1190000|1200000|20", "f1||||60000|5400000|5"} << QStringList {"f1||||60000"};
        // Both A and B have a stop in episode 2. The voice just finished wins, so the card resumes
        // A at 400000 although B's stop is newer (6 against 5).
        QTest::newRow("finished: the next episode resumes where it stopped")
            << QStringList {"s1|1|2|A|400000|1200000|5", "s1|1|2|B|500000|1200000|6", "s1|1|1|A|1190000|1200000|20"}
            << QStringList {"s1|1|2|A|400000"};
        // With no stop in A, the one in B is used, voice included, even though episode 2 is
        // offered in A too.
        QTest::newRow("finished: the next episode's stop in another voice") << QStringList {
            "s1|1|2|B|500000|1200000|6", "s1|1|1|A|1190000|1200000|20"} << QStringList {"s1|1|2|B|500000"};
        // Finding the next episode needs the title's links, and u1 has none stored. The unfinished
        // case below gets by with the recorded key and position.
        QTest::newRow("finished episode of an unknown title is left out")
            << QStringList {"u1|1|1||1190000|1200000|20"} << QStringList {};
        QTest::newRow("unknown title unfinished: by its id")
            << QStringList {"u1|1|1||60000|1200000|20"} << QStringList {"u1|1|1||60000"};
        QTest::newRow("hidden is left out")
            << QStringList {"f1||||600000|5400000|10|hidden", "f2||||60000|0|5"} << QStringList {"f2||||60000"};
        // The hidden mark belongs to a part, not to the title. The hidden episode 1 is passed over
        // despite its later time (30), and episode 2 speaks for the series.
        QTest::newRow("a part recorded after hiding") << QStringList {"s1|1|1|A|600000|1200000|30|hidden",
            "s1|1|2|A|300000|1200000|20"} << QStringList {"s1|1|2|A|300000"};
        // The input is out of order on purpose. The series leads because its card keeps the time
        // of the finished episode, 30, although the card shows the next one; then come 20, 10 and
        // 5.
        QTest::newRow("newest first") << QStringList {"f1||||60000|0|10", "s1|1|1|A|1190000|1200000|30",
            "u2||||70000|0|20", "f3||||80000|0|5"}
                                      << QStringList {"s1|1|2|A|0", "u2||||70000", "f1||||60000", "f3||||80000"};
    }
    void continueRow()
    {
        QFETCH(QStringList, positions);
        QFETCH(QStringList, row);
        QList<PlaybackPosition> list;
        for (const QString &spec : positions)
            list.append(positionFrom(spec));
        const QHash<QString, MovieDto> titles = storedTitles();
        // The return type is written out because the two branches give different types. An unknown
        // title must come back as nullopt, not as an empty movie, for the cases with u1 and u2 to
        // work.
        const auto movieOf = [&titles](const QString &id) -> std::optional<MovieDto> {
            const auto found = titles.constFind(id);
            return found == titles.cend() ? std::nullopt : std::optional<MovieDto>(*found);
        };
        const auto nextOf = [](const MovieDto &movie, const PlaybackKey &after) {
            return PlaybackPositions::nextEpisode(movie, after, kHost);
        };
        const QList<ContinueEntry> built = PlaybackPositions::buildContinueRow(list, movieOf, nextOf);
        QStringList texts;
        for (const ContinueEntry &e : built) {
            texts << entryText(e);
            // The id is filled in even for a title that is not stored, so a card can be opened by
            // it while its title text is empty.
            QCOMPARE(e.movie.id, e.key.movieId);
            QCOMPARE(e.movie.title, titles.value(e.key.movieId).title); // empty for one not stored
        }
        // Compares the whole list, so a missing card, an extra one and a wrong order all fail.
        QCOMPARE(texts, row);
    }

    // What a card of the row carries: the recorded address and bar, or the next episode's page
    // as the details screen opens it.
    void rowEntriesCarryAddressAndBar()
    {
        const auto movieOf = [](const QString &id) -> std::optional<MovieDto> {
            return id == u"s1" ? std::optional(series()) : std::nullopt;
        };
        const auto nextOf = [](const MovieDto &movie, const PlaybackKey &after) {
            return PlaybackPositions::nextEpisode(movie, after, kHost);
        };
        // u1 is unknown to movieOf, so its card must come wholly from the position: 1350000 /
        // 5400000 gives the bar of 0.25. The local name hides the film() helper inside this test.
        const PlaybackPosition film = positionFrom(QStringLiteral("u1||||1350000|5400000|10"));
        const QList<ContinueEntry> row = PlaybackPositions::buildContinueRow(
            {film, positionFrom(QStringLiteral("s1|1|3|B|1190000|1200000|20"))}, movieOf, nextOf);
        QCOMPARE(row.size(), 2);
        // Though passed second, the series is newer and comes first. After 1|3 in B follows 2|1,
        // whose page ends in e1, with oneSound naming the voice that was kept.
        QCOMPARE(row.at(0).url,
            QStringLiteral("https://p.example/s1/e1?episodesOpen=false&sharing=false&oneSound=B"
                           "&host=zyn.example"));
        // An unstarted next episode has an empty bar, but its time is that of the finished
        // episode, which places it in the row.
        QCOMPARE(row.at(0).progress, 0.0);
        QCOMPARE(row.at(0).updatedAt, qint64(20));
        QCOMPARE(row.at(1).url, film.url);
        QCOMPARE(row.at(1).progress, 0.25);
        QCOMPARE(row.at(1).updatedAt, qint64(10));
        // The page choosing the voice: no voice in the address.
        const auto next = PlaybackPositions::nextEpisode(
            series(), {QStringLiteral("s1"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("A")}, kHost);
        // Episode 3 does not have A and offers two voices, so oneSound is missing from the address
        // and the page chooses.
        QVERIFY(next);
        QCOMPARE(
            next->url, QStringLiteral("https://p.example/s1/e3?episodesOpen=false&sharing=false&host=zyn.example"));
        // A film, and a part the links do not know, have no next.
        QVERIFY(!PlaybackPositions::nextEpisode(series(), {QStringLiteral("s1"), {}, {}, {}}, kHost));
        // Season 7 is not in the links. An unknown place must give nothing, not fall back to the
        // first episode.
        QVERIFY(!PlaybackPositions::nextEpisode(
            series(), {QStringLiteral("s1"), QStringLiteral("7"), QStringLiteral("1"), {}}, kHost));
    }

    // At most the row's limit, newest first, and only the titles shown are read.
    void rowIsLimitedAndReadsOnlyWhatItShows()
    {
        QList<PlaybackPosition> list;
        // Times rise with the index, so newest first means highest number first. 5399000 of
        // 5400000 is finished and 60000 is not, which leaves the 20 even ones as candidates.
        for (int i = 0; i < 40; ++i) // odd ones finished films: never candidates
            list.append(positionFrom(
                QStringLiteral("t%1||||%2|5400000|%3").arg(i).arg(i % 2 ? 5'399'000 : 60'000).arg(1000 + i)));
        int reads = 0;
        const auto movieOf = [&reads](const QString &id) -> std::optional<MovieDto> {
            ++reads;
            return film(id);
        };
        // Gives no next part, so a finished title cannot come back into the row by way of a
        // following episode.
        const auto nextOf = [](const MovieDto &, const PlaybackKey &) -> std::optional<PlaybackPositions::NextPart> {
            return std::nullopt;
        };
        // Fewer candidates than the limit: all of them.
        QCOMPARE(PlaybackPositions::buildContinueRow(list.mid(0, 10), movieOf, nextOf).size(), 5);
        // The first building also counted its lookups. Without the reset the check on reads below
        // would include them.
        reads = 0;
        for (int i = 40; i < 50; ++i)
            list.append(positionFrom(QStringLiteral("t%1||||60000|5400000|%2").arg(i).arg(1000 + i)));
        // 30 candidates: the 10 newest, then every other one of the earlier (the odd ones finished).
        const QList<ContinueEntry> row = PlaybackPositions::buildContinueRow(list, movieOf, nextOf);
        QCOMPARE(row.size(), playback::kRowLimit);
        // As many lookups as cards: finished films such as t39 must be dropped, and the building
        // stopped at the limit, before movieOf is called for them.
        QCOMPARE(reads, playback::kRowLimit);
        QCOMPARE(row.first().key.movieId, QStringLiteral("t49"));
        QCOMPARE(row.at(9).key.movieId, QStringLiteral("t40"));
        QCOMPARE(row.at(10).key.movieId, QStringLiteral("t38"));
        // t49 to t40 make ten cards, then t38, t36 and so on down to t20 make ten more. This holds
        // for a limit of 20 and has to be worked out again if kRowLimit changes.
        QCOMPARE(row.last().key.movieId, QStringLiteral("t20"));
    }

    // The row of the object reads the stored titles and builds next episodes with its site host.
    void rowOverTheDatabase()
    {
        auto db = AppDatabase::openAt(freshPath());
        db->upsertMovie(series());
        db->upsertMovie(film(QStringLiteral("f1")));
        PlaybackPositions positions(db.get(), kHost);
        QVERIFY(positions.record(
            {QStringLiteral("f1"), QString(), QString(), QString()}, QStringLiteral("uf"), 90'000, 5'400'000));
        // 1195000 of 1200000 is finished, so the series' card must move on to episode 2. Being
        // recorded after the film, it is also expected first.
        QVERIFY(positions.record({QStringLiteral("s1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("A")},
            QStringLiteral("us"), 1'195'000, 1'200'000));
        const QList<ContinueEntry> row = positions.continueRow();
        QCOMPARE(row.size(), 2);
        QCOMPARE(row.at(0).movie.title, QStringLiteral("Сериал"));
        QCOMPARE(entryText(row.at(0), true),
            QStringLiteral("s1|1|2|A|0|https://p.example/s1/e2?episodesOpen=false&sharing=false&oneSound=A"
                           "&host=zyn.example"));
        QCOMPARE(row.at(1).movie.title, QStringLiteral("Фильм f1"));
        // The film is unfinished and keeps the address it was recorded with, whereas the series'
        // card above has one built from the links and the host.
        QCOMPARE(entryText(row.at(1), true), QStringLiteral("f1||||90000|uf"));

        positions.removeFromRow(QStringLiteral("s1"));
        QCOMPARE(positions.continueRow().size(), 1);
        // The new object builds its row from the file, so the removal was written there as well.
        QCOMPARE(PlaybackPositions(db.get(), kHost).continueRow().size(), 1);
    }

    // The row keeps what it read of the titles between buildings, until a title changes: through
    // the database's writes or by anything else writing to the file.
    void rowFollowsChangedTitles()
    {
        auto db = AppDatabase::openAt(freshPath());
        // Kept as a variable because the test changes it later and stores it again under the same
        // id.
        MovieDto stored = series();
        db->upsertMovie(stored);
        db->upsertMovie(film(QStringLiteral("f1")));
        PlaybackPositions positions(db.get(), kHost);
        QVERIFY(positions.record(
            {QStringLiteral("f1"), QString(), QString(), QString()}, QStringLiteral("uf"), 90'000, 5'400'000));
        // The last episode that has a page, finished. With nothing to follow it the series is
        // absent at first, until episode 3 gets an address.
        QVERIFY(positions.record({QStringLiteral("s1"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("C")},
            QStringLiteral("us"), 1'195'000, 1'200'000));
        // Builds the row anew on each call and puts the title text in front, so a stale title
        // shows up as well as a stale episode.
        const auto texts = [&positions] {
            QStringList out;
            for (const ContinueEntry &e : positions.continueRow())
                out << e.movie.title + u'|' + entryText(e);
            return out;
        };
        QCOMPARE(texts(), QStringList({"Фильм f1|f1||||90000"})); // the series' last episode is done
        // Asked again with nothing changed in between: the titles kept from the first building
        // must give the same row.
        QCOMPARE(texts(), QStringList({"Фильм f1|f1||||90000"}));

        // A new episode comes with the title's next loading.
        stored.playerUrls->seasons[1].episodes[2].iframeUrl = QStringLiteral("https://p.example/s1/e3");
        stored.playerUrls->seasons[1].episodes[2].voices = {QStringLiteral("C")};
        db->upsertMovie(stored);
        // No position was recorded in between. The new links alone bring the series back, at the
        // top because its finished part is the later record.
        QCOMPARE(texts(), QStringList({"Сериал|s1|2|3|C|0", "Фильм f1|f1||||90000"}));

        // Another program renames a title in the file.
        db->connection().exec(QStringLiteral("UPDATE MovieDto SET title = 'Другое' WHERE id = 'f1'"));
        // This write went past upsertMovie as plain SQL, so the row must notice a change that the
        // database class did not make itself.
        QCOMPARE(texts(), QStringList({"Сериал|s1|2|3|C|0", "Другое|f1||||90000"}));
        // Two writes with no building between them. The second must bring the film's old title
        // back, and the first must not take the series' card out of the row.
        db->markAsWatched(QStringLiteral("s1"), std::nullopt);
        db->upsertMovie(film(QStringLiteral("f1")));
        QCOMPARE(texts(), QStringList({"Сериал|s1|2|3|C|0", "Фильм f1|f1||||90000"}));
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc line after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPlaybackPositions)
#include "test_playback_positions.moc"
