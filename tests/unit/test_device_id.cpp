/*
 * Checks how a device identifier is created, stored in the .zyn folder and read back, and how that
 * folder and the device name are chosen. getId remembers its value for the process, while
 * readOrCreate works on the folder it is given, so the later storage tests use readOrCreate. Qt
 * runs the tests in the order of declaration, which the first one depends on.
 */
#include "data/prefs/device_id.h"
#include "test_files.h"

#include "test_env.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QtConcurrent>

using zyn::DeviceId;

namespace {
// A lower-case version 4 UUID: the third group starts with the version digit 4, and the fourth
// with 8, 9, a or b, the digits whose top two bits are 10.
const QRegularExpression kUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

} // namespace

class TestDeviceId : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs first: getId remembers its value for the process.
    void concurrentFirstCallsShareOneIdentifier()
    {
        TempHome home;
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral(".zyn/device_id.txt"))));
        QList<QFuture<QString>> calls;
        for (int i = 0; i < 16; ++i)
            calls << QtConcurrent::run([] { return DeviceId::getId(); });
        QSet<QString> ids;
        // result() blocks until its call has finished, so the set is complete before its size is
        // checked. One element means that all 16 calls agreed.
        for (auto &c : calls)
            ids.insert(c.result());
        QCOMPARE(ids.size(), 1);
        const QString id = *ids.begin();
        QVERIFY2(kUuid.match(id).hasMatch(), qPrintable(id));
        QCOMPARE(readFile(home.filePath(QStringLiteral(".zyn/device_id.txt"))), id.toUtf8());

        // Deleting the file mid-run changes nothing until the next start.
        QFile::remove(home.filePath(QStringLiteral(".zyn/device_id.txt")));
        QCOMPARE(DeviceId::getId(), id);
    }

    void storedIdentifierIsTrimmed()
    {
        TempHome home;
        const QString dir = DeviceId::zynDir();
        QCOMPARE(dir, home.filePath(QStringLiteral(".zyn")));
        writeFile(dir + QStringLiteral("/device_id.txt"), "0f8fad5b-d9cb-469f-a165-70867728950e   \r\n");
        QCOMPARE(DeviceId::readOrCreate(dir), QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    }

    void blankFileIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("white space") << QByteArray(" \n\t ");
    }
    void blankFileIsReplaced()
    {
        QFETCH(QByteArray, content);
        TempHome home;
        const QString dir = DeviceId::zynDir();
        writeFile(dir + QStringLiteral("/device_id.txt"), content);
        const QString id = DeviceId::readOrCreate(dir);
        // 32 hex digits and 4 hyphens. The length is checked separately because `$` in the pattern
        // also matches before a final line feed.
        QCOMPARE(id.size(), 36);
        QVERIFY(kUuid.match(id).hasMatch());
        QCOMPARE(readFile(dir + QStringLiteral("/device_id.txt")), id.toUtf8()); // no line end
    }

    void folderBaseOrder()
    {
        TempHome home;
        qputenv("USERPROFILE", home.filePath(QStringLiteral("profile")).toUtf8());
        // USERPROFILE comes first when it is set. With both variables unset below, the folder
        // moves to the system's temporary directory.
        QCOMPARE(DeviceId::zynDir(), home.filePath(QStringLiteral("profile/.zyn")));
        qunsetenv("USERPROFILE");
        qunsetenv("HOME");
        QCOMPARE(DeviceId::zynDir(), QDir(QDir::tempPath()).filePath(QStringLiteral(".zyn")));
        // HOME is put back so that the process does not go on without it.
        qputenv("HOME", home.path().toUtf8());
    }

    void nameIsPlatformWordAndHost()
    {
        const QString name = DeviceId::getName();
        QVERIFY(name.startsWith(DeviceId::platformWord() + u' '));
        // Longer than the word plus one space, so the host part is not empty.
        QVERIFY(name.size() > DeviceId::platformWord().size() + 1);
        QCOMPARE(DeviceId::getName(), name);
    }
};

QTEST_GUILESS_MAIN(TestDeviceId)
#include "test_device_id.moc"
