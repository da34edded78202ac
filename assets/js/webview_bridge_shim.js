// window.chrome.webview.postMessage for the page, as the original host offered it: messages go to
// the application over the web channel, queued until the channel is open. Only the top document
// gets it: a frame inside the page (an advertisement, say) has nothing to post with, and the engine
// drops what a frame sends on its own transport.
(function () {
  if (window.top !== window) return;
  if (window.chrome && window.chrome.webview && window.chrome.webview.__zynShim) return;
  window.chrome = window.chrome || {};
  var queue = [];
  var sink = null;
  window.chrome.webview = {
    __zynShim: true,
    postMessage: function (message) {
      if (sink) sink.postMessage(message); else queue.push(message);
    }
  };
  function open() {
    if (typeof QWebChannel === 'undefined' || !window.qt || !window.qt.webChannelTransport) return false;
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      sink = channel.objects.zynHost;
      var pending = queue;
      queue = [];
      for (var i = 0; i < pending.length; ++i) sink.postMessage(pending[i]);
    });
    return true;
  }
  if (!open()) document.addEventListener('DOMContentLoaded', open);
})();
