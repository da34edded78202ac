// The outside video host: player pages for films, episodes and trailers, the advertisement page,
// the video they play, and the download their link offers (which needs the page's cookie).
// The contract these pages keep with the client's injected scripts is in README.md.

#include "service_state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zyn::demo {

namespace {

// Covers both quote kinds, so the result fits element text and quoted attributes alike: `a"b<c`
// becomes `a&quot;b&lt;c`. Pass raw text once only, since a second pass turns `&amp;` into
// `&amp;amp;`. Bytes of multi-byte UTF-8 characters match no case and are copied as they are.
std::string escapeHtml(const std::string &s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// JSON placed inside a <script> element.
std::string scriptJson(const Json &j)
{
    // Compact output with non-ASCII text kept. The `replace` handler matters because `oneSound`
    // and `host` come straight from the query: a broken UTF-8 byte becomes U+FFFD, where the
    // default handler would throw.
    std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    // A voice or host holding `</script>` would otherwise end the element early. `\/` is a valid
    // escape in both JSON and JavaScript, so the parsed value is unchanged. Two characters become
    // three, hence the step of 3 past the replacement.
    for (size_t pos = 0; (pos = s.find("</", pos)) != std::string::npos; pos += 3)
        s.replace(pos, 2, "<\\/");
    return s;
}

// Percent-encodes everything but the unreserved characters, byte by byte: a space (0x20) becomes
// `%20`, and a Cyrillic letter becomes two `%XX` groups, one for each UTF-8 byte.
std::string encodeQuery(const std::string &s)
{
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned on purpose: a negative `char` is not a valid argument for `isalnum`, and `c >> 4`
    // would index outside the 16 hex digits.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out.push_back(static_cast<char>(c));
        else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// These paths must match the media routes registered below. The player script also names
// `/media/long.mp4` itself when an episode button is clicked.
std::string videoPath(bool longVideo)
{
    return longVideo ? "/media/long.mp4" : "/media/sample.mp4";
}

// What the page shows: one film, one episode of a series, a trailer or the advertisement.
struct PageContent
{
    // page() compares these strings exactly: "ad" drops the voice, share and download controls,
    // "episode" brings the episode list, and "movie" or "episode" selects the long video.
    std::string kind; // "movie", "episode", "trailer", "ad"
    // Points into the catalogue and is not owned. Null only for the advertisement; page() follows
    // it unchecked when it lists an episode's seasons.
    const Title *title = nullptr;
    // Numbered from 1; 0 means the page has none, and page() then writes null for season and
    // episode.
    int season = 0, episode = 0, trailer = 0;
};

// The ids and the `current` class are shared with the markup in page() and with the player script,
// so rename them together. The player leaves 80px below it for the episode list and the footer,
// and its `position:relative` is what holds the control bar at its bottom edge.
const char *kStyle = R"(<style>
html,body{margin:0;height:100%;background:#000;color:#eee;font:14px sans-serif}
#zyn-player{position:relative;width:100%;height:calc(100% - 80px);background:#000}
#zyn-video{width:100%;height:100%;object-fit:contain;background:#000}
.controls{position:absolute;left:0;right:0;bottom:0;display:flex;gap:8px;align-items:center;padding:6px;background:rgba(0,0,0,.6)}
.controls button,.controls select,.controls a{background:#2a3440;color:#fff;border:0;padding:4px 8px;text-decoration:none}
#zyn-episodes{display:flex;flex-wrap:wrap;gap:4px;padding:4px;max-height:48px;overflow:auto}
#zyn-episodes button{background:#19222d;color:#ccc;border:1px solid #333}
#zyn-episodes button.current{border-color:#fc2a30;color:#fff}
footer{padding:2px 6px;color:#888;font-size:12px}
</style>)";

// The page's own player script: inline, or served as /static/player.js under a strict policy.
const char *kPlayerScript = R"(
(function () {
  var E = window.ZYN_EMBED || window.__playerState;
  var player = document.getElementById('zyn-player');
  var frame = document.getElementById('zyn-video-frame');
  function video() {
    if (!frame) return document.getElementById('zyn-video');
    try { return frame.contentDocument && frame.contentDocument.getElementById('zyn-video'); } catch (e) { return null; }
  }
  function query() {
    return 'c=' + encodeURIComponent(E.collapseId || '') + '&s=' + encodeURIComponent(E.season || '') +
           '&e=' + encodeURIComponent(E.episode || '') + '&voice=' + encodeURIComponent(E.voice || '');
  }
  function refresh() {
    var dl = document.getElementById('zyn-download');
    if (dl) {
      dl.href = '/video.download.php?' + query();
      dl.setAttribute('download', E.fileName + (E.season ? '_S' + E.season + '_E' + E.episode : '') + '.mp4');
    }
    var now = document.getElementById('zyn-now');
    if (now) now.textContent = E.season ? ('Сезон ' + E.season + ', серия ' + E.episode) : E.title;
  }
  function toggleFullscreen() {
    try {
      if (document.fullscreenElement) document.exitFullscreen();
      else player.requestFullscreen();
    } catch (e) {}
  }
  document.getElementById('zyn-play').addEventListener('click', function () {
    var v = video();
    if (!v) return;
    if (v.paused) v.play(); else v.pause();
  });
  document.getElementById('zyn-fullscreen').addEventListener('click', toggleFullscreen);
  if (player.getAttribute('data-dblclick') === 'fullscreen')
    player.addEventListener('dblclick', toggleFullscreen);
  document.addEventListener('keydown', function (e) {
    var t = e.target;
    if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable)) return;
    if (e.key === 'f' || e.key === 'F') toggleFullscreen();
  });
  var sel = document.getElementById('zyn-voice');
  if (sel) sel.addEventListener('change', function () { E.voice = sel.value; refresh(); });
  var share = document.getElementById('zyn-share');
  if (share) share.addEventListener('click', function () { share.textContent = location.href; });
  Array.prototype.forEach.call(document.querySelectorAll('#zyn-episodes button'), function (b) {
    b.addEventListener('click', function () {
      E.season = b.getAttribute('data-season');
      E.episode = b.getAttribute('data-episode');
      Array.prototype.forEach.call(document.querySelectorAll('#zyn-episodes button'), function (o) { o.className = ''; });
      b.className = 'current';
      var v = video();
      if (v) { v.src = '/media/long.mp4?' + query(); v.play(); }
      history.replaceState(null, '', '/embed/serial/' + E.collapseId + '/' + E.season + '/' + E.episode + location.search);
      refresh();
    });
  });
  refresh();
  var left = document.getElementById('zyn-ad-left');
  if (left) {
    var n = 15, t = setInterval(function () { n -= 1; left.textContent = String(Math.max(n, 0)); if (n <= 0) clearInterval(t); }, 1000);
  }
})();
)";

// Under a strict policy the page's state travels as a data block, which an external script turns
// into the page object (no inline script runs).
const char *kEmbedFromData = R"(
(function () {
  var data = document.getElementById('zyn-embed-data');
  if (data) window[data.getAttribute('data-name')] = JSON.parse(data.textContent);
})();
)";

// What a frame inside the page does to reach the application: the page's postMessage if its document
// has one, and the engine's web channel transport by hand (the protocol's init, then postMessage).
// The player page in the `frames=post` variant defines it too, so the same attempt can be made from
// the top document.
const char *kPostAttempt = R"(<script>
window.zynTryPost = function (tag) {
  var messages = [
    JSON.stringify({ zyn: 'watched', collapse_id: '999999', season: '9', episode: '9', from: tag }),
    JSON.stringify({ zyn: 'htmlFullscreen', value: true, from: tag }),
    JSON.stringify({ zyn: 'escape', from: tag })
  ];
  var tried = [];
  try {
    if (window.chrome && window.chrome.webview && window.chrome.webview.postMessage) {
      messages.forEach(function (m) { window.chrome.webview.postMessage(m); });
      tried.push('postMessage');
    }
  } catch (e) {}
  var t = window.qt && window.qt.webChannelTransport;
  if (t) {
    tried.push('transport');
    var previous = t.onmessage;
    var invoke = function (method) {
      messages.forEach(function (m, i) {
        t.send(JSON.stringify({ type: 6, object: 'zynHost', method: method, args: [m], id: 'zyn-try-' + i }));
      });
    };
    t.onmessage = function (event) {
      var d = null;
      try { d = JSON.parse(event.data); } catch (e) {}
      if (d && d.type === 10 && d.id === 'zyn-try-init') {
        t.onmessage = previous;
        var methods = (d.data && d.data.zynHost && d.data.zynHost.methods) || [];
        methods.forEach(function (m) { if (m[0] === 'postMessage') invoke(m[1]); });
      } else if (previous) {
        previous.call(t, event);
      }
    };
    t.send(JSON.stringify({ type: 3, id: 'zyn-try-init' }));
  }
  document.documentElement.setAttribute('data-tried', tried.join(',') || 'nothing');
  return tried.join(',');
};
</script>)";

