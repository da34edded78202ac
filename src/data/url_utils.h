#pragma once

#include <QString>

namespace zyn {

// Repairs addresses whose scheme lost one slash ("https:/host" → "https://host"); trims the text.
[[nodiscard]] QString normalizeHttpUrl(const QString &text);

} // namespace zyn
