// SPDX-License-Identifier: GPL-3.0-or-later
// The unsaved text, kept when the tab is hidden or goes away and every
// second or so while keys come, and taken over at the next start.

import { say, resultBytes, same } from "./basics.js";
import { request, transaction, newStamp, announce } from "./storage.js";
import {
  known, folderReady, exists, writeLocal, keep, freeName, deleteRecord, storageTrouble, refreshStored
} from "./folder.js";
import { running } from "./editor.js";
import { listDocuments } from "./documents.js";

// As the window keeps it when it is ended from outside: the text in
// "<document name>.save" (".1", ".2" ... rather than over an older one),
// here when the tab is hidden or left and every second or so while keys
// come. A tab keeps one such file and writes it again as the text changes;
// it is removed once there is nothing unsaved (saved, closed, the editor
// left). A tab that goes away for good also leaves the text in
// localStorage, which is written at once; the next start takes it over.
export const session = { name: null, doc: null, bytes: null, stamp: null };
const LEFT = "tolu.unsaved.";
const leftKey = LEFT + newStamp();
let rescueTimer = null;
export let rescuing = Promise.resolve();

function unsavedText() {
  if (!running || !Module._tolu_unsaved()) return null;
  const doc = Module.UTF8ToString(Module._tolu_document()).split("/").pop();
  Module._tolu_text();
  return { doc: doc, bytes: resultBytes() };
}
function latin1(bytes) { return String.fromCharCode.apply(null, bytes); }
// The first of name, name.1, name.2 ... that this tab knows nothing of.
export function freeKnownName(name) {
  for (let n = 0; ; ++n) {
    const candidate = n ? name + "." + n : name;
    if (!known.has(candidate) && !(folderReady && exists(candidate))) return candidate;
  }
}
export function forget() {
  session.name = session.doc = session.bytes = session.stamp = null;
}

// The text in this tab's entry of localStorage, under the name its file
// has (or will have); false when localStorage did not take it either.
function leaveText(now, name) {
  try {
    localStorage.setItem(leftKey, JSON.stringify({
      name: name, doc: now.doc, text: latin1(now.bytes), time: Date.now(),
      stamp: name === session.name ? session.stamp : null, // the file as this tab last wrote it
    }));
    return true;
  } catch (e) {
    return false; // no localStorage, or full: IndexedDB alone
  }
}
function unleave() {
  try { localStorage.removeItem(leftKey); } catch (e) { /* none */ }
}

export function keepUnsaved(leaving) {
  const now = unsavedText();
  let name = null; // the file's name, taken at once when the tab goes away
  if (leaving && now) {
    name = session.name && session.doc === now.doc ? session.name : freeKnownName(now.doc + ".save");
    leaveText(now, name);
  }
  rescuing = rescuing.then(() => writeRescue(now, name))
    .then((stored) => { if (stored) rescueWorked(); }, (e) => rescueFailed(now, name, e));
  return rescuing;
}

// The unsaved text that the browser's storage did not take is kept in
// localStorage (which the next start takes over), or else in this tab
// alone; the page says so once, until a rescue works again.
let rescueTrouble = false;
function rescueFailed(now, name, e) {
  console.warn("tolu: unsaved text not stored: " + e);
  if (!now) return;
  const left = leaveText(now, name || (session.doc === now.doc && session.name) || freeKnownName(now.doc + ".save"));
  if (rescueTrouble) return;
  rescueTrouble = true;
  say("The unsaved text could not be kept in the browser's storage (" + storageTrouble(e) + "): it is " +
    (left ? "kept in the browser's localStorage for now" : "only in this tab") +
    ". Save it, copy it or download it before you leave.");
  refreshStored();
}
function rescueWorked() {
  if (rescueTrouble) {
    rescueTrouble = false;
    say("The unsaved text is kept in the browser's storage again.", true);
  }
  unleave();
}

// True once the store holds what there is to keep (nothing, or the text).
async function writeRescue(now, name) {
  if (!folderReady) return false;
  if (session.name && (!now || now.doc !== session.doc)) { // nothing unsaved, or another document
    const old = session.name, mine = session.stamp;
    forget();
    if (mine) await deleteRecord(old, mine);
    listDocuments();
  }
  if (name && !session.name) {
    session.name = name;
    session.doc = now.doc;
  }
  if (!now || (session.stamp && same(now.bytes, session.bytes))) return true;
  const record = { bytes: now.bytes, stamp: newStamp(), time: Date.now() };
  await transaction("readwrite", async (s) => {
    let name = session.name;
    if (name) {
      const there = await request(s.get(name));
      if (there && there.stamp !== session.stamp) name = null; // another tab's
    }
    record.name = name || await freeName(s, now.doc + ".save");
    s.put(record);
  });
  session.name = record.name;
  session.doc = now.doc;
  session.bytes = now.bytes;
  session.stamp = record.stamp;
  writeLocal(record.name, now.bytes);
  keep(record);
  announce([record.name]);
  listDocuments();
  return true;
}

// The text that tabs left in localStorage as they went: into the store,
// under the name the tab had taken (or the next free one). What the store
// does not take stays in localStorage, and in this tab's folder as a file
// that is not stored.
export async function takeLeftTexts() {
  const left = [];
  for (let i = 0; i < localStorage.length; ++i) {
    const key = localStorage.key(i);
    if (key.startsWith(LEFT) && key !== leftKey) left.push(key);
  }
  const names = [];
  for (const key of left) {
    let t = null;
    try { t = JSON.parse(localStorage.getItem(key)); } catch (e) { t = null; }
    if (t && typeof t.text === "string" && typeof t.doc === "string") {
      const bytes = Uint8Array.from(t.text, (c) => c.charCodeAt(0));
      let name = null;
      try {
        name = await transaction("readwrite", async (s) => {
          const there = t.name ? await request(s.get(t.name)) : null;
          if (there && same(there.bytes, bytes)) return null; // it went there before the tab did
          const ours = !there || (t.stamp && there.stamp === t.stamp);
          const n = t.name && ours ? t.name : await freeName(s, t.doc + ".save");
          const r = { name: n, bytes: bytes, stamp: newStamp(), time: t.time || Date.now() };
          s.put(r);
          return r;
        });
      } catch (e) {
        const n = freeKnownName(t.doc + ".save");
        writeLocal(n, bytes);
        say("Text a tab left unsaved could not be put in the browser's storage (" + storageTrouble(e) +
          "): it is listed as " + n + ", not stored. Download it, or free space and reload.");
        continue; // kept in localStorage for the next start
      }
      if (name) {
        writeLocal(name.name, name.bytes);
        keep(name);
        names.push(name.name);
      }
    }
    localStorage.removeItem(key);
  }
  announce(names);
}

let rescueDelay = 1000; // ms from a key to the text kept (the tests may lengthen it)
export function setRescueDelay(ms) { rescueDelay = ms; }
export function soon() {
  if (rescueTimer === null)
    rescueTimer = setTimeout(() => { rescueTimer = null; keepUnsaved(false); }, rescueDelay);
}
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "hidden") keepUnsaved(false);
});
window.addEventListener("pagehide", () => keepUnsaved(true));
window.addEventListener("pageshow", (e) => {
  if (e.persisted) try { localStorage.removeItem(leftKey); } catch (ignored) { /* none */ }
});