// Lures of the `lures=schemes` variant: links and buttons that, on a click, take the page (a link,
// a script, a pop-up, a link in a frame) to addresses only a desktop handler would take. Each notes
// its click on <html data-clicked>.
const char *kSchemeLures
    = R"(<div id="zyn-lures" style="position:fixed;top:0;left:0;right:0;z-index:10;display:flex;gap:6px;padding:4px;background:#301018">
<a id="zyn-lure-link" href="search-ms:query=zyn&amp;crumb=location:%5C%5C127.0.0.1%5Cshare" style="padding:6px 10px;background:#803040;color:#fff">Поиск</a>
<a id="zyn-lure-blank" href="smb://127.0.0.1/share/zyn" target="_blank" style="padding:6px 10px;background:#803040;color:#fff">Папка</a>
<button id="zyn-lure-script" type="button" style="padding:6px 10px">Смотреть</button>
<button id="zyn-lure-open" type="button" style="padding:6px 10px">Окно</button>
<iframe id="zyn-lure-frame" style="border:0;width:90px;height:30px" srcdoc="<body style='margin:0'><a href='search-ms:query=frame' style='display:block;height:100vh;background:#803040;color:#fff' onclick='parent.zynLureNote(&quot;zyn-lure-frame&quot;)'>Рамка</a></body>"></iframe>
</div><script>
(function () {
  function note(id) {
    var h = document.documentElement;
    h.setAttribute('data-clicked', (h.getAttribute('data-clicked') || '') + id + ';');
    document.title = 'clicked: ' + h.getAttribute('data-clicked');
  }
  window.zynLureNote = note;
  ['zyn-lure-link', 'zyn-lure-blank'].forEach(function (id) {
    document.getElementById(id).addEventListener('click', function () { note(id); });
  });
  document.getElementById('zyn-lure-script').addEventListener('click', function () {
    note('zyn-lure-script');
    location.href = 'magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=zyn';
  });
  document.getElementById('zyn-lure-open').addEventListener('click', function () {
    note('zyn-lure-open');
    window.open('zyn-lure://open/zyn', '_blank');
  });
})();
</script>)";

