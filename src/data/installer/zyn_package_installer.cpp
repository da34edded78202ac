#include "data/installer/zyn_package_installer.h"

#include "core/logging.h"
#include "core/user_errors.h"
#include "data/app_paths.h"
#include "update/package_archive.h"
#include "update/package_format.h"
#include "update/package_manifest.h"
#include "update/package_signature.h"
#include "update/update_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace zyn {

namespace {

constexpr qint64 kCopyPiece = 262144; // 256 KiB
constexpr auto kBreatheEvery = 15ms;
constexpr auto kAfterHelperStart = 400ms;

[[noreturn]] void fail(const QString &message)
{
    throw PackageInstallError(message);
}

QString corrupt(const char *what)
{
    return update::corruptPackageText(QString::fromUtf8(what));
}

QString unsafePath(const QString &name)
{
    return QStringLiteral("Небезопасный путь в пакете: ") + name;
}

// A file's failure as the user reads it, to follow a colon; Qt's own words go to the log. Called
// first thing after the failed call, while errno still tells what happened.
QString fileProblem(const QFileDevice &file)
{
    const int systemError = errno;
    qCWarning(lcInstaller).noquote() << QStringLiteral("ZynPackageInstaller: ") + file.fileName() + QStringLiteral(": ")
            + file.errorString();
    const QString text = userErrors::forFile(file.error(), systemError);
    return text.front().toLower() + text.mid(1);
}

QString writeFailed(const QString &name, const QString &why)
{
    return QStringLiteral("Не удалось записать файл обновления %1: %2").arg(name, why);
}

// Windows paths go over as wide characters and others as the bytes QFile itself uses, so
// std::filesystem and Qt name the same file even with non-ASCII letters.
std::filesystem::path toFsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString join(const QString &dir, const QString &name)
{
    return QDir(dir).filePath(name);
}

// Lets the event loop run every few milliseconds during long file work, so the window keeps
// painting and the progress shows.
class Breather
{
public:
    Breather() { m_clock.start(); }
    [[nodiscard]] bool due()
    {
        // The clock restarts only when true is returned, so short steps add up: three pieces of 6
        // ms give false, false, then true at 18 ms.
        if (m_clock.elapsed() < kBreatheEvery.count())
            return false;
        m_clock.restart();
        return true;
    }

private:
    QElapsedTimer m_clock;
};

// Reads exactly `size` bytes at `offset`.
QByteArray readAt(QFile &file, qint64 offset, qint64 size)
{
    QByteArray bytes;
    if (file.seek(offset))
        bytes = file.read(size);
    if (bytes.size() != size)
        fail(QStringLiteral("Не удалось прочитать пакет обновления: ") + fileProblem(file));
    return bytes;
}

// Each extracted file is flushed to disk before the helper may move it into place. Linux flushes the
// whole staging file system once at the end (one syncfs instead of an fsync per file).
void flushFileToDisk([[maybe_unused]] QFile &file)
{
#if defined(Q_OS_WIN)
    if (file.handle() >= 0)
        _commit(file.handle());
#elif !defined(Q_OS_LINUX)
    if (file.handle() >= 0)
        ::fsync(file.handle());
#endif
}

void flushFolderToDisk([[maybe_unused]] const QString &dir)
{
#ifdef Q_OS_LINUX
    // A descriptor of the folder is enough for syncfs, which flushes the file system that holds
    // it. If the folder cannot be opened, the flush is skipped without an error.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
#endif
}

QFileDevice::Permissions filePermissions(bool executable)
{
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (executable)
        p |= QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return p;
}

bool isPackageExecutable(const QString &relativePath)
{
    // These two programs get execute rights by their path alone, even when the archive entry is
    // not marked executable. The comparison is exact, so a file of the same name in a subfolder
    // does not count.
    return relativePath == QLatin1String(update::kAppExecutable)
        || relativePath == QLatin1String(update::kHelperExecutable);
}

void checkSigned(const QString &path, const QByteArray &publicKey, const QString &name)
{
    // The signature is expected beside the file, under the same name with the suffix added, so
    // code that copies a signed file has to copy both.
    const QString signature = path + QLatin1String(update::kSignatureSuffix);
    // Valid is the sole way out without an exception. Unreadable leaves the switch for the general
    // failure at the end, so a value without a case of its own would be refused too.
    switch (update::verifyFile(path, signature, publicKey)) {
    case update::SignatureCheck::Valid:
        return;
    case update::SignatureCheck::Missing:
        fail(QStringLiteral("Файл обновления не подписан: ") + name);
    case update::SignatureCheck::Invalid:
        fail(QStringLiteral("Неверная подпись файла обновления: ") + name);
    case update::SignatureCheck::Unreadable:
        break;
    }
    fail(QStringLiteral("Не удалось проверить подпись файла обновления: ") + name);
}

void copyReplacing(const QString &from, const QString &to)
{
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        QFile::remove(to);
    QFile source(from);
    if (!source.copy(to))
        fail(QStringLiteral("Не удалось скопировать %1: %2").arg(QFileInfo(from).fileName(), fileProblem(source)));
}

// Reads a small entry whole; null when it is larger than `limit` or cannot be read.
std::optional<QByteArray> readSmallEntry(
    const update::PackageArchive &archive, const update::ArchiveEntry &entry, qint64 limit, QByteArray &buffer)
{
    // The limit is tested twice: here on the size the archive declares, and in the loop on the
    // bytes that really arrive. With a limit of 100, an entry declared as 80 that unpacks to 120
    // is still refused.
    if (entry.size > limit)
        return std::nullopt;
    QString error;
    const auto reader = archive.openEntry(entry, &error);
    if (!reader)
        return std::nullopt;
    QByteArray bytes;
    for (;;) {
        const qint64 n = reader->read(buffer.data(), buffer.size(), &error);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        bytes.append(buffer.constData(), n);
        if (bytes.size() > limit)
            return std::nullopt;
    }
    return bytes;
}

// The package's signed manifest, read from the archive's directory alone: nothing else of the
// archive is read, and nothing is written, before its signature, stamp and version code are good.
update::PackageManifest readSignedManifest(const update::PackageArchive &archive, const QByteArray &publicKey,
    const QString &stamp, int installedVersionCode, QByteArray &buffer)
{
    const auto manifestEntry = archive.entryNamed(QLatin1String(update::kManifestFile));
    const auto signatureEntry = archive.entryNamed(QLatin1String(update::kManifestSignatureFile));
    if (!manifestEntry || !signatureEntry)
        fail(QStringLiteral("Пакет обновления не подписан"));
    const auto bytes = readSmallEntry(archive, *manifestEntry, update::kMaxManifestSize, buffer);
    const auto signature = readSmallEntry(archive, *signatureEntry, update::kSignatureSize, buffer);
    if (!bytes || !signature)
        fail(corrupt("manifest"));
    if (!update::verifyBytes(*bytes, *signature, publicKey))
        fail(QStringLiteral("Неверная подпись пакета обновления"));
    QString error;
    const auto manifest = update::PackageManifest::decode(*bytes, &error);
    if (!manifest) {
        qCWarning(lcInstaller).noquote() << QStringLiteral("ZynPackageInstaller: manifest: ") + error;
        fail(corrupt("manifest"));
    }
    // The trailer's stamp is what the helper logs; it must be the one the publisher signed.
    if (manifest->stamp != stamp)
        fail(QStringLiteral("Отметка пакета обновления не совпадает с подписанной"));
    if (manifest->versionCode <= installedVersionCode)
        fail(QStringLiteral("Версия пакета обновления (%1) не новее установленной (%2)")
                 .arg(manifest->versionCode)
                 .arg(installedVersionCode));
    return *manifest;
}

// The archive's files must be exactly the ones the manifest lists.
void checkCoverage(const update::PackageManifest &manifest, const QList<update::ArchiveEntry> &entries)
{
    QSet<QString> inArchive;
    for (const auto &entry : entries) {
        if (update::isManifestFile(entry.relativePath))
            continue;
        if (!manifest.find(entry.relativePath))
            fail(QStringLiteral("Файл пакета обновления не указан в подписанном списке: ") + entry.name);
        inArchive.insert(entry.relativePath);
    }
    for (const auto &listed : manifest.entries) {
        if (!inArchive.contains(listed.path))
            fail(QStringLiteral("В пакете обновления нет подписанного файла: ") + listed.path);
    }
}

} // namespace

