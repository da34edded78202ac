// The engine's command line as the application starts it: the user's flags kept, in their order,
// and the engine's own MPRIS player turned off, inside the user's --disable-features list when there
// is one (the engine reads the last such flag only).
#include "web/web_environment.h"

#include <QTest>

class TestEngineFlags : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userFlagsKeptAndOursAdded_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("none") << QByteArray() << QByteArray("--disable-features=HardwareMediaKeyHandling");
        QTest::newRow("sandbox off") << QByteArray("--no-sandbox")
                                     << QByteArray("--no-sandbox --disable-features=HardwareMediaKeyHandling");
        QTest::newRow("spaces") << QByteArray("  --no-sandbox   --enable-logging ")
                                << QByteArray(
                                       "--no-sandbox --enable-logging --disable-features=HardwareMediaKeyHandling");
        QTest::newRow("user's list") << QByteArray("--disable-features=Vulkan --no-sandbox")
                                     << QByteArray("--disable-features=Vulkan,HardwareMediaKeyHandling --no-sandbox");
        QTest::newRow("the last list") << QByteArray("--disable-features=A --disable-features=B")
                                       << QByteArray(
                                              "--disable-features=A --disable-features=B,HardwareMediaKeyHandling");
        QTest::newRow("already there") << QByteArray("--disable-features=HardwareMediaKeyHandling,X")
                                       << QByteArray("--disable-features=HardwareMediaKeyHandling,X");
        QTest::newRow("empty list") << QByteArray("--disable-features=")
                                    << QByteArray("--disable-features=HardwareMediaKeyHandling");
        QTest::newRow("enabled features untouched")
            << QByteArray("--enable-features=OverlayScrollbar")
            << QByteArray("--enable-features=OverlayScrollbar --disable-features=HardwareMediaKeyHandling");
    }
    void userFlagsKeptAndOursAdded()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, expected);
        QCOMPARE(zyn::engineFlags(user), expected);
        // Applied again (a restart from within), nothing is added twice.
        QCOMPARE(zyn::engineFlags(zyn::engineFlags(user)), expected);
    }

    void environmentSetBeforeTheEngineStarts()
    {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
        zyn::prepareEngineFlags();
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"),
            QByteArray("--no-sandbox --disable-features=HardwareMediaKeyHandling"));
    }
};

QTEST_GUILESS_MAIN(TestEngineFlags)
#include "test_engine_flags.moc"
