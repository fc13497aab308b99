// Keeps the whole game (page, script, wasm, data, icons) so a second visit plays with the network
// off. Each build has its own cache, named after its files' digest; an old build's is dropped once
// the new one is in place.
const BUILD = '__HOPPER_BUILD__';
const FILES = __HOPPER_FILES__;
const CACHE = 'hopper-' + BUILD;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) { return cache.addAll(FILES); })
    .then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.startsWith('hopper-') && n !== CACHE; })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

// The cached copy first (the files of one build never change); the network for anything else. The
// page's query (?fixedstep, ?seed) does not make another page.
self.addEventListener('fetch', function (event) {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(request, { ignoreSearch: true }).then(function (hit) {
      return hit || fetch(request);
    });
  }));
});
