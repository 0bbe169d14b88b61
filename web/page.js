// The page around the game: checks for WebGL 2, switches to a newer cached build before anything
// loads, downloads the game with a progress bar, starts it, offers pause, mute and reduce-motion
// buttons placed clear of the game's panels, tells the game the screen's safe area and whether
// it is touch-only, buzzes on a hit to the captain, and gives tests and curious players a handle
// (window.broadside).
(function () {
  'use strict';
  var site = window.BROADSIDE_SITE || { version: 'dev', files: {} };
  var loading = document.getElementById('loading');
  var fill = document.getElementById('fill');
  var status = document.getElementById('status');
  var canvas = document.getElementById('canvas');

  function fail(text) {
    loading.style.display = 'none';
    document.getElementById('why').textContent = text;
    document.getElementById('message').style.display = 'flex';
  }

  function hasWebGL2() {
    try {
      var probe = document.createElement('canvas');
      var gl = probe.getContext('webgl2');
      if (!gl) return false;
      var lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return true;
    } catch (e) {
      return false;
    }
  }

  // A build that the service worker has cached whole but not yet put in charge takes over now,
  // before any game file is fetched, and the page starts again on it: never old and new files
  // in one run.
  function newerBuildFirst() {
    if (!('serviceWorker' in navigator) || !navigator.serviceWorker.controller) {
      return Promise.resolve();
    }
    return navigator.serviceWorker.getRegistration().then(function (reg) {
      if (!reg || !reg.waiting) return;
      return new Promise(function () {
        navigator.serviceWorker.addEventListener('controllerchange', function () {
          location.reload();
        });
        reg.waiting.postMessage('take-over');
      });
    }, function () {});
  }

  // The byte counts the build wrote into site.js make the bar honest even where the server
  // compresses the files and sends no length.
  var expected = 0;
  var received = {};
  Object.keys(site.files).forEach(function (f) { expected += site.files[f]; });
  function progress() {
    var got = 0;
    Object.keys(received).forEach(function (f) { got += received[f]; });
    var share = expected > 0 ? Math.min(1, got / expected) : 0;
    fill.style.width = (share * 100).toFixed(1) + '%';
    status.textContent = 'Loading… ' + Math.round(share * 100) + '%';
  }

  function download(name) {
    return fetch(name).then(function (response) {
      if (!response.ok) throw new Error(name + ': ' + response.status);
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function (b) {
          received[name] = b.byteLength;
          progress();
          return b;
        });
      }
      var reader = response.body.getReader();
      var parts = [];
      var size = 0;
      function pump() {
        return reader.read().then(function (r) {
          if (r.done) {
            var out = new Uint8Array(size);
            var at = 0;
            parts.forEach(function (p) { out.set(p, at); at += p.length; });
            return out.buffer;
          }
          parts.push(r.value);
          size += r.value.length;
          received[name] = size;
          progress();
          return pump();
        });
      }
      return pump();
    });
  }

  function loadScript(src) {
    return new Promise(function (resolve, reject) {
      var s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = function () { reject(new Error(src + ' did not load')); };
      document.body.appendChild(s);
    });
  }

  var started;
  var ready = new Promise(function (resolve) { started = resolve; });

  function flags() {
    return window.Module && Module._broadside_flags ? Module._broadside_flags() : 0;
  }

  var pauseButton = document.getElementById('pause');
  var muteButton = document.getElementById('mute');
  var motionButton = document.getElementById('motion');
  function showFlags() {
    var f = flags();
    pauseButton.setAttribute('aria-pressed', (f & 1) && !(f & 4) ? 'true' : 'false');
    muteButton.setAttribute('aria-pressed', f & 2 ? 'true' : 'false');
    muteButton.innerHTML = f & 2 ? '&#128263;' : '&#9834;';
    motionButton.setAttribute('aria-pressed', f & 8 ? 'true' : 'false');
  }
  // Buttons act on release, like the game's own; the pointer never reaches the canvas.
  function button(el, act) {
    el.addEventListener('click', function (e) {
      e.preventDefault();
      act();
      showFlags();
      canvas.focus();
    });
  }
  button(pauseButton, function () {
    var f = flags();
    Module._broadside_set_paused((f & 1) && !(f & 4) ? 0 : 1);
  });
  button(muteButton, function () { Module._broadside_set_muted(flags() & 2 ? 0 : 1); });
  button(motionButton, function () {
    Module._broadside_set_reduce_motion(flags() & 8 ? 0 : 1);
  });

  // A phone or tablet with nothing but touch: the game's texts say "tap", not "Esc".
  function touchOnly() {
    var m = window.matchMedia;
    if (m && m('(any-pointer: fine)').matches) return false;
    return (navigator.maxTouchPoints || 0) > 0 || (m && m('(pointer: coarse)').matches) || false;
  }

  // The screen's safe area (notch, rounded corners, system bars) in CSS pixels, for the game to
  // keep its panels inside.
  function safeArea() {
    var cs = getComputedStyle(document.getElementById('safe-area'));
    var px = function (v) { return parseFloat(v) || 0; };
    return { left: px(cs.paddingLeft), right: px(cs.paddingRight), top: px(cs.paddingTop),
             bottom: px(cs.paddingBottom) };
  }

  function layout() {
    return JSON.parse(Module.ccall('broadside_layout', 'string', [], []));
  }

  // The buttons never cover the game's panels: in the bar beside a letter-boxed play area when
  // they fit there, else right under the money panel at the top right.
  function placeControls() {
    var controls = document.getElementById('controls');
    var safe = safeArea();
    var l = layout();
    if (!l) return;
    var area = l.area;
    var width = controls.offsetWidth || 152;
    var bar = window.innerWidth - (area[0] + area[2]);
    var margin = 8;
    controls.style.left = 'auto';
    if (bar >= width + 2 * margin + safe.right) {
      controls.style.top = Math.max(margin, safe.top) + 'px';
      controls.style.right = Math.max(margin, safe.right) + 'px';
      return;
    }
    var money = null;
    var notice = null;
    l.pieces.forEach(function (p) {
      if (p.name === 'moneyPanel') money = p.rect;
      if (p.name === 'saveNoticePanel') notice = p.rect;
    });
    if (!money) return;
    var top = money[1] + money[3] + margin;
    // A save notice under the panels pushes them further down while it shows.
    if (notice && notice[1] < top + controls.offsetHeight && notice[1] + notice[3] > top) {
      top = notice[1] + notice[3] + margin;
    }
    controls.style.top = Math.round(top) + 'px';
    controls.style.right = Math.round(window.innerWidth - (money[0] + money[2])) + 'px';
  }

  // After a change of shape the game takes the new one at its next frame; then the page follows.
  var placing = 0;
  function fitToScreen() {
    if (!window.Module || !Module._broadside_set_safe_area) return;
    var s = safeArea();
    Module._broadside_set_safe_area(s.left, s.right, s.top, s.bottom);
    var mine = ++placing;
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { if (mine === placing) placeControls(); });
    });
  }

  // The picture's WebGL context can be taken away (phones put a backgrounded page's down, a
  // driver can reset) and given back blank. Stopping the browser's default is what lets it come
  // back; meanwhile the game waits paused, where nobody can see it, and the page says why. When
  // it returns the renderer makes everything again and the battle goes on where it was: paused
  // still if the player had paused it.
  var pausedForPicture = false;
  var pictureLost = false;
  var pictureText = 'The picture was lost; restoring\u2026';
  function watchPicture() {
    var controls = document.getElementById('controls');
    var why = document.getElementById('why');
    var message = document.getElementById('message');
    canvas.addEventListener('webglcontextlost', function (e) {
      e.preventDefault();
      pictureLost = true;
      if (window.Module && Module._broadside_picture_lost) {
        var f = flags();
        pausedForPicture = !((f & 1) && !(f & 4));
        if (pausedForPicture) Module._broadside_set_paused(1);
        Module._broadside_picture_lost();
        showFlags();
      }
      why.textContent = pictureText;
      message.style.display = 'flex';
      controls.style.visibility = 'hidden';
    }, false);
    canvas.addEventListener('webglcontextrestored', function () {
      pictureLost = false;
      var game = window.Module && Module._broadside_picture_restored;
      if (game && !Module._broadside_picture_restored()) {
        fail('The picture could not be made again. Reload the page to play on.');
        return;
      }
      if (why.textContent === pictureText) message.style.display = 'none';
      controls.style.visibility = '';
      if (!game) return;  // lost while the game was still loading: nothing to go on with yet
      if (pausedForPicture) Module._broadside_set_paused(0);
      pausedForPicture = false;
      showFlags();
      canvas.focus();
    }, false);
  }

  window.broadside = {
    version: site.version,
    // The same JSON as the headless runner's "state" line.
    state: function () { return Module.ccall('broadside_state', 'string', [], []); },
    paused: function () { return (flags() & 1) !== 0; },
    muted: function () { return (flags() & 2) !== 0; },
    setPaused: function (on) { Module._broadside_set_paused(on ? 1 : 0); showFlags(); },
    setMuted: function (on) { Module._broadside_set_muted(on ? 1 : 0); showFlags(); },
    // Resolves once every file the game has written is in the browser's storage.
    stored: function () { return Module.broadsideStored(); },
    // The save notice's text on the canvas ("" when none shows).
    notice: function () { return Module.ccall('broadside_notice', 'string', [], []); },
    audioState: function () {
      var c = Module.SDL2 && Module.SDL2.audioContext;
      return c ? c.state : 'none';
    },
    ready: ready,
    reduceMotion: function () { return (flags() & 8) !== 0; },
    // Where the game's texts, buttons and panels lie (CSS pixels) and the paused overlay's.
    layout: layout,
    // Resolves once the page has laid its buttons out for the screen's present shape.
    fitted: function () {
      return new Promise(function (resolve) {
        fitToScreen();
        // Until two frames pass with no new change of shape (a resize event may come late).
        (function wait(mine) {
          requestAnimationFrame(function () {
            requestAnimationFrame(function () {
              if (mine === placing) resolve();
              else wait(placing);
            });
          });
        })(placing);
      });
    },
    // True from the picture's loss until it is back.
    pictureLost: function () { return pictureLost; },
  };

  // The browser's storage has one writer (web/pre.js): a tab that finds the game open in another
  // says so and offers to play here instead; one whose game was taken over stops and says so.
  function storagePanel(id, text, label, act) {
    var panel = document.getElementById(id);
    panel.querySelector('p').textContent = text;
    var go = panel.querySelector('button');
    go.textContent = label;
    go.onclick = function (e) {
      e.preventDefault();
      act(panel);
    };
    panel.style.display = 'flex';
  }
  function showElsewhere(takeOver) {
    storagePanel('elsewhere', 'Broadside is open in another tab or window. Only one can keep ' +
                 'your progress; playing here stops the other.', 'Play here', function (panel) {
      panel.style.display = 'none';
      takeOver();
    });
  }
  function hideElsewhere() {
    document.getElementById('elsewhere').style.display = 'none';
  }
  function showTakenOver() {
    document.getElementById('controls').style.display = 'none';
    storagePanel('elsewhere', 'Broadside is now being played in another tab or window. This one ' +
                 'is paused and no longer keeps your progress.', 'Play here',
                 function () { location.reload(); });
  }
  function showStorageNote(text) {
    var note = document.getElementById('storage-note');
    note.textContent = text;
    note.style.display = 'block';
  }

  function start() {
    if (!hasWebGL2()) {
      fail('Broadside draws with WebGL 2, which this browser does not offer or has switched ' +
           'off. A current Chrome, Firefox, Safari or Edge has it; where it is off, turning on ' +
           'hardware acceleration in the browser\'s settings brings it back.');
      return;
    }
    newerBuildFirst()
      .then(function () {
        progress();
        return Promise.all([download('broadside_web.wasm'), download('broadside_web.data')]);
      })
      .then(function (files) {
        var data = files[1];
        window.Module = {
          canvas: canvas,
          wasmBinary: files[0],
          getPreloadedPackage: function () { return data; },
          print: function (text) { console.log(text); },
          printErr: function (text) { console.warn(text); },
          broadsideStarted: function () {
            loading.style.display = 'none';
            document.getElementById('controls').style.display = 'flex';
            Module._broadside_set_touch_only(touchOnly() ? 1 : 0);
            window.addEventListener('resize', fitToScreen);
            window.addEventListener('orientationchange', fitToScreen);
            fitToScreen();
            showFlags();
            // The buttons follow what the game shows under its panels (a save notice comes and
            // goes).
            setInterval(function () { showFlags(); placeControls(); }, 500);
            canvas.focus();
            started();
            registerWorker();
          },
          // A hit on the captain: a short buzz where the device has one.
          broadsideHit: function () {
            if (navigator.vibrate) navigator.vibrate(60);
          },
          broadsideFailed: function () {
            fail('The game could not start in this browser.');
          },
          onAbort: function (what) { fail('The game stopped: ' + what); },
          broadsideElsewhere: showElsewhere,
          broadsideHere: hideElsewhere,
          broadsideTakenOver: showTakenOver,
          broadsideStorageNote: showStorageNote,
        };
        return loadScript('broadside_web.js');
      })
      .catch(function (e) {
        fail('The game could not be loaded (' + e.message + '). Check the connection and reload.');
      });
  }

  // After the first frame, so the files it caches do not compete with the game's own download.
  function registerWorker() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('sw.js').catch(function () {});
  }

  watchPicture();
  start();
})();
