#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace zyn {

// A key-value store that keeps the type of each value (text, integer, double including NaN,
// boolean, list of texts) and persists to one JSON file written atomically (temp file + rename).
// A change is in memory at once; the file is written by a worker thread, so a setter never waits
// for the disk. Changes made while a write is under way are coalesced into the next one, and the
// last value is on disk once flush() returns or the store is destroyed.
class TypedStore
{
public:
    using Value = std::variant<QString, qint64, double, bool, QStringList>;

    explicit TypedStore(QString path);
    ~TypedStore();
    TypedStore(TypedStore &&other) noexcept;
    TypedStore &operator=(TypedStore &&other) = delete;
    TypedStore(const TypedStore &) = delete;
    TypedStore &operator=(const TypedStore &) = delete;

    // Reads the file. A missing file is an empty store; an unreadable one fails with `error`
    // and leaves the file untouched.
    bool load(QString *error);

    [[nodiscard]] bool contains(const QString &key) const { return m_values.contains(key); }
    [[nodiscard]] const Value *find(const QString &key) const;
    void set(const QString &key, Value value);
    void remove(const QString &key);

    [[nodiscard]] QString path() const { return m_path; }
    // Waits until every change so far is on disk; returns whether the last write succeeded.
    bool flush();
    // The outcome of the last finished write; false after a failed disk write.
    [[nodiscard]] bool lastWriteOk() const;

    // The values a file's text holds; none when it is not a preference file. Damaged entries are
    // dropped, the rest kept.
    [[nodiscard]] static std::optional<QHash<QString, Value>> parse(const QByteArray &bytes);
    // The file's text for `values` (sorted keys, so the file stays stable between writes).
    [[nodiscard]] static QByteArray serialize(const QHash<QString, Value> &values);

private:
    class Writer;
    void save();

    QString m_path;
    QHash<QString, Value> m_values;
    std::unique_ptr<Writer> m_writer;
};

} // namespace zyn
