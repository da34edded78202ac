// The two space rules of the percent-encoding, which marks each leaves as they are, and the text back.
#include "data/percent_encoding.h"

#include <QTest>

using namespace zyn;

// A row gives one text with its expected forms; rules() checks the encoders against them and then
// decodes back to the text, so a change to an encoder must keep its decoder in step. A second
// table gives both decoders the same input, to show where they part.
class TestPercentEncoding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("component"); // encodeUriComponent
        QTest::addColumn<QString>("form"); // encodeFormValue
        QTest::addColumn<QString>("formJs"); // encodeFormValue keeping JavaScript's marks

        QTest::newRow("space") << "a b"
                               << "a%20b"
                               << "a+b"
                               << "a+b";
        // A real plus must be escaped in the form rule, because a bare one there stands for a
        // space.
        QTest::newRow("plus") << "a+b"
                              << "a%2Bb"
                              << "a%2Bb"
                              << "a%2Bb";
        QTest::newRow("slash") << "a/b"
                               << "a%2Fb"
                               << "a%2Fb"
                               << "a%2Fb";
        QTest::newRow("query marks") << "?&="
                                     << "%3F%26%3D"
                                     << "%3F%26%3D"
                                     << "%3F%26%3D";
        QTest::newRow("unreserved") << "Az09-._~"
                                    << "Az09-._~"
                                    << "Az09-._~"
                                    << "Az09-._~";
        // These five marks are what KeptMarks::JavaScript changes: escaped by default, left as
        // they are with it.
        QTest::newRow("JavaScript's marks") << "!*'()"
                                            << "%21%2A%27%28%29"
                                            << "%21%2A%27%28%29"
                                            << "!*'()";
        QTest::newRow("Cyrillic") << QStringLiteral("Дубляж ТВ")
                                  << "%D0%94%D1%83%D0%B1%D0%BB%D1%8F%D0%B6%20%D0%A2%D0%92"
                                  << "%D0%94%D1%83%D0%B1%D0%BB%D1%8F%D0%B6+%D0%A2%D0%92"
                                  << "%D0%94%D1%83%D0%B1%D0%BB%D1%8F%D0%B6+%D0%A2%D0%92";
        // The percent sign itself is escaped, % becoming %25, so one decoding gives the text %20
        // back and not a space.
        QTest::newRow("percent and an encoded space") << "%20"
                                                      << "%2520"
                                                      << "%2520"
                                                      << "%2520";
        // The emoji is two UTF-16 units but one character, and must become a single four-byte
        // UTF-8 sequence; encoding the halves apart would give other bytes.
        QTest::newRow("control and outside the BMP") << QStringLiteral("\n\t😀") << "%0A%09%F0%9F%98%80"
                                                     << "%0A%09%F0%9F%98%80"
                                                     << "%0A%09%F0%9F%98%80";
        // A leading byte order mark is a character of the value and comes back with it.
        QTest::newRow("leading byte order mark") << QStringLiteral("\uFEFFa") << "%EF%BB%BFa"
                                                 << "%EF%BB%BFa"
                                                 << "%EF%BB%BFa";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
    }
    void rules()
    {
        QFETCH(QString, text);
        QFETCH(QString, component);
        QFETCH(QString, form);
        QFETCH(QString, formJs);
        QCOMPARE(encodeUriComponent(text), component);
        QCOMPARE(encodeFormValue(text), form);
        QCOMPARE(encodeFormValue(text, KeptMarks::JavaScript), formJs);
        // The expected text is derived from formJs: a real plus is already %2B there, so a
        // remaining + can come from nothing but a space and is turned into %20.
        QCOMPARE(encodeUriComponent(text, KeptMarks::JavaScript), QString(formJs).replace(u'+', QStringLiteral("%20")));
        // Each rule reads back with its own decoder.
        QCOMPARE(decodeUriComponent(component), text);
        QCOMPARE(decodeFormValue(form), text);
        QCOMPARE(decodeFormValue(formJs), text);
    }

    void decodersDifferOnPlus_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("component"); // decodeUriComponent
        QTest::addColumn<QString>("form"); // decodeFormValue
        QTest::newRow("plus and %20") << "a+b%20c"
                                      << "a+b c"
                                      << "a b c";
        // For the form rule, plus signs have to become spaces before the escapes are undone; in
        // the other order %2B would first become + and then a space as well.
        QTest::newRow("escaped plus") << "%2B+"
                                      << "++"
                                      << "+ ";
        // The encoders write upper-case hex, but the decoders take lower case too.
        QTest::newRow("lower-case hex") << "%d0%af" << QStringLiteral("Я") << QStringLiteral("Я");
    }
    void decodersDifferOnPlus()
    {
        QFETCH(QString, encoded);
        QFETCH(QString, component);
        QFETCH(QString, form);
        QCOMPARE(decodeUriComponent(encoded), component);
        QCOMPARE(decodeFormValue(encoded), form);
    }
};

QTEST_GUILESS_MAIN(TestPercentEncoding)
#include "test_percent_encoding.moc"
