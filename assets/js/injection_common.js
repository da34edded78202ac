// What every player page gets: the application's page interface with the video controls, and the
// Escape key reported to the application. It runs in the application's own script world of the top
// document: the page shares its DOM (the video, its events) but not its script objects, so the page
// can neither see nor redefine the interface, and its messages go through the relay as the
// application's own.
(function () {
  (window.__zynInjected = window.__zynInjected || []).push('common');
  if (window.__zynCommon) return;
  window.__zynCommon = true;

  function post(message) {
    try {
      if (window.__zynRelay) window.__zynRelay.post(JSON.stringify(message));
    } catch (e) {}
  }

  // What the page says about itself (its ZYN_EMBED), asked from the page's world through the shim
  // (webview_bridge_shim.js), or null. The page's word, taken as data: only short texts or null of
  // the known fields are kept.
  var embedFields = ['kind', 'collapseId', 'collapse_id', 'season', 'episode', 'videoId'];
  function pageEmbed() {
    var text = null;
    function take(e) { if (typeof e.detail === 'string') text = e.detail; }
    document.addEventListener('zyn-embed-answer', take, true);
    try { document.dispatchEvent(new CustomEvent('zyn-embed-request')); } catch (e) {}
    document.removeEventListener('zyn-embed-answer', take, true);
    if (text === null || text.length > 4096) return null;
    var raw;
    try { raw = JSON.parse(text); } catch (e) { return null; }
    if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
    var embed = {};
    embedFields.forEach(function (name) {
      var value = raw[name];
      if (typeof value === 'string' && value.length <= 200) embed[name] = value;
      else embed[name] = null;
    });
    return embed;
  }

  // The page's video: the one the page names, else the first in this document or, depth first, in
  // a frame of the same origin (players often sit in an iframe of their own). Frames of another
  // origin cannot be reached and are skipped.
  function videoIn(win, depth) {
    var doc;
    try { doc = win.document; } catch (e) { return null; }
    if (!doc) return null;
    var found = doc.querySelector('video');
    if (found || depth > 3) return found;
    for (var i = 0; i < win.frames.length; ++i) {
      var inner = videoIn(win.frames[i], depth + 1);
      if (inner) return inner;
    }
    return null;
  }

  function findVideo() {
    var embed = pageEmbed();
    var byId = embed && embed.videoId ? document.getElementById(embed.videoId) : null;
    if (byId && byId.tagName !== 'VIDEO') byId = null;
    return byId || videoIn(window, 0);
  }

  var api = window._ZYN_app_injected_API || {};
  api.post = post;
  api.video = findVideo;
  api.embed = pageEmbed;
  api.playPause = function () {
    var v = findVideo();
    if (!v) return false;
    if (v.paused || v.ended) {
      var p = v.play();
      if (p && typeof p.catch === 'function') p.catch(function () {});
    } else {
      v.pause();
    }
    return true;
  };
  api.play = function () {
    var v = findVideo();
    if (!v) return false;
    if (v.paused || v.ended) {
      var p = v.play();
      if (p && typeof p.catch === 'function') p.catch(function () {});
    }
    return true;
  };
  api.pause = function () {
    var v = findVideo();
    if (!v) return false;
    if (!v.paused) v.pause();
    return true;
  };
  api.rewind = function (n) {
    var v = findVideo();
    var step = Number(n);
    if (!v || !isFinite(step)) return false;
    var target = (v.currentTime || 0) + step;
    if (target < 0) target = 0;
    if (isFinite(v.duration) && target > v.duration) target = v.duration;
    v.currentTime = target;
    return true;
  };
  // Where the video is: seconds into it and its length in seconds (null while not known, or for
  // a stream without an end), or null without a video.
  api.position = function () {
    var v = findVideo();
    if (!v) return null;
    var t = Number(v.currentTime), d = Number(v.duration);
    return { position: isFinite(t) && t > 0 ? t : 0, duration: isFinite(d) && d > 0 ? d : null };
  };

  function start(v) {
    var p = v.play();
    if (p && typeof p.catch === 'function') p.catch(function () {});
  }

  // Held: the video stays paused (it may autoplay, or appear later), until hold(false) or a
  // seek that plays.
  var holding = false, holdTimer = null;
  function keepHeld(e) {
    if (holding && e.target && !e.target.paused && e.target === findVideo()) e.target.pause();
  }
  function holdVideo() {
    var v = findVideo();
    if (!v) return;
    if (!v.__zynHeldWatch) {
      // Set in this script world only: the page does not see it.
      v.__zynHeldWatch = true;
      v.addEventListener('play', keepHeld);
      v.addEventListener('playing', keepHeld);
    }
    if (holding && !v.paused) v.pause();
  }
  api.hold = function (on) {
    holding = !!on;
    if (holdTimer !== null) clearInterval(holdTimer);
    holdTimer = null;
    if (holding) {
      holdVideo();
      holdTimer = setInterval(holdVideo, 200);
    }
    return true;
  };

  // A seek to `seconds` made once the video can take it: it may appear late or still be loading,
  // so a seek waits for the video's metadata (for a minute at most) and is made once. `then`:
  // 'play' plays from there (and ends a hold), 'pause' pauses, anything else leaves it. A later
  // seek takes the place of a waiting one. True when the seek was made at once.
  var waitingSeek = null;
  api.seekTo = function (seconds, then) {
    var target = Number(seconds);
    if (!isFinite(target) || target < 0) return false;
    if (waitingSeek) waitingSeek.end();
    var seek = { done: false, video: null, timer: null };
    var deadline = Date.now() + 60000;
    function forget() {
      if (seek.video) {
        seek.video.removeEventListener('loadedmetadata', attempt);
        seek.video.removeEventListener('canplay', attempt);
      }
      seek.video = null;
    }
    seek.end = function () {
      seek.done = true;
      if (seek.timer !== null) clearInterval(seek.timer);
      forget();
      if (waitingSeek === seek) waitingSeek = null;
    };
    function attempt() {
      if (seek.done) return false;
      var v = findVideo();
      if (v !== seek.video) {
        forget();
        if (v) {
          seek.video = v;
          v.addEventListener('loadedmetadata', attempt);
          v.addEventListener('canplay', attempt);
        }
      }
      if (!v || v.readyState < 1) {
        if (Date.now() > deadline) {
          seek.end();
          if (then === 'play') api.hold(false);
        }
        return false;
      }
      var t = target, d = Number(v.duration);
      if (isFinite(d) && d > 0 && t > d) t = d;
      seek.end();
      try { v.currentTime = t; } catch (e) {}
      if (then === 'play') {
        api.hold(false);
        start(v);
      } else if (then === 'pause' && !v.paused) {
        v.pause();
      }
      return true;
    }
    waitingSeek = seek;
    if (attempt()) return true;
    seek.timer = setInterval(attempt, 250);
    return false;
  };
  api.seekWaiting = function () { return waitingSeek !== null; };
  if (typeof api.fetchData !== 'function') api.fetchData = function () { return null; };
  window._ZYN_app_injected_API = api;

  // Whether the video plays, told on every change (the application keeps the screen awake and
  // shows the state to the desktop). Media events do not bubble: they are caught on the way down,
  // in this document and in the document of a video that sits in a frame.
  var lastPlaying = null;
  function reportPlayback() {
    var v = findVideo();
    var playing = !!(v && !v.paused && !v.ended);
    if (playing === lastPlaying) return;
    lastPlaying = playing;
    post({ zyn: 'playback', value: playing });
  }
  ['playing', 'play', 'pause', 'ended', 'emptied'].forEach(function (name) {
    document.addEventListener(name, reportPlayback, true);
  });
  var shown = findVideo();
  if (shown && shown.ownerDocument && shown.ownerDocument !== document)
    ['playing', 'play', 'pause', 'ended', 'emptied'].forEach(function (name) {
      shown.ownerDocument.addEventListener(name, reportPlayback, true);
    });
  reportPlayback();

  // The page's own video played to its end (the application then plays what follows it). Only
  // the video the interface controls counts, and only at its end: a short clip of its own in the
  // page (an advertisement in an element beside it) ends without moving anything.
  function reportEnded(e) {
    var v = findVideo();
    if (!v || e.target !== v) return;
    var d = v.duration;
    if (!isFinite(d) || d <= 0 || (v.currentTime || 0) < d - 1) return;
    post({ zyn: 'ended', duration: d });
  }
  document.addEventListener('ended', reportEnded, true);
  if (shown && shown.ownerDocument && shown.ownerDocument !== document)
    shown.ownerDocument.addEventListener('ended', reportEnded, true);

  document.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' || e.keyCode === 27) post({ zyn: 'escape' });
  }, true);

  // The sound the application keeps (its level and mute): set on the page's video, and again on
  // each video the page shows later (one that appears late, a new source). Once per video and
  // setting, so that the page's own controls change it in between.
  var audio = null, audioRound = 0;
  function applyAudio(v) {
    if (!audio || !v || v.__zynAudioRound === audioRound) return;
    // Set in this script world only: the page does not see it.
    v.__zynAudioRound = audioRound;
    try { v.volume = audio.volume; } catch (e) {}
    try { v.muted = audio.muted; } catch (e) {}
  }
  api.setAudio = function (volume, muted) {
    var level = Number(volume);
    if (!isFinite(level)) return false;
    audio = { volume: Math.min(1, Math.max(0, level)), muted: !!muted };
    audioRound += 1;
    applyAudio(findVideo());
    return true;
  };
  function onNewSource(e) {
    var v = findVideo();
    if (!audio || !v || e.target !== v) return;
    v.__zynAudioRound = -1;
    applyAudio(v);
  }

  // Whether an editable element of the page has the focus (an input for text, a text area, an
  // editable region; inside a frame of the same origin too): the application then leaves the keys
  // to the page. Told on every change.
  var textInputs = { text: 1, search: 1, email: 1, url: 1, tel: 1, password: 1, number: 1, date: 1,
                     'datetime-local': 1, month: 1, time: 1, week: 1 };
  function focusedElement() {
    var el = null;
    try { el = document.activeElement; } catch (e) {}
    for (var depth = 0; el && (el.tagName === 'IFRAME' || el.tagName === 'FRAME') && depth < 4; ++depth) {
      var inner = null;
      try { inner = el.contentDocument; } catch (e) {}
      if (!inner) return null;
      el = inner.activeElement;
    }
    return el;
  }
  function isEditable(el) {
    if (!el) return false;
    if (el.isContentEditable) return true;
    var tag = String(el.tagName || '').toUpperCase();
    if (tag === 'TEXTAREA') return !el.disabled && !el.readOnly;
    if (tag !== 'INPUT') return false;
    var type = String(el.type || 'text').toLowerCase();
    return !!textInputs[type] && !el.disabled && !el.readOnly;
  }
  var editing = false;
  function reportEditing() {
    var now = false;
    try { now = document.hasFocus() && isEditable(focusedElement()); } catch (e) {}
    if (now === editing) return;
    editing = now;
    post({ zyn: 'editing', value: now });
  }
  function editingSoon() { setTimeout(reportEditing, 0); }

  // A double click on the page's video, or on what lies over it without being one of the page's
  // controls, asks the application to toggle its full screen. A page that toggles its own full
  // screen on that double click keeps it: nothing is asked then.
  var controlsSelector = 'a,button,input,select,textarea,label,summary,video[controls],[contenteditable],' +
    '[role=button],[role=slider],[role=menu],[role=menuitem],[role=tab],[role=checkbox],[role=listbox],' +
    '[role=option],[role=toolbar]';
  var controlWords = /control|button|menu|setting|slider|progress|seek|volume|toolbar|caption|subtitle/i;
  function isControl(el) {
    for (var n = el, depth = 0; n && n.nodeType === 1 && depth < 12; n = n.parentElement, ++depth) {
      if (n.tagName === 'VIDEO') return n.hasAttribute('controls');
      try { if (n.matches && n.matches(controlsSelector)) return true; } catch (e) {}
      var names = String(n.id || '') + ' ' + (typeof n.className === 'string' ? n.className : '');
      if (controlWords.test(names)) return true;
    }
    return false;
  }
  // The video's rectangle in the viewport of `win`, through the frames between them.
  function rectIn(win, v) {
    var r = v.getBoundingClientRect(), left = r.left, top = r.top;
    var w = v.ownerDocument.defaultView;
    for (var depth = 0; w && w !== win && depth < 4; ++depth) {
      var frame = null;
      try { frame = w.frameElement; } catch (e) {}
      if (!frame) return null;
      var fr = frame.getBoundingClientRect();
      left += fr.left; top += fr.top;
      w = frame.ownerDocument.defaultView;
    }
    return w === win ? { left: left, top: top, right: left + r.width, bottom: top + r.height } : null;
  }
  var lastOwnFullscreen = 0;
  function noteFullscreen() { lastOwnFullscreen = Date.now(); }
  function onDoubleClick(e) {
    var v = findVideo();
    var target = e.target;
    if (!v || !target || target.nodeType !== 1) return;
    var view = target.ownerDocument && target.ownerDocument.defaultView;
    if (target !== v) {
      if (isControl(target)) return;
      var r = view ? rectIn(view, v) : null;
      if (!r || e.clientX < r.left || e.clientX > r.right || e.clientY < r.top || e.clientY > r.bottom) return;
    } else if (v.hasAttribute('controls')) {
      return;
    }
    var at = Date.now();
    setTimeout(function () {
      if (lastOwnFullscreen >= at) return;
      post({ zyn: 'fullscreenToggle' });
    }, 300);
  }

  // The documents watched: this one, and that of the video and of the frames of the same origin,
  // as they appear.
  function watchDocument(doc) {
    if (!doc || doc.__zynWatched) return;
    doc.__zynWatched = true;
    doc.addEventListener('focusin', editingSoon, true);
    doc.addEventListener('focusout', editingSoon, true);
    doc.addEventListener('dblclick', onDoubleClick, false);
    doc.addEventListener('fullscreenchange', noteFullscreen, true);
    doc.addEventListener('webkitfullscreenchange', noteFullscreen, true);
    doc.addEventListener('loadstart', onNewSource, true);
  }
  function watchFrames(win, depth) {
    for (var i = 0; i < win.frames.length && depth < 3; ++i) {
      var doc = null;
      try { doc = win.frames[i].document; } catch (e) {}
      if (!doc) continue;
      watchDocument(doc);
      watchFrames(win.frames[i], depth + 1);
    }
  }
  function tick() {
    watchFrames(window, 0);
    var v = findVideo();
    if (v) {
      watchDocument(v.ownerDocument);
      applyAudio(v);
    }
    reportEditing();
  }
  watchDocument(document);
  window.addEventListener('blur', editingSoon, true);
  window.addEventListener('focus', editingSoon, true);
  setInterval(tick, 500);
  tick();
})();
