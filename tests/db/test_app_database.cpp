// The local database on real SQLite files: opening and upgrading old files, the storing rules of
// titles and watched marks, the joined playlist and the polling streams.
#include "data/db/app_database.h"
#include "test_env.h"
#include "test_files.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

using namespace zyn;

namespace {

// The title table as each earlier version created it; later versions appended their columns.
const QString kMovieV1 = QStringLiteral(
    "CREATE TABLE MovieDto ( id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL DEFAULT '', titleEnglish TEXT, "
    "year TEXT, genres TEXT NOT NULL DEFAULT '', country TEXT, season TEXT, series TEXT, poster TEXT, age TEXT, "
    "duration TEXT, rating TEXT, ratingKinopoisk TEXT, ratingImdb TEXT, ratingTmdb TEXT, collapseQuality TEXT, "
    "collapseId TEXT, watchedTimestamp INTEGER NOT NULL DEFAULT 0 )");

// Builds a file as a given schema version would have left it, using SqliteDb directly so that no
// upgrade runs. The title table starts in its version-1 form, the columns of later versions are
// appended by number, then one title, one watched part and one favorite are stored for the upgrade
// to preserve. The extra columns imitate a file that is partly ahead of its version number.
void buildOldFile(const QString &path, int version, const QStringList &extraMovieColumns = {})
{
    SqliteDb db(path);
    const QStringList &schema = AppDatabase::schemaStatements();
    // Relies on the order of the schema list: index 1 has to be the title table, which is swapped
    // for its version-1 form here. The other tables are created from the current statements
    // whatever version is asked for.
    for (int i = 0; i < schema.size(); ++i)
        db.exec(i == 1 ? kMovieV1 : schema.at(i));
    // The groups add up: version 1 has 18 title columns, version 2 adds 1 for 19, version 3 adds 6
    // + 9 + 5 for 39, and version 4 adds 2 for 41, the number the upgrade test expects at the end.
    QStringList columns;
    if (version >= 2)
        columns << QStringLiteral("playerUrls TEXT");
    if (version >= 3)
        columns << QStringLiteral("votesKinopoisk TEXT") << QStringLiteral("votesImdb TEXT")
                << QStringLiteral("votesTmdb TEXT") << QStringLiteral("description TEXT NOT NULL DEFAULT ''")
                << QStringLiteral("premiereRussia TEXT NOT NULL DEFAULT ''")
                << QStringLiteral("premiereWorld TEXT NOT NULL DEFAULT ''");
    for (const char *c :
        {"actors", "actorsDubbing", "directors", "scenario", "producer", "operator", "composer", "sequels", "seasons"})
        if (version >= 3)
            columns << QString::fromLatin1(c) + QStringLiteral(" TEXT NOT NULL DEFAULT '[]'");
    if (version >= 3)
        columns << QStringLiteral("canceled INTEGER NOT NULL DEFAULT 0")
                << QStringLiteral("finished INTEGER NOT NULL DEFAULT 0")
                << QStringLiteral("nextEpisode TEXT NOT NULL DEFAULT ''")
                << QStringLiteral("lgbt INTEGER NOT NULL DEFAULT 0")
                << QStringLiteral("adver INTEGER NOT NULL DEFAULT 0");
    if (version >= 4)
        columns << QStringLiteral("ratingZyn TEXT") << QStringLiteral("votesZyn TEXT");
    // SQLite accepts an added NOT NULL column only with a default that is not null, hence the
    // defaults in the lists above. An extra column that the version already brings would fail here
    // as a duplicate, so the callers pass names their version lacks.
    for (const QString &c : columns + extraMovieColumns)
        db.exec(QStringLiteral("ALTER TABLE MovieDto ADD COLUMN ") + c);
    db.exec(QStringLiteral("INSERT INTO MovieDto (id, title, genres, collapseId, watchedTimestamp) "
                           "VALUES ('7', 'Старый', 'драма', 'c7', 1234)"));
    db.exec(QStringLiteral("INSERT INTO WatchedPart (movieId, season, episode) VALUES ('7', '1', '2')"));
    // Positional values without a column list: the count has to match the favorite table exactly,
    // so a column added to that table breaks this line.
    db.exec(QStringLiteral("INSERT INTO favorite VALUES ('7', 'Старый', 'драма', NULL, NULL, 2, 99)"));
    // A new SQLite file has user version 0. The number written here is what tells the opening code
    // which upgrade steps are still due.
    db.setUserVersion(version);
}

QStringList columnsOf(SqliteDb &db, const QString &table)
{
    QStringList out;
    for (const auto &row : db.query(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        out << row.value(QStringLiteral("name")).toString();
    return out;
}

// A title with text, flag, list and nested fields filled, so that a column lost or swapped in
// storing shows up when the whole record is compared. The collapse id follows from the id ("42"
// gives "c-42"), and a mark of 0 stands for a title that carries no watched time.
MovieDto richTitle(const QString &id, qint64 watched)
{
    MovieDto m = MovieDto::fromId(id);
    m.title = QStringLiteral("Фильм");
    m.titleEnglish = QStringLiteral("Film");
    m.year = QStringLiteral("2021");
    m.genres = QStringLiteral("драма");
    m.country = QStringLiteral("Россия");
    m.rating = QStringLiteral("7.0");
    m.ratingZyn = QStringLiteral("8.1");
    m.votesKinopoisk = QStringLiteral("1 000");
    m.description = QStringLiteral("Описание");
    m.premiereWorld = QStringLiteral("2020-12-31");
    CastBaseDto actor;
    actor.id = 1;
    actor.name = QStringLiteral("Актёр");
    actor.poster = QStringLiteral("a.jpg");
    m.actors = {actor};
    // The actors list already holds its own copy, so this gives the operator id 4 while the actor
    // keeps id 1; mixing up the two columns would then be noticed.
    actor.id = 4;
    m.operator_ = {actor};
    SequelDto sequel;
    sequel.id = 77;
    sequel.title = QStringLiteral("Продолжение");
    m.sequels = {sequel};
    m.canceled = true;
    m.adver = true;
    m.nextEpisode = QStringLiteral("скоро");
    MovieSeason season;
    season.season = QStringLiteral("1");
    MovieEpisode episode;
    episode.episode = QStringLiteral("1");
    episode.title = QStringLiteral("Пилот");
    season.series = {episode};
    m.seasons = {season};
    MoviePlayerUrls links;
    links.iframeUrl = QStringLiteral("https:/") + QStringLiteral("/v.example/e/1");
    links.voices = {QStringLiteral("Дубляж")};
    m.playerUrls = links;
    m.collapseId = QStringLiteral("c-") + id;
    m.watchedTimestamp = watched;
    return m;
}

} // namespace

// The tests share one temporary folder, but each opening of a new database takes its own file from
// freshPath(), so rows written by one test or data row are not seen by the next.
class TestAppDatabase : public QObject
{
    Q_OBJECT

    TempHome m_home;
    // Lives as long as the test object, across data rows too, which keeps the file names distinct.
    int m_counter = 0;

    // Returns a name without creating the file: the first call gives db1.sqlite, the second
    // db2.sqlite. It stays outside the private slots because Qt Test would otherwise run it as a
    // test.
    QString freshPath() { return m_home.filePath(QStringLiteral("db%1.sqlite").arg(++m_counter)); }

private Q_SLOTS:
    void newFileGetsTheWholeSchema()
    {
        const QString path = freshPath();
        {
            // Opened in a block of its own so that this opening is over before the bytes of the
            // file are read for the comparison below.
            auto db = AppDatabase::openAt(path);
            QCOMPARE(db->connection().userVersion(), qint64(5));
            // The filter leaves out SQLite's internal objects, such as the automatic index behind
            // a text primary key. Names sort by byte value, capitals before small letters, which
            // is why "favorite" comes after "WatchedPart" in the expected list.
            const auto objects = db->connection().query(
                QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"));
            QStringList names;
            for (const auto &o : objects)
                names << o.value(QStringLiteral("type")).toString() + u':' + o.value(QStringLiteral("name")).toString();
            QCOMPARE(names,
                QStringList({"table:HistoryDto", "table:MovieDto", "table:PlaybackPosition", "table:PlaylistItem",
                    "table:WatchedPart", "table:favorite", "index:index_PlaylistItem_movieId",
                    "index:index_WatchedPart_movieId", "table:notification"}));
            // Compared in order, without sorting: a new file has to have its title columns exactly
            // in the sequence of movieColumns().
            QCOMPARE(columnsOf(db->connection(), QStringLiteral("MovieDto")), AppDatabase::movieColumns());
            // SQLite keeps this setting per connection and not in the file, so it has to be
            // switched on with each opening; this checks that openAt() did it.
            QCOMPARE(db->connection()
                         .query(QStringLiteral("PRAGMA foreign_keys"))
                         .first()
                         .value(QStringLiteral("foreign_keys"))
                         .toInt(),
                1);
        }
        // A second opening changes nothing in the file.
        const QByteArray before = readFile(path);
        AppDatabase::openAt(path);
        QCOMPARE(readFile(path), before);
    }

    void upgradesOldFiles_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("version 1") << 1 << QStringList();
        QTest::newRow("version 2") << 2 << QStringList();
        // Starts with 19 + 2 = 21 title columns. The step to version 3 has to pass over the two
        // that exist and add the others, still ending at 41 without a duplicate.
        QTest::newRow("version 2 with some later columns")
            << 2 << QStringList({"votesImdb TEXT", "seasons TEXT NOT NULL DEFAULT '[]'"});
        QTest::newRow("version 3") << 3 << QStringList();
        QTest::newRow("version 4") << 4 << QStringList();
        QTest::newRow("version 5 without playback positions") << 5 << QStringList();
        // 39 columns of version 3 plus these two make the full 41, so there is nothing to add
        // although the version number is unknown to the upgrade.
        QTest::newRow("version 9 (a later release)") << 9 << QStringList({"ratingZyn TEXT", "votesZyn TEXT"});
    }
    // Opens a file of the given version and checks three things in turn: the schema reached, the
    // old rows still readable, and a full title written over the old one.
    void upgradesOldFiles()
    {
        QFETCH(int, version);
        QFETCH(QStringList, extra);
        const QString path = freshPath();
        // Version 9 is built as a full version-3 table plus the later columns: it must be left alone.
        buildOldFile(path, version == 9 ? 3 : version, extra);
        if (version == 9)
            SqliteDb(path).setUserVersion(9);

        auto db = AppDatabase::openAt(path);
        // Expected for the version-9 row as well: opening sets its number to 5, while its columns
        // stay as they were.
        QCOMPARE(db->connection().userVersion(), qint64(5));
        QStringList columns = columnsOf(db->connection(), QStringLiteral("MovieDto"));
        QCOMPARE(columns.size(), 41);
        // Both sides are sorted because upgraded columns sit in the order they were appended. In
        // the version-2 row with extras, votesImdb and seasons come before the rest of the
        // version-3 group.
        std::sort(columns.begin(), columns.end());
        QStringList expected = AppDatabase::movieColumns();
        std::sort(expected.begin(), expected.end());
        QCOMPARE(columns, expected);
        // The additive table comes with every opening, the version staying.
        QCOMPARE(columnsOf(db->connection(), QStringLiteral("PlaybackPosition")),
            QStringList({"movieId", "season", "episode", "voice", "url", "positionMs", "durationMs", "finished",
                "updatedAt", "hiddenFromRow"}));

        // What the old file held is still there and reads by the current rules.
        const auto old = db->getMovie(QStringLiteral("7"));
        QVERIFY(old);
        QCOMPARE(old->title, QStringLiteral("Старый"));
        QCOMPARE(old->watchedTimestamp, qint64(1234));
        // The old row was inserted without cast or links. The missing list has to read as empty
        // and the missing links as no value, whether the column came with the file or with the
        // upgrade.
        QVERIFY(old->actors.isEmpty());
        QVERIFY(!old->playerUrls);
        QCOMPARE(db->queryWatchedParts(QStringLiteral("7")).size(), 1);
        QVERIFY(db->getFavoriteById(QStringLiteral("7")));

        // And the current rules write to it.
        const MovieDto rich = richTitle(QStringLiteral("7"), 0);
        db->upsertMovie(rich);
        MovieDto expectedTitle = rich;
        // The title is stored with mark 0, which keeps the mark already in the row: 1234 from the
        // old file survives while the other fields are replaced.
        expectedTitle.watchedTimestamp = 1234;
        QCOMPARE(*db->getMovie(QStringLiteral("7")), expectedTitle);
    }

    // The duplicate column makes the step from version 1 to 2 throw, unlike the step to version 3,
    // which tolerates columns that exist. Comparing the bytes shows that nothing of the attempt
    // stayed behind, and the version is still 1, so the next opening starts from the same state.
    void failedUpgradeLeavesTheFileAsItWas()
    {
        // A version-1 file whose table already has the version-2 column: that step may not fail silently.
        const QString path = freshPath();
        buildOldFile(path, 1, {QStringLiteral("playerUrls TEXT")});
        const QByteArray before = readFile(path);
        QVERIFY_THROWS_EXCEPTION(DbError, AppDatabase::openAt(path));
        QCOMPARE(readFile(path), before);
        QCOMPARE(SqliteDb(path).userVersion(), qint64(1));
    }

    void fileThatIsNoDatabaseIsNeverTouched()
    {
        const QString path = freshPath();
        // 22 bytes repeated 100 times give 2200, well past the 100-byte header by which SQLite
        // recognises its files, so the refusal comes from the content and not from a short file.
        const QByteArray notes = QByteArray("not a database at all\n").repeated(100);
        {
            // The block closes the file and so flushes its buffer; otherwise the opening below
            // could meet an empty file, which SQLite takes for a new database.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(notes);
        }
        QVERIFY_THROWS_EXCEPTION(DbError, AppDatabase::openAt(path));
        QCOMPARE(readFile(path), notes);
        // A journal or write-ahead log beside the file would mean that a write had been started
        // before the content was refused.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    void upsertKeepsOrOverwritesTheWatchedMark_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("incoming");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("incoming 0 keeps the mark") << qint64(1000) << qint64(0) << qint64(1000);
        QTest::newRow("incoming mark overwrites") << qint64(1000) << qint64(2000) << qint64(2000);
        QTest::newRow("never watched stays 0") << qint64(0) << qint64(0) << qint64(0);
    }
    // Stores a full title, then a sparse one under the same id. The second replaces the first in
    // all the fields checked except the mark, which follows its own rule: 0 keeps what is stored,
    // another value replaces it.
    void upsertKeepsOrOverwritesTheWatchedMark()
    {
        QFETCH(qint64, stored);
        QFETCH(qint64, incoming);
        QFETCH(qint64, expected);
        auto db = AppDatabase::openAt(freshPath());
        const MovieDto first = richTitle(QStringLiteral("42"), stored);
        db->upsertMovie(first);
        QCOMPARE(*db->getMovie(QStringLiteral("42")), first); // every column round-trips

        // The new record replaces the others column by column, player links included.
        MovieDto second = MovieDto::fromId(QStringLiteral("42"));
        second.title = QStringLiteral("Новое");
        second.watchedTimestamp = incoming;
        db->upsertMovie(second);
        const auto read = db->getMovie(QStringLiteral("42"));
        QVERIFY(read);
        QCOMPARE(read->watchedTimestamp, expected);
        QCOMPARE(read->title, QStringLiteral("Новое"));
        QVERIFY(read->actors.isEmpty());
        QVERIFY(!read->playerUrls);
        // Tested with isNull() because Qt compares a null string and an empty one as equal, so a
        // plain comparison would not notice an empty text stored in place of NULL.
        QVERIFY(read->titleEnglish.isNull());
        // The second record carries no collapse id, so the old "c-42" must no longer lead to this
        // title.
        QVERIFY(!(db->getMovieByCollapseId(QStringLiteral("c-42"))));
    }

    void markingWatched()
    {
        auto db = AppDatabase::openAt(freshPath());
        // Taken before the first write, so that the mark can be checked against a span of time
        // instead of an exact value.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        // A title that was never stored gets a bare row.
        db->markAsWatched(QStringLiteral("501"), SeasonAndEpisode {QStringLiteral(" 1 "), QStringLiteral("2 ")});
        // Same part as the line before once the blanks are trimmed. The three calls therefore
        // leave two parts, 1/2 and 1/3, and repeating a mark adds no row.
        db->markAsWatched(QStringLiteral("501"), SeasonAndEpisode {QStringLiteral("1"), QStringLiteral("2")});
        db->markAsWatched(QStringLiteral("501"), SeasonAndEpisode {QStringLiteral("1"), QStringLiteral("3")});
        const auto m = db->getMovie(QStringLiteral("501"));
        QVERIFY(m);
        QCOMPARE(m->title, QString(""));
        QCOMPARE(m->genres, QString(""));
        QVERIFY(m->watchedTimestamp >= before && m->watchedTimestamp <= QDateTime::currentMSecsSinceEpoch());
        const auto parts = db->queryWatchedParts(QStringLiteral("501"));
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0).season, QStringLiteral("1"));
        QCOMPARE(parts.at(0).episode, QStringLiteral("2"));

        // A stored title keeps its data; only the mark changes.
        db->upsertMovie(richTitle(QStringLiteral("502"), 0));
        // Without a season and episode the title alone is marked, and no watched part is written.
        db->markAsWatched(QStringLiteral("502"), std::nullopt);
        QCOMPARE(db->getMovie(QStringLiteral("502"))->title, QStringLiteral("Фильм"));
        QVERIFY(db->getMovie(QStringLiteral("502"))->watchedTimestamp >= before);
        QVERIFY(db->queryWatchedParts(QStringLiteral("502")).isEmpty());
        QCOMPARE(db->queryWatched().size(), 2);

        // Clears the marks and the watched parts together but keeps the titles: 502 can still be
        // read afterwards.
        db->clearAllWatched();
        QVERIFY(db->queryWatched().isEmpty());
        QVERIFY(db->queryWatchedParts(QStringLiteral("501")).isEmpty());
        QVERIFY(db->getMovie(QStringLiteral("502")));
    }

