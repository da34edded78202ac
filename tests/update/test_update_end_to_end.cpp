// Self-update end to end with real processes: a package built by the package builder is installed,
// the real update helper waits for the running application to exit, swaps the folders and starts
// the new version; and the helper puts the old version back when the new one cannot start.
#include "data/installer/zyn_package_installer.h"
#include "test_paths.h"
#include "update/run_lock.h"

#include "test_env.h"
#include "update_test_support.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <memory>

using zyn::ZynPackageInstaller;
using namespace testpkg;

namespace {

const QRegularExpression kLogLine(QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\] (.*)$)"));

// The texts of the log lines, in order, after checking each line's time stamp.
QStringList logTexts(const QString &logPath)
{
    QStringList texts;
    for (const QString &line : logLines(logPath)) {
        const auto m = kLogLine.match(line);
        if (!m.hasMatch())
            return {QStringLiteral("badly formed line: ") + line};
        texts << m.captured(2);
    }
    return texts;
}

bool copyExecutable(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).path());
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from));
}

} // namespace

class TestUpdateEndToEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempHome> m_home;
    QString m_base, m_staging, m_runtime, m_marker, m_log;

    QJsonObject lastStart() const
    {
        const QList<QByteArray> lines = readFile(m_marker).split('\n');
        return lines.size() >= 2 ? QJsonDocument::fromJson(lines.at(lines.size() - 2)).object() : QJsonObject();
    }

    // An installed version: the stand-in as zyn.exe, with a file that only the old version has.
    void installOldVersion()
    {
        QVERIFY(copyExecutable(zyn::test::standinBinary(), QDir(m_runtime).filePath(QStringLiteral("zyn.exe"))));
        QVERIFY(writeFile(QDir(m_runtime).filePath(QStringLiteral("old.txt")), "old version"));
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        const QString local = m_home->filePath(QStringLiteral("AppData/Local"));
        qputenv("LOCALAPPDATA", local.toUtf8());
        m_base = QDir(local).filePath(QStringLiteral("ZYN"));
        m_staging = QDir(m_base).filePath(QStringLiteral("runtime_staging"));
        m_runtime = QDir(m_base).filePath(QStringLiteral("runtime"));
        m_log = QDir(m_base).filePath(QStringLiteral("update.log"));
        m_marker = m_home->filePath(QStringLiteral("started.jsonl"));
        qputenv("ZYN_STANDIN_MARKER", m_marker.toUtf8());
        // Started versions run like the application: they hold the run lock for a while.
        qputenv("ZYN_STANDIN_LOCK_BASE", m_base.toUtf8());
        qputenv("ZYN_STANDIN_RUN_MS", "4000");
    }

    void cleanup()
    {
        // Whatever version a test started has ended before its folders go.
        if (QFileInfo::exists(m_base))
            static_cast<void>(zyn::update::RunLock::acquire(
                m_base, zyn::update::RunLock::Mode::Exclusive, std::chrono::milliseconds(10000)));
        m_home.reset();
    }

    // Builds the new version's package with the package builder (the stand-in as zyn.exe, the real
    // helper, a data file and `extra` files) and installs it while a running application holds the
    // run lock. Returns the running application, to be told to quit.
    std::unique_ptr<QProcess> buildAndInstall(const QMap<QString, QByteArray> &extra = {})
    {
        const QString tool = zyn::test::makePackageBinary();
        const QString secretKey = m_home->filePath(QStringLiteral("publisher.key"));
        QByteArray publicKey;
        if (runTool(tool, {QStringLiteral("keygen"), QStringLiteral("--secret-key"), secretKey}, &publicKey) != 0)
            return nullptr;

        const QString input = m_home->filePath(QStringLiteral("release"));
        if (!copyExecutable(zyn::test::standinBinary(), QDir(input).filePath(QStringLiteral("zyn.exe")))
            || !copyExecutable(zyn::test::helperBinary(), QDir(input).filePath(QStringLiteral("ZYNApplyUpdate.exe")))
            || !writeFile(QDir(input).filePath(QStringLiteral("data/new.txt")), "new version"))
            return nullptr;
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            if (!writeFile(QDir(input).filePath(it.key()), it.value()))
                return nullptr;
        const QString prefix = m_home->filePath(QStringLiteral("stub.bin"));
        if (!writeFile(prefix, QByteArray(4096, 'M')))
            return nullptr;
        const QString package = m_home->filePath(QStringLiteral("ZYN_2.5.2.exe"));
        QByteArray toolOutput;
        if (runTool(tool,
                {QStringLiteral("build"), QStringLiteral("--input"), input, QStringLiteral("--output"), package,
                    QStringLiteral("--stamp"), QStringLiteral("2.5.2 (20502)"), QStringLiteral("--sign-key"), secretKey,
                    QStringLiteral("--version-code"), QStringLiteral("20502"), QStringLiteral("--prefix"), prefix},
                &toolOutput)
            != 0) {
            qWarning().noquote() << toolOutput;
            return nullptr;
        }

        installOldVersion();
        // The running application: holds the run lock until told to quit.
        auto app = std::make_unique<QProcess>();
        app->start(zyn::test::standinBinary(), {QStringLiteral("--hold-lock"), m_base});
        if (!app->waitForStarted() || !QTest::qWaitFor([&] { return app->canReadLine(); }, 10000)
            || app->readLine() != QByteArray("locked\n"))
            return nullptr;

        ZynPackageInstaller installer(QString::fromLatin1(publicKey.trimmed()), 20501);
        QList<double> progress;
        const QString failure = install(installer, package, &progress);
        if (!failure.isEmpty() || progress.isEmpty() || progress.last() != 1.0) {
            qWarning().noquote() << "install failed:" << failure;
            return nullptr;
        }
        return app;
    }

    void installsAndHandsOverToTheHelper()
    {
        const auto running = buildAndInstall();
        QVERIFY(running);
        QProcess &app = *running;

        // While the application runs, the helper waits and the installation stays as it was.
        QTRY_VERIFY_WITH_TIMEOUT(
            logTexts(m_log).contains(QStringLiteral("waiting for the application to exit")), 10000);
        QTest::qWait(300);
        QVERIFY(!logTexts(m_log).contains(QStringLiteral("application exited")));
        QVERIFY(QFile::exists(QDir(m_runtime).filePath(QStringLiteral("old.txt"))));
        QVERIFY(!QFile::exists(m_marker));

        app.write("quit\n");
        QVERIFY(app.waitForFinished(10000));

        QTRY_VERIFY_WITH_TIMEOUT(logTexts(m_log).contains(QStringLiteral("update finished")), 20000);
        // The helper is done once the new version has started; the stand-in writes its record soon after.
        QTRY_VERIFY_WITH_TIMEOUT(!lastStart().isEmpty(), 10000);
        const QJsonObject started = lastStart();
        QCOMPARE(started.value(QStringLiteral("exe")).toString(), QDir(m_runtime).filePath(QStringLiteral("zyn.exe")));
        QCOMPARE(started.value(QStringLiteral("cwd")).toString(), m_runtime);
        // The new build reports its version, and it is the one running.
        QCOMPARE(started.value(QStringLiteral("stamp")).toString(), QStringLiteral("2.5.2 (20502)"));
        QVERIFY(!zyn::update::RunLock::acquire(
            m_base, zyn::update::RunLock::Mode::Exclusive, std::chrono::milliseconds(0)));
        QCOMPARE(readFile(QDir(m_runtime).filePath(QStringLiteral("data/new.txt"))), QByteArray("new version"));
        QCOMPARE(readFile(QDir(m_runtime).filePath(QStringLiteral(".zyn_pkg_stamp"))), QByteArray("2.5.2 (20502)"));
        QVERIFY(!QFile::exists(QDir(m_runtime).filePath(QStringLiteral("old.txt"))));
        QVERIFY(!QFileInfo::exists(m_staging));
        QVERIFY(!QFileInfo::exists(m_runtime + QStringLiteral("_previous")));

        const QString pid = QString::number(started.value(QStringLiteral("pid")).toInteger());
        const QStringList expected {
            QStringLiteral("installAndRelaunch begin"),
            QStringLiteral("launching helper=") + QDir(m_base).filePath(QStringLiteral("ZYNApplyUpdate.exe")),
            QStringLiteral("cmd start issued pid="),
            QStringLiteral("helper begin staging=%1 runtime=%2").arg(m_staging, m_runtime),
            QStringLiteral("stamp=2.5.2 (20502)"),
            QStringLiteral("waiting for the application to exit"),
            QStringLiteral("application exited"),
            QStringLiteral("moved %1 to %1_previous").arg(m_runtime),
            QStringLiteral("moved %1 to %2").arg(m_staging, m_runtime),
            QStringLiteral("started the new zyn.exe pid=") + pid,
            QStringLiteral("the new zyn.exe is running"),
            QStringLiteral("removed %1_previous").arg(m_runtime),
            QStringLiteral("update finished"),
        };
        QStringList texts = logTexts(m_log);
        QCOMPARE(texts.size(), expected.size());
        // The installer notes the helper's start once it is running, and the helper starts writing at
        // once: two processes, so that one line may land among the helper's first ones. It must still
        // come before the application has gone; the rest keeps its order.
        const auto startedAt = std::find_if(texts.cbegin(), texts.cend(),
            [](const QString &t) { return t.startsWith(QStringLiteral("cmd start issued pid=")); });
        const auto exitedAt = std::find_if(texts.cbegin(), texts.cend(),
            [](const QString &t) { return t.startsWith(QStringLiteral("application exited")); });
        QVERIFY(startedAt != texts.cend());
        QVERIFY(startedAt < exitedAt);
        const qsizetype startedIndex = startedAt - texts.cbegin();
        const QString startedLine = texts.takeAt(startedIndex);
        texts.insert(2, startedLine);
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(texts.at(i).startsWith(expected.at(i)),
                qPrintable(texts.at(i) + QStringLiteral(" / ") + expected.at(i)));
    }

    void rollsBackWhenTheNewVersionExitsAtOnce()
    {
        const auto running = buildAndInstall({{QStringLiteral("exit-at-once"), "the new version dies at start"}});
        QVERIFY(running);
        running->write("quit\n");
        QVERIFY(running->waitForFinished(10000));

        QTRY_VERIFY_WITH_TIMEOUT(
            logTexts(m_log).contains(QStringLiteral("rolled back to the previous version")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            logTexts(m_log).last().startsWith(QStringLiteral("started the previous zyn.exe pid=")), 10000);
        const QStringList texts = logTexts(m_log);
        QVERIFY2(texts.contains(QStringLiteral("the new zyn.exe exited before it started running")),
            qPrintable(texts.join(u'\n')));
        QVERIFY(!texts.contains(QStringLiteral("update finished")));
        // The old version is back in place and runs; the new one is kept for another try.
        QCOMPARE(readFile(QDir(m_runtime).filePath(QStringLiteral("old.txt"))), QByteArray("old version"));
        QCOMPARE(readFile(QDir(m_staging).filePath(QStringLiteral("data/new.txt"))), QByteArray("new version"));
        QVERIFY(!QFileInfo::exists(m_runtime + QStringLiteral("_previous")));
        QTRY_VERIFY_WITH_TIMEOUT(
            lastStart().value(QStringLiteral("exe")).toString() == QDir(m_runtime).filePath(QStringLiteral("zyn.exe"))
                && lastStart().value(QStringLiteral("stamp")).toString().isEmpty(),
            10000);
    }

    void helperRefusesAStagingChangedAfterTheInstallerChecked()
    {
        const auto running = buildAndInstall();
        QVERIFY(running);
        // Changed while the helper waits for the application to exit.
        QVERIFY(writeFile(QDir(m_staging).filePath(QStringLiteral("data/new.txt")), "NEW VERSION"));
        running->write("quit\n");
        QVERIFY(running->waitForFinished(10000));

        QTRY_VERIFY_WITH_TIMEOUT(
            logTexts(m_log).last().startsWith(QStringLiteral("started the previous zyn.exe pid=")), 20000);
        const QStringList texts = logTexts(m_log);
        QVERIFY2(texts.contains(QStringLiteral("helper: the unpacked update does not match its signed manifest "
                                               "(content differs: data/new.txt); nothing changed")),
            qPrintable(texts.join(u'\n')));
        QCOMPARE(readFile(QDir(m_runtime).filePath(QStringLiteral("old.txt"))), QByteArray("old version"));
        QVERIFY(!QFileInfo::exists(QDir(m_runtime).filePath(QStringLiteral("data/new.txt"))));
    }

    void helperKeepsTheOldVersionWhenTheNewOneCannotStart()
    {
        installOldVersion();
        // A "zyn.exe" the system cannot execute.
        const QString broken = QDir(m_staging).filePath(QStringLiteral("zyn.exe"));
        QVERIFY(writeFile(broken, "not a program"));
        QVERIFY(QFile::setPermissions(broken, QFile::permissions(broken) | QFileDevice::ExeOwner));
        QVERIFY(writeFile(QDir(m_staging).filePath(QStringLiteral(".zyn_pkg_stamp")), "2.5.2"));
        // Signed as the publisher's: the helper's own check lets it through.
        const zyn::update::KeyPair key = zyn::update::generateKeyPair();
        const QByteArray manifest = manifestOf({{"zyn.exe", "not a program"}}, 20502, QStringLiteral("2.5.2")).encode();
        QVERIFY(writeFile(QDir(m_staging).filePath(QStringLiteral(".zyn_manifest")), manifest));
        QVERIFY(writeFile(QDir(m_staging).filePath(QStringLiteral(".zyn_manifest.sig")),
            zyn::update::signBytes(manifest, key.secretKey)));

        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZYN_UPDATE_PUBLISHER_KEY"), QString::fromLatin1(key.publicKey.toHex()));
        helper.setProcessEnvironment(environment);
        helper.setWorkingDirectory(m_base);
        helper.start(zyn::test::helperBinary(), {m_staging, m_runtime});
        QVERIFY(helper.waitForFinished(20000));
        QCOMPARE(helper.exitCode(), 1);

        QCOMPARE(readFile(QDir(m_runtime).filePath(QStringLiteral("old.txt"))), QByteArray("old version"));
        QCOMPARE(readFile(broken), QByteArray("not a program")); // the new version is kept for another try
        QVERIFY(!QFileInfo::exists(m_runtime + QStringLiteral("_previous")));
        const QStringList texts = logTexts(m_log);
        QVERIFY2(texts.contains(QStringLiteral("rolled back to the previous version")), qPrintable(texts.join(u'\n')));
        QVERIFY(texts.last().startsWith(QStringLiteral("started the previous zyn.exe pid=")));
        QTRY_VERIFY_WITH_TIMEOUT(
            lastStart().value(QStringLiteral("exe")).toString() == QDir(m_runtime).filePath(QStringLiteral("zyn.exe")),
            10000);
    }
};

QTEST_GUILESS_MAIN(TestUpdateEndToEnd)
#include "test_update_end_to_end.moc"