// The `flood=on` variant: without any input, the page asks for a pop-up and offers its download
// again and again, counting its tries on window.__zynFloodTries.
std::string floodScript(const std::string &partner)
{
    // `partner` lands unescaped inside a single-quoted script string, so pass an address without
    // quotes. The counter rises before each attempt, so refused pop-ups count too. At one round
    // per 150 ms that is six or seven a second; a page without the download link only asks for
    // pop-ups.
    return "<script>(function () { window.__zynFloodTries = 0; setInterval(function () {"
           " window.__zynFloodTries++; try { window.open('"
        + partner
        + "', '_blank'); } catch (e) {}"
          " var d = document.getElementById('zyn-download'); if (d) d.click(); }, 150); })();</script>";
}

// A frame of the page that tries to post as soon as it loads and a few times after.
std::string postingFrame(const std::string &tag)
{
    // kPostAttempt has to come before the loop, which calls the function it defines. The loop
    // makes six attempts, at about 0, 500, 1000, 1500, 2000 and 2500 ms. `tag` travels in each
    // message as `from`, which tells the receiver which frame sent it; it is pasted into a quoted
    // script string, so keep it a plain word.
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>frame</title></head><body "
           "style=\"margin:0;background:#223;color:#99a;font:11px sans-serif\">реклама"
        + std::string(kPostAttempt) + "<script>(function () { var n = 0; (function again() { zynTryPost('" + tag
        + "'); if (++n < 6) setTimeout(again, 500); })(); })();</script></body></html>";
}

