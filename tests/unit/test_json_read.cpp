/*
 * Checks the lenient readers that turn JSON values into text, integers, booleans, lists and dates,
 * and the parser that feeds them. Most tests are tables: a row holds JSON text, valueOf turns it
 * into a value, and the reader's answer is compared with the expected one. "None" has its own form
 * for each result type: a null QString, an empty optional or an invalid QDateTime. The last tests
 * cover the limits of the parser and database rows converted to JSON, which must read the same
 * way.
 */
#include "data/dto/json_read.h"
#include "json_fixture.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace zyn;
using namespace zyn::json;
using namespace Qt::Literals::StringLiterals;

namespace {

// The single value of {"v": <text>}, so that a fixture can be any JSON value.
Json valueOf(const QByteArray &text)
{
    // The text is pasted in unescaped, so it must be a complete JSON value; a JSON string needs
    // its own quotes.
    return field(parsed("{\"v\":" + text + "}"), "v");
}

// A default QVariant is invalid, which keeps it apart from a valid one that holds an empty text.
const QVariant kNone; // an expected "none"

} // namespace

class TestJsonRead : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void str_data();
    void str();
    void doubleText_data();
    void doubleText();
    void integer_data();
    void integer();
    void boolean_data();
    void boolean();
    void pickAndMap();
    void textListElements();
    void parseTvDate_data();
    void parseTvDate();
    void parseRefusesBadAndDeepText();
    void rowsReadLikeJson();
};

void TestJsonRead::str_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("null") << QByteArray("null") << kNone;
    QTest::newRow("text") << QByteArray(R"("7.0")") << QVariant(u"7.0"_s);
    QTest::newRow("empty text is present") << QByteArray(R"("")") << QVariant(u""_s);
    QTest::newRow("integer") << QByteArray("7") << QVariant(u"7"_s);
    QTest::newRow("negative integer") << QByteArray("-12") << QVariant(u"-12"_s);
    QTest::newRow("float with zero fraction") << QByteArray("7.0") << QVariant(u"7.0"_s);
    QTest::newRow("float") << QByteArray("7.5") << QVariant(u"7.5"_s);
    // The exponent makes the parser store a double although the value is whole, so the text gets a
    // fraction: 100.0 and not 100.
    QTest::newRow("exponent is floating") << QByteArray("1e2") << QVariant(u"100.0"_s);
    // This is 2^64 - 1, too large for a signed 64-bit integer. Going through a double would round
    // it up to ...616.
    QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << QVariant(u"18446744073709551615"_s);
    QTest::newRow("boolean") << QByteArray("false") << QVariant(u"false"_s);
    // Lists and objects become compact JSON, so the space after the comma disappears.
    QTest::newRow("list") << QByteArray(R"([1, "a"])") << QVariant(uR"([1,"a"])"_s);
    QTest::newRow("object") << QByteArray(R"({"a": 7.0})") << QVariant(uR"({"a":7.0})"_s);
}

void TestJsonRead::str()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariant, expected);
    const Json v = valueOf(json);
    const QString s = _str(v);
    if (!expected.isValid()) {
        // isNull() is the test for "none"; isEmpty() would also accept the empty text, which
        // counts as present.
        QVERIFY(s.isNull());
        QCOMPARE(_strOr(v, u"d"_s), u"d"_s);
        QVERIFY(!_strOr(v).isNull()); // the default default is the empty text
        return;
    }
    QVERIFY(!s.isNull());
    QCOMPARE(s, expected.toString());
    QCOMPARE(_strOr(v, u"d"_s), expected.toString());
}

