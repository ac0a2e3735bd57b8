// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's folder in its file system, kept as the store holds it: the
// documents read in at the start, the changes of other tabs, each save and
// deletion written through, and what the page says when the storage
// fails.

import { $, DOCUMENTS, PRINTER_FILE, say, resultBytes, download, decode } from "./basics.js";
import { channel, request, transaction, newStamp, announce, stored, whenLost } from "./storage.js";
import { keepUnsaved, takeLeftTexts } from "./unsaved.js";
import { wake, waitingForKey, running, pending, panelsReady } from "./editor.js";
import { RESCUE, listDocuments, askToKeep, showKept } from "./documents.js";
import { showPrintout } from "./printout.js";

// ---- the folder in the page's file system -------------------------------

// What this tab has of each file: {stamp, size} of the copy in its folder.
export const known = new Map();
// The stamp of each document as the editor last read it (Open): a save
// over a file that another tab changed since then keeps the other text.
const read = new Map();
export let folderReady = false;
let pageReading = 0; // the page's own reads are not the editor's

export function path(name) { return DOCUMENTS + "/" + name; }
function nameOf(p) {
  const prefix = DOCUMENTS + "/";
  const n = p.startsWith(prefix) ? p.slice(prefix.length) : "";
  return n && !n.includes("/") ? n : null;
}
export function exists(name) { return Module.FS.analyzePath(path(name)).exists; }
export function readLocal(name) {
  pageReading++;
  try { return Module.FS.readFile(path(name)); } finally { pageReading--; }
}
export function writeLocal(name, bytes) {
  try {
    Module.FS.writeFile(path(name), bytes);
  } catch (e) {
    console.warn("tolu: " + name + " could not be put in the folder: " + e);
  }
}
export function removeLocal(name) {
  if (exists(name)) Module.FS.unlink(path(name));
}
export function keep(record) {
  known.set(record.name, { stamp: record.stamp, size: record.bytes.length });
}

// Notes which file the editor reads: its open() goes through FS.open.
export function watchReads(FS) {
  const open = FS.open;
  FS.open = function (p, flags, ...rest) {
    const stream = open.call(this, p, flags, ...rest);
    const name = stream && stream.path ? nameOf(stream.path) : null;
    if (name && !pageReading && (stream.flags & 3) === 0 && known.has(name))
      read.set(name, known.get(name).stamp);
    return stream;
  };
}

// Changes made by other tabs come in while the editor waits for a key,
// never in the middle of a save or a print.
export const incoming = new Set();
let applying = false;
function quiet() { return !running || waitingForKey; }
export async function applyIncoming() {
  if (applying || !folderReady || !incoming.size || !quiet()) return;
  applying = true;
  try {
    const names = Array.from(incoming);
    incoming.clear();
    const records = await transaction("readonly", (s) => Promise.all(names.map((n) => request(s.get(n)))));
    if (!quiet()) { // the editor took a key meanwhile: later
      names.forEach((n) => incoming.add(n));
      return;
    }
    names.forEach((name, i) => {
      const r = records[i];
      const mine = known.get(name);
      if (r && (!mine || mine.stamp !== r.stamp)) {
        writeLocal(name, r.bytes);
        keep(r);
      } else if (!r && mine) {
        removeLocal(name);
        known.delete(name);
      }
    });
    listDocuments();
    if (names.includes(PRINTER_FILE)) showPrintout(false);
  } catch (e) {
    console.warn("tolu: another tab's change could not be read: " + e);
  } finally {
    applying = false;
    if (incoming.size) setTimeout(applyIncoming, 50);
  }
}
if (channel) {
  channel.onmessage = (e) => {
    for (const n of (e.data && e.data.names) || []) incoming.add(n);
    applyIncoming();
  };
}

// The first of name, name.1, name.2 ... that the store does not hold.
export async function freeName(s, name) {
  for (let n = 0; ; ++n) {
    const candidate = n ? name + "." + n : name;
    if (!(await request(s.get(candidate)))) return candidate;
  }
}