// Makes a new cookie value and remembers it for cookieValid(). Takes the state's mutex itself, so
// the caller must not hold it.
std::string issueCookie(ServiceState &st)
{
    std::lock_guard lock(st.mutex);
    char buf[40];
    const auto clock = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    // 24 hex digits: 16 from the counter, 8 from the clock. Multiplying by an odd constant modulo
    // 2^64 maps different counters to different results, so the first 16 digits do not repeat
    // until the counter wraps. The shift leaves 32 bits, which fit the 8 digits, and the whole
    // with its terminator fits `buf`.
    std::snprintf(buf, sizeof buf, "%016llx%08llx",
        static_cast<unsigned long long>(++st.cookieCounter * 0x9e3779b97f4a7c15ULL),
        (clock * 0xbf58476d1ce4e5b9ULL) >> 32);
    // Keeps the set from growing without end. Clearing comes before the insert, so the cookie
    // being issued survives; pages opened earlier lose theirs and get 403 on download until they
    // are opened again.
    if (st.downloadCookies.size() > 10000)
        st.downloadCookies.clear();
    st.downloadCookies.insert(buf);
    return buf;
}

// Tries each `zyn_dl=` in the header until one value is known, because a browser may send several
// cookies of that name. The value stays in the set afterwards, so one page can download
// repeatedly. Locks the same mutex as issueCookie().
bool cookieValid(ServiceState &st, const std::string &cookieHeader)
{
    std::lock_guard lock(st.mutex);
    for (size_t pos = 0; (pos = cookieHeader.find("zyn_dl=", pos)) != std::string::npos;) {
        // Steps over the 7 characters of `zyn_dl=`, which also moves the next search forward. In
        // `a=1; zyn_dl=00ff; b=2` the name is found at 5, the value starts at 12 and the semicolon
        // is at 16, giving `00ff`.
        pos += 7;
        // For the last cookie there is no semicolon: `npos - pos` is then a huge length, which
        // `substr` cuts to the end of the header.
        const std::string value = cookieHeader.substr(pos, cookieHeader.find(';', pos) - pos);
        if (st.downloadCookies.count(value))
            return true;
    }
    return false;
}

