// SPDX-License-Identifier: GPL-3.0-or-later
// The page around the editor, started: the editor (tolu.js and tolu.wasm)
// calls Module.page (editor.js), and the page calls its exports
// (_tolu_key, _tolu_copy ...), which never wait. The page's parts are
// modules, each of one concern: basics.js (the common small parts),
// storage.js (IndexedDB), folder.js (the editor's folder kept in it),
// unsaved.js (the unsaved text kept when the tab goes away), speaker.js,
// editor.js (what the editor calls, its queue of events), reader.js (the
// screen as text), input.js (keys, the input method, the clipboard),
// documents.js (the Documents list, uploads), archive.js (the folder as a
// ZIP archive), printout.js (the sheets, the print dialog) and offline.js
// (the service worker). index.html loads this one; it loads the others.

import { $, screen, DOCUMENTS, say } from "./basics.js";
import "./storage.js";
import { folderReady, watchReads, storing, runtimeReady } from "./folder.js";
import { session, rescuing, setRescueDelay } from "./unsaved.js";
import { tones } from "./speaker.js";
import { events, waitingForKey, running, ended, editorRuns, showPanels, firstFrame, page } from "./editor.js";
import "./reader.js";
import "./input.js";
import "./documents.js";
import "./archive.js";
import { sheets, pdf, dialogs, offeredPdf } from "./printout.js";
import "./offline.js";

// The WebAssembly is fetched from the start (index.html), and the stored
// documents are read meanwhile: the editor draws its first frame without
// waiting for them and gets its first key once they are in its folder.
// tolu.js (preloaded) runs once the bytes are in, and then compiles them
// and starts the editor in one go.
let wasmBytes = null;
const wasm = (window.toluWasm || Promise.reject(new Error("not asked for")))
  .catch(() => fetch("tolu.wasm", { credentials: "same-origin" }).then((r) => r.arrayBuffer()))
  .then((bytes) => { wasmBytes = bytes; return bytes; });

$("again").addEventListener("click", () => location.reload());
window.addEventListener("beforeunload", (e) => {
  if (running && Module._tolu_unsaved()) {
    e.preventDefault();
    e.returnValue = "";
  }
});

window.Module = {
  page: page,
  noExitRuntime: true,
  instantiateWasm(imports, receive) {
    const failed = (e) => {
      showPanels();
      say("The editor could not start: " + e);
      $("loading").textContent = "The editor could not start.";
      $("loading").hidden = false;
    };
    if (wasmBytes) {
      // (some browsers compile only small modules at once on this thread)
      let module = null;
      try {
        module = new WebAssembly.Module(wasmBytes);
      } catch (e) {
        module = null;
      }
      if (module) {
        try {
          receive(new WebAssembly.Instance(module, imports), module);
        } catch (e) {
          failed(e);
        }
        return {};
      }
    }
    wasm.then((bytes) => WebAssembly.instantiate(bytes, imports))
      .then((made) => receive(made.instance, made.module), failed);
    return {};
  },
  preRun: [() => {
    Module.FS.mkdir(DOCUMENTS);
    watchReads(Module.FS);
  }],
  onRuntimeInitialized: () => {
    editorRuns();
    runtimeReady();
    screen.focus({ preventScroll: true }); // the page stays where it starts
  },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};
// for the tests
window.tolu = {
  get firstFrame() { return firstFrame; },
  get running() { return running; },
  get ended() { return ended; },
  get folderReady() { return folderReady; },
  tones: tones,
  get sheets() { return sheets; },
  startFrame: () => window.toluStart && window.toluStart.startFrame(), // the first frame the page draws itself
  pdf: pdf,
  get dialogs() { return dialogs; },
  get offeredPdf() { return offeredPdf; },
  // the editor waits for a key and none is queued
  idle: () => folderReady && events.length === 0 && waitingForKey,
  // what this tab has written of its unsaved text, and when that is done
  get rescue() { return session.name; },
  get storing() { return storing; },
  set rescueDelay(ms) { setRescueDelay(ms); },
  rescued: () => rescuing,
};
wasm.then(() => {
  const program = document.createElement("script");
  program.src = "tolu.js";
  document.head.appendChild(program);
}, (e) => {
  showPanels();
  say("The editor could not be loaded: " + e);
  $("loading").textContent = "The editor could not be loaded.";
  $("loading").hidden = false;
});
