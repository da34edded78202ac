#pragma once

#include <QString>

#include <optional>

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

// The sound the player keeps: the level of the video (0..1) and its mute.
struct StreamAudio
{
    double volume = 1.0;
    bool muted = false;
};

// The video's attributes that carry the sound to the stream page (the application changes them as
// the sound changes; the page reads them whenever it starts playback).
inline constexpr auto kStreamVolumeAttribute = "data-zyn-volume";
inline constexpr auto kStreamMutedAttribute = "data-zyn-muted";

// A complete HTML document that plays one HLS stream: hls.js when it loads and supports the
// address, the browser's own playback otherwise; in-page full screen refused; Escape posted once;
// the stream's state posted as it changes ("stream" messages carrying `load`, so the host can tell
// a report of this load from a late one of an earlier page). Playback starts muted (which the
// browser always allows) and is then heard at `audio`, or at full level without it.
[[nodiscard]] QString buildInAppStreamPlayerHtml(
    const QString &address, const HlsLibrary &library, int load = 0, std::optional<StreamAudio> audio = std::nullopt);

} // namespace zyn
