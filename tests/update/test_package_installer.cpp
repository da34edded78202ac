// The installer's checks of the package, its unpacking and the update log, with real files.
#include "data/app_paths.h"
#include "data/installer/zyn_package_installer.h"
#include "update/package_signature.h"
#include "update/update_log.h"

#include "test_env.h"
#include "update_test_support.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using zyn::ZynPackageInstaller;
using namespace testpkg;

namespace {

// The publisher of these tests' packages, and someone else.
const zyn::update::KeyPair kPublisher = zyn::update::generateKeyPair();
// A valid pair whose public half the installer is never given, so its signatures are well formed
// and still have to be refused.
const zyn::update::KeyPair kOther = zyn::update::generateKeyPair();
// Built from kPublisher, so it must stay below it: objects in one source file are initialised in
// the order of their definition.
const QString kKey = QString::fromLatin1(kPublisher.publicKey.toHex());

// Builds the 20 bytes that end a package: the stamp's length N in 4 bytes, the ZIP's offset Z in
// 8, and the 8-byte marker. The values are not checked, so tests can pass negative or oversized
// ones.
QByteArray trailer(qint32 n, qint64 z, const QByteArray &marker = "ZYNPKG1\n")
{
    QByteArray out;
    put32(out, quint32(n));
    put64(out, z);
    return out + marker;
}

// zyn.exe and `extra`, signed by the publisher (hostile names included): the installer's own checks
// of the entries come only after the signature.
QByteArray zipWith(const QList<RawEntry> &extra)
{
    // zyn.exe is there so that a refusal comes from `extra` and not from a package without its
    // main program.
    QList<RawEntry> entries {{"zyn.exe", "app"}};
    entries += extra;
    return signedZip(entries, kPublisher.secretKey);
}

// The same seed gives the same bytes in every run, so a failing package can be built again.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    // The bytes start out uninitialised; the loop below writes each of them before they are
    // returned.
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char &c : out)
        c = char(gen.generate() & 0xFF);
    return out;
}

// Records what is created, written or moved into one folder, from the kernel's own account: every
// change is queued as it happens, so reading the queue afterwards misses none.
class FolderChanges
{
public:
    // IN_NONBLOCK is what lets names() end: once the queue is empty, read() fails at once instead
    // of waiting for the next change.
    explicit FolderChanges(const QString &dir)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // The watch covers the folder's direct entries only. A file made in a new subfolder goes
        // unseen, but the creation of that subfolder is itself recorded.
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, QFile::encodeName(dir).constData(),
                IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE);
    }
    ~FolderChanges()
    {
        // Closing the descriptor also removes the watch and drops whatever is still queued.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would share the descriptor, and both destructors would close it.
    FolderChanges(const FolderChanges &) = delete;
    FolderChanges &operator=(const FolderChanges &) = delete;

    // Check this before trusting names(): without a working watch the list is empty as well, which
    // would look like "nothing was touched".
    [[nodiscard]] bool watching() const { return m_fd >= 0 && m_watch >= 0; }
    // The names touched so far, in order.
    QStringList names() const
    {
        // Reading takes the events off the queue, so although the method is const, a second call
        // returns only what happened since the first.
        QStringList out;
        // The buffer is read through inotify_event pointers below, so it needs that type's
        // alignment.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return out;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // len is 0 when the event concerns the watched folder itself. Otherwise the name
                // is padded with NUL bytes, and fromUtf8() stops at the first.
                out << (event->len > 0 ? QString::fromUtf8(event->name) : QStringLiteral("(the folder)"));
                // Records vary in length, and len counts the padding. For "zyn.exe" the 8 bytes
                // with the NUL are padded to 16, so the next record starts 16 + 16 = 32 bytes
                // further on.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
    int m_watch = -1;
};

// The fraction has three digits or six, never another number, as formatLogTime() writes it; after
// the bracket come one space and some text. "[2024-01-02T03:04:05.123456] first" matches.
const QRegularExpression kLogLine(QStringLiteral(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?\] \S.*$)"));

} // namespace

