#pragma once

#include <QString>

namespace zyn {

struct AppConfig;

// Developer entry point until the player screens exist: one window with a browser host showing
// `address` (a player page or an HLS stream), Escape from the page closes it. Returns the exit code.
int runWebPreview(const AppConfig &config, const QString &address);

} // namespace zyn
