#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <variant>

namespace zyn {

// A key-value store that keeps the type of each value (text, integer, double including NaN,
// boolean, list of texts) and persists to one JSON file written atomically (temp file + rename).
class TypedStore
{
public:
    using Value = std::variant<QString, qint64, double, bool, QStringList>;

    explicit TypedStore(QString path);

    // Reads the file. A missing file is an empty store; an unreadable one fails with `error`
    // and leaves the file untouched.
    bool load(QString *error);

    [[nodiscard]] bool contains(const QString &key) const { return m_values.contains(key); }
    [[nodiscard]] const Value *find(const QString &key) const;
    void set(const QString &key, Value value);
    void remove(const QString &key);

    [[nodiscard]] QString path() const { return m_path; }
    // The outcome of the last write; false after a failed disk write.
    [[nodiscard]] bool lastWriteOk() const { return m_lastWriteOk; }

private:
    bool save();

    QString m_path;
    QHash<QString, Value> m_values;
    bool m_lastWriteOk = true;
};

} // namespace zyn
