/*
 * Builds the stream page as one string: a script template is filled in, then joined with the
 * library tag and the video element. In the browser, the script uses hls.js if it loaded, is
 * supported and the address has ".m3u8" at its end or before a "?". A fatal hls.js error destroys
 * that player and falls back to the browser's own playback, where a video error is reported as
 * "failed", the last state a page can report. The C++ side keeps no state; the load number and the
 * video's data attributes tie a page to its host.
 */
#include "player/stream_player_html.h"

#include <algorithm>

namespace zyn {

namespace {

// Fits only values placed between double quotes, as both callers do: the quote, "&", "<" and ">"
// become entities, so the text cannot end the attribute or open a tag.
QString htmlAttribute(const QString &text)
{
    return text.toHtmlEscaped();
}

// The page's script. %ADDRESS% is replaced by the escaped address, %LOAD% by the load's number.
//
// The watchdog tells the application how the stream fares, as {zyn: "stream", state, load, detail}
// messages, each sent once per change of state: "playing" when the video's time moves on, "stalled"
// when neither the time moved nor a segment arrived for a while (longer before the first picture,
// which a busy machine may take time to show; never while the player has the video paused),
// "failed" when the browser's own playback gave up.
// The page never retries itself: the player decides when to load it again.
constexpr char16_t kScript[] = uR"JS(
(function () {
  var SRC = "%ADDRESS%";
  var LOAD = %LOAD%;
  var STALL_MS = 6000;
  var FIRST_PICTURE_MS = 15000;
  var video = document.getElementById('player');
  window.__zynStream = { mode: 'none', hlsRan: false, fallbacks: 0, state: 'starting' };

  function post(message) {
    try {
      if (window.chrome && window.chrome.webview && typeof window.chrome.webview.postMessage === 'function')
        window.chrome.webview.postMessage(JSON.stringify(message));
    } catch (e) {}
  }

  var lastTime = null;
  var everPlayed = false;
  var lastProgressAt = Date.now();
  var lastProblem = '';

  function report(state, detail) {
    if (window.__zynStream.state === state || window.__zynStream.state === 'failed') return;
    window.__zynStream.state = state;
    post({ zyn: 'stream', state: state, load: LOAD, detail: String(detail || '').slice(0, 200) });
  }
  function dataArrived() { lastProgressAt = Date.now(); }

  // The player's pause holds (the application marks the video): no play of the page's own (a
  // late autoplay, a start cut short by the pause and tried again) may undo it.
  function held() {
    try { return video.getAttribute('data-zyn-hold') === 'true'; } catch (e) { return false; }
  }
  function keepHeld() {
    if (held() && !video.paused) { try { video.pause(); } catch (e) {} }
  }

  function watch() {
    keepHeld();
    var t = Number(video.currentTime);
    if (isNaN(t)) t = 0;
    // A video that has played and is paused, or is held, was paused by the player: no stall while
    // it is, and the watch starts afresh when it plays on.
    if (video.paused && (everPlayed || held()) && !video.ended) {
      lastTime = t;
      lastProgressAt = Date.now();
      return;
    }
    if (lastTime !== null && t > lastTime) {
      everPlayed = true;
      lastProgressAt = Date.now();
      report('playing', '');
    }
    lastTime = t;
    if (Date.now() - lastProgressAt > (everPlayed ? STALL_MS : FIRST_PICTURE_MS))
      report('stalled', lastProblem || (everPlayed ? 'no new frames' : 'no picture'));
  }
  if (typeof setInterval === 'function') setInterval(watch, 500);
  // Playing is told as soon as the video starts or its time moves (the player's spinner waits for
  // it), not at the next look.
  video.addEventListener('timeupdate', watch);
  video.addEventListener('playing', function () {
    keepHeld();
    everPlayed = true;
    lastProgressAt = Date.now();
    report('playing', '');
  });

  video.addEventListener('error', function () {
    if (window.__zynStream.mode !== 'native') return;
    var code = video.error && video.error.code ? video.error.code : 0;
    report('failed', (lastProblem ? lastProblem + '; ' : '') + 'video error ' + code);
  });
  video.addEventListener('progress', function () {
    if (window.__zynStream.mode === 'native') dataArrived();
  });

  // The sound the application keeps, as the video's attributes say it now (none: full and heard).
  function applyAudio() {
    var muted = false;
    try {
      muted = video.getAttribute('data-zyn-muted') === 'true';
      var level = video.getAttribute('data-zyn-volume');
      if (level !== null && level !== '' && isFinite(Number(level)))
        video.volume = Math.min(1, Math.max(0, Number(level)));
    } catch (e) {}
    try { video.muted = muted; } catch (e) {}
  }

  function kick() {
    if (held()) return;
    try {
      video.muted = true;
      var p = video.play();
      if (p && typeof p.then === 'function') {
        p.then(applyAudio, function () {
          if (held()) return;
          video.muted = true;
          try { var q = video.play(); if (q && q.catch) q.catch(function () {}); } catch (e) {}
        });
      }
    } catch (e) {}
  }

  function playNative() {
    window.__zynStream.mode = 'native';
    video.src = SRC;
    video.addEventListener('loadeddata', kick);
    kick();
  }

  function playWithLibrary() {
    window.__zynStream.mode = 'hls';
    window.__zynStream.hlsRan = true;
    var hls = new Hls({
      enableWorker: true,
      lowLatencyMode: true,
      xhrSetup: function (xhr) { try { xhr.withCredentials = false; } catch (e) {} }
    });
    hls.loadSource(SRC);
    hls.attachMedia(video);
    hls.on(Hls.Events.MANIFEST_PARSED, kick);
    if (Hls.Events.FRAG_LOADED) hls.on(Hls.Events.FRAG_LOADED, dataArrived);
    hls.on(Hls.Events.ERROR, function (event, data) {
      if (data && data.fatal) {
        lastProblem = 'hls ' + (data.details || data.type || 'error');
        try { hls.destroy(); } catch (e) {}
        window.__zynStream.fallbacks += 1;
        playNative();
      }
    });
  }

  var libraryUsable = typeof Hls !== 'undefined' && Hls.isSupported() && /\.m3u8(\?|$)/i.test(SRC);
  if (libraryUsable) {
    playWithLibrary();
  } else {
    // Whether or not the browser claims HLS support, its own playback is the only way left.
    window.__zynStream.nativeHls = video.canPlayType('application/vnd.apple.mpegurl');
    playNative();
  }

  video.addEventListener('fullscreenchange', function () {
    if (document.fullscreenElement) {
      try { document.exitFullscreen(); } catch (e) {}
    }
  });

  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' || e.keyCode === 27) {
      try { e.preventDefault(); e.stopPropagation(); } catch (err) {}
      post({ zyn: 'escape' });
    }
  }, true);
})();
)JS";

} // namespace