// Every test, and every row of a table, runs between init() and cleanup() with a home folder of
// its own. Most build a package in memory, store it with writePackage(), run the installer on it,
// and compare the returned message, the log and the files left on disk.
class TestPackageInstaller : public QObject
{
    Q_OBJECT

private:
    // Null outside a test. The two paths below point into this home and mean nothing once it is
    // reset.
    std::unique_ptr<TempHome> m_home;
    QString m_base;
    QString m_staging;

    // Puts the package at the top of the home, outside the installer's base folder. The file
    // checks below allow "pkg.bin" by that name, so the two belong together.
    QString writePackage(const QByteArray &bytes)
    {
        const QString path = m_home->filePath(QStringLiteral("pkg.bin"));
        writeFile(path, bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("zyn")); }

    void init()
    {
        m_home = std::make_unique<TempHome>();
        const QString local = m_home->filePath(QStringLiteral("AppData/Local"));
        // Set anew for each test, which also undoes the qunsetenv() in
        // withoutLocalAppDataTheRootFolderIsTheBase().
        qputenv("LOCALAPPDATA", local.toUtf8());
        m_base = QDir(local).filePath(QStringLiteral("ZYN"));
        m_staging = QDir(m_base).filePath(QStringLiteral("runtime_staging"));
    }

    // The old home goes before the next is made. Left to the assignment in init(), the new
    // TempHome would be built while the old one still existed.
    void cleanup() { m_home.reset(); }

    // The rows follow the package from its end inwards: length, marker, stamp, offsets, then the
    // archive and its entries. Each breaks one thing and expects the message of that check, so the
    // order of the installer's checks matters too.
    void refusesBadPackages_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stagingEmpty"); // refused before a single file is written

        const QString broken = QStringLiteral("Пакет обновления повреждён (%1)");
        // Small, for the trailers that point around in it.
        const QByteArray zip = rawZip({{"zyn.exe", "app"}});
        const QString unsafe = QStringLiteral("Небезопасный путь в пакете: ");
        const QString duplicate = QStringLiteral("Повторяющееся имя в пакете: ");

