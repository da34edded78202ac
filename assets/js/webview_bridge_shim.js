// window.chrome.webview.postMessage for the page, as the original host offered it. The page's world
// has no way to the application of its own: each message goes to the relay of the application's
// isolated world (webview_relay.js) as a message to this very window, which the relay takes only
// from this window and hands on with the address of the document it came from. Only the top
// document gets it: a frame inside the page (an advertisement, say) has nothing to post with.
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
})();
