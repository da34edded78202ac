// The hand-over to the update helper: which helper is started, with what, and the publisher's
// signatures that must be in place before anything is started.
#include "data/installer/zyn_package_installer.h"
#include "test_paths.h"
#include "update/package_signature.h"

#include "test_env.h"
#include "update_test_support.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using zyn::ZynPackageInstaller;
using namespace testpkg;

namespace {

// One signing identity in the three forms the tests need: the package builder takes the secret key
// by file path, sign() takes its parsed bytes, and the installer takes the public half as hex.
// makeKey fills them from one keygen run, so a signature made either way checks against the same
// publicHex.
struct Key
{
    QString secretFile;
    QString publicHex;
    // 64 raw bytes after a successful parse, empty when the key file could not be parsed.
    QByteArray secret;
};

// Covers the file's content at the time of the call, so the file must be in its final state first.
// A failure comes back as a null array, which the callers write to the signature file like any
// other result.
QByteArray sign(const QString &file, const Key &key)
{
    return zyn::update::signFile(file, key.secret).value_or(QByteArray());
}

} // namespace

// Rows build a package with the external tool, lay out a ZYN folder under a temporary LOCALAPPDATA
// and run the installer on it. A started helper writes one JSON line about itself to m_marker, so
// a start is proved by that file's content and a refusal by its absence. The keys are made once
// for the whole run; the home folder and the paths are new for every row, so rows cannot see each
// other's files.
class TestUpdateHandover : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, because each signed build reads a secret key file from it
    // again.
    QTemporaryDir m_keyDir;
    Key m_publisher;
    // A well-formed key that the installer is not told about: its signatures are refused for the
    // mismatch, not for their form.
    Key m_other;
    std::unique_ptr<TempHome> m_home;
    // Set by init() for each row. Staging and runtime lie inside the base folder; the package
    // input and the marker lie outside it, so the installer's own folders hold nothing of the
    // test's bookkeeping.
    QString m_base, m_staging, m_runtime, m_marker, m_input;

    // Takes the public key from what keygen prints and the secret from the file it writes. A
    // failed step does not stop here, it leaves its field empty; initTestCase looks at the
    // resulting sizes.
    Key makeKey(const QString &name)
    {
        Key key;
        key.secretFile = m_keyDir.filePath(name);
        QByteArray out;
        if (runTool(zyn::test::makePackageBinary(),
                {QStringLiteral("keygen"), QStringLiteral("--secret-key"), key.secretFile}, &out)
            == 0)
            key.publicHex = QString::fromLatin1(out.trimmed());
        key.secret = zyn::update::parseSecretKey(readFile(key.secretFile)).value_or(QByteArray());
        return key;
    }

    // The folder the package is built from: zyn.exe, and the helper (the stand-in) when asked.
    void makeInput(bool withHelper)
    {
        // Plain text is enough: the file is packed and, in the mixed and wrong-file rows, signed,
        // and both only need its bytes.
        writeFile(QDir(m_input).filePath(QStringLiteral("zyn.exe")), "the new application");
        writeFile(QDir(m_input).filePath(QStringLiteral("data/notes.txt")), "notes");
        if (withHelper)
            QVERIFY(
                QFile::copy(zyn::test::standinBinary(), QDir(m_input).filePath(QStringLiteral("ZYNApplyUpdate.exe"))));
    }

    // Returns the package path, or the tool's output when the build fails. Callers check that the
    // result is a file, so on failure the tool's own words become the printed reason. A null
    // signer builds a package without a signature.
    QString buildPackage(const Key *signer)
    {
        const QString out = m_home->filePath(QStringLiteral("update.pkg"));
        QStringList args {QStringLiteral("build"), QStringLiteral("--input"), m_input, QStringLiteral("--output"), out,
            QStringLiteral("--stamp"), QStringLiteral("2.5.2")};
        if (signer)
            args << QStringLiteral("--sign-key") << signer->secretFile << QStringLiteral("--version-code")
                 << QStringLiteral("20502");
        QByteArray output;
        const int rc = runTool(zyn::test::makePackageBinary(), args, &output);
        return rc == 0 ? out : QString::fromUtf8(output);
    }

    // A helper (the stand-in) placed in `dir` with the given signature file content (none when null).
    void placeHelper(const QString &dir, const QByteArray &signature)
    {
        const QString helper = QDir(dir).filePath(QStringLiteral("ZYNApplyUpdate.exe"));
        // The folder has to exist first, since QFile::copy does not create it. The copy also
        // refuses to overwrite, so a folder can be given a helper once per row.
        QDir().mkpath(dir);
        QVERIFY(QFile::copy(zyn::test::standinBinary(), helper));
        // Null means no signature file at all; an empty but non-null array would still write one.
        if (!signature.isNull())
            QVERIFY(writeFile(helper + QStringLiteral(".sig"), signature));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_keyDir.isValid());
        m_publisher = makeKey(QStringLiteral("publisher.key"));
        m_other = makeKey(QStringLiteral("other.key"));
        // Checks one half of each key: the printed public key as 64 hex digits, and the secret as
        // 64 bytes parsed back from its file.
        QCOMPARE(m_publisher.publicHex.size(), 64);
        QCOMPARE(m_other.secret.size(), 64);
    }

    void keygenWritesAnOwnerOnlySecretKeyAndNeverOverwritesOne()
    {
        const QFileInfo secret(m_publisher.secretFile);
        // Qt reports the current user's rights as User bits beside the Owner bits, so those are
        // masked off. What is left must be exactly read and write for the owner; a single group,
        // other or execute bit fails the comparison.
        QCOMPARE(secret.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray before = readFile(m_publisher.secretFile);
        // A second keygen on the same path must fail and leave the bytes alone. The later tests
        // still sign with this file.
        QByteArray output;
        QVERIFY(runTool(zyn::test::makePackageBinary(),
                    {QStringLiteral("keygen"), QStringLiteral("--secret-key"), m_publisher.secretFile}, &output)
            != 0);
        QCOMPARE(readFile(m_publisher.secretFile), before);
    }

    // Runs before every row. LOCALAPPDATA has to point into the new home before an installer is
    // made, because the installation folders are expected below it.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        const QString local = m_home->filePath(QStringLiteral("AppData/Local"));
        qputenv("LOCALAPPDATA", local.toUtf8());
        m_base = QDir(local).filePath(QStringLiteral("ZYN"));
        m_staging = QDir(m_base).filePath(QStringLiteral("runtime_staging"));
        m_runtime = QDir(m_base).filePath(QStringLiteral("runtime"));
        m_input = m_home->filePath(QStringLiteral("input"));
        m_marker = m_home->filePath(QStringLiteral("started.jsonl"));
        // Child processes inherit the environment, which is how the started helper learns where to
        // write its line.
        qputenv("ZYN_STANDIN_MARKER", m_marker.toUtf8());
    }

    void cleanup() { m_home.reset(); }

    // One row for each place a helper may come from. In each row that place alone holds one, so a
    // pass shows that it is enough by itself.
    void startsTheSignedHelperWithBothFolders_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("helper in the package") << QStringLiteral("staging");
        QTest::newRow("helper of the installed version") << QStringLiteral("runtime");
        QTest::newRow("helper already in the base folder") << QStringLiteral("base");
    }

    void startsTheSignedHelperWithBothFolders()
    {
        QFETCH(QString, from);
        makeInput(from == u"staging");
        const QString package = buildPackage(&m_publisher);
        QVERIFY2(QFileInfo(package).isFile(), qPrintable(package));
        // The package is unpacked into staging, so a packed helper and its signature are compared
        // with the copies there.
        QString source = m_staging;
        if (from == u"runtime" || from == u"base") {
            source = from == u"runtime" ? m_runtime : m_base;
            // The helper is placed bare first, because the signature is made over the placed file
            // and written next to it afterwards.
            placeHelper(source, QByteArray());
            const QString helper = QDir(source).filePath(QStringLiteral("ZYNApplyUpdate.exe"));
            QVERIFY(writeFile(helper + QStringLiteral(".sig"), sign(helper, m_publisher)));
        }

        ZynPackageInstaller installer(m_publisher.publicHex);
        // install() gives back the error text; an empty one means success.
        QCOMPARE(install(installer, package), QString());

        const QString helper = QDir(m_base).filePath(QStringLiteral("ZYNApplyUpdate.exe"));
        // Wherever it came from, the helper ends up in the base folder together with its
        // signature. In the base row source and target are the same files, so the comparison shows
        // that they were left intact.
        QCOMPARE(readFile(helper), readFile(zyn::test::standinBinary()));
        QCOMPARE(readFile(helper + QStringLiteral(".sig")),
            readFile(QDir(source).filePath(QStringLiteral("ZYNApplyUpdate.exe.sig"))));

        // The helper is a separate process and may write after install() has returned. Waiting for
        // the newline keeps the JSON parser away from a half-written line.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(m_marker).endsWith('\n'), 10000);
        const QJsonObject started = QJsonDocument::fromJson(readFile(m_marker)).object();
        QCOMPARE(started.value(QStringLiteral("exe")).toString(), helper);
        QCOMPARE(started.value(QStringLiteral("cwd")).toString(), m_base);
        // The order is part of the contract: the staging folder comes first, then the runtime
        // folder.
        QCOMPARE(started.value(QStringLiteral("args")).toArray(), QJsonArray({m_staging, m_runtime}));

        const QStringList log = logLines(QDir(m_base).filePath(QStringLiteral("update.log")));
        // The exact count rules out further log entries. The third line must carry the pid that
        // the helper reports about itself, which ties the log to the process that really ran.
        QCOMPARE(log.size(), 3);
        QVERIFY(log.at(0).endsWith(QStringLiteral("] installAndRelaunch begin")));
        QVERIFY(log.at(1).endsWith(QStringLiteral("] launching helper=") + helper));
        QVERIFY(log.at(2).endsWith(QStringLiteral("] cmd start issued pid=")
            + QString::number(started.value(QStringLiteral("pid")).toInteger())));
        QCOMPARE(readFile(QDir(m_staging).filePath(QStringLiteral(".zyn_pkg_stamp"))), QByteArray("2.5.2"));
    }

    // The expected message shows which check stopped the installer: package rows expect a text
    // about the package, helper rows one that names the helper file, and the last row one about
    // the key.
    void startsNothingWithoutValidSignatures_data()
    {
        QTest::addColumn<QString>("packageSigner"); // publisher, other, none, or mixed (helper by other)
        QTest::addColumn<bool>("helperInPackage");
        QTest::addColumn<QString>("runtimeHelper"); // absent, unsigned, other, wrong-file, truncated
        QTest::addColumn<QString>("installerKey"); // publisher or broken
        QTest::addColumn<QString>("message");

        const QString unsigned_ = QStringLiteral("Файл обновления не подписан: ");
        const QString wrong = QStringLiteral("Неверная подпись файла обновления: ");
        // Row values must have exactly the column's type, so the literals are turned into QString
        // before they are streamed.
        const auto s = [](const char *text) { return QString::fromUtf8(text); };
        const QString p = s("publisher");
        // The package is vouched for by its signed manifest as a whole.
        const QString unsignedPackage = QStringLiteral("Пакет обновления не подписан");
        const QString wrongPackage = QStringLiteral("Неверная подпись пакета обновления");
        QTest::newRow("unsigned package") << s("none") << true << s("absent") << p << unsignedPackage;
        QTest::newRow("package signed by another key") << s("other") << true << s("absent") << p << wrongPackage;
        // Both executables carry a signature file here, yet the manifest has none, so the refusal
        // is the one for an unsigned package.
        QTest::newRow("helper in the package signed by another key")
            << s("mixed") << true << s("absent") << p << unsignedPackage;
        QTest::newRow("unsigned helper of the installed version")
            << p << false << s("unsigned") << p << QString(unsigned_ + "ZYNApplyUpdate.exe");
        QTest::newRow("helper signed by another key")
            << p << false << s("other") << p << QString(wrong + "ZYNApplyUpdate.exe");
        QTest::newRow("helper carrying the signature of another file")
            << p << false << s("wrong-file") << p << QString(wrong + "ZYNApplyUpdate.exe");
        QTest::newRow("truncated helper signature")
            << p << false << s("truncated") << p << QString(wrong + "ZYNApplyUpdate.exe");
        QTest::newRow("no helper anywhere")
            << p << false << s("absent") << p
            << QStringLiteral("ZYNApplyUpdate.exe не найден в пакете обновления. Залейте свежий ZYN_*.exe на сервер.");
        // The package itself is properly signed, which leaves the malformed key as the cause of
        // the refusal.
        QTest::newRow("no publisher key in the build")
            << p << true << s("absent") << s("broken") << QStringLiteral("Ключ издателя обновлений задан неверно");
    }

    void startsNothingWithoutValidSignatures()
    {
        QFETCH(QString, packageSigner);
        QFETCH(bool, helperInPackage);
        QFETCH(QString, runtimeHelper);
        QFETCH(QString, installerKey);
        QFETCH(QString, message);

        makeInput(helperInPackage);
        if (packageSigner == u"mixed") {
            // Signature files that come with the folder are packed as they are.
            const QDir input(m_input);
            // These files must exist before buildPackage runs, since the builder packs the folder
            // as it finds it.
            writeFile(input.filePath(QStringLiteral("zyn.exe.sig")),
                sign(input.filePath(QStringLiteral("zyn.exe")), m_publisher));
            writeFile(input.filePath(QStringLiteral("ZYNApplyUpdate.exe.sig")),
                sign(input.filePath(QStringLiteral("ZYNApplyUpdate.exe")), m_other));
        }
        // Both "none" and "mixed" end in a null signer, so the builder gets no signing key for
        // either.
        const Key *signer = packageSigner == u"publisher" ? &m_publisher
            : packageSigner == u"other"                   ? &m_other
                                                          : nullptr;
        const QString package = buildPackage(signer);
        QVERIFY2(QFileInfo(package).isFile(), qPrintable(package));

        if (runtimeHelper != u"absent") {
            placeHelper(m_runtime, QByteArray());
            const QString helper = QDir(m_runtime).filePath(QStringLiteral("ZYNApplyUpdate.exe"));
            // Stays null in the unsigned row, where no signature file is written. The truncated
            // row keeps just the first 63 bytes of a valid signature.
            QByteArray signature;
            if (runtimeHelper == u"other")
                signature = sign(helper, m_other);
            else if (runtimeHelper == u"wrong-file")
                signature = sign(QDir(m_input).filePath(QStringLiteral("zyn.exe")), m_publisher);
            else if (runtimeHelper == u"truncated")
                signature = sign(helper, m_publisher).left(63);
            if (runtimeHelper != u"unsigned")
                QVERIFY(writeFile(helper + QStringLiteral(".sig"), signature));
        }
        // A helper already in the base folder must survive a refused one.
        const QString baseHelper = QDir(m_base).filePath(QStringLiteral("ZYNApplyUpdate.exe"));
        // False only for the row without a helper anywhere: a file in the base folder would count
        // as a helper and change the expected message.
        const bool keepBaseHelper = helperInPackage || runtimeHelper != u"absent";
        if (keepBaseHelper)
            QVERIFY(writeFile(baseHelper, "the helper that was there"));

        ZynPackageInstaller installer(
            installerKey == u"publisher" ? m_publisher.publicHex : QStringLiteral("not a key"));
        QCOMPARE(install(installer, package), message);

        const QStringList log = logLines(QDir(m_base).filePath(QStringLiteral("update.log")));
        // The last log line must hold the same text that install() returned, so the user and the
        // log are told the same reason.
        QVERIFY(log.last().endsWith(QStringLiteral("] installAndRelaunch error: ") + message));
        for (const QString &line : log)
            QVERIFY2(!line.contains(QStringLiteral("launching helper=")), qPrintable(line));
        if (keepBaseHelper)
            QCOMPARE(readFile(baseHelper), QByteArray("the helper that was there"));
        // Gives a wrongly started helper time to write its marker before its absence is taken as
        // proof.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(m_marker));
    }
};

// No window is needed, so a QCoreApplication does. The moc include below is required because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestUpdateHandover)
#include "test_update_handover.moc"
