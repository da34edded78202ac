// The browser host in the real engine against the stand-in service's pages and streams: injection
// order, the page interface, messages, blocked navigation, download offers, the error page, the
// stream page with hls.js, and a library that fails its integrity check.
#include "demo_service.h"
#include "player/desktop_web_view.h"
#include "player/web_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

#include <memory>

using namespace zyn;
using zyn::demo::Role;

namespace {

constexpr int kLoadTimeoutMs = 30000;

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

// One host item in its own window, as a screen would show it.
struct Host
{
    std::unique_ptr<DesktopWebView> controller; // outlives the window and the item bound to it
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *item = nullptr;

    QVariant eval(const QString &script, int timeoutMs = 10000)
    {
        QVariant result;
        bool done = false;
        controller->runJavaScript(script, [&](const QVariant &r) {
            result = r;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
            qWarning("script gave no result in time");
        return result;
    }
};

} // namespace

class TestDesktopWebView : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<zyn::demo::DemoService> m_service;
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

    QString streamAddress() const
    {
        for (const auto &ch : m_service->catalogue().channels)
            if (ch.online.value_or("true") != "false")
                return base(Role::TvMain) + QStringLiteral("/play/%1/premiumdemo2024key/tvprem7k2x9q/video.m3u8").arg(ch.id);
        return {};
    }

    DesktopWebView::Options options(bool bridge) const
    {
        DesktopWebView::Options o;
        o.injectFullscreenBridge = bridge;
        o.playerHostFragments = textList(m_config["playerHostFragments"]);
        o.downloadHostFragments = textList(m_config["downloadHostFragments"]);
        o.hlsLibrary = {qs(m_config.value("hlsJsUrl", "")), qs(m_config.value("hlsJsSri", ""))};
        return o;
    }

