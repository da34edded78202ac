#pragma once

#include <QByteArray>
#include <QtGlobal>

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

} // namespace zyn::update
