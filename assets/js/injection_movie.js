// Player pages of the video hosts: what is playing (fetchData) and a "watched" message when an
// item starts playing.
(function () {
  (window.__zynInjected = window.__zynInjected || []).push('movie');
  var api = window._ZYN_app_injected_API;
  if (!api) return;

  function text(v) { return v === undefined || v === null ? null : String(v); }

  api.fetchData = function () {
    var embed = window.ZYN_EMBED;
    if (!embed || embed.kind === 'ad' || embed.kind === 'trailer') return null;
    var id = text(embed.collapseId !== undefined ? embed.collapseId : embed.collapse_id);
    if (!id) return null;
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
  if (v && !v.paused) reportPlaying();
})();
