#pragma once

// The tolerant reading rules that every record uses. The service sends loosely typed JSON: one
// field may come as a number, a text or a boolean, some under two or three names. Each rule takes
// one decoded value and never fails; records are built from these rules only.
//
// Values are nlohmann::ordered_json: it keeps key order and tells 7 from 7.0 (QJsonDocument turns
// 7.0 into 7, and the rules must give "7.0").

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zyn {

using Json = nlohmann::ordered_json;

namespace json {

// The one failure a record reader reports: a title whose "playerUrls" text is not JSON.
class ReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Nesting deeper than this is refused by parse(): nothing the service sends comes close, and the
// writers (dump, copies) recurse per level.
inline constexpr int kMaxDepth = 256;

// Decodes JSON text. std::nullopt for text that is not JSON or nests deeper than kMaxDepth; never throws.
[[nodiscard]] std::optional<Json> parse(std::string_view text);
[[nodiscard]] std::optional<Json> parse(const QString &text);

// Compact JSON text (no white space); invalid UTF-8 in a value is replaced rather than thrown on.
[[nodiscard]] std::string dump(const Json &value);
[[nodiscard]] QString dumpText(const Json &value);

// The value under `key` of an object; null when absent or when `object` is not an object.
[[nodiscard]] const Json &field(const Json &object, std::string_view key);

// --- The reading rules ---

// Text form of a value: null stays null (a null QString); a text unchanged; an integer in decimal;
// a floating-point number by doubleText; a boolean as "true"/"false"; a list or object as its
// compact JSON text.
[[nodiscard]] QString _str(const Json &v);
// _str, or `def` when that is null.
[[nodiscard]] QString _strOr(const Json &v, const QString &def = QStringLiteral(""));
// Integer: integers as they are (unsigned ones above the signed range give none), floating-point
// truncated toward zero (none when out of range), anything else by its text form parsed as a whole
// decimal number (surrounding white space and a leading sign allowed): "12" gives 12, "7.5" none.
[[nodiscard]] std::optional<qint64> _int(const Json &v);
[[nodiscard]] qint64 _intOr(const Json &v, qint64 def = 0);
// Truth value: null false; a number true when not 0; texts "true", "1", "yes", "on" true and
// "false", "0", "no", "off" false (trimmed, any case); another text that is a number true when
// that number is not 0; anything else false.
[[nodiscard]] bool _bool(const Json &v);
// The value when it is an object, else an empty object.
[[nodiscard]] const Json &_map(const Json &v);
// The value of the first key, in order, that is present and not null; null when none is.
[[nodiscard]] const Json &_pick(const Json &object, std::initializer_list<std::string_view> keys);
// A guide time: trimmed; empty gives an invalid QDateTime. ISO 8601, converted to local time (no
// zone means local time); on failure once more with the first space replaced by "T"; else invalid.
[[nodiscard]] QDateTime _parseTvDate(const QString &text);

// Shortest text that reads back as the same double, always with a digit after the point: 7.0 gives
// "7.0", 7.5 "7.5", 0.1 "0.1". Plain notation for magnitudes from 1e-6 up to below 1e21, otherwise
// exponent form with a signed exponent: 1e21 gives "1.0e+21", 1.5e-7 "1.5e-7", 5e-324 "5.0e-324".
// NaN and the infinities (never in JSON) give "NaN", "Infinity", "-Infinity".
[[nodiscard]] QString doubleText(double value);

// A list field: a list gives its elements, each through _map and `read`; anything else an empty list.
template<class T, class Reader> [[nodiscard]] QList<T> listOf(const Json &v, Reader &&read)
{
    QList<T> out;
    if (!v.is_array())
        return out;
    out.reserve(qsizetype(v.size()));
    for (const Json &element : v)
        out.append(read(_map(element)));
    return out;
}

template<class T> [[nodiscard]] QList<T> listField(const Json &v)
{
    return listOf<T>(v, [](const Json &o) { return T::fromJson(o); });
}

// A list of texts: each element by its text form, a null element as the text "null".
[[nodiscard]] QStringList textList(const Json &v);

// --- Writing helpers ---

// A text as JSON: a null QString is JSON null.
[[nodiscard]] Json text(const QString &s);
[[nodiscard]] Json textArray(const QStringList &list);
[[nodiscard]] Json optionalInt(const std::optional<qint64> &v);

template<class T> [[nodiscard]] Json array(const QList<T> &list)
{
    Json out = Json::array();
    for (const T &element : list)
        out.push_back(element.toJson());
    return out;
}

// --- Database rows ---

// A database row: column name to value, as both a SQLite C-API reader (sqlite3_column_*) and
// QtSql (QSqlRecord) fill it easily: integers as qlonglong, reals as double, texts as QString,
// NULL as a null QVariant, blobs as QByteArray (read as UTF-8 text).
using DbRow = QVariantMap;

// The JSON form of a row (an object with the columns as keys), so that records read rows with the
// same rules as service replies.
[[nodiscard]] Json fromRow(const DbRow &row);
[[nodiscard]] Json fromVariant(const QVariant &value);

// --- QML ---

// A list of records as a QVariantList of gadgets, for list properties that QML reads.
template<class T> [[nodiscard]] QVariantList variantList(const QList<T> &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const T &element : list)
        out.append(QVariant::fromValue(element));
    return out;
}

[[nodiscard]] inline QVariant variantOf(const std::optional<qint64> &v)
{
    return v ? QVariant(*v) : QVariant();
}

} // namespace json
} // namespace zyn
