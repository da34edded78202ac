// Address classes, block list, download file names and page-message decoding of the browser host.
#include "player/web_rules.h"

#include <QTest>

using namespace zyn::web;

namespace {
// The three entries use different forms on purpose of the rows below: an IP address without a
// port, a name in mixed case with a trailing dot, and a name tied to one port. So
// "VideoFrame.example." has to match the host videoframe.example, which works only if case and the
// final dot are ignored.
const QStringList kPlayerFragments
    = {QStringLiteral("127.0.0.5"), QStringLiteral("VideoFrame.example."), QStringLiteral("player.test:8443")};
// "dl.cdn" appears below only inside a path, so download fragments have to be looked for in more
// than the host.
const QStringList kDownloadFragments = {QStringLiteral("127.0.0.6"), QStringLiteral("dl.cdn")};
const QString kHttps = QStringLiteral("https:/") + QStringLiteral("/");
} // namespace

// Checks the free functions of zyn::web with Qt Test's data-driven pairs: for a slot X the
// framework first calls X_data() to fill a table, then runs X() once for each row. QFETCH finds a
// column by its text name and type, so renaming or retyping one means changing both slots. The
// slots share no state besides the constants above, so they can run singly or in any order.
class TestWebRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row states the expected answer of both classifiers for one address, which also pins how
    // they exclude each other: no row expects true for both.
    void addressClasses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("player");
        QTest::newRow("player host") << kHttps + "127.0.0.5:8443/embed/movie/12" << false << true;
        QTest::newRow("subdomain of a player host, upper case")
            << kHttps + "CDN.VideoFrame.example/EMBED/1" << false << true;
        QTest::newRow("player host on its port") << kHttps + "player.test:8443/embed/1" << false << true;
        QTest::newRow("player host on another port") << kHttps + "player.test:9443/embed/1" << false << false;
        // Besides a path that starts with /embed/, the path /video.watch marks a player page,
        // again only on a listed host.
        QTest::newRow("video.watch on a player host")
            << kHttps + "videoframe.example/video.watch?id=1" << false << true;
        QTest::newRow("player host, other path") << kHttps + "127.0.0.5:8443/ad/" << false << false;
        // The embed part counts only at the start of the path; finding it further in, as in
        // /x/embed/evil, is not enough.
        QTest::newRow("embed deeper in the path") << kHttps + "127.0.0.5:8443/x/embed/evil" << false << false;
        QTest::newRow("embed path on another host") << kHttps + "other.example/embed/1" << false << false;
        QTest::newRow("embed in the query") << kHttps + "other.example/x?u=/embed/1" << false << false;
        QTest::newRow("player host in the query") << kHttps + "other.example/embed/?h=127.0.0.5" << false << false;
        // Names are compared from the right and at a dot. This host ends in evil.test, and
        // xvideoframe.example in the next row ends in the right letters but has no dot before
        // them, so neither is a subdomain.
        QTest::newRow("player host as a prefix") << kHttps + "videoframe.example.evil.test/embed/1" << false << false;
        QTest::newRow("player host's name ending another") << kHttps + "xvideoframe.example/embed/1" << false << false;
        // Everything before the @ is user information, so the host here is evil.test. A plain text
        // search of the address would wrongly find the player host.
        QTest::newRow("player host in user information")
            << kHttps + "videoframe.example@evil.test/embed/1" << false << false;
        // The subdomain rule must not apply to IP addresses: "1.127.0.0.5" ends in ".127.0.0.5"
        // and would otherwise pass as a subdomain of it.
        QTest::newRow("IP address matches only exactly") << kHttps + "1.127.0.0.5/embed/1" << false << false;
        QTest::newRow("not a web address") << QStringLiteral("ftp://127.0.0.5/embed/1") << false << false;
        // The path resolves to /ad/, so dot segments have to be removed before the prefix is
        // tested.
        QTest::newRow("dot segments leave the prefix") << kHttps + "127.0.0.5/embed/../ad/" << false << false;
        // x.example is in neither list, so this row and the next show that download.php is
        // recognised by its address alone, and only when link= is present.
        QTest::newRow("download.php without link=") << kHttps + "x.example/download.php?id=3" << false << false;
        QTest::newRow("download.php with link=") << kHttps + "x.example/download.php?link=abc" << true << false;
        QTest::newRow("video.download.php on a player host")
            << kHttps + "127.0.0.5:8443/video.download.php?c=1" << true << false;
        // Host and path both satisfy the player rule, yet "dl.cdn" in the path makes it a
        // download. The download test therefore has to come first, which is why
        // looksLikePlayerPage() takes both lists.
        QTest::newRow("download host fragment beats a player page")
            << kHttps + "127.0.0.5/embed/dl.cdn/1" << true << false;
        QTest::newRow("plain site") << kHttps + "example.org/" << false << false;
    }
    void addressClasses()
    {
        QFETCH(QString, address);
        QFETCH(bool, download);
        QFETCH(bool, player);
        QCOMPARE(isDownloadHost(address, kDownloadFragments), download);
        QCOMPARE(looksLikePlayerPage(address, kPlayerFragments, kDownloadFragments), player);
    }

    void emptyFragmentMatchesNothing()
    {
        // Empty text is contained in every text, so without a special case one blank list entry
        // would class every address as a download or a player page.
        QVERIFY(!isDownloadHost(kHttps + "example.org/", {QString()}));
        QVERIFY(!looksLikePlayerPage(kHttps + "example.org/", {QString()}, {}));
    }

    // What a page may take the host's views to: web pages and the host's own documents; every
    // scheme a desktop handler would take is refused.
    void pageAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << kHttps + "example.org/embed/1" << true;
        // Schemes are case-insensitive; QUrl stores them in lower case, so the rule can compare
        // with "http" directly.
        QTest::newRow("http") << QStringLiteral("HTTP://example.org/") << true;
        // An empty address has no scheme at all, so a rule that only looks the scheme up in a list
        // of allowed ones would refuse it.
        QTest::newRow("empty (a blank pop-up)") << QString() << true;
        QTest::newRow("about:blank") << QStringLiteral("about:blank") << true;
        QTest::newRow("about:srcdoc (a frame)") << QStringLiteral("about:srcdoc") << true;
        QTest::newRow("blob") << QStringLiteral("blob:https://example.org/0d8f") << true;
        QTest::newRow("data (the stream page)") << QStringLiteral("data:text/html;base64,PGgxPg==") << true;
        // The about scheme is not allowed as a whole: blank and srcdoc pass, other about pages do
        // not.
        QTest::newRow("about:settings") << QStringLiteral("about:settings") << false;
        QTest::newRow("search-ms") << QStringLiteral("search-ms:query=x&crumb=location:%5C%5Chost") << false;
        QTest::newRow("smb") << QStringLiteral("smb://127.0.0.1/share") << false;
        QTest::newRow("magnet") << QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("mailto") << QStringLiteral("mailto:a@example.org") << false;
        QTest::newRow("qrc (the application's own files)") << QStringLiteral("qrc:/qt/qml/Zyn/Main.qml") << false;
        QTest::newRow("a scheme of its own") << QStringLiteral("zyn-lure://open") << false;
        QTest::newRow("the application's (its copy of hls.js)")
            << QStringLiteral("zyn-app://app/hls.js@1.5.18/hls.min.js") << false;
    }
    void pageAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(isPageAddressAllowed(QUrl(address)), allowed);
    }

    void blockList_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("blocked");
        // Entries are matched as a prefix of host, port and path written together. This one has no
        // path and covers the whole host; the next covers only what lies under /blocked/ on port
        // 8443.
        const QStringList hostEntry {QStringLiteral("ads.example")};
        const QStringList pathEntry {QStringLiteral("127.0.0.5:8443/blocked/")};
        QTest::newRow("empty list") << kHttps + "ads.example/x" << QStringList() << false;
        QTest::newRow("about:blank has no host") << QStringLiteral("about:blank") << hostEntry << false;
        // This text cannot be parsed either, but it is no https address, so it passes, unlike "bad
        // host" further down.
        QTest::newRow("not an address") << QStringLiteral("::not a url") << hostEntry << false;
        QTest::newRow("host entry, any path") << kHttps + "ads.example/a/b?c" << hostEntry << true;
        // A prefix does not stop at the end of the host name: "ads.example" also blocks
        // ads.example.net. An entry ending in a slash, "ads.example/", is limited to that host.
        QTest::newRow("host entry, longer host") << kHttps + "ads.example.net/" << hostEntry << true;
        QTest::newRow("host in upper case") << kHttps + "ADS.Example/x" << hostEntry << true;
        // The prefix has to start at the first letter of the host, so subdomains are not covered
        // by the entry for their parent, unlike the player host rule.
        QTest::newRow("other host") << kHttps + "www.ads.example/" << hostEntry << false;
        QTest::newRow("host and path prefix") << kHttps + "127.0.0.5:8443/blocked/promo" << pathEntry << true;
        QTest::newRow("same host, other path") << kHttps + "127.0.0.5:8443/embed/movie/1" << pathEntry << false;
        QTest::newRow("other port") << kHttps + "127.0.0.5:9443/blocked/promo" << pathEntry << false;
        // Port 443 is the default for https, so the address is compared as "ads.example/x" and
        // starts with "ads.example/". With the port left in, it would not match.
        QTest::newRow("default https port dropped")
            << kHttps + "ads.example:443/x" << QStringList {QStringLiteral("ads.example/")} << true;
        QTest::newRow("default http port dropped")
            << QStringLiteral("http:/") + "/ads.example:80/x" << QStringList {QStringLiteral("ads.example/x")} << true;
        // Port 80 is the default for http only. Here it stays, and "ads.example:80/x" does not
        // start with "ads.example/".
        QTest::newRow("non-default port kept")
            << kHttps + "ads.example:80/x" << QStringList {QStringLiteral("ads.example/")} << false;
        // An entry may contain user information itself, while the rows below need a bare host
        // entry to match despite it. Both forms of the address therefore have to be tried.
        QTest::newRow("user information on both sides")
            << kHttps + "u:p@ads.example/" << QStringList {QStringLiteral("u:p@ads.example")} << true;
        // What a page could write to slip past an entry: the parsed host, port and path decide.
        const QStringList bare {QStringLiteral("blocked.example")};
        QTest::newRow("user information before a blocked host") << kHttps + "x@blocked.example/" << bare << true;
        QTest::newRow("user and password before a blocked host") << kHttps + "u:p@blocked.example:443/" << bare << true;
        // A final dot names the same host in DNS, so it is dropped before comparing. In the next
        // row it stands before the port, so it must be cut from the host and not from the end of
        // the text.
        QTest::newRow("trailing dot on the host") << kHttps + "blocked.example./" << bare << true;
        QTest::newRow("trailing dot and port") << kHttps + "127.0.0.5.:8443/blocked/promo" << pathEntry << true;
        // The escaped address has to match whether the entry is written with a plain space or with
        // %20, as the next row does.
        QTest::newRow("escaped space, entry plain")
            << kHttps + "blocked.example/a%20b" << QStringList {QStringLiteral("blocked.example/a b")} << true;
        QTest::newRow("escaped space, entry escaped")
            << kHttps + "blocked.example/a%20b/c" << QStringList {QStringLiteral("blocked.example/a%20b")} << true;
        // %62 is the letter b, so the path reads /blocked/promo once decoded.
        QTest::newRow("escaped letters in the path") << kHttps + "127.0.0.5:8443/%62locked/promo" << pathEntry << true;
        // Resolves to /blocked/promo. The next row gives the same path after each run of slashes
        // is reduced to one.
        QTest::newRow("dot segments") << kHttps + "127.0.0.5:8443/embed/../blocked/promo" << pathEntry << true;
        QTest::newRow("repeated slashes") << kHttps + "127.0.0.5:8443//blocked//promo" << pathEntry << true;
        QTest::newRow("escaped space elsewhere")
            << kHttps + "blocked.example/a%20c" << QStringList {QStringLiteral("blocked.example/a b")} << false;
        // A space is not allowed in a host, so nothing can be compared with the list. Such a web
        // address is blocked rather than let through, although no entry names it; with an empty
        // list it passes, as a later row shows.
        QTest::newRow("unparsable https address") << kHttps + "bad host/x" << hostEntry << true;
        QTest::newRow("https address without host") << QStringLiteral("https:///x") << hostEntry << true;
        QTest::newRow("unparsable address, empty list") << kHttps + "bad host/x" << QStringList() << false;
        QTest::newRow("data address has no host") << QStringLiteral("data:text/html,x") << hostEntry << false;
        // Only the address is brought to lower case, not the entry, so an entry with capitals in
        // its host matches nothing. List entries have to be written in lower case.
        QTest::newRow("entry compared as written")
            << kHttps + "ads.example/" << QStringList {QStringLiteral("ADS.example")} << false;
    }
    void blockList()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, list);
        QFETCH(bool, blocked);
        QCOMPARE(isBlocked(address, list), blocked);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("unix path") << "/home/u/Downloads/zyn_12_S1_E2.mp4"
                                   << "zyn_12_S1_E2.mp4";
        QTest::newRow("windows path") << "C:\\Users\\u\\Downloads\\film.mp4"
                                      << "film.mp4";
        // Both separators count on every platform, and the last one of either kind decides: after
        // the final backslash only "c.mkv" is left.
        QTest::newRow("mixed separators") << "C:\\a/b\\c.mkv"
                                          << "c.mkv";
        QTest::newRow("bare name") << "clip.mp4"
                                   << "clip.mp4";
        // Nothing is left to use as a name, here or after a trailing separator, so the fixed name
        // video.mp4 is used.
        QTest::newRow("empty") << ""
                               << "video.mp4";
        QTest::newRow("ends in separator") << "C:\\Downloads\\"
                                           << "video.mp4";
    }
    void fileNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(suggestedFileName(path), name);
    }

    void messages_data()
    {
        QTest::addColumn<QVariant>("message");
        QTest::addColumn<QString>("name"); // empty: ignored
        QVariantMap object {{QStringLiteral("zyn"), QStringLiteral("escape")}};
        const QString once = QStringLiteral("{\"zyn\":\"escape\"}");
        // JSON text that is itself wrapped as a JSON string: outer quotes are added and each inner
        // quote is escaped. The next value repeats the wrapping once more.
        const QString twice = QStringLiteral("\"{\\\"zyn\\\":\\\"watched\\\",\\\"season\\\":1}\"");
        const QString thrice = QStringLiteral("\"\\\"{\\\\\\\"zyn\\\\\\\":\\\\\\\"escape\\\\\\\"}\\\"\"");
        QTest::newRow("object") << QVariant(object) << "escape";
        QTest::newRow("JSON text") << QVariant(once) << "escape";
        QTest::newRow("JSON text with spaces") << QVariant("  " + once + "\n") << "escape";
        QTest::newRow("JSON text of JSON text") << QVariant(twice) << "watched";
        // At most two layers are removed. After the second this one is still a text and not an
        // object, so it is ignored.
        QTest::newRow("third wrapping ignored") << QVariant(thrice) << "";
        QTest::newRow("empty text") << QVariant(QString()) << "";
        QTest::newRow("broken JSON") << QVariant(QStringLiteral("{zyn:")) << "";
        QTest::newRow("array") << QVariant(QStringLiteral("[1,2]")) << "";
        QTest::newRow("number") << QVariant(42) << "";
        // A number as the name is converted to text, not refused; the load of a stream report is
        // stricter.
        QTest::newRow("numeric name") << QVariant(QStringLiteral("{\"zyn\":7}")) << "7";
        // The text has to be one complete value. A valid object followed by anything but white
        // space is refused as a whole, not read up to the comma.
        QTest::newRow("two values") << QVariant(QStringLiteral("{\"zyn\":\"escape\"},{}")) << "";
        QTest::newRow("trailing comma") << QVariant(QStringLiteral("{\"zyn\":\"escape\"},")) << "";
        // A page can post any text: nesting deep enough to exhaust the stack of a recursive reader.
        QTest::newRow("nested values") << QVariant(QStringLiteral("{\"zyn\":\"escape\",\"x\":") + QString(50, u'[')
            + QString(50, u']') + u'}') << "escape";
        // The row above with 50 levels must still decode, so the depth limit has to lie between
        // the two. It must be applied before or during parsing, since a check on the finished
        // value would come too late.
        const int depth = 200000;
        QTest::newRow("deeply nested") << QVariant(
            QStringLiteral("{\"zyn\":\"escape\",\"x\":") + QString(depth, u'[') + QString(depth, u']') + u'}')
                                       << "";
    }
    void messages()
    {
        QFETCH(QVariant, message);
        QFETCH(QString, name);
        const auto decoded = decodeWebMessage(message);
        // An empty name in the table stands for a message that must be refused. The presence check
        // comes first because a failed QCOMPARE leaves the function, so the name is compared only
        // where a value was expected.
        QCOMPARE(decoded.has_value(), !name.isEmpty());
        if (decoded)
            QCOMPARE(messageName(*decoded), name);
    }

    // Only the JSON value true and the text "true" set the flag. The text "false" is the case to
    // watch, as a test for non-empty text would take it as set; the number 1 does not count
    // either.
    void fullscreenFlag()
    {
        QVERIFY(messageFlag(*decodeWebMessage(QStringLiteral("{\"zyn\":\"htmlFullscreen\",\"value\":true}"))));
        QVERIFY(messageFlag(*decodeWebMessage(QStringLiteral("{\"zyn\":\"htmlFullscreen\",\"value\":\"true\"}"))));
        QVERIFY(!messageFlag(*decodeWebMessage(QStringLiteral("{\"zyn\":\"htmlFullscreen\",\"value\":\"false\"}"))));
        QVERIFY(!messageFlag(*decodeWebMessage(QStringLiteral("{\"zyn\":\"htmlFullscreen\",\"value\":1}"))));
    }

    // The stream page's reports, read strictly: anything off is no report at all.
    void streamReports_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("read"); // state|load|detail; empty: no report
        QTest::newRow("playing") << R"({"zyn":"stream","state":"playing","load":3,"detail":""})"
                                 << "playing|3|";
        // A missing detail is read as empty text, but one of the wrong type, as in the last row,
        // voids the whole report.
        QTest::newRow("stalled, no detail") << R"({"zyn":"stream","state":"stalled","load":0})"
                                            << "stalled|0|";
        // The raw string passes \n and \r on to the JSON parser, which turns them into real line
        // breaks; each then becomes one space. The load is the largest 32-bit signed value and
        // must still be accepted.
        QTest::newRow("failed, line breaks flattened")
            << R"({"zyn":"stream","state":"failed","load":2147483647,"detail":"a\nb\rc"})"
            << "failed|2147483647|a b c";
        // Overlong detail is shortened, not refused: of 300 characters the first 200 remain.
        QTest::newRow("long detail cut") << QStringLiteral(
                                                "{\"zyn\":\"stream\",\"state\":\"failed\",\"load\":1,\"detail\":\"")
                + QString(300, u'x')
                + QStringLiteral("\"}") << QStringLiteral("failed|1|") + QString(200, u'x');
        QTest::newRow("another message") << R"({"zyn":"escape","state":"playing","load":1})"
                                         << "";
        QTest::newRow("unknown state") << R"({"zyn":"stream","state":"paused","load":1})"
                                       << "";
        QTest::newRow("state not a text") << R"({"zyn":"stream","state":1,"load":1})"
                                          << "";
        QTest::newRow("load as text") << R"({"zyn":"stream","state":"playing","load":"1"})"
                                      << "";
        // Reading a missing load as 0 would be wrong, because 0 is a valid load, as the stalled
        // row shows.
        QTest::newRow("load missing") << R"({"zyn":"stream","state":"playing"})"
                                      << "";
        QTest::newRow("load negative") << R"({"zyn":"stream","state":"playing","load":-1})"
                                       << "";
        // A plain conversion to int would turn 1.5 into 1 and report a load that was never sent.
        QTest::newRow("load fractional") << R"({"zyn":"stream","state":"playing","load":1.5})"
                                         << "";
        // One more than the largest accepted load. The range has to be checked before converting
        // to int, as 1e308 in the next row fits no integer type.
        QTest::newRow("load too large") << R"({"zyn":"stream","state":"playing","load":2147483648})"
                                        << "";
        QTest::newRow("load huge") << R"({"zyn":"stream","state":"playing","load":1e308})"
                                   << "";
        QTest::newRow("detail not a text") << R"({"zyn":"stream","state":"failed","load":1,"detail":{}})"
                                           << "";
    }
    void streamReports()
    {
        QFETCH(QString, message);
        QFETCH(QString, read);
        const auto decoded = decodeWebMessage(message);
        // All rows are well-formed messages, so a refusal below comes from streamReport() and not
        // from the decoder. It also guards the dereference that follows.
        QVERIFY(decoded);
        const auto report = streamReport(*decoded);
        QCOMPARE(report.has_value(), !read.isEmpty());
        if (report)
            QCOMPARE(report->state + u'|' + QString::number(report->load) + u'|' + report->detail, read);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWebRules)
#include "test_web_rules.moc"
