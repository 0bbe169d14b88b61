// Runs inside the game's script before main: the data directory from the browser's storage, the
// copying back of what the game writes, the sound's start on a gesture, the page's options.
(function () {
  // The mount point names the IndexedDB database: never rename it (src/app/web_runner.cpp).
  var dataDir = '/broadside';

  // ?seed=N&now=YYYY-MM-DDTHH:MM:SS&autoplay&render-scale=S&frame-stats: the command line's
  // options, for tests and the curious.
  var args = [];
  try {
    var query = new URLSearchParams(location.search);
    if (query.has('seed')) args.push('--seed', query.get('seed'));
    if (query.has('now')) args.push('--now', query.get('now'));
    if (query.has('autoplay')) args.push('--autoplay');
    if (query.has('skill')) args.push('--skill', query.get('skill'));
    if (query.has('render-scale')) args.push('--render-scale', query.get('render-scale'));
    if (query.has('frame-stats')) args.push('--frame-stats');
  } catch (e) {}
  Module.arguments = args;

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir(dataDir);
    FS.mount(IDBFS, {}, dataDir);
    // main waits until the saved files are back in place.
    addRunDependency('broadside-storage');
    FS.syncfs(true, function (err) {
      if (err) console.warn('broadside: saved progress could not be read (' + err + ')');
      removeRunDependency('broadside-storage');
    });
  });

  // One copy to storage at a time, and one more when files changed meanwhile; the writes of one
  // frame are gathered by waiting for the next task, unless the page is going away.
  var syncing = false;
  var again = false;
  var timer = null;
  var waiters = [];
  function sync() {
    timer = null;
    if (syncing) {
      again = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('broadside: progress could not be stored (' + err + ')');
      if (again) {
        again = false;
        sync();
        return;
      }
      var done = waiters;
      waiters = [];
      done.forEach(function (f) { f(); });
    });
  }
  Module.broadsideSync = function (now) {
    if (now) {
      if (timer !== null) clearTimeout(timer);
      sync();
    } else if (timer === null && !syncing) {
      timer = setTimeout(sync, 0);
    } else if (syncing) {
      again = true;
    }
  };
  // Resolves once everything written so far is in storage.
  Module.broadsideStored = function () {
    return new Promise(function (resolve) {
      if (!syncing && timer === null) return resolve();
      waiters.push(resolve);
    });
  };
  window.addEventListener('pagehide', function () { Module.broadsideSync(true); });

  // Browsers start sound only from a gesture; some do not count every kind of event, so every
  // gesture tries until the sound runs.
  function resumeAudio() {
    var sdl = Module.SDL2;
    var context = sdl && sdl.audioContext;
    if (context && context.state !== 'running') context.resume();
  }
  ['pointerup', 'touchend', 'click', 'keydown'].forEach(function (type) {
    window.addEventListener(type, resumeAudio, true);
  });
  // F12 stays the browser's (the developer tools): the game's key handler never sees it.
  window.addEventListener('keydown', function (e) {
    if (e.key === 'F12') e.stopPropagation();
  }, true);
})();
