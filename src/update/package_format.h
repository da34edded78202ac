#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

// The update package: any bytes, a ZIP archive, a stamp of N bytes of UTF-8 text, then a
// 20-byte trailer: N (signed 32-bit), Z (the ZIP's offset, signed 64-bit), both little-endian,
// and the 8 marker bytes "ZYNPKG1\n". The package builder and the installer both use this.
namespace zyn::update {

inline constexpr char kPackageMarker[] = "ZYNPKG1\n";
inline constexpr int kMarkerSize = 8;
inline constexpr int kTrailerSize = 20; // N + Z + marker
inline constexpr int kMaxStampSize = 512;
// The smallest file that can hold a trailer and a one-byte stamp.
inline constexpr int kMinPackageSize = kTrailerSize + 1;

// Names the package format fixes.
inline constexpr char kAppExecutable[] = "zyn.exe";
inline constexpr char kHelperExecutable[] = "ZYNApplyUpdate.exe";
inline constexpr char kStampFile[] = ".zyn_pkg_stamp";
inline constexpr char kSignatureSuffix[] = ".sig";

// The trailer for a stamp of `stampSize` bytes and a ZIP at `zipOffset`.
[[nodiscard]] QByteArray encodeTrailer(qint32 stampSize, qint64 zipOffset);

// Little-endian integers of the trailer.
[[nodiscard]] qint32 readLe32(const char *bytes);
[[nodiscard]] qint64 readLe64(const char *bytes);

// How many bytes from a package's end hold its trailer and its longest possible stamp: a reader
// passes the last min(length, kPackageEndSize) bytes of the file to decodePackageEnd.
inline constexpr int kPackageEndSize = kTrailerSize + kMaxStampSize;

// Where the parts of a package lie, as its trailer and stamp tell.
struct PackageLayout
{
    qint32 stampSize = 0;
    qint64 stampPos = 0; // = zipOffset + zipSize
    qint64 zipOffset = 0;
    qint64 zipSize = 0; // never 0
    QString stamp; // the stamp text as stored (not trimmed)
};

// The text shown for a damaged package: "Пакет обновления повреждён (<what>)".
[[nodiscard]] QString corruptPackageText(const QString &what);

// Reads the trailer and the stamp of a package file of `length` bytes from `end`, its last bytes
// (at least the last min(length, kPackageEndSize)). A package whose trailer does not describe a
// stamp and a non-empty ZIP inside the file gives null, with `error` set to the text for the user.
[[nodiscard]] std::optional<PackageLayout> decodePackageEnd(QByteArrayView end, qint64 length, QString *error);

} // namespace zyn::update
