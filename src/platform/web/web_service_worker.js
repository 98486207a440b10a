// SPDX-License-Identifier: GPL-3.0-or-later
// The service worker of the browser version: it keeps every file of the site
// in a cache of its build, so that after one visit the game loads and plays
// with no network. A new build has a new version, installs a new cache
// beside the old one, and once it takes over (when no page of the old build
// is open any more, or when the page asks) removes the old cache. The build
// (tools/build-web) fills in the version and the files.
'use strict';
const version = '@VERSION@';
const files = ['./', @FILES@];
const cachePrefix = 'tickertape-duel-';
const cacheName = cachePrefix + version;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(cacheName).then(function (cache) {
    // Past the browser's own cache, so that the files are this build's.
    return cache.addAll(files.map((file) => new Request(file, { cache: 'reload' })));
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    const old = names.filter((name) => name.startsWith(cachePrefix) && name !== cacheName);
    return Promise.all(old.map((name) => caches.delete(name)));
  }).then(() => self.clients.claim()));
});

// The page asks for the new build to take over now (its game is saved).
self.addEventListener('message', function (event) {
  if (event.data === 'activate') self.skipWaiting();
});

// Files of the site come from the cache; the page itself whatever its
// address says after the "?" (a key script to replay).
self.addEventListener('fetch', function (event) {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(cacheName).then(function (cache) {
    return cache.match(request, { ignoreSearch: request.mode === 'navigate' }).then(function (hit) {
      return hit || fetch(request);
    });
  }));
});
