// The relay between the top document and the application, in the application's own script world:
// the page's script can neither see nor replace it, and the web channel's transport exists only in
// this world. What the page posts (webview_bridge_shim.js) arrives here as a message to this window;
// one from any other window (a frame of the page, a pop-up) is not the page's and is dropped. The
// application's own scripts of this world post through window.__zynRelay.post, and their messages go
// on marked as the application's: the page's world can neither reach that function nor set the mark.
// Each message goes on with this document's address, read here where the page cannot forge it: the
// application judges it by the document that sent it, not by whatever is shown when it arrives.
(function () {
  if (window.top !== window) return;
  if (window.__zynRelay) return;
  var queue = [];
  var sink = null;
  function deliver(message, fromApplication) {
    var sender = String(location.href);
    if (sink) sink.postMessage(sender, message, fromApplication);
    else queue.push([sender, message, fromApplication]);
  }
  window.__zynRelay = {
    post: function (message) { deliver(message, true); }
  };
  window.addEventListener('message', function (event) {
    if (event.source !== window || !event.data || typeof event.data !== 'object') return;
    if (!Object.prototype.hasOwnProperty.call(event.data, '__zynWebviewMessage')) return;
    deliver(event.data.__zynWebviewMessage, false);
  }, true);
  function open() {
    if (typeof QWebChannel === 'undefined' || !window.qt || !window.qt.webChannelTransport) return false;
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      sink = channel.objects.zynHost;
      var pending = queue;
      queue = [];
      for (var i = 0; i < pending.length; ++i) sink.postMessage(pending[i][0], pending[i][1], pending[i][2]);
    });
    return true;
  }
  if (!open()) document.addEventListener('DOMContentLoaded', open);
})();
