#pragma once

#include <QString>

namespace zyn {

class WebEnvironment;

// Developer entry point until the player screens exist: one window with a browser host showing
// `address` (a player page or an HLS stream) in the application's browser environment, Escape from
// the page closes it. Returns the exit code.
int runWebPreview(WebEnvironment &environment, const QString &address);

} // namespace zyn