// JavaScript reads the resulting literal back as the original address without its line breaks. The
// result is not yet fit for an inline script, since "</" passes through unchanged;
// buildInAppStreamPlayerHtml deals with that after inserting it.
QString escapeStreamAddress(const QString &address)
{
    QString s = address;
    // Backslashes must come first. For a"b the quote step gives a\"b, which stays inside the
    // literal; doubling backslashes afterwards would make it a\\"b, where the quote ends the
    // literal early.
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'\'', QStringLiteral("\\'"));
    s.replace(u'"', QStringLiteral("\\\""));
    // A raw line break inside a quoted JavaScript literal is a syntax error, which would stop the
    // whole script and with it every report to the host.
    s.remove(u'\n');
    s.remove(u'\r');
    return s;
}

QString buildInAppStreamPlayerHtml(
    const QString &address, const HlsLibrary &library, int load, std::optional<StreamAudio> audio)
{
    QString script = QString::fromUtf16(kScript);
    // The number goes in before the address, so an address that happens to contain "%LOAD%" keeps
    // that text. The script treats the number as opaque and only copies it into its "stream"
    // messages; it stands there unquoted, so it arrives as a JSON number, which streamReport
    // requires.
    script.replace(QStringLiteral("%LOAD%"), QString::number(load));
    script.replace(QStringLiteral("%ADDRESS%"), escapeStreamAddress(address));
    // A closing script tag inside the address would end the script early; "<\/" is the same text to JS.
    script.replace(QStringLiteral("</"), QStringLiteral("<\\/"));

    QString libraryTag;
    // Without a library address no tag is written, "Hls" stays undefined in the page and the
    // script goes straight to the browser's own playback. The same happens when the browser cannot
    // fetch the file or refuses it because its hash differs.
    if (!library.url.isEmpty()) {
        libraryTag = QStringLiteral("<script src=\"%1\"").arg(htmlAttribute(library.url));
        if (!library.sri.isEmpty())
            libraryTag += QStringLiteral(" integrity=\"%1\"").arg(htmlAttribute(library.sri));
        // The integrity check on a file from another origin needs a CORS request, which this
        // attribute asks for; without it the browser would block a library that carries a hash.
        // The tag has neither "async" nor "defer", so the library has run before the page's script
        // tests for it.
        libraryTag += QStringLiteral(" crossorigin=\"anonymous\"></script>");
    }

    // Stays empty when no sound is given, and the script then leaves the volume alone and unmutes
    // once playback has started. A volume of 1.7 with mute off is clamped and written as
    // data-zyn-volume="1.00" data-zyn-muted="false"; two decimals are kept, with a point whatever
    // the locale, as the script's Number() needs.
    QString audioAttributes;
    if (audio)
        audioAttributes = QStringLiteral(" %1=\"%2\" %3=\"%4\"")
                              .arg(QString::fromLatin1(kStreamVolumeAttribute))
                              .arg(std::clamp(audio->volume, 0.0, 1.0), 0, 'f', 2)
                              .arg(QString::fromLatin1(kStreamMutedAttribute),
                                  audio->muted ? QStringLiteral("true") : QStringLiteral("false"));

    // The parts are joined with "+" instead of being passed through arg(), which would take a
    // percent-escape in the address, such as "%20", for a place marker. The order matters too: the
    // script looks up the "player" element as soon as it runs, so it has to follow the video, and
    // the library tag has to come before both. The "muted" attribute only serves the start; when
    // play() succeeds, the script sets the sound from the data attributes.
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<style>\nhtml, body { margin: 0; padding: 0; width: 100%; height: 100%; background: #000; "
                          "overflow: hidden; }\n"
                          "video { width: 100%; height: 100%; object-fit: contain; background: #000; }\n</style>\n")
        + libraryTag
        + QStringLiteral("\n</head>\n<body>\n"
                         "<video id=\"player\" playsinline webkit-playsinline muted autoplay")
        + audioAttributes + QStringLiteral("></video>\n<script>") + script
        + QStringLiteral("</script>\n</body>\n</html>\n");
}

} // namespace zyn
