// The database file both ways between this build and the one before playback positions: a
// version-5 file that build wrote (fixtures/storage-v5-lists.sqlite, see the README there) opens
// here with every list, and takes positions; after that it still reads in that build: same
// version, the same schema objects, and that build's list queries give the same lists.
#include "data/db/app_database.h"
#include "data/dto/player_info.h"
#include "data/playback_positions.h"
#include "test_env.h"
#include "test_paths.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace zyn;

namespace {

const QString kHost = QStringLiteral("zyn.example");

// The schema objects of version 5, by name.
const QStringList kOriginalObjects = {"HistoryDto", "MovieDto", "PlaylistItem", "WatchedPart", "favorite",
    "index_PlaylistItem_movieId", "index_WatchedPart_movieId", "notification"};

// What the build before positions runs on a version-5 file when it opens it...
const QStringList kOldOpening
    = {QStringLiteral("PRAGMA foreign_keys = ON"), QStringLiteral("PRAGMA journal_mode = WAL")};

// ...and the statements behind its lists and lookups, as that build has them.
struct OldQuery
{
    QString sql;
    QVariantList args;
    bool hasRows = true; // on the fixture
};
QList<OldQuery> oldQueries()
{
    QList<OldQuery> queries = {
        {QStringLiteral("SELECT * FROM MovieDto WHERE watchedTimestamp != 0 ORDER BY watchedTimestamp DESC"), {}},
        {QStringLiteral("SELECT * FROM MovieDto WHERE collapseId = ? LIMIT 1"), {QStringLiteral("c102")}},
        {QStringLiteral("SELECT * FROM favorite ORDER BY timestamp DESC"), {}},
        {QStringLiteral("SELECT * FROM favorite WHERE id = ? LIMIT 1"), {QStringLiteral("101")}},
        {QStringLiteral("SELECT * FROM notification"), {}},
        {QStringLiteral("SELECT * FROM notification WHERE id = ? LIMIT 1"), {QStringLiteral("105")}},
        {QStringLiteral("SELECT * FROM HistoryDto ORDER BY id DESC LIMIT 5"), {}},
        {QStringLiteral("SELECT * FROM PlaylistItem"), {}},
        {QStringLiteral(
             "SELECT p.id AS p_id, p.movieId AS p_movieId, p.url AS p_url, p.season AS p_season, p.episode AS "
             "p_episode, p.voice AS p_voice, m.id AS id, wp.id AS watchedPartId FROM PlaylistItem p LEFT JOIN "
             "MovieDto m ON m.id = p.movieId LEFT JOIN WatchedPart wp ON wp.movieId = p.movieId AND wp.season = "
             "p.season AND wp.episode = p.episode"),
            {}},
        {QStringLiteral(
             "SELECT p.id AS p_id, p.movieId AS p_movieId, p.url AS p_url, p.season AS p_season, p.episode AS "
             "p_episode, p.voice AS p_voice, m.*, wp.id AS watchedPartId FROM PlaylistItem p LEFT JOIN MovieDto m ON "
             "p.movieId = m.id LEFT JOIN WatchedPart wp ON p.movieId IS wp.movieId AND (p.season IS wp.season OR "
             "(p.season IS NULL AND wp.season IS NULL)) AND (p.episode IS wp.episode OR (p.episode IS NULL AND "
             "wp.episode IS NULL))"),
            {}},
    };
    for (const char *id : {"101", "102", "103", "104"}) {
        queries.append({QStringLiteral("SELECT * FROM MovieDto WHERE id = ? LIMIT 1"), {QString::fromLatin1(id)}});
        queries.append({QStringLiteral("SELECT * FROM WatchedPart WHERE movieId = ?"), {QString::fromLatin1(id)},
            qstrcmp(id, "101") == 0});
    }
    return queries;
}

QString fixturePath()
{
    return zyn::test::sourceDir() + QStringLiteral("/tests/db/fixtures/storage-v5-lists.sqlite");
}

QList<json::DbRow> schemaObjects(SqliteDb &db)
{
    return db.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name"));
}

QStringList namesOf(const QList<json::DbRow> &objects)
{
    QStringList names;
    for (const json::DbRow &o : objects)
        names << o.value(QStringLiteral("name")).toString();
    return names;
}

QStringList textsOf(const QList<json::DbRow> &rows, const char *column)
{
    QStringList out;
    for (const json::DbRow &r : rows)
        out << r.value(QString::fromLatin1(column)).toString();
    return out;
}

} // namespace

