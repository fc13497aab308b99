// Keeps the whole game (page, script, wasm, data, icons) so a second visit plays with the network
// off. The page was fetched before this worker existed, so a first install fetches it once more (a
// few KB); every other file is kept as it passes through on its way to the page: on a first visit
// the page waits for this worker to take over before it loads the game, so nothing is downloaded
// twice.
// Each build has its own cache, named after its files' digest; an old build's is dropped once the
// new one is in place.
const BUILD = '__HOPPER_BUILD__';
const FILES = __HOPPER_FILES__;
const CACHE = 'hopper-' + BUILD;
const PAGE = ['./', 'index.html'];

// A first install keeps only the page; a new build replacing an old one fetches all its files
// before it takes over, so a page loaded later never mixes the two builds' files.
self.addEventListener('install', function (event) {
  const update = !!self.registration.active;
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    if (update) return cache.addAll(FILES);
    return fetch('index.html').then(function (response) {
      if (!response.ok) throw new Error('index.html: ' + response.status);
      return Promise.all([cache.put('./', response.clone()), cache.put('index.html', response)]);
    });
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.startsWith('hopper-') && n !== CACHE; })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

// One of this build's files, by its path under the worker's folder ('' is the page).
function buildFile(url) {
  const scope = new URL('./', self.location.href);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length);
  if (name === '') return './';
  return FILES.indexOf(name) >= 0 ? name : null;
}

// The cached copy first (the files of one build never change); otherwise the network, and a whole
// answer for one of the build's files is kept on its way through. The page's query (?fixedstep,
// ?seed) does not make another page.
self.addEventListener('fetch', function (event) {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  const name = buildFile(new URL(request.url));
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(name || request, { ignoreSearch: true }).then(function (hit) {
      if (hit) return hit;
      return fetch(request).then(function (response) {
        if (name && response.status === 200 && !request.headers.has('range')) {
          event.waitUntil(cache.put(name, response.clone()));
        }
        return response;
      });
    });
  }));
});