    void listsAndHistory()
    {
        auto db = AppDatabase::openAt(freshPath());
        // The queries are q0, same, q2, same, q4, same, q6. A repeated query is kept once and
        // moves up to its latest use, so seven writes leave five entries: q6 first, then "same"
        // from i = 5.
        for (int i = 0; i < 7; ++i) {
            HistoryDto h;
            h.query = i % 2 ? QStringLiteral("same") : QStringLiteral("q%1").arg(i);
            db->upsertHistory(h);
        }
        const auto recent = db->queryRecentHistory();
        QCOMPARE(recent.size(), 5);
        QCOMPARE(recent.first().query, QStringLiteral("q6"));
        QCOMPARE(recent.at(1).query, QStringLiteral("same"));

        QList<NotificationDto> list;
        for (int i = 0; i < 3; ++i) {
            NotificationDto n;
            n.id = QString::number(i);
            n.title = QStringLiteral("T%1").arg(i);
            list << n;
        }
        db->insertListNotification(list);
        // Same id "1" with another title: the insert has to replace the stored row, leaving three
        // notifications and not four.
        list[1].title = QStringLiteral("replaced");
        db->insertNotification(list[1]);
        // A replaced row is a new row of the table, so only the contents are compared.
        auto stored = db->getListNotification();
        std::sort(stored.begin(), stored.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
        QCOMPARE(stored, list);
        db->removeNotificationById(QStringLiteral("0"));
        QCOMPARE(db->getListNotification().size(), 2);

        FavoriteDto older;
        older.id = QStringLiteral("1");
        older.timestamp = 10;
        FavoriteDto newer = older;
        newer.id = QStringLiteral("2");
        newer.timestamp = 20;
        db->insertFavorite(older);
        db->insertFavorite(newer);
        // Newest first: timestamp 20 comes before 10, although it was inserted second.
        QCOMPARE(db->queryFavorites(), QList<FavoriteDto>({newer, older}));
    }

    // Checks what the joined reading makes of four entries: one whose episode is watched, one
    // whose episode is not, one without season and episode, and one whose title is missing.
    void playlistJoin()
    {
        auto db = AppDatabase::openAt(freshPath());
        db->upsertMovie(richTitle(QStringLiteral("1"), 0));
        db->upsertMovie(richTitle(QStringLiteral("2"), 0));
        db->markAsWatched(QStringLiteral("1"), SeasonAndEpisode {QStringLiteral("1"), QStringLiteral("2")});
        const qint64 partId = *db->queryWatchedParts(QStringLiteral("1")).first().id;
        SqliteDb &c = db->connection();
        const QString insert
            = QStringLiteral("INSERT INTO PlaylistItem (movieId, url, season, episode, voice) VALUES (?, ?, ?, ?, ?)");
        c.exec(insert,
            {QStringLiteral("1"), QStringLiteral("u1"), QStringLiteral("1"), QStringLiteral("2"),
                QStringLiteral("Дубляж")});
        c.exec(
            insert, {QStringLiteral("1"), QStringLiteral("u2"), QStringLiteral("1"), QStringLiteral("3"), QVariant()});
        c.exec(insert, {QStringLiteral("2"), QStringLiteral("u3"), QVariant(), QVariant(), QVariant()});
        // An entry whose title is not stored (left by an earlier version, before foreign keys held).
        c.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        c.exec(insert, {QStringLiteral("404"), QStringLiteral("u4"), QVariant(), QVariant(), QVariant()});
        c.exec(QStringLiteral("PRAGMA foreign_keys = ON"));

        // The plain list counts all four entries; the joined one drops 404, which has no title to
        // join, and gives three.
        QCOMPARE(db->queryPlaylist().size(), 4);
        auto rows = db->queryPlaylistWithData();
        QCOMPARE(rows.size(), 3);
        // Ids grow in the order of insertion, so sorting by them makes rows 0, 1 and 2 the entries
        // u1, u2 and u3, whatever order the query returns.
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return *a.item.id < *b.item.id; });
        QCOMPARE(rows[0].item.url, QStringLiteral("u1"));
        QCOMPARE(rows[0].item.voice, QStringLiteral("Дубляж"));
        // Entry u1 is season 1, episode 2 of title 1, the part marked above. Entry u2 is episode 3
        // of the same title and gets no part, so the match has to include the episode.
        QCOMPARE(rows[0].watchedPartId, std::optional<qint64>(partId));
        QCOMPARE(rows[0].movie, *db->getMovie(QStringLiteral("1")));
        QVERIFY(!(rows[1].watchedPartId));
        QVERIFY(rows[1].item.voice.isNull());
        QCOMPARE(rows[2].movie.id, QStringLiteral("2"));
        QVERIFY(rows[2].item.season.isNull());
        QVERIFY(!(rows[2].watchedPartId));

