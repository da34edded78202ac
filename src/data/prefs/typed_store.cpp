#include "data/prefs/typed_store.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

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
    return QString::number(v, 'g', 17).toStdString();
}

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

} // namespace

TypedStore::TypedStore(QString path)
    : m_path(std::move(path))
{ }

bool TypedStore::load(QString *error)
{
    m_values.clear();
    QFile f(m_path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(m_path, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("values") || !doc["values"].is_object()) {
        if (error)
            *error = QStringLiteral("%1 is not a preference file").arg(m_path);
        return false;
    }
    for (const auto &[key, entry] : doc["values"].items()) {
        if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string() || !entry.contains("value"))
            continue; // a damaged entry is dropped, the rest is kept
        const std::string type = entry["type"].get<std::string>();
        const json &v = entry["value"];
        const QString k = qs(key);
        if (type == "text" && v.is_string()) {
            m_values.insert(k, qs(v.get<std::string>()));
        } else if (type == "int" && v.is_number_integer()) {
            m_values.insert(k, v.get<qint64>());
        } else if (type == "double" && v.is_string()) {
            double d = 0;
            if (parseDouble(v.get<std::string>(), &d))
                m_values.insert(k, d);
        } else if (type == "bool" && v.is_boolean()) {
            m_values.insert(k, v.get<bool>());
        } else if (type == "list" && v.is_array()) {
            QStringList list;
            for (const auto &e : v)
                if (e.is_string())
                    list << qs(e.get<std::string>());
            m_values.insert(k, list);
        }
    }
    return true;
}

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
    if (m_values.remove(key) > 0)
        save();
}

bool TypedStore::save()
{
    // Sorted keys keep the file stable between writes.
    std::map<QString, const Value *> sorted;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        sorted.emplace(it.key(), &it.value());
    json values = json::object();
    for (const auto &[key, value] : sorted) {
        json entry;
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
        values[key.toStdString()] = std::move(entry);
    }
    const json doc = {{"version", 1}, {"values", std::move(values)}};
    const std::string text = doc.dump(2);

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile out(m_path);
    m_lastWriteOk = out.open(QIODevice::WriteOnly) && out.write(text.data(), qint64(text.size())) == qint64(text.size())
        && out.commit();
    if (m_lastWriteOk)
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    else
        qCWarning(lcPrefs).noquote() << "Preferences: cannot write " + m_path + ": " + out.errorString();
    return m_lastWriteOk;
}

} // namespace zyn
