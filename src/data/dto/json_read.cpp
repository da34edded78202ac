/*
 * Turns JSON text into values and reads them leniently, and builds JSON from Qt values and
 * database rows. Text enters through parse, which limits nesting; field or _pick then selects a
 * member, and the _str, _int, _bool and _map families coerce it. In the other direction text,
 * optionalInt and fromVariant build values that dump writes out. Lookups return references, either
 * into the caller's object or to two shared constants, so a result must not outlive the object it
 * was read from.
 */
#include "data/dto/json_read.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zyn::json {

namespace {

// Static because field() and _pick() return it by reference after they have ended.
const Json &nullJson()
{
    static const Json value;
    return value;
}

const Json &emptyObject()
{
    static const Json value = Json::object();
    return value;
}

// Bracket depth of JSON text, strings skipped; false as soon as it passes `limit`.
bool depthWithin(std::string_view text, int limit)
{
    // Only depth is counted here; mismatched brackets are left to the parser. With a limit of 2,
    // "[[[" fails at the third bracket.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return false;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

QString fromUtf8(const std::string &s)
{
    // Never null: an empty text is a present value, unlike JSON null.
    if (s.empty())
        return QStringLiteral("");
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A whole decimal number with an optional sign; none on anything else or on overflow.
std::optional<qint64> parseWholeNumber(const QString &raw)
{
    const QString t = raw.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    if (i == t.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum fits.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, so the next line can't overflow. At -922337203685477580 a
        // digit 8 passes and gives exactly the minimum; for a digit 9 the bound is
        // -922337203685477579, so the value is refused.
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart: "9223372036854775808" is refused, while the same
    // digits with a minus are accepted above.
    if (value == kMin)
        return std::nullopt;
    return -value;
}

// A decimal number text ("2", "-0.5", "1e3"); none when the text is not one. Values beyond double's
// range count as infinite (non-zero) or, with a negative exponent, as zero.
std::optional<double> parseNumber(const QString &t)
{
    QByteArray bytes = t.toUtf8();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    bool negative = false;
    // from_chars doesn't take a leading plus, so the sign is removed here and applied at the end.
    // A second sign then fails the digit test.
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    // from_chars also takes "inf" and "nan"; a number starts with a digit or a point.
    if (begin == end || !((*begin >= '0' && *begin <= '9') || *begin == '.'))
        return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // Trailing characters disqualify the whole text: "12abc" is not read as 12.
    if (ptr != end)
        return std::nullopt;
    // from_chars leaves the value untouched when out of range, so the text has to tell the cases
    // apart: "1e-999" becomes 0 and "1e999" infinity.
    if (ec == std::errc::result_out_of_range) {
        const bool tiny = bytes.contains("e-") || bytes.contains("E-");
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace

std::optional<Json> parse(std::string_view text)
{
    // Checked on the raw text, so an overly nested document is refused before any tree is built.
    if (!depthWithin(text, kMaxDepth))
        return std::nullopt;
    try {
        Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        // With exceptions off, a syntax error comes back as a discarded value. The text "null" is
        // valid and gives a present JSON null, not nullopt.
        if (value.is_discarded())
            return std::nullopt;
        return value;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<Json> parse(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return parse(std::string_view(bytes.constData(), size_t(bytes.size())));
}

std::string dump(const Json &value)
{
    // Compact output with non-ASCII characters kept. Invalid UTF-8 is replaced; the default
    // handler would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString dumpText(const Json &value)
{
    return fromUtf8(dump(value));
}

// A missing key, a null value and a non-object all give the same JSON null, so callers can't tell
// them apart.
const Json &field(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullJson();
    // A linear scan without building a std::string key: records read a few dozen keys per object.
    for (const auto &entry : object.get_ref<const Json::object_t &>()) {
        if (entry.first == key)
            return entry.second;
    }
    return nullJson();
}

// Gives a null string only for JSON null or a discarded value. Lists and objects become their JSON
// text, and whole floats keep a decimal: 5.0 gives "5.0".
QString _str(const Json &v)
{
    switch (v.type()) {
    case Json::value_t::string:
        return fromUtf8(v.get_ref<const std::string &>());
    case Json::value_t::number_integer:
        return QString::number(v.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(v.get<quint64>());
    case Json::value_t::number_float:
        return doubleText(v.get<double>());
    case Json::value_t::boolean:
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary:
        return dumpText(v);
    case Json::value_t::null:
    case Json::value_t::discarded:
        break;
    }
    return {};
}

QString _strOr(const Json &v, const QString &def)
{
    QString s = _str(v);
    // Tests isNull, not isEmpty, so an empty text that was really sent is kept.
    return s.isNull() ? def : s;
}

std::optional<qint64> _int(const Json &v)
{
    switch (v.type()) {
    case Json::value_t::number_integer:
        return v.get<qint64>();
    case Json::value_t::number_unsigned: {
        const quint64 u = v.get<quint64>();
        // Values above the signed maximum would turn negative in the cast.
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    case Json::value_t::number_float: {
        // Fractions are cut toward zero: 7.9 gives 7 and -7.9 gives -7. The string "7.9" gives
        // none, as strings must be whole numbers.
        const double t = std::trunc(v.get<double>());
        // 2^63 is exact as a double; anything at or past it does not fit.
        constexpr double kLimit = 9223372036854775808.0;
        // The lower bound is inclusive because -2^63 does fit. The range must be tested before the
        // cast, which is undefined for values that don't fit.
        if (!std::isfinite(t) || t >= kLimit || t < -kLimit)
            return std::nullopt;
        return qint64(t);
    }
    case Json::value_t::string:
        return parseWholeNumber(fromUtf8(v.get_ref<const std::string &>()));
    default:
        // null gives none; the text forms of booleans, lists and objects are never whole numbers.
        return std::nullopt;
    }
}

qint64 _intOr(const Json &v, qint64 def)
{
    return _int(v).value_or(def);
}

bool _bool(const Json &v)
{
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return false;
    case Json::value_t::boolean:
        return v.get<bool>();
    case Json::value_t::number_integer:
        return v.get<qint64>() != 0;
    case Json::value_t::number_unsigned:
        return v.get<quint64>() != 0;
    case Json::value_t::number_float:
        return v.get<double>() != 0.0;
    default:
        break;
    }
    // Words are compared without regard to case or outer spaces. Other text counts as a number if
    // it is one, so "0.0" is false and "2" is true; the rest, lists and objects included, is
    // false.
    const QString t = _str(v).trimmed().toLower();
    if (t == u"true" || t == u"1" || t == u"yes" || t == u"on")
        return true;
    if (t == u"false" || t == u"0" || t == u"no" || t == u"off")
        return false;
    if (const auto number = parseNumber(t))
        return *number != 0.0;
    return false;
}

const Json &_map(const Json &v)
{
    return v.is_object() ? v : emptyObject();
}

const Json &_pick(const Json &object, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        const Json &v = field(object, key);
        // Only null is skipped; false, 0 and "" count as found and stop the search.
        if (!v.is_null())
            return v;
    }
    return nullJson();
}

QDateTime _parseTvDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        // Second try for "2024-05-01 12:30:00": only the first space becomes a T.
        QString withT = t;
        const qsizetype space = withT.indexOf(u' ');
        if (space >= 0)
            withT[space] = u'T';
        parsed = QDateTime::fromString(withT, Qt::ISODateWithMs);
    }
    if (!parsed.isValid())
        return {};
    // A text with an offset is converted, so 12:00Z reads 15:00 at UTC+3; one without an offset is
    // already taken as local time.
    return parsed.toLocalTime();
}

QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");

    // Shortest round-trip digits in scientific form ("d.ddde±XX"), then laid out by magnitude.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, size_t(res.ptr - buf));
    const size_t ePos = sci.find('e');
    std::string_view mantissa = sci.substr(0, ePos);
    int exponent = 0;
    // The plus of "e+03" is skipped because from_chars rejects it; a minus is left in place for it
    // to read.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

    std::string sign;
    if (!mantissa.empty() && mantissa.front() == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.')
            digits += c;
    }

    std::string out = sign;
    // 1234.5 has digits "12345" and exponent 3, so the point follows digit 4. 0.00015 has exponent
    // -4, so three zeros precede "15". 1500 has digits "15", is padded to four places and ends in
    // ".0".
    if (value == 0.0 || (exponent >= -6 && exponent < 21)) {
        // Plain notation: the point goes after digit number (exponent + 1).
        const int pointAt = exponent + 1;
        // Negative zero keeps its sign and gives "-0.0".
        if (value == 0.0) {
            out += "0.0";
        } else if (pointAt <= 0) {
            out += "0.";
            out.append(size_t(-pointAt), '0');
            out += digits;
        } else if (size_t(pointAt) >= digits.size()) {
            out += digits;
            out.append(size_t(pointAt) - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, size_t(pointAt));
            out += '.';
            out += digits.substr(size_t(pointAt));
        }
    } else {
        // Always at least one decimal, and no zero padding in the exponent: 1e21 gives "1.0e+21".
        out += digits.substr(0, 1);
        out += '.';
        out += digits.size() > 1 ? digits.substr(1) : std::string("0");
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(exponent < 0 ? -exponent : exponent);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QStringList textList(const Json &v)
{
    QStringList out;
    if (!v.is_array())
        return out;
    out.reserve(qsizetype(v.size()));
    // A null element becomes the word "null", so the list keeps its length and positions.
    for (const Json &element : v)
        out.append(element.is_null() ? QStringLiteral("null") : _str(element));
    return out;
}

// Counterpart of _str: a null string becomes JSON null, an empty one stays "".
Json text(const QString &s)
{
    if (s.isNull())
        return nullptr;
    return s.toStdString();
}

Json textArray(const QStringList &list)
{
    Json out = Json::array();
    // Unlike text(), this writes a null string as "".
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

Json optionalInt(const std::optional<qint64> &v)
{
    if (!v)
        return nullptr;
    return *v;
}

Json fromVariant(const QVariant &value)
{
    // Comes before the type switch because a null variant can still carry a type; a null integer
    // would otherwise be written as 0.
    if (!value.isValid() || value.isNull())
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return value.toLongLong();
    // Kept apart from the signed types so that values above the signed 64-bit maximum survive.
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QByteArray:
        return value.toByteArray().toStdString();
    case QMetaType::QVariantMap:
        // Recurses with fromRow, so nested maps and lists convert to any depth.
        return fromRow(value.toMap());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json out = Json::array();
        for (const QVariant &element : value.toList())
            out.push_back(fromVariant(element));
        return out;
    }
    default:
        // Types without a text conversion end up as "".
        return value.toString().toStdString();
    }
}

Json fromRow(const DbRow &row)
{
    Json out = Json::object();
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        out[it.key().toStdString()] = fromVariant(it.value());
    return out;
}

} // namespace zyn::json