    std::unique_ptr<Host> makeHost(DesktopWebView::Options o, const QString &url, const QStringList &blockList = {})
    {
        auto host = std::make_unique<Host>();
        host->controller = std::make_unique<DesktopWebView>(std::move(o));
        host->controller->setBlockList(blockList);
        host->controller->setUrl(url);
        host->window = std::make_unique<QQuickWindow>();
        host->window->resize(640, 360);
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/src/player/DesktopWebViewItem.qml")));
        QObject *obj = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(host->controller.get())}});
        if (!obj) {
            qWarning() << component.errors();
            return nullptr;
        }
        host->item = qobject_cast<QQuickItem *>(obj);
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
        QVERIFY2(WebEnvironment::configure(m_dir.filePath(QStringLiteral("webview")), qs(m_service->caCertPath()),
                                           &configureError),
                 qPrintable(configureError));
        // The engine is initialised, the application runs, but no page exists yet.
        QCOMPARE(engineProcessCount(), 0);
        qInfo("engine processes before a host exists: %d", engineProcessCount());
    }

    void playerPageScriptsAndInterface()
    {
        const QString page = moviePage();
        QVERIFY(!page.isEmpty());
        auto host = makeHost(options(true), page);
        QVERIFY(host);
        QSignalSpy injected(host->controller.get(), &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QVERIFY(engineProcessCount() > 0);
        QCOMPARE(injected.at(0).at(0).toString(), QStringLiteral("bridge"));
        QCOMPARE(injected.at(1).at(0).toString(), QStringLiteral("common"));
        QCOMPARE(injected.at(2).at(0).toString(), QStringLiteral("movie"));
        QVERIFY(host->controller->playerReached());
        // The bridge also ran at document creation, before the page's own scripts.
        QCOMPARE(host->eval(QStringLiteral("window.__zynInjected.join(',')")).toString(),
                 QStringLiteral("bridge,bridge,common,movie"));

        // playPause toggles the page's video.
        QTRY_VERIFY_WITH_TIMEOUT(!host->eval(QStringLiteral("document.getElementById('zyn-video').paused")).toBool(), 15000);
        host->eval(QStringLiteral("_ZYN_app_injected_API.playPause()"));
        QTRY_VERIFY(host->eval(QStringLiteral("document.getElementById('zyn-video').paused")).toBool());
        host->eval(QStringLiteral("_ZYN_app_injected_API.playPause()"));
        QTRY_VERIFY(!host->eval(QStringLiteral("document.getElementById('zyn-video').paused")).toBool());

        // rewind seeks by whole seconds within the video.
        host->eval(QStringLiteral("var v = document.getElementById('zyn-video'); v.pause(); v.currentTime = 5;"));
        host->eval(QStringLiteral("_ZYN_app_injected_API.rewind(-20)"));
        QTRY_COMPARE(host->eval(QStringLiteral("document.getElementById('zyn-video').currentTime")).toDouble(), 0.0);
        host->eval(QStringLiteral("_ZYN_app_injected_API.rewind(20)"));
        QTRY_VERIFY(host->eval(QStringLiteral("document.getElementById('zyn-video').currentTime")).toDouble() > 7.0);

        // fetchData, the way the player asks for it.
        const QString json = host->eval(QStringLiteral("JSON.stringify(_ZYN_app_injected_API.fetchData())")).toString();
        const QJsonObject data = QJsonDocument::fromJson(json.toUtf8()).object();
        QCOMPARE(data.value(u"collapse_id").toString(), page.section(u'/', -1));
        QVERIFY(data.value(u"season").isNull());

        // Escape pressed in the page reaches the host as "escape".
        QSignalSpy escapes(host->controller.get(), &DesktopWebView::escapePressed);
        host->window->requestActivate();
        QTRY_VERIFY(host->window->isActive());
        host->item->property("view").value<QQuickItem *>()->forceActiveFocus();
        host->eval(QStringLiteral("document.getElementById('zyn-video').focus()"));
        QTest::keyClick(host->window.get(), Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(escapes.count(), 1, 10000);
    }

    void blockedNavigationRefused()
    {
        const QString page = moviePage();
        const QStringList blockList{qs(m_service->hosts().hostPort(Role::VideoHost)) + QStringLiteral("/blocked/")};
        auto host = makeHost(options(false), page, blockList);
        QVERIFY(host);
        QSignalSpy injected(host->controller.get(), &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 2));
        QCOMPARE(injected.at(0).at(0).toString(), QStringLiteral("common")); // no bridge for this host
        QSignalSpy blocked(host->controller.get(), &DesktopWebView::navigationBlocked);
        host->eval(QStringLiteral("document.getElementById('zyn-promo').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(blocked.count() >= 1, kLoadTimeoutMs);
        QVERIFY(blocked.at(0).at(0).toString().endsWith(QStringLiteral("/blocked/promo")));
        QTest::qWait(1500);
        QTRY_COMPARE_WITH_TIMEOUT(host->controller->currentUrl(), page, kLoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(host->eval(QStringLiteral("location.href")).toString(), page, kLoadTimeoutMs);
    }

    void downloadLinkReachesCallback()
    {
        const QString page = moviePage();
        auto host = makeHost(options(true), page);
        QVERIFY(host);
        QSignalSpy injected(host->controller.get(), &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 3));
        QSignalSpy offers(host->controller.get(), &DesktopWebView::downloadOffer);
        injected.clear();
        host->eval(QStringLiteral("document.getElementById('zyn-download').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(offers.count(), 1, kLoadTimeoutMs);
        const auto event = offers.at(0).at(0).value<DownloadOfferEvent>();
        QVERIFY2(event.uri.contains(QStringLiteral("/video.download.php?")), qPrintable(event.uri));
        QVERIFY2(event.suggestedFileName().endsWith(QStringLiteral(".mp4")), qPrintable(event.suggestedPath));
        QVERIFY2(event.cookies.contains(QStringLiteral("zyn_dl=")), qPrintable(event.cookies));
        // The player page is loaded again and stays.
        QVERIFY(waitForInjection(*host, injected, 3));
        QCOMPARE(host->controller->currentUrl(), page);
    }

    void errorPageOnlyBeforePlayerPage()
    {
        const QString unreachable = QStringLiteral("https:/") + QStringLiteral("/127.0.0.1:1/embed/movie/1");
        auto fresh = makeHost(options(false), unreachable);
        QVERIFY(fresh);
        QSignalSpy shown(fresh->controller.get(), &DesktopWebView::loadHtmlRequested);
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kLoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(fresh->eval(QStringLiteral("document.title")).toString(), QStringLiteral("Error"), 15000);
        QVERIFY(fresh->eval(QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("Ошибка подключения")));

        auto host = makeHost(options(false), moviePage());
        QVERIFY(host);
        QSignalSpy injected(host->controller.get(), &DesktopWebView::scriptInjected);
        QVERIFY(waitForInjection(*host, injected, 2));
        QSignalSpy html(host->controller.get(), &DesktopWebView::loadHtmlRequested);
        QSignalSpy loads(host->controller.get(), &DesktopWebView::loadUrlRequested);
        host->controller->setUrl(unreachable);
        QTRY_COMPARE(loads.count(), 1);
        QTest::qWait(3000);
        QCOMPARE(html.count(), 0);
        QVERIFY(host->eval(QStringLiteral("document.title")).toString() != QStringLiteral("Error"));
    }

    void streamPagePlays()
    {
        const QString address = streamAddress();
        QVERIFY(!address.isEmpty());
        QElapsedTimer clock;
        clock.start();
        auto host = makeHost(options(false), address);
        QVERIFY(host);
        QTRY_VERIFY_WITH_TIMEOUT(host->eval(QStringLiteral("window.__zynStream ? window.__zynStream.mode : ''")).toString()
                                     == QStringLiteral("hls"),
                                 kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(host->eval(QStringLiteral("document.getElementById('player').currentTime")).toDouble() > 0.0,
                                 60000);
        qInfo("stream page: first frame after %lld ms", static_cast<long long>(clock.elapsed()));
        const double t0 = host->eval(QStringLiteral("document.getElementById('player').currentTime")).toDouble();
        QTRY_VERIFY_WITH_TIMEOUT(host->eval(QStringLiteral("document.getElementById('player').currentTime")).toDouble() > t0 + 1.0,
                                 20000);
        QCOMPARE(host->eval(QStringLiteral("window.__zynStream.fallbacks")).toInt(), 0);
    }

    void tamperedLibraryIsRefused()
    {
        // The file at the CDN is not the one whose hash the build carries: the browser refuses it.
        auto o = options(false);
        o.hlsLibrary.sri = QStringLiteral("sha384-") + QString(64, u'A');
        auto host = makeHost(o, streamAddress());
        QVERIFY(host);
        QTRY_VERIFY_WITH_TIMEOUT(host->eval(QStringLiteral("window.__zynStream ? window.__zynStream.mode : ''")).toString()
                                     == QStringLiteral("native"),
                                 kLoadTimeoutMs);
        QCOMPARE(host->eval(QStringLiteral("typeof Hls")).toString(), QStringLiteral("undefined"));
        QVERIFY(!host->eval(QStringLiteral("window.__zynStream.hlsRan")).toBool());
        QCOMPARE(host->eval(QStringLiteral("document.getElementById('player').getAttribute('src')")).toString(),
                 streamAddress());
    }
};

int main(int argc, char **argv)
{
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    TestDesktopWebView test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop_web_view.moc"
