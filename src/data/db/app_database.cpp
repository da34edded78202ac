/*
 * Keeps the application's data in one SQLite file: opens it, brings older tables up to date, runs
 * direct reads and writes, and serves live lists that read again when their tables change. Reads
 * and writes made directly go through m_db, while streams read on a single pool thread that holds
 * its own connection to the same path. Each write method holds a WriteScope, which first looks for
 * changes it did not make and, at its end, logs what was touched and remembers the file's
 * counters. A stream compares the change log's generation for its tables to learn whether its list
 * is out of date. openAt has to finish openSteps before rememberFileState, so that the upgrade is
 * not mistaken for a foreign write.
 */
#include "data/db/app_database.h"

#include "core/logging.h"
#include "data/owner_only.h"

#include <QDateTime>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace zyn {

namespace {

// SQLite accepts ADD COLUMN with NOT NULL only together with a non-null default, so each such
// column here carries one. The defaults are the same as in the CREATE statement for MovieDto: '[]'
// for encoded lists, '' for text and 0 for flags.
const QStringList kUpgradeTo3 = {
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN votesKinopoisk TEXT"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN votesImdb TEXT"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN votesTmdb TEXT"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN description TEXT NOT NULL DEFAULT ''"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN premiereRussia TEXT NOT NULL DEFAULT ''"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN premiereWorld TEXT NOT NULL DEFAULT ''"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN actors TEXT NOT NULL DEFAULT '[]'"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN actorsDubbing TEXT NOT NULL DEFAULT '[]'"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN directors TEXT NOT NULL DEFAULT '[]'"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN scenario TEXT NOT NULL DEFAULT '[]'"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN producer TEXT NOT NULL DEFAULT '[]'"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN operator TEXT NOT NULL DEFAULT '[]'"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN composer TEXT NOT NULL DEFAULT '[]'"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN sequels TEXT NOT NULL DEFAULT '[]'"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN canceled INTEGER NOT NULL DEFAULT 0"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN finished INTEGER NOT NULL DEFAULT 0"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN nextEpisode TEXT NOT NULL DEFAULT ''"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN lgbt INTEGER NOT NULL DEFAULT 0"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN adver INTEGER NOT NULL DEFAULT 0"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN seasons TEXT NOT NULL DEFAULT '[]'"),
};

// Both columns stay nullable, so rows from before the upgrade read back as null strings rather
// than as empty text.
const QStringList kUpgradeTo4 = {
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN ratingZyn TEXT"),
    QStringLiteral("ALTER TABLE MovieDto ADD COLUMN votesZyn TEXT"),
};

// "text; '' when null".
QString textOrEmpty(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("");
    const QString s = v.toString();
    return s.isNull() ? QStringLiteral("") : s;
}

// "text or none".
QString textOrNull(const QVariant &v)
{
    // A null QString stands for SQL NULL and an empty one for stored empty text. Callers rely on
    // the difference, so the two cases must not be merged.
    if (!v.isValid() || v.isNull())
        return QString();
    const QString s = v.toString();
    return s.isNull() ? QStringLiteral("") : s;
}

// A non-null text for the NOT NULL columns.
QString nonNull(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// Keeps NULL apart from 0, which _dbInt alone would merge: a NULL watchedPartId gives no value,
// while a stored 0 gives 0.
std::optional<qint64> intOrNull(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return _dbInt(v);
}

// Turns one JSON value into something that can be bound to a statement. The order of the tests
// matters: is_number is also true for integers, so the integer test has to come first or large
// integers would pass through double and lose digits.
QVariant variantOfJson(const Json &v)
{
    if (v.is_null())
        return QVariant();
    // The flag columns are declared INTEGER and read back through _dbInt, so true is bound as 1
    // and false as 0.
    if (v.is_boolean())
        return QVariant(qlonglong(v.get<bool>() ? 1 : 0));
    if (v.is_number_integer())
        return QVariant(qlonglong(v.get<qint64>()));
    if (v.is_number())
        return QVariant(v.get<double>());
    if (v.is_string())
        return QVariant(QString::fromStdString(v.get<std::string>()));
    // Arrays and objects have no column type of their own and are stored as their JSON text.
    return QVariant(json::dumpText(v));
}

// Runs the query and lets the record type decode each row through its static fromDb. MovieDto
// lists go through movieFromRow instead. No rows give an empty list.
template<class T> QList<T> readRows(SqliteDb &db, const QString &sql, const QVariantList &args = {})
{
    QList<T> out;
    const QList<json::DbRow> rows = db.query(sql, args);
    out.reserve(rows.size());
    for (const json::DbRow &row : rows)
        out.append(T::fromDb(row));
    return out;
}

// Decodes the first row only, so the callers' LIMIT 1 keeps the query from fetching rows that
// would be dropped.
template<class T> std::optional<T> readOne(SqliteDb &db, const QString &sql, const QVariantList &args)
{
    const QList<json::DbRow> rows = db.query(sql, args);
    if (rows.isEmpty())
        return std::nullopt;
    return T::fromDb(rows.first());
}

} // namespace

// SQLite columns can hold a value of another type than declared, so this accepts numbers, booleans
// and text and never fails: anything without an integer reading becomes 0. For example the text "
// 42 " gives 42, "abc" gives 0 and the double 3.7 gives 3.
qint64 _dbInt(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        // Written as a negated range because comparisons with NaN are false, so NaN also lands in
        // the branch that returns 0. The limit lies just under 2^63, about 9.22e18; converting a
        // double beyond that to qint64 is undefined behaviour in C++.
        const double d = value.toDouble();
        // Out-of-range and NaN values have no integer; they read as 0 like any other bad value.
        if (!(d > -9.2e18 && d < 9.2e18))
            return 0;
        return qint64(d);
    }
    default: {
        bool ok = false;
        // Text must be a whole integer after trimming. "3.7" does not parse and gives 0, unlike
        // the double 3.7 above.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    }
}

