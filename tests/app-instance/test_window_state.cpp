// The window's placement between runs: where a saved placement lands on today's screens, files
// that cannot be trusted, and the round trip through the real application (its composition, its
// root window, a second composition over the same folders).
#include "app.h"
#include "app_composition.h"
#include "data/prefs/typed_store.h"
#include "platform/window_state.h"
#include "test_env.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(ZynPlugin)

using zyn::ScreenArea;
using zyn::WindowPlacement;

Q_DECLARE_METATYPE(WindowPlacement)
Q_DECLARE_METATYPE(QList<ScreenArea>)

namespace {

// A 1920x1080 primary screen with a 40-pixel panel at the bottom, and a 1280x1024 one to its right.
const ScreenArea kLeft {QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
const ScreenArea kRight {QStringLiteral("HDMI-1"), QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)};

std::unique_ptr<zyn::AppComposition> compose(const TempHome &home)
{
    QString error;
    auto composition = zyn::AppComposition::create(
        {.config = zyn::AppConfig::defaults(),
            .rootDir = home.filePath(QStringLiteral("root")),
            .preferences = zyn::Preferences::Options {.storeFile = home.filePath(QStringLiteral("prefs.json")),
                .keyFile = home.filePath(QStringLiteral("key")),
                .useKeyring = false},
            .repository = false,
            .downloads = false},
        &error);
    if (!composition)
        qWarning().noquote() << error;
    return composition;
}

QString stateFile(const TempHome &home)
{
    return home.filePath(QStringLiteral("root/window_state.json"));
}

} // namespace

