/*
 * Checks, one table row at a time, that normalizeHttpUrl trims the space around an address,
 * restores the second slash after http: or https: when it was lost, and leaves other addresses
 * alone.
 */
#include "data/url_utils.h"

#include <QTest>

class TestUrlUtils : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("https lost a slash, spaces") << "  https:/host.example/p?q=1 "
                                                    << "https://host.example/p?q=1";
        QTest::newRow("http lost a slash") << "http:/host.example/x"
                                           << "http://host.example/x";
        QTest::newRow("https intact") << " https://host.example/ "
                                      << "https://host.example/";
        QTest::newRow("http intact") << "http://host.example"
                                     << "http://host.example";
        QTest::newRow("other scheme") << "\tmagnet:?xt=urn:btih:abc\n"
                                      << "magnet:?xt=urn:btih:abc";
        // Two slashes are already there, so a third is neither removed nor added to.
        QTest::newRow("https with three slashes") << "https:///x"
                                                  << "https:///x";
        // The slash is restored even when no host follows.
        QTest::newRow("bare scheme") << "https:/"
                                     << "https://";
        QTest::newRow("empty") << "   "
                               << "";
    }
    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(zyn::normalizeHttpUrl(input), expected);
    }
};

QTEST_GUILESS_MAIN(TestUrlUtils)
#include "test_url_utils.moc"
