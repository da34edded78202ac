// zyn-make-package: builds ZYN update packages and the key pair that signs them.
//
//   zyn-make-package keygen --secret-key FILE [--public-key FILE]
//   zyn-make-package build --input DIR --output FILE --stamp TEXT [--sign-key FILE --version-code N]
//                          [--prefix FILE] [--store]
//
// A package is the prefix bytes (e.g. a self-extracting stub), a ZIP of the input folder, the stamp
// and the trailer the installer reads. With --sign-key, the archive gets the signed manifest (every
// file with its size and SHA-256, the stamp and the version code), and "zyn.exe" and
// "ZYNApplyUpdate.exe" at the top of the folder get a detached signature "<name>.sig" as well.
#include "update/package_format.h"
#include "update/package_manifest.h"
#include "update/package_signature.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace zyn::update;

namespace {

// 2 reports a wrong command line, 1 a failure while doing the work.
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr qint64 kPiece = 256 * 1024;
// Unix file type bits. Combined with the permissions and shifted left by 16, they fill the upper
// half of a ZIP entry's external attributes, where Unix modes are kept.
constexpr zip_uint32_t kUnixRegularFile = 0100000;
constexpr zip_uint32_t kUnixFolder = 0040000;

// Returns the exit code so that callers can report and leave in one statement. Messages go to
// stderr, which keeps stdout for the public key that keygen prints.
int failWith(const QString &message, int code = kExitFailed)
{
    std::fprintf(stderr, "zyn-make-package: %s\n", message.toLocal8Bit().constData());
    return code;
}

bool writeNewFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions, QString *error)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // existing file at this path untouched. The permissions are therefore set afterwards, on the
    // final path.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        *error = f.errorString();
        return false;
    }
    QFile::setPermissions(path, permissions);
    return true;
}

// The secret key file is created owner-only: it never exists, even for a moment, with wider rights.
bool writeSecretFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile f(path);
    // NewOnly makes creation fail if the file exists. This also covers a file that appears after
    // keygen's own existence check.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = f.errorString();
        return false;
    }
    // The flush brings out buffered write errors before success is reported.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        *error = f.errorString();
        f.close();
        // A partial file left here would make the next keygen refuse the same path.
        QFile::remove(path);
        return false;
    }
    return true;
}

// Writes the secret key first, then the optional public key file, and prints the public key only
// after the requested files are written. Both keys are stored as hex text with a final newline.
int keygen(const QCommandLineParser &args)
{
    const QString secretPath = args.value(QStringLiteral("secret-key"));
    if (secretPath.isEmpty())
        return failWith(QStringLiteral("keygen needs --secret-key FILE"), kExitUsage);
    if (QFileInfo::exists(secretPath))
        return failWith(QStringLiteral("%1 exists; not overwriting a secret key").arg(secretPath));
    const KeyPair pair = generateKeyPair();
    // A failed generation is recognised by the size of the secret key, since generateKeyPair gives
    // no separate error here.
    if (pair.secretKey.size() != kSecretKeySize)
        return failWith(QStringLiteral("cannot generate a key pair"));
    QString error;
    if (!writeSecretFile(secretPath, toHex(pair.secretKey) + '\n', &error))
        return failWith(QStringLiteral("cannot write %1: %2").arg(secretPath, error));
    const QString publicPath = args.value(QStringLiteral("public-key"));
    if (!publicPath.isEmpty()
        && !writeNewFile(publicPath, toHex(pair.publicKey) + '\n',
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther, &error))
        return failWith(QStringLiteral("cannot write %1: %2").arg(publicPath, error));
    std::printf("%s\n", toHex(pair.publicKey).constData());
    return 0;
}

// Owns the open archive during build, so that each early return discards it without writing. After
// a successful zip_close the pointer must be cleared, because libzip has freed the archive by
// then.
struct ZipWriter
{
    zip_t *archive = nullptr;
    ~ZipWriter()
    {
        if (archive)
            zip_discard(archive);
    }
};

