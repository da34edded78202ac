// Arbitrary bytes as the ZIP of an update package, read from a file as the installer reads it: opened,
// its entries listed and checked, and every entry read to its end. Nothing may crash or leak, and an
// accepted list must keep every file inside the application folder with one entry per target.

#include "fuzz_check.h"
#include "update/package_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>

using namespace zyn::update;
using zyn::fuzz::check;

namespace {

// Bytes read from one input at most: a small deflated entry can claim many megabytes.
constexpr qint64 kReadBudget = 4 << 20;

// In memory where the system offers it: on a disk file system, rewriting one file thousands of times
// a second waits for the disk (a truncated file is flushed when it is closed).
QString scratchTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString parent = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return QDir(parent).filePath(QStringLiteral("zyn-fuzz-XXXXXX"));
}

const QString &archivePath()
{
    static QTemporaryDir dir(scratchTemplate());
    static const QString path = QDir(dir.path()).filePath(QStringLiteral("fuzz.zip"));
    return path;
}

bool writeArchive(const uint8_t *data, size_t size)
{
    QFile file(archivePath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

// A place inside the folder: no parent steps, no root, no drive, no empty or "." part, and it reads
// back as itself.
void checkRelativePath(const QString &relative)
{
    check(!relative.isEmpty() && !relative.startsWith(u'/') && !relative.contains(QStringLiteral(".."))
            && !relative.contains(u':') && !relative.contains(u'\\'),
        "relative path stays inside");
    for (const QString &part : relative.split(u'/'))
        check(!part.isEmpty() && part != u".", "relative path parts");
    check(entryRelativePath(relative) == relative, "relative path is its own form");
}

void checkEntries(const QList<ArchiveEntry> &entries)
{
    QSet<QString> files;
    for (const ArchiveEntry &entry : entries) {
        check(entryRelativePath(entry.name) == entry.relativePath, "entry path from its name");
        checkRelativePath(entry.relativePath);
        const QString key = entry.relativePath.toCaseFolded();
        check(!files.contains(key), "one entry per target");
        files.insert(key);
    }
    // No file stands where another entry needs a folder.
    for (const QString &key : std::as_const(files)) {
        for (qsizetype slash = key.indexOf(u'/'); slash >= 0; slash = key.indexOf(u'/', slash + 1))
            check(!files.contains(key.left(slash)), "a file's parent is a folder");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The name rule alone, on the bytes as text.
    if (const auto relative
        = entryRelativePath(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size))))
        checkRelativePath(*relative);

    check(writeArchive(data, size), "temporary archive written");
    QString error;
    const auto archive = PackageArchive::open(archivePath(), 0, qint64(size), &error);
    if (!archive) {
        check(!error.isEmpty(), "refusal has a reason");
        return 0;
    }
    QList<ArchiveEntry> entries;
    QString badName;
    if (archive->fileEntries(&entries, &badName) != EntryProblem::None)
        return 0;
    check(badName.isEmpty(), "no bad name on success");
    checkEntries(entries);

    static QByteArray buffer(65536, Qt::Uninitialized);
    qint64 budget = kReadBudget;
    for (const ArchiveEntry &entry : std::as_const(entries)) {
        const auto reader = archive->openEntry(entry, &error);
        if (!reader)
            continue;
        for (qint64 n = 1; n > 0 && budget > 0; budget -= n) {
            n = reader->read(buffer.data(), buffer.size(), &error);
            check(n <= buffer.size(), "read stays in the buffer");
            if (n < 0)
                break;
        }
    }
    return 0;
}