        QTest::newRow("0 bytes") << QByteArray() << broken.arg(QStringLiteral("слишком короткий")) << true;
        // 12 zero bytes and the 8-byte marker make a bare trailer of 20 bytes; with no room for a
        // stamp it is too short.
        QTest::newRow("20 bytes") << QByteArray(12, '\0') + "ZYNPKG1\n"
                                  << broken.arg(QStringLiteral("слишком короткий")) << true;
        // The shortest length that is accepted, 1 + 20 bytes. The stamp starts at 0 and so does
        // the ZIP, which leaves the ZIP empty.
        QTest::newRow("21 bytes, N=1, Z=0") << "s" + trailer(1, 0) << broken.arg(QStringLiteral("пустой zip")) << true;
        QTest::newRow("wrong marker") << zip + "s" + trailer(1, 0, "ZYNPKG2\n")
                                      << broken.arg(QStringLiteral("нет маркера ZYNPKG1")) << true;
        QTest::newRow("N=0") << zip + trailer(0, 0) << broken.arg(QStringLiteral("stamp")) << true;
        // One byte over the limit; unpacksFilesWithTheirPlaceAndExecutableBits() uses a stamp of
        // exactly 512.
        QTest::newRow("N=513") << zip + QByteArray(513, 'v') + trailer(513, 0) << broken.arg(QStringLiteral("stamp"))
                               << true;
        QTest::newRow("N=-1") << zip + "s" + trailer(-1, 0) << broken.arg(QStringLiteral("stamp")) << true;
        QTest::newRow("stamp not UTF-8") << zip + "\xff\xfe" + trailer(2, 0) << broken.arg(QStringLiteral("stamp"))
                                         << true;
        // 3 + 1 + 20 = 24 bytes, so Z = 24 is the file's length: the first offset that no longer
        // lies inside the file.
        QTest::newRow("Z=L") << "abc" + QByteArray("s") + trailer(1, 24) << broken.arg(QStringLiteral("zip offset"))
                             << true;
        QTest::newRow("Z past the end") << zip + "s" + trailer(1, 1 << 30) << broken.arg(QStringLiteral("zip offset"))
                                        << true;
        QTest::newRow("Z=-1") << zip + "s" + trailer(1, -1) << broken.arg(QStringLiteral("zip offset")) << true;
        // The stamp would start at L - 20 - 512, which is zip.size() - 512. This is negative only
        // while the small archive stays under 512 bytes.
        QTest::newRow("stamp longer than the file")
            << zip + trailer(512, 0) << broken.arg(QStringLiteral("stamp pos")) << true;
        // The file has 2 + 1 + 20 = 23 bytes, so the stamp starts at 23 - 20 - 1 = 2, before the
        // ZIP's claimed start at 3. Z itself lies inside the file and passes the check before.
        QTest::newRow("stamp before the ZIP")
            << "zz" + QByteArray("s") + trailer(1, 3) << broken.arg(QStringLiteral("stamp pos")) << true;
        QTest::newRow("not a ZIP") << package(randomBytes(4096, 1), "v2") << broken.arg(QStringLiteral("zip")) << true;
        // big.bin makes up nearly the whole archive, so the middle byte lies in its data, while
        // the manifest and its signature stay intact. The XOR value is not zero, so the byte does
        // change.
        QByteArray corrupt = signedZip({{"zyn.exe", "app"}, {"big.bin", randomBytes(200000, 2)}}, kPublisher.secretKey);
        corrupt[corrupt.size() / 2] = char(corrupt.at(corrupt.size() / 2) ^ 0x5A);
        QTest::newRow("corrupt in the middle") << package(corrupt, "v2") << broken.arg(QStringLiteral("zip")) << false;
        // Entries ending in a slash are folders, even "dos/" without Unix attributes, and folders
        // do not count as content.
        QTest::newRow("folders only") << package(
            signedZip({{"dir/", "", 040755}, {"dir/sub/", "", 040755}, {"dos/", "", 0}}, kPublisher.secretKey), "v2")
                                      << QStringLiteral("Пакет обновления пуст") << true;
        // The flag is false because this is noticed only after unpacking. False merely drops the
        // check for an empty staging folder.
        QTest::newRow("zyn.exe not at the top")
            << package(signedZip({{"bin/zyn.exe", "app"}}, kPublisher.secretKey), "v2")
            << QStringLiteral("После распаковки не найден zyn.exe") << false;