// m_utf8 is built from m_message because the parameter has already been moved from; this needs
// m_message to be declared before m_utf8.
PackageInstallError::PackageInstallError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{ }

ZynPackageInstaller::ZynPackageInstaller(QString publisherKey, int installedVersionCode)
    : m_publisherKey(std::move(publisherKey))
    , m_installedVersionCode(installedVersionCode)
{ }

QString ZynPackageInstaller::baseFolder(QString *error)
{
    // Asked on every platform, so a LOCALAPPDATA set outside Windows also wins over the
    // application's root folder.
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty())
        return QDir::cleanPath(QDir(local).filePath(QStringLiteral("ZYN")));
#ifdef Q_OS_WIN
    if (error)
        *error = QStringLiteral("LOCALAPPDATA is not set");
    return {};
#else
    // No LOCALAPPDATA on this platform: the application's own root folder takes its place.
    return AppPaths::root(error);
#endif
}

QCoro::Task<> ZynPackageInstaller::installAndRelaunch(ProgressCallback onProgress, QString packagePath)
{
    QString error;
    const QString base = baseFolder(&error);
    // An empty path is baseFolder's failure signal. This failure and the next one are thrown
    // before the log is started, so they reach the caller without a log line.
    if (base.isEmpty())
        fail(error);
    if (!QDir().mkpath(base))
        fail(QStringLiteral("Не удалось создать папку ") + base);
    const QString logPath = join(base, QLatin1String(kLogFile));
    update::startLog(logPath, QStringLiteral("installAndRelaunch begin"));

    // C++ does not allow co_await inside a catch handler, so the exception is kept, logged after
    // the block and rethrown with its type intact. Exceptions other than PackageInstallError pass
    // straight through without a log line.
    std::exception_ptr failure;
    QString message;
    try {
        co_await install(
            std::move(onProgress), std::move(packagePath), base, logPath, m_publisherKey, m_installedVersionCode);
    } catch (const PackageInstallError &e) {
        failure = std::current_exception();
        message = e.message();
    }
    if (failure) {
        co_await _appendLog(logPath, QStringLiteral("installAndRelaunch error: ") + message);
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> ZynPackageInstaller::install(ProgressCallback onProgress, QString packagePath, QString base,
    QString logPath, QString publisherKey, int installedVersionCode)
{
    const QString staging = join(base, QLatin1String(kStagingFolder));
    const QString runtime = join(base, QLatin1String(kRuntimeFolder));
    const auto key = update::parsePublicKey(publisherKey);
    if (!key)
        fail(QStringLiteral("Ключ издателя обновлений задан неверно"));

    co_await _wipeDir(staging);
    if (!QDir().mkpath(staging))
        fail(QStringLiteral("Не удалось создать папку ") + staging);

    const QByteArray publicKey = *key;
    const QString stamp = co_await _extractPackage(
        staging, std::move(onProgress), std::move(packagePath), publicKey, installedVersionCode);

    const QString stampPath = join(staging, QLatin1String(update::kStampFile));
    QFile::remove(stampPath);
    QFile stampFile(stampPath);
    const QByteArray stampBytes = stamp.toUtf8();
    if (!stampFile.open(QIODevice::WriteOnly | QIODevice::NewOnly) || stampFile.write(stampBytes) != stampBytes.size()
        || !stampFile.flush())
        fail(writeFailed(QLatin1String(update::kStampFile), fileProblem(stampFile)));
    stampFile.close();

    if (!QFileInfo(join(staging, QLatin1String(update::kAppExecutable))).isFile())
        fail(QStringLiteral("После распаковки не найден zyn.exe"));

    const QString helper = prepareHelper(base, staging, runtime, publisherKey);

    co_await _appendLog(logPath, QStringLiteral("launching helper=") + helper);
    QProcess process;
    process.setProgram(helper);
    process.setArguments({QDir::toNativeSeparators(staging), QDir::toNativeSeparators(runtime)});
    process.setWorkingDirectory(base);
    // The helper checks the unpacked folder against the manifest again with the same key.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZYN_UPDATE_PUBLISHER_KEY"), publisherKey);
    process.setProcessEnvironment(environment);
    // The helper outlives the application: it must not hold on to the application's console.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        qCWarning(lcInstaller).noquote() << QStringLiteral("ZynPackageInstaller: cannot start ") + helper
                + QStringLiteral(": ") + process.errorString();
        fail(QStringLiteral("Не удалось запустить ZYNApplyUpdate.exe"));
    }
    qCInfo(lcInstaller).noquote() << QStringLiteral("ZYNApplyUpdate spawn pid=") + QString::number(pid);
    co_await _appendLog(logPath, QStringLiteral("cmd start issued pid=") + QString::number(pid));

    co_await QCoro::sleepFor(kAfterHelperStart);
}

QString ZynPackageInstaller::prepareHelper(
    const QString &base, const QString &staging, const QString &runtime, const QString &publisherKey)
{
    const QString helperName = QLatin1String(update::kHelperExecutable);
    const QString target = join(base, helperName);
    QString source;
    // The helper from the new package is preferred, then the one in the runtime folder, then the
    // copy already in base. Whichever is found, the file that runs is the one in base, outside the
    // two folders passed to it.
    if (QFileInfo(join(staging, helperName)).isFile())
        source = join(staging, helperName);
    else if (QFileInfo(join(runtime, helperName)).isFile())
        source = join(runtime, helperName);
    else if (QFileInfo(target).isFile())
        source = target;
    else
        fail(QStringLiteral("ZYNApplyUpdate.exe не найден в пакете обновления. Залейте свежий ZYN_*.exe на сервер."));

    // Nothing is started unless both executables carry the publisher's signature.
    const auto key = update::parsePublicKey(publisherKey);
    if (!key)
        fail(QStringLiteral("Ключ издателя обновлений задан неверно"));
    checkSigned(join(staging, QLatin1String(update::kAppExecutable)), *key, QLatin1String(update::kAppExecutable));
    if (source != target) {
        // Checked before the copy too, so a bad helper never replaces a good one.
        checkSigned(source, *key, helperName);
        const QString suffix = QLatin1String(update::kSignatureSuffix);
        copyReplacing(source, target);
        copyReplacing(source + suffix, target + suffix);
        QFile::setPermissions(target, filePermissions(true));
    }
    // This checks the very file that will be started, after the copy. When the helper was found in
    // base from the start, it is its only check.
    checkSigned(target, *key, helperName);
    return target;
}

QCoro::Task<QString> ZynPackageInstaller::_extractPackage(QString stagingDir, ProgressCallback onProgress,
    QString packagePath, QByteArray publicKey, int installedVersionCode)
{
    const auto progress = [&onProgress](double value) {
        if (onProgress)
            onProgress(value);
    };
    Breather breather;

    // The trailer and the stamp, read in one piece from the package's end.
    auto package = std::make_unique<QFile>(packagePath);
    if (!package->open(QIODevice::ReadOnly))
        fail(QStringLiteral("Не удалось открыть пакет обновления: ") + fileProblem(*package));
    const qint64 length = package->size();
    const qint64 endSize = std::min<qint64>(length, update::kPackageEndSize);
    QString layoutError;
    const auto layout = update::decodePackageEnd(readAt(*package, length - endSize, endSize), length, &layoutError);
    if (!layout)
        fail(layoutError);
    const QString stamp = layout->stamp;
    package.reset(); // closed here, and on every failure above by its owner
    QByteArray buffer(kCopyPiece, Qt::Uninitialized);

    // The archive is read in place, from the package: no copy of it is made. First only its
    // directory, to find the manifest and its signature, which are checked before anything else.
    QString error;
    const auto directory = update::PackageArchive::open(
        packagePath, layout->zipOffset, layout->zipSize, &error, update::PackageArchive::Check::Directory);
    if (!directory) {
        qCWarning(lcInstaller).noquote() << QStringLiteral("ZynPackageInstaller: zip open failed: ") + error;
        fail(corrupt("zip"));
    }
    const update::PackageManifest manifest
        = readSignedManifest(*directory, publicKey, stamp.trimmed(), installedVersionCode, buffer);

    // Signed: now the whole archive is checked against itself and its entries against the manifest.
    const auto archive = update::PackageArchive::open(packagePath, layout->zipOffset, layout->zipSize, &error);
    if (!archive) {
        qCWarning(lcInstaller).noquote() << QStringLiteral("ZynPackageInstaller: zip open failed: ") + error;
        fail(corrupt("zip"));
    }
    QList<update::ArchiveEntry> entries;
    QString badName;
    switch (archive->fileEntries(&entries, &badName)) {
    case update::EntryProblem::None:
        break;
    case update::EntryProblem::UnsafePath:
        fail(unsafePath(badName));
    case update::EntryProblem::NotRegularFile:
        fail(QStringLiteral("Недопустимый тип файла в пакете: ") + badName);
    case update::EntryProblem::Duplicate:
        fail(QStringLiteral("Повторяющееся имя в пакете: ") + badName);
    case update::EntryProblem::Corrupt:
        fail(corrupt("zip"));
    }
    if (std::all_of(entries.cbegin(), entries.cend(),
            [](const update::ArchiveEntry &entry) { return update::isManifestFile(entry.relativePath); }))
        fail(QStringLiteral("Пакет обновления пуст"));
    for (const auto &entry : std::as_const(entries)) {
        // The reserved name (see kPayloadFile) is refused.
        if (entry.relativePath.compare(QLatin1String(kPayloadFile), Qt::CaseInsensitive) == 0)
            fail(unsafePath(entry.name));
    }
    checkCoverage(manifest, entries);

    // Each file is streamed from the archive to its place, created new as a regular file.
    const QString stagingRoot = QDir::cleanPath(QFileInfo(stagingDir).absoluteFilePath());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const update::ArchiveEntry &entry = entries.at(i);
        const QString target = QDir::cleanPath(stagingRoot + QLatin1Char('/') + entry.relativePath);
        if (!target.startsWith(stagingRoot + QLatin1Char('/')))
            fail(unsafePath(entry.name));
        if (!QDir().mkpath(QFileInfo(target).path()))
            fail(writeFailed(entry.relativePath, QStringLiteral("не удалось создать его папку")));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            fail(writeFailed(entry.relativePath, fileProblem(out)));
        const auto reader = archive->openEntry(entry, &error);
        if (!reader) {
            qCWarning(lcInstaller).noquote()
                << QStringLiteral("ZynPackageInstaller: cannot open ") + entry.name + QStringLiteral(": ") + error;
            fail(corrupt("zip"));
        }
        qint64 written = 0;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (;;) {
            const qint64 n = reader->read(buffer.data(), kCopyPiece, &error);
            if (n < 0) {
                qCWarning(lcInstaller).noquote()
                    << QStringLiteral("ZynPackageInstaller: cannot read ") + entry.name + QStringLiteral(": ") + error;
                fail(corrupt("zip"));
            }
            if (n == 0)
                break;
            if (out.write(buffer.constData(), n) != n)
                fail(writeFailed(entry.relativePath, fileProblem(out)));
            hash.addData(QByteArrayView(buffer.constData(), n));
            written += n;
            if (breather.due())
                co_await QCoro::sleepFor(0ms);
        }
        if (written != entry.size)
            fail(corrupt("zip"));
        if (const update::ManifestEntry *listed = manifest.find(entry.relativePath);
            listed && (listed->size != written || listed->sha256 != hash.result())) {
            out.close();
            QFile::remove(target);
            fail(QStringLiteral("Файл пакета обновления не совпадает с подписанным: ") + entry.name);
        }
        flushFileToDisk(out);
        out.close();
        if (out.error() != QFileDevice::NoError)
            fail(writeFailed(entry.relativePath, fileProblem(out)));
        out.setPermissions(filePermissions(entry.executable || isPackageExecutable(entry.relativePath)));
        progress(double(i + 1) / double(entries.size()));
    }

    flushFolderToDisk(stagingRoot);
    co_return stamp.trimmed();
}

QCoro::Task<> ZynPackageInstaller::_wipeDir(QString path)
{
    const std::filesystem::path target = toFsPath(path);
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing and gets removed. A missing path ends here quietly.
    const auto status = std::filesystem::symlink_status(target, ec);
    if (ec || !std::filesystem::exists(status))
        co_return;
    // remove_all never follows a symbolic link: a link is removed, not what it points to.
    std::filesystem::remove_all(target, ec);
    // A failed wipe is only logged. install goes on, and a leftover file in the way of a new one
    // then stops it at the NewOnly open.
    if (ec)
        qCWarning(lcInstaller).noquote() << QStringLiteral("wipeDir ") + path + QStringLiteral(": ")
                + QString::fromLocal8Bit(ec.message().c_str());
    co_return;
}

QCoro::Task<> ZynPackageInstaller::_appendLog(QString logPath, QString text)
{
    update::appendLogLine(logPath, text);
    co_return;
}

} // namespace zyn
