// The composition root: what it builds where, that two applications in one process share nothing,
// and that browser hosts take their settings from the environment of the engine they are built in.
#include "app.h"
#include "app_composition.h"
#include "core/async.h"
#include "data/db/app_database.h"
#include "data/repository/main_repository.h"
#include "test_env.h"
#include "web/desktop_web_view.h"
#include "web/web_environment.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(ZynPlugin)
Q_IMPORT_QML_PLUGIN(Zyn_WebPlugin)

using namespace zyn;

namespace {

AppComposition::Options optionsIn(const QString &rootDir)
{
    AppConfig config = AppConfig::defaults();
    // Nothing listens there: nothing leaves the machine.
    config.serviceHost = QStringLiteral("127.0.0.1:9");
    return {.config = config,
        .rootDir = rootDir,
        .preferences = Preferences::Options {.storeFile = QDir(rootDir).filePath(QStringLiteral("prefs.json")),
            .keyFile = QDir(rootDir).filePath(QStringLiteral("key")),
            .useKeyring = false}};
}

// A bare host controller built from QML in `engine`.
std::unique_ptr<DesktopWebView> hostIn(QQmlEngine *engine)
{
    QQmlComponent component(engine);
    component.setData("import Zyn.Web\nDesktopWebView {}\n", QUrl(QStringLiteral("qrc:/test/Host.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning().noquote() << component.errorString();
    return std::unique_ptr<DesktopWebView>(qobject_cast<DesktopWebView *>(object.release()));
}

} // namespace

class TestAppComposition : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two applications over two root folders in one process: each has its own database file,
    // profile folder and browser environment, and ZynApp holds the very objects built.
    void eachApplicationOwnsItsParts()
    {
        TempHome home;
        QString error;
        const QString rootA = home.filePath(QStringLiteral("a")), rootB = home.filePath(QStringLiteral("b"));
        QDir().mkpath(rootA);
        QDir().mkpath(rootB);
        auto a = AppComposition::create(optionsIn(rootA), &error);
        QVERIFY2(a, qPrintable(error));
        auto b = AppComposition::create(optionsIn(rootB), &error);
        QVERIFY2(b, qPrintable(error));

        for (AppComposition *c : {a.get(), b.get()}) {
            const QDir root(c->rootDir());
            QCOMPARE(c->database()->path(), root.filePath(QStringLiteral("storage105_6")));
            QVERIFY(QFileInfo::exists(c->database()->path()));
            QVERIFY(QFileInfo(root.filePath(QStringLiteral("webview"))).isDir());
            QCOMPARE(c->app()->repository(), c->repository());
            QCOMPARE(c->repository()->database(), c->database());
            QCOMPARE(c->app()->preferences(), c->preferences());
            QCOMPARE(c->app()->appViewModel(), c->appViewModel());
            QCOMPARE(c->app()->downloads(), c->downloads());
            QVERIFY(c->downloads());
        }
        QVERIFY(a->database() != b->database());
        QVERIFY(a->web() != b->web());

        // A title cached by one is not in the other's file.
        MovieDto movie = MovieDto::fromId(QStringLiteral("m1"));
        movie.title = QStringLiteral("Тень");
        a->database()->upsertMovie(movie);
        QVERIFY(a->database()->getMovie(QStringLiteral("m1")));
        QVERIFY(!b->database()->getMovie(QStringLiteral("m1")));
    }

    // The engine ZynApp builds its views in carries the application's browser environment, and a
    // host built there starts from that environment's settings, not another application's.
    // A request still on its way when the application closes ends there (as a failure), while
    // everything it uses is still there: no step stays suspended past the network.
    void requestsOnTheirWayEndAtTheClose()
    {
        TempHome home;
        // Takes the connection and never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        AppComposition::Options options = optionsIn(home.path());
        options.config.serviceHost = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
        QString error;
        auto composition = AppComposition::create(options, &error);
        QVERIFY2(composition, qPrintable(error));
        auto page = composition->repository()->request(Category::MOVIES, {});
        QTRY_VERIFY(silent.hasPendingConnections());
        QVERIFY(!page.isReady());
        composition.reset();
        QVERIFY(page.isReady());
        QCOMPARE(zyn::waitFor(std::move(page)), std::optional<MoviesPage>());
    }

    void hostsTakeTheirEngineEnvironment()
    {
        TempHome home;
        QString error;
        AppComposition::Options options = optionsIn(home.path());
        options.config.downloadHostFragments = {QStringLiteral("files.one.test")};
        auto composition = AppComposition::create(options, &error);
        QVERIFY2(composition, qPrintable(error));

        QQmlEngine other;
        other.addImportPath(QStringLiteral("qrc:/"));
        WebEnvironment otherWeb;
        DesktopWebView::Options otherOptions;
        otherOptions.downloadHostFragments = {QStringLiteral("files.two.test")};
        otherWeb.setHostDefaults(otherOptions);
        otherWeb.attachTo(&other);

        auto mine = hostIn(composition->app()->engine());
        auto theirs = hostIn(&other);
        QVERIFY(mine && theirs);
        QCOMPARE(WebEnvironment::of(mine.get()), composition->web());
        QCOMPARE(WebEnvironment::of(theirs.get()), &otherWeb);
        QVERIFY(mine->_isDownloadHost(QStringLiteral("https://files.one.test/a.mp4")));
        QVERIFY(!mine->_isDownloadHost(QStringLiteral("https://files.two.test/a.mp4")));
        QVERIFY(theirs->_isDownloadHost(QStringLiteral("https://files.two.test/a.mp4")));
        QVERIFY(!theirs->_isDownloadHost(QStringLiteral("https://files.one.test/a.mp4")));
        // A page's download goes to the newest host of its own environment only.
        QVERIFY(composition->web()->isNewestHost(mine.get()));
        QVERIFY(otherWeb.isNewestHost(theirs.get()));
        auto newer = hostIn(composition->app()->engine());
        QVERIFY(newer);
        QVERIFY(!composition->web()->isNewestHost(mine.get()));
        QVERIFY(composition->web()->isNewestHost(newer.get()));
        newer.reset();
        QVERIFY(composition->web()->isNewestHost(mine.get()));
    }
};

QTEST_MAIN(TestAppComposition)
#include "test_app_composition.moc"