// The rows fix the format: the shortest digits that read back to the same double, with at least
// one digit after the point. Plain notation is used from 0.000001 up to but not including 1e21,
// and an exponent outside that range, so 1e20 is written out in full while 1e21 becomes 1.0e+21.
void TestJsonRead::doubleText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 7.0 << "7.0";
    QTest::newRow("half") << 7.5 << "7.5";
    QTest::newRow("tenth") << 0.1 << "0.1";
    // The sum is not the same double as 0.3, so it takes 17 digits to tell the two apart.
    QTest::newRow("shortest of a sum") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("zero") << 0.0 << "0.0";
    // The sign of zero is kept, although -0.0 and 0.0 compare equal.
    QTest::newRow("negative zero") << -0.0 << "-0.0";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("large plain") << 1e20 << "100000000000000000000.0";
    QTest::newRow("large plain digits") << 123456789012345680000.0 << "123456789012345680000.0";
    QTest::newRow("first exponent") << 1e21 << "1.0e+21";
    QTest::newRow("large exponent") << 1.5e300 << "1.5e+300";
    QTest::newRow("largest") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    QTest::newRow("smallest plain") << 0.000001 << "0.000001";
    QTest::newRow("small plain digits") << 0.0000012345 << "0.0000012345";
    QTest::newRow("tiny") << 1.5e-7 << "1.5e-7";
    QTest::newRow("negative tiny") << -1e-7 << "-1.0e-7";
    QTest::newRow("subnormal") << 5e-324 << "5.0e-324";
    QTest::newRow("NaN") << std::nan("") << "NaN";
    QTest::newRow("infinity") << HUGE_VAL << "Infinity";
    QTest::newRow("minus infinity") << -HUGE_VAL << "-Infinity";
}

void TestJsonRead::doubleText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(json::doubleText(value), text);
    // NaN and the infinities are left out because JSON has no number for them, so their text could
    // not be parsed back.
    if (std::isfinite(value)) {
        // Round trip, through Qt and through JSON.
        bool ok = false;
        QCOMPARE(text.toDouble(&ok), value);
        QVERIFY(ok);
        QCOMPARE(valueOf(text.toUtf8()).get<double>(), value);
    }
}

void TestJsonRead::integer_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("null") << QByteArray("null") << kNone;
    QTest::newRow("integer") << QByteArray("3") << QVariant(qint64(3));
    // A JSON float loses its fraction toward zero, so -3.9 gives -3 and not -4.
    QTest::newRow("float truncated") << QByteArray("3.9") << QVariant(qint64(3));
    QTest::newRow("negative float toward zero") << QByteArray("-3.9") << QVariant(qint64(-3));
    QTest::newRow("text") << QByteArray(R"("42")") << QVariant(qint64(42));
    QTest::newRow("text with spaces and sign") << QByteArray(R"(" +12 ")") << QVariant(qint64(12));
    QTest::newRow("negative text") << QByteArray(R"("-7")") << QVariant(qint64(-7));
    // Text is stricter than a number: 3.9 as a float is cut to 3, but a text with a fraction is no
    // integer at all.
    QTest::newRow("fraction text") << QByteArray(R"("4.2")") << kNone;
    QTest::newRow("word") << QByteArray(R"("abc")") << kNone;
    QTest::newRow("empty text") << QByteArray(R"("")") << kNone;
    QTest::newRow("sign only") << QByteArray(R"("-")") << kNone;
    QTest::newRow("boolean") << QByteArray("true") << kNone;
    QTest::newRow("list") << QByteArray("[1]") << kNone;
    QTest::newRow("largest text") << QByteArray(R"("9223372036854775807")")
                                  << QVariant(std::numeric_limits<qint64>::max());
    QTest::newRow("smallest text") << QByteArray(R"("-9223372036854775808")")
                                   << QVariant(std::numeric_limits<qint64>::min());
    // One more than the largest qint64. The result is none; it is neither clamped nor wrapped to a
    // negative number.
    QTest::newRow("text past the range") << QByteArray(R"("9223372036854775808")") << kNone;
    QTest::newRow("smallest integer") << QByteArray("-9223372036854775808")
                                      << QVariant(std::numeric_limits<qint64>::min());
    QTest::newRow("unsigned past the range") << QByteArray("18446744073709551615") << kNone;
    // The largest qint64, 2^63 - 1, rounds to this very double when converted. A check for
    // "greater than the maximum" would therefore let 2^63 through, so the bound itself has to be
    // excluded.
    QTest::newRow("float of 2^63") << QByteArray("9223372036854775808.0") << kNone;
    QTest::newRow("huge float") << QByteArray("1e300") << kNone;
}

