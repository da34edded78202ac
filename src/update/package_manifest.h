#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The signed list of everything an update package holds. The package builder writes it into the
// archive as ".zyn_manifest" (JSON) with ".zyn_manifest.sig" (an Ed25519 signature of its bytes by
// the publisher); the installer checks every entry against it while unpacking and the update helper
// checks the unpacked folder again right before it starts the new version. Signing the list rather
// than single files means no file of the package can be replaced, added or left out, and the stamp
// and version code it carries stop an old package from being replayed.
namespace zyn::update {

inline constexpr char kManifestFile[] = ".zyn_manifest";
inline constexpr char kManifestSignatureFile[] = ".zyn_manifest.sig";
inline constexpr int kManifestFormat = 1;
// A manifest is a few hundred bytes per file; anything larger is not one.
inline constexpr qint64 kMaxManifestSize = 16 * 1024 * 1024;

struct ManifestEntry
{
    QString path; // relative, "/"-separated, as entryRelativePath gives it
    qint64 size = 0;
    QByteArray sha256; // 32 raw bytes
};

struct PackageManifest
{
    QString stamp; // the package's stamp, trimmed
    qint64 versionCode = 0;
    QList<ManifestEntry> entries; // sorted by path

    // Canonical JSON (the bytes that are signed).
    [[nodiscard]] QByteArray encode() const;
    // Null, with `error`, for anything that is not a well-formed manifest of this format.
    [[nodiscard]] static std::optional<PackageManifest> decode(const QByteArray &bytes, QString *error = nullptr);
    [[nodiscard]] const ManifestEntry *find(const QString &path) const;
};

// Whether a relative path is one of the manifest's own two files.
[[nodiscard]] bool isManifestFile(const QString &relativePath);

// The SHA-256 of a file's content, or null when it cannot be read.
[[nodiscard]] std::optional<QByteArray> sha256OfFile(const QString &path);

// Checks a folder against the manifest: every listed file present as a regular file with its size
// and hash, and no other file or link except the manifest's own files and `alsoAllowed` (names at
// the top). Empty when it matches, else what does not.
[[nodiscard]] QString verifyTree(
    const QString &root, const PackageManifest &manifest, const QStringList &alsoAllowed = {});

} // namespace zyn::update