// Writes a document. expected: the stamp the writer's text was based on
// (undefined for a file it did not know). When the stored file is another
// one (another tab saved it meanwhile), that text is kept as
// "<name>.save" (".1", ".2" ... rather than over an older one).
// local: the folder gets the bytes too (the editor's own saves put them
// there themselves, once they are stored).
export async function commitDocument(name, bytes, expected, editors, local = true) {
  const record = { name: name, bytes: bytes, stamp: newStamp(), time: Date.now() };
  const kept = await transaction("readwrite", async (s) => {
    const now = await request(s.get(name));
    let rescue = null;
    if (now && now.stamp !== expected) {
      rescue = { name: await freeName(s, name + ".save"), bytes: now.bytes, stamp: newStamp(), time: Date.now() };
      s.put(rescue);
    }
    s.put(record);
    return rescue;
  });
  if (local) writeLocal(name, bytes);
  keep(record);
  if (editors) read.set(name, record.stamp);
  const names = [name];
  if (kept) {
    writeLocal(kept.name, kept.bytes);
    keep(kept);
    names.push(kept.name);
  }
  announce(names);
  return kept;
}

function join(a, b) {
  const all = new Uint8Array(a.length + b.length);
  all.set(a, 0);
  all.set(b, a.length);
  return all;
}

// The printer file only grows: the jobs this tab printed go after the ones
// another tab printed meanwhile.
async function commitPrinter() {
  const bytes = readLocal(PRINTER_FILE);
  const base = known.get(PRINTER_FILE);
  const record = await transaction("readwrite", async (s) => {
    const now = await request(s.get(PRINTER_FILE));
    let all = bytes;
    if (base && !(now && now.stamp === base.stamp)) { // changed or cleared in another tab
      const mine = bytes.subarray(Math.min(base.size, bytes.length));
      all = now ? join(now.bytes, mine) : mine;
    } else if (!base && now) { // printed in another tab first
      all = join(now.bytes, bytes);
    }
    const r = { name: PRINTER_FILE, bytes: all, stamp: newStamp(), time: Date.now() };
    s.put(r);
    return r;
  });
  if (record.bytes !== bytes) writeLocal(PRINTER_FILE, record.bytes);
  keep(record);
  announce([PRINTER_FILE]);
}

// Deletes a file; with expected, only while it is still that one.
export async function deleteRecord(name, expected) {
  const gone = await transaction("readwrite", async (s) => {
    if (expected !== undefined) {
      const now = await request(s.get(name));
      if (!now || now.stamp !== expected) return false;
    }
    s.delete(name);
    return true;
  });
  if (!gone) return false;
  known.delete(name);
  read.delete(name);
  removeLocal(name);
  announce([name]);
  return true;
}

// ---- when the storage fails ---------------------------------------------

// What went wrong, in words.
export function storageTrouble(e) {
  const full = e && (e.name === "QuotaExceededError" || /quota/i.test(String(e.message)));
  return full ? "the browser's storage for this site is full"
    : "the browser's storage refused it (" + (e && e.message ? e.message : e) + ")";
}

// A change of the folder the browser did not keep (an upload, a rename, a
// delete, the printer file): said plainly, and the list read again.
export function storageFailed(e, what) {
  say((what || "Not kept") + ": " + storageTrouble(e) + ". " +
    (e && e.name === "QuotaExceededError" ? "Free space (delete documents below, or clear other sites' data) and try again." : ""));
  refreshStored();
}

// A save the browser refused: the editor shows its box for a failed write
// and the document stays unsaved; the page says what happened and offers
// the text.
function notSaved(name, e) {
  const box = $("notsaved");
  box.querySelector("p").textContent = "Not saved: " + storageTrouble(e) + ", so " + name +
    " was not kept. The text is still in the editor, unsaved: copy it (Copy all), download it " +
    "(below), or free space (delete documents, or clear other sites' data) and save again.";
  box.hidden = false;
  say("Not saved: " + name + " (" + storageTrouble(e) + ").");
  refreshStored();
  setTimeout(() => keepUnsaved(false), 0); // the unsaved text, kept where it still can be
}
function saveWorked() { $("notsaved").hidden = true; }
// The text in the editor as it stands, saved or not.
function editorText() {
  const doc = Module.UTF8ToString(Module._tolu_document()).split("/").pop();
  Module._tolu_text();
  return { doc: doc, bytes: resultBytes() };
}
$("savetlu").addEventListener("click", () => {
  if (!running) return;
  const t = editorText();
  download(t.doc, t.bytes, "application/octet-stream");
});
$("savetxt").addEventListener("click", () => {
  if (!running) return;
  const t = editorText();
  download(t.doc.replace(/\.tlu$/i, "") + ".txt", decode(t.bytes).text, "text/plain;charset=utf-8");
});

