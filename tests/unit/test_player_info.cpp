/*
 * Tests how player settings, player addresses and torrent records are read from JSON, normalised,
 * written back and turned into links. Most tests come in pairs: the _data function fills a table,
 * then Qt Test runs the function of the same name once per row and QFETCH fetches the columns by
 * name. Expected links are spelled out in full, so the parameter order and the exact
 * percent-encoding are part of what is checked. The tests without a table cover the stored server
 * choice, the normalising of odd input and the round trip through JSON.
 */
#include "data/dto/player_info.h"
#include "data/dto/player_urls.h"
#include "data/prefs/preferences.h"
#include "json_fixture.h"

#include "test_env.h"

#include <QTest>

using namespace zyn;
using namespace Qt::Literals::StringLiterals;

// The class comes first: moc stops reading at the URLs in the tables below.
class TestPlayerInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a table with its test by name: the _data suffix must follow the exact test
    // name, or the test runs without its rows.
    void appendQueryParam_data();
    void appendQueryParam();
    void webViewUrl_data();
    void webViewUrl();
    void urlEncodeJava_data();
    void urlEncodeJava();
    void downloadLink_data();
    void downloadLink();
    void preferredTvServer_data();
    void preferredTvServer();
    void preferredTvServerFromStoredChoice();
    void readsAndNormalises();
    void torrentLinkKeys_data();
    void torrentLinkKeys();
    void playerUrlsText();
};

namespace {

// The site handed to getWebViewUrl; it comes back as the host parameter in the expected addresses.
const QString kSite = u"zyn.example"_s;

} // namespace

void TestPlayerInfo::appendQueryParam_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first parameter") << u"https://h/p"_s << u"b"_s << u"https://h/p?k=b"_s;
    // The address has a query already, so the parameter is joined with &. In the value the space
    // turns into + and & into %26, which keeps it from starting a parameter of its own.
    QTest::newRow("space and ampersand") << u"https://h/p?x=1"_s << u"b c&d"_s << u"https://h/p?x=1&k=b+c%26d"_s;
    // A question mark anywhere in the address counts as the start of a query, even inside a
    // fragment, so & is the separator here.
    QTest::newRow("question mark in a fragment") << u"https://h/p#f?"_s << u"1"_s << u"https://h/p#f?&k=1"_s;
    // Six Cyrillic letters take two UTF-8 bytes each, which gives twelve escapes.
    QTest::newRow("UTF-8") << u"https://h/p"_s << u"Дубляж"_s
                           << u"https://h/p?k=%D0%94%D1%83%D0%B1%D0%BB%D1%8F%D0%B6"_s;
    // Of these marks just - . _ ~ stay as they are. _urlEncodeJava also keeps ! * ' ( ), so the
    // two encoders cannot be swapped for each other.
    QTest::newRow("kept and encoded marks") << u"h"_s << u"-._~*'()!+/="_s << u"h?k=-._~%2A%27%28%29%21%2B%2F%3D"_s;
    // An empty value still writes the key and its equals sign.
    QTest::newRow("empty value") << u"h"_s << u""_s << u"h?k="_s;
}

void TestPlayerInfo::appendQueryParam()
{
    QFETCH(QString, address);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(PlayerInfo::appendQueryParam(address, u"k"_s, value), expected);
}

void TestPlayerInfo::webViewUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("expected");
    // Without a voice the oneSound parameter is left out altogether; the other three keep their
    // order.
    QTest::newRow("no voice") << u"https://v.example/e/1"_s << QString()
                              << u"https://v.example/e/1?episodesOpen=false&sharing=false&host=zyn.example"_s;
    // An empty voice counts as no voice, the same as a null one.
    QTest::newRow("empty voice") << u"https://v.example/e/1?a=1"_s << u""_s
                                 << u"https://v.example/e/1?a=1&episodesOpen=false&sharing=false&host=zyn.example"_s;
    // The voice goes between sharing and host. The literal is split in the middle of an escape;
    // adjacent literals are joined by the compiler, so % and D0 form %D0 again.
    QTest::newRow("voice") << u"https://v.example/e/1"_s << u"Проф. многоголосый"_s
                           << u"https://v.example/e/1?episodesOpen=false&sharing=false"
                              u"&oneSound=%D0%9F%D1%80%D0%BE%D1%84.+%D0%BC%D0%BD%D0%BE%D0%B3%D0%BE%D0%B3%D0%BE%D0%BB%"
                              u"D0%BE%D1%81%D1%8B%D0%B9"
                              u"&host=zyn.example"_s;
    // An address that names a host keeps it, and the site is not added as a second one.
    QTest::newRow("host already there")
        << u"https://v.example/e/1?host=other"_s << u"A"_s
        << u"https://v.example/e/1?host=other&episodesOpen=false&sharing=false&oneSound=A"_s;
}

