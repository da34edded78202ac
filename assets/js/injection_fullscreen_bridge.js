// Reports the page's HTML full screen to the application as "htmlFullscreen" messages.
// Runs at document creation and again after each load, in the application's script world (the page
// can neither stop it nor post in its name); the flag keeps the listeners single.
(function () {
  (window.__zynInjected = window.__zynInjected || []).push('bridge');
  if (window.__zynFullscreenBridge) return;
  window.__zynFullscreenBridge = true;
  function post(value) {
    try {
      if (window.__zynRelay) window.__zynRelay.post(JSON.stringify({ zyn: 'htmlFullscreen', value: value }));
    } catch (e) {}
  }
  var last = null;
  function onChange() {
    var now = !!(document.fullscreenElement || document.webkitFullscreenElement);
    if (now === last) return;
    last = now;
    post(now);
  }
  document.addEventListener('fullscreenchange', onChange, true);
  document.addEventListener('webkitfullscreenchange', onChange, true);
})();