void TestJsonRead::integer()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariant, expected);
    const Json v = valueOf(json);
    const auto got = _int(v);
    if (!expected.isValid()) {
        QVERIFY(!got.has_value());
        // Without a second argument the fallback is 0. The -1 in the next check shows that a
        // caller can tell a missing value from a real zero.
        QCOMPARE(_intOr(v), qint64(0));
        QCOMPARE(_intOr(v, -1), qint64(-1));
    } else {
        QVERIFY(got.has_value());
        QCOMPARE(*got, expected.toLongLong());
        QCOMPARE(_intOr(v, -1), expected.toLongLong());
    }
}

// Numbers are true unless zero. Text is trimmed and compared without regard to case with words
// such as yes, on and true; other text counts as true only when it is a decimal number that is not
// zero.
void TestJsonRead::boolean_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("expected");
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("one") << QByteArray("1") << true;
    QTest::newRow("zero") << QByteArray("0") << false;
    QTest::newRow("float") << QByteArray("2.5") << true;
    QTest::newRow("float zero") << QByteArray("0.0") << false;
    QTest::newRow("YES") << QByteArray(R"("YES")") << true;
    QTest::newRow("spaced on") << QByteArray(R"("  on ")") << true;
    QTest::newRow("text true") << QByteArray(R"("True")") << true;
    QTest::newRow("text 1") << QByteArray(R"("1")") << true;
    QTest::newRow("text 2") << QByteArray(R"("2")") << true;
    QTest::newRow("text +2") << QByteArray(R"("+2")") << true;
    QTest::newRow("text .5") << QByteArray(R"(".5")") << true;
    QTest::newRow("text exponent") << QByteArray(R"("1e3")") << true;
    // Too large for a double, yet clearly not zero, so overflow must not be taken for a failed
    // conversion. The opposite row, 1e-5000, underflows to zero and is false.
    QTest::newRow("text overflowing number") << QByteArray(R"("1e5000")") << true;
    QTest::newRow("off") << QByteArray(R"("off")") << false;
    QTest::newRow("no") << QByteArray(R"("No")") << false;
    QTest::newRow("text false") << QByteArray(R"("false")") << false;
    QTest::newRow("text 0") << QByteArray(R"("0")") << false;
    QTest::newRow("text 0.0") << QByteArray(R"("0.0")") << false;
    QTest::newRow("text -0.0") << QByteArray(R"("-0.0")") << false;
    QTest::newRow("text underflowing number") << QByteArray(R"("1e-5000")") << false;
    QTest::newRow("empty text") << QByteArray(R"("")") << false;
    QTest::newRow("word") << QByteArray(R"("abc")") << false;
    // Common number parsers accept inf, nan and hexadecimal digits, so these three spellings have
    // to be ruled out explicitly.
    QTest::newRow("inf is no number") << QByteArray(R"("inf")") << false;
    QTest::newRow("nan is no number") << QByteArray(R"("nan")") << false;
    QTest::newRow("hex is no number") << QByteArray(R"("0x1")") << false;
    // A list is false even when it has elements; the content of a container is not looked at.
    QTest::newRow("list") << QByteArray("[1]") << false;
    QTest::newRow("object") << QByteArray("{}") << false;
}

void TestJsonRead::boolean()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, expected);
    QCOMPARE(_bool(valueOf(json)), expected);
}

void TestJsonRead::pickAndMap()
{
    const Json o = parsed(R"({"a": null, "b": false, "c": 1, "d": "x"})");
    QVERIFY(_pick(o, {"a", "b", "c"}) == Json(false)); // present and not null wins, even false
    // A missing key and a key holding null are skipped alike, so the search goes on to "c".
    QVERIFY(_pick(o, {"missing", "a", "c"}) == Json(1));
    QVERIFY(_pick(o, {"missing", "a"}).is_null());
    // A value that is not an object has no keys, so the lookup gives null and does not throw.
    QVERIFY(_pick(parsed("[1, 2]"), {"a"}).is_null());
    QVERIFY(field(parsed(R"("text")"), "a").is_null());

    // The addresses are compared: for an object, _map returns a reference to its argument and not
    // a copy.
    QVERIFY(&_map(o) == &o);
    for (const QByteArray text : {"[1]", "\"x\"", "null", "3"}) {
        // The argument is a temporary that is gone after this statement. The reference is still
        // used below, so the empty object must not be part of that argument.
        const Json &m = _map(valueOf(text));
        QVERIFY(m.is_object());
        QVERIFY(m.empty());
    }
}

