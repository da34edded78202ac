#pragma once

#include <QString>

namespace zyn {

// True when the address names an HLS playlist (".m3u8" in any letter case).
[[nodiscard]] bool isHlsUrl(const QString &address);

} // namespace zyn