void TestPlayerInfo::webViewUrl()
{
    QFETCH(QString, address);
    QFETCH(QString, voice);
    QFETCH(QString, expected);
    QCOMPARE(PlayerInfo::getWebViewUrl(address, voice, kSite), expected);
}

void TestPlayerInfo::urlEncodeJava_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("space becomes plus") << u"a b"_s << u"a+b"_s;
    // A bare plus would read back as a space, so a real one has to become %2B.
    QTest::newRow("plus is encoded") << u"a+b"_s << u"a%2Bb"_s;
    QTest::newRow("address") << u"https://h/p?x=1&y=2"_s << u"https%3A%2F%2Fh%2Fp%3Fx%3D1%26y%3D2"_s;
    QTest::newRow("kept marks") << u"-_.!~*'()"_s << u"-_.!~*'()"_s;
    QTest::newRow("UTF-8") << u"Я"_s << u"%D0%AF"_s;
    // The percent sign itself becomes %25, so text that is already encoded is encoded once more,
    // not recognised. The prefixed download links below depend on this.
    QTest::newRow("a literal %20 stays encoded") << u"%20"_s << u"%2520"_s;
}

void TestPlayerInfo::urlEncodeJava()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(PlayerInfo::_urlEncodeJava(text), expected);
}

void TestPlayerInfo::downloadLink_data()
{
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("expected");
    // With no download_link the page address is the link itself: the leading space is trimmed,
    // https:/ gets its second slash, and the voice is appended as oneSound.
    QTest::newRow("no prefix: the page address, repaired")
        << QByteArray("{}") << u" https:/v.example/e?x=1"_s << u"A B"_s << u"https://v.example/e?x=1&oneSound=A+B"_s;
    // The voice is encoded twice, first as the value of oneSound and then with the whole page
    // address behind the prefix. Its first letter goes from %D0%94 to %25D0%2594 and its space
    // from + to %2B. The page's own space and plus are encoded once, giving + and %2B. The prefix
    // gets its missing slash too.
    QTest::newRow("prefix: the page as one encoded value")
        << QByteArray(R"({"download_link": "https:/dl.example/get?link="})") << u"https://v.example/e?x=1 2+3"_s
        << u"Дуб ляж"_s
        << u"https://dl.example/get?link=https%3A%2F%2Fv.example%2Fe%3Fx%3D1+2%2B3"
           u"%26oneSound%3D%25D0%2594%25D1%2583%25D0%25B1%2B%25D0%25BB%25D1%258F%25D0%25B6"_s;
    // The prefix may end in a path instead of a query; the encoded page address is simply put
    // after it.
    QTest::newRow("prefix without voice")
        << QByteArray(R"({"download_link": "https://dl.example/d/"})") << u"https://v.example/e"_s << QString()
        << u"https://dl.example/d/https%3A%2F%2Fv.example%2Fe"_s;
}

void TestPlayerInfo::downloadLink()
{
    QFETCH(QByteArray, info);
    QFETCH(QString, address);
    QFETCH(QString, voice);
    QFETCH(QString, expected);
    QCOMPARE(PlayerInfo::fromJson(parsed(info)).createDownloadLink(address, voice), expected);
}

void TestPlayerInfo::preferredTvServer_data()
{
    QTest::addColumn<QByteArray>("servers");
    // -1 is what the preferences return while no server has been stored.
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("expected"); // the chosen server's name; null for none
    QTest::newRow("none") << QByteArray("[]") << 35 << QString();
    // A single server is taken even though its id 7 differs from the stored 35.
    QTest::newRow("only one, whatever is stored") << QByteArray(R"([{"id": 7, "name": "a"}])") << 35 << u"a"_s;
    // Server 35 wins although 29 comes first in the list, so the preference goes by id and not by
    // position.
    QTest::newRow("35 before 29") << QByteArray(R"([{"id": 29, "name": "a"}, {"id": 35, "name": "b"}])") << -1
                                  << u"b"_s;
    // A stored id that is not in the list falls through to the same order as no choice at all: 35,
    // then 29, then the first server.
    QTest::newRow("stored id that matches nothing")
        << QByteArray(R"([{"id": 29, "name": "a"}, {"id": 35, "name": "b"}])") << 99 << u"b"_s;
    QTest::newRow("29 without 35") << QByteArray(R"([{"id": 1, "name": "a"}, {"id": 29, "name": "b"}])") << -1
                                   << u"b"_s;
    QTest::newRow("neither: the first") << QByteArray(R"([{"id": 1, "name": "a"}, {"id": 2, "name": "b"}])") << -1
                                        << u"a"_s;
    // The stored 5 beats both 35 and 29. Its server gives the id under _id, the other two under
    // id, and both spellings are read.
    QTest::newRow("stored choice first") << QByteArray(
        R"([{"id": 35, "name": "a"}, {"id": 29, "name": "b"}, {"_id": 5, "name": "c"}])")
                                         << 5 << u"c"_s;
    // Servers b and c share id 2; the earlier one is taken.
    QTest::newRow("first of equal ids") << QByteArray(
        R"([{"id": 1, "name": "a"}, {"id": 2, "name": "b"}, {"id": 2, "name": "c"}])")
                                        << 2 << u"b"_s;
}

void TestPlayerInfo::preferredTvServer()
{
    QFETCH(QByteArray, servers);
    QFETCH(int, stored);
    QFETCH(QString, expected);
    const PlayerInfo info = PlayerInfo::fromJson(parsed("{\"servers\": " + servers + "}"));
    const auto chosen = info.getPreferredTvServer(stored);
    // No server is told by a null name, not an empty one, so a row that expects none must use
    // QString(). This check also ends the test on a mismatch before the name is compared.
    QCOMPARE(chosen.has_value(), !expected.isNull());
    if (chosen)
        QCOMPARE(chosen->name, expected);
}

void TestPlayerInfo::preferredTvServerFromStoredChoice()
{
    // Store and key file both go under the test's own TempHome, and with the keyring switched off
    // the key is kept in keyFile.
    TempHome home;
    Preferences::Options o;
    o.storeFile = home.filePath(u"config/preferences.json"_s);
    o.keyFile = home.filePath(u"root/credentials.key"_s);
    o.useKeyring = false;
    QString error;
    // The asynchronous open is run to its end here. A failed open gives a null pointer and puts
    // the reason in error, which the next check prints.
    auto prefs = QCoro::waitFor(Preferences::open(o, &error));
    QVERIFY2(prefs, qPrintable(error));
    const PlayerInfo info = PlayerInfo::fromJson(
        parsed(R"({"servers": [{"id": 29, "name": "a"}, {"id": 35, "name": "b"}, {"id": 8, "name": "c"}]})"));
    // Nothing is stored yet, so the result is server 35, named b.
    QCOMPARE(info.getPreferredTvServer(*prefs)->name, u"b"_s);
    // The same info object must give another answer after this call, since the choice is read from
    // the preferences each time it is asked for.
    prefs->setPreferredTvServerId(8);
    QCOMPARE(info.getPreferredTvServer(*prefs)->name, u"c"_s);
}

void TestPlayerInfo::readsAndNormalises()
{
    // Values of the wrong kind are not errors: a text for servers and an object for
    // blocked_domains both read as empty lists. The missing timeout becomes 30 and the missing
    // download_link a null text.
    const PlayerInfo bare = PlayerInfo::fromJson(parsed(R"({"servers": "x", "blocked_domains": {"a": 1}})"));
    QCOMPARE(bare.timeout, qint64(30));
    QVERIFY(bare.servers.isEmpty());
    QVERIFY(bare.blockedDomains.isEmpty());
    QVERIFY(bare.downloadLink.isNull());

    const PlayerInfo info = PlayerInfo::fromJson(parsed(R"({
        "main_domain": "main.example", "adver_domain": " https:/ad.example/page ", "timeout": "45",
        "api_ccdn": 123, "domain_ccdn": "", "blocked_domains": ["bad.example", null],
        "watch_link": "http:/w.example", "download_link": null, "tv_alert": "https://t.example",
        "pro_link": "https:/pro.example",
        "servers": [{"_id": null, "id": "35", "domain": "s.example"}, {"_id": 2}, 7]})"));
    QCOMPARE(info.adverDomain, u"https://ad.example/page"_s);
    QCOMPARE(info.timeout, qint64(45));
    QCOMPARE(info.apiCcdn, u"123"_s);
    // QCOMPARE treats null and empty texts as equal, so the isNull check below is needed to show
    // that an empty value stays empty and does not become null.
    QCOMPARE(info.domainCcdn, u""_s);
    QVERIFY(!info.domainCcdn.isNull());
    QCOMPARE(info.watchLink, u"http://w.example"_s);
    // A null inside a list of texts is kept as the text "null", so the list does not get shorter.
    QCOMPARE(info.blockedDomains, QStringList({u"bad.example"_s, u"null"_s}));
    QCOMPARE(info.servers.size(), 3);
    QCOMPARE(info.servers[0], (TvServer {35, u"???"_s, u"s.example"_s}));
    QCOMPARE(info.servers[1].id, qint64(2));
    // The 7 is no object and reads as a default server, which keeps the list at three entries.
    QCOMPARE(info.servers[2], TvServer {});

    const Json written = info.toJson();
    // The written form has one fixed shape: ids go out as numbers under _id, unset texts as null,
    // and the keys in this order.
    QCOMPARE(QByteArray::fromStdString(json::dump(written)),
        QByteArray(R"({"main_domain":"main.example","adver_domain":"https://ad.example/page","timeout":45,)"
                   R"("api_ccdn":"123","domain_ccdn":"","blocked_domains":["bad.example","null"],)"
                   R"("watch_link":"http://w.example","download_link":null,"tv_alert":"https://t.example",)"
                   R"("tv_alert_link":null,"pro_link":"https://pro.example","servers":[)"
                   R"({"_id":35,"name":"???","domain":"s.example"},{"_id":2,"name":"???","domain":""},)"
                   R"({"_id":0,"name":"???","domain":""}]})"));
    // Reading normalised output must change nothing, so a repaired address has to pass through the
    // repair unaltered.
    QCOMPARE(PlayerInfo::fromJson(written), info);
}

void TestPlayerInfo::torrentLinkKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("link");
    QTest::newRow("capital key only") << QByteArray(R"({"Link": "m"})") << u"m"_s;
    // A null link counts as missing, so the capital key is used, as in the row above.
    QTest::newRow("null lower-case key") << QByteArray(R"({"link": null, "Link": "m2"})") << u"m2"_s;
    QTest::newRow("lower-case key first") << QByteArray(R"({"link": "a", "Link": "b"})") << u"a"_s;
    QTest::newRow("neither") << QByteArray(R"({"name": "x"})") << u"???"_s;
}

