/*
 * Keeps typed settings in a hash and mirrors them to one JSON file through a background thread.
 * Changing the hash hands a whole snapshot of it to the writer, which turns it into text and
 * replaces the file while the caller carries on. The hash belongs to the calling side and the
 * thread sees only snapshots, so the mutex guards just the hand-over state. Loading runs the other
 * way, from bytes through parsing into the hash, and neither writes nor starts the thread.
 */
#include "data/prefs/typed_store.h"

#include "core/logging.h"
#include "data/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace zyn {

namespace {

using json = nlohmann::ordered_json;

// Non-finite doubles have no JSON number form, so doubles travel as text.
std::string doubleText(double v)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    // Seventeen significant digits are enough for a double to read back as exactly the same value:
    // 0.1 becomes "0.10000000000000001" and 6.5 stays "6.5".
    return QString::number(v, 'g', 17).toStdString();
}

// Reverses doubleText. `out` is written even when the text is no number, so the result has to be
// checked before the value is used.
bool parseDouble(const std::string &s, double *out)
{
    if (s == "nan") {
        *out = std::nan("");
        return true;
    }
    if (s == "inf" || s == "-inf") {
        *out = s == "inf" ? HUGE_VAL : -HUGE_VAL;
        return true;
    }
    bool ok = false;
    *out = QString::fromStdString(s).toDouble(&ok);
    return ok;
}

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

bool writeFile(const QString &path, const QByteArray &text)
{
    // The folder has to exist first, because QSaveFile puts its temporary file beside the target.
    ownerOnly::makeFolder(QFileInfo(path).absolutePath());
    // QSaveFile writes a temporary file, syncs it and renames it over the old one: a crash at any
    // moment leaves either the old file or the new one, never a torn one. Owner-only before the
    // first byte lands.
    QSaveFile out(path);
    // The chain stops at the first failing step, so a short write never reaches commit() and the
    // old file stays in place.
    const bool ok = out.open(QIODevice::WriteOnly) && out.setPermissions(ownerOnly::kFile)
        && out.write(text) == text.size() && out.commit();
    if (!ok)
        qCWarning(lcPrefs).noquote() << "Preferences: cannot write " + path + ": " + out.errorString();
    return ok;
}

} // namespace

// The store's disk writer: one thread that writes the newest submitted snapshot. Snapshots that
// arrive while it writes replace each other, so a burst of changes costs at most two writes.
class TypedStore::Writer
{
public:
    // The thread captures `this`, so a Writer must stay at one address for its whole life; the
    // store holds it by pointer for that reason.
    explicit Writer(QString path)
        : m_path(std::move(path))
        , m_thread([this] { run(); })
    { }

    ~Writer()
    {
        {
            // Setting the flag under the lock keeps the thread from missing it between testing its
            // condition and going to sleep.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        // The thread writes what is still pending before it ends.
        m_thread.join();
    }

    // Hands over a complete snapshot, not a difference, which is why an older one still waiting
    // can simply be overwritten. The count goes up even then, so flush() also covers the replaced
    // change.
    void submit(QHash<QString, Value> snapshot)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending = std::move(snapshot);
            ++m_submitted;
        }
        m_wake.notify_all();
    }

    // Waits for the counters to meet. If three changes arrive during write 1, m_submitted is 4 and
    // m_written becomes 1, then 4 after a single further write that holds the newest values.
    bool flush()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_written == m_submitted; });
        return m_lastOk;
    }

    bool lastOk() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastOk;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // The condition is tested before sleeping, so a snapshot submitted before the thread
            // got here is picked up. A stop request with a snapshot pending still goes through one
            // more write.
            m_wake.wait(lock, [this] { return m_stop || m_pending.has_value(); });
            if (!m_pending)
                return; // stopping with nothing left to write
            const QHash<QString, Value> snapshot = std::move(*m_pending);
            // A moved-from optional still counts as filled; without the reset the loop would go
            // round again and write an emptied hash.
            m_pending.reset();
            // Taken under the same lock as the snapshot, so submissions made during the write are
            // not counted as written.
            const quint64 upTo = m_submitted;
            // The lock is released for the slow disk work so that submit() does not have to wait
            // for it.
            lock.unlock();
            const bool ok = writeFile(m_path, serialize(snapshot));
            lock.lock();
            m_lastOk = ok;
            // Advances after a failed write too; otherwise flush() would wait forever instead of
            // returning false.
            m_written = upTo;
            m_done.notify_all();
        }
    }

    const QString m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<QHash<QString, Value>> m_pending;
    quint64 m_submitted = 0;
    quint64 m_written = 0;
    bool m_lastOk = true;
    bool m_stop = false;
    std::thread m_thread; // last: starts once everything above is set up
};

TypedStore::TypedStore(QString path)
    : m_path(std::move(path))
{ }

