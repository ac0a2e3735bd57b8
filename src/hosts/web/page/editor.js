// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor calls (Module.page): its frames, its wait for the next
// event and the queue of events it takes, its speaker, its saves, its end;
// and the panels below it, shown once its first frame is up.

import { $, screen, WIDTH, HEIGHT, say } from "./basics.js";
import { folderReady, applyIncoming, keepDocument, store } from "./folder.js";
import { keepUnsaved } from "./unsaved.js";
import { beep, editorSpeaker } from "./speaker.js";
import { readSoon } from "./reader.js";
import { typingRefused } from "./input.js";
import { showPrintout, offerJob } from "./printout.js";
import { startWorker } from "./offline.js";

const context = screen.getContext("2d", { alpha: false });

// ---- events for the editor ----------------------------------------------

export const KEY = 1, PASTE = 2, TEXT = 3, COMPOSED = 4;
export const events = [];
export let wake = null, waitingForKey = false;
let pastedText = "";
export let running = false, ended = false;
export function editorRuns() { running = true; }

// Events reach the editor once its folder holds the stored documents.
export function pending() { return folderReady ? events.length : 0; }
export function queue(event) {
  events.push(event);
  if (wake && pending()) wake();
}

// A turn for the browser without the 4 ms that a chain of timeouts waits.
const turnChannel = new MessageChannel();
const turns = [];
turnChannel.port1.onmessage = () => { const go = turns.shift(); if (go) go(); };
function nextTurn(go) { turns.push(go); turnChannel.port2.postMessage(0); }

// The panels below the editor wait for its first frame (or a failed
// start): the browser lays them out once the editor is on the screen.
// They are shown whole: once the frame is up and the folder is listed (the
// list and the storage's line filled in), so that nothing in them moves.
export function showPanels() { $("panels").classList.remove("later"); }
setTimeout(showPanels, 3000);
const panelsWait = new Set(["frame", "folder"]);
export function panelsReady(what) {
  panelsWait.delete(what);
  if (!panelsWait.size) showPanels();
}

export let firstFrame = null;
export const page = {
  display(on) {
    if (on) $("loading").hidden = true;
  },
  present(rgba) {
    context.putImageData(new ImageData(rgba, WIDTH, HEIGHT), 0, 0);
    readSoon();
    if (firstFrame === null) {
      firstFrame = performance.now(); // from the start of the navigation
      console.log("tolu: first frame " + firstFrame.toFixed(0) + " ms after the page was asked for");
      requestAnimationFrame(() => setTimeout(() => { panelsReady("frame"); startWorker(); }, 0));
    }
  },
  wait(ms) {
    if (pending()) return Promise.resolve(1);
    return new Promise((resolve) => {
      let timer = null;
      waitingForKey = ms < 0;
      wake = () => {
        wake = null;
        waitingForKey = false;
        if (timer !== null) clearTimeout(timer);
        resolve(1);
      };
      if (ms === 0) {
        nextTurn(() => { if (wake) { wake = null; waitingForKey = false; resolve(pending() ? 1 : 0); } });
      } else if (ms > 0) {
        timer = setTimeout(() => { wake = null; waitingForKey = false; resolve(pending() ? 1 : 0); }, ms);
      } else {
        applyIncoming();
      }
    });
  },
  peek() { return pending() ? events[0].kind : 0; },
  take() {
    const e = events.shift();
    if (e.kind === PASTE) { pastedText = e.text; return PASTE << 16; }
    if (e.kind === TEXT) { pastedText = e.text; return (TEXT << 16) | Math.min(e.replace, 0xffff); }
    if (e.kind === COMPOSED) { pastedText = e.text; return COMPOSED << 16; }
    return (KEY << 16) | e.ascii | (e.scan << 8);
  },
  pasted() { return pastedText; },
  speaker: editorSpeaker,
  refused(why) { say(why); beep(); typingRefused(); },
  store: store,
  keep: keepDocument,
  printed() { setTimeout(() => { showPrintout(true); offerJob(); }, 0); },
  ended(status) {
    ended = true;
    running = false;
    keepUnsaved(false); // left on purpose: nothing is kept
    $("ended").hidden = false;
    $("ended").querySelector("p").firstChild.textContent =
      "TOLU has ended (exit status " + status + "). ";
    document.querySelectorAll("nav button").forEach((b) => { b.disabled = true; });
  },
};
