// SPDX-License-Identifier: GPL-3.0-or-later
// The page's service worker: keeps this build's files, so that after one
// visit the page starts and works with the server gone. The build writes
// VERSION, a SHA-256 over the files' own SHA-256s (page_version.cmake);
// the files are taken only when what the server gives is that build, whole,
// so that a cache never mixes two builds. A newer build has another VERSION,
// hence another sw.js: the browser installs it beside this one, and once its
// files are in, the older cache is deleted.
"use strict";

const VERSION = "@TOLU_PAGE_VERSION@";
const FILES = [@TOLU_PAGE_FILES@];
const CACHE = "tolu-" + VERSION;

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
}

// The version of these files: SHA-256 of the lines "<SHA-256 of the file>  <name>".
async function versionOf(bodies) {
  let lines = "";
  for (let i = 0; i < FILES.length; ++i)
    lines += hex(await crypto.subtle.digest("SHA-256", bodies[i])) + "  " + FILES[i] + "\n";
  return hex(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(lines)));
}

// The pages this worker would serve hear why it refused to: they say so.
async function refused(why) {
  for (const client of await self.clients.matchAll({ includeUncontrolled: true, type: "window" }))
    client.postMessage({ refused: why });
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    // Each file as the server has it now, but not downloaded again when the
    // browser's cache holds that (the page fetched it moments ago): "no-cache"
    // asks the server, which answers 304 for a file the cache has.
    const responses = await Promise.all(FILES.map(async (name) => {
      const r = await fetch(name, { cache: "no-cache" });
      if (!r.ok) throw new Error(name + ": " + r.status);
      return r;
    }));
    const bodies = await Promise.all(responses.map((r) => r.clone().arrayBuffer()));
    const served = await versionOf(bodies);
    if (served !== VERSION) {
      await refused("its files are of two builds, or changed while they were fetched");
      throw new Error("the server gives files of another build (" + served + ", not " + VERSION + ")");
    }
    const cache = await caches.open(CACHE);
    await Promise.all(FILES.map((name, i) => cache.put(name, responses[i])));
    const index = FILES.indexOf("index.html");
    await cache.put("./", new Response(bodies[index], { headers: { "Content-Type": "text/html; charset=utf-8" } }));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith("tolu-") && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(request, { ignoreSearch: true }) ||
      (request.mode === "navigate" ? await cache.match("./") : undefined);
    return kept || fetch(request);
  })());
});
