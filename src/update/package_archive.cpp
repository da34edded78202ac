/*
 * Reads a zip package through libzip and vets its entries before anyone unpacks them. open() wraps
 * a byte range of a file as an archive. fileEntries() walks the central directory and either
 * returns the whole list of files or names the first problem. entryNamed() looks up a single entry
 * without that walk. An ArchiveEntry from either goes to openEntry(), whose Reader then streams
 * the content using the index stored in the entry.
 */
#include "update/package_archive.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <zip.h>

namespace zyn::update {

namespace {

constexpr quint32 kUnixTypeMask = 0170000;
constexpr quint32 kUnixRegular = 0100000;
constexpr quint32 kUnixFolder = 0040000;
constexpr quint32 kDosFolderAttribute = 0x10;

QString zipErrorText(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

enum class Kind
{
    File,
    Folder,
    Other
};

} // namespace

// Both separators are unified to a backslash first, so one set of checks covers either style;
// empty and "." parts are then dropped. For example "./bin//tool" splits into "bin" and "tool" and
// comes back as "bin/tool".
std::optional<QString> entryRelativePath(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The whole text is searched for "..", not single parts, so a name like "notes..txt" is
    // refused too.
    if (n.contains(QStringLiteral("..")) || n.startsWith(QLatin1Char('\\')) || n.contains(QLatin1Char(':')))
        return std::nullopt;
    QStringList parts;
    for (const QString &part : n.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (part != u".")
            parts << part;
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char('/'));
}

PackageArchive::PackageArchive(zip *archive)
    : m_zip(archive)
{ }

PackageArchive::~PackageArchive()
{
    // Closes the archive without writing anything back and frees the source it was opened from.
    zip_discard(m_zip);
}

std::unique_ptr<PackageArchive> PackageArchive::open(
    const QString &path, qint64 offset, qint64 length, QString *error, Check check)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *source
        = zip_source_file_create(QFile::encodeName(path).constData(), zip_uint64_t(offset), zip_int64_t(length), &err);
    if (!source) {
        if (error)
            *error = zipErrorText(&err);
        zip_error_fini(&err);
        return nullptr;
    }
    // Consistency checks compare every local header with the central directory, so an archive
    // that disagrees with itself is refused before anything is written.
    const int flags = ZIP_RDONLY | (check == Check::Consistency ? ZIP_CHECKCONS : 0);
    zip_t *archive = zip_open_from_source(source, flags, &err);
    if (!archive) {
        if (error)
            *error = zipErrorText(&err);
        // libzip takes the source over only when the open succeeds; after a failure it still has
        // to be freed here.
        zip_source_free(source);
        zip_error_fini(&err);
        return nullptr;
    }
    zip_error_fini(&err);
    return std::unique_ptr<PackageArchive>(new PackageArchive(archive));
}

// The list is collected locally and handed over only once the whole archive has passed, so on a
// problem *entries is left as it was.
EntryProblem PackageArchive::fileEntries(QList<ArchiveEntry> *entries, QString *badName) const
{
    QList<ArchiveEntry> files;
    QSet<QString> fileKeys;
    QSet<QString> folderKeys;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return EntryProblem::Corrupt;
        const QString name = QString::fromUtf8(st.name);

        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_zip, zip_uint64_t(i), 0, &opsys, &attributes) != 0)
            return EntryProblem::Corrupt;
        Kind kind = Kind::File;
        bool executable = false;
        if (opsys == ZIP_OPSYS_UNIX) {
            // Unix archivers keep the mode in the upper 16 bits: 0100755 gives the type 0100000, a
            // regular file, and 0111 finds its execute bits. A type of 0 counts as a file.
            const quint32 mode = attributes >> 16;
            const quint32 type = mode & kUnixTypeMask;
            if (type == kUnixFolder)
                kind = Kind::Folder;
            else if (type != 0 && type != kUnixRegular)
                kind = Kind::Other;
            executable = (mode & 0111) != 0;
        } else if (attributes & kDosFolderAttribute) {
            kind = Kind::Folder;
        }
        // A trailing separator marks a folder whatever the attributes say, except that a link or
        // device stays Other and is still refused.
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
            kind = kind == Kind::Other ? Kind::Other : Kind::Folder;
        if (kind == Kind::Folder)
            continue;
        if (badName)
            *badName = name;
        if (kind == Kind::Other)
            return EntryProblem::NotRegularFile;

        const auto relative = entryRelativePath(name);
        if (!relative)
            return EntryProblem::UnsafePath;
        // Case is folded so that "Bin/A" and "bin/a" clash here instead of overwriting each other
        // on a case-insensitive file system.
        const QString key = relative->toCaseFolded();
        // The folderKeys test catches a file "a" listed after "a/b"; the loop below catches the
        // opposite order.
        if (fileKeys.contains(key) || folderKeys.contains(key))
            return EntryProblem::Duplicate;
        fileKeys.insert(key);
        // Every parent must stay a folder: a file "a" and a file "a/b" cannot both exist.
        for (qsizetype slash = key.indexOf(QLatin1Char('/')); slash >= 0;
             slash = key.indexOf(QLatin1Char('/'), slash + 1)) {
            const QString parent = key.left(slash);
            if (fileKeys.contains(parent))
                return EntryProblem::Duplicate;
            folderKeys.insert(parent);
        }
        if (st.encryption_method != ZIP_EM_NONE)
            return EntryProblem::Corrupt;

        ArchiveEntry entry;
        entry.index = zip_uint64_t(i);
        entry.name = name;
        entry.relativePath = *relative;
        // An unknown size is listed as 0, so 0 does not prove that the entry is empty.
        entry.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        entry.executable = executable;
        files << entry;
    }
    if (badName)
        badName->clear();
    *entries = files;
    return EntryProblem::None;
}

