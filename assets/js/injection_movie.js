// Player pages of the video hosts: what is playing (fetchData) and a "watched" message when an
// item starts playing. In the application's script world, beside the common script.
(function () {
  (window.__zynInjected = window.__zynInjected || []).push('movie');
  var api = window._ZYN_app_injected_API;
  if (!api) return;

  function text(v) { return v === undefined || v === null ? null : String(v); }

  // What the address says when the page keeps no ZYN_EMBED: /embed/movie/<id> or
  // /embed/serial/<id>/<season>/<episode> (the form the player-links service hands out).
  function fromAddress() {
    var path = String(location.pathname || '');
    var m = /\/(?:serial|series|tv)\/(\d+)\/(\d+)\/(\d+)\/?$/i.exec(path);
    if (m) return { collapse_id: m[1], season: m[2], episode: m[3] };
    m = /\/(?:movie|film)\/(\d+)\/?$/i.exec(path);
    if (m) return { collapse_id: m[1], season: null, episode: null };
    return null;
  }

  api.fetchData = function () {
    var embed = api.embed();
    if (!embed) return fromAddress();
    if (embed.kind === 'ad' || embed.kind === 'trailer') return null;
    var id = text(embed.collapseId !== null ? embed.collapseId : embed.collapse_id);
    if (!id) return fromAddress();
    return { collapse_id: id, season: text(embed.season), episode: text(embed.episode) };
  };

  if (window.__zynMovie) return;
  window.__zynMovie = true;
  var lastSent = null;
  function reportPlaying() {
    var data = api.fetchData();
    if (!data) return;
    var key = data.collapse_id + '/' + data.season + '/' + data.episode;
    if (key === lastSent) return;
    lastSent = key;
    api.post({ zyn: 'watched', collapse_id: data.collapse_id, season: data.season, episode: data.episode });
  }
  document.addEventListener('playing', reportPlaying, true);
  var v = api.video();
  // A video in a frame of the page reports its events to that frame's document.
  if (v && v.ownerDocument && v.ownerDocument !== document)
    v.addEventListener('playing', reportPlaying, true);
  if (v && !v.paused) reportPlaying();
})();