void TestJsonRead::textListElements()
{
    // A null element becomes the text "null" and keeps its place in the list, unlike _str, which
    // turns null into none.
    QCOMPARE(textList(valueOf(R"([null, 1, "a", 7.0, true])")),
        QStringList({u"null"_s, u"1"_s, u"a"_s, u"7.0"_s, u"true"_s}));
    // Text is not split at commas; anything that is not a list gives an empty list.
    QVERIFY(textList(valueOf(R"("a,b")")).isEmpty());
    QVERIFY(textList(valueOf(R"({"a": 1})")).isEmpty());
}

void TestJsonRead::parseTvDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: none
    // Built in the zone of the machine, as the parser does for text without a zone, so the rows
    // hold wherever the test runs.
    const QDateTime local(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::LocalTime);
    const QDateTime utc(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);
    QTest::newRow("space, no zone: local") << u"2024-03-05 10:20:30"_s << local;
    QTest::newRow("T, no zone: local") << u"  2024-03-05T10:20:30 "_s << local;
    QTest::newRow("UTC") << u"2024-03-05T10:20:30Z"_s << utc;
    // 13:20:30 at three hours ahead of UTC is 10:20:30 UTC, the same instant as the row above.
    QTest::newRow("space and offset") << u"2024-03-05 13:20:30+03:00"_s << utc;
    QTest::newRow("fraction") << u"2024-03-05T10:20:30.250Z"_s << utc.addMSecs(250);
    QTest::newRow("date only") << u"2024-03-05"_s << QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime);
    QTest::newRow("empty") << QString() << QDateTime();
    QTest::newRow("blank") << u"   "_s << QDateTime();
    QTest::newRow("word") << u"tomorrow"_s << QDateTime();
    QTest::newRow("impossible date") << u"2024-13-40 10:00"_s << QDateTime();
}

void TestJsonRead::parseTvDate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime got = _parseTvDate(text);
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.isValid()) {
        // Instants are compared because the result is in local time while the expected value may
        // be in UTC. The next check then makes sure that the result really was converted to local
        // time.
        QCOMPARE(got.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        QCOMPARE(got.timeSpec(), Qt::LocalTime);
    }
}

void TestJsonRead::parseRefusesBadAndDeepText()
{
    QVERIFY(!parse(std::string_view("not json")));
    // A valid object followed by more text is refused as a whole; the parser does not stop at the
    // end of the first value.
    QVERIFY(!parse(std::string_view("{\"a\": 1} trailing")));
    QVERIFY(!parse(std::string_view("")));
    QVERIFY(!parse(QString()));
    QVERIFY(*parse(u"{\"a\": [1]}"_s) == parsed("{\"a\":[1]}"));

    // nested(3) gives "[[[]]]", so the argument is exactly the nesting depth.
    const auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
    QVERIFY(parse(nested(kMaxDepth)));
    // The limit is inclusive: kMaxDepth levels are accepted and one more is refused.
    QVERIFY(!parse(nested(kMaxDepth + 1)));
    // A recursive parser could run out of stack at such a depth, so the text has to be refused
    // before it gets that far.
    QVERIFY(!parse(nested(200000)));
    // Brackets inside texts are not nesting.
    QVERIFY(parse("[\"" + std::string(1000, '[') + "\\\"{\"]"));
}

void TestJsonRead::rowsReadLikeJson()
{
    DbRow row;
    row[u"id"_s] = qlonglong(5);
    // This QVariant is valid and typed but null, so fromRow has to look for null and not only for
    // an invalid variant.
    row[u"rating"_s] = QVariant(QMetaType::fromType<QString>()); // SQL NULL
    row[u"score"_s] = 7.0;
    row[u"title"_s] = u"Фильм"_s;
    row[u"blob"_s] = QByteArray("raw");
    row[u"flag"_s] = true;
    QCOMPARE(dump(fromRow(row)),
        std::string(R"({"blob":"raw","flag":true,"id":5,"rating":null,"score":7.0,"title":"Фильм"})"));
    QVERIFY(_str(field(fromRow(row), "rating")).isNull());
    QCOMPARE(_str(field(fromRow(row), "score")), u"7.0"_s);
}

QTEST_GUILESS_MAIN(TestJsonRead)
#include "test_json_read.moc"
