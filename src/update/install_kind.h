#pragma once

#include <QString>

// Whether this copy of the application may update itself. A copy installed by the system's package
// manager (the .deb), or by the install step into any prefix, is replaced by that package manager:
// its own update would land beside it in the root folder, and the launcher would go on starting the
// installed one. Only a copy run from where it was unpacked or built updates itself.
namespace zyn::update {

// The marker the install step puts beside the installed program's data, relative to the folder of
// the installed executable (<prefix>/bin → <prefix>/share/zyn).
inline constexpr char kInstalledMarker[] = "../share/zyn/package-managed";

// True when `executableDir` (the folder of the running executable) lies under a system prefix
// (/usr or /opt, after links are resolved), or has the install step's marker beside it.
[[nodiscard]] bool isPackageManaged(const QString &executableDir);

} // namespace zyn::update
