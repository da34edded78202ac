#pragma once

// Builders for update packages in tests: a ZIP writer that can produce what no archiver would
// (links, duplicates, hostile names), the package trailer written byte by byte, and a way to run
// the installer to completion and get its failure text.
#include "data/installer/zyn_package_installer.h"
#include "update/package_archive.h"
#include "update/package_manifest.h"
#include "update/package_signature.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <array>

namespace testpkg {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline quint32 crc32(const QByteArray &data)
{
    static const auto table = [] {
        std::array<quint32, 256> t {};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data)
        c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// One stored (uncompressed) entry. unixMode 0 writes MS-DOS attributes instead of Unix ones.
struct RawEntry
{
    QByteArray name;
    QByteArray data;
    quint32 unixMode = 0100644;
};

inline void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

inline void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

inline void put64(QByteArray &out, qint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    out.append(b, 8);
}

// A ZIP archive with the entries exactly as given.
inline QByteArray rawZip(const QList<RawEntry> &entries)
{
    QByteArray out;
    QByteArray central;
    for (const RawEntry &e : entries) {
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32(e.data);
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800); // UTF-8 names
        put16(out, 0); // stored
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, quint32(e.data.size()));
        put32(out, quint32(e.data.size()));
        put16(out, quint16(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;

        put32(central, 0x02014b50);
        put16(central, e.unixMode ? quint16((3 << 8) | 20) : quint16(20));
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, quint32(e.data.size()));
        put32(central, quint32(e.data.size()));
        put16(central, quint16(e.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        const bool folder = e.name.endsWith('/');
        put32(central, e.unixMode ? e.unixMode << 16 : (folder ? 0x10u : 0x20u));
        put32(central, offset);
        central += e.name;
    }
    const quint32 centralOffset = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

// The manifest of these entries' files (folders skipped), as the package builder makes it.
inline zyn::update::PackageManifest manifestOf(const QList<RawEntry> &entries, qint64 versionCode, const QString &stamp)
{
    zyn::update::PackageManifest manifest;
    manifest.stamp = stamp;
    manifest.versionCode = versionCode;
    for (const RawEntry &e : entries) {
        if (e.name.endsWith('/') || e.name.endsWith('\\'))
            continue;
        const auto path = zyn::update::entryRelativePath(QString::fromUtf8(e.name));
        manifest.entries.append({path.value_or(QString::fromUtf8(e.name)), e.data.size(),
            QCryptographicHash::hash(e.data, QCryptographicHash::Sha256)});
    }
    std::sort(
        manifest.entries.begin(), manifest.entries.end(), [](const auto &a, const auto &b) { return a.path < b.path; });
    return manifest;
}

// The entries with the manifest and its signature by `secretKey` added.
inline QList<RawEntry> withManifest(
    QList<RawEntry> entries, const zyn::update::PackageManifest &manifest, const QByteArray &secretKey)
{
    const QByteArray bytes = manifest.encode();
    entries.append(RawEntry {zyn::update::kManifestFile, bytes});
    entries.append(RawEntry {zyn::update::kManifestSignatureFile, zyn::update::signBytes(bytes, secretKey)});
    return entries;
}

// A ZIP of the entries, signed for the given version and stamp.
inline QByteArray signedZip(const QList<RawEntry> &entries, const QByteArray &secretKey, qint64 versionCode = 20502,
    const QString &stamp = "v2")
{
    return rawZip(withManifest(entries, manifestOf(entries, versionCode, stamp), secretKey));
}

// prefix + zip + stamp + trailer, with the trailer written out field by field.
inline QByteArray package(const QByteArray &zip, const QByteArray &stamp, const QByteArray &prefix = {})
{
    QByteArray out = prefix + zip + stamp;
    put32(out, quint32(stamp.size()));
    put64(out, prefix.size());
    out += "ZYNPKG1\n";
    return out;
}

// Runs the installer to its end on a nested event loop. Empty on success, else the failure text.
inline QCoro::Task<QString> installCatching(
    zyn::ZynPackageInstaller &installer, QString path, zyn::ZynPackageInstaller::ProgressCallback progress)
{
    try {
        co_await installer.installAndRelaunch(std::move(progress), std::move(path));
    } catch (const zyn::PackageInstallError &e) {
        co_return e.message();
    }
    co_return QString();
}

inline QString install(zyn::ZynPackageInstaller &installer, const QString &path, QList<double> *progress = nullptr)
{
    return QCoro::waitFor(installCatching(installer, path, [progress](double v) {
        if (progress)
            progress->append(v);
    }));
}

// Every file (not folder) under `root`, relative to it, sorted.
inline QStringList filesUnder(const QString &root)
{
    QStringList out;
    QDirIterator it(
        root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

inline QStringList logLines(const QString &logPath)
{
    return QString::fromUtf8(readFile(logPath)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs a tool to its end; returns its exit code (-1 when it could not run).
inline int runTool(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return -1;
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace testpkg
