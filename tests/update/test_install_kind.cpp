// Which copies update themselves: those run from where they were unpacked or built; not those of
// a system prefix or with the install step's marker beside them.
#include "update/install_kind.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestInstallKind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void systemPrefixes_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("managed");
        QTest::newRow("/usr/bin") << QStringLiteral("/usr/bin") << true;
        QTest::newRow("/usr/local/bin") << QStringLiteral("/usr/local/bin") << true;
        QTest::newRow("/opt/zyn/bin") << QStringLiteral("/opt/zyn/bin") << true;
        QTest::newRow("/usr itself") << QStringLiteral("/usr") << true;
        QTest::newRow("a name that only begins like one") << QStringLiteral("/usrlocal/bin") << false;
        QTest::newRow("/optional") << QStringLiteral("/optional/zyn") << false;
        QTest::newRow("a path that climbs out of /usr") << QStringLiteral("/usr/../home/zyn") << false;
        QTest::newRow("none") << QString() << false;
    }
    void systemPrefixes()
    {
        QFETCH(QString, dir);
        QFETCH(bool, managed);
        QCOMPARE(zyn::update::isPackageManaged(dir), managed);
    }

    void markerOrLinkIntoAPrefix()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // Unpacked or built: updates itself.
        const QString unpacked = home.filePath(QStringLiteral("ZYN/runtime"));
        QVERIFY(QDir().mkpath(unpacked));
        QVERIFY(!zyn::update::isPackageManaged(unpacked));
        // Installed into a prefix of the user's own: the marker tells.
        const QString prefixBin = home.filePath(QStringLiteral("prefix/bin"));
        QVERIFY(QDir().mkpath(prefixBin));
        QVERIFY(!zyn::update::isPackageManaged(prefixBin));
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("prefix/share/zyn"))));
        QFile marker(home.filePath(QStringLiteral("prefix/share/zyn/package-managed")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QVERIFY(zyn::update::isPackageManaged(prefixBin));
        // A link from the user's folders into /usr resolves to where the executable really is.
        const QString link = home.filePath(QStringLiteral("bin-link"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin"), link));
        QVERIFY(zyn::update::isPackageManaged(link));
    }
};

QTEST_GUILESS_MAIN(TestInstallKind)
#include "test_install_kind.moc"
