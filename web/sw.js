// The page's service worker: it keeps the page, its scripts, the core and the
// sample ROM after the first visit, so that a reload without the network
// still works. Every request goes to the network first and refreshes the kept
// copy; only when the network fails is the kept copy given.

const CACHE = 'zozo-page-1';
const FILES = [
  './', 'index.html', 'style.css', 'app.js', 'session.js', 'core-client.js', 'worker.js', 'store.js', 'zip.js',
  'zozo.js', 'zozo.wasm', 'sample.rom',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

async function fromNetworkOrCache(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (error) {
    const kept = await cache.match(request, { ignoreSearch: true }) ||
      (request.mode === 'navigate' ? await cache.match('index.html') : undefined);
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fromNetworkOrCache(request));
});