        // ok.txt comes before the bad name and must still not be written, so all names are checked
        // before the first file is. "a..b.txt" climbs nowhere but is refused for its two dots, and
        // "_payload.zip" is refused although it is a plain name.
        for (const char *name : {"../evil.txt", "data/../../evil.txt", "a..b.txt", "..\\..\\evil.txt", "/tmp/evil.txt",
                 "\\evil.txt", "C:evil.txt", "C:\\evil.txt", "_payload.zip"})
            QTest::addRow("unsafe %s", name) << package(zipWith({{"ok.txt", "ok"}, {name, "evil"}}), "v2")
                                             << unsafe + QString::fromUtf8(name) << true;
        // The signature comes first: an unsigned archive is refused as such, whatever it holds.
        QTest::newRow("unsigned, with an unsafe name")
            << package(rawZip({{"zyn.exe", "app"}, {"../evil.txt", "evil"}}), "v2")
            << QStringLiteral("Пакет обновления не подписан") << true;
        // 0120777 is the Unix mode of a symbolic link; the entry's data would be its target.
        QTest::newRow("symbolic link") << package(zipWith({{"link", "/etc/passwd", 0120777}}), "v2")
                                       << QStringLiteral("Недопустимый тип файла в пакете: link") << true;
        // A manifest lists each path once; the archive holds it twice.
        const auto signedOnce = [](const QList<RawEntry> &entries, const QList<RawEntry> &listed) {
            return rawZip(withManifest(entries, manifestOf(listed, 20502, QStringLiteral("v2")), kPublisher.secretKey));
        };
        // Backslashes count as separators, so both names mean a/b.txt. The message quotes the
        // second one as the archive spells it.
        QTest::newRow("same name twice") << package(
            signedOnce(
                {{"zyn.exe", "app"}, {"a/b.txt", "1"}, {"a\\b.txt", "2"}}, {{"zyn.exe", "app"}, {"a/b.txt", "1"}}),
            "v2") << duplicate + QStringLiteral("a\\b.txt")
                                         << true;
        // Names are compared without regard to case, as a Windows file system would treat them.
        QTest::newRow("names differing in case")
            << package(signedOnce({{"zyn.exe", "app"}, {"ZYN.EXE", "other"}}, {{"zyn.exe", "app"}}), "v2")
            << duplicate + QStringLiteral("ZYN.EXE") << true;
        // "lib" cannot be a file and the folder of "lib/x.so" at once; this is reported as a
        // repeated name.
        QTest::newRow("file where a folder must be") << package(zipWith({{"lib", "1"}, {"lib/x.so", "2"}}), "v2")
                                                     << duplicate + QStringLiteral("lib/x.so") << true;
    }

    void refusesBadPackages()
    {
        QFETCH(QByteArray, package);
        QFETCH(QString, message);
        QFETCH(bool, stagingEmpty);

        ZynPackageInstaller installer(kKey);
        QCOMPARE(install(installer, writePackage(package)), message);

        // The log must open with the begin line and close with the very message that was returned,
        // so the user and the log are told the same.
        const QStringList log = logLines(QDir(m_base).filePath(QStringLiteral("update.log")));
        QVERIFY(!log.isEmpty());
        QVERIFY(log.first().endsWith(QStringLiteral("] installAndRelaunch begin")));
        QVERIFY(log.last().endsWith(QStringLiteral("] installAndRelaunch error: ") + message));
        // Nothing was written anywhere but the staging folder and the log; nothing started.
        for (const QString &file : filesUnder(m_home->path())) {
            QVERIFY2(file == u"pkg.bin" || file == u"AppData/Local/ZYN/update.log"
                    || file.startsWith(QStringLiteral("AppData/Local/ZYN/runtime_staging/")),
                qPrintable(file));
        }
        QVERIFY(!QFile::exists(QDir(m_staging).filePath(QStringLiteral("_payload.zip"))));
        if (stagingEmpty)
            QCOMPARE(filesUnder(m_staging), QStringList());
    }

    void refusesWhatTheSignedManifestDoesNotCover_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stagingEmpty"); // refused before a single file is written

        // The order matters: rows below change entries by index, 2 for the library, 3 for qt.conf,
        // and 4 for the manifest that withManifest() adds after them.
        const QList<RawEntry> files {{"zyn.exe", "app"}, {"ZYNApplyUpdate.exe", "helper"},
            {"lib/libcore.so", "the library"}, {"qt.conf", "[Paths]\nPrefix=.\n"}};
        const QByteArray secret = kPublisher.secretKey;
        const auto manifest = manifestOf(files, 20502, QStringLiteral("v2"));
        const QString notListed = QStringLiteral("Файл пакета обновления не указан в подписанном списке: ");
        const QString missing = QStringLiteral("В пакете обновления нет подписанного файла: ");
        const QString differs = QStringLiteral("Файл пакета обновления не совпадает с подписанным: ");

        QTest::newRow("no manifest") << package(rawZip(files), "v2") << QStringLiteral("Пакет обновления не подписан")
                                     << true;
        // The manifest is correct and lists the files truly; without a signature entry it counts
        // for nothing.
        QList<RawEntry> unsignedManifest = files;
        unsignedManifest.append(RawEntry {".zyn_manifest", manifest.encode()});
        QTest::newRow("manifest without its signature")
            << package(rawZip(unsignedManifest), "v2") << QStringLiteral("Пакет обновления не подписан") << true;
        QTest::newRow("signed by another key") << package(signedZip(files, kOther.secretKey), "v2")
                                               << QStringLiteral("Неверная подпись пакета обновления") << true;

        QList<RawEntry> tampered = withManifest(files, manifest, secret);
        // 11 is the length of "the library". The signature was made over the old text, so changing
        // one digit is enough to break it.
        tampered[4].data.replace("\"size\": 11", "\"size\": 12");
        QTest::newRow("tampered manifest")
            << package(rawZip(tampered), "v2") << QStringLiteral("Неверная подпись пакета обновления") << true;
        // The signature is genuine, so the package passes that check and has to be refused by the
        // parser.
        QList<RawEntry> garbage = files;
        garbage.append(RawEntry {".zyn_manifest", "not a manifest"});
        garbage.append(RawEntry {".zyn_manifest.sig", zyn::update::signBytes("not a manifest", secret)});
        QTest::newRow("signed text that is no manifest")
            << package(rawZip(garbage), "v2") << QStringLiteral("Пакет обновления повреждён (manifest)") << true;
        // A size past every 64-bit count used to be converted before it was checked (found by fuzzing).
        QByteArray hugeText = manifest.encode();
        // Each size becomes 1e19, above the signed 64-bit maximum of about 9.2e18, and the old
        // number moves to a "was" member so that the text stays valid JSON. Signing comes
        // afterwards, so the signature holds.
        hugeText.replace(QByteArray("\"size\": "), QByteArray("\"size\": 1e19, \"was\": "));
        QList<RawEntry> hugeSize = files;
        hugeSize.append(RawEntry {".zyn_manifest", hugeText});
        hugeSize.append(RawEntry {".zyn_manifest.sig", zyn::update::signBytes(hugeText, secret)});
        QTest::newRow("signed manifest with a size past every count")
            << package(rawZip(hugeSize), "v2") << QStringLiteral("Пакет обновления повреждён (manifest)") << true;

        // The entry is added after signing: the signature stays valid, and only comparing the
        // archive with the list can reveal it.
        QList<RawEntry> extra = withManifest(files, manifest, secret);
        extra.append(RawEntry {"plugins/extra.so", "unsigned code"});
        QTest::newRow("unsigned extra file") << package(rawZip(extra), "v2") << notListed + "plugins/extra.so" << true;
        QList<RawEntry> extraSig = withManifest(files, manifest, secret);
        // Looking like a signature of a listed file earns no exception; the entry is not on the
        // list itself.
        extraSig.append(RawEntry {"zyn.exe.sig", QByteArray(64, 'x')});
        QTest::newRow("extra entry beside a listed one")
            << package(rawZip(extraSig), "v2") << notListed + "zyn.exe.sig" << true;
        QList<RawEntry> without = withManifest(files, manifest, secret);
        without.removeAt(3);
        QTest::newRow("missing manifest entry") << package(rawZip(without), "v2") << missing + "qt.conf" << true;
        // The reverse of the extra file: the longer list is properly signed, but the archive has
        // no such entry.
        auto phantom = manifest;
        phantom.entries.append({QStringLiteral("plugins/gone.so"), 1, QByteArray(32, '\0')});
        QTest::newRow("manifest entry not in the package")
            << package(rawZip(withManifest(files, phantom, secret)), "v2") << missing + "plugins/gone.so" << true;

        QList<RawEntry> replaced = withManifest(files, manifest, secret);
        // Both texts have 11 bytes, so the size check passes and only the content can give the
        // change away. That is known once the file is unpacked, hence the false flag.
        replaced[2].data = "THE LIBRARY"; // same size, other content
        QTest::newRow("replaced library") << package(rawZip(replaced), "v2") << differs + "lib/libcore.so" << false;
        QList<RawEntry> longer = withManifest(files, manifest, secret);
        longer[3].data = "[Paths]\nPrefix=/tmp/evil\n";
        QTest::newRow("replaced qt.conf") << package(rawZip(longer), "v2") << differs + "qt.conf" << false;

        // An equal version is refused like an older one: the package's code must be greater than
        // the installed 20501.
        QTest::newRow("same version code")
            << package(signedZip(files, secret, 20501), "v2")
            << QStringLiteral("Версия пакета обновления (20501) не новее установленной (20501)") << true;
        QTest::newRow("old version code")
            << package(signedZip(files, secret, 20400), "v2")
            << QStringLiteral("Версия пакета обновления (20400) не новее установленной (20501)") << true;
        // The trailer carries "v3" outside the signed archive, so it has to be compared with the
        // stamp inside the manifest.
        QTest::newRow("stamp other than the signed one")
            << package(signedZip(files, secret), "v3")
            << QStringLiteral("Отметка пакета обновления не совпадает с подписанной") << true;
    }

    void refusesWhatTheSignedManifestDoesNotCover()
    {
        QFETCH(QByteArray, package);
        QFETCH(QString, message);
        QFETCH(bool, stagingEmpty);

        // The second argument is the installed version code that the last rows are measured
        // against.
        ZynPackageInstaller installer(kKey, 20501);
        QCOMPARE(install(installer, writePackage(package)), message);

        const QStringList log = logLines(QDir(m_base).filePath(QStringLiteral("update.log")));
        QVERIFY(log.last().endsWith(QStringLiteral("] installAndRelaunch error: ") + message));
        // A refused package must never get as far as starting the helper.
        for (const QString &line : log)
            QVERIFY2(!line.contains(QStringLiteral("launching helper=")), qPrintable(line));
        for (const QString &file : filesUnder(m_home->path())) {
            QVERIFY2(file == u"pkg.bin" || file == u"AppData/Local/ZYN/update.log"
                    || file.startsWith(QStringLiteral("AppData/Local/ZYN/runtime_staging/")),
                qPrintable(file));
        }
        // The last part of the message after ": " is the file's name, for example "qt.conf". Other
        // files may remain from before the mismatch, but not this one.
        if (stagingEmpty)
            QCOMPARE(filesUnder(m_staging), QStringList());
        else // a file that does not match is not left in place
            QVERIFY(!filesUnder(m_staging).contains(message.section(QStringLiteral(": "), -1)));
    }

    // The manifest's signature is the first thing checked in the archive: a package it does not
    // vouch for gets nothing written into the staging folder, not even a copy of its archive, and an
    // archive that disagrees with itself is refused for its signature, not looked into further.
    void signatureIsCheckedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QString>("message");

        const QList<RawEntry> files {
            {"zyn.exe", "app"}, {"ZYNApplyUpdate.exe", "helper"}, {"big.bin", randomBytes(600000, 4)}};
        QTest::newRow("signed by another key") << package(signedZip(files, kOther.secretKey), "v2")
                                               << QStringLiteral("Неверная подпись пакета обновления");
        QTest::newRow("unsigned") << package(rawZip(files), "v2", QByteArray(300, 'P'))
                                  << QStringLiteral("Пакет обновления не подписан");
        // The first local header names another file than the directory does.
        QByteArray inconsistent = signedZip(files, kOther.secretKey);
        // A ZIP local header has 30 fixed bytes before the name. This makes sure that the next
        // line changes the name: "xyn.exe" here, still "zyn.exe" in the directory.
        QCOMPARE(inconsistent.mid(30, 7), QByteArray("zyn.exe"));
        inconsistent[30] = 'x';
        QTest::newRow("signed by another key, inconsistent archive")
            << package(inconsistent, "v2") << QStringLiteral("Неверная подпись пакета обновления");
    }

    void signatureIsCheckedBeforeAnythingIsWritten()
    {
        QFETCH(QByteArray, package);
        QFETCH(QString, message);
        // The folder has to exist before it can be watched, and the package is stored before the
        // watch begins.
        QVERIFY(QDir().mkpath(m_staging));
        const QString path = writePackage(package);
        const FolderChanges changes(m_staging);
        QVERIFY(changes.watching());

        // Turns the exception into its message, so that it can be compared. The parameters are
        // taken by value and live in the coroutine's own frame across the co_await.
        const auto extract = [](QString staging, QString packagePath) -> QCoro::Task<QString> {
            try {
                // Called directly and not through install(), which empties the staging folder
                // first and would add changes of its own to the record.
                co_await ZynPackageInstaller::_extractPackage(staging, {}, packagePath, kPublisher.publicKey, 20501);
            } catch (const zyn::PackageInstallError &e) {
                co_return e.message();
            }
            co_return QString();
        };
        QCOMPARE(QCoro::waitFor(extract(m_staging, path)), message);
        // A file written and deleted again would show up here but not in filesUnder(), which sees
        // only what is left.
        QCOMPARE(changes.names(), QStringList());
        QCOMPARE(filesUnder(m_staging), QStringList());
    }

    void unpacksFilesWithTheirPlaceAndExecutableBits()
    {
        const QByteArray big = randomBytes(1 << 20, 3);
        // Each entry tries one rule of placing a file or setting its executable bit; eight of them
        // are files.
        const QList<RawEntry> entries {
            {"zyn.exe", "app", 0100644}, // always executable
            {"ZYNApplyUpdate.exe", "helper", 0}, // always executable, no Unix attributes
            {"bin/tool", "#!tool", 0100755}, // executable by its attributes
            {"data/readme.txt", "text", 0100644},
            {"data\\win\\style.qss", "qss", 0}, // backslashes are separators
            {"./dot/x.txt", "x", 0100644},
            {"dir/", "", 040755}, // folder entries are skipped
            {"empty.dat", "", 0100644},
            {"big.bin", big, 0100644},
        };
        // 512 bytes: the largest stamp; the installer keeps it trimmed.
        const QByteArray stamp = " " + QString(255, QChar(0xE9)).toUtf8() + " ";
        // 255 letters of two bytes each plus two spaces give the 512 bytes. The manifest is signed
        // for the trimmed stamp, while the trailer carries the spaces.
        const QByteArray zip = signedZip(entries, kPublisher.secretKey, 20502, QString::fromUtf8(stamp).trimmed());
        QCOMPARE(stamp.size(), 512);

        ZynPackageInstaller installer(kKey);
        QList<double> progress;
        // No signatures in this package: unpacking completes, the signature check then refuses it.
        QCOMPARE(install(installer, writePackage(package(zip, stamp, QByteArray(1000, 'P'))), &progress),
            QStringLiteral("Файл обновления не подписан: zyn.exe"));

        // The eight files, the manifest with its signature, and the stamp, which is already
        // written when the install is refused.
        QCOMPARE(filesUnder(m_staging),
            QStringList({".zyn_manifest", ".zyn_manifest.sig", ".zyn_pkg_stamp", "ZYNApplyUpdate.exe", "big.bin",
                "bin/tool", "data/readme.txt", "data/win/style.qss", "dot/x.txt", "empty.dat", "zyn.exe"}));
        const QDir staging(m_staging);
        QCOMPARE(readFile(staging.filePath(QStringLiteral("big.bin"))), big);
        QCOMPARE(readFile(staging.filePath(QStringLiteral("data/win/style.qss"))), QByteArray("qss"));
        QCOMPARE(QFileInfo(staging.filePath(QStringLiteral("empty.dat"))).size(), 0);
        QCOMPARE(
            QString::fromUtf8(readFile(staging.filePath(QStringLiteral(".zyn_pkg_stamp")))), QString(255, QChar(0xE9)));
        for (const char *name : {"zyn.exe", "ZYNApplyUpdate.exe", "bin/tool"})
            QVERIFY2(QFileInfo(staging.filePath(QLatin1String(name))).isExecutable(), name);
        for (const char *name : {"data/readme.txt", "data/win/style.qss", "big.bin"})
            QVERIFY2(!QFileInfo(staging.filePath(QLatin1String(name))).isExecutable(), name);

        // The archive is read in place (no copy of it): one step per file written, up to 1.
        const qsizetype files = 10; // with the manifest and its signature
        QCOMPARE(progress.size(), files);
        // Steps of 0.1 from 0.1 to 1.0. No value is 0, where qFuzzyCompare() would be of no use.
        for (qsizetype i = 1; i <= files; ++i)
            QVERIFY(qFuzzyCompare(progress.at(i - 1), double(i) / files));
    }

    void nextInstallWipesFailedStagingWithoutFollowingLinks()
    {
        const QString outside = m_home->filePath(QStringLiteral("keep"));
        writeFile(QDir(outside).filePath(QStringLiteral("sentinel.txt")), "keep me");
        writeFile(QDir(m_staging).filePath(QStringLiteral("leftover/old.txt")), "from a failed install");
        // One link lies at the top and one inside a folder, since a recursive delete could go
        // wrong at either level and empty the folder outside.
        QVERIFY(QFile::link(outside, QDir(m_staging).filePath(QStringLiteral("link-to-outside"))));
        QVERIFY(QFile::link(outside, QDir(m_staging).filePath(QStringLiteral("leftover/link"))));

        ZynPackageInstaller installer(kKey);
        // A package with only a folder fails before writing a file, so what the staging folder
        // holds afterwards shows the wiping alone.
        QCOMPARE(
            install(installer, writePackage(package(signedZip({{"dir/", "", 040755}}, kPublisher.secretKey), "v2"))),
            QStringLiteral("Пакет обновления пуст"));
        QVERIFY(QFileInfo(m_staging).isDir());
        // Hidden and System are needed to list dot files and broken links too, so nothing left
        // over goes unnoticed.
        QCOMPARE(QDir(m_staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());
        QCOMPARE(readFile(QDir(outside).filePath(QStringLiteral("sentinel.txt"))), QByteArray("keep me"));
    }

    void withoutLocalAppDataTheRootFolderIsTheBase()
    {
        qunsetenv("LOCALAPPDATA");
        QString error;
        const QString base = ZynPackageInstaller::baseFolder(&error);
        QCOMPARE(base, zyn::AppPaths::root());
        // The fallback must still lie inside the temporary home, or the tests would touch the real
        // user's folders.
        QVERIFY2(base.startsWith(m_home->path()), qPrintable(base));
    }

    void logTime_data()
    {
        QTest::addColumn<int>("millisecond");
        QTest::addColumn<int>("microsecond");
        QTest::addColumn<QString>("expected");
        // Microseconds of 0 leave the fraction at three digits. Any other value is added as three
        // more, padded with zeros: 0 ms and 7 µs give ".000007".
        QTest::newRow("microseconds zero") << 123 << 0 << QStringLiteral("2024-01-02T03:04:05.123");
        QTest::newRow("microseconds") << 123 << 456 << QStringLiteral("2024-01-02T03:04:05.123456");
        QTest::newRow("small microseconds") << 0 << 7 << QStringLiteral("2024-01-02T03:04:05.000007");
    }

    void logTime()
    {
        QFETCH(int, millisecond);
        QFETCH(int, microsecond);
        QFETCH(QString, expected);
        const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5, millisecond), Qt::LocalTime);
        QCOMPARE(zyn::update::formatLogTime(t, microsecond), expected);
    }

    void appendLogAddsFormattedLines()
    {
        const QString log = m_home->filePath(QStringLiteral("update.log"));
        // Each call is waited for before the next begins, which fixes the order of the lines.
        QCoro::waitFor(ZynPackageInstaller::_appendLog(log, QStringLiteral("first")));
        QCoro::waitFor(ZynPackageInstaller::_appendLog(log, QStringLiteral("second")));
        const QByteArray bytes = readFile(log);
        // The newline ends the entry, so the next one starts on its own line.
        QVERIFY(bytes.endsWith("] second\n"));
        const QStringList lines = logLines(log);
        QCOMPARE(lines.size(), 2);
        for (const QString &line : lines)
            QVERIFY2(kLogLine.match(line).hasMatch(), qPrintable(line));
        // A log that cannot be written is skipped, not an error.
        QCoro::waitFor(
            ZynPackageInstaller::_appendLog(m_home->filePath(QStringLiteral("no/such/dir/log")), QStringLiteral("x")));
    }
};

QTEST_GUILESS_MAIN(TestPackageInstaller)
#include "test_package_installer.moc"