void TestPlayerInfo::torrentLinkKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, link);
    QCOMPARE(TorrentUrl::fromJson(parsed(json)).link, link);
}

void TestPlayerInfo::playerUrlsText()
{
    QCOMPARE(MoviePlayerUrls::fromJsonString(QString()), std::nullopt);
    QCOMPARE(MoviePlayerUrls::fromJsonString(u""_s), std::nullopt);
    QCOMPARE(MoviePlayerUrls::fromJsonString(u"{not json"_s), std::nullopt);
    // Valid JSON that is no object gives an empty record, while null, empty and broken text give
    // no record at all. Callers can tell the two cases apart.
    QCOMPARE(MoviePlayerUrls::fromJsonString(u"[1, 2]"_s), std::optional(MoviePlayerUrls {}));

    const auto urls = MoviePlayerUrls::fromJsonString(uR"({
        "iframe_url": "https://v.example/e", "voices": "not a list", "voiceActing": ["x"],
        "trailers": [{"name": "T", "iframe_url": "https://v.example/t", "season": 1}],
        "seasons": [{"season": 1, "episodes": [{"episode": 2, "voiceActing": ["A", 3],
                     "release_ru": "2024-01-01", "iframe_poster": "p.jpg"}, {}]}, {}]})"_s);
    QVERIFY(urls);
    QVERIFY(urls->voices.isEmpty()); // "voices" is present, so "voiceActing" is not consulted
    QCOMPARE(urls->trailers[0].season, u"1"_s);
    QCOMPARE(urls->seasons.size(), 2);
    // An empty season object stays in the list with ? as its number; the empty episode below does
    // the same.
    QCOMPARE(urls->seasons[1].season, u"?"_s);
    const PlayerEpisode &e = urls->seasons[0].episodes[0];
    QCOMPARE(e.episode, u"2"_s);
    QCOMPARE(e.voices, QStringList({u"A"_s, u"3"_s}));
    QCOMPARE(e.releaseRu, u"2024-01-01"_s);
    QVERIFY(e.releaseWorld.isNull());
    QCOMPARE(urls->seasons[0].episodes[1].episode, u"?"_s);

    // Compares whole records after a round trip through text, so the ? marks and the null texts
    // must survive it as well.
    QCOMPARE(MoviePlayerUrls::fromJsonString(urls->toJsonString()), urls);
    // The voices came in under voiceActing and are written back under voices.
    QCOMPARE(e.toJson().dump(),
        std::string(R"({"episode":"2","iframe_poster":"p.jpg","name":null,"iframe_url":null,)"
                    R"("voices":["A","3"],"release_world":null,"release_ru":"2024-01-01"})"));
    QCOMPARE(TorrentUrl {}.toJson().dump(),
        std::string(R"({"link":"???","name":null,"format":null,"video":null,"audio":null,"size":null,"parser":null})"));
}

// Sets up a QCoreApplication without any GUI; the event loop run by waitFor above relies on it.
QTEST_GUILESS_MAIN(TestPlayerInfo)
#include "test_player_info.moc"
