#pragma once

#include "data/dto/json_read.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace zyn {

// A failed SQLite call, with SQLite's result code and message.
class DbError : public std::runtime_error
{
public:
    DbError(const QString &message, int code);
    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }

private:
    int m_code;
};

class SqliteDb;

// One prepared statement. Values are bound by position; a null QString or an invalid QVariant
// binds SQL NULL, so "text or null" columns need no special casing at the call sites.
class SqliteStatement
{
public:
    SqliteStatement(SqliteDb &db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    void bind(int index, const QVariant &value); // index from 1
    void bindAll(const QVariantList &values);
    // Next row: true while there is one; raises DbError on failure.
    bool step();
    void reset();
    // The current row as column name → value (integers as qlonglong, reals as double, texts as
    // QString, NULL as an invalid QVariant, blobs as QByteArray).
    [[nodiscard]] json::DbRow row() const;
    [[nodiscard]] QVariant column(int index) const;

private:
    SqliteDb &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// One open connection. Closed when destroyed.
class SqliteDb
{
public:
    // Opens (and creates when missing) the file. Raises DbError; nothing is written by opening.
    explicit SqliteDb(const QString &path);
    ~SqliteDb();
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    // Initialises the library once per process (the access layer's start-up step).
    static void initializeLibrary();

    void exec(const QString &sql, const QVariantList &args = {});
    [[nodiscard]] QList<json::DbRow> query(const QString &sql, const QVariantList &args = {});
    [[nodiscard]] qint64 changes() const;
    // How long a statement waits for another connection's lock before it fails as busy.
    void setBusyTimeout(int milliseconds);
    [[nodiscard]] qint64 userVersion();
    void setUserVersion(qint64 version);

    [[nodiscard]] sqlite3 *handle() const { return m_db; }
    [[nodiscard]] QString lastError() const;

private:
    sqlite3 *m_db = nullptr;
};

// A transaction that rolls back unless committed (also when an exception leaves the scope).
class SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteDb &db, bool exclusive = false);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;
    void commit();

private:
    SqliteDb &m_db;
    bool m_open = true;
};

} // namespace zyn