// The document the editor saves, stored before it takes its place in the
// folder: 1 once the browser has it, 0 when it refused (the save fails).
export let storing = 0; // saves and changed files waiting for the browser's storage (for the tests)
export async function keepDocument(name, bytes) {
  storing++;
  try {
    const expected = read.has(name) ? read.get(name) : (known.get(name) || {}).stamp;
    const kept = await commitDocument(name, bytes, expected, true, false);
    saveWorked();
    if (kept)
      say(name + " had been changed in another tab since this one opened it: that text is kept as " +
        kept.name + ".");
    askToKeep();
    return 1;
  } catch (e) {
    notSaved(name, e);
    return 0;
  } finally {
    storing--;
  }
}

// What the store holds, read again after a failure or when the browser
// closed it: the list shows what is stored. A file of this tab's folder
// that the store lost stays in the tab and is listed as not stored.
let refreshing = null;
export function refreshStored() {
  if (!refreshing) {
    refreshing = (async () => {
      try {
        const records = await transaction("readonly", (s) => request(s.getAll()));
        const there = new Set(records.map((r) => r.name));
        for (const name of Array.from(known.keys())) if (!there.has(name)) known.delete(name);
        for (const r of records) {
          const mine = known.get(r.name);
          if (!mine || mine.stamp !== r.stamp) incoming.add(r.name); // read in when the editor waits
        }
        applyIncoming();
      } catch (e) {
        console.warn("tolu: the storage could not be read again: " + e);
      } finally {
        refreshing = null;
        listDocuments();
      }
    })();
  }
  return refreshing;
}

// The browser closed the connection (the site's data cleared): the store
// is opened again at its next use, and the list shows what it holds now.
function storeLost() {
  say("The browser closed this site's storage (was its data cleared?). The Documents list shows " +
    "what it holds now; what only this tab still has is listed as not stored.");
  refreshStored();
}
whenLost(storeLost);

// The files the editor changed (saved, removed), as paths one a line.
export async function store(paths) {
  storing++;
  try {
    await storeChanged(paths);
  } finally {
    storing--;
  }
}
async function storeChanged(paths) {
  for (const p of paths.split("\n")) {
    const name = nameOf(p);
    if (!name) continue;
    try {
      if (name === PRINTER_FILE) {
        if (exists(name)) await commitPrinter();
      } else if (exists(name) && Module.FS.isFile(Module.FS.stat(path(name)).mode)) {
        if (name.startsWith(".") && name.includes(".tolu-save-")) continue; // a save's own
        const expected = read.has(name) ? read.get(name) : (known.get(name) || {}).stamp;
        const kept = await commitDocument(name, readLocal(name), expected, true);
        if (kept)
          say(name + " had been changed in another tab since this one opened it: that text is kept as " +
            kept.name + ".");
      } else if (known.has(name)) {
        await deleteRecord(name);
      }
    } catch (e) {
      storageFailed(e, name === PRINTER_FILE ? "The printout is in this tab only (download tolu.prn to keep it)"
        : "Not kept: " + name);
    }
  }
  listDocuments();
  keepUnsaved(false);
}

// The stored documents into the editor's folder, once both are there: the
// editor's runtime (runtimeReady) and what the store holds.
let runtime = false, records = null;
export function runtimeReady() {
  runtime = true;
  folderIn();
}
function folderIn() {
  if (!runtime || !records || folderReady) return;
  for (const r of records) {
    writeLocal(r.name, r.bytes);
    keep(r);
  }
  folderReady = true;
  takeLeftTexts().catch((e) => console.warn("tolu: the text a tab left could not be taken: " + e))
    .then(() => {
      listDocuments();
      const rescues = Array.from(known.keys()).filter((n) => RESCUE.test(n)).sort();
      if (rescues.length)
        say("Text kept in the Documents list (unsaved when a tab went away, or replaced by another tab): " +
          rescues.join(", ") + ". Rename one to open it with F3.", true);
      return known.size ? askToKeep() : showKept(false);
    }).finally(() => panelsReady("folder"));
  listDocuments();
  showPrintout(false);
  if (wake && pending()) wake();
}
stored.then((r) => { records = r; folderIn(); }, (e) => {
  say("The browser's storage could not be read (" + (e && e.message ? e.message : e) +
    "): a save fails while it stays so. Download the text to keep it.");
  records = [];
  folderIn();
});
