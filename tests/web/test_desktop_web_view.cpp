// The browser host in the real engine against the stand-in service's pages and streams, made the way
// a screen makes it (DesktopWebViewItem from the Zyn.Web module): injection order, the page
// interface, page messages reaching the screen, HTML full screen, blocked navigation, download
// offers, the error page, the stream page with hls.js (the application's copy, the CDN's without
// it), a library that fails its integrity check, and the application's scheme kept to its one use.
// Screenshots of the player, error and stream pages go to test-artifacts/.
#include "demo_service.h"
#include "launch_recorder.h"
#include "page_script.h"
#include "test_artefacts.h"
#include "web/app_scheme.h"
#include "web/desktop_web_view.h"
#include "web/web_environment.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Zyn_WebPlugin)

using namespace zyn;
using zyn::demo::Role;

namespace {

constexpr int kLoadTimeoutMs = 30000;

// What reaches the desktop's launcher from this process (made in main(), before anything opens).
LaunchRecorder *launches = nullptr;

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

QStringList textList(const nlohmann::ordered_json &v)
{
    QStringList out;
    if (v.is_array())
        for (const auto &e : v)
            if (e.is_string())
                out << qs(e.get<std::string>());
    return out;
}

// Engine helper processes started by this process (the zygote and the GPU/renderer processes hang
// off it).
int engineProcessCount()
{
    int count = 0;
    const QString self = QString::number(getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!cmd.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        if (!cmd.readAll().contains("QtWebEngineProcess"))
            continue;
        const QString s = QString::fromLatin1(stat.readAll());
        const QStringList fields = s.mid(s.lastIndexOf(u')') + 2).split(u' ');
        if (fields.size() > 1 && fields.at(1) == self)
            ++count;
    }
    return count;
}

// One host item in its own window, as a screen would show it. The window owns the item, the item
// its controller.
struct Host
{
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *item = nullptr;
    QPointer<DesktopWebView> controller;

    [[nodiscard]] QQuickItem *view() const { return item->property("view").value<QQuickItem *>(); }

    // In the page's own world, as the page's script.
    QVariant eval(const QString &script, int timeoutMs = 10000) { return run(script, false, timeoutMs); }
    // In the application's script world, as the application's own scripts.
    QVariant evalApp(const QString &script, int timeoutMs = 10000) { return run(script, true, timeoutMs); }

    QVariant run(const QString &script, bool applicationWorld, int timeoutMs)
    {
        QVariant result;
        bool done = false;
        const auto take = [&](const QVariant &r) {
            result = r;
            done = true;
        };
        if (applicationWorld)
            controller->runApplicationScript(script, take);
        else
            controller->runJavaScript(script, take);
        if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
            qWarning("script gave no result in time");
        return result;
    }

    // Real key presses in the page: the window active, the view and the page's video focused.
    void pressInPage(Qt::Key key)
    {
        window->requestActivate();
        QVERIFY(QTest::qWaitFor([&] { return window->isActive(); }));
        view()->forceActiveFocus();
        eval(QStringLiteral("var f = document.getElementById('zyn-video') || document.getElementById('player');"
                            "if (f) { f.tabIndex = 0; f.focus(); }"));
        QTest::keyClick(window.get(), key);
    }

    // A real click on the page's element: the page sees the user's gesture.
    bool click(const QString &elementId) const { return clickInPage(controller, view(), elementId); }

    // Counts the seconds the page's video has played from now on (a page loaded again loses it).
    void countPlayedTime()
    {
        eval(
            QStringLiteral("(function () { var v = document.getElementById('zyn-video'); var last = v.currentTime;"
                           " window.__zynPlayed = 0; v.addEventListener('timeupdate', function () {"
                           " var t = v.currentTime; if (t > last) window.__zynPlayed += t - last; last = t; }); })()"));
    }
    double playedTime() { return eval(QStringLiteral("window.__zynPlayed")).toDouble(); }
};

// The pop-up windows on screen apart from `host`'s own.
QList<QQuickWindow *> popupWindows(const Host &host)
{
    QList<QQuickWindow *> out;
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w != host.window.get() && w->isVisible() && qobject_cast<QQuickWindow *>(w))
            out.append(qobject_cast<QQuickWindow *>(w));
    return out;
}

// A text as a JavaScript string literal.
QString jsString(const QString &text)
{
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

// Distinct colours over a coarse grid of the image: a blank grab has one.
int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// The host's window as it is on screen, kept as a test artefact.
QImage saveArtefact(QQuickWindow *window, const QString &name)
{
    const QImage image = window->grabWindow();
    if (image.isNull() || !zyn::test::keepArtefact(image, name))
        qWarning("could not save %s", qPrintable(name));
    return image;
}

} // namespace