        db->deletePlaylistById(*rows[0].item.id);
        // Four entries less the deleted one: the entry without a title still counts here.
        QCOMPARE(db->queryPlaylist().size(), 3);
        db->clearPlaylist();
        QVERIFY(db->queryPlaylist().isEmpty());
    }

    void streamsPollUntilDestroyed()
    {
        auto db = AppDatabase::openAt(freshPath());
        db->markAsWatched(QStringLiteral("1"), std::nullopt);
        auto watched = db->watchWatched();
        // The spy is attached after the stream is made and still sees the first delivery, because
        // that comes through the event loop and not from within watchWatched().
        QSignalSpy spy(watched.get(), &DbStreamBase::updated);
        QVERIFY(spy.wait(1000)); // at once
        QCOMPARE(watched->value().size(), 1);
        db->clearAllWatched();
        QVERIFY(spy.wait(3000)); // the next tick sees the change
        QVERIFY(watched->value().isEmpty());

        // Destroying the listener's stream stops its queries.
        int queries = 0;
        // The counter is captured by reference and declared first, so it outlives the stream whose
        // query increments it.
        auto counting = std::make_unique<DbStream<HistoryDto>>([&queries] {
            ++queries;
            return QList<HistoryDto>();
        });
        QTRY_COMPARE(queries, 1);
        counting.reset();
        // Waits a full interval plus half a second, long enough for a timer that had survived the
        // reset to raise the count to 2.
        QTest::qWait(int(DbStreamBase::kInterval.count()) + 500);
        QCOMPARE(queries, 1);

        // A failing query delivers nothing and the stream goes on.
        bool fail = true;
        DbStream<HistoryDto> flaky([&fail]() -> QList<HistoryDto> {
            if (fail)
                throw DbError(QStringLiteral("busy"), 5);
            return {HistoryDto()};
        });
        QSignalSpy flakySpy(&flaky, &DbStreamBase::updated);
        QSignalSpy flakyErrors(&flaky, &DbStreamBase::error);
        QTest::qWait(100);
        QCOMPARE(flakySpy.size(), 0);
        // Exactly one error within the 100 ms: a failed query is not repeated at once but waits
        // for the next tick.
        QCOMPARE(flakyErrors.size(), 1);
        QCOMPARE(flakyErrors.at(0).at(0).toString(), QStringLiteral("busy"));
        QCOMPARE(flaky.errorText(), QStringLiteral("busy"));
        fail = false;
        QVERIFY(flakySpy.wait(3000));
        QCOMPARE(flaky.value().size(), 1);
        // A successful reading clears the error text, so a listener that reads it sees the present
        // state and not the last failure.
        QCOMPARE(flaky.errorText(), QString());
    }

    // A tick reads only when the stream's tables changed, whoever changed them: a write operation,
    // a statement run on the connection directly, another connection (another program), a schema
    // change. What it then delivers is what a whole reading gives.
    void ticksReadOnlyAfterAChange_data()
    {
        // "how" picks the branch that makes the change and "expect" the outcome to wait for. A
        // value of "how" that matches no named branch ends in the last one, which renames the
        // table.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expect");
        QTest::newRow("a write to its table") << "own"
                                              << "delivery";
        QTest::newRow("a write to another table") << "other"
                                                  << "nothing";
        QTest::newRow("a statement on the connection") << "connection"
                                                       << "delivery";
        QTest::newRow("another connection") << "foreign"
                                            << "delivery";
        QTest::newRow("the table moved away") << "schema"
                                              << "error";
    }
    void ticksReadOnlyAfterAChange()
    {
        QFETCH(QString, how);
        QFETCH(QString, expect);
        const QString path = freshPath();
        auto db = AppDatabase::openAt(path);
        // The marks are 1001, 1002 and 1003. None is 0, so all three titles belong to the watched
        // list.
        for (int i = 1; i <= 3; ++i)
            db->upsertMovie(richTitle(QString::number(i), 1000 + i));
        auto stream = db->watchWatched();
        QSignalSpy updates(stream.get(), &DbStreamBase::updated);
        QSignalSpy errors(stream.get(), &DbStreamBase::error);
        QVERIFY(updates.wait(3000));
        QCOMPARE(stream->value().size(), 3);

        // Nothing changed: no reading, nothing delivered.
        stream->pollNow();
        // The wait has to run out: a tick without a change emits nothing, not even the same list
        // again.
        QVERIFY(!updates.wait(300));
        QCOMPARE(updates.size(), 1);

        if (how == u"own") {
            db->markAsWatched(QStringLiteral("1"), std::nullopt);
        } else if (how == u"other") {
            FavoriteDto f;
            f.id = QStringLiteral("1");
            f.listId = 1;
            db->insertFavorite(f);
        } else if (how == u"connection") {
            // Bypasses the write methods of the database object and changes a title but not its
            // mark, so the stream has to notice it without being told and deliver the new text.
            db->connection().exec(QStringLiteral("UPDATE MovieDto SET title = 'Другое' WHERE id = '2'"));
        } else if (how == u"foreign") {
            SqliteDb other(path);
            // Setting the mark to 0 takes title 3 off the list, so the stream has to deliver two
            // titles after a change made through a different connection.
            other.exec(QStringLiteral("UPDATE MovieDto SET watchedTimestamp = 0 WHERE id = '3'"));
        } else {
            db->connection().exec(QStringLiteral("ALTER TABLE MovieDto RENAME TO MovieDtoAway"));
        }
        // Asks for a tick now instead of waiting for the interval. The result arrives later
        // through the event loop, which is why the waits below can start after this call.
        stream->pollNow();
        if (expect == u"delivery") {
            QVERIFY(updates.wait(3000));
            QCOMPARE(stream->value(), db->queryWatched());
        } else if (expect == u"error") {
            QVERIFY(errors.wait(3000));
            QVERIFY2(stream->errorText().contains(QStringLiteral("no such table")), qPrintable(stream->errorText()));
        } else {
            QVERIFY(!updates.wait(300));
            QCOMPARE(errors.size(), 0);
        }
    }

    // The lists of titles re-read only the titles that changed; after any mix of writes they are
    // still exactly what a whole reading gives.
    void titleListsFollowEveryKindOfWrite()
    {
        auto db = AppDatabase::openAt(freshPath());
        // Titles 1 to 3 are marked 1001 to 1003 and title 4 gets 0, so the watched list starts
        // with three titles, while title 4 is known only through its playlist entry.
        for (int i = 1; i <= 4; ++i)
            db->upsertMovie(richTitle(QString::number(i), i <= 3 ? 1000 + i : 0));
        const QString insert
            = QStringLiteral("INSERT INTO PlaylistItem (movieId, url, season, episode, voice) VALUES (?, ?, ?, ?, ?)");
        db->connection().exec(insert,
            {QStringLiteral("1"), QStringLiteral("u1"), QStringLiteral("1"), QStringLiteral("2"),
                QStringLiteral("Дубляж")});
        db->connection().exec(insert, {QStringLiteral("4"), QStringLiteral("u4"), QVariant(), QVariant(), QVariant()});
        auto watched = db->watchWatched();
        auto playlist = db->watchPlaylistWithData();
        // Both lists need their first full reading before the writes begin; otherwise the first
        // change would simply be part of that reading.
        QTRY_VERIFY(watched->hasValue() && playlist->hasValue());
        QCOMPARE(watched->value().size(), 3);
        QCOMPARE(playlist->value().size(), 2);

        // The order matters, as each write builds on the state left by the ones before. The
        // watched list starts at 3, grows to 4 with title 4 and to 5 with title 5, is emptied by
        // clearAllWatched() and ends with title 2 alone.
        const std::vector<std::function<void()>> writes = {
            // Marked: the title moves to the front; its episode gives the entry a watched part.
            [&] {
                db->markAsWatched(QStringLiteral("1"), SeasonAndEpisode {QStringLiteral("1"), QStringLiteral("2")});
            },
            // Stored again with new texts and no mark: the texts change, the mark stays.
            [&] {
                MovieDto m = richTitle(QStringLiteral("1"), 0);
                m.title = QStringLiteral("Новое название");
                db->upsertMovie(m);
            },
            // A title never watched joins the list.
            [&] { db->markAsWatched(QStringLiteral("4"), std::nullopt); },
            // A title stored for the first time, already marked.
            [&] { db->upsertMovie(richTitle(QStringLiteral("5"), 99999)); },
            [&] { db->clearWatchedParts(); },
            [&] { db->clearAllWatched(); },
            [&] { db->markAsWatched(QStringLiteral("2"), std::nullopt); },
        };
        for (std::size_t i = 0; i < writes.size(); ++i) {
            writes[i]();
            // A tick that finds a reading under way is skipped; the next one reads the change.
            watched->pollNow();
            playlist->pollNow();
            // The reference is a fresh whole query on each try. The time allows for a skipped tick
            // and the one after it, and the index in the message tells which write the list failed
            // to follow.
            QTRY_VERIFY2_WITH_TIMEOUT(watched->value() == db->queryWatched(), qPrintable(QString::number(i)), 6000);
            QTRY_VERIFY2_WITH_TIMEOUT(
                playlist->value() == db->queryPlaylistWithData(), qPrintable(QString::number(i)), 6000);
        }
        QCOMPARE(watched->value().size(), 1);
        QCOMPARE(watched->value().first().id, QStringLiteral("2"));
        // The text stored by the second write is still there after the clearing steps, which
        // remove marks and parts but not titles.
        QCOMPARE(playlist->value().first().movie.title, QStringLiteral("Новое название"));
    }

    // A list whose query fails on the file itself tells its listener why, keeps polling, and
    // delivers again once the file is whole.
    void streamErrorsReachTheListener_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("breakIt");
        QTest::addColumn<QString>("error");
        QTest::newRow("table dropped") << "history" << QStringList {QStringLiteral("DROP TABLE HistoryDto")}
                                       << "no such table";
        // The table is there under its name but has just an id, so the failure comes from the
        // missing columns and not from a missing table.
        QTest::newRow("table without its columns")
            << "watched"
            << QStringList {QStringLiteral("ALTER TABLE MovieDto RENAME TO MovieDtoKept"),
                   QStringLiteral("CREATE TABLE MovieDto (id TEXT)")}
            << "no such column";
        // No statements to run: the empty list makes the test overwrite the file itself.
        QTest::newRow("file that is no database") << "favorites" << QStringList {} << "not a database";
    }
    void streamErrorsReachTheListener()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, breakIt);
        QFETCH(QString, error);
        const QString path = freshPath();
        auto db = AppDatabase::openAt(path);
        // Done before the stream exists, so its very first reading fails and there is no earlier
        // value to fall back on.
        for (const QString &statement : breakIt)
            db->connection().exec(statement);
        if (breakIt.isEmpty()) {
            // Garbage over the file before the stream's reader first opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(8192, 'x'));
        }
        // Held by the base type because the three lists carry different rows; the signals, the
        // error text and hasValue() used below all belong to the base.
        std::unique_ptr<DbStreamBase> stream;
        if (list == u"history")
            stream = db->watchRecentHistory();
        else if (list == u"watched")
            stream = db->watchWatched();
        else
            stream = db->watchFavorites();
        QSignalSpy updates(stream.get(), &DbStreamBase::updated);
        QSignalSpy errors(stream.get(), &DbStreamBase::error);
        QVERIFY(errors.wait(3000));
        QCOMPARE(updates.size(), 0);
        QVERIFY2(errors.at(0).at(0).toString().contains(error), qPrintable(errors.at(0).at(0).toString()));
        QCOMPARE(stream->errorText(), errors.at(0).at(0).toString());
        // Tells "nothing read yet" apart from a reading that found an empty list.
        QVERIFY(!stream->hasValue());
        // Still polling: the next tick fails again.
        QVERIFY(errors.wait(int(DbStreamBase::kInterval.count()) + 1000));
        if (list == u"history") {
            // Statement 0 of the schema creates the history table again. The new table is empty,
            // yet the stream has to deliver it, since a successful empty reading is a result too
            // and ends the error.
            db->connection().exec(AppDatabase::schemaStatements().at(0));
            QVERIFY(updates.wait(int(DbStreamBase::kInterval.count()) + 1000));
            QCOMPARE(stream->errorText(), QString());
        }
    }
};

// Runs without a GUI application: the streams and signal spies need an event loop but no display.
QTEST_GUILESS_MAIN(TestAppDatabase)
#include "test_app_database.moc"