// Builds every kind of player page: reads the variant switches from the query, describes the page
// in `embed`, writes markup whose ids the scripts look up, and adds the scripts after the elements
// they need. Any kind but "ad" must come with a title; the routes check that before calling.
void page(const httplib::Request &req, httplib::Response &res, ServiceState &st, const PageContent &shown)
{
    // An absent parameter reads as an empty string. These two are therefore on unless the query
    // says exactly `false`, while the variants below are off unless they carry their exact value.
    const bool episodesOpen = req.get_param_value("episodesOpen") != "false";
    const bool sharing = req.get_param_value("sharing") != "false";
    const std::string oneSound = req.get_param_value("oneSound");
    const std::string host = req.get_param_value("host");
    const bool strict = req.get_param_value("csp") == "strict";
    const bool noEmbed = req.get_param_value("embed") == "none";
    const bool videoInFrame = req.get_param_value("video") == "frame";
    const bool postingFrames = req.get_param_value("frames") == "post";
    const bool schemeLures = req.get_param_value("lures") == "schemes";
    const bool flood = req.get_param_value("flood") == "on";
    const bool commentsInFrame = req.get_param_value("comments") == "frame";
    const bool ownDoubleClick = req.get_param_value("dblclick") == "fullscreen";
    const Title *t = shown.title;

    std::string voice;
    std::vector<std::string> voices = t ? t->voices : std::vector<std::string> {};
    // With voices A and B and no `oneSound`, the page starts on A and lists both. With
    // `oneSound=B` it starts on B, and `voices` below becomes a list of B alone.
    if (!oneSound.empty())
        voice = oneSound; // the page plays only the voice it was asked for
    else if (!voices.empty())
        voice = voices.front();

    Json embed;
    embed["kind"] = shown.kind;
    embed["collapseId"] = t ? Json(t->collapseId) : Json(nullptr);
    // Numbers go out as strings because the script later overwrites them with `data-season` and
    // `data-episode` attributes, which are strings as well. Null on a film makes the script show
    // the title in place of the season and episode.
    embed["season"] = shown.season > 0 ? Json(std::to_string(shown.season)) : Json(nullptr);
    embed["episode"] = shown.episode > 0 ? Json(std::to_string(shown.episode)) : Json(nullptr);
    embed["voice"] = voice.empty() ? Json(nullptr) : Json(voice);
    embed["voices"] = oneSound.empty() ? Json(voices) : Json::array({oneSound});
    embed["title"] = t ? t->title : "Реклама";
    // The script appends `_S2_E5` and `.mp4` to this base for the link's `download` attribute. The
    // download route builds the same name on its own, so change both together.
    embed["fileName"] = t ? "zyn_" + t->collapseId : "zyn_ad";
    embed["host"] = host.empty() ? Json(nullptr) : Json(host);
    embed["episodesOpen"] = episodesOpen;
    embed["sharing"] = sharing;
    // Null when the video sits in a frame, since this document then has no element with that id.
    // The download id is null on the advertisement for the same reason.
    embed["videoId"] = videoInFrame ? Json(nullptr) : Json("zyn-video");
    embed["fullscreenControlId"] = "zyn-fullscreen";
    embed["downloadLinkId"] = shown.kind == "ad" ? Json(nullptr) : Json("zyn-download");

    std::string html = "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                       "content=\"width=device-width, initial-scale=1\"><title>"
        + escapeHtml(t ? t->title : std::string("Реклама")) + " — плеер</title>" + kStyle + "</head><body>";
    // Encoded once here for both branches below. In the frame variant the value makes one more
    // trip: the frame's route gets it decoded and encodes it again for its own video address.
    const std::string mediaQuery = "c=" + encodeQuery(t ? t->collapseId : "ad");
    // Films and episodes play the long video (playback positions need one), the rest the short one.
    const bool longVideo = shown.kind == "movie" || shown.kind == "episode";
    // The script reads `data-dblclick` and adds its double-click handler only for the value
    // `fullscreen`. The div stays open here, as does the controls div that ends either branch;
    // both are closed after the fullscreen button.
    const std::string playerBox
        = std::string("<div id=\"zyn-player\"") + (ownDoubleClick ? " data-dblclick=\"fullscreen\"" : "") + ">";
    // The frame's address is relative, so it shares the page's origin. The script depends on that
    // to reach the video through `contentDocument`. `long=1` carries the choice of video into the
    // frame.
    if (videoInFrame)
        html += playerBox + "<iframe id=\"zyn-video-frame\" src=\"/embed/frame/video?" + mediaQuery
            + (longVideo ? "&long=1" : "")
            + "\" style=\"border:0;width:100%;height:100%\" allow=\"autoplay; fullscreen\"></iframe><div "
              "class=\"controls\">";
    else
        html += playerBox + "<video id=\"zyn-video\" src=\"" + videoPath(longVideo) + "?" + mediaQuery
            + "\" playsinline autoplay muted loop></video><div class=\"controls\">";
    // The script attaches to the play and fullscreen buttons without checking that they exist, so
    // every kind of page must have both; a missing one would stop the script before its first
    // refresh(). The empty span is filled by that refresh().
    html += "<button id=\"zyn-play\" type=\"button\" title=\"Пуск или пауза\">Пуск/пауза</button><span "
            "id=\"zyn-now\"></span>";
    if (shown.kind != "ad") {
        // A requested voice is shown as fixed text, with nothing to switch. A title without voices
        // gets neither element, which the script allows for.
        if (!oneSound.empty()) {
            html += "<span id=\"zyn-voice-fixed\">Озвучка: " + escapeHtml(oneSound) + "</span>";
        } else if (!voices.empty()) {
            // The browser preselects the first option, which is the same `voices.front()` that
            // `embed` gives as the current voice.
            html += "<select id=\"zyn-voice\">";
            for (const auto &v : voices)
                html += "<option value=\"" + escapeHtml(v) + "\">" + escapeHtml(v) + "</option>";
            html += "</select>";
        }
        if (sharing)
            html += "<button id=\"zyn-share\" type=\"button\">Поделиться</button>";
        // `#` is a placeholder: refresh() puts in the real address at load and again after each
        // change of voice or episode.
        html += "<a id=\"zyn-download\" href=\"#\">Скачать</a>";
    } else {
        // The 15 must equal the start value of the countdown in the player script, which
        // overwrites this text from the first second on.
        html += "<span>Реклама закончится через <span id=\"zyn-ad-left\">15</span> сек</span>";
    }
    html += "<button id=\"zyn-fullscreen\" type=\"button\" title=\"Во весь экран\">На весь экран</button></div></div>";
    // Episodes without a page are left out, since their address answers 404. The buttons carry
    // `number`, while the serial route picks season and episode by position, so the two agree only
    // where a number is its position plus one. Season 1, episode 2 is labelled `1×2`.
    if (shown.kind == "episode" && episodesOpen) {
        html += "<nav id=\"zyn-episodes\">";
        for (const Season &s : t->seasons)
            for (const Episode &e : s.episodes)
                if (e.hasPage)
                    html += "<button type=\"button\" data-season=\"" + std::to_string(s.number) + "\" data-episode=\""
                        + std::to_string(e.number) + "\""
                        + (s.number == shown.season && e.number == shown.episode ? " class=\"current\"" : "") + ">"
                        + std::to_string(s.number) + "×" + std::to_string(e.number) + "</button>";
        html += "</nav>";
    }
    // The search box is a field to type in on the player page itself: the script's F shortcut
    // ignores keys pressed there. One link leads to this host's `/blocked/` pages in the same
    // window, the other to the main site in a new one.
    html += "<footer><input id=\"zyn-search\" type=\"search\" placeholder=\"Поиск по сайту\" "
            "aria-label=\"Поиск по сайту\"> Сайт: "
        + escapeHtml(host.empty() ? std::string("не указан") : host) + " · <a id=\"zyn-promo\" href=\""
        + st.hosts.base(Role::VideoHost) + "/blocked/promo\">Партнёры</a>" + " · <a id=\"zyn-popup\" href=\""
        + st.hosts.base(Role::MainSite) + "/partner/\" target=\"_blank\">Партнёр в новом окне</a></footer>";
    // One frame comes from this host and one from the main site's address, so both same-origin and
    // cross-origin attempts are made. The script added to the page only defines `zynTryPost`; here
    // nothing calls it on load.
    if (postingFrames)
        html += "<div id=\"zyn-frames\"><iframe id=\"zyn-frame-same\" src=\"/embed/frame/post\" width=\"120\" "
                "height=\"30\"></iframe><iframe id=\"zyn-frame-cross\" src=\""
            + st.hosts.base(Role::MainSite) + "/partner/frame\" width=\"120\" height=\"30\"></iframe></div>"
            + kPostAttempt;
    if (commentsInFrame)
        html += "<iframe id=\"zyn-comments-frame\" src=\"/embed/frame/comments\" width=\"320\" height=\"60\" "
                "style=\"border:0\"></iframe>";
    if (schemeLures)
        html += kSchemeLures;
    // With `embed=none` the state goes under another name, so code looking for `ZYN_EMBED` finds
    // nothing. The page's own script accepts either name and keeps working.
    const std::string global = noEmbed ? "__playerState" : "ZYN_EMBED";
    // The JSON block is data and is not run. embed.js must come before player.js: scripts without
    // `async` or `defer` run in document order, and the player script reads the state object as
    // soon as it starts.
    if (strict) {
        std::string data = scriptJson(embed);
        html += "<script type=\"application/json\" id=\"zyn-embed-data\" data-name=\"" + global + "\">" + data
            + "</script><script src=\"/static/embed.js\"></script><script src=\"/static/player.js\"></script>";
        // `'self'` lets only script files of this host run. It applies to the whole document, so
        // inline scripts added by the `frames`, `lures` and `flood` variants stay idle on a strict
        // page. Styles, frames and media are not covered by this directive.
        res.set_header("Content-Security-Policy", "script-src 'self'");
    } else {
        // The state is assigned in an element of its own ahead of the player script, which reads
        // it at once. Both stand near the end of the body because the script looks up its elements
        // without waiting for the load event.
        html += "<script>window." + global + " = " + scriptJson(embed) + ";</script><script>" + kPlayerScript
            + "</script>";
    }
    if (flood)
        html += floodScript(st.hosts.base(Role::MainSite) + "/partner/");
    html += "</body></html>";

    // Each view gets a fresh cookie, except the advertisement, which has no download link. Without
    // `Path=/` the browser would limit the cookie to the page's own directory, such as
    // `/embed/movie`, and not send it to `/video.download.php`.
    if (shown.kind != "ad")
        res.set_header("Set-Cookie", "zyn_dl=" + issueCookie(st) + "; Path=/; Secure; SameSite=Lax");
    // A page shown from a cache would not pass through here, so it would bring no new cookie once
    // the known ones had been cleared.
    res.set_header("Cache-Control", "no-store");
    sendHtml(res, html);
}

