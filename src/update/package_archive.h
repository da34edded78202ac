#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct zip;
struct zip_file;

namespace zyn::update {

// Where an archive entry lands inside the application folder: its name with slashes and
// backslashes both taken as separators, empty and "." parts dropped, joined with "/".
// Null for a name that could leave the folder or is not a plain relative name: one containing
// "..", one beginning with a separator, one with a colon (drive letters, alternate streams), and
// one that names nothing.
[[nodiscard]] std::optional<QString> entryRelativePath(const QString &name);

struct ArchiveEntry
{
    quint64 index = 0;
    QString name; // as stored in the archive
    QString relativePath; // from entryRelativePath
    qint64 size = 0;
    bool executable = false; // any execute bit in the entry's Unix attributes
};

// Why an archive's entry list was refused.
enum class EntryProblem
{
    None,
    UnsafePath,
    NotRegularFile, // a symbolic link, device, pipe or socket
    Duplicate, // two entries for one target (compared without case, as Windows does)
    Corrupt
};

// A ZIP archive read from a file in pieces: only its directory is held in memory.
class PackageArchive
{
public:
    PackageArchive(const PackageArchive &) = delete;
    PackageArchive &operator=(const PackageArchive &) = delete;
    ~PackageArchive();

    // How much of the archive open() reads: only its central directory, or also every local header,
    // compared with the directory (an archive that disagrees with itself is then refused).
    enum class Check
    {
        Directory,
        Consistency
    };

    // Opens the `length` bytes at `offset` of the file as an archive, in place. Null with `error`
    // when they are not a ZIP archive (not a consistent one, with Check::Consistency).
    [[nodiscard]] static std::unique_ptr<PackageArchive> open(
        const QString &path, qint64 offset, qint64 length, QString *error, Check check = Check::Consistency);

    // The file entry stored under exactly `name`, looked up in the directory without reading or
    // checking any other entry; null when there is none or it is a folder.
    [[nodiscard]] std::optional<ArchiveEntry> entryNamed(const QString &name) const;

    // The file entries in archive order (folder entries skipped), each checked. On a problem the
    // list is not filled and `badName` holds the entry's name as stored.
    [[nodiscard]] EntryProblem fileEntries(QList<ArchiveEntry> *entries, QString *badName) const;

    // Reads one entry's content in pieces; the last read also checks its CRC.
    class Reader
    {
    public:
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;
        ~Reader();
        // Bytes read, 0 at the end, -1 on corruption (`error` filled).
        [[nodiscard]] qint64 read(char *buffer, qint64 maxSize, QString *error);

    private:
        friend class PackageArchive;
        explicit Reader(zip_file *file);
        zip_file *m_file;
    };
    [[nodiscard]] std::unique_ptr<Reader> openEntry(const ArchiveEntry &entry, QString *error) const;

private:
    explicit PackageArchive(zip *archive);
    zip *m_zip;
};

} // namespace zyn::update