class TestWindowState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placesOnTheScreensThereAre_data()
    {
        QTest::addColumn<WindowPlacement>("saved");
        QTest::addColumn<QList<ScreenArea>>("screens");
        QTest::addColumn<QRect>("expected");

        const QList<ScreenArea> both {kLeft, kRight};
        QTest::newRow("fits on its screen") << WindowPlacement {QRect(100, 80, 1000, 700), false, kLeft.name,
            kLeft.geometry} << both << QRect(100, 80, 1000, 700);
        QTest::newRow("on the second screen") << WindowPlacement {QRect(2000, 50, 900, 600), false, kRight.name,
            kRight.geometry} << both << QRect(2000, 50, 900, 600);
        QTest::newRow("second screen unplugged: centred on the primary")
            << WindowPlacement {QRect(2000, 50, 900, 600), false, kRight.name, kRight.geometry}
            << QList<ScreenArea> {kLeft} << QRect(510, 220, 900, 600);
        QTest::newRow("off every screen, no screen named")
            << WindowPlacement {QRect(-9000, -9000, 800, 600), false, {}, {}} << both << QRect(560, 220, 800, 600);
        QTest::newRow("larger than the available area shrinks to it") << WindowPlacement {QRect(0, 0, 2500, 1500),
            false, kLeft.name, kLeft.geometry} << both << QRect(0, 0, 1920, 1040);
        QTest::newRow("partly past the right edge of the only screen")
            << WindowPlacement {QRect(1500, 100, 800, 600), false, kLeft.name, kLeft.geometry}
            << QList<ScreenArea> {kLeft} << QRect(1120, 100, 800, 600);
        QTest::newRow("under the panel moves above it") << WindowPlacement {QRect(100, 900, 800, 600), false,
            kLeft.name, kLeft.geometry} << both << QRect(100, 440, 800, 600);
        // The same monitor, now arranged left of the primary one: the window goes along.
        QTest::newRow("its screen moved in the desktop")
            << WindowPlacement {QRect(2020, 100, 800, 600), false, kRight.name, kRight.geometry}
            << QList<ScreenArea> {{kLeft.name, QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040)},
                   {kRight.name, QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1024)}}
            << QRect(100, 100, 800, 600);
        QTest::newRow("unknown screen: the one it overlaps most") << WindowPlacement {QRect(1800, 200, 800, 600), false,
            QStringLiteral("VGA-9"), {}} << both << QRect(1920, 200, 800, 600);
        QTest::newRow("no screens at all")
            << WindowPlacement {QRect(0, 0, 800, 600), false, {}, {}} << QList<ScreenArea> {} << QRect();
    }
    void placesOnTheScreensThereAre()
    {
        QFETCH(WindowPlacement, saved);
        QFETCH(QList<ScreenArea>, screens);
        QFETCH(QRect, expected);
        QCOMPARE(zyn::placeOnScreens(saved, screens), expected);
    }

    // A damaged or foreign file means the default placement, and is replaced by the next save.
    void untrustedFilesMeanTheDefault_data()
    {
        QTest::addColumn<QByteArray>("raw"); // written as is, when not empty
        QTest::addColumn<QString>("key"); // else a good placement with this key changed
        QTest::addColumn<QVariant>("value"); // to this (an invalid value removes it)

        QTest::newRow("not JSON") << QByteArray("\x01garbage{") << QString() << QVariant();
        QTest::newRow("a JSON array") << QByteArray("[1,2,3]") << QString() << QVariant();
        QTest::newRow("empty object") << QByteArray("{}") << QString() << QVariant();
        QTest::newRow("width missing") << QByteArray() << QStringLiteral("width") << QVariant();
        QTest::newRow("width zero") << QByteArray() << QStringLiteral("width") << QVariant(qint64(0));
        QTest::newRow("height negative") << QByteArray() << QStringLiteral("height") << QVariant(qint64(-300));
        QTest::newRow("x beyond any screen system") << QByteArray() << QStringLiteral("x") << QVariant(qint64(1) << 40);
        QTest::newRow("y as text") << QByteArray() << QStringLiteral("y") << QVariant(QStringLiteral("100"));
    }
    void untrustedFilesMeanTheDefault()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        TempHome home;
        QDir().mkpath(home.filePath(QStringLiteral("root")));
        if (!raw.isEmpty()) {
            QFile file(stateFile(home));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(raw);
        } else {
            zyn::TypedStore store(stateFile(home));
            for (const auto &[k, v] : {std::pair {"x", 100}, {"y", 100}, {"width", 800}, {"height", 600}})
                store.set(QString::fromLatin1(k), qint64(v));
            if (!value.isValid())
                store.remove(key);
            else if (value.typeId() == QMetaType::QString)
                store.set(key, value.toString());
            else
                store.set(key, value.toLongLong());
            QVERIFY(store.flush());
        }

        {
            zyn::WindowStateKeeper keeper(stateFile(home));
            QVERIFY(!keeper.saved());
            QVERIFY(keeper.initialProperties().isEmpty());
        }
        // The application starts with its default window, and what it leaves is read back.
        auto composition = compose(home);
        QVERIFY(composition);
        QVERIFY(composition->app()->run());
        QQuickWindow *window = composition->app()->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), QSize(1280, 800));
        window->setGeometry(30, 40, 500, 400);
        window->close();
        composition.reset();
        zyn::WindowStateKeeper after(stateFile(home));
        QVERIFY(after.saved());
        QCOMPARE(after.saved()->geometry, QRect(30, 40, 500, 400));
    }

    void roundTripThroughTheApplication_data()
    {
        QTest::addColumn<QString>("leaveAs");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << "normal" << false;
        QTest::newRow("maximised") << "maximized" << true;
        // Full screen belongs to a player; the next start opens as the window was before it.
        QTest::newRow("full screen") << "fullscreen" << false;
        QTest::newRow("full screen over maximised") << "maximized fullscreen" << true;
    }
    void roundTripThroughTheApplication()
    {
        QFETCH(QString, leaveAs);
        QFETCH(bool, maximized);
        TempHome home;
        const QRect placed(40, 30, 700, 500); // within the offscreen platform's 800x600 screen
        {
            auto composition = compose(home);
            QVERIFY(composition);
            QVERIFY(composition->app()->run());
            QQuickWindow *window = composition->app()->window();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // As a user moves it: the window system reports the move before anything else happens.
            QSignalSpy resized(window, &QWindow::widthChanged);
            window->setGeometry(placed);
            QTRY_VERIFY(!resized.isEmpty());
            QCOMPARE(window->geometry(), placed);
            if (leaveAs.contains(u"maximized")) {
                window->showMaximized();
                QTRY_VERIFY(window->windowStates() & Qt::WindowMaximized);
            }
            if (leaveAs.contains(u"fullscreen")) {
                window->showFullScreen();
                QTRY_VERIFY(window->windowStates() & Qt::WindowFullScreen);
            }
            window->close();
        }
        auto composition = compose(home);
        QVERIFY(composition);
        QVERIFY(composition->app()->run());
        QQuickWindow *window = composition->app()->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(bool(window->windowStates() & Qt::WindowMaximized), maximized);
        QVERIFY(!(window->windowStates() & Qt::WindowFullScreen));
        if (!maximized)
            QCOMPARE(window->geometry(), placed);
        // A maximised window keeps the place it had before (where leaving the state returns to),
        // also across one more run.
        window->close();
        composition.reset();
        const zyn::WindowStateKeeper after(stateFile(home));
        QVERIFY(after.saved());
        QCOMPARE(after.saved()->geometry, placed);
        QCOMPARE(after.saved()->maximized, maximized);
    }

    // Some window managers give a window its maximised size first and its maximised state after:
    // that size is never taken for the normal one.
    void theMaximisedSizeBeforeTheStateIsNotTheNormalOne()
    {
        TempHome home;
        QDir().mkpath(home.filePath(QStringLiteral("root")));
        QRect maximizedRect;
        {
            QWindow probe;
            probe.showMaximized();
            QVERIFY(QTest::qWaitForWindowExposed(&probe));
            QTRY_VERIFY(probe.windowStates() & Qt::WindowMaximized);
            maximizedRect = probe.geometry();
        }
        const QRect placed(40, 30, 500, 400);
        QWindow window;
        window.setGeometry(placed);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        {
            zyn::WindowStateKeeper keeper(stateFile(home));
            keeper.follow(&window);
            QSignalSpy resized(&window, &QWindow::widthChanged);
            window.setGeometry(maximizedRect);
            QTRY_VERIFY(!resized.isEmpty());
            QCOMPARE(window.geometry(), maximizedRect);
            window.setWindowStates(Qt::WindowMaximized);
            QTRY_VERIFY(window.windowStates() & Qt::WindowMaximized);
            QVERIFY(keeper.flush());
        }
        const zyn::WindowStateKeeper after(stateFile(home));
        QVERIFY(after.saved());
        QCOMPARE(after.saved()->geometry, placed);
        QVERIFY(after.saved()->maximized);
    }

    // A change is written shortly after it settles, not only at the end: a crash keeps it.
    void aChangeIsWrittenWithoutClosing()
    {
        TempHome home;
        auto composition = compose(home);
        QVERIFY(composition);
        QVERIFY(composition->app()->run());
        QQuickWindow *window = composition->app()->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->setGeometry(10, 20, 640, 480);
        const auto onDisk = [&] {
            const zyn::WindowStateKeeper reader(stateFile(home));
            return reader.saved() ? reader.saved()->geometry : QRect();
        };
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(), QRect(10, 20, 640, 480), 5000);
    }

    // A file saved on a bigger desktop: the window opens on the screen there is, and fits it.
    void restoresOntoAScreenThatExists()
    {
        TempHome home;
        {
            zyn::TypedStore store(stateFile(home));
            store.set(QStringLiteral("x"), qint64(4000));
            store.set(QStringLiteral("y"), qint64(3000));
            store.set(QStringLiteral("width"), qint64(2560));
            store.set(QStringLiteral("height"), qint64(500));
            store.set(QStringLiteral("screen"), QStringLiteral("gone-monitor"));
            QVERIFY(store.flush());
        }
        auto composition = compose(home);
        QVERIFY(composition);
        QVERIFY(composition->app()->run());
        QQuickWindow *window = composition->app()->window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // On the screen (the platform may still nudge it to keep its frame in view), fitted to it.
        QVERIFY2(available.contains(window->geometry().center()), qPrintable(QDebug::toString(window->geometry())));
        QCOMPARE(window->width(), available.width());
        QCOMPARE(window->height(), 500);
    }
};

QTEST_MAIN(TestWindowState)
#include "test_window_state.moc"