std::optional<ArchiveEntry> PackageArchive::entryNamed(const QString &name) const
{
    const QByteArray utf8 = name.toUtf8();
    // The raw flag compares the stored bytes with the UTF-8 name, without libzip's guessing of
    // encodings.
    const zip_int64_t index = zip_name_locate(m_zip, utf8.constData(), ZIP_FL_ENC_RAW);
    if (index < 0)
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
        || st.encryption_method != ZIP_EM_NONE || name.endsWith(QLatin1Char('/')))
        return std::nullopt;
    ArchiveEntry entry;
    entry.index = zip_uint64_t(index);
    entry.name = name;
    // An unacceptable path does not fail the lookup; it only leaves relativePath empty.
    entry.relativePath = entryRelativePath(name).value_or(QString());
    entry.size = qint64(st.size);
    return entry;
}

PackageArchive::Reader::Reader(zip_file *file)
    : m_file(file)
{ }

PackageArchive::Reader::~Reader()
{
    zip_fclose(m_file);
}

// Returns the bytes read, possibly fewer than maxSize, 0 at the end and a negative value on
// failure. libzip compares the checksum on reaching the end, so read until 0 to learn of damaged
// data.
qint64 PackageArchive::Reader::read(char *buffer, qint64 maxSize, QString *error)
{
    const zip_int64_t n = zip_fread(m_file, buffer, zip_uint64_t(maxSize));
    if (n < 0 && error)
        *error = QString::fromUtf8(zip_file_strerror(m_file));
    return n;
}

// The Reader reads through this archive, so finish with it before the PackageArchive is destroyed.
std::unique_ptr<PackageArchive::Reader> PackageArchive::openEntry(const ArchiveEntry &entry, QString *error) const
{
    zip_file_t *file = zip_fopen_index(m_zip, entry.index, 0);
    if (!file) {
        if (error)
            *error = QString::fromUtf8(zip_strerror(m_zip));
        return nullptr;
    }
    return std::unique_ptr<Reader>(new Reader(file));
}

} // namespace zyn::update
