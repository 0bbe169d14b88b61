// Runs inside the game's script before main: the one tab that writes the browser's storage, the
// data directory from that storage, the copying back of what the game changed, the sound's start
// on a gesture, the page's options.
(function () {
  // The directory names the IndexedDB database: never rename it (src/app/web_runner.cpp).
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

  // The browser's storage. Only one tab of the site writes it: the first takes the lock, a later
  // one waits (the page offers to take over), and a tab whose lock was taken stops writing and
  // pauses. Each tab reads every record once, at start, into the data directory and afterwards
  // writes only the files the game changed and deletes only those the game removed, so a tab
  // never undoes what another stored. The records are laid out as they always were (database
  // named after the directory, version 21, store FILE_DATA, keyed by path, values {timestamp,
  // mode, contents}), so earlier players' progress is found and older pages read ours.
  var dbName = dataDir;
  var dbVersion = 21;
  var storeName = 'FILE_DATA';
  var lockName = 'broadside-storage';
  var db = null;
  var writer = false;  // this tab holds the lock
  var lost = false;    // and another took it
  var stored = {};     // path -> what storage holds as far as this tab knows: {mode, bytes}
  var unreadable = {}; // path -> why; never written, never deleted
  var failure = '';    // the last copy's failure, '' when it went through
  var told = '';       // the failure the game was told of
  var readFailed = false;  // nothing was read, so nothing may be written

  function reasonOf(err) {
    var name = err && err.name;
    if (name === 'QuotaExceededError') return 'the browser\'s storage for this site is full';
    if (name === 'InvalidStateError' || name === 'UnknownError')
      return 'the browser\'s storage failed (' + ((err && err.message) || name) + ')';
    return 'the browser\'s storage refused it (' + ((err && (err.message || name)) || err) + ')';
  }

  function tell(ok, reason) {
    var now = ok ? '' : reason;
    if (told === now) return;
    told = now;
    if (ok) console.log('broadside: progress stored again');
    else console.warn('broadside: progress could not be stored (' + reason + ')');
    if (Module._broadside_storage_result)
      Module.ccall('broadside_storage_result', null, ['number', 'string'],
                   [ok ? 1 : 0, reason || '']);
  }

  function openDatabase() {
    return new Promise(function (resolve, reject) {
      var req;
      try {
        req = indexedDB.open(dbName, dbVersion);
      } catch (e) {
        return reject(e);
      }
      req.onupgradeneeded = function () {
        var d = req.result;
        if (!d.objectStoreNames.contains(storeName)) {
          d.createObjectStore(storeName).createIndex('timestamp', 'timestamp', { unique: false });
        }
      };
      req.onsuccess = function () {
        var d = req.result;
        d.onversionchange = function () { d.close(); db = null; };
        d.onclose = function () { db = null; };
        resolve(d);
      };
      req.onerror = function () { reject(req.error); };
      req.onblocked = function () {
        reject(new Error('the storage is held open by an older page'));
      };
    });
  }

  function isBytes(v) {
    return ArrayBuffer.isView(v) && !(v instanceof DataView);
  }
  function asBytes(v) {
    return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
  }

  // What a record holds, or why it cannot be read.
  function judge(value) {
    if (value === null) return { why: 'the record is empty' };
    if (typeof value !== 'object') return { why: 'the record is not a record' };
    if (typeof value.mode !== 'number') return { why: 'the record has no file mode' };
    if (FS.isDir(value.mode)) return { dir: true, mode: value.mode };
    if (!FS.isFile(value.mode)) return { why: 'the record is not a file' };
    // Text, as a file written from a string was once kept, is read as its UTF-8 bytes.
    if (typeof value.contents === 'string')
      return { mode: value.mode, bytes: new TextEncoder().encode(value.contents) };
    if (!isBytes(value.contents)) return { why: 'the record has no contents' };
    return { mode: value.mode, bytes: asBytes(value.contents).slice() };
  }

  function readAll(d) {
    return new Promise(function (resolve, reject) {
      var tx = d.transaction(storeName, 'readonly');
      var found = [];
      var req = tx.objectStore(storeName).openCursor();
      req.onsuccess = function () {
        var cursor = req.result;
        if (!cursor) return;
        found.push([cursor.key, cursor.value]);
        cursor.continue();
      };
      tx.oncomplete = function () { resolve(found); };
      tx.onabort = tx.onerror = function () { reject(tx.error || req.error); };
    });
  }

  function parentOf(path) {
    return path.slice(0, path.lastIndexOf('/')) || '/';
  }
  function mkdirs(path) {
    var parts = path.split('/').filter(Boolean);
    var at = '';
    parts.forEach(function (p) {
      at += '/' + p;
      try { FS.mkdir(at); } catch (e) {}
    });
  }

  // Every record under the directory into it. One that cannot be read stays out: the game finds
  // nothing there, the save store holds its key (broadsideTellUnreadable, before the game reads
  // it) so nothing is saved over it, and no copy writes or deletes its path.
  function restore(found) {
    found.sort(function (a, b) { return String(a[0]) < String(b[0]) ? -1 : 1; });
    found.forEach(function (kv) {
      var path = kv[0];
      if (typeof path !== 'string' || path.indexOf(dataDir + '/') !== 0) return;
      var r = judge(kv[1]);
      try {
        mkdirs(parentOf(path));
        if (r.why) {
          unreadable[path] = r.why;
          console.warn('broadside: saved progress could not be read (' + path + ': ' + r.why +
                       '); it is left as it is');
        } else if (r.dir) {
          mkdirs(path);
          stored[path] = { mode: r.mode, dir: true };
        } else {
          FS.writeFile(path, r.bytes);
          try { FS.chmod(path, r.mode & 4095); } catch (e) {}
          stored[path] = { mode: FS.stat(path).mode, bytes: r.bytes };
        }
      } catch (e) {
        unreadable[path] = 'it could not be put in place (' + e + ')';
      }
    });
  }

  // The game's records that could not be read are held in its save store with these words.
  Module.broadsideTellUnreadable = function () {
    Object.keys(unreadable).forEach(function (path) {
      if (parentOf(path) !== dataDir) return;
      Module.ccall('broadside_storage_unreadable', null, ['string', 'string'],
                   [path.slice(dataDir.length + 1), 'the browser\'s record: ' + unreadable[path]]);
    });
    if (failure) tell(false, failure);
  };

  function under(path) {
    for (var p in unreadable) if (path === p || path.indexOf(p + '/') === 0) return true;
    return false;
  }

  // The directory as it is now: path -> {mode, dir} or {mode, bytes}.
  function scan() {
    var now = {};
    function walk(dir) {
      FS.readdir(dir).forEach(function (name) {
        if (name === '.' || name === '..') return;
        var path = dir + '/' + name;
        if (under(path)) return;
        var st = FS.stat(path);
        if (FS.isDir(st.mode)) {
          now[path] = { mode: st.mode, dir: true, mtime: st.mtime };
          walk(path);
        } else if (FS.isFile(st.mode)) {
          now[path] = { mode: st.mode, bytes: FS.readFile(path), mtime: st.mtime };
        }
      });
    }
    walk(dataDir);
    return now;
  }

  function same(a, b) {
    if (!a || !b || a.mode !== b.mode || !!a.dir !== !!b.dir) return false;
    if (a.dir) return true;
    if (a.bytes.length !== b.bytes.length) return false;
    for (var i = 0; i < a.bytes.length; i++) if (a.bytes[i] !== b.bytes[i]) return false;
    return true;
  }

  // Writes what changed since the last copy; calls done(error or null).
  function copyChanges(done) {
    var now;
    try {
      now = scan();
    } catch (e) {
      return done(e);
    }
    var puts = Object.keys(now).filter(function (p) { return !same(now[p], stored[p]); });
    var gone = Object.keys(stored).filter(function (p) { return !(p in now) && !under(p); });
    if (puts.length === 0 && gone.length === 0) return done(null);
    (db ? Promise.resolve(db) : openDatabase()).then(function (d) {
      db = d;
      var tx = d.transaction(storeName, 'readwrite');
      var finished = false;
      function finish(err) {
        if (finished) return;
        finished = true;
        if (!err) {
          puts.forEach(function (p) { stored[p] = now[p]; });
          gone.forEach(function (p) { delete stored[p]; });
        }
        done(err);
      }
      tx.oncomplete = function () { finish(null); };
      tx.onabort = tx.onerror = function () {
        finish(tx.error || new Error('the copy was cut short'));
      };
      try {
        var files = tx.objectStore(storeName);
        puts.forEach(function (p) {
          var e = now[p];
          var ts = e.mtime instanceof Date ? e.mtime : new Date(e.mtime || Date.now());
          files.put(e.dir ? { timestamp: ts, mode: e.mode }
                          : { timestamp: ts, mode: e.mode, contents: e.bytes }, p);
        });
        gone.forEach(function (p) { files.delete(p); });
      } catch (e) {
        try { tx.abort(); } catch (ignored) {}
        finish(e);
      }
    }, function (e) { done(e); });
  }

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
    if (!writer || readFailed) {
      var idle = waiters;
      waiters = [];
      idle.forEach(function (f) { f(); });
      return;
    }
    syncing = true;
    copyChanges(function (err) {
      syncing = false;
      failure = err ? reasonOf(err) : '';
      tell(!err, failure);
      if (!err) askToKeep();
      if (again && writer) {
        again = false;
        sync();
        return;
      }
      again = false;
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
  // Resolves once everything written so far is in storage (or its copy failed).
  Module.broadsideStored = function () {
    return new Promise(function (resolve) {
      if (!syncing && timer === null) return resolve();
      waiters.push(resolve);
    });
  };
  // A failed copy is tried again whenever the tab is shown or hidden, and as the page goes.
  document.addEventListener('visibilitychange', function () { Module.broadsideSync(true); });
  window.addEventListener('pagehide', function () { Module.broadsideSync(true); });

  // Once the player has won a battle, their progress is worth asking the browser to keep even
  // when space runs short; when it says no and space is short, the page says so.
  var asked = false;
  function askToKeep() {
    if (asked || !Module._broadside_state || !navigator.storage) return;
    if (!navigator.storage.persist || !navigator.storage.persisted) return;
    var level = 0;
    try {
      level = JSON.parse(Module.ccall('broadside_state', 'string', [], [])).level || 0;
    } catch (e) {}
    if (level < 2) return;
    asked = true;
    navigator.storage.persisted().then(function (already) {
      return already || navigator.storage.persist();
    }).then(function (kept) {
      if (kept || !navigator.storage.estimate) return;
      return navigator.storage.estimate().then(function (e) {
        var free = (e.quota || 0) - (e.usage || 0);
        if (e.quota && (free < 5 * 1024 * 1024 || e.usage > 0.9 * e.quota) &&
            Module.broadsideStorageNote) {
          Module.broadsideStorageNote('The browser did not agree to keep Broadside\'s progress ' +
                                      'and its storage is almost full: progress may be lost.');
        }
      });
    }).catch(function () {});
  }

  // The lock: Web Locks where there are, else a word on a BroadcastChannel between the tabs.
  function onLost() {
    if (lost) return;
    lost = true;
    writer = false;
    if (Module._broadside_set_paused) Module._broadside_set_paused(1);
    if (Module.broadsideTakenOver) Module.broadsideTakenOver();
  }
  // Keys stay away from a game that was taken over (Esc would unpause it).
  ['keydown', 'keyup'].forEach(function (type) {
    window.addEventListener(type, function (e) { if (lost) e.stopPropagation(); }, true);
  });

  function claim(granted) {
    var waiting = null;
    // Granted after waiting: by taking over, or because the other tab closed.
    function here() {
      if (Module.broadsideHere) Module.broadsideHere();
      granted();
    }
    function takeOver() {
      if (navigator.locks) {
        if (waiting) waiting.abort();
        holdLock({ steal: true }, here);
      } else if (channel) {
        channel.postMessage('take-over');
        channel.onmessage = answer;
        here();
      }
    }
    function elsewhere() {
      if (Module.broadsideElsewhere) Module.broadsideElsewhere(takeOver);
    }
    if (navigator.locks && navigator.locks.request) {
      navigator.locks.request(lockName, { ifAvailable: true }, function (lock) {
        if (lock) return holdForever(granted);
        // Taken: offer to take over, and start by ourselves when the other tab closes.
        waiting = typeof AbortController === 'function' ? new AbortController() : null;
        holdLock(waiting ? { signal: waiting.signal } : {}, here);
        elsewhere();
      }).catch(onLost);
      return;
    }
    var channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(lockName) : null;
    if (!channel) return granted();
    var heard = false;
    function answer(e) {
      if (e.data === 'here?') channel.postMessage('here');
      else if (e.data === 'take-over') onLost();
    }
    channel.onmessage = function (e) { if (e.data === 'here') heard = true; else answer(e); };
    channel.postMessage('here?');
    setTimeout(function () {
      if (heard) return elsewhere();
      channel.onmessage = answer;
      granted();
    }, 300);
  }
  function holdForever(granted) {
    granted();
    return new Promise(function () {});
  }
  function holdLock(options, granted) {
    navigator.locks.request(lockName, options, function () {
      return holdForever(granted);
    }).catch(function (e) {
      if (!e || e.name !== 'AbortError' || writer) onLost();
    });
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir(dataDir);
    // main waits until this tab may write and the saved files are back in place.
    addRunDependency('broadside-storage');
    claim(function () {
      if (writer) return;
      writer = true;
      openDatabase().then(function (d) {
        db = d;
        return readAll(d);
      }).then(restore, function (e) {
        readFailed = true;
        failure = 'the browser\'s storage could not be read (' +
                  ((e && (e.message || e.name)) || e) + ')';
        console.warn('broadside: saved progress could not be read (' + e +
                     '); nothing is stored this run');
      }).then(function () {
        removeRunDependency('broadside-storage');
      });
    });
  });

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