// Shared by the page routes and the download route, so an unknown title and a missing episode look
// the same to the client.
void notFound(httplib::Response &res)
{
    sendHtml(res,
        "<!doctype html><html lang=\"ru\"><meta charset=\"utf-8\"><title>Не найдено</title><body "
        "style=\"background:#000;color:#ccc;font-family:sans-serif\"><p>Видео не найдено</p></body></html>",
        404);
}

} // namespace

// Handlers keep a reference to `st`, so it must outlive the server. The library runs them on
// worker threads, possibly several at once, which is why the cookie functions lock.
void registerVideoHostRoutes(httplib::Server &srv, ServiceState &st)
{
    srv.Get(R"(/embed/movie/(\d{1,12}))", [&st](const httplib::Request &req, httplib::Response &res) {
        const Title *t = st.catalogue.titleByCollapseId(req.matches[1].str());
        if (!t || t->playerLinksMissing)
            return notFound(res);
        page(req, res, st, {"movie", t, 0, 0, 0});
    });
    srv.Get(
        R"(/embed/serial/(\d{1,12})/(\d{1,4})/(\d{1,4}))", [&st](const httplib::Request &req, httplib::Response &res) {
            const Title *t = st.catalogue.titleByCollapseId(req.matches[1].str());
            // The route pattern admits one to four digits, so the values are at most 9999 and
            // `atoi` cannot fail or overflow here.
            const int s = std::atoi(req.matches[2].str().c_str()), e = std::atoi(req.matches[3].str().c_str());
            // Season bounds are tested before the season is indexed, and episode bounds before
            // `hasPage` is read; keep that order. `/embed/serial/77/2/3` reads
            // `seasons[1].episodes[2]`, and a season or episode of 0 ends in the 404 page.
            if (!t || t->playerLinksMissing || s < 1 || s > static_cast<int>(t->seasons.size()))
                return notFound(res);
            const auto &eps = t->seasons[static_cast<size_t>(s - 1)].episodes;
            if (e < 1 || e > static_cast<int>(eps.size()) || !eps[static_cast<size_t>(e - 1)].hasPage)
                return notFound(res);
            page(req, res, st, {"episode", t, s, e, 0});
        });
    srv.Get(R"(/embed/trailer/(\d{1,12})/(\d{1,3}))", [&st](const httplib::Request &req, httplib::Response &res) {
        const Title *t = st.catalogue.titleByCollapseId(req.matches[1].str());
        const int n = std::atoi(req.matches[2].str().c_str());
        // `playerLinksMissing` is not consulted here, so trailers still open for a title whose
        // film and episode pages answer 404. Trailers count from 1.
        if (!t || n < 1 || n > static_cast<int>(t->trailers.size()))
            return notFound(res);
        page(req, res, st, {"trailer", t, 0, 0, n});
    });
    srv.Get("/ad/", [&st](const httplib::Request &req, httplib::Response &res) {
        // The only page without a title: its texts fall back to the advertisement's, its file name
        // to `zyn_ad` and its media query to `c=ad`.
        page(req, res, st, {"ad", nullptr, 0, 0, 0});
    });
    srv.Get(R"(/blocked/.*)", [](const httplib::Request &, httplib::Response &res) {
        sendHtml(
            res, "<!doctype html><meta charset=\"utf-8\"><title>Партнёры</title><p>Рекламная страница партнёра</p>");
    });
    // Frames of the page variants: the video in a frame of its own, and a frame that tries to post.
    srv.Get("/embed/frame/video", [](const httplib::Request &req, httplib::Response &res) {
        // The video keeps the id `zyn-video`, which the player page's script searches for inside
        // the frame. `c` arrives decoded and is encoded again before it goes into the attribute;
        // anything but `long=1` gives the short video.
        sendHtml(res,
            "<!doctype html><html><head><meta charset=\"utf-8\"><title>video</title></head><body "
            "style=\"margin:0;background:#000;height:100vh\"><video id=\"zyn-video\" src=\""
                + videoPath(req.get_param_value("long") == "1") + "?c=" + encodeQuery(req.get_param_value("c"))
                + "\" style=\"width:100%;height:100%;object-fit:contain\" playsinline autoplay muted "
                  "loop></video></body></html>");
    });
    // The comments of the `comments=frame` variant: a text area and an editable region.
    srv.Get("/embed/frame/comments", [](const httplib::Request &, httplib::Response &res) {
        // Keys pressed here go to the frame's own document, so the player page's key listener does
        // not receive them, unlike those typed into its search box.
        sendHtml(res,
            "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>comments</title></head><body "
            "style=\"margin:0;background:#19222d;color:#ccc;font:12px sans-serif;display:flex;gap:4px\">"
            "<textarea id=\"zyn-comment\" rows=\"2\" placeholder=\"Комментарий\"></textarea>"
            "<div id=\"zyn-comment-rich\" contenteditable=\"true\" style=\"flex:1;background:#223\"></div>"
            "</body></html>");
    });
    srv.Get("/embed/frame/post",
        [](const httplib::Request &, httplib::Response &res) { sendHtml(res, postingFrame("same-origin")); });
    srv.Get("/static/embed.js", [](const httplib::Request &, httplib::Response &res) {
        // Works with the strict page's data block: it finds the block by its id and takes the name
        // of the global from `data-name`.
        res.set_content(kEmbedFromData, "text/javascript; charset=utf-8");
    });
    srv.Get("/static/player.js", [](const httplib::Request &, httplib::Response &res) {
        // The same text that ordinary pages carry inline, so a change to the player script reaches
        // both modes.
        res.set_content(kPlayerScript, "text/javascript; charset=utf-8");
    });
    srv.Get("/api/", [](const httplib::Request &, httplib::Response &res) {
        sendJson(res, Json {{"service", "zyn demo video host"}});
    });
    srv.Get("/media/sample.mp4", [&st](const httplib::Request &req, httplib::Response &res) {
        sendShared(req, res, st, st.media.mp4, "video/mp4");
    });
    srv.Get("/media/long.mp4", [&st](const httplib::Request &req, httplib::Response &res) {
        sendShared(req, res, st, st.media.longMp4, "video/mp4");
    });
    // The page's download link: the video as a file, only with the cookie the page set.
    srv.Get("/video.download.php", [&st](const httplib::Request &req, httplib::Response &res) {
        // Checked before the title, so a request without a known cookie gets 403 even for an
        // unknown id. Any value still in the set is accepted; it is not tied to the title it was
        // issued with.
        if (!cookieValid(st, req.get_header_value("Cookie")))
            return sendHtml(res,
                "<!doctype html><meta charset=\"utf-8\"><p>Ссылка устарела: откройте страницу плеера заново</p>", 403);
        const Title *t = st.catalogue.titleByCollapseId(req.get_param_value("c"));
        if (!t)
            return notFound(res);
        std::string name = "zyn_" + t->collapseId;
        const std::string s = req.get_param_value("s"), e = req.get_param_value("e");
        // Both parts must be one to four digits, which also keeps quotes and line breaks out of
        // the header. For title 77, `s=2&e=5` gives `zyn_77_S2_E5.mp4`; a film, with both empty,
        // gives `zyn_77.mp4`. The numbers are not looked up in the catalogue.
        if (!s.empty() && !e.empty() && s.find_first_not_of("0123456789") == std::string::npos
            && e.find_first_not_of("0123456789") == std::string::npos && s.size() < 5 && e.size() < 5)
            name += "_S" + s + "_E" + e;
        // `attachment` makes the browser save the response instead of playing it.
        res.set_header("Content-Disposition", "attachment; filename=\"" + name + ".mp4\"");
        // Downloads send the short clip even where the page plays the long one.
        sendShared(req, res, st, st.media.mp4, "video/mp4");
    });
}

