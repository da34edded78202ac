#pragma once

#include <QString>

namespace zyn {

// A size as the interface writes it, 1 KB = 1024 bytes, with a decimal point: "512 B", "1.5 KB",
// "3.2 MB", "5.00 GB".
[[nodiscard]] QString formatBytes(qint64 bytes);

} // namespace zyn
