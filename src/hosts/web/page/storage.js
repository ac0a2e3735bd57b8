// SPDX-License-Identifier: GPL-3.0-or-later
// The store: one record per file of the editor's folder, in the
// browser's IndexedDB, shared by the page's tabs.

import { DOCUMENTS } from "./basics.js";

// Database "tolu", object store "documents": {name, bytes, stamp, time}
// for each file of the editor's folder; stamp is new with every write, so
// that a tab can tell whether a file is still the one it last saw. Every
// change is announced on the channel; the other tabs read the record again.
const DB = "tolu", FILES = "documents", META = "meta";
const OLD_DB = DOCUMENTS; // the folder as a whole, as pages before this one kept it
export const channel = typeof BroadcastChannel === "function" ? new BroadcastChannel("tolu-documents") : null;

export function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}
function finished(tx) {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onabort = tx.onerror = () => reject(tx.error || new Error("the browser's storage refused"));
  });
}
function openStore() {
  return new Promise((resolve, reject) => {
    const r = indexedDB.open(DB, 1);
    r.onupgradeneeded = () => {
      r.result.createObjectStore(FILES, { keyPath: "name" });
      r.result.createObjectStore(META);
    };
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
    r.onblocked = () => reject(new Error("another tab holds an older version of the storage open"));
  });
}
// What the page does when the browser closes the connection (folder.js).
let lost = () => {};
export function whenLost(then) { lost = then; }

// The connection, opened again whenever the browser closes it (the site's
// data cleared, the database deleted): a closed one is never used again.
let connection = null, opening = null;
function database() {
  if (connection) return Promise.resolve(connection);
  if (!opening) {
    opening = openStore().then((db) => {
      opening = null;
      connection = db;
      db.onclose = () => { // closed by the browser, not by this page
        if (connection !== db) return;
        connection = null;
        lost();
      };
      db.onversionchange = () => {
        db.close();
        if (connection === db) connection = null;
      };
      return db;
    }, (e) => { opening = null; throw e; });
  }
  return opening;
}
// Runs body(store) in one transaction (its requests only: the transaction
// ends when none is pending) and gives its result once it has committed.
// A transaction the browser ended by closing the connection is run again
// on a new one (a few times, as clearing the site's data may close the
// new one too).
export async function transaction(mode, body, tries = 0) {
  let db = null;
  const retry = async (e) => {
    if (db && connection === db) connection = null;
    if (tries >= 3) throw e;
    await new Promise((resolve) => setTimeout(resolve, 50 << tries));
    return transaction(mode, body, tries + 1);
  };
  try {
    db = await database();
  } catch (e) { // an opening that the browser cut short (AbortError)
    if (e && e.name === "AbortError") return retry(e);
    throw e;
  }
  let tx;
  try {
    tx = db.transaction([FILES], mode);
  } catch (e) { // InvalidStateError: the connection is closing
    return retry(e);
  }
  const done = finished(tx);
  let result;
  try {
    result = await body(tx.objectStore(FILES));
  } catch (e) {
    try { tx.abort(); } catch (ignored) { /* ended already */ }
    await done.catch(() => {});
    if (closed(db)) return retry(e);
    throw e;
  }
  try {
    await done;
  } catch (e) {
    if (closed(db)) return retry(e);
    throw e;
  }
  return result;
}
// A connection the browser has closed (or is closing) takes no transaction.
function closed(db) {
  try {
    db.transaction([FILES], "readonly");
    return false;
  } catch (e) {
    return true;
  }
}
export function newStamp() {
  const bytes = crypto.getRandomValues(new Uint8Array(8));
  return Date.now().toString(36) + "-" + Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}
export function announce(names) {
  if (channel && names.length) channel.postMessage({ names: names });
}

// The folder of pages before this one: one IndexedDB database for the
// whole of it (emscripten's IDBFS). Its documents are taken over once.
async function takeOver(db) {
  const tx = db.transaction([META], "readonly");
  if (await request(tx.objectStore(META).get("taken over"))) return;
  const known = indexedDB.databases ? (await indexedDB.databases()).map((d) => d.name) : [];
  const found = [];
  if (known.includes(OLD_DB)) {
    const old = await request(indexedDB.open(OLD_DB));
    if (old.objectStoreNames.contains("FILE_DATA")) {
      const store = old.transaction(["FILE_DATA"], "readonly").objectStore("FILE_DATA");
      const [keys, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
      keys.forEach((key, i) => {
        const v = values[i];
        const name = String(key).slice(OLD_DB.length + 1);
        if (String(key).startsWith(OLD_DB + "/") && name && !name.includes("/") &&
            !/^\..*\.tolu-save-/.test(name) && // a save cut short
            (v.mode & 0o170000) === 0o100000 && v.contents)
          found.push({ name: name, bytes: new Uint8Array(v.contents), time: +v.timestamp || Date.now() });
      });
    }
    old.close();
  }
  const write = db.transaction([FILES, META], "readwrite");
  const done = finished(write);
  const files = write.objectStore(FILES);
  for (const f of found) {
    if (await request(files.get(f.name))) continue;
    files.put({ name: f.name, bytes: f.bytes, stamp: newStamp(), time: f.time });
  }
  write.objectStore(META).put(true, "taken over");
  await done;
  if (known.includes(OLD_DB)) indexedDB.deleteDatabase(OLD_DB);
}

export const stored = database().then(async (db) => {
  await takeOver(db).catch((e) => console.warn("tolu: the older folder was not taken over: " + e));
  return request(db.transaction([FILES], "readonly").objectStore(FILES).getAll());
});
