#pragma once

#include <QString>

namespace zyn {

// Where the stream page loads hls.js from, with the Subresource Integrity hash of that exact file
// ("sha384-..."), so a changed file on the CDN is refused by the browser instead of run.
struct HlsLibrary
{
    QString url;
    QString sri;
};

// The address as the content of a double-quoted script literal: backslashes doubled, quotes escaped,
// line feeds and carriage returns removed. Nothing else is touched.
[[nodiscard]] QString escapeStreamAddress(const QString &address);

// A complete HTML document that plays one HLS stream: hls.js when it loads and supports the
// address, the browser's own playback otherwise; in-page full screen refused; Escape posted once;
// the stream's state posted as it changes ("stream" messages carrying `load`, so the host can tell
// a report of this load from a late one of an earlier page).
[[nodiscard]] QString buildInAppStreamPlayerHtml(const QString &address, const HlsLibrary &library, int load = 0);

} // namespace zyn
