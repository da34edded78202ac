/*
 * Wraps SQLite's C interface so that failures surface as DbError and values travel as QVariant. A
 * statement is prepared on a connection, bound by position, stepped until no row is left and
 * finalized at the end of its scope; exec and query run that whole cycle in one call. Transactions
 * are plain exec calls tied to a scope. Statements and transactions keep a reference to the
 * connection, so it must outlive them.
 */
#include "data/db/sqlite_db.h"

#include "core/logging.h"

#include <sqlite3.h>

namespace zyn {

DbError::DbError(const QString &message, int code)
    : std::runtime_error(message.toStdString())
    , m_code(code)
{ }

namespace {

[[noreturn]] void raise(sqlite3 *db, int rc, const QString &what)
{
    // The connection's message belongs to its latest failed call, so this has to run before
    // another call on it. Without a connection only the general text for rc can be had.
    const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw DbError(what + QStringLiteral(": ") + detail, rc);
}

QString textOf(const unsigned char *p, int n)
{
    // An empty text stays a non-null empty text: null means SQL NULL in the records.
    if (!p || n == 0)
        return QStringLiteral("");
    return QString::fromUtf8(reinterpret_cast<const char *>(p), n);
}

} // namespace

SqliteStatement::SqliteStatement(SqliteDb &db, const QString &sql)
    : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    // The tail pointer is null, so only the first statement of the text is compiled and the rest
    // is ignored.
    const int rc = sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // The destructor does not run when a constructor throws, so the handle is dealt with here.
        // SQLite leaves it null on failure, and finalizing null does nothing.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        raise(db.handle(), rc, QStringLiteral("prepare"));
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    case QMetaType::Bool:
        rc = sqlite3_bind_int64(m_stmt, index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the local array is gone
        // before the statement is stepped. The text case below relies on the same.
        rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    // Other types are stored in their string form. A null string becomes SQL NULL, while an empty
    // one is stored as empty text.
    default: {
        const QString s = value.toString();
        if (s.isNull()) {
            rc = sqlite3_bind_null(m_stmt, index);
        } else {
            const QByteArray utf8 = s.toUtf8();
            rc = sqlite3_bind_text64(
                m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        break;
    }
    }
    if (rc != SQLITE_OK)
        raise(m_db.handle(), rc, QStringLiteral("bind"));
}

void SqliteStatement::bindAll(const QVariantList &values)
{
    // The value at list position 0 goes to parameter 1. Surplus values raise; parameters left
    // without a value read as NULL.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    raise(m_db.handle(), rc, QStringLiteral("step"));
}

void SqliteStatement::reset()
{
    // SQLite refuses new bindings on a statement that is midway through its rows, so the reset
    // comes first. It keeps old bindings, hence the separate clearing.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

QVariant SqliteStatement::column(int index) const
{
    // The type is that of the value in this row, not the column's declared one, so one column can
    // yield different types.
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, index));
    case SQLITE_TEXT: {
        // The text is fetched before its length because fetching may convert it to UTF-8, which
        // changes the byte count.
        const unsigned char *p = sqlite3_column_text(m_stmt, index);
        return QVariant(textOf(p, sqlite3_column_bytes(m_stmt, index)));
    }
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(m_stmt, index);
        return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, index)));
    }
    default:
        return QVariant();
    }
}

json::DbRow SqliteStatement::row() const
{
    json::DbRow out;
    const int n = sqlite3_column_count(m_stmt);
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
        // With duplicate names the first column wins, as a map keyed by name would keep it.
        if (!out.contains(name))
            out.insert(name, column(i));
    }
    return out;
}

void SqliteDb::initializeLibrary()
{
    const int rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        raise(nullptr, rc, QStringLiteral("sqlite3_initialize"));
}

SqliteDb::SqliteDb(const QString &path)
{
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it holds the message, so it
        // is read before the close.
        const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DbError(QStringLiteral("open ") + path + QStringLiteral(": ") + detail, rc);
    }
    // From here on errors carry the detailed code: a unique violation gives 2067, whose low byte
    // is 19, the plain constraint code.
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteDb::~SqliteDb()
{
    sqlite3_close_v2(m_db);
}

void SqliteDb::exec(const QString &sql, const QVariantList &args)
{
    SqliteStatement statement(*this, sql);
    statement.bindAll(args);
    // Any rows are dropped, but stepping to the end is what completes the statement.
    while (statement.step()) { }
}

QList<json::DbRow> SqliteDb::query(const QString &sql, const QVariantList &args)
{
    SqliteStatement statement(*this, sql);
    statement.bindAll(args);
    QList<json::DbRow> rows;
    while (statement.step())
        rows.append(statement.row());
    return rows;
}

qint64 SqliteDb::changes() const
{
    return sqlite3_changes64(m_db);
}

void SqliteDb::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_db, milliseconds);
}

qint64 SqliteDb::userVersion()
{
    SqliteStatement statement(*this, QStringLiteral("PRAGMA user_version"));
    return statement.step() ? statement.column(0).toLongLong() : 0;
}

void SqliteDb::setUserVersion(qint64 version)
{
    // PRAGMA takes no bound parameters; the value is our own integer.
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

QString SqliteDb::lastError() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

SqliteTransaction::SqliteTransaction(SqliteDb &db, bool exclusive)
    : m_db(db)
{
    // If BEGIN fails the constructor throws, so the destructor never tries to roll back a
    // transaction that was not begun.
    m_db.exec(exclusive ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("BEGIN"));
}

SqliteTransaction::~SqliteTransaction()
{
    if (!m_open)
        return;
    // This may run while another exception is unwinding, and a second one escaping would end the
    // process.
    try {
        m_db.exec(QStringLiteral("ROLLBACK"));
    } catch (const DbError &e) {
        qCWarning(lcDb).noquote() << "AppDatabase: rollback failed: " + e.message();
    }
}

void SqliteTransaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"));
    // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
    m_open = false;
}

} // namespace zyn