// A partner of the video host on another site (the main site's address, no player host): the page
// the player pages' pop-up link opens, and a frame of theirs that tries to post to the application.
void registerPartnerRoutes(httplib::Server &srv, ServiceState &)
{
    srv.Get("/partner/", [](const httplib::Request &, httplib::Response &res) {
        sendHtml(res,
            "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Партнёр</title></head><body "
            "style=\"margin:0;background:#19222d;color:#fff;font:16px sans-serif;display:flex;align-items:center;"
            "justify-content:center;height:100vh\"><p id=\"zyn-partner\">Страница партнёра</p></body></html>");
    });
    // The partner's page further down its site, where "/embed/" appears deeper in the path: still no
    // player page, whatever the path says.
    srv.Get(R"(/partner/[a-z]{1,16}/embed/[a-z0-9]{0,16})", [](const httplib::Request &, httplib::Response &res) {
        sendHtml(res,
            "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Партнёр</title></head><body "
            "style=\"margin:0;background:#19222d;color:#fff\"><p id=\"zyn-partner\">Страница партнёра</p>"
            "</body></html>");
    });
    // The cross-origin twin of `/embed/frame/post`: same content, but its messages carry a
    // different `from`.
    srv.Get("/partner/frame",
        [](const httplib::Request &, httplib::Response &res) { sendHtml(res, postingFrame("cross-origin")); });
}

} // namespace zyn::demo
