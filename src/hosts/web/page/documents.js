// SPDX-License-Identifier: GPL-3.0-or-later
// The Documents list, uploads, and the line that says whether the browser
// keeps the site's storage.

import { $, DOCUMENTS, PRINTER_FILE, say, resultText, resultBytes, download, decode } from "./basics.js";
import {
  known, folderReady, path, readLocal, removeLocal, commitDocument, deleteRecord, storageTrouble,
  storageFailed
} from "./folder.js";
import { session, forget } from "./unsaved.js";
import { beep } from "./speaker.js";
import { importArchive } from "./archive.js";

// ---- the documents list -------------------------------------------------

export const RESCUE = /\.save(\.\d+)?$/;
// A name the editor's name box can give: 1 to 10 of the characters it
// takes (33..126, space and tab), but no "/" (that would be a folder).
const NAME = /^[\t -~]{1,10}$/;
export const nameWorks = (base) => NAME.test(base) && !base.includes("/");
export const NAME_RULE = "the editor's names are 1 to 10 letters, digits, signs, spaces or tabs, and no /";

async function rename(from) {
  const typed = prompt("New name for " + from + " (" + NAME_RULE + "; .tlu is added):",
    from.replace(RESCUE, "").replace(/\.tlu$/i, ""));
  if (typed === null) return;
  if (!nameWorks(typed)) { say(typed + ": " + NAME_RULE + "."); return; }
  const to = typed + ".tlu";
  if (known.has(to) && !confirm(to + " is in the folder already. Replace it?")) return;
  try {
    const bytes = readLocal(from);
    await commitDocument(to, bytes, (known.get(to) || {}).stamp, false);
    if (session.name === from) forget();
    await deleteRecord(from);
    say(from + " is now " + to + ": open it with F3 and " + typed + ".", true);
  } catch (e) {
    storageFailed(e);
  }
  listDocuments();
}

// The files of the folder that this tab has but the store does not hold
// (it lost them, or did not take them): listed as not stored.
export function unstored() {
  if (!folderReady) return [];
  return Module.FS.readdir(DOCUMENTS).filter((n) => n !== "." && n !== ".." && n !== PRINTER_FILE &&
    !known.has(n) && !(n.startsWith(".") && n.includes(".tolu-save-")) &&
    Module.FS.isFile(Module.FS.stat(path(n)).mode));
}

export function listDocuments() {
  const body = $("doclist").querySelector("tbody");
  body.textContent = "";
  if (!folderReady) return;
  const lost = new Set(unstored());
  const names = Array.from(known.keys()).filter((n) => n !== PRINTER_FILE).concat(Array.from(lost)).sort();
  $("exportall").disabled = !names.length && !known.has(PRINTER_FILE);
  if (!names.length) {
    const row = body.insertRow();
    row.insertCell().textContent = "No documents yet: F2 saves one here.";
  }
  for (const name of names) {
    const row = body.insertRow();
    const label = row.insertCell();
    label.className = "name";
    label.textContent = name;
    if (RESCUE.test(name)) {
      row.className = "rescue";
      label.title = "Unsaved text, kept when a tab went away or when two tabs saved one document";
    }
    const here = lost.has(name);
    const size = row.insertCell();
    size.className = "size";
    size.textContent = (here ? readLocal(name).length : known.get(name).size) + " bytes";
    if (here) {
      row.classList.add("unstored");
      const note = document.createElement("span");
      note.className = "where";
      note.textContent = " not stored: only in this tab";
      label.appendChild(note);
    }
    const actions = row.insertCell();
    actions.className = "actions";
    // Each button's name begins with the text it shows.
    const add = (text, name, title, action) => {
      const b = document.createElement("button");
      b.type = "button";
      b.textContent = text;
      b.setAttribute("aria-label", text + " " + name);
      b.title = title;
      b.addEventListener("mousedown", (e) => e.preventDefault());
      b.addEventListener("click", action);
      actions.appendChild(b);
      actions.appendChild(document.createTextNode(" "));
    };
    add(".tlu", "download of " + name + " as it is", "Download as it is", () =>
      download(name, readLocal(name), "application/octet-stream"));
    add(".txt", "download of " + name + " as UTF-8 text", "Download as UTF-8 text", () => {
      const d = decode(readLocal(name));
      if (d.bad > 0) say(name + ": " + d.bad + " byte(s) that are no text, written as U+FFFD.");
      download(name.replace(RESCUE, "").replace(/\.tlu$/i, "") + ".txt", d.text, "text/plain;charset=utf-8");
    });
    if (here) {
      add("Store", name + " in the browser's storage again", "Store it in the browser's storage again", async () => {
        try {
          await commitDocument(name, readLocal(name), undefined, false);
          say(name + " is stored again.", true);
        } catch (e) {
          storageFailed(e, "Not stored: " + name);
        }
        listDocuments();
      });
      add("Delete", name + " from this tab", "Delete from this tab", () => {
        if (!confirm("Delete " + name + " from this tab? It is not stored anywhere else.")) return;
        removeLocal(name);
        listDocuments();
      });
      continue;
    }
    add("Rename", name + ", to open with F3", "Rename, to open with F3", () => rename(name));
    add("Delete", name + " from this browser", "Delete from this browser", async () => {
      if (!confirm("Delete " + name + " from this browser?")) return;
      try {
        await deleteRecord(name);
        if (session.name === name) forget();
      } catch (e) {
        storageFailed(e, "Not deleted: " + name);
      }
      listDocuments();
    });
  }
}

