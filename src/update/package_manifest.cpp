/*
 * Turns a package manifest into JSON and back, and compares a folder on disk with one. decode
 * refuses the whole input at the first field or entry that breaks a rule, so a manifest it returns
 * has well-formed hashes, no two paths that differ only in letter case, and entries in path order.
 * find relies on that order for its binary search, while verifyTree works with entries in any
 * order. verifyTree makes two passes, first from the list to the disk and then from the disk to
 * the list, and takes the content hashes from sha256OfFile.
 */
#include "update/package_manifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace zyn::update {

namespace {

constexpr qint64 kChunk = 256 * 1024;

// Upper-case digits are refused: encode writes lower case, so each hash has just one accepted
// spelling.
bool isSha256Hex(const QString &text)
{
    if (text.size() != 64)
        return false;
    return std::all_of(
        text.cbegin(), text.cend(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// Entries are written in the order they have in the list. Nothing is sorted here, so the same
// entries in another order give other bytes and need another signature.
QByteArray PackageManifest::encode() const
{
    QJsonArray files;
    for (const ManifestEntry &e : entries)
        files.append(QJsonObject {{QStringLiteral("path"), e.path}, {QStringLiteral("size"), e.size},
            {QStringLiteral("sha256"), QString::fromLatin1(e.sha256.toHex())}});
    const QJsonObject root {{QStringLiteral("format"), kManifestFormat}, {QStringLiteral("stamp"), stamp},
        {QStringLiteral("versionCode"), versionCode}, {QStringLiteral("files"), files}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<PackageManifest> PackageManifest::decode(const QByteArray &bytes, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        setError(error, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    // A missing or non-numeric format becomes -1, which differs from kManifestFormat and is
    // refused like any other wrong number.
    if (root.value(QStringLiteral("format")).toInt(-1) != kManifestFormat) {
        setError(error, QStringLiteral("unknown format"));
        return std::nullopt;
    }
    PackageManifest m;
    const QJsonValue stamp = root.value(QStringLiteral("stamp"));
    const QJsonValue code = root.value(QStringLiteral("versionCode"));
    const QJsonValue files = root.value(QStringLiteral("files"));
    if (!stamp.isString() || !code.isDouble() || !files.isArray()) {
        setError(error, QStringLiteral("stamp, versionCode or files missing"));
        return std::nullopt;
    }
    m.stamp = stamp.toString();
    const double codeValue = code.toDouble();
    // The range is tested first because converting a double that does not fit qint64 is undefined.
    // The last test refuses fractions: 1.5 converts to 1, which is not 1.5.
    if (codeValue < 1 || codeValue > 2147483647.0 || codeValue != double(qint64(codeValue))) {
        setError(error, QStringLiteral("bad versionCode"));
        return std::nullopt;
    }
    m.versionCode = qint64(codeValue);
    QSet<QString> seen;
    for (const QJsonValue &value : files.toArray()) {
        // An element that is not an object becomes an empty one, and its empty path gets it
        // refused below.
        const QJsonObject file = value.toObject();
        ManifestEntry e;
        e.path = file.value(QStringLiteral("path")).toString();
        const double size = file.value(QStringLiteral("size")).toDouble(-1);
        const QString hash = file.value(QStringLiteral("sha256")).toString();
        // Checked against the largest exact whole double before it is converted.
        if (e.path.isEmpty() || size < 0 || size > 9007199254740992.0 || size != double(qint64(size))
            || !isSha256Hex(hash) || isManifestFile(e.path) || seen.contains(e.path.toCaseFolded())) {
            setError(error, QStringLiteral("bad entry ") + e.path);
            return std::nullopt;
        }
        // Stored case-folded, so "Bin/a.dll" after "bin/A.dll" is a duplicate; where the file
        // system ignores case, both would be one file.
        seen.insert(e.path.toCaseFolded());
        e.size = qint64(size);
        e.sha256 = QByteArray::fromHex(hash.toLatin1());
        m.entries.append(e);
    }
    // This must stay the same comparison as in find, or its binary search misses entries.
    std::sort(m.entries.begin(), m.entries.end(),
        [](const ManifestEntry &a, const ManifestEntry &b) { return a.path < b.path; });
    return m;
}

const ManifestEntry *PackageManifest::find(const QString &path) const
{
    // lower_bound gives the first entry not less than the path, which can be a greater one or the
    // end, hence the equality test. The returned pointer leads into entries and holds only while
    // that list is unchanged.
    const auto it = std::lower_bound(
        entries.cbegin(), entries.cend(), path, [](const ManifestEntry &e, const QString &p) { return e.path < p; });
    return it != entries.cend() && it->path == path ? &*it : nullptr;
}

bool isManifestFile(const QString &relativePath)
{
    return relativePath == QLatin1String(kManifestFile) || relativePath == QLatin1String(kManifestSignatureFile);
}

std::optional<QByteArray> sha256OfFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(buffer.data(), kChunk);
        if (n < 0)
            return std::nullopt;
        // Zero bytes means the end of the file, so an empty file yields the hash of no data rather
        // than null.
        if (n == 0)
            return hash.result();
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
}

QString verifyTree(const QString &root, const PackageManifest &manifest, const QStringList &alsoAllowed)
{
    const QDir dir(root);
    QSet<QString> listed;
    for (const ManifestEntry &e : manifest.entries) {
        listed.insert(e.path);
        const QString path = dir.filePath(e.path);
        const QFileInfo info(path);
        // isFile follows links, so a link to a regular file would pass it; isSymLink refuses that
        // case.
        if (info.isSymLink() || !info.isFile())
            return QStringLiteral("missing: ") + e.path;
        // Comparing sizes first refuses a file of the wrong length without reading it.
        if (info.size() != e.size)
            return QStringLiteral("size differs: ") + e.path;
        const auto hash = sha256OfFile(path);
        if (!hash || *hash != e.sha256)
            return QStringLiteral("content differs: ") + e.path;
    }
    // Hidden and system entries are included so that dot files, broken links and special files are
    // reported too.
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = dir.relativeFilePath(path);
        // Plain folders are passed over, so an empty extra folder is no mismatch. A link to a
        // folder is treated as an entry of its own and must be allowed by name.
        if (info.isDir() && !info.isSymLink())
            continue;
        if (!listed.contains(relative) && !isManifestFile(relative) && !alsoAllowed.contains(relative))
            return QStringLiteral("not in the manifest: ") + relative;
    }
    return {};
}

} // namespace zyn::update
