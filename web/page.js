// The page around the game: checks for WebGL 2, switches to a newer cached build before anything
// loads, downloads the game with a progress bar, starts it, offers pause and mute buttons, and
// gives tests and curious players a handle (window.broadside).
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
  function showFlags() {
    var f = flags();
    pauseButton.setAttribute('aria-pressed', (f & 1) && !(f & 4) ? 'true' : 'false');
    muteButton.setAttribute('aria-pressed', f & 2 ? 'true' : 'false');
    muteButton.innerHTML = f & 2 ? '&#128263;' : '&#9834;';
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
            showFlags();
            setInterval(showFlags, 500);
            canvas.focus();
            started();
            registerWorker();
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