// ---- uploads ------------------------------------------------------------

export const MAX_DOCUMENT = 9999;
// A text longer than this cannot become a document of 9999 bytes (each
// byte of one stands for a few characters at most), so it is refused
// before it is read.
const MAX_TEXT = 1 << 20;
const BOM = [0xef, 0xbb, 0xbf];
export function isText(byte) {
  return byte === 2 || byte === 9 || byte === 13 || (byte >= 32 && byte <= 126);
}

// What a file brought in becomes: {name, bytes} of a document, or why it
// is refused. readBytes is called only once the name and size pass.
export async function documentOf(fileName, size, readBytes) {
  const ending = fileName.slice(-4).toLowerCase();
  const base = fileName.slice(0, -4);
  if (fileName.length < 4 || (ending !== ".tlu" && ending !== ".txt"))
    return fileName + ": only .tlu documents and UTF-8 .txt files are taken.";
  if (!nameWorks(base))
    return fileName + ": " + NAME_RULE + " before .tlu or .txt; rename the file first.";
  const limit = ending === ".txt" ? MAX_TEXT : MAX_DOCUMENT;
  if (size > limit)
    return fileName + " not taken: " + size.toLocaleString("en") + " bytes is more than fits in a document (" +
      MAX_DOCUMENT + " bytes; a text of more than " + (ending === ".txt" ? "1 MB" : MAX_DOCUMENT + " bytes") +
      " cannot become one).";
  let bytes = new Uint8Array(await readBytes());
  if (ending === ".txt") {
    if (BOM.every((b, i) => bytes[i] === b)) bytes = bytes.subarray(3);
    const at = Module._malloc(bytes.length || 1);
    Module.HEAPU8.set(bytes, at);
    const refused = Module._tolu_encode(at, bytes.length);
    Module._free(at);
    if (refused) return fileName + " not taken: " + resultText();
    bytes = resultBytes();
  } else if (!bytes.every(isText)) {
    return fileName + ": not a document the editor writes (bytes that are no text).";
  }
  return { name: base + ".tlu", bytes: bytes };
}

async function upload(file) {
  if (/\.zip$/i.test(file.name)) return importArchive(file);
  const d = await documentOf(file.name, file.size, () => file.arrayBuffer());
  if (typeof d === "string") return d;
  if (known.has(d.name) && !confirm(d.name + " is in the folder already. Replace it?")) return "";
  await commitDocument(d.name, d.bytes, (known.get(d.name) || {}).stamp, false);
  askToKeep();
  return "";
}

$("uploadbutton").addEventListener("click", () => $("upload").click());
$("upload").addEventListener("change", async (e) => {
  const input = e.target;
  const problems = [];
  let taken = 0;
  for (const file of Array.from(input.files)) {
    try {
      const why = await upload(file);
      if (why) problems.push(why);
      else taken++;
    } catch (err) {
      problems.push(file.name + " not taken: " + storageTrouble(err) + ".");
    }
  }
  input.value = "";
  listDocuments();
  if (problems.length) {
    say(problems.join(" "));
    beep();
  } else if (taken) {
    say("Uploaded into the editor's folder: open with F3.", true);
  }
});

// ---- keeping the storage --------------------------------------------------

// The browser may clear a site's storage when the disk runs short, unless
// it agreed to keep it (navigator.storage.persist). It is asked once the
// folder holds something of the user's; the page shows its answer, and
// how much of the quota is in use.
let asked = false;
export function askToKeep() {
  if (asked) return Promise.resolve();
  asked = true;
  return showKept(true);
}
function kilobytes(n) {
  if (n >= 10 * 2 ** 30) return Math.round(n / 2 ** 30) + " GB";
  return n >= 10 << 20 ? Math.round(n / (1 << 20)) + " MB" : Math.max(1, Math.round(n / 1024)) + " kB";
}
export async function showKept(ask) {
  const line = $("kept");
  const storage = navigator.storage;
  try {
    if (!storage || !storage.persisted) {
      line.textContent = "This browser does not say whether it keeps this site's storage: keep a copy " +
        "of the documents elsewhere now and then (Download all).";
      return;
    }
    let kept = await storage.persisted();
    if (!kept && ask && storage.persist) kept = await storage.persist();
    let use = "";
    if (storage.estimate) {
      const e = await storage.estimate();
      if (e.quota) use = " In use: " + kilobytes(e.usage || 0) + " of " + kilobytes(e.quota) + ".";
    }
    line.textContent = (kept
      ? "The browser keeps this site's storage: the documents go only when you clear the site's data."
      : "The browser " + (ask ? "did not agree to keep" : "has not been asked to keep") + " this site's " +
        "storage, so it may clear it when the disk runs short: keep a copy of the documents elsewhere " +
        "(Download all).") + use;
    line.dataset.kept = kept ? "yes" : "no";
  } catch (e) {
    line.textContent = "The browser did not say whether it keeps this site's storage (" + e + ").";
  }
}