// The full shape for a file whose version is 0. A new MovieDto column has to be added here, in an
// upgrade list for existing files, and in movieColumns, movieColumnValues and movieFromRow,
// otherwise fresh and upgraded files differ or the value is not carried through.
const QStringList &AppDatabase::schemaStatements()
{
    // WatchedPart and PlaylistItem point at MovieDto with ON DELETE CASCADE, so their rows need a
    // stored title and disappear with it. The indexes on movieId serve lookups by title as well as
    // the cascade, which has to find the child rows.
    static const QStringList statements = {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS HistoryDto ( id INTEGER PRIMARY KEY AUTOINCREMENT, query TEXT NOT NULL )"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS MovieDto ( id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL DEFAULT '', "
            "titleEnglish TEXT, year TEXT, genres TEXT NOT NULL DEFAULT '', country TEXT, season TEXT, series TEXT, "
            "poster TEXT, age TEXT, duration TEXT, rating TEXT, ratingZyn TEXT, ratingKinopoisk TEXT, ratingImdb TEXT, "
            "ratingTmdb TEXT, collapseQuality TEXT, collapseId TEXT, votesZyn TEXT, votesKinopoisk TEXT, votesImdb "
            "TEXT, "
            "votesTmdb TEXT, description TEXT NOT NULL DEFAULT '', premiereRussia TEXT NOT NULL DEFAULT '', "
            "premiereWorld TEXT NOT NULL DEFAULT '', actors TEXT NOT NULL DEFAULT '[]', actorsDubbing TEXT NOT NULL "
            "DEFAULT '[]', directors TEXT NOT NULL DEFAULT '[]', scenario TEXT NOT NULL DEFAULT '[]', producer TEXT "
            "NOT "
            "NULL DEFAULT '[]', operator TEXT NOT NULL DEFAULT '[]', composer TEXT NOT NULL DEFAULT '[]', sequels TEXT "
            "NOT NULL DEFAULT '[]', canceled INTEGER NOT NULL DEFAULT 0, finished INTEGER NOT NULL DEFAULT 0, "
            "nextEpisode TEXT NOT NULL DEFAULT '', lgbt INTEGER NOT NULL DEFAULT 0, adver INTEGER NOT NULL DEFAULT 0, "
            "seasons TEXT NOT NULL DEFAULT '[]', watchedTimestamp INTEGER NOT NULL DEFAULT 0, playerUrls TEXT )"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS WatchedPart ( id INTEGER PRIMARY KEY AUTOINCREMENT, movieId TEXT NOT "
            "NULL, season TEXT NOT NULL, episode TEXT NOT NULL, FOREIGN KEY(movieId) REFERENCES MovieDto(id) "
            "ON DELETE CASCADE )"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS index_WatchedPart_movieId ON WatchedPart(movieId)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS favorite ( id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, genres "
            "TEXT NOT NULL, rating TEXT, poster TEXT, listId INTEGER NOT NULL, timestamp INTEGER NOT NULL )"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS notification ( id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, "
                       "genres TEXT NOT NULL, rating TEXT, poster TEXT )"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS PlaylistItem ( id INTEGER PRIMARY KEY AUTOINCREMENT, movieId TEXT NOT "
            "NULL, url TEXT NOT NULL, season TEXT, episode TEXT, voice TEXT, FOREIGN KEY(movieId) REFERENCES "
            "MovieDto(id) ON DELETE CASCADE )"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS index_PlaylistItem_movieId ON PlaylistItem(movieId)"),
    };
    return statements;
}

// Tables created on each successful opening rather than by a version step. PlaybackPosition has no
// foreign key, so a position can be kept for a title that is not in MovieDto. Its key parts are
// NOT NULL with '' for "none", because SQLite treats NULLs in a key as distinct and the same part
// could then be stored twice.
const QStringList &AppDatabase::additiveStatements()
{
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS PlaybackPosition ( movieId TEXT NOT NULL, season TEXT NOT NULL "
                       "DEFAULT '', episode TEXT NOT NULL DEFAULT '', voice TEXT NOT NULL DEFAULT '', url TEXT NOT "
                       "NULL DEFAULT '', positionMs INTEGER NOT NULL, durationMs INTEGER NOT NULL DEFAULT 0, finished "
                       "INTEGER NOT NULL DEFAULT 0, updatedAt INTEGER NOT NULL, hiddenFromRow INTEGER NOT NULL "
                       "DEFAULT 0, PRIMARY KEY (movieId, season, episode, voice) )"),
    };
    return statements;
}

// The order here is the order of the bound values: movieColumnValues must list its values in
// exactly this sequence. The types are loose enough that a swap of two text columns would raise no
// error and store each value under the other's name.
const QStringList &AppDatabase::movieColumns()
{
    static const QStringList columns = {
        QStringLiteral("id"),
        QStringLiteral("title"),
        QStringLiteral("titleEnglish"),
        QStringLiteral("year"),
        QStringLiteral("genres"),
        QStringLiteral("country"),
        QStringLiteral("season"),
        QStringLiteral("series"),
        QStringLiteral("poster"),
        QStringLiteral("age"),
        QStringLiteral("duration"),
        QStringLiteral("rating"),
        QStringLiteral("ratingZyn"),
        QStringLiteral("ratingKinopoisk"),
        QStringLiteral("ratingImdb"),
        QStringLiteral("ratingTmdb"),
        QStringLiteral("collapseQuality"),
        QStringLiteral("collapseId"),
        QStringLiteral("votesZyn"),
        QStringLiteral("votesKinopoisk"),
        QStringLiteral("votesImdb"),
        QStringLiteral("votesTmdb"),
        QStringLiteral("description"),
        QStringLiteral("premiereRussia"),
        QStringLiteral("premiereWorld"),
        QStringLiteral("actors"),
        QStringLiteral("actorsDubbing"),
        QStringLiteral("directors"),
        QStringLiteral("scenario"),
        QStringLiteral("producer"),
        QStringLiteral("operator"),
        QStringLiteral("composer"),
        QStringLiteral("sequels"),
        QStringLiteral("canceled"),
        QStringLiteral("finished"),
        QStringLiteral("nextEpisode"),
        QStringLiteral("lgbt"),
        QStringLiteral("adver"),
        QStringLiteral("seasons"),
        QStringLiteral("watchedTimestamp"),
        QStringLiteral("playerUrls"),
    };
    return columns;
}

// Builds the statement once from movieColumns, with one mark per column. It updates in place on
// conflict instead of using INSERT OR REPLACE, since replacing deletes the old row first and the
// cascade would take the title's watched parts and playlist entries with it.
const QString &AppDatabase::upsertMovieSql()
{
    static const QString sql = [] {
        const QStringList &columns = movieColumns();
        QStringList marks;
        QStringList assignments;
        for (const QString &column : columns) {
            marks.append(QStringLiteral("?"));
            // The id is the conflict target, so it is equal on both sides and needs no assignment.
            if (column == u"id")
                continue;
            // A title saved without a mark must not erase the one already stored. With 1700 in the
            // table, an incoming 0 leaves 1700, while an incoming 1800 replaces it. Taking a mark
            // away therefore needs a separate statement, as in clearWatchedTimestamps.
            if (column == u"watchedTimestamp")
                assignments.append(QStringLiteral("watchedTimestamp = CASE WHEN excluded.watchedTimestamp != 0 THEN "
                                                  "excluded.watchedTimestamp ELSE MovieDto.watchedTimestamp END"));
            else
                assignments.append(column + QStringLiteral(" = excluded.") + column);
        }
        // The columns are named instead of relying on table order, because columns added by ALTER
        // TABLE stand at the end of an upgraded table but in the middle of a fresh one.
        return QStringLiteral("INSERT INTO MovieDto (") + columns.join(QStringLiteral(", "))
            + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(','))
            + QStringLiteral(") ON CONFLICT(id) DO UPDATE SET ") + assignments.join(QStringLiteral(", "));
    }();
    return sql;
}

// The playlist columns carry a p_ prefix because m.* brings its own id and season, and rows are
// looked up by column name. The left joins keep entries whose title or watched part does not
// exist, with NULL in those columns.
const QString &AppDatabase::playlistWithDataSql()
{
    static const QString sql = QStringLiteral(
        "SELECT p.id AS p_id, p.movieId AS p_movieId, p.url AS p_url, p.season AS p_season, p.episode AS p_episode, "
        "p.voice AS p_voice, m.*, wp.id AS watchedPartId FROM PlaylistItem p LEFT JOIN MovieDto m ON p.movieId = m.id "
        "LEFT JOIN WatchedPart wp ON p.movieId IS wp.movieId AND (p.season IS wp.season OR (p.season IS NULL AND "
        "wp.season IS NULL)) AND (p.episode IS wp.episode OR (p.episode IS NULL AND wp.episode IS NULL))");
    return sql;
}

// Takes only the title's id instead of m.*, so a wide title row is not repeated for each of its
// episodes; playlistWithTitles fetches the title itself once per id. An entry without a season or
// episode matches no watched part.
const QString &AppDatabase::playlistEntriesSql()
{
    // The watched part's columns are never NULL, so plain equality matches exactly what "IS" with
    // its NULL cases does, and unlike "IS" it lets the title's watched parts come by their index.
    static const QString sql = QStringLiteral(
        "SELECT p.id AS p_id, p.movieId AS p_movieId, p.url AS p_url, p.season AS p_season, p.episode AS p_episode, "
        "p.voice AS p_voice, m.id AS id, wp.id AS watchedPartId FROM PlaylistItem p LEFT JOIN MovieDto m ON m.id = "
        "p.movieId LEFT JOIN WatchedPart wp ON wp.movieId = p.movieId AND wp.season = p.season AND wp.episode = "
        "p.episode");
    return sql;
}

// Produces the values for upsertMovieSql, one for each name in movieColumns and in the same order.
// Columns declared NOT NULL pass through nonNull or an encoder, while nullable ones keep a null
// string as it is.
QVariantList movieColumnValues(const MovieDto &m)
{
    const auto flag = [](bool b) { return QVariant(qlonglong(b ? 1 : 0)); };
    return {
        nonNull(m.id),
        nonNull(m.title),
        m.titleEnglish,
        m.year,
        nonNull(m.genres),
        m.country,
        m.season,
        m.series,
        m.poster,
        m.age,
        m.duration,
        m.rating,
        m.ratingZyn,
        m.ratingKinopoisk,
        m.ratingImdb,
        m.ratingTmdb,
        m.collapseQuality,
        m.collapseId,
        m.votesZyn,
        m.votesKinopoisk,
        m.votesImdb,
        m.votesTmdb,
        nonNull(m.description),
        nonNull(m.premiereRussia),
        nonNull(m.premiereWorld),
        encodeCastList(m.actors),
        encodeCastList(m.actorsDubbing),
        encodeCastList(m.directors),
        encodeCastList(m.scenario),
        encodeCastList(m.producer),
        encodeCastList(m.operator_),
        encodeCastList(m.composer),
        encodeSequelList(m.sequels),
        flag(m.canceled),
        flag(m.finished),
        nonNull(m.nextEpisode),
        flag(m.lgbt),
        flag(m.adver),
        encodeSeasonList(m.seasons),
        QVariant(qlonglong(m.watchedTimestamp)),
        m.playerUrls ? QVariant(m.playerUrls->toJsonString()) : QVariant(),
    };
}

// Rebuilds a title from a SELECT * row by column name, so it works for fresh and upgraded files
// alike although their column order differs. It is the counterpart of movieColumnValues, and a
// column handled in one has to be handled in the other.
MovieDto movieFromRow(const json::DbRow &r)
{
    MovieDto m;
    const auto v = [&r](const char *name) { return r.value(QString::fromLatin1(name)); };
    m.id = textOrEmpty(v("id"));
    m.title = textOrEmpty(v("title"));
    m.titleEnglish = textOrNull(v("titleEnglish"));
    m.year = textOrNull(v("year"));
    m.genres = textOrEmpty(v("genres"));
    m.country = textOrNull(v("country"));
    m.season = textOrNull(v("season"));
    m.series = textOrNull(v("series"));
    m.poster = textOrNull(v("poster"));
    m.age = textOrNull(v("age"));
    m.duration = textOrNull(v("duration"));
    m.rating = textOrNull(v("rating"));
    m.ratingZyn = textOrNull(v("ratingZyn"));
    m.ratingKinopoisk = textOrNull(v("ratingKinopoisk"));
    m.ratingImdb = textOrNull(v("ratingImdb"));
    m.ratingTmdb = textOrNull(v("ratingTmdb"));
    m.collapseQuality = textOrNull(v("collapseQuality"));
    m.collapseId = textOrNull(v("collapseId"));
    m.votesZyn = textOrNull(v("votesZyn"));
    m.votesKinopoisk = textOrNull(v("votesKinopoisk"));
    m.votesImdb = textOrNull(v("votesImdb"));
    m.votesTmdb = textOrNull(v("votesTmdb"));
    m.description = textOrEmpty(v("description"));
    m.premiereRussia = textOrEmpty(v("premiereRussia"));
    m.premiereWorld = textOrEmpty(v("premiereWorld"));
    m.actors = decodeCastList(textOrNull(v("actors")));
    m.actorsDubbing = decodeCastList(textOrNull(v("actorsDubbing")));
    m.directors = decodeCastList(textOrNull(v("directors")));
    m.scenario = decodeCastList(textOrNull(v("scenario")));
    m.producer = decodeCastList(textOrNull(v("producer")));
    m.operator_ = decodeCastList(textOrNull(v("operator")));
    m.composer = decodeCastList(textOrNull(v("composer")));
    m.sequels = decodeSequelList(textOrNull(v("sequels")));
    m.canceled = _dbInt(v("canceled")) != 0;
    m.finished = _dbInt(v("finished")) != 0;
    m.nextEpisode = textOrEmpty(v("nextEpisode"));
    m.lgbt = _dbInt(v("lgbt")) != 0;
    m.adver = _dbInt(v("adver")) != 0;
    m.seasons = decodeSeasonList(textOrNull(v("seasons")));
    m.watchedTimestamp = _dbInt(v("watchedTimestamp"));
    m.playerUrls = MoviePlayerUrls::fromJsonString(textOrNull(v("playerUrls")));
    return m;
}

// --- Opening ---

AppDatabase::AppDatabase(QString path, std::unique_ptr<SqliteDb> db)
    : m_path(std::move(path))
    , m_db(std::move(db))
{
    // One thread means that stream queries run one after another, which the title caches depend
    // on: they are changed without a lock.
    m_readerPool.setMaxThreadCount(1);
    m_readerPool.setExpiryTimeout(-1); // the thread keeps its connection
}

// Waits for readings that are queued or running before the members go, because the pool's work and
// the streams' probes refer to this object.
AppDatabase::~AppDatabase()
{
    m_readerPool.waitForDone();
}

// Gives the calling thread its own connection to the file, opened on first use and reused
// afterwards. The reference stays valid for as long as the thread lives, and it must not be passed
// to another thread.
SqliteDb &AppDatabase::reader(const QString &path)
{
    thread_local std::map<QString, std::unique_ptr<SqliteDb>> connections;
    auto &connection = connections[path];
    // The connection enters the map only after both settings succeeded. If opening throws, the
    // slot stays empty and the next call tries again instead of using a half-prepared connection.
    if (!connection) {
        auto opened = std::make_unique<SqliteDb>(path);
        opened->setBusyTimeout(5000);
        // SQLite keeps this setting per connection and not in the file, so openSteps setting it on
        // m_db does nothing for this one.
        opened->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        connection = std::move(opened);
    }
    return *connection;
}

// Builds a live list from a query and the set of tables it depends on. The mask must name each
// table whose change can alter the result, otherwise the list stays as it was after such a write.
template<class T> DbStreamPtr<T> AppDatabase::stream(unsigned tables, std::function<QList<T>(SqliteDb &)> query)
{
    // The query captures a copy of the path, not this object, so work on the reader thread does
    // not touch m_db or other members.
    const QString path = m_path;
    auto made = std::make_unique<DbStream<T>>([path, query] { return query(reader(path)); }, &m_readerPool);
    // Streams never outlive the database (see m_readerPool).
    made->setChangeProbe([this, tables] { return changeGeneration(tables); });
    return made;
}

// Brackets one write. Declare it before the SqliteTransaction: locals are destroyed in reverse
// order, so the transaction has then committed or rolled back before the change is logged, and a
// stream that reads at once finds the finished state. The destructor also runs when the write
// throws; the only cost is a needless reading.
class AppDatabase::WriteScope
{
public:
    WriteScope(AppDatabase &db, unsigned tables, QString titleId = QString())
        : m_db(db)
        , m_tables(tables)
        , m_titleId(std::move(titleId))
    {
        // Has to come before the write. The destructor overwrites the remembered counters, so a
        // foreign change made earlier and not yet noticed would otherwise be absorbed there
        // without being logged.
        m_db.noticeForeignChanges();
    }
    ~WriteScope()
    {
        // A null id means that no single title is concerned. Callers pass ids through nonNull, so
        // an empty id is still logged as a title.
        if (!m_titleId.isNull())
            m_db.m_changes->touchTitle(m_titleId);
        // A mask of 0 logs no table. The scope is still needed then, because the counters below
        // must take in the write.
        if (m_tables)
            m_db.m_changes->touch(m_tables);
        m_db.rememberFileState();
    }
    WriteScope(const WriteScope &) = delete;
    WriteScope &operator=(const WriteScope &) = delete;

private:
    AppDatabase &m_db;
    unsigned m_tables;
    QString m_titleId;
};

namespace {

qint64 pragmaValue(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    // Finalizing is needed on the failure path too; on a null statement, as after a failed
    // prepare, it does nothing.
    sqlite3_finalize(statement);
    return value;
}

} // namespace

// Takes the current counters as the known state, so that everything up to now counts as already
// logged. Call it only after the own write has been logged.
void AppDatabase::rememberFileState()
{
    sqlite3 *handle = m_db->handle();
    // Counts rows written through this connection, and so exposes a write made on m_db without a
    // WriteScope. The count does not move for other connections, which is why the data version is
    // needed beside it.
    m_knownTotalChanges = sqlite3_total_changes64(handle);
    // Moves when another connection (another program, a tool) commits to the file.
    m_knownDataVersion = pragmaValue(handle, "PRAGMA data_version");
    // Moves when the schema changes, also through this connection.
    m_knownSchemaVersion = pragmaValue(handle, "PRAGMA schema_version");
}

void AppDatabase::noticeForeignChanges()
{
    sqlite3 *handle = m_db->handle();
    const qint64 total = sqlite3_total_changes64(handle);
    const qint64 dataVersion = pragmaValue(handle, "PRAGMA data_version");
    const qint64 schemaVersion = pragmaValue(handle, "PRAGMA schema_version");
    if (total == m_knownTotalChanges && dataVersion == m_knownDataVersion && schemaVersion == m_knownSchemaVersion)
        return;
    // Written by something that does not say what: every list reads again.
    m_changes->touch(DbChangeLog::AllTables);
    // Remembering the values just read makes one foreign change count once; without this each
    // later call would touch all tables again.
    m_knownTotalChanges = total;
    m_knownDataVersion = dataVersion;
    m_knownSchemaVersion = schemaVersion;
}

// Looks for foreign changes first, so that the number returned already includes them. For the
// streams' probes this is the place where another program's commit comes to light.
quint64 AppDatabase::changeGeneration(unsigned tables)
{
    noticeForeignChanges();
    return m_changes->generation(tables);
}

// The second part of the result is the generation to pass as since in the next call. An empty
// optional means that the changed titles cannot be named and all of them have to be read again.
std::pair<std::optional<QSet<QString>>, quint64> AppDatabase::titlesChangedSince(quint64 since)
{
    noticeForeignChanges();
    return m_changes->titlesChangedSince(since);
}

std::unique_ptr<AppDatabase> AppDatabase::openAt(const QString &path)
{
    // Owner-only from its first byte; SQLite gives the journal and shared-memory files the mode of
    // the database, so they follow. Files an earlier version made are brought into line.
    if (!path.isEmpty() && !path.startsWith(u':')) {
        ownerOnly::createFile(path);
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            ownerOnly::restrict(path + QLatin1String(suffix));
    }
    // The object owns the connection before the first statement runs, so an exception from
    // openSteps leaves nothing open and the caller gets no half-opened database.
    std::unique_ptr<AppDatabase> db(new AppDatabase(path, std::make_unique<SqliteDb>(path)));
    // On failure the connection closes with the object and the failed step's transaction is rolled back.
    db->openSteps();
    db->rememberFileState();
    return db;
}

// Brings the file to kVersion by one of three ways: nothing to upgrade, a newer number that is
// lowered, or creation and upgrade in one transaction. Each way ends with finishOpening. Failures
// come out as exceptions, except for the upgrade statements run through tolerant.
void AppDatabase::openSteps()
{
    SqliteDb &db = *m_db;
    db.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    db.setBusyTimeout(2000);
    const qint64 version = db.userVersion();
    // Set only once the file is known to be good: a file that fails to open stays untouched. The
    // additive tables come with it, whatever the version: "IF NOT EXISTS" writes nothing when they
    // are there, and a later release's own shape of them is kept.
    const auto finishOpening = [&db] {
        for (const QString &statement : additiveStatements())
            db.exec(statement);
        // SQLite cannot switch to WAL inside a transaction, so this runs only after the commit. In
        // WAL mode the reader thread can read while m_db writes.
        db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    };
    if (version == kVersion) {
        finishOpening();
        return;
    }
    if (version > kVersion) {
        // Written by a later release: its tables are kept as they are and only the number is lowered.
        qCWarning(lcDb).noquote()
            << QStringLiteral("AppDatabase: stored version %1 is newer than %2").arg(version).arg(kVersion);
        // With the number lowered, the next opening takes the equal-version way and does not warn
        // again.
        db.setUserVersion(kVersion);
        finishOpening();
        return;
    }
    // Steps and version number are committed together. If a step throws, the file keeps its old
    // number and the next opening starts again from the same point.
    SqliteTransaction transaction(db, true);
    if (version == 0) {
        for (const QString &statement : schemaStatements())
            db.exec(statement);
    } else {
        // The steps build on each other and run in rising order, each only when the stored version
        // lies below it. A file at version 2 skips playerUrls and gets the columns of steps 3 and
        // 4; one at version 3 gets only step 4.
        if (version < 2)
            db.exec(QStringLiteral("ALTER TABLE MovieDto ADD COLUMN playerUrls TEXT"));
        // ALTER TABLE has no "IF NOT EXISTS" for columns and fails when the column is there.
        // Catching per statement lets the remaining columns still be added, and a failed ALTER of
        // this kind leaves the surrounding transaction open.
        const auto tolerant = [&db](const QStringList &statements) {
            for (const QString &statement : statements) {
                try {
                    db.exec(statement);
                } catch (const DbError &e) {
                    qCDebug(lcDb).noquote() << "AppDatabase: upgrade step skipped: " + e.message();
                }
            }
        };
        if (version < 3)
            tolerant(kUpgradeTo3);
        if (version < 4)
            tolerant(kUpgradeTo4);
        qCInfo(lcDb).noquote()
            << QStringLiteral("AppDatabase: upgraded from version %1 to %2").arg(version).arg(kVersion);
    }
    db.setUserVersion(kVersion);
    transaction.commit();
    finishOpening();
}

// --- Reading ---

std::optional<MovieDto> AppDatabase::getMovie(const QString &id)
{
    const auto rows = m_db->query(QStringLiteral("SELECT * FROM MovieDto WHERE id = ? LIMIT 1"), {id});
    return rows.isEmpty() ? std::nullopt : std::optional<MovieDto>(movieFromRow(rows.first()));
}

std::optional<MoviePlayerUrls> AppDatabase::getPlayerUrls(const QString &id)
{
    // Reads one column so that the title's cast, sequel and season lists need not be decoded. No
    // value is returned when the title itself is not stored.
    const auto rows = m_db->query(QStringLiteral("SELECT playerUrls FROM MovieDto WHERE id = ? LIMIT 1"), {id});
    if (rows.isEmpty())
        return std::nullopt;
    return MoviePlayerUrls::fromJsonString(textOrNull(rows.first().value(QStringLiteral("playerUrls"))));
}

std::optional<MovieDto> AppDatabase::getMovieByCollapseId(const QString &collapseId)
{
    // The collapseId column is neither unique nor indexed in the schema, so this searches the
    // table and, if several titles share the value, returns whichever SQLite meets first.
    const auto rows = m_db->query(QStringLiteral("SELECT * FROM MovieDto WHERE collapseId = ? LIMIT 1"), {collapseId});
    return rows.isEmpty() ? std::nullopt : std::optional<MovieDto>(movieFromRow(rows.first()));
}

std::optional<FavoriteDto> AppDatabase::getFavoriteById(const QString &id)
{
    return readOne<FavoriteDto>(*m_db, QStringLiteral("SELECT * FROM favorite WHERE id = ? LIMIT 1"), {id});
}

std::optional<NotificationDto> AppDatabase::getNotificationById(const QString &id)
{
    return readOne<NotificationDto>(*m_db, QStringLiteral("SELECT * FROM notification WHERE id = ? LIMIT 1"), {id});
}

QList<NotificationDto> AppDatabase::getListNotification()
{
    return readRows<NotificationDto>(*m_db, QStringLiteral("SELECT * FROM notification"));
}

// --- Writing ---

void AppDatabase::insertRecord(const char *table, const Json &record)
{
    // Column names are the keys of our own records' toJson, never outside text; values are bound.
    QStringList names;
    // The three lists grow together in one loop, which keeps each bound value under its own column
    // name.
    QStringList marks;
    QVariantList values;
    for (auto it = record.begin(); it != record.end(); ++it) {
        names.append(QString::fromStdString(it.key()));
        marks.append(QStringLiteral("?"));
        values.append(variantOfJson(it.value()));
    }
    // A row with the same primary key is replaced whole, so columns missing from the record fall
    // back to their defaults. That suits these tables because no foreign key refers to them;
    // MovieDto has children and needs upsertMovie. Table and column names cannot be bound in SQL
    // and are therefore put into the text.
    m_db->exec(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                   .arg(QString::fromLatin1(table), names.join(QStringLiteral(", ")), marks.join(QLatin1Char(','))),
        values);
}

void AppDatabase::upsertMovie(const MovieDto &movie)
{
    // Logs the title by its id instead of the whole table, so the title caches can drop and read
    // just this one.
    WriteScope scope(*this, 0, nonNull(movie.id));
    m_db->exec(upsertMovieSql(), movieColumnValues(movie));
}

// Stamps the title with the current time and, when a season and episode are given, records that
// part once. The title comes first because WatchedPart refers to it by foreign key. Mark and part
// are committed together, so neither is stored without the other.
void AppDatabase::markAsWatched(const QString &movieId, const std::optional<SeasonAndEpisode> &seasonAndEpisode)
{
    const qint64 mark = QDateTime::currentMSecsSinceEpoch();
    WriteScope scope(*this, seasonAndEpisode ? unsigned(DbChangeLog::WatchedParts) : 0u, nonNull(movieId));
    SqliteTransaction transaction(*m_db);
    const QString update = QStringLiteral("UPDATE MovieDto SET watchedTimestamp = ? WHERE id = ?");
    m_db->exec(update, {mark, movieId});
    // No row changed means that the title is not stored yet. A bare row with only id and mark is
    // added, the other columns taking their defaults; a later upsertMovie fills them in and keeps
    // the mark if its own is 0.
    if (m_db->changes() == 0) {
        m_db->exec(
            QStringLiteral("INSERT OR IGNORE INTO MovieDto (id, watchedTimestamp) VALUES (?, ?)"), {movieId, mark});
        m_db->exec(update, {mark, movieId});
    }
    if (seasonAndEpisode) {
        // Trimmed so that " 1 " and "1" are the same part. A null string is bound as '' because
        // both columns are NOT NULL.
        const QString season = seasonAndEpisode->first.trimmed();
        const QString episode = seasonAndEpisode->second.trimmed();
        const auto found = m_db->query(
            QStringLiteral("SELECT id FROM WatchedPart WHERE movieId = ? AND season = ? AND episode = ? LIMIT 1"),
            {movieId, nonNull(season), nonNull(episode)});
        // The table has no unique constraint on title, season and episode, so this check is what
        // prevents duplicates. A second row would also make the joined playlist entry appear
        // twice.
        if (found.isEmpty())
            m_db->exec(QStringLiteral("INSERT INTO WatchedPart (movieId, season, episode) VALUES (?, ?, ?)"),
                {movieId, nonNull(season), nonNull(episode)});
    }
    transaction.commit();
}

void AppDatabase::insertFavorite(const FavoriteDto &favorite)
{
    WriteScope scope(*this, DbChangeLog::Favorites);
    insertRecord("favorite", favorite.toJson());
}

void AppDatabase::removeFavoriteById(const QString &id)
{
    WriteScope scope(*this, DbChangeLog::Favorites);
    m_db->exec(QStringLiteral("DELETE FROM favorite WHERE id = ?"), {id});
}

void AppDatabase::clearFavorites()
{
    WriteScope scope(*this, DbChangeLog::Favorites);
    m_db->exec(QStringLiteral("DELETE FROM favorite"));
}

void AppDatabase::insertNotification(const NotificationDto &notification)
{
    WriteScope scope(*this, DbChangeLog::Notifications);
    insertRecord("notification", notification.toJson());
}

void AppDatabase::insertListNotification(const QList<NotificationDto> &list)
{
    WriteScope scope(*this, DbChangeLog::Notifications);
    // One transaction for the list: either all notifications are stored or, if one fails, none. It
    // also saves a separate commit for each row.
    SqliteTransaction transaction(*m_db);
    for (const NotificationDto &n : list)
        insertRecord("notification", n.toJson());
    transaction.commit();
}

void AppDatabase::removeNotificationById(const QString &id)
{
    WriteScope scope(*this, DbChangeLog::Notifications);
    m_db->exec(QStringLiteral("DELETE FROM notification WHERE id = ?"), {id});
}

void AppDatabase::upsertHistory(const HistoryDto &entry)
{
    WriteScope scope(*this, DbChangeLog::SearchHistory);
    insertRecord("HistoryDto", entry.toJson());
}

void AppDatabase::clearHistory()
{
    WriteScope scope(*this, DbChangeLog::SearchHistory);
    m_db->exec(QStringLiteral("DELETE FROM HistoryDto"));
}

// Adds an entry unless the same title, season, episode and voice are already listed, and tells
// whether it did. The url is not compared, so a known part with a new url is refused and the
// stored url stays. The title must already be in MovieDto, or the foreign key rejects the insert.
bool AppDatabase::addToPlaylist(const PlaylistItem &item)
{
    WriteScope scope(*this, DbChangeLog::Playlist);
    SqliteTransaction transaction(*m_db);
    // IS treats two NULLs as equal. With = a film, which may have no season or episode, would not
    // match its own entry and could be added again and again.
    const auto found = m_db->query(QStringLiteral("SELECT id FROM PlaylistItem WHERE movieId = ? AND season IS ? AND "
                                                  "episode IS ? AND voice IS ? LIMIT 1"),
        {item.movieId, item.season, item.episode, item.voice});
    if (!found.isEmpty())
        return false;
    PlaylistItem added = item;
    // Without an id SQLite assigns a new one. An id carried over from the caller could hit an
    // existing entry, which INSERT OR REPLACE would then overwrite.
    added.id.reset();
    insertRecord("PlaylistItem", added.toJson());
    transaction.commit();
    return true;
}

void AppDatabase::deletePlaylistById(qint64 id)
{
    WriteScope scope(*this, DbChangeLog::Playlist);
    m_db->exec(QStringLiteral("DELETE FROM PlaylistItem WHERE id = ?"), {id});
}

void AppDatabase::clearPlaylist()
{
    WriteScope scope(*this, DbChangeLog::Playlist);
    m_db->exec(QStringLiteral("DELETE FROM PlaylistItem"));
}

void AppDatabase::clearWatchedTimestamps()
{
    // The update reaches every stored title, so the whole table is logged instead of single ids.
    WriteScope scope(*this, DbChangeLog::Titles);
    m_db->exec(QStringLiteral("UPDATE MovieDto SET watchedTimestamp = 0"));
}

void AppDatabase::clearWatchedParts()
{
    WriteScope scope(*this, DbChangeLog::WatchedParts);
    m_db->exec(QStringLiteral("DELETE FROM WatchedPart"));
}

void AppDatabase::clearAllWatched()
{
    // Each call has its own scope, so the streams of titles and those of watched parts are both
    // told.
    clearWatchedTimestamps();
    clearWatchedParts();
}

// --- Playback positions ---
// Their writes are logged as changes of no stream's table: the streams need not read again, and
// the write is not taken for another program's.

void AppDatabase::upsertPlaybackPosition(const PlaybackPosition &p)
{
    WriteScope scope(*this, 0);
    // The four key columns decide between insert and update: saving season "1", episode "2" twice
    // with the same title and voice leaves one row with the later values. hiddenFromRow is
    // overwritten as well, so saving a position with the flag off brings back a title hidden by
    // hidePlaybackPositions.
    m_db->exec(
        QStringLiteral("INSERT INTO PlaybackPosition (movieId, season, episode, voice, url, positionMs, "
                       "durationMs, finished, updatedAt, hiddenFromRow) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT(movieId, season, episode, voice) DO UPDATE SET url = excluded.url, "
                       "positionMs = excluded.positionMs, durationMs = excluded.durationMs, finished = "
                       "excluded.finished, updatedAt = excluded.updatedAt, hiddenFromRow = excluded.hiddenFromRow"),
        {nonNull(p.key.movieId), nonNull(p.key.season), nonNull(p.key.episode), nonNull(p.key.voice), nonNull(p.url),
            qlonglong(p.positionMs), qlonglong(p.durationMs), qlonglong(p.finished ? 1 : 0), qlonglong(p.updatedAt),
            qlonglong(p.hiddenFromRow ? 1 : 0)});
}

QList<PlaybackPosition> AppDatabase::queryPlaybackPositions()
{
    // Read once at start, thousands of rows: by column number, without a map per row.
    QList<PlaybackPosition> out;
    // The column numbers used below follow the order of this SELECT, so both have to be changed
    // together.
    SqliteStatement statement(*m_db,
        QStringLiteral("SELECT movieId, season, episode, voice, url, positionMs, durationMs, finished, updatedAt, "
                       "hiddenFromRow FROM PlaybackPosition"));
    while (statement.step()) {
        PlaybackPosition p;
        p.key.movieId = textOrEmpty(statement.column(0));
        p.key.season = textOrEmpty(statement.column(1));
        p.key.episode = textOrEmpty(statement.column(2));
        p.key.voice = textOrEmpty(statement.column(3));
        p.url = textOrEmpty(statement.column(4));
        p.positionMs = _dbInt(statement.column(5));
        p.durationMs = _dbInt(statement.column(6));
        p.finished = _dbInt(statement.column(7)) != 0;
        p.updatedAt = _dbInt(statement.column(8));
        p.hiddenFromRow = _dbInt(statement.column(9)) != 0;
        out.append(std::move(p));
    }
    return out;
}

void AppDatabase::hidePlaybackPositions(const QString &movieId)
{
    WriteScope scope(*this, 0);
    // Hides all seasons, episodes and voices of the title at once and keeps the rows, so the
    // positions themselves are not lost.
    m_db->exec(QStringLiteral("UPDATE PlaybackPosition SET hiddenFromRow = 1 WHERE movieId = ?"), {nonNull(movieId)});
}

void AppDatabase::clearPlaybackPositions()
{
    WriteScope scope(*this, 0);
    m_db->exec(QStringLiteral("DELETE FROM PlaybackPosition"));
}

// --- Queries and streams ---

QList<WatchedPart> AppDatabase::watchedPartsOf(SqliteDb &db, const QString &movieId)
{
    return readRows<WatchedPart>(db, QStringLiteral("SELECT * FROM WatchedPart WHERE movieId = ?"), {movieId});
}

QList<PlaylistItem> AppDatabase::playlistOf(SqliteDb &db)
{
    return readRows<PlaylistItem>(db, QStringLiteral("SELECT * FROM PlaylistItem"));
}

QList<NotificationDto> AppDatabase::notificationsOf(SqliteDb &db)
{
    return readRows<NotificationDto>(db, QStringLiteral("SELECT * FROM notification"));
}

QList<MovieDto> AppDatabase::watchedOf(SqliteDb &db)
{
    QList<MovieDto> out;
    // A timestamp of 0 means not watched, and the latest mark comes first.
    const auto rows
        = db.query(QStringLiteral("SELECT * FROM MovieDto WHERE watchedTimestamp != 0 ORDER BY watchedTimestamp DESC"));
    out.reserve(rows.size());
    for (const auto &row : rows)
        out.append(movieFromRow(row));
    return out;
}

QList<FavoriteDto> AppDatabase::favoritesOf(SqliteDb &db)
{
    return readRows<FavoriteDto>(db, QStringLiteral("SELECT * FROM favorite ORDER BY timestamp DESC"));
}

QList<HistoryDto> AppDatabase::recentHistoryOf(SqliteDb &db)
{
    // Ids are handed out in rising order, so sorting by id downwards gives the five newest entries
    // without a time column.
    return readRows<HistoryDto>(db, QStringLiteral("SELECT * FROM HistoryDto ORDER BY id DESC LIMIT 5"));
}

namespace {

// Titles a stream has read and decoded, by id, kept between its ticks: a tick re-reads only the
// titles the change log names (or all of them when it cannot tell). Used on the reader thread
// only, by one query at a time.
struct TitleCache
{
    // The change generation up to which the cached titles are known to be right.
    quint64 validAt = 0;
    // True only when the last complete reading went through. Callers lower it around work that may
    // throw, so a broken reading makes the next sync start from nothing.
    bool loaded = false;
    QHash<QString, MovieDto> titles;

    // Forgets the titles changed since the last tick and names them; none when every title may
    // have changed (the cache is then empty).
    std::optional<QSet<QString>> sync(const DbChangeLog &changes)
    {
        auto [changed, now] = changes.titlesChangedSince(validAt);
        // The generation is taken before the titles are read. A write that arrives during the
        // reading is later than this number and is named again at the next tick, instead of being
        // missed.
        validAt = now;
        if (!changed || !loaded) {
            titles.clear();
            return std::nullopt;
        }
        for (const QString &id : *changed)
            titles.remove(id);
        return changed;
    }
};

std::optional<MovieDto> readTitle(SqliteDb &db, const QString &id)
{
    const auto rows = db.query(QStringLiteral("SELECT * FROM MovieDto WHERE id = ? LIMIT 1"), {id});
    return rows.isEmpty() ? std::nullopt : std::optional<MovieDto>(movieFromRow(rows.first()));
}

// Joins playlist entries with their titles, taking a title from known when it is there and from
// the database otherwise. Within a call each title is read at most once: ten episodes of one
// uncached series need one readTitle. Entries whose title is not stored are left out.
QList<PlaylistItemWithData> playlistWithTitles(SqliteDb &db, QHash<QString, MovieDto> &known)
{
    QList<PlaylistItemWithData> out;
    // Collects just the titles that this reading needs. It replaces known at the end, so titles
    // that have left the playlist do not pile up in the cache.
    QHash<QString, MovieDto> used;
    for (const json::DbRow &row : db.query(AppDatabase::playlistEntriesSql())) {
        // This is the id from the joined MovieDto row, not the entry's own movieId, and is NULL
        // when the join found no title.
        const QString movieId = textOrNull(row.value(QStringLiteral("id")));
        if (movieId.isEmpty())
            continue; // the entry's title is not stored
        PlaylistItemWithData entry;
        entry.item.id = intOrNull(row.value(QStringLiteral("p_id")));
        entry.item.movieId = textOrEmpty(row.value(QStringLiteral("p_movieId")));
        entry.item.url = textOrEmpty(row.value(QStringLiteral("p_url")));
        entry.item.season = textOrNull(row.value(QStringLiteral("p_season")));
        entry.item.episode = textOrNull(row.value(QStringLiteral("p_episode")));
        entry.item.voice = textOrNull(row.value(QStringLiteral("p_voice")));
        entry.watchedPartId = intOrNull(row.value(QStringLiteral("watchedPartId")));
        auto found = used.constFind(movieId);
        if (found == used.cend()) {
            auto cached = known.constFind(movieId);
            std::optional<MovieDto> movie = cached != known.cend() ? std::optional(*cached) : readTitle(db, movieId);
            if (!movie)
                continue; // removed between the two readings
            found = used.insert(movieId, *movie);
        }
        entry.movie = *found;
        out.append(entry);
    }
    known = std::move(used);
    return out;
}

} // namespace

QList<PlaylistItemWithData> AppDatabase::playlistWithDataOf(SqliteDb &db)
{
    // Starts with an empty cache, so each title comes fresh from the database.
    QHash<QString, MovieDto> none;
    return playlistWithTitles(db, none);
}

DbStreamPtr<WatchedPart> AppDatabase::watchWatchedParts(const QString &movieId)
{
    return stream<WatchedPart>(
        DbChangeLog::WatchedParts, [movieId](SqliteDb &db) { return watchedPartsOf(db, movieId); });
}

DbStreamPtr<PlaylistItem> AppDatabase::watchPlaylist()
{
    return stream<PlaylistItem>(DbChangeLog::Playlist, &AppDatabase::playlistOf);
}

DbStreamPtr<NotificationDto> AppDatabase::watchNotifications()
{
    return stream<NotificationDto>(DbChangeLog::Notifications, &AppDatabase::notificationsOf);
}

// Gives the watched titles, latest first, and updates the list from the changed titles alone. The
// first tick reads everything; later ones take out the named titles and put back those still
// marked. With (300, a) and (100, c) in the order, marking c at 400 removes its entry, reads the
// title and inserts it in front, giving c, a.
DbStreamPtr<MovieDto> AppDatabase::watchWatched()
{
    // A std::function has to be copyable, and its copies must work on the same state, hence shared
    // pointers. Each call of this method makes its own cache.
    auto cache = std::make_shared<TitleCache>();
    auto order = std::make_shared<std::vector<std::pair<qint64, QString>>>();
    // Sharing the log lets the query ask for changes from the reader thread without going through
    // this object.
    std::shared_ptr<const DbChangeLog> changes = m_changes;
    return stream<MovieDto>(DbChangeLog::Titles, [cache, order, changes](SqliteDb &db) {
        // The list's order, latest mark first, kept beside the titles so a tick sorts nothing.
        using Order = std::vector<std::pair<qint64, QString>>;
        // Equal timestamps are ordered by id, so that each pair has one definite place. The sort
        // and lower_bound below must use the same comparison, or entries would be inserted in the
        // wrong position.
        const auto later = [](const Order::value_type &a, const Order::value_type &b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        };
        const std::optional<QSet<QString>> changed = cache->sync(*changes);
        if (!changed) {
            cache->loaded = false; // until this reading completes
            QList<MovieDto> all = watchedOf(db);
            order->clear();
            for (const MovieDto &m : all) {
                cache->titles.insert(m.id, m);
                order->emplace_back(m.watchedTimestamp, m.id);
            }
            // The SQL order leaves titles with equal timestamps in no defined sequence, while
            // lower_bound needs the order that later defines.
            std::sort(order->begin(), order->end(), later);
            cache->loaded = true;
            return all;
        }
        // Only the titles written since the last tick are read, each by its key; a title stays on
        // the list while it is marked watched.
        try {
            // Removes the old places of all changed titles first. The timestamp in an entry may be
            // out of date, so entries are found by id and not by position.
            std::erase_if(
                *order, [&changed](const Order::value_type &entry) { return changed->contains(entry.second); });
            for (const QString &id : *changed) {
                std::optional<MovieDto> movie = readTitle(db, id);
                // A title that was removed or lost its mark is simply not put back; sync has
                // already dropped it from the cache, so order and titles still agree.
                if (!movie || movie->watchedTimestamp == 0)
                    continue;
                const Order::value_type entry {movie->watchedTimestamp, id};
                order->insert(std::lower_bound(order->begin(), order->end(), entry, later), entry);
                cache->titles.insert(id, *std::move(movie));
            }
        } catch (...) {
            // At this point some changed titles are already gone from the order while validAt has
            // moved on, so the next tick would not name them again. Only a full reading restores
            // the list.
            cache->loaded = false; // read everything again next time
            throw;
        }
        QList<MovieDto> out;
        out.reserve(qsizetype(order->size()));
        // Each entry in the order has its title in the cache, since both are filled and emptied
        // together.
        for (const auto &entry : *order)
            out.append(cache->titles.value(entry.second));
        return out;
    });
}

DbStreamPtr<FavoriteDto> AppDatabase::watchFavorites()
{
    return stream<FavoriteDto>(DbChangeLog::Favorites, &AppDatabase::favoritesOf);
}

DbStreamPtr<HistoryDto> AppDatabase::watchRecentHistory()
{
    return stream<HistoryDto>(DbChangeLog::SearchHistory, &AppDatabase::recentHistoryOf);
}

// Gives the playlist with title data and watched marks. It depends on three tables because a
// change to an entry, its title or its watched part alters the result. The entries are queried
// anew at each tick, and only the titles come from the cache.
DbStreamPtr<PlaylistItemWithData> AppDatabase::watchPlaylistWithData()
{
    auto cache = std::make_shared<TitleCache>();
    std::shared_ptr<const DbChangeLog> changes = m_changes;
    return stream<PlaylistItemWithData>(
        DbChangeLog::Playlist | DbChangeLog::Titles | DbChangeLog::WatchedParts, [cache, changes](SqliteDb &db) {
            // The returned ids are not needed: sync has already removed the changed titles, and
            // playlistWithTitles reads whatever it does not find.
            cache->sync(*changes);
            // If the reading throws, the flag stays down and the next sync empties the cache, so
            // titles from an unfinished tick are not reused.
            cache->loaded = false; // until this reading completes
            QList<PlaylistItemWithData> out = playlistWithTitles(db, cache->titles);
            cache->loaded = true;
            return out;
        });
}

} // namespace zyn