class TestDesktopWebView : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<zyn::demo::DemoService> m_service;
    // The application's browser environment, reached by the hosts through the engine they are built in.
    WebEnvironment m_web;
    QQmlEngine m_engine;
    nlohmann::ordered_json m_config;

    QString base(Role role) const { return qs(m_service->hosts().base(role)); }

    QString moviePage() const
    {
        for (const auto &t : m_service->catalogue().titles)
            if (!t.collapseId.empty() && !t.playerLinksMissing && t.seasons.empty())
                return base(Role::VideoHost) + QStringLiteral("/embed/movie/") + qs(t.collapseId);
        return {};
    }

    struct Episode
    {
        QString page, collapseId, season, episode;
    };

    // A series episode that has a player page (not the first, so season and episode tell it apart).
    Episode episodePage() const
    {
        for (const auto &t : m_service->catalogue().titles) {
            if (t.collapseId.empty() || t.playerLinksMissing)
                continue;
            for (const auto &season : t.seasons)
                for (const auto &e : season.episodes)
                    if (e.hasPage && e.number > 1) {
                        const QString s = QString::number(season.number), n = QString::number(e.number);
                        return {base(Role::VideoHost)
                                + QStringLiteral("/embed/serial/%1/%2/%3").arg(qs(t.collapseId), s, n),
                            qs(t.collapseId), s, n};
                    }
        }
        return {};
    }

    QString streamAddress() const
    {
        for (const auto &ch : m_service->catalogue().channels)
            if (ch.online.value_or("true") != "false")
                return base(Role::TvMain)
                    + QStringLiteral("/play/%1/premiumdemo2024key/tvprem7k2x9q/video.m3u8").arg(ch.id);
        return {};
    }

    // A host item as a screen writes it, with `screen` as further QML inside the item.
    std::unique_ptr<Host> makeHost(
        bool bridge, const QString &url, const QStringList &blockList = {}, const QByteArray &screen = {})
    {
        return makeHostIn(m_engine, bridge, url, blockList, screen);
    }

    // The same in `engine`, whose environment may be another application's.
    static std::unique_ptr<Host> makeHostIn(QQmlEngine &engine, bool bridge, const QString &url,
        const QStringList &blockList = {}, const QByteArray &screen = {})
    {
        auto host = std::make_unique<Host>();
        host->window = std::make_unique<QQuickWindow>();
        host->window->resize(640, 360);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Zyn.Web\nDesktopWebViewItem {\n" + screen + "\n}\n",
            QUrl(QStringLiteral("qrc:/test/Screen.qml")));
        if (!component.isReady()) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        QObject *obj = component.createWithInitialProperties({{QStringLiteral("url"), url},
            {QStringLiteral("blockList"), blockList}, {QStringLiteral("injectFullscreenBridge"), bridge}});
        if (!obj) {
            qWarning().noquote() << component.errorString();
            return nullptr;
        }
        host->item = qobject_cast<QQuickItem *>(obj);
        host->controller = host->item->property("controller").value<DesktopWebView *>();
        if (!host->controller)
            return nullptr;
        host->item->setParent(host->window.get());
        host->item->setParentItem(host->window->contentItem());
        host->item->setSize(QSizeF(640, 360));
        host->window->show();
        return host;
    }

    static bool waitForInjection(Host &host, QSignalSpy &spy, int count)
    {
        return QTest::qWaitFor([&] { return spy.count() >= count; }, kLoadTimeoutMs) && host.controller;
    }

    // Sends a marker as the application's scripts do, once the top window has taken every message
    // posted to it before (the page's reach the relay that way, in order), and waits for it: whatever
    // the page sent before it has arrived.
    static bool drainMessages(Host &host, QSignalSpy &messages)
    {
        const QString id = QString::number(QDateTime::currentMSecsSinceEpoch());
        host.evalApp(QStringLiteral("window.addEventListener('message', function (e) {"
                                    " if (e.data && e.data.zynDrain === '%1')"
                                    " window.__zynRelay.post({zyn: 'marker', id: '%1'}); });"
                                    "window.postMessage({zynDrain: '%1'}, '*');")
                         .arg(id));
        return QTest::qWaitFor(
            [&] {
                for (const auto &args : messages) {
                    const auto m = args.at(0).toJsonObject();
                    if (m.value(u"zyn").toString() == u"marker" && m.value(u"id").toString() == id)
                        return true;
                }
                return false;
            },
            10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        zyn::demo::Options o;
        o.certDir = m_dir.filePath(QStringLiteral("certs")).toStdString();
        m_service = std::make_unique<zyn::demo::DemoService>(o);
        std::string error;
        QVERIFY2(m_service->start(&error), error.c_str());
        m_config = m_service->clientConfig();
        QString configureError;
        QVERIFY2(
            m_web.configure(m_dir.filePath(QStringLiteral("webview")), qs(m_service->caCertPath()), &configureError),
            qPrintable(configureError));
        // Hosts made from QML take the stand-in's host fragments and hls.js, as start-up gives them the run's.
        DesktopWebView::Options defaults;
        defaults.playerHostFragments = textList(m_config["playerHostFragments"]);
        defaults.downloadHostFragments = textList(m_config["downloadHostFragments"]);
        defaults.hlsLibrary = {qs(m_config.value("hlsJsUrl", "")), qs(m_config.value("hlsJsSri", ""))};
        m_web.setHostDefaults(defaults);
        m_web.attachTo(&m_engine);
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        // The engine is initialised, the application runs, but no page exists yet.
        QCOMPARE(engineProcessCount(), 0);
        qInfo("engine processes before a host exists: %d", engineProcessCount());
    }

    void playerPageScriptsAndInterface()
    {
        const QString page = moviePage();
        QVERIFY(!page.isEmpty());
        auto host = makeHost(true, page);
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QVERIFY(engineProcessCount() > 0);
        QCOMPARE(injected.at(0).at(0).toString(), QStringLiteral("bridge"));
        QCOMPARE(injected.at(1).at(0).toString(), QStringLiteral("common"));
        QCOMPARE(injected.at(2).at(0).toString(), QStringLiteral("movie"));
        QVERIFY(host->controller->playerReached());
        // The bridge also ran at document creation, before the page's own scripts. All of them run
        // in the application's world: the page's own sees none of them.
        QCOMPARE(host->evalApp(QStringLiteral("window.__zynInjected.join(',')")).toString(),
            QStringLiteral("bridge,bridge,common,movie"));
        QCOMPARE(
            host->eval(QStringLiteral("typeof _ZYN_app_injected_API + ',' + typeof window.__zynInjected")).toString(),
            QStringLiteral("undefined,undefined"));

        // playPause toggles the page's video.
        QTRY_VERIFY_WITH_TIMEOUT(
            !host->eval(QStringLiteral("document.getElementById('zyn-video').paused")).toBool(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(distinctColours(host->window->grabWindow()) > 8, 15000);
        saveArtefact(host->window.get(), QStringLiteral("web_player_page.png"));
        host->evalApp(QStringLiteral("_ZYN_app_injected_API.playPause()"));
        QTRY_VERIFY(host->eval(QStringLiteral("document.getElementById('zyn-video').paused")).toBool());
        host->evalApp(QStringLiteral("_ZYN_app_injected_API.playPause()"));
        QTRY_VERIFY(!host->eval(QStringLiteral("document.getElementById('zyn-video').paused")).toBool());

        // rewind seeks by whole seconds within the video.
        host->eval(QStringLiteral("var v = document.getElementById('zyn-video'); v.pause(); v.currentTime = 5;"));
        host->evalApp(QStringLiteral("_ZYN_app_injected_API.rewind(-20)"));
        QTRY_COMPARE(host->eval(QStringLiteral("document.getElementById('zyn-video').currentTime")).toDouble(), 0.0);
        host->evalApp(QStringLiteral("_ZYN_app_injected_API.rewind(20)"));
        QTRY_VERIFY(host->eval(QStringLiteral("document.getElementById('zyn-video').currentTime")).toDouble() > 7.0);

        // fetchData, the way the player asks for it.
        const QString json
            = host->evalApp(QStringLiteral("JSON.stringify(_ZYN_app_injected_API.fetchData())")).toString();
        const QJsonObject data = QJsonDocument::fromJson(json.toUtf8()).object();
        QCOMPARE(data.value(u"collapse_id").toString(), page.section(u'/', -1));
        QVERIFY(data.value(u"season").isNull());

        // Escape pressed in the page reaches the host as "escape".
        QSignalSpy escapes(host->controller, &DesktopWebView::escapePressed);
        host->pressInPage(Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(escapes.count(), 1, 10000);
    }

    // "watched" from the injected movie script, and the application's messages in every form,
    // reach a screen that subscribed through the controller it was handed; a message wrapped once
    // too often does not, nor does "watched" from the page's own script (only its Escape counts).
    void pageMessagesReachScreen()
    {
        const Episode episode = episodePage();
        QVERIFY(!episode.page.isEmpty());
        auto host = makeHost(true, episode.page, {},
            "property string watchedLog: \"\"\n"
            "property int escapes: 0\n"
            "onControllerReady: function (c) {\n"
            "    c.watched.connect(function (m) { watchedLog += JSON.stringify(m) + \"\\n\"; });\n"
            "    c.escapePressed.connect(function () { escapes += 1; });\n"
            "}\n");
        QVERIFY(host);
        const auto log = [&] { return host->item->property("watchedLog").toString().split(u'\n', Qt::SkipEmptyParts); };

        // The page's video plays, so the movie script reports the episode.
        QTRY_COMPARE_WITH_TIMEOUT(log().size(), 1, kLoadTimeoutMs);
        const QJsonObject first = QJsonDocument::fromJson(log().at(0).toUtf8()).object();
        QCOMPARE(first.value(u"zyn").toString(), QStringLiteral("watched"));
        QCOMPARE(first.value(u"collapse_id").toString(), episode.collapseId);
        QCOMPARE(first.value(u"season").toString(), episode.season);
        QCOMPARE(first.value(u"episode").toString(), episode.episode);

        // The application's scripts post as an object, as text of text (understood) and text of text
        // of text (not); the page's own "watched" in between counts for nothing.
        const QString messages = QStringLiteral(
            "var o = function (id) { return {zyn: 'watched', collapseId: id, season: 2, episode: 5}; };"
            "post(o(77));"
            "post(JSON.stringify(JSON.stringify(JSON.stringify(o(79)))));"
            "post(JSON.stringify(JSON.stringify(o(78))));");
        host->evalApp(QStringLiteral("var post = window.__zynRelay.post;") + messages);
        host->eval(QStringLiteral("var post = window.chrome.webview.postMessage;")
            + QString(messages).replace(QStringLiteral("o(7"), QStringLiteral("o(8"))
            + QStringLiteral("post(JSON.stringify({zyn: 'escape'}));"));
        QTRY_COMPARE_WITH_TIMEOUT(host->item->property("escapes").toInt(), 1, 10000);
        const QStringList entries = log();
        QVERIFY2(entries.size() == 3, qPrintable(entries.join(u" | ")));
        QCOMPARE(QJsonDocument::fromJson(entries.at(1).toUtf8()).object().value(u"collapseId").toInt(), 77);
        const QJsonObject doubled = QJsonDocument::fromJson(entries.at(2).toUtf8()).object();
        QCOMPARE(doubled.value(u"collapseId").toInt(), 78);
        QCOMPARE(doubled.value(u"episode").toInt(), 5);
    }

    // The page interface tells the screen when a text box of the page has the focus (a real click
    // into it; out again on blur; cleared by a new document) and when the user double-clicks the
    // page's video; the page's own script can say neither.
    void editingAndDoubleClickComeFromTheInterface()
    {
        auto host = makeHost(true, moviePage());
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QSignalSpy editing(host->controller, &DesktopWebView::editingMessage);
        QSignalSpy toggles(host->controller, &DesktopWebView::fullscreenToggleMessage);
        QSignalSpy messages(host->controller, &DesktopWebView::webMessage);

        host->eval(QStringLiteral("var p = window.chrome.webview.postMessage;"
                                  "p(JSON.stringify({zyn: 'editing', value: true}));"
                                  "p(JSON.stringify({zyn: 'fullscreenToggle'}));"));
        QVERIFY(drainMessages(*host, messages));
        QCOMPARE(editing.count(), 0);
        QCOMPARE(toggles.count(), 0);
        QVERIFY(!host->controller->pageEditing());

        QVERIFY(host->click(QStringLiteral("zyn-search")));
        QTRY_VERIFY_WITH_TIMEOUT(host->controller->pageEditing(), 10000);
        QCOMPARE(editing.count(), 1);
        host->eval(QStringLiteral("document.getElementById('zyn-search').blur()"));
        QTRY_VERIFY(!host->controller->pageEditing());
        // A button of the page is no text box.
        QVERIFY(host->click(QStringLiteral("zyn-share")));
        QVERIFY(drainMessages(*host, messages));
        QVERIFY(!host->controller->pageEditing());
        QVERIFY(host->click(QStringLiteral("zyn-search")));
        QTRY_VERIFY_WITH_TIMEOUT(host->controller->pageEditing(), 10000);
        injected.clear();
        host->controller->reload();
        QTRY_VERIFY(!host->controller->pageEditing());
        QVERIFY(waitForInjection(*host, injected, 3));
        QVERIFY(drainMessages(*host, messages));
        QVERIFY(!host->controller->pageEditing());
        QCOMPARE(toggles.count(), 0);

        // A real double click on the video.
        const QVariantList centre
            = host->eval(QStringLiteral("(function () { var r = document.getElementById('zyn-video')"
                                        ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];"
                                        " })()"))
                  .toList();
        QCOMPARE(centre.size(), 2);
        const QPoint at = host->view()->mapToScene(QPointF(centre.at(0).toDouble(), centre.at(1).toDouble())).toPoint();
        QTest::mouseMove(host->window.get(), at);
        QTest::mouseDClick(host->window.get(), Qt::LeftButton, {}, at);
        QTRY_COMPARE_WITH_TIMEOUT(toggles.count(), 1, 10000);
    }

    // The page's HTML full screen, entered and left with real key presses: the engine's full-screen
    // element reaches the screen's handler either way, the bridge's "htmlFullscreen" messages only
    // when the screen asked for the bridge.
    void htmlFullscreen_data()
    {
        QTest::addColumn<bool>("bridge");
        QTest::newRow("movie player, bridge") << true;
        QTest::newRow("tv player, no bridge") << false;
    }

    void htmlFullscreen()
    {
        QFETCH(bool, bridge);
        auto host = makeHost(bridge, moviePage(), {},
            "property string fullscreenLog: \"\"\n"
            "onHtmlFullscreenChanged: function (value) { fullscreenLog += (value ? \"on;\" : \"off;\"); }\n");
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, bridge ? 3 : 2));
        QSignalSpy flags(host->controller, &DesktopWebView::htmlFullscreenMessage);
        QSignalSpy messages(host->controller, &DesktopWebView::webMessage);
        const auto pageFullscreen = [&] { return host->eval(QStringLiteral("!!document.fullscreenElement")).toBool(); };

        host->pressInPage(Qt::Key_F);
        QTRY_COMPARE_WITH_TIMEOUT(host->item->property("fullscreenLog").toString(), QStringLiteral("on;"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(pageFullscreen(), 10000);
        // The page's fullscreenchange event comes with a rendering step after the element changed,
        // so a message posted meanwhile can arrive first: wait for the flag itself.
        QTRY_COMPARE_WITH_TIMEOUT(flags.count(), bridge ? 1 : 0, 10000);
        QVERIFY(drainMessages(*host, messages));
        QCOMPARE(flags.count(), bridge ? 1 : 0);
        if (bridge)
            QCOMPARE(flags.at(0).at(0).toBool(), true);

        host->pressInPage(Qt::Key_F);
        QTRY_COMPARE_WITH_TIMEOUT(host->item->property("fullscreenLog").toString(), QStringLiteral("on;off;"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!pageFullscreen(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(flags.count(), bridge ? 2 : 0, 10000);
        QVERIFY(drainMessages(*host, messages));
        QCOMPARE(flags.count(), bridge ? 2 : 0);
        if (bridge)
            QCOMPARE(flags.at(1).at(0).toBool(), false);
    }

    void blockedNavigationRefused()
    {
        const QString page = moviePage();
        const QStringList blockList {qs(m_service->hosts().hostPort(Role::VideoHost)) + QStringLiteral("/blocked/")};
        auto host = makeHost(false, page, blockList);
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 2));
        QCOMPARE(injected.at(0).at(0).toString(), QStringLiteral("common")); // no bridge for this host
        QSignalSpy blocked(host->controller, &DesktopWebView::navigationBlocked);
        host->eval(QStringLiteral("document.getElementById('zyn-promo').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(blocked.count() >= 1, kLoadTimeoutMs);
        QVERIFY(blocked.at(0).at(0).toString().endsWith(QStringLiteral("/blocked/promo")));
        QTest::qWait(1500);
        QTRY_COMPARE_WITH_TIMEOUT(host->controller->currentUrl(), page, kLoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(host->eval(QStringLiteral("location.href")).toString(), page, kLoadTimeoutMs);
    }

    // Addresses a page could use to slip past the block list entry: each is refused before it loads.
    void blockListBypassesRefused()
    {
        const QString page = moviePage();
        const QString hostPort = qs(m_service->hosts().hostPort(Role::VideoHost));
        auto host = makeHost(false, page, {hostPort + QStringLiteral("/blocked/")});
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 2));
        QSignalSpy blocked(host->controller, &DesktopWebView::navigationBlocked);
        const QString port = QString::number(m_service->hosts().port);
        const QStringList bypasses {QStringLiteral("https:/") + QStringLiteral("/x@") + hostPort + "/blocked/promo",
            QStringLiteral("https:/") + QStringLiteral("/127.0.0.5.:") + port + "/blocked/promo",
            base(Role::VideoHost) + QStringLiteral("/%62locked/promo"),
            base(Role::VideoHost) + QStringLiteral("/embed/%2e%2e/blocked/promo")};
        for (const QString &address : bypasses) {
            const int before = int(blocked.count());
            host->eval(QStringLiteral("location.href = %1").arg(jsString(address)));
            QTRY_VERIFY2_WITH_TIMEOUT(blocked.count() > before, qPrintable(address), kLoadTimeoutMs);
            QTest::qWait(300);
            QCOMPARE(host->eval(QStringLiteral("location.href")).toString(), page);
        }
        QCOMPARE(host->controller->currentUrl(), page);
    }

    // A page's pop-up opens in a window of its own; the player page stays in the host's view, a
    // blocked pop-up never opens, and the user can close the window.
    void popupOpensInItsOwnWindow()
    {
        const QString page = moviePage();
        auto host
            = makeHost(true, page, {qs(m_service->hosts().hostPort(Role::VideoHost)) + QStringLiteral("/blocked/")});
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QSignalSpy opened(host->controller, &DesktopWebView::popupOpened);
        injected.clear();

        QVERIFY(host->click(QStringLiteral("zyn-popup")));
        QTRY_COMPARE_WITH_TIMEOUT(host->controller->popupCount(), 1, kLoadTimeoutMs);
        const QString partner = base(Role::MainSite) + QStringLiteral("/partner/");
        QCOMPARE(opened.at(0).at(0).toString(), partner);
        QCOMPARE(popupWindows(*host).size(), 1);
        QPointer<QQuickWindow> popup = popupWindows(*host).at(0);
        QTRY_COMPARE_WITH_TIMEOUT(popup->title(), QStringLiteral("Партнёр"), kLoadTimeoutMs);
        QCOMPARE(popup->property("view").value<QObject *>()->property("url").toUrl().toString(), partner);

        // The player page was neither replaced nor reloaded.
        QTest::qWait(500);
        QCOMPARE(host->controller->currentUrl(), page);
        QCOMPARE(host->eval(QStringLiteral("location.href")).toString(), page);
        QCOMPARE(injected.count(), 0);

        // A pop-up to a blocked address is refused, even on a click.
        QSignalSpy blocked(host->controller, &DesktopWebView::navigationBlocked);
        host->eval(QStringLiteral("document.getElementById('zyn-popup').href = %1")
                       .arg(jsString(base(Role::VideoHost) + "/blocked/promo")));
        QVERIFY(host->click(QStringLiteral("zyn-popup")));
        QTRY_COMPARE_WITH_TIMEOUT(blocked.count(), 1, kLoadTimeoutMs);
        QCOMPARE(host->controller->popupCount(), 1);
        QCOMPARE(opened.count(), 1);

        popup->close();
        QTRY_VERIFY(!popup);
        QCOMPARE(host->controller->popupCount(), 0);
        QCOMPARE(host->eval(QStringLiteral("location.href")).toString(), page);
    }

    // The user's click on a lure of the page (a link, a script on the "play" click, a pop-up, a
    // link in a frame) to an address of a scheme only a desktop handler takes: nothing reaches the
    // desktop's launcher, no window opens and the player page stays. The engine refuses the
    // navigations by itself (the views allow no unknown scheme); the host refuses the pop-ups.
    void unknownSchemesReachNoLauncher_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("refusedByHost"); // the pop-up's address, as the host refuses it
        QTest::newRow("link") << QStringLiteral("zyn-lure-link") << QString();
        QTest::newRow("link to a new window")
            << QStringLiteral("zyn-lure-blank") << QStringLiteral("smb://127.0.0.1/share/zyn");
        QTest::newRow("script on the click") << QStringLiteral("zyn-lure-script") << QString();
        QTest::newRow("pop-up on the click")
            << QStringLiteral("zyn-lure-open") << QStringLiteral("zyn-lure://open/zyn");
        QTest::newRow("link in a frame") << QStringLiteral("zyn-lure-frame") << QString();
    }

    void unknownSchemesReachNoLauncher()
    {
        QFETCH(QString, element);
        QFETCH(QString, refusedByHost);
        const QString page = moviePage() + QStringLiteral("?lures=schemes");
        auto host = makeHost(true, page);
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QSignalSpy blocked(host->controller, &DesktopWebView::navigationBlocked);
        launches->clear();
        QVERIFY(host->click(element));
        QTRY_VERIFY_WITH_TIMEOUT(host->eval(QStringLiteral("document.documentElement.getAttribute('data-clicked')"))
                                     .toString()
                                     .contains(element),
            10000);
        if (!refusedByHost.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(!blocked.isEmpty(), kLoadTimeoutMs);
        else
            QTest::qWait(1500); // the page's navigation runs its course; nothing tells when it is refused
        static int drains = 0;
        QVERIFY(launches->drain(QString::number(++drains)));
        QCOMPARE(launches->launchedByOthers(), QStringList());
        if (!refusedByHost.isEmpty())
            QCOMPARE(blocked.at(0).at(0).toString(), refusedByHost);
        QCOMPARE(host->controller->popupCount(), 0);
        QCOMPARE(popupWindows(*host).size(), 0);
        QCOMPARE(host->eval(QStringLiteral("location.href")).toString(), page);
        QCOMPARE(host->controller->currentUrl(), page);
    }

    // The pop-up window refuses desktop handlers' schemes as the host's view does: the user's real
    // click on a lure link in a pop-up reaches no launcher.
    void popupLinksReachNoLauncher()
    {
        const QString page = moviePage() + QStringLiteral("?lures=schemes");
        auto host = makeHost(true, page);
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        // The lure bar sits at the top left of any window: its link is where it is in the host's view.
        const QVariantList at
            = host->eval(QStringLiteral(
                             "(function () { var r = document.getElementById('zyn-lure-link')"
                             ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()"))
                  .toList();
        QCOMPARE(at.size(), 2);
        host->eval(QStringLiteral("document.getElementById('zyn-popup').href = %1")
                       .arg(jsString(page + QStringLiteral("&in=popup"))));
        QVERIFY(host->click(QStringLiteral("zyn-popup")));
        QTRY_COMPARE_WITH_TIMEOUT(popupWindows(*host).size(), 1, kLoadTimeoutMs);
        QPointer<QQuickWindow> popup = popupWindows(*host).at(0);
        QTRY_VERIFY_WITH_TIMEOUT(popup->title().contains(QStringLiteral("плеер")), kLoadTimeoutMs);

        launches->clear();
        popup->requestActivate();
        QVERIFY(QTest::qWaitFor([&] { return popup->isActive(); }));
        const QPoint point(at.at(0).toInt(), at.at(1).toInt());
        // The engine drops input that comes before it shows the pop-up's page (a while, under
        // load): the click is made again until the page has counted one.
        const auto clicked = [&] { return popup->title().contains(QStringLiteral("zyn-lure-link")); };
        for (int attempt = 0; attempt < 10 && !clicked(); ++attempt) {
            QTest::mouseMove(popup, point);
            QTest::mouseClick(popup, Qt::LeftButton, {}, point);
            static_cast<void>(QTest::qWaitFor(clicked, 2000));
        }
        QVERIFY(clicked());
        QTest::qWait(1500); // the pop-up's navigation runs its course; nothing tells when it is refused
        QVERIFY(launches->drain(QStringLiteral("popup")));
        QCOMPARE(launches->launchedByOthers(), QStringList());
        QVERIFY(popup);
        popup->close();
        QTRY_COMPARE(host->controller->popupCount(), 0);
    }

    // A page that asks for pop-ups and offers its download over and over without any input: no
    // pop-up opens, the page is not loaded again (its own marker stays) and its video plays on. The
    // user's real clicks open one pop-up each, the next in the place of the one before.
    void floodingPageGetsNoPopupsAndKeepsPlaying()
    {
        const QString page = moviePage() + QStringLiteral("?flood=on");
        auto host = makeHost(true, page);
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QSignalSpy opened(host->controller, &DesktopWebView::popupOpened);
        QSignalSpy offers(host->controller, &DesktopWebView::downloadOffer);
        injected.clear();
        host->eval(QStringLiteral("window.__zynMarker = 'kept'"));
        host->countPlayedTime();
        const int triesBefore = host->eval(QStringLiteral("window.__zynFloodTries")).toInt();
        QTRY_VERIFY_WITH_TIMEOUT(
            host->eval(QStringLiteral("window.__zynFloodTries")).toInt() >= triesBefore + 20, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(host->playedTime() > 2.0, 15000);
        // The page did offer, again and again; the screen decides what to take.
        QVERIFY2(offers.count() >= 5, qPrintable(QString::number(offers.count())));
        QCOMPARE(opened.count(), 0);
        QCOMPARE(host->controller->popupCount(), 0);
        QCOMPARE(popupWindows(*host).size(), 0);
        QCOMPARE(injected.count(), 0);
        QCOMPARE(host->eval(QStringLiteral("window.__zynMarker")).toString(), QStringLiteral("kept"));
        QCOMPARE(host->eval(QStringLiteral("location.href")).toString(), page);

        QVERIFY(host->click(QStringLiteral("zyn-popup")));
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, kLoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(popupWindows(*host).size(), 1, 10000);
        QPointer<QQuickWindow> first = popupWindows(*host).at(0);
        QVERIFY(host->click(QStringLiteral("zyn-popup")));
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() >= 2, kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!first, 10000);
        QCOMPARE(popupWindows(*host).size(), 1);
        QCOMPARE(host->controller->popupCount(), 1);
        QCOMPARE(injected.count(), 0);
        QCOMPARE(host->eval(QStringLiteral("window.__zynMarker")).toString(), QStringLiteral("kept"));
        popupWindows(*host).at(0)->close();
        QTRY_COMPARE(host->controller->popupCount(), 0);
    }

    // A page whose policy forbids eval and inline scripts (its own scripts are files of its site)
    // still gets the injected scripts: the page interface answers and Escape reaches the application.
    void strictPolicyPageGetsScripts()
    {
        const QString page = moviePage() + QStringLiteral("?csp=strict");
        auto host = makeHost(true, page);
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        // The policy is in force: the page itself may not eval.
        QCOMPARE(host->eval(QStringLiteral("(function () { try { eval('1'); return 'allowed'; }"
                                           " catch (e) { return 'refused'; } })()"))
                     .toString(),
            QStringLiteral("refused"));
        QCOMPARE(host->eval(QStringLiteral("typeof window.ZYN_EMBED")).toString(), QStringLiteral("object"));
        const QString json
            = host->evalApp(QStringLiteral("(function () { try { return JSON.stringify("
                                           "_ZYN_app_injected_API.fetchData()); } catch (e) { return 'null'; } })()"))
                  .toString();
        QCOMPARE(QJsonDocument::fromJson(json.toUtf8()).object().value(u"collapse_id").toString(),
            moviePage().section(u'/', -1));
        QSignalSpy escapes(host->controller, &DesktopWebView::escapePressed);
        host->pressInPage(Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(escapes.count(), 1, 10000);
    }

    // Frames inside the page cannot post, by the page's postMessage or the engine's transport; the
    // same attempt from the top document gets through. A top document on a site that is no player
    // page and not the host's own address may send only "escape"; the advertisement the screen
    // opened (the host's own address) may send anything, and Escape there leaves.
    void messagesOnlyFromTrustedTopDocument()
    {
        auto host = makeHost(true, moviePage() + QStringLiteral("?frames=post"));
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QSignalSpy messages(host->controller, &DesktopWebView::webMessage);
        QSignalSpy escapes(host->controller, &DesktopWebView::escapePressed);
        QSignalSpy flags(host->controller, &DesktopWebView::htmlFullscreenMessage);
        const auto from = [&](const QString &tag) {
            int n = 0;
            for (const auto &args : messages)
                n += args.at(0).toJsonObject().value(u"from").toString() == tag;
            return n;
        };

        // The frames try as they load and for three seconds after; the same-origin one once more now.
        const QString tried = QStringLiteral(
            "document.getElementById('zyn-frame-same').contentDocument.documentElement.getAttribute('data-tried')");
        QTRY_VERIFY_WITH_TIMEOUT(!host->eval(tried).toString().isEmpty(), kLoadTimeoutMs);
        host->eval(QStringLiteral("document.getElementById('zyn-frame-same').contentWindow.zynTryPost('same-origin')"));
        qInfo("a same-origin frame's means to post: %s", qPrintable(host->eval(tried).toString()));
        QTest::qWait(3500);
        QVERIFY(drainMessages(*host, messages));
        QCOMPARE(from(QStringLiteral("same-origin")), 0);
        QCOMPARE(from(QStringLiteral("cross-origin")), 0);
        QCOMPARE(escapes.count(), 0);
        QCOMPARE(flags.count(), 0);

        // Nor through the top window's own message event, which the relay takes from the top
        // window alone: a frame of either origin posting there in the relay's form is dropped.
        const QString relayForm = QStringLiteral(
            "{__zynWebviewMessage: JSON.stringify({zyn: 'htmlFullscreen', value: true, from: 'relay-form'})}");
        host->eval(QStringLiteral("document.getElementById('zyn-frame-same').contentWindow.eval("
                                  "\"parent.postMessage(%1, '*')\")")
                       .arg(relayForm));
        QVERIFY(drainMessages(*host, messages));
        QCOMPARE(from(QStringLiteral("relay-form")), 0);
        QCOMPARE(flags.count(), 0);

        // The top document's postMessage arrives, but from the page's own script only its Escape
        // counts; the engine's transport is out of the page's reach.
        QCOMPARE(host->eval(QStringLiteral("zynTryPost('top')")).toString(), QStringLiteral("postMessage"));
        QTRY_COMPARE_WITH_TIMEOUT(escapes.count(), 1, 10000);
        QVERIFY(drainMessages(*host, messages));
        QCOMPARE(from(QStringLiteral("top")), 1);
        QCOMPARE(flags.count(), 0);

        // The top document goes to another site: it may still send Escape, nothing else.
        const QString partner = base(Role::MainSite) + QStringLiteral("/partner/");
        injected.clear();
        host->eval(QStringLiteral("location.href = %1").arg(jsString(partner)));
        QVERIFY(waitForInjection(*host, injected, 3));
        QCOMPARE(host->controller->currentUrl(), partner);
        messages.clear();
        escapes.clear();
        flags.clear();
        QSignalSpy watched(host->controller, &DesktopWebView::watched);
        // As the application's scripts there would.
        const QString postAll
            = QStringLiteral("var p = window.__zynRelay.post;"
                             "p(JSON.stringify({zyn: 'watched', collapse_id: '1001', season: '1', episode: '1'}));"
                             "p(JSON.stringify({zyn: 'htmlFullscreen', value: true}));"
                             "p(JSON.stringify({zyn: 'escape'}));");
        host->evalApp(postAll);
        QTRY_COMPARE_WITH_TIMEOUT(escapes.count(), 1, 10000);
        QCOMPARE(watched.count(), 0);
        QCOMPARE(flags.count(), 0);
        QCOMPARE(messages.count(), 1);

        // Advertisement mode: the host was given the partner's address.
        auto ad = makeHost(true, partner);
        QVERIFY(ad);
        QSignalSpy adInjected(ad->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*ad, adInjected, 3));
        QSignalSpy adEscapes(ad->controller, &DesktopWebView::escapePressed);
        QSignalSpy adWatched(ad->controller, &DesktopWebView::watched);
        ad->pressInPage(Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(adEscapes.count(), 1, 10000);
        ad->evalApp(postAll);
        QTRY_COMPARE_WITH_TIMEOUT(adEscapes.count(), 2, 10000);
        QCOMPARE(adWatched.count(), 1);
        // Its own script is no application's script: only its Escape counts.
        ad->eval(QString(postAll).replace(
            QStringLiteral("window.__zynRelay.post"), QStringLiteral("window.chrome.webview.postMessage")));
        QTRY_COMPARE_WITH_TIMEOUT(adEscapes.count(), 3, 10000);
        QCOMPARE(adWatched.count(), 1);
    }

    // A player page is a player host's page under a player path: "/embed/" deeper in the path of
    // another host, or in its query, makes none, and such a page's "htmlFullscreen" and "watched"
    // are dropped (its Escape still counts).
    void embedInAddressMakesNoPlayerPage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("deeper in the path") << QStringLiteral("/partner/x/embed/evil");
        QTest::newRow("in the query") << QStringLiteral("/partner/?next=/embed/movie/1");
    }

    void embedInAddressMakesNoPlayerPage()
    {
        QFETCH(QString, path);
        auto host = makeHost(true, moviePage());
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        const QString other = base(Role::MainSite) + path;
        injected.clear();
        host->eval(QStringLiteral("location.href = %1").arg(jsString(other)));
        QVERIFY(waitForInjection(*host, injected, 3));
        QCOMPARE(host->controller->currentUrl(), other);
        QVERIFY(!host->controller->_looksLikePlayerPage(other));
        QSignalSpy flags(host->controller, &DesktopWebView::htmlFullscreenMessage);
        QSignalSpy watched(host->controller, &DesktopWebView::watched);
        QSignalSpy escapes(host->controller, &DesktopWebView::escapePressed);
        // As the application's scripts there would.
        host->evalApp(QStringLiteral("var p = window.__zynRelay.post;"
                                     "p(JSON.stringify({zyn: 'htmlFullscreen', value: true}));"
                                     "p({zyn: 'watched', collapse_id: '1001', season: '1', episode: '1'});"
                                     "p(JSON.stringify({zyn: 'escape'}));"));
        // Messages arrive in order: once Escape is in, the others have been judged.
        QTRY_COMPARE_WITH_TIMEOUT(escapes.count(), 1, 10000);
        QCOMPARE(flags.count(), 0);
        QCOMPARE(watched.count(), 0);
        QCOMPARE(host->controller->lastPlayerUrl(), moviePage());
    }

    // A message is judged by the document that sent it: one that arrives when its page is no longer
    // shown counts for nothing, even once a player page is shown, as the relay would hand it over.
    void messageOfAPageNoLongerShownIsDropped()
    {
        const QString page = moviePage();
        auto host = makeHost(true, page);
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QSignalSpy flags(host->controller, &DesktopWebView::htmlFullscreenMessage);
        QSignalSpy escapes(host->controller, &DesktopWebView::escapePressed);
        const QString partner = base(Role::MainSite) + QStringLiteral("/partner/");
        const QString on = QStringLiteral("{\"zyn\": \"htmlFullscreen\", \"value\": true}");
        const QString escape = QStringLiteral("{\"zyn\": \"escape\"}");
        // The partner's page had gone before its messages came; the player page's own still count.
        host->controller->handleWebMessage(partner, on, true);
        host->controller->handleWebMessage(partner, escape, true);
        QCOMPARE(flags.count(), 0);
        QCOMPARE(escapes.count(), 0);
        host->controller->handleWebMessage(page + QStringLiteral("#t=1"), on, true);
        QCOMPARE(flags.count(), 1);
        // And the other way round: the player page's message after the partner's page came.
        injected.clear();
        host->eval(QStringLiteral("location.href = %1").arg(jsString(partner)));
        QVERIFY(waitForInjection(*host, injected, 3));
        host->controller->handleWebMessage(page, on, true);
        QCOMPARE(flags.count(), 1);
    }

    // The interface the player calls lives in the application's world: a page that defines its own
    // `_ZYN_app_injected_API` (or a relay) changes neither what the interface answers nor what it
    // does; what the page says of itself (ZYN_EMBED) is still read, as data.
    void pageCannotRedefineTheInterface()
    {
        const QString page = moviePage();
        auto host = makeHost(true, page);
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QTRY_VERIFY_WITH_TIMEOUT(
            !host->eval(QStringLiteral("document.getElementById('zyn-video').paused")).toBool(), 15000);
        host->eval(
            QStringLiteral("window._ZYN_app_injected_API = {"
                           " fetchData: function () { return {collapse_id: '999999', season: '9', episode: '9'}; },"
                           " playPause: function () {}, video: function () { return null; } };"
                           "window.__zynRelay = {post: function () {}};"));
        const auto fetched = [&] {
            return QJsonDocument::fromJson(
                host->evalApp(QStringLiteral("JSON.stringify(_ZYN_app_injected_API.fetchData())")).toString().toUtf8())
                .object();
        };
        QCOMPARE(fetched().value(u"collapse_id").toString(), page.section(u'/', -1));
        host->evalApp(QStringLiteral("_ZYN_app_injected_API.playPause()"));
        QTRY_VERIFY(host->eval(QStringLiteral("document.getElementById('zyn-video').paused")).toBool());
        // The page's own data, changed, is what the interface tells; a value that is no text is not.
        host->eval(QStringLiteral("window.ZYN_EMBED.collapseId = '4242'; window.ZYN_EMBED.season = {s: 1};"));
        QCOMPARE(fetched().value(u"collapse_id").toString(), QStringLiteral("4242"));
        QVERIFY(fetched().value(u"season").isNull());
        // The application's messages still go through its own relay.
        QSignalSpy watched(host->controller, &DesktopWebView::watched);
        host->evalApp(QStringLiteral("_ZYN_app_injected_API.post({zyn: 'watched', collapse_id: '4242'})"));
        QTRY_COMPARE_WITH_TIMEOUT(watched.count(), 1, 10000);
    }

    // A frame of the page's own origin can reach the top document's postMessage and script, but
    // speaks for it no better than the page's script does: its "htmlFullscreen" and "watched" are
    // dropped, however it sends them.
    void sameOriginFrameCannotSpeakForTopPage_data()
    {
        QTest::addColumn<QString>("send");
        QTest::newRow("the top window's postMessage") << QStringLiteral("parent.chrome.webview.postMessage(M)");
        QTest::newRow("a script run in the top document")
            << QStringLiteral("parent.eval('chrome.webview.postMessage(' + JSON.stringify(M) + ')')");
        QTest::newRow("the top window's interface") << QStringLiteral("parent._ZYN_app_injected_API.post(M)");
    }

    void sameOriginFrameCannotSpeakForTopPage()
    {
        QFETCH(QString, send);
        auto host = makeHost(true, moviePage() + QStringLiteral("?frames=post"));
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QSignalSpy messages(host->controller, &DesktopWebView::webMessage);
        QSignalSpy flags(host->controller, &DesktopWebView::htmlFullscreenMessage);
        QSignalSpy watched(host->controller, &DesktopWebView::watched);
        const QString frameScript
            = QStringLiteral("var M; try { M = JSON.stringify({zyn: 'htmlFullscreen', value: true});"
                             " %1; M = JSON.stringify({zyn: 'watched', collapse_id: '999999'});"
                             " %1; } catch (e) {}")
                  .arg(send);
        host->eval(QStringLiteral("document.getElementById('zyn-frame-same').contentWindow.eval(%1)")
                       .arg(jsString(frameScript)));
        QVERIFY(drainMessages(*host, messages));
        QCOMPARE(flags.count(), 0);
        QCOMPARE(watched.count(), 0);
    }

    // The page interface on layouts other than the stand-in's usual one: a page without ZYN_EMBED
    // (fetchData reads the address) and one whose video sits in a frame of the same origin.
    void pageInterfaceOnOtherLayouts()
    {
        const Episode episode = episodePage();
        auto host = makeHost(true, episode.page + QStringLiteral("?embed=none"));
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QCOMPARE(host->eval(QStringLiteral("typeof window.ZYN_EMBED")).toString(), QStringLiteral("undefined"));
        const QJsonObject data = QJsonDocument::fromJson(
            host->evalApp(QStringLiteral("JSON.stringify(_ZYN_app_injected_API.fetchData())")).toString().toUtf8())
                                     .object();
        QCOMPARE(data.value(u"collapse_id").toString(), episode.collapseId);
        QCOMPARE(data.value(u"season").toString(), episode.season);
        QCOMPARE(data.value(u"episode").toString(), episode.episode);

        injected.clear();
        host->item->setProperty("url", moviePage() + QStringLiteral("?video=frame"));
        QVERIFY(waitForInjection(*host, injected, 3));
        const QString video = QStringLiteral("document.getElementById('zyn-video-frame').contentDocument"
                                             ".getElementById('zyn-video')");
        QCOMPARE(host->eval(QStringLiteral("document.querySelectorAll('video').length")).toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!host->eval(video + QStringLiteral(".paused")).toBool(), 15000);
        host->evalApp(QStringLiteral("_ZYN_app_injected_API.playPause()"));
        QTRY_VERIFY(host->eval(video + QStringLiteral(".paused")).toBool());
        host->eval(video + QStringLiteral(".currentTime = 5"));
        host->evalApp(QStringLiteral("_ZYN_app_injected_API.rewind(-20)"));
        QTRY_COMPARE(host->eval(video + QStringLiteral(".currentTime")).toDouble(), 0.0);
        host->evalApp(QStringLiteral("_ZYN_app_injected_API.rewind(20)"));
        QTRY_VERIFY(host->eval(video + QStringLiteral(".currentTime")).toDouble() > 7.0);
        host->evalApp(QStringLiteral("_ZYN_app_injected_API.playPause()"));
        QTRY_VERIFY(!host->eval(video + QStringLiteral(".paused")).toBool());
    }

    // The interface's video position, the hold that keeps the video paused however the page
    // plays it, and the seek that waits: for a video that is not there yet, made once the video
    // can take it, and only once. With the video in the page and in a same-origin frame.
    void videoPositionHoldAndWaitingSeek_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("document");
        QTest::newRow("in the page") << QString() << QStringLiteral("document");
        QTest::newRow("in a frame") << QStringLiteral("?video=frame")
                                    << QStringLiteral("document.getElementById('zyn-video-frame').contentDocument");
    }
    void videoPositionHoldAndWaitingSeek()
    {
        QFETCH(QString, variant);
        QFETCH(QString, document);
        auto host = makeHost(true, moviePage() + variant);
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        const QString video = document + QStringLiteral(".getElementById('zyn-video')");
        const auto time = [&] { return host->eval(video + QStringLiteral(".currentTime")).toDouble(); };
        const auto paused = [&] { return host->eval(video + QStringLiteral(".paused")).toBool(); };
        const auto position = [&] {
            return QJsonDocument::fromJson(
                host->evalApp(QStringLiteral("JSON.stringify(_ZYN_app_injected_API.position())")).toString().toUtf8())
                .object();
        };
        QTRY_VERIFY_WITH_TIMEOUT(host->eval(video + QStringLiteral(".readyState")).toInt() >= 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(position().value(u"duration").toDouble() - 600) < 1, 15000);
        host->eval(video + QStringLiteral(".currentTime = 42"));
        QTRY_VERIFY(std::abs(position().value(u"position").toDouble() - 42) < 3);

        // Held: the page's own play() is undone.
        host->evalApp(QStringLiteral("_ZYN_app_injected_API.hold(true)"));
        QTRY_VERIFY(paused());
        host->eval(video + QStringLiteral(".play()"));
        QTest::qWait(600);
        QVERIFY(paused());
        // A seek that plays ends the hold; made at once on a video that can take it.
        QCOMPARE(host->evalApp(QStringLiteral("_ZYN_app_injected_API.seekTo(150, 'play')")).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!paused() && time() >= 150 && time() < 160, 15000);
        QTest::qWait(600);
        QVERIFY(!paused());

        // No video for now: the seek waits, and the new video, once it has its metadata, is sought
        // there and played.
        host->eval(video + QStringLiteral(".remove()"));
        const QVariant none = host->evalApp(QStringLiteral("_ZYN_app_injected_API.position()"));
        QVERIFY(!none.isValid() || none.isNull());
        QCOMPARE(host->evalApp(QStringLiteral("_ZYN_app_injected_API.seekTo(300, 'play')")).toBool(), false);
        QCOMPARE(host->evalApp(QStringLiteral("_ZYN_app_injected_API.seekWaiting()")).toBool(), true);
        QTest::qWait(800);
        host->eval(QStringLiteral("(function () { var d = %1; var v = d.createElement('video'); v.id = 'zyn-video';"
                                  " v.muted = true; v.src = '/media/long.mp4?late=1';"
                                  " (d.getElementById('zyn-player') || d.body).appendChild(v); })()")
                       .arg(document));
        QTRY_VERIFY_WITH_TIMEOUT(!paused() && time() >= 300 && time() < 310, 15000);
        QCOMPARE(host->evalApp(QStringLiteral("_ZYN_app_injected_API.seekWaiting()")).toBool(), false);
        // Made once: the page's own seek afterwards stands.
        host->eval(video + QStringLiteral(".currentTime = 10"));
        QTest::qWait(1000);
        QVERIFY2(time() < 15, qPrintable(QString::number(time())));
    }

    void downloadLinkReachesCallback()
    {
        const QString page = moviePage();
        auto host = makeHost(true, page, {},
            "property string offer: \"\"\n"
            "onDownloadOffer: function (e) { offer = e.uri + \"|\" + e.suggestedFileName + \"|\" + e.cookies; }\n");
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QSignalSpy offers(host->controller, &DesktopWebView::downloadOffer);
        injected.clear();
        host->eval(QStringLiteral("window.__zynMarker = 'kept'"));
        // Downloads of the page's own data (data:, blob:) are no file the download manager could
        // fetch: dropped before the screen hears of them. They go first, so they would arrive first.
        host->eval(QStringLiteral(
            "[['data:text/plain,zyn', 'data.txt'], [URL.createObjectURL(new Blob(['zyn'])), 'blob.txt']]"
            ".forEach(function (d) { var a = document.createElement('a'); a.href = d[0]; a.download = d[1];"
            " document.body.appendChild(a); a.click(); })"));
        host->eval(QStringLiteral("document.getElementById('zyn-download').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(offers.count(), 1, kLoadTimeoutMs);
        const auto event = offers.at(0).at(0).value<DownloadOfferEvent>();
        QVERIFY2(event.uri.contains(QStringLiteral("/video.download.php?")), qPrintable(event.uri));
        QVERIFY2(event.suggestedFileName().endsWith(QStringLiteral(".mp4")), qPrintable(event.suggestedPath));
        QVERIFY2(event.cookies.contains(QStringLiteral("zyn_dl=")), qPrintable(event.cookies));
        // The screen's handler reads the same event.
        QCOMPARE(host->item->property("offer").toString(),
            event.uri + u'|' + event.suggestedFileName() + u'|' + event.cookies);
        // The player page stays as it was: not loaded again, its video playing on.
        QTest::qWait(500);
        QCOMPARE(offers.count(), 1);
        QCOMPARE(injected.count(), 0);
        QCOMPARE(host->eval(QStringLiteral("window.__zynMarker")).toString(), QStringLiteral("kept"));
        QCOMPARE(host->controller->currentUrl(), page);
        QCOMPARE(host->eval(QStringLiteral("location.href")).toString(), page);
    }

    void errorPageOnlyBeforePlayerPage()
    {
        const QString unreachable = QStringLiteral("https:/") + QStringLiteral("/127.0.0.1:1/embed/movie/1");
        auto fresh = makeHost(false, unreachable);
        QVERIFY(fresh);
        QSignalSpy shown(fresh->controller, &DesktopWebView::loadHtmlRequested);
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kLoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            fresh->eval(QStringLiteral("document.title")).toString(), QStringLiteral("Error"), 15000);
        QVERIFY(fresh->eval(QStringLiteral("document.body.innerText"))
                    .toString()
                    .contains(QStringLiteral("Ошибка подключения")));
        // The page's own background with its text on it.
        QTRY_VERIFY_WITH_TIMEOUT(distinctColours(fresh->window->grabWindow()) > 2, 15000);
        const QImage errorPage = saveArtefact(fresh->window.get(), QStringLiteral("web_error_page.png"));
        QCOMPARE(QColor(errorPage.pixel(2, 2)), QColor(0x19, 0x22, 0x2d));

        auto host = makeHost(false, moviePage());
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 2));
        QSignalSpy html(host->controller, &DesktopWebView::loadHtmlRequested);
        QSignalSpy loads(host->controller, &DesktopWebView::loadUrlRequested);
        host->item->setProperty("url", unreachable);
        QTRY_COMPARE(loads.count(), 1);
        QTest::qWait(3000);
        QCOMPARE(html.count(), 0);
        QVERIFY(host->eval(QStringLiteral("document.title")).toString() != QStringLiteral("Error"));
    }

    // The control is initialised as the host is made: the window stops drawing once the host is on
    // screen, and no progress indicator is left behind (a stopped one fading out drew frame after
    // frame over the first page's load).
    void initialisedHostLeavesTheWindowIdle()
    {
        auto host = makeHost(false, QString());
        QVERIFY(host);
        QVERIFY(host->controller->initialized());
        int frames = 0;
        QObject counter; // frames counted on this thread, and none after this returns
        connect(host->window.get(), &QQuickWindow::frameSwapped, &counter, [&frames] { ++frames; });
        QVERIFY(QTest::qWaitForWindowExposed(host->window.get()));
        QTest::qWait(600);
        // A few for the window's first appearance; a running indicator would draw twenty or more.
        QVERIFY2(frames <= 8, qPrintable(QStringLiteral("%1 frames with nothing to show").arg(frames)));
        for (QQuickItem *item : host->item->findChildren<QQuickItem *>())
            QVERIFY2(!item->inherits("QQuickBusyIndicator"), "a progress indicator outlived the initialisation");
    }

    void streamPagePlays()
    {
        const QString address = streamAddress();
        QVERIFY(!address.isEmpty());
        QElapsedTimer clock;
        clock.start();
        auto host = makeHost(false, address);
        QVERIFY(host);
        QTRY_VERIFY_WITH_TIMEOUT(
            host->eval(QStringLiteral("window.__zynStream ? window.__zynStream.mode : ''")).toString()
                == QStringLiteral("hls"),
            kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            host->eval(QStringLiteral("document.getElementById('player').currentTime")).toDouble() > 0.0, 60000);
        qInfo("stream page: first frame after %lld ms", static_cast<long long>(clock.elapsed()));
        const double t0 = host->eval(QStringLiteral("document.getElementById('player').currentTime")).toDouble();
        QTRY_VERIFY_WITH_TIMEOUT(
            host->eval(QStringLiteral("document.getElementById('player').currentTime")).toDouble() > t0 + 1.0, 20000);
        QCOMPARE(host->eval(QStringLiteral("window.__zynStream.fallbacks")).toInt(), 0);
        QVERIFY(!saveArtefact(host->window.get(), QStringLiteral("web_stream_page.png")).isNull());
    }

    void tamperedLibraryIsRefused()
    {
        // The hash the build carries is not that of the file the page gets: the browser refuses it.
        const DesktopWebView::Options saved = m_web.hostDefaults();
        DesktopWebView::Options tampered = saved;
        tampered.hlsLibrary.sri = QStringLiteral("sha384-") + QString(64, u'A');
        m_web.setHostDefaults(tampered);
        auto host = makeHost(false, streamAddress());
        m_web.setHostDefaults(saved);
        QVERIFY(host);
        QTRY_VERIFY_WITH_TIMEOUT(
            host->eval(QStringLiteral("window.__zynStream ? window.__zynStream.mode : ''")).toString()
                == QStringLiteral("native"),
            kLoadTimeoutMs);
        QCOMPARE(host->eval(QStringLiteral("typeof Hls")).toString(), QStringLiteral("undefined"));
        QVERIFY(!host->eval(QStringLiteral("window.__zynStream.hlsRan")).toBool());
        QCOMPARE(host->eval(QStringLiteral("document.getElementById('player').getAttribute('src')")).toString(),
            streamAddress());
    }

    // The stream page takes hls.js from the application's own copy, checked against the configured
    // hash, and plays whether the CDN answers or not; the CDN's address serves only an application
    // without a copy. A copy that fails the check leaves the browser's own playback, as a CDN file
    // that fails it does. Each case is an application of its own (its own profile and scheme handler).
    void streamPageTakesTheApplicationsHlsJs_data()
    {
        QTest::addColumn<QString>("copy"); // "own", "none" or "tampered"
        QTest::addColumn<QString>("cdn"); // "serves", "refuses" or "unreachable"
        QTest::addColumn<QString>("mode"); // what the page plays with
        QTest::addColumn<bool>("fromCopy"); // the library's address is the application's
        QTest::addColumn<bool>("cdnAsked");
        QTest::newRow("own copy, the CDN refuses")
            << QStringLiteral("own") << QStringLiteral("refuses") << QStringLiteral("hls") << true << false;
        QTest::newRow("own copy, the CDN unreachable")
            << QStringLiteral("own") << QStringLiteral("unreachable") << QStringLiteral("hls") << true << false;
        QTest::newRow("own copy, the CDN serves: not asked")
            << QStringLiteral("own") << QStringLiteral("serves") << QStringLiteral("hls") << true << false;
        QTest::newRow("no copy: the CDN's")
            << QStringLiteral("none") << QStringLiteral("serves") << QStringLiteral("hls") << false << true;
        QTest::newRow("no copy, the CDN unreachable: the browser's playback")
            << QStringLiteral("none") << QStringLiteral("unreachable") << QStringLiteral("native") << false << false;
        QTest::newRow("tampered copy: the browser's playback, not the CDN")
            << QStringLiteral("tampered") << QStringLiteral("serves") << QStringLiteral("native") << true << false;
    }

    void streamPageTakesTheApplicationsHlsJs()
    {
        QFETCH(QString, copy);
        QFETCH(QString, cdn);
        QFETCH(QString, mode);
        QFETCH(bool, fromCopy);
        QFETCH(bool, cdnAsked);

        // The library as the build has it; a tampered one differs by a statement that would show.
        QFile bundled(QString::fromLatin1(kBundledHlsCopy));
        QVERIFY2(bundled.open(QIODevice::ReadOnly), "the build has no copy of hls.js");
        const QByteArray library = bundled.readAll();
        const QString tamperedPath = m_dir.filePath(QStringLiteral("tampered-hls.min.js"));
        QFile tampered(tamperedPath);
        QVERIFY(tampered.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tampered.write(library + "\n;window.__zynTampered = true;\n");
        tampered.close();

        WebEnvironment web;
        web.setOffTheRecord(true);
        QString error;
        QVERIFY2(web.configure(QString(), qs(m_service->caCertPath()), &error), qPrintable(error));
        if (copy == u"none")
            web.setHlsCopy(m_dir.filePath(QStringLiteral("no-such-hls.min.js")));
        else if (copy == u"tampered")
            web.setHlsCopy(tamperedPath);
        DesktopWebView::Options options = m_web.hostDefaults();
        const QString sri = options.hlsLibrary.sri;
        QVERIFY(sri.startsWith(u"sha384-"));
        if (cdn == u"unreachable")
            options.hlsLibrary.url
                = QStringLiteral("https:/") + QStringLiteral("/127.0.0.1:1/npm/hls.js@1.5.18/dist/hls.min.js");
        web.setHostDefaults(options);
        QQmlEngine engine;
        web.attachTo(&engine);
        engine.addImportPath(QStringLiteral("qrc:/"));

        m_service->clearFaults();
        if (cdn == u"refuses")
            m_service->addFault({.pathPrefix = "/", .host = "cdn", .status = 503});
        m_service->clearRequests();
        const auto cdnRequests = [&] {
            int n = 0;
            for (const auto &r : m_service->requests())
                n += r.host == "cdn" ? 1 : 0;
            return n;
        };

        auto host = makeHostIn(engine, false, streamAddress());
        QVERIFY(host);
        QTRY_VERIFY_WITH_TIMEOUT(
            host->eval(QStringLiteral("window.__zynStream ? window.__zynStream.mode : ''")).toString() == mode,
            kLoadTimeoutMs);
        const QString tag = QStringLiteral("document.querySelector('head script[src]').getAttribute('%1')");
        QCOMPARE(
            host->eval(tag.arg(u"src")).toString(), fromCopy ? web::hlsCopyUrl().toString() : options.hlsLibrary.url);
        QCOMPARE(host->eval(tag.arg(u"integrity")).toString(), sri);
        QCOMPARE(host->eval(QStringLiteral("typeof window.__zynTampered")).toString(), QStringLiteral("undefined"));
        if (mode == u"hls") {
            QCOMPARE(host->eval(QStringLiteral("typeof Hls")).toString(), QStringLiteral("function"));
            // The channel plays: the video's time moves on.
            QTRY_VERIFY_WITH_TIMEOUT(
                host->eval(QStringLiteral("document.getElementById('player').currentTime")).toDouble() > 0.0, 60000);
            const double t0 = host->eval(QStringLiteral("document.getElementById('player').currentTime")).toDouble();
            QTRY_VERIFY_WITH_TIMEOUT(
                host->eval(QStringLiteral("document.getElementById('player').currentTime")).toDouble() > t0 + 1.0,
                20000);
            QCOMPARE(host->eval(QStringLiteral("window.__zynStream.fallbacks")).toInt(), 0);
        } else {
            QCOMPARE(host->eval(QStringLiteral("typeof Hls")).toString(), QStringLiteral("undefined"));
            QVERIFY(!host->eval(QStringLiteral("window.__zynStream.hlsRan")).toBool());
            QCOMPARE(host->eval(QStringLiteral("document.getElementById('player').getAttribute('src')")).toString(),
                streamAddress());
        }
        QCOMPARE(cdnRequests() > 0, cdnAsked);
        m_service->clearFaults();
        host.reset();
    }

    // The application's scheme is no page address: the user's click on a web page's lure to the
    // copy of hls.js takes neither the view nor a pop-up there, and the page stays.
    void applicationSchemeIsNoPageAddress_data()
    {
        QTest::addColumn<QString>("lure"); // what the page's element does on the user's click
        QTest::newRow("link") << QStringLiteral("a.href = U;");
        QTest::newRow("link to a new window") << QStringLiteral("a.href = U; a.target = '_blank';");
        QTest::newRow("pop-up on the click")
            << QStringLiteral("a.href = '#'; a.onclick = function (e) { e.preventDefault(); window.open(U); };");
        QTest::newRow("script on the click")
            << QStringLiteral("a.href = '#'; a.onclick = function (e) { e.preventDefault(); location.href = U; };");
    }

    void applicationSchemeIsNoPageAddress()
    {
        QFETCH(QString, lure);
        const QString address = web::hlsCopyUrl().toString();
        const QString page = moviePage();
        auto host = makeHost(false, page);
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 2));
        QSignalSpy blocked(host->controller, &DesktopWebView::navigationBlocked);
        host->eval(QStringLiteral("var U = %1; var a = document.createElement('a'); a.id = 'zyn-app-lure';"
                                  " a.textContent = 'lure'; a.style.cssText = 'position:fixed;left:20px;top:20px;"
                                  "width:120px;height:40px;display:block;background:#fff;z-index:2147483647';")
                       .arg(jsString(address))
            + lure
            + QStringLiteral(" a.addEventListener('click', function () { window.__zynClicked = true; });"
                             " document.body.appendChild(a);"));
        QVERIFY(host->click(QStringLiteral("zyn-app-lure")));
        QTRY_VERIFY_WITH_TIMEOUT(host->eval(QStringLiteral("window.__zynClicked === true")).toBool(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(blocked.contains(QVariantList {address}), 10000);
        QCOMPARE(host->controller->popupCount(), 0);
        QCOMPARE(popupWindows(*host).size(), 0);
        QCOMPARE(host->eval(QStringLiteral("location.href")).toString(), page);
        QCOMPARE(host->controller->currentUrl(), page);
    }

    // The scheme serves the copy of hls.js to the application's own stream page and nothing else:
    // a web page's script or frame does not get it, the stream page gets no other file through it
    // and does not leave for it.
    void applicationSchemeServesTheStreamPageOnly()
    {
        const QString address = web::hlsCopyUrl().toString();
        // A script element's outcome, in the page's own world.
        const auto loadScript = [](Host &h, const QString &src) {
            h.eval(QStringLiteral("window.__zynLoad = 'pending'; var s = document.createElement('script'); s.src = %1;"
                                  " s.onload = function () { window.__zynLoad = 'loaded'; };"
                                  " s.onerror = function () { window.__zynLoad = 'refused'; };"
                                  " document.head.appendChild(s);")
                       .arg(jsString(src)));
            return QTest::qWaitFor(
                       [&] { return h.eval(QStringLiteral("window.__zynLoad")).toString() != u"pending"; }, 10000)
                ? h.eval(QStringLiteral("window.__zynLoad")).toString()
                : QStringLiteral("no outcome");
        };

        const QString page = moviePage();
        auto host = makeHost(false, page);
        QVERIFY(host);
        QSignalSpy injected(host->controller, &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 2));
        QCOMPARE(loadScript(*host, address), QStringLiteral("refused"));
        QCOMPARE(host->eval(QStringLiteral("typeof Hls")).toString(), QStringLiteral("undefined"));
        QSignalSpy blocked(host->controller, &DesktopWebView::navigationBlocked);
        host->eval(QStringLiteral("var f = document.createElement('iframe'); f.src = %1; document.body.appendChild(f);")
                       .arg(jsString(address)));
        QTRY_VERIFY_WITH_TIMEOUT(blocked.contains(QVariantList {address}), 10000);
        QCOMPARE(host->eval(QStringLiteral("location.href")).toString(), page);

        auto stream = makeHost(false, streamAddress());
        QVERIFY(stream);
        QTRY_COMPARE_WITH_TIMEOUT(stream->eval(QStringLiteral("window.__zynStream ? window.__zynStream.mode : ''")),
            QVariant(QStringLiteral("hls")), kLoadTimeoutMs);
        const QString scheme = QString::fromLatin1(web::kAppScheme);
        QCOMPARE(loadScript(*stream, scheme + QStringLiteral("://app/assets/js/injection_common.js")),
            QStringLiteral("refused"));
        QCOMPARE(loadScript(*stream, scheme + QStringLiteral("://app/hls.js@1.5.18/hls.min.js?x")),
            QStringLiteral("refused"));
        QSignalSpy streamBlocked(stream->controller, &DesktopWebView::navigationBlocked);
        stream->eval(QStringLiteral("location.href = %1;").arg(jsString(address)));
        QTRY_VERIFY_WITH_TIMEOUT(streamBlocked.contains(QVariantList {address}), 10000);
        QCOMPARE(stream->eval(QStringLiteral("window.__zynStream.mode")).toString(), QStringLiteral("hls"));
    }
};

int main(int argc, char **argv)
{
    LaunchRecorder recorder;
    launches = &recorder;
    // As the application does, before the engine.
    web::registerAppScheme();
    QtWebEngineQuick::initialize();
    // As the application itself: QTest reaches the application object as a QApplication.
    QApplication app(argc, argv);
    TestDesktopWebView test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop_web_view.moc"