class TestStorageCompat : public QObject
{
    Q_OBJECT

    TempHome m_home;
    int m_counter = 0;

    // A copy of the fixture to work on: the fixture itself is never opened for writing.
    QString fixtureCopy()
    {
        const QString path = m_home.filePath(QStringLiteral("storage%1.sqlite").arg(++m_counter));
        if (!QFile::copy(fixturePath(), path))
            return {};
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }

    // Records some positions through this build, closing the file after.
    static void recordPositions(const QString &path)
    {
        auto db = AppDatabase::openAt(path);
        PlaybackPositions positions(db.get(), kHost);
        QVERIFY(positions.record({QStringLiteral("102"), QString(), QString(), QStringLiteral("Дубляж")},
            QStringLiteral("https://p.example/102?oneSound=Дубляж"), 754'000, 5'400'000));
        QVERIFY(positions.record(
            {QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("Дубляж")},
            QStringLiteral("https://p.example/101/1/3"), 2'590'000, 2'600'000));
        QVERIFY(positions.record({QStringLiteral("103"), QString(), QString(), QString()},
            QStringLiteral("https://p.example/103"), 60'000, 0));
        positions.removeFromRow(QStringLiteral("103"));
    }

private Q_SLOTS:
    void fixtureIsAVersion5FileWithTheOriginalSchema()
    {
        const QString path = fixtureCopy();
        QVERIFY(!path.isEmpty());
        SqliteDb db(path);
        QCOMPARE(db.userVersion(), qint64(5));
        QStringList names = namesOf(schemaObjects(db));
        names.removeIf([](const QString &name) { return name.startsWith(u"sqlite_"); });
        QCOMPARE(names, kOriginalObjects);
    }

    // (a) This build opens the file: every list as written, positions recorded and read back,
    // the version unchanged.
    void todaysFileOpensWithEveryList()
    {
        const QString path = fixtureCopy();
        {
            auto db = AppDatabase::openAt(path);
            QCOMPARE(db->connection().userVersion(), qint64(5));

            const auto series = db->getMovie(QStringLiteral("101"));
            QVERIFY(series);
            QCOMPARE(series->title, QStringLiteral("Сериал"));
            QCOMPARE(series->titleEnglish, QStringLiteral("Series"));
            QCOMPARE(series->seasons.size(), 1);
            QVERIFY(series->playerUrls);
            QCOMPARE(series->playerUrls->seasons.size(), 2);
            QCOMPARE(series->playerUrls->seasons.at(1).episodes.at(2).iframeUrl,
                QStringLiteral("https://p.example/101/2/3"));
            QCOMPARE(series->playerUrls->seasons.at(0).episodes.at(0).voices,
                QStringList({QStringLiteral("Дубляж"), QStringLiteral("Оригинал")}));
            const auto film = db->getMovie(QStringLiteral("102"));
            QVERIFY(film && film->playerUrls);
            QCOMPARE(film->playerUrls->iframeUrl, QStringLiteral("https://p.example/102"));
            QCOMPARE(film->playerUrls->trailers.size(), 1);
            QVERIFY(!db->getMovie(QStringLiteral("103"))->playerUrls);
            QCOMPARE(db->getMovieByCollapseId(QStringLiteral("c102"))->id, QStringLiteral("102"));

            QStringList parts;
            for (const WatchedPart &w : db->queryWatchedParts(QStringLiteral("101")))
                parts << w.season + u'/' + w.episode;
            QCOMPARE(parts, QStringList({"1/1", "1/2"}));
            QStringList watched;
            qint64 previous = std::numeric_limits<qint64>::max();
            for (const MovieDto &m : db->queryWatched()) {
                watched << m.id;
                QVERIFY(m.watchedTimestamp > 0 && m.watchedTimestamp <= previous);
                previous = m.watchedTimestamp;
            }
            std::sort(watched.begin(), watched.end());
            QCOMPARE(watched, QStringList({"101", "102", "104"}));

            QStringList bookmarks;
            for (const FavoriteDto &f : db->queryFavorites())
                bookmarks << f.id + u'@' + QString::number(f.listId);
            QCOMPARE(bookmarks, QStringList({"103@3", "101@1"}));
            QStringList subscriptions;
            for (const NotificationDto &n : db->queryNotifications())
                subscriptions << n.id + u':' + n.title;
            QCOMPARE(subscriptions, QStringList({"101:Сериал", "105:Другой сериал"}));
            QStringList searches;
            for (const HistoryDto &h : db->queryRecentHistory())
                searches << h.query;
            QCOMPARE(searches, QStringList({"мультфильм", "сериал 2020", "дюна", "матрица"}));
            QStringList playlist;
            for (const PlaylistItemWithData &p : db->queryPlaylistWithData())
                playlist << p.item.movieId + u'/' + p.item.season + u'/' + p.item.episode + u'/' + p.item.voice + u'/'
                        + p.movie.title + u'/' + (p.watchedPartId ? QStringLiteral("watched") : QStringLiteral("-"));
            QCOMPARE(
                playlist, QStringList({"101/1/3/Дубляж/Сериал/-", "102////Фильм 102/-", "101/1/1//Сериал/watched"}));
        }

        recordPositions(path);
        auto db = AppDatabase::openAt(path);
        QCOMPARE(db->connection().userVersion(), qint64(5));
        PlaybackPositions positions(db.get(), kHost);
        QCOMPARE(
            positions.positionOf({QStringLiteral("102"), QString(), QString(), QStringLiteral("Дубляж")})->positionMs,
            qint64(754'000));
        QVERIFY(positions.positionOf({QStringLiteral("103"), QString(), QString(), QString()})->hiddenFromRow);
        // The row over the stored titles: the finished episode gives the next from the stored links.
        QStringList row;
        for (const ContinueEntry &e : positions.continueRow())
            row << e.movie.title + u'|' + e.key.season + u'|' + e.key.episode + u'|' + e.key.voice + u'|' + e.url;
        QCOMPARE(row,
            QStringList({QStringLiteral("Сериал|2|1|Дубляж|")
                    + PlayerInfo::getWebViewUrl(
                        QStringLiteral("https://p.example/101/2/1"), QStringLiteral("Дубляж"), kHost),
                QStringLiteral("Фильм 102|||Дубляж|https://p.example/102?oneSound=Дубляж")}));
        // Nothing else moved.
        QCOMPARE(db->queryPlaylist().size(), 3);
        QCOMPARE(db->queryFavorites().size(), 2);
    }

    // (b) After this build wrote positions, the build before them reads the file as it was.
    void afterPositionsTheOldBuildReadsTheSameLists()
    {
        const QString pristine = fixtureCopy();
        const QString written = fixtureCopy();
        recordPositions(written);

        SqliteDb before(pristine);
        SqliteDb after(written);
        QCOMPARE(after.userVersion(), qint64(5));
        QCOMPARE(textsOf(after.query(QStringLiteral("PRAGMA integrity_check")), "integrity_check"),
            QStringList {QStringLiteral("ok")});

        // The original objects byte for byte; the only additions are the new table and its key.
        const QList<json::DbRow> oldObjects = schemaObjects(before);
        QList<json::DbRow> newObjects = schemaObjects(after);
        QList<json::DbRow> added;
        for (qsizetype i = newObjects.size() - 1; i >= 0; --i)
            if (newObjects.at(i).value(QStringLiteral("tbl_name")).toString() == u"PlaybackPosition")
                added.prepend(newObjects.takeAt(i));
        QCOMPARE(newObjects, oldObjects);
        QCOMPARE(namesOf(added), QStringList({"PlaybackPosition", "sqlite_autoindex_PlaybackPosition_1"}));
        for (const json::DbRow &o : oldObjects)
            if (kOriginalObjects.contains(o.value(QStringLiteral("name")).toString()))
                QVERIFY(!o.value(QStringLiteral("sql")).toString().isEmpty());
        QCOMPARE(after.query(QStringLiteral("SELECT count(*) AS n FROM PlaybackPosition"))
                     .first()
                     .value(QStringLiteral("n"))
                     .toInt(),
            3);

        // The old build's opening and its queries: the same answers as on the untouched file.
        for (const QString &statement : kOldOpening)
            after.exec(statement);
        for (const OldQuery &q : oldQueries()) {
            const QList<json::DbRow> expected = before.query(q.sql, q.args);
            const QList<json::DbRow> actual = after.query(q.sql, q.args);
            QVERIFY2(expected.isEmpty() != q.hasRows, qPrintable(q.sql));
            QVERIFY2(actual == expected, qPrintable(q.sql + u' ' + q.args.value(0).toString()));
        }
    }
};

QTEST_GUILESS_MAIN(TestStorageCompat)
#include "test_storage_compat.moc"