// Adds the folder's content to the archive: folders as folder entries, files with their Unix
// permissions. Links are refused, so a package never carries one.
bool addFolder(zip_t *archive, const QString &root, bool store, const QSet<QString> &replaced,
    QList<ManifestEntry> *listed, QString *error)
{
    const QString rootDir = QFileInfo(root).absoluteFilePath();
    // Hidden and System entries are included so that dot files get packed and special files such
    // as sockets reach the check below, instead of being left out silently. Links to folders are
    // not followed.
    QDirIterator it(
        rootDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    // Sorting also puts a folder ahead of its content, because its path is a prefix of theirs.
    paths.sort(); // the same folder always gives the same archive
    const QDir base(rootDir);
    for (const QString &path : std::as_const(paths)) {
        const QFileInfo info(path);
        const QString name = base.relativeFilePath(path);
        const QByteArray utf8 = name.toUtf8();
        // The link test has to come first: isDir and isFile look at a link's target, so a link to
        // a regular file would pass them.
        if (info.isSymLink() || (!info.isDir() && !info.isFile())) {
            *error = QStringLiteral("%1 is not a regular file or folder").arg(path);
            return false;
        }
        if (info.isDir()) {
            const zip_int64_t index = zip_dir_add(archive, utf8.constData(), ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                *error = QString::fromUtf8(zip_strerror(archive));
                return false;
            }
            zip_file_set_external_attributes(
                archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (kUnixFolder | 0755) << 16);
            continue;
        }
        // Names are relative to the root, so a file with the same name deeper in the tree is still
        // packed. Without this skip, an old signature or manifest in the input would clash with
        // the fresh entry, as zip_file_add refuses a duplicate name.
        if (replaced.contains(name))
            continue;
        // The list is null for an unsigned package, which spares hashing every file.
        if (listed) {
            const auto hash = sha256OfFile(path);
            if (!hash) {
                *error = QStringLiteral("cannot read %1").arg(path);
                return false;
            }
            listed->append({name, info.size(), *hash});
        }
        // Length -1 means up to the end of the file. libzip reads the content when the archive is
        // closed, so the input must stay unchanged between the hash above and zip_close.
        zip_source_t *source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
        const zip_int64_t index = source ? zip_file_add(archive, utf8.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // zip_file_add takes over the source only on success; after a failure it still belongs
            // to this function.
            if (source)
                zip_source_free(source);
            *error = QStringLiteral("%1: %2").arg(path, QString::fromUtf8(zip_strerror(archive)));
            return false;
        }
        // Only the executable bit is carried over: files become 0755 or 0644 whatever their other
        // permissions are.
        const zip_uint32_t mode = kUnixRegularFile | (QFileInfo(path).isExecutable() ? 0755 : 0644);
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16);
        if (store)
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    return true;
}

// Adds an entry from memory, used for the signatures and the manifest. The final 0 passed to
// zip_source_buffer tells libzip not to free the data, and the entry gets mode 0644.
bool addBytes(zip_t *archive, const QString &name, const QByteArray &bytes, QString *error)
{
    // libzip keeps the buffer until the archive is closed; the caller keeps `bytes` alive.
    zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t index = source ? zip_file_add(archive, utf8.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        if (source)
            zip_source_free(source);
        *error = QString::fromUtf8(zip_strerror(archive));
        return false;
    }
    zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (kUnixRegularFile | 0644) << 16);
    return true;
}

// Copies a file to the current position of `out` in pieces of 256 KiB, so large archives are not
// loaded whole. An empty file succeeds and adds nothing; a short write counts as a failure.
bool appendFile(QIODevice &out, const QString &path, QString *error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, in.errorString());
        return false;
    }
    QByteArray buffer(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), kPiece);
        if (n < 0) {
            *error = QStringLiteral("%1: %2").arg(path, in.errorString());
            return false;
        }
        if (n == 0)
            return true;
        if (out.write(buffer.constData(), n) != n) {
            *error = out.errorString();
            return false;
        }
    }
}

