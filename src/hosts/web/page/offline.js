// SPDX-License-Identifier: GPL-3.0-or-later
// The service worker's registration.

import { say } from "./basics.js";

// The service worker (sw.js) keeps this build's files for starts without
// the server; it is registered once the editor is on the screen, so that
// it takes nothing from the first frame.
export function startWorker() {
  if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
  const hadOne = !!navigator.serviceWorker.controller;
  navigator.serviceWorker.addEventListener("controllerchange", () => {
    if (hadOne) say("A newer version of the page is kept for offline use; it starts with the next reload.", true);
  });
  // A newer build that the worker refused (what the server gave was not
  // one whole build) is said here; the worker tells why.
  navigator.serviceWorker.addEventListener("message", (e) => {
    const why = e.data && e.data.refused;
    if (!why) return;
    say(hadOne
      ? "The server has another version of the page, but not whole (" + why + "): this version stays " +
        "in use, and the other is tried again at the next visit."
      : "The page is not kept for offline use: the server did not give one whole build (" + why + ").");
  });
  navigator.serviceWorker.register("sw.js").catch((e) => console.warn("tolu: no offline copy: " + e));
}
