// window.chrome.webview.postMessage for the page, as the original host offered it. The page's world
// has no way to the application of its own: each message goes to the relay of the application's
// isolated world (webview_relay.js) as a message to this very window, which the relay takes only
// from this window and hands on with the address of the document it came from. Only the top
// document gets it: a frame inside the page (an advertisement, say) has nothing to post with.
//
// The application's scripts run in their own world, where the page's globals do not exist; what a
// player page says about itself (its ZYN_EMBED object) is handed over on request: the event
// "zyn-embed-request" on the document is answered at once by "zyn-embed-answer", whose detail is the
// JSON text of the object's plain fields. It is the page's word and is taken as data only.
(function () {
  if (window.top !== window) return;
  if (window.chrome && window.chrome.webview && window.chrome.webview.__zynShim) return;
  window.chrome = window.chrome || {};
  var send = window.postMessage.bind(window);
  window.chrome.webview = {
    __zynShim: true,
    postMessage: function (message) {
      try { send({ __zynWebviewMessage: message }, '*'); } catch (e) {}
    }
  };
  var fields = ['kind', 'collapseId', 'collapse_id', 'season', 'episode', 'videoId'];
  document.addEventListener('zyn-embed-request', function () {
    var answer = null;
    try {
      var embed = window.ZYN_EMBED;
      if (embed && typeof embed === 'object') {
        answer = {};
        fields.forEach(function (name) {
          var value = embed[name];
          if (typeof value === 'string' || typeof value === 'number') answer[name] = String(value);
          else if (value === null) answer[name] = null;
        });
      }
    } catch (e) { answer = null; }
    document.dispatchEvent(new CustomEvent('zyn-embed-answer', { detail: JSON.stringify(answer) }));
  }, true);
})();