// Works in three stages: check the options and sign the executables, write the archive to a
// temporary file, then join prefix, archive, stamp and trailer into the output. The output is
// replaced only in the last stage, so earlier failures leave an existing package as it was.
int build(const QCommandLineParser &args)
{
    const QString input = args.value(QStringLiteral("input"));
    const QString output = args.value(QStringLiteral("output"));
    const QByteArray stamp = args.value(QStringLiteral("stamp")).toUtf8();
    // A missing --stamp is a usage error, while one given with an empty value gets past this test
    // and fails the size check below.
    if (input.isEmpty() || output.isEmpty() || !args.isSet(QStringLiteral("stamp")))
        return failWith(QStringLiteral("build needs --input DIR, --output FILE and --stamp TEXT"), kExitUsage);
    if (!QFileInfo(input).isDir())
        return failWith(QStringLiteral("%1 is not a folder").arg(input));
    // The limit is in encoded bytes, not characters: a Cyrillic letter takes two.
    if (stamp.isEmpty() || stamp.size() > kMaxStampSize)
        return failWith(QStringLiteral("the stamp must be 1 to %1 bytes of UTF-8").arg(kMaxStampSize));
    const QDir inputDir(input);
    // A missing application executable only causes a warning; the package is still built.
    if (!QFileInfo(inputDir.filePath(QLatin1String(kAppExecutable))).isFile())
        std::fprintf(stderr, "zyn-make-package: warning: no %s at the top of %s\n", kAppExecutable,
            input.toLocal8Bit().constData());

    // Signatures for the two executables, made before the archive so their bytes outlive it.
    QList<QPair<QString, QByteArray>> signatures;
    // Stays empty without --sign-key, and `signing` below is derived from that.
    QByteArray secretKeyBytes;
    // Kept alive until the archive is written (libzip reads them when it closes).
    QByteArray manifestBytes;
    QByteArray manifestSignature;
    qint64 versionCode = 0;
    if (args.isSet(QStringLiteral("sign-key"))) {
        bool ok = false;
        // An absent --version-code converts from an empty string, which clears `ok` and ends in
        // the same usage error. The upper bound is the largest signed 32-bit number, so 2147483648
        // is refused.
        versionCode = args.value(QStringLiteral("version-code")).toLongLong(&ok);
        if (!ok || versionCode < 1 || versionCode > 2147483647)
            return failWith(QStringLiteral("signing needs --version-code N (a positive whole number)"), kExitUsage);
        QFile keyFile(args.value(QStringLiteral("sign-key")));
        if (!keyFile.open(QIODevice::ReadOnly))
            return failWith(QStringLiteral("cannot read %1: %2").arg(keyFile.fileName(), keyFile.errorString()));
        const auto secretKey = parseSecretKey(keyFile.readAll());
        if (!secretKey)
            return failWith(QStringLiteral("%1 does not hold a secret key (128 hex digits)").arg(keyFile.fileName()));
        secretKeyBytes = *secretKey;
        // An executable that is not at the top of the folder is skipped, so the package may carry
        // two, one or no detached signatures.
        for (const char *exe : {kAppExecutable, kHelperExecutable}) {
            const QString path = inputDir.filePath(QLatin1String(exe));
            if (!QFileInfo(path).isFile())
                continue;
            QString error;
            const auto signature = signFile(path, *secretKey, &error);
            if (!signature)
                return failWith(QStringLiteral("cannot sign %1: %2").arg(path, error));
            signatures.append({QLatin1String(exe) + QLatin1String(kSignatureSuffix), *signature});
        }
    }
    QSet<QString> replaced;
    for (const auto &[name, bytes] : std::as_const(signatures))
        replaced.insert(name);
    // The manifest of the input is the one made here.
    replaced.insert(QLatin1String(kManifestFile));
    // The manifest names are excluded for unsigned packages too, so a manifest lying in the input
    // is not carried along.
    replaced.insert(QLatin1String(kManifestSignatureFile));
    const bool signing = !secretKeyBytes.isEmpty();
    QList<ManifestEntry> listed;

    const QString zipPath = output + QStringLiteral(".zip.part");
    // A leftover from an interrupted run would make zip_open fail, because ZIP_EXCL requires that
    // the file does not exist.
    QFile::remove(zipPath);
    QString error;
    {
        int code = 0;
        ZipWriter writer;
        writer.archive = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_EXCL, &code);
        if (!writer.archive)
            return failWith(QStringLiteral("cannot create %1 (libzip error %2)").arg(zipPath).arg(code));
        if (!addFolder(writer.archive, input, args.isSet(QStringLiteral("store")), replaced,
                signing ? &listed : nullptr, &error))
            return failWith(error);
        // The bindings refer to the elements of `signatures` itself, and libzip keeps pointers
        // into those bytes, so the list must not change until the archive is closed.
        for (const auto &[name, bytes] : std::as_const(signatures)) {
            if (!addBytes(writer.archive, name, bytes, &error))
                return failWith(error);
            // The signature files are listed in the manifest like other files. The manifest and
            // its own signature are not, as a file cannot contain its own hash.
            listed.append({name, bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)});
        }
        // The signed list of every file, with the stamp and the version code.
        if (signing) {
            PackageManifest manifest;
            // The manifest holds the stamp without surrounding white space, while the bytes
            // appended to the package stay as given.
            manifest.stamp = QString::fromUtf8(stamp).trimmed();
            manifest.versionCode = versionCode;
            manifest.entries = listed;
            // The signature entries were appended after the folder's files, so the list needs
            // sorting again to be in path order.
            std::sort(manifest.entries.begin(), manifest.entries.end(),
                [](const ManifestEntry &a, const ManifestEntry &b) { return a.path < b.path; });
            manifestBytes = manifest.encode();
            // The signature covers exactly the encoded bytes stored in the archive. Encoding the
            // manifest a second time for either use would risk a mismatch.
            manifestSignature = signBytes(manifestBytes, secretKeyBytes);
            if (manifestSignature.size() != kSignatureSize)
                return failWith(QStringLiteral("cannot sign the manifest"));
            if (!addBytes(writer.archive, QLatin1String(kManifestFile), manifestBytes, &error)
                || !addBytes(writer.archive, QLatin1String(kManifestSignatureFile), manifestSignature, &error))
                return failWith(error);
        }
        // Compression and writing happen here, so unreadable input or a full disk shows up at this
        // point. After a failure the archive is still open: its error text can be read, and
        // ZipWriter discards it on return.
        if (zip_close(writer.archive) != 0) {
            error = QString::fromUtf8(zip_strerror(writer.archive));
            QFile::remove(zipPath);
            return failWith(QStringLiteral("cannot write %1: %2").arg(zipPath, error));
        }
        // Keeps the destructor from discarding an archive that zip_close has already freed.
        writer.archive = nullptr;
    }

    QSaveFile out(output);
    qint64 prefixSize = 0;
    // `ok` chains the steps below: after the first failure the rest are skipped, commit included,
    // and the existing output file stays.
    bool ok = out.open(QIODevice::WriteOnly);
    if (ok && args.isSet(QStringLiteral("prefix"))) {
        ok = appendFile(out, args.value(QStringLiteral("prefix")), &error);
        // The position after the copy equals the number of prefix bytes; without --prefix it stays
        // 0.
        prefixSize = out.pos();
    }
    ok = ok && appendFile(out, zipPath, &error);
    ok = ok && out.write(stamp) == stamp.size();
    // The trailer comes last and carries the stamp and prefix sizes, so a reader can work back
    // from the end of the file. With a prefix of 1000 bytes, an archive of 5000 and a stamp of 12,
    // the archive starts at 1000, the stamp at 6000 and the trailer at 6012.
    ok = ok && out.write(encodeTrailer(qint32(stamp.size()), prefixSize)) == kTrailerSize;
    ok = ok && out.commit();
    // The temporary archive is removed whether or not the output was written.
    QFile::remove(zipPath);
    // `error` is filled by appendFile only; when opening, writing the stamp or trailer, or
    // committing fails, the text comes from the output file.
    if (!ok)
        return failWith(QStringLiteral("cannot write %1: %2").arg(output, error.isEmpty() ? out.errorString() : error));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zyn-make-package"));
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Builds ZYN update packages and signing keys."));
    args.addHelpOption();
    args.addPositionalArgument(QStringLiteral("command"), QStringLiteral("build | keygen"));
    // Both commands share one set of options, so an option of the other command is accepted and
    // ignored.
    args.addOptions({
        {QStringLiteral("input"), QStringLiteral("Folder with the new application."), QStringLiteral("DIR")},
        {QStringLiteral("output"), QStringLiteral("Package file to write."), QStringLiteral("FILE")},
        {QStringLiteral("stamp"), QStringLiteral("Stamp text (1 to 512 bytes of UTF-8)."), QStringLiteral("TEXT")},
        {QStringLiteral("sign-key"),
            QStringLiteral("Secret key file that signs the package's manifest and executables."),
            QStringLiteral("FILE")},
        {QStringLiteral("version-code"), QStringLiteral("Version code of the package (with --sign-key)."),
            QStringLiteral("N")},
        {QStringLiteral("prefix"), QStringLiteral("File whose bytes precede the archive."), QStringLiteral("FILE")},
        {QStringLiteral("store"), QStringLiteral("Store files without compression.")},
        {QStringLiteral("secret-key"), QStringLiteral("keygen: secret key file to create."), QStringLiteral("FILE")},
        {QStringLiteral("public-key"), QStringLiteral("keygen: public key file to write."), QStringLiteral("FILE")},
    });
    // process() ends the program itself for --help and for unknown options, so the code below sees
    // only options that parsed.
    args.process(app);
    const QStringList positional = args.positionalArguments();
    // Exactly one command word is expected; with none or several, the help text goes to stderr.
    if (positional.size() != 1) {
        std::fputs(args.helpText().toLocal8Bit().constData(), stderr);
        return kExitUsage;
    }
    if (positional.first() == u"keygen")
        return keygen(args);
    if (positional.first() == u"build")
        return build(args);
    return failWith(QStringLiteral("unknown command %1").arg(positional.first()), kExitUsage);
}