// The running thread refers to the Writer and its own copy of the path, not to the store, so
// moving the store does not disturb it.
TypedStore::TypedStore(TypedStore &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_values(std::move(other.m_values))
    , m_writer(std::move(other.m_writer))
{ }

// Defined here because deleting the Writer needs its complete type. Its destructor finishes the
// pending write.
TypedStore::~TypedStore() = default;

// No writer means nothing has been changed yet, which counts as success.
bool TypedStore::flush()
{
    return m_writer ? m_writer->flush() : true;
}

bool TypedStore::lastWriteOk() const
{
    return m_writer ? m_writer->lastOk() : true;
}

bool TypedStore::load(QString *error)
{
    // Cleared up front, so a failed load leaves an empty store rather than the earlier values.
    m_values.clear();
    QFile f(m_path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(m_path, f.errorString());
        return false;
    }
    auto values = parse(f.readAll());
    if (!values) {
        if (error)
            *error = QStringLiteral("%1 is not a preference file").arg(m_path);
        return false;
    }
    m_values = std::move(*values);
    return true;
}

std::optional<QHash<QString, TypedStore::Value>> TypedStore::parse(const QByteArray &bytes)
{
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next test catches.
    const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("values") || !doc["values"].is_object())
        return std::nullopt;
    QHash<QString, Value> values;
    for (const auto &[key, entry] : doc["values"].items()) {
        if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string() || !entry.contains("value"))
            continue; // a damaged entry is dropped, the rest is kept
        const std::string type = entry["type"].get<std::string>();
        const json &v = entry["value"];
        const QString k = qs(key);
        // The declared type and the JSON kind must agree. An "int" entry holding 3.5 matches no
        // branch and is dropped like an unknown type.
        if (type == "text" && v.is_string()) {
            values.insert(k, qs(v.get<std::string>()));
        } else if (type == "int" && v.is_number_integer()) {
            values.insert(k, v.get<qint64>());
        } else if (type == "double" && v.is_string()) {
            double d = 0;
            if (parseDouble(v.get<std::string>(), &d))
                values.insert(k, d);
        } else if (type == "bool" && v.is_boolean()) {
            values.insert(k, v.get<bool>());
        } else if (type == "list" && v.is_array()) {
            // Elements that are not strings are skipped one by one, so the list survives with the
            // rest.
            QStringList list;
            for (const auto &e : v)
                if (e.is_string())
                    list << qs(e.get<std::string>());
            values.insert(k, list);
        }
    }
    return values;
}

// The pointer leads into the hash and holds only until the next change, so callers should copy
// what they want to keep.
const TypedStore::Value *TypedStore::find(const QString &key) const
{
    const auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? nullptr : &it.value();
}

void TypedStore::set(const QString &key, Value value)
{
    m_values.insert(key, std::move(value));
    save();
}

void TypedStore::remove(const QString &key)
{
    // Removing an absent key causes no disk write, whereas set() saves even when the value is the
    // same.
    if (m_values.remove(key) > 0)
        save();
}

void TypedStore::save()
{
    // The thread starts with the first change; a store that is only read never has one.
    if (!m_writer)
        m_writer = std::make_unique<Writer>(m_path);
    // A copy of the hash shares its data until this side changes it again.
    m_writer->submit(m_values);
}

QByteArray TypedStore::serialize(const QHash<QString, Value> &values)
{
    // Sorted keys keep the file stable between writes.
    std::map<QString, const Value *> sorted;
    // The map holds pointers into `values`, which outlives it, so no value is copied for sorting.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        sorted.emplace(it.key(), &it.value());
    json out = json::object();
    for (const auto &[key, value] : sorted) {
        json entry;
        // The final branch takes whatever is not matched above, today the list of texts. A new
        // alternative in Value needs its own branch here and in parse().
        std::visit(
            [&entry](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>) {
                    entry = {{"type", "text"}, {"value", v.toStdString()}};
                } else if constexpr (std::is_same_v<T, qint64>) {
                    entry = {{"type", "int"}, {"value", v}};
                } else if constexpr (std::is_same_v<T, double>) {
                    entry = {{"type", "double"}, {"value", doubleText(v)}};
                } else if constexpr (std::is_same_v<T, bool>) {
                    entry = {{"type", "bool"}, {"value", v}};
                } else {
                    json list = json::array();
                    for (const QString &s : v)
                        list.push_back(s.toStdString());
                    entry = {{"type", "list"}, {"value", list}};
                }
            },
            *value);
        // The ordered JSON type keeps insertion order, so the sorting of the map carries over into
        // the file.
        out[key.toStdString()] = std::move(entry);
    }
    const json doc = {{"version", 1}, {"values", std::move(out)}};
    const std::string text = doc.dump(2);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace zyn
