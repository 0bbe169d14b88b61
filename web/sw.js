// The offline copy of one build. scripts/build-web.sh writes the build's version and file list
// in place of the two markers, so a new build is a new worker with a cache of its own: it fills
// that cache whole before it is installed, and serves only from it once in charge (the page puts
// it in charge before the game loads, web/page.js), so no run mixes two builds.
'use strict';
var VERSION = '@VERSION@';
var FILES = ['./'].concat(@FILES@);
var CACHE = 'broadside-' + VERSION;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES.map(function (f) { return new Request(f, { cache: 'reload' }); }));
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.map(function (name) {
      if (name.indexOf('broadside-') === 0 && name !== CACHE) return caches.delete(name);
    }));
  }));
});

self.addEventListener('message', function (event) {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    // The page's options (?seed=...) do not make another page.
    var key = request.mode === 'navigate' ? './' : request;
    return cache.match(key, { ignoreSearch: true }).then(function (hit) {
      return hit || fetch(request);
    });
  }));
});
