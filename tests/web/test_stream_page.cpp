// The TV stream page: the address embedded as a script literal, the library tag with its integrity
// hash, the choice between hls.js and the browser's own playback, and the watchdog's reports of the
// stream, run in a JS engine with a clock and timers the test moves.
#include "player/stream_player_html.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace zyn;

namespace {

// Scheme and one-letter host without a trailing slash, so each row supplies its own path starting
// with one.
const QString kH = QStringLiteral("https:/") + QStringLiteral("/h");
// Nothing is fetched with these values: the tests only compare them as text and run the inline
// script. The hash contains + and /, which libraryTag expects to find unchanged in the tag.
const HlsLibrary kLibrary {
    QStringLiteral("https:/") + QStringLiteral("/127.0.0.7:8443/npm/hls.js@1.5.18/dist/hls.min.js"),
    QStringLiteral("sha384-abc+/def")};

// Takes the body of the last bare script element. The library tag carries attributes, so it does
// not match the search for the opening tag, and 8 is the length of that tag. Searching for the end
// from the back keeps a raw closing tag inside the address literal in the result, where
// literalReadsBack can see it.
QString inlineScript(const QString &html)
{
    const qsizetype end = html.lastIndexOf(QStringLiteral("</script>"));
    const qsizetype start = html.lastIndexOf(QStringLiteral("<script>"), end);
    return html.mid(start + 8, end - start - 8);
}

// Just enough of a page for the script: a video, a document, and optionally hls.js.
const char *kFakePage
    = "\n"
      "var window = this;\n"
      "var posted = [];\n"
      "var listeners = {};\n"
      "var now = 1000000;\n"
      "Date.now = function () { return now; };\n"
      "var ticks = [];\n"
      "function setInterval(f, ms) { ticks.push(f); return ticks.length; }\n"
      "function advance(ms) { for (var t = 0; t < ms; t += 500) { now += 500; ticks.forEach(function (f) { f(); }); } "
      "}\n"
      "var video = {\n"
      "  src: '', muted: false, plays: 0, currentTime: 0, error: null,\n"
      "  play: function () { this.plays++; return undefined; },\n"
      "  addEventListener: function (n, f) { listeners['video:' + n] = f; },\n"
      "  canPlayType: function () { return ''; }\n"
      "};\n"
      "var document = {\n"
      "  getElementById: function (id) { return id === 'player' ? video : null; },\n"
      "  addEventListener: function (n, f, capture) { listeners['doc:' + n] = f; listeners.capture = capture; }\n"
      "};\n"
      "var hlsLoaded = null;\n"
      "function FakeHls(config) { this.config = config; }\n"
      "FakeHls.isSupported = function () { return true; };\n"
      "FakeHls.Events = { MANIFEST_PARSED: 'parsed', ERROR: 'error', FRAG_LOADED: 'frag' };\n"
      "FakeHls.prototype.loadSource = function (s) { hlsLoaded = s; };\n"
      "FakeHls.prototype.attachMedia = function () {};\n"
      "FakeHls.prototype.on = function (n, f) { listeners['hls:' + n] = f; };\n"
      "FakeHls.prototype.destroy = function () {};\n"
      "";

} // namespace

class TestStreamPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escaping_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << kH + "/x.m3u8" << kH + "/x.m3u8";
        // Backslashes have to be doubled before quotes are escaped. The input a\"b becomes a\\\"b;
        // in the other order the backslash added for the quote would be doubled too, and the quote
        // would end the literal.
        QTest::newRow("backslash first") << "a\\\"b"
                                         << "a\\\\\\\"b";
        QTest::newRow("single quote") << "a'b"
                                      << "a\\'b";
        QTest::newRow("line breaks removed") << "a\r\nb\nc"
                                             << "abc";
        // A lone angle bracket passes through here; the closing script tag is checked on the built
        // page in literalReadsBack.
        QTest::newRow("nothing else touched") << "a<b>&é\t"
                                              << "a<b>&é\t";
    }
    void escaping()
    {
        QFETCH(QString, address);
        QFETCH(QString, escaped);
        QCOMPARE(escapeStreamAddress(address), escaped);
    }

    // The literal in the page reads back as the same characters, minus line breaks.
    void literalReadsBack_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("quotes and backslash") << kH + "/a\"b'c\\d.m3u8";
        // Both breaks vanish, so the literal reads back as /live.m3u8?t=1 after the host.
        QTest::newRow("line break") << kH + "/live\n.m3u8?t=1\r";
        QTest::newRow("closing script tag") << kH + "/</script><b>.m3u8";
    }
    void literalReadsBack()
    {
        QFETCH(QString, address);
        const QString script = inlineScript(buildInAppStreamPlayerHtml(address, kLibrary));
        // An HTML parser ends the element at this sequence even inside a JavaScript string, so the
        // rest of the script would spill into the page as markup.
        QVERIFY(!script.contains(QStringLiteral("</script")));
        // The lazy match stops at the first quote and semicolon not preceded by a backslash, so an
        // escaped quote inside the address does not end it. The capture keeps the outer quotes,
        // which makes it an expression the engine can evaluate. A row whose address ends in a
        // backslash would not match.
        const auto m = QRegularExpression(QStringLiteral("var SRC = (\".*?[^\\\\]\");")).match(script);
        QVERIFY2(m.hasMatch(), qPrintable(script.left(200)));
        QJSEngine js;
        const QJSValue value = js.evaluate(m.captured(1));
        QVERIFY(!value.isError());
        QString expected = address;
        expected.remove(u'\n').remove(u'\r');
        QCOMPARE(value.toString(), expected);
    }

    void libraryTag()
    {
        const QString html = buildInAppStreamPlayerHtml(kH + "/v.m3u8", kLibrary);
        // The tag is matched as one piece, so attribute order and spacing count. Browsers can
        // check the integrity of a script from another origin only when it is requested with
        // crossorigin.
        QVERIFY(html.contains(QStringLiteral("<script src=\"") + kLibrary.url
            + QStringLiteral("\" integrity=\"sha384-abc+/def\" crossorigin=\"anonymous\"></script>")));
        // Browsers commonly allow autoplay only for muted video, and playsinline keeps iPhones
        // from switching to their own full screen player.
        QVERIFY(html.contains(QStringLiteral("<video id=\"player\" playsinline webkit-playsinline muted autoplay>")));
        QVERIFY(html.contains(QStringLiteral("object-fit: contain")));
    }

    void playbackChoice_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("libraryPresent");
        QTest::addColumn<QString>("mode");
        QTest::newRow("m3u8 at the end") << kH + "/a/video.m3u8" << true << "hls";
        QTest::newRow("m3u8 then query") << kH + "/a/VIDEO.M3U8?utc=1" << true << "hls";
        // The extension counts only at the end of the path or before a query, so m3u8x is not
        // taken for a playlist even with the library present.
        QTest::newRow("m3u8 then a letter") << kH + "/a/video.m3u8x" << true << "native";
        QTest::newRow("no library") << kH + "/a/video.m3u8" << false << "native";
    }
    void playbackChoice()
    {
        QFETCH(QString, address);
        QFETCH(bool, libraryPresent);
        QFETCH(QString, mode);
        QJSEngine js;
        QVERIFY(!js.evaluate(QString::fromUtf8(kFakePage)).isError());
        // The fake page defines FakeHls in every row, but the script looks for Hls. Since window
        // is the global object there, this var is also visible as window.Hls. It has to exist
        // before the inline script runs.
        if (libraryPresent)
            js.evaluate(QStringLiteral("var Hls = FakeHls;"));
        const QJSValue run = js.evaluate(inlineScript(buildInAppStreamPlayerHtml(address, kLibrary)));
        QVERIFY2(!run.isError(), qPrintable(run.toString()));
        QCOMPARE(js.evaluate(QStringLiteral("window.__zynStream.mode")).toString(), mode);
        if (mode == u"native") {
            QCOMPARE(js.evaluate(QStringLiteral("video.src")).toString(), address);
            // No event has been fired yet, so the script itself must have called play. The fake
            // returns undefined instead of a promise, and the script has to cope with that.
            QVERIFY(js.evaluate(QStringLiteral("video.plays")).toInt() >= 1);
        } else {
            QCOMPARE(js.evaluate(QStringLiteral("hlsLoaded")).toString(), address);
            // A fatal library error falls back to the browser's own playback.
            js.evaluate(QStringLiteral("listeners['hls:error']('error', {fatal: true})"));
            // The handler stored by the fake on() switches the same page over, so the mode changes
            // from hls to native without another evaluation of the script.
            QCOMPARE(js.evaluate(QStringLiteral("window.__zynStream.mode")).toString(), QStringLiteral("native"));
            QCOMPARE(js.evaluate(QStringLiteral("video.src")).toString(), address);
        }
    }

    // The watchdog: each change of the stream's state posted once, as {zyn: "stream", state, load,
    // detail}; a stall is a while without the video's time moving or a segment arriving (longer
    // before the first picture), never while the player has the video paused; a failed native
    // playback is final; playing is told as soon as the video starts or its time moves.
    void streamReports_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("reports");
        QTest::newRow("no picture at all") << "advance(14500); mark(); advance(1000);"
                                           << "|stalled:no picture";
        QTest::newRow("segments keep arriving before the picture")
            << "for (var i = 0; i < 10; ++i) { advance(4000); listeners['hls:frag'](); }"
            << "";
        QTest::newRow("plays, freezes, plays again")
            << "advance(1000); video.currentTime = 1.5; advance(500); advance(5500); mark(); advance(1000);"
               " mark(); video.currentTime = 2; advance(500);"
            << "playing:|stalled:no new frames|playing:";
        QTest::newRow("paused by the player: no stall however long; played on, a picture that stays is one")
            << "advance(1000); video.currentTime = 1.5; advance(500); video.paused = true; advance(60000); mark();"
               " video.paused = false; advance(5500); mark(); advance(1000);"
            << "playing:||stalled:no new frames";
        QTest::newRow("paused before any picture: still no picture")
            << "video.paused = true; advance(14500); mark(); advance(1000);"
            << "|stalled:no picture";
        QTest::newRow("a steady picture is reported once")
            << "for (var i = 1; i < 40; ++i) { video.currentTime = i / 2; advance(500); }"
            << "playing:";
        QTest::newRow("library gives up, native playback fails: final")
            << "listeners['hls:error']('error', {fatal: true, details: 'levelLoadError'});"
               " video.error = {code: 4}; listeners['video:error']();"
               " video.currentTime = 3; advance(1000); advance(20000);"
            << "failed:hls levelLoadError; video error 4";
        // The player's spinner waits for the first report: it comes with the video's own events.
        QTest::newRow("the video starts: told at once")
            << "listeners['video:playing'](); video.currentTime = 0.5; advance(500); advance(5500); mark();"
            << "playing:|";
        QTest::newRow("its time moves: told at the time update")
            << "advance(500); video.currentTime = 0.3; listeners['video:timeupdate'](); mark(); advance(500);"
            << "playing:|";
        QTest::newRow("a media error under the library is its own to handle")
            << "advance(500); video.error = {code: 3}; listeners['video:error'](); video.currentTime = 1;"
               " advance(500);"
            << "playing:";
    }
    void streamReports()
    {
        QFETCH(QString, steps);
        QFETCH(QString, reports);
        QJSEngine js;
        QVERIFY(!js.evaluate(QString::fromUtf8(kFakePage)).isError());
        js.evaluate(QStringLiteral("var Hls = FakeHls;"
                                   "window.chrome = {webview: {postMessage: function (m) { posted.push(m); }}};"
                                   "function mark() { posted.push('|'); }"));
        const QJSValue run = js.evaluate(inlineScript(buildInAppStreamPlayerHtml(kH + "/v.m3u8", kLibrary, 7)));
        QVERIFY2(!run.isError(), qPrintable(run.toString()));
        const QJSValue stepped = js.evaluate(steps);
        QVERIFY2(!stepped.isError(), qPrintable(stepped.toString()));
        QStringList seen;
        const QStringList posted = js.evaluate(QStringLiteral("posted")).toVariant().toStringList();
        for (const QString &text : posted) {
            if (text == u"|") {
                seen.append(text);
                continue;
            }
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            QCOMPARE(m.value(u"zyn").toString(), QStringLiteral("stream"));
            QCOMPARE(m.value(u"load").toInt(), 7);
            seen.append(m.value(u"state").toString() + u':' + m.value(u"detail").toString());
        }
        QCOMPARE(seen.join(QString()), reports);
    }

    // The player's pause marks the video held: a start of the page's own cut short by it is not
    // tried again, a later one waits, a video that starts all the same is paused at once, and the
    // hold is no stall however long; the mark gone, the page starts the video again. Unheld, a
    // start cut short is tried again, as the browser may refuse a start with sound.
    void theHoldKeepsThePause()
    {
        QJSEngine js;
        QVERIFY(!js.evaluate(QString::fromUtf8(kFakePage)).isError());
        QVERIFY(
            !js.evaluate(QStringLiteral("var Hls = FakeHls; var attrs = {}; var cutShort = null; video.paused = true;"
                                        "window.chrome = {webview: {postMessage: function (m) { posted.push(m); }}};"
                                        "video.getAttribute = function (n) { return n in attrs ? attrs[n] : null; };"
                                        "video.pause = function () { this.paused = true; };"
                                        "video.play = function () { this.plays++; this.paused = false;"
                                        " return { then: function (ok, fail) { cutShort = fail; } }; };"))
                 .isError());
        const QJSValue run = js.evaluate(inlineScript(buildInAppStreamPlayerHtml(kH + "/v.m3u8", kLibrary, 1)));
        QVERIFY2(!run.isError(), qPrintable(run.toString()));
        const auto eval = [&js](const char *script) { return js.evaluate(QString::fromLatin1(script)).toString(); };
        QCOMPARE(eval("listeners['hls:parsed'](); video.plays"), QStringLiteral("1"));
        QCOMPARE(eval("cutShort(); video.plays"), QStringLiteral("2"));
        QCOMPARE(eval("attrs['data-zyn-hold'] = 'true'; video.pause(); cutShort(); video.plays + ' ' + video.paused"),
            QStringLiteral("2 true"));
        QCOMPARE(eval("listeners['hls:parsed'](); video.plays"), QStringLiteral("2"));
        QCOMPARE(eval("video.paused = false; listeners['video:playing'](); video.paused"), QStringLiteral("true"));
        QCOMPARE(eval("video.paused = false; advance(500); video.paused"), QStringLiteral("true"));
        QCOMPARE(eval("posted.length = 0; advance(60000); posted.length"), QStringLiteral("0"));
        QCOMPARE(eval("delete attrs['data-zyn-hold']; listeners['hls:parsed'](); video.plays + ' ' + video.paused"),
            QStringLiteral("3 false"));
    }

    // The sound the player keeps goes with the page on the video's attributes: playback starts
    // muted and is then heard at that level (or kept silent while muted); without it, at full
    // level and heard, as before. A playback the browser refuses stays muted; the attributes the
    // application changes later hold for the next start.
    void soundOnTheVideo_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("after");
        QTest::newRow("none given") << false << 1.0 << false << false << ""
                                    << "heard at 1";
        QTest::newRow("a level") << true << 0.4 << false << false << R"(data-zyn-volume="0.40" data-zyn-muted="false")"
                                 << "heard at 0.4";
        QTest::newRow("muted") << true << 0.7 << true << false << R"(data-zyn-volume="0.70" data-zyn-muted="true")"
                               << "muted at 0.7";
        QTest::newRow("out of range") << true << 3.0 << false << false
                                      << R"(data-zyn-volume="1.00" data-zyn-muted="false")"
                                      << "heard at 1";
        QTest::newRow("refused") << true << 0.4 << false << true << R"(data-zyn-volume="0.40" data-zyn-muted="false")"
                                 << "muted at 1";
    }
    void soundOnTheVideo()
    {
        QFETCH(bool, given);
        QFETCH(double, volume);
        QFETCH(bool, muted);
        QFETCH(bool, refused);
        QFETCH(QString, attributes);
        QFETCH(QString, after);
        std::optional<StreamAudio> audio;
        if (given)
            audio = StreamAudio {volume, muted};
        const QString html = buildInAppStreamPlayerHtml(kH + "/v.m3u8", kLibrary, 0, audio);
        const auto tag = QRegularExpression(QStringLiteral("<video id=\"player\"([^>]*)>")).match(html);
        QVERIFY(tag.hasMatch());
        QCOMPARE(tag.captured(1).contains(attributes), true);
        QCOMPARE(tag.captured(1).contains(u"data-zyn"), given);

        QJSEngine js;
        QVERIFY(!js.evaluate(QString::fromUtf8(kFakePage)).isError());
        // The video's attributes as the tag gives them, and a playback that starts (or is refused)
        // at once.
        QJSValue attrs = js.newObject();
        const auto attribute = QRegularExpression(QStringLiteral("(data-zyn-[a-z]+)=\"([^\"]*)\""));
        for (auto it = attribute.globalMatch(tag.captured(1)); it.hasNext();) {
            const auto m = it.next();
            attrs.setProperty(m.captured(1), m.captured(2));
        }
        js.globalObject().setProperty(QStringLiteral("attrs"), attrs);
        js.globalObject().setProperty(QStringLiteral("refuse"), refused);
        QVERIFY(
            !js.evaluate(QStringLiteral("video.volume = 1;"
                                        "video.getAttribute = function (n) { return n in attrs ? attrs[n] : null; };"
                                        "video.play = function () { this.plays++; return { then: function (ok, fail) {"
                                        " if (refuse) { if (fail) fail(); } else ok(); } }; };"))
                 .isError());
        const QJSValue run = js.evaluate(inlineScript(html));
        QVERIFY2(!run.isError(), qPrintable(run.toString()));
        const auto state = [&js] {
            return js.evaluate(QStringLiteral("(video.muted ? 'muted' : 'heard') + ' at ' + video.volume")).toString();
        };
        QCOMPARE(state(), after);
        if (!given || refused)
            return;
        // The application changes the attributes (and the video) as the sound changes; the next
        // start of playback (a new stream on the same page) keeps to them.
        js.evaluate(QStringLiteral("attrs['data-zyn-volume'] = '0.25'; attrs['data-zyn-muted'] = 'true';"
                                   "video.volume = 0.25; video.muted = true; listeners['video:loadeddata']();"));
        QCOMPARE(state(), QStringLiteral("muted at 0.25"));
    }

    // Escape is caught in the capturing phase and posted once, as the JSON text of {zyn:"escape"}.
    void escapePostedOnce()
    {
        QJSEngine js;
        js.evaluate(QString::fromUtf8(kFakePage));
        js.evaluate(QStringLiteral("window.chrome = {webview: {postMessage: function (m) { posted.push(m); }}};"));
        js.evaluate(inlineScript(buildInAppStreamPlayerHtml(kH + "/v.m3u8", kLibrary)));
        // The fake stores the third argument of addEventListener here, and each further document
        // listener overwrites it.
        QVERIFY(js.evaluate(QStringLiteral("listeners.capture")).toBool());
        js.evaluate(
            QStringLiteral("var stopped = 0; listeners['doc:keydown']({key: 'Escape', keyCode: 27,"
                           " preventDefault: function () { stopped++; }, stopPropagation: function () { stopped++; }});"
                           "listeners['doc:keydown']({key: 'a', keyCode: 65});"));
        // The array holds one string whose content is itself JSON, hence the escaped inner quotes.
        // A posted object would print without them, and the second key, a, would show up as
        // another entry.
        QCOMPARE(js.evaluate(QStringLiteral("JSON.stringify(posted)")).toString(),
            QStringLiteral("[\"{\\\"zyn\\\":\\\"escape\\\"}\"]"));
        // One preventDefault and one stopPropagation for Escape add up to 2.
        QCOMPARE(js.evaluate(QStringLiteral("stopped")).toInt(), 2);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include below is required because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStreamPage)
#include "test_stream_page.moc"
