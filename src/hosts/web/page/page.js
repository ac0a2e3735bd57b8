// SPDX-License-Identifier: GPL-3.0-or-later
// The page around the editor: the canvas it draws in, the keys and pastes it
// is given, its speaker, its folder (each document kept on its own in the
// browser's IndexedDB, shared with the page's other tabs), the unsaved text
// kept when the tab goes away, the documents going in and out, and the
// printout. The editor itself is tolu.js and tolu.wasm; it calls Module.page
// (below) and the page calls its exports (_tolu_key, _tolu_copy ...), which
// never wait.
"use strict";

(function () {
  // The WebAssembly is fetched from the start (index.html), and the stored
  // documents are read meanwhile: the editor draws its first frame without
  // waiting for them and gets its first key once they are in its folder.
  // tolu.js (preloaded) runs once the bytes are in, and then compiles them
  // and starts the editor in one go.
  let wasmBytes = null;
  const wasm = (window.toluWasm || Promise.reject(new Error("not asked for")))
    .catch(() => fetch("tolu.wasm", { credentials: "same-origin" }).then((r) => r.arrayBuffer()))
    .then((bytes) => { wasmBytes = bytes; return bytes; });

  const WIDTH = 640, HEIGHT = 480;
  const DOCUMENTS = "/documents";
  const PRINTER_FILE = "tolu.prn";
  const $ = (id) => document.getElementById(id);

  function say(text, ok) {
    const status = $("status");
    status.textContent = text;
    status.classList.toggle("ok", !!ok);
  }

  // ---- the store: one record per file, in IndexedDB ------------------------

  // Database "tolu", object store "documents": {name, bytes, stamp, time}
  // for each file of the editor's folder; stamp is new with every write, so
  // that a tab can tell whether a file is still the one it last saw. Every
  // change is announced on the channel; the other tabs read the record again.
  const DB = "tolu", FILES = "documents", META = "meta";
  const OLD_DB = DOCUMENTS; // the folder as a whole, as pages before this one kept it
  const channel = typeof BroadcastChannel === "function" ? new BroadcastChannel("tolu-documents") : null;

  function request(r) {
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
          storeLost();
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
  async function transaction(mode, body, tries = 0) {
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
  function newStamp() {
    const bytes = crypto.getRandomValues(new Uint8Array(8));
    return Date.now().toString(36) + "-" + Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  }
  function announce(names) {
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

  const stored = database().then(async (db) => {
    await takeOver(db).catch((e) => console.warn("tolu: the older folder was not taken over: " + e));
    return request(db.transaction([FILES], "readonly").objectStore(FILES).getAll());
  });

  // ---- the folder in the page's file system -------------------------------

  // What this tab has of each file: {stamp, size} of the copy in its folder.
  const known = new Map();
  // The stamp of each document as the editor last read it (Open): a save
  // over a file that another tab changed since then keeps the other text.
  const read = new Map();
  let folderReady = false;
  let pageReading = 0; // the page's own reads are not the editor's

  function path(name) { return DOCUMENTS + "/" + name; }
  function nameOf(p) {
    const prefix = DOCUMENTS + "/";
    const n = p.startsWith(prefix) ? p.slice(prefix.length) : "";
    return n && !n.includes("/") ? n : null;
  }
  function exists(name) { return Module.FS.analyzePath(path(name)).exists; }
  function readLocal(name) {
    pageReading++;
    try { return Module.FS.readFile(path(name)); } finally { pageReading--; }
  }
  function writeLocal(name, bytes) {
    try {
      Module.FS.writeFile(path(name), bytes);
    } catch (e) {
      console.warn("tolu: " + name + " could not be put in the folder: " + e);
    }
  }
  function removeLocal(name) {
    if (exists(name)) Module.FS.unlink(path(name));
  }
  function keep(record) {
    known.set(record.name, { stamp: record.stamp, size: record.bytes.length });
  }

  // Notes which file the editor reads: its open() goes through FS.open.
  function watchReads(FS) {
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
  const incoming = new Set();
  let applying = false;
  function quiet() { return !running || waitingForKey; }
  async function applyIncoming() {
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
  async function freeName(s, name) {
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
  async function commitDocument(name, bytes, expected, editors, local = true) {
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
  async function deleteRecord(name, expected) {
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
  function storageTrouble(e) {
    const full = e && (e.name === "QuotaExceededError" || /quota/i.test(String(e.message)));
    return full ? "the browser's storage for this site is full"
      : "the browser's storage refused it (" + (e && e.message ? e.message : e) + ")";
  }

  // A change of the folder the browser did not keep (an upload, a rename, a
  // delete, the printer file): said plainly, and the list read again.
  function storageFailed(e, what) {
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
  let storing = 0; // saves waiting for the browser's storage (for the tests)
  async function keepDocument(name, bytes) {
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
  function refreshStored() {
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

  // The files the editor changed (saved, removed), as paths one a line.
  async function store(paths) {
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

  // ---- the unsaved text ---------------------------------------------------

  // As the window keeps it when it is ended from outside: the text in
  // "<document name>.save" (".1", ".2" ... rather than over an older one),
  // here when the tab is hidden or left and every second or so while keys
  // come. A tab keeps one such file and writes it again as the text changes;
  // it is removed once there is nothing unsaved (saved, closed, the editor
  // left). A tab that goes away for good also leaves the text in
  // localStorage, which is written at once; the next start takes it over.
  const session = { name: null, doc: null, bytes: null, stamp: null };
  const LEFT = "tolu.unsaved.";
  const leftKey = LEFT + newStamp();
  let rescueTimer = null, rescuing = Promise.resolve();

  function unsavedText() {
    if (!running || !Module._tolu_unsaved()) return null;
    const doc = Module.UTF8ToString(Module._tolu_document()).split("/").pop();
    Module._tolu_text();
    return { doc: doc, bytes: resultBytes() };
  }
  function same(a, b) {
    return !!a && !!b && a.length === b.length && a.every((v, i) => v === b[i]);
  }
  function latin1(bytes) { return String.fromCharCode.apply(null, bytes); }
  // The first of name, name.1, name.2 ... that this tab knows nothing of.
  function freeKnownName(name) {
    for (let n = 0; ; ++n) {
      const candidate = n ? name + "." + n : name;
      if (!known.has(candidate) && !(folderReady && exists(candidate))) return candidate;
    }
  }
  function forget() {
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

  function keepUnsaved(leaving) {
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
  async function takeLeftTexts() {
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
  function soon() {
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

  // ---- the screen ---------------------------------------------------------

  const screen = $("screen");
  const context = screen.getContext("2d", { alpha: false });

  // Its size and place, and the first frame: start.js, which runs first.

  // ---- the speaker --------------------------------------------------------

  // Browsers let a page make sound only after the user has done something on
  // it: the sound starts with the first key or click.
  let audio = null, tone = null;
  const tones = []; // what was played: {hz, from, to} (ms), for the tests
  function audioContext() {
    if (!audio) {
      try { audio = new AudioContext(); } catch (e) { audio = null; }
    }
    if (audio && audio.state === "suspended") audio.resume();
    return audio;
  }
  function speaker(hz) {
    if (tone) {
      tones[tones.length - 1].to = performance.now();
      if (tone.oscillator) tone.oscillator.stop();
      tone = null;
    }
    if (hz <= 0) return;
    tones.push({ hz: hz, from: performance.now(), to: null });
    tone = {};
    const a = audio;
    if (!a || a.state !== "running") return;
    const oscillator = a.createOscillator();
    const gain = a.createGain();
    oscillator.type = "square";
    oscillator.frequency.value = hz;
    gain.gain.value = 0.06;
    oscillator.connect(gain).connect(a.destination);
    oscillator.start();
    tone.oscillator = oscillator;
  }
  // The page's own beep, for what it refuses: one second of 1000 Hz, unless
  // the editor's speaker sounds (which then takes over).
  let beeping = null;
  function beep() {
    if (tone) return;
    speaker(1000);
    beeping = setTimeout(() => { beeping = null; speaker(0); }, 1000);
  }
  function editorSpeaker(hz) {
    if (beeping) {
      clearTimeout(beeping);
      beeping = null;
    }
    speaker(hz);
  }

  // ---- events for the editor ----------------------------------------------

  const KEY = 1, PASTE = 2, TEXT = 3, COMPOSED = 4;
  const events = [];
  let wake = null, pastedText = "", waitingForKey = false;
  let running = false, ended = false;

  // Events reach the editor once its folder holds the stored documents.
  function pending() { return folderReady ? events.length : 0; }
  function queue(event) {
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
  function showPanels() { $("panels").classList.remove("later"); }
  setTimeout(showPanels, 3000);
  const panelsWait = new Set(["frame", "folder"]);
  function panelsReady(what) {
    panelsWait.delete(what);
    if (!panelsWait.size) showPanels();
  }

  let firstFrame = null;
  const page = {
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

  // ---- the screen as text, for screen readers ----------------------------

  // The page's lines on view, the cursor's line and place, a box's texts and
  // the status bar, as Unicode, in the #reader elements (not on view; the
  // ones that change are live regions). Read again a moment after each new
  // frame, once the keys have stopped coming.
  const STATUS_ROW = 463; // the status bar's texts and below
  let readTimer = null, readLast = "";
  function readSoon() {
    if (readTimer !== null) clearTimeout(readTimer);
    readTimer = setTimeout(readScreen, 150);
  }
  function setText(id, text) {
    const e = $(id);
    if (e.textContent !== text) e.textContent = text;
  }
  function readScreen() {
    readTimer = null;
    if (!running) return;
    Module._tolu_screen();
    const json = resultText();
    if (json === readLast) return;
    readLast = json;
    const s = JSON.parse(json);
    const inPage = (l) => l.y >= 33 && l.y < STATUS_ROW;
    setText("reader-box", s.labels.filter(inPage).map((l) => l.text.trim()).filter((t) => t).join(" "));
    setText("reader-bar", "Status bar: " + s.labels.filter((l) => l.y >= STATUS_ROW)
      .map((l) => l.text.trim()).filter((t) => t).join("; "));
    setText("reader-menu", s.labels.filter((l) => l.y < 33).map((l) => l.text.trim()).join(" "));
    const line = s.line >= 0 ? s.lines[s.line] : null;
    setText("reader-line", line === null ? "" : "Line " + (s.line + 1) + " of the page, character " +
      (s.place + 1) + ": " + (line.trim() ? line : "empty"));
    const page = $("reader-page");
    while (page.children.length > s.lines.length) page.lastChild.remove();
    s.lines.forEach((text, i) => {
      if (!page.children[i]) page.appendChild(document.createElement("p"));
      if (page.children[i].textContent !== text) page.children[i].textContent = text;
    });
  }

  // ---- keys ---------------------------------------------------------------

  // Keys go to the editor while its screen has the focus, all of them but
  // the browser's own and Shift+Tab, which the editor has no use for: that
  // one leaves the screen for the page's other controls.
  let keyText = 0; // 128 bytes in the program's memory for a key's code and name
  function biosKey(code, key, bits) {
    if (!keyText) keyText = Module._malloc(128);
    Module.stringToUTF8(code, keyText, 64);
    Module.stringToUTF8(key, keyText + 64, 64);
    return Module._tolu_key(keyText, keyText + 64, bits);
  }
  function modifierBits(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState && e.getModifierState("CapsLock") ? 8 : 0) |
      (e.getModifierState && e.getModifierState("NumLock") ? 16 : 0) | (e.metaKey ? 32 : 0);
  }
  function pressKey(packed) {
    typingAfresh();
    queue({ kind: KEY, ascii: packed & 255, scan: (packed >> 8) & 255 });
    soon();
  }
  function leavesScreen(e) {
    return e.key === "Tab" && e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey;
  }
  function screenKey(e) {
    audioContext();
    if (!running || e.isComposing || typedByInputMethod(e)) return;
    if (leavesScreen(e)) { leaveTyping(e); return; }
    const packed = biosKey(e.code, e.key, modifierBits(e));
    if (packed < 0) return; // the browser's (copy and paste among them)
    e.preventDefault();
    pressKey(packed);
  }
  screen.addEventListener("keydown", screenKey);
  document.addEventListener("pointerdown", () => audioContext());

  // The command buttons: the same keys, and the focus goes to the screen.
  document.querySelectorAll("nav button[data-key]").forEach((b) => {
    b.addEventListener("mousedown", (e) => e.preventDefault());
    b.addEventListener("click", () => {
      if (!running) return;
      const packed = biosKey(b.dataset.key, b.dataset.key, 0);
      if (packed >= 0) pressKey(packed);
      screen.focus();
    });
  });
  // Right before the screen in the order of the focus: where Shift+Tab
  // leaves it, with a way on to the documents below.
  $("past").addEventListener("click", () => $("files").focus());

  // ---- text from the input method ----------------------------------------

  // An editable element over the editor's screen, not seen (its text and
  // caret are transparent), takes the focus for it: the browser's input
  // method composes there and a phone's keyboard types there (a tap on the
  // editor focuses it and brings the keyboard up). Keys the page takes as
  // keys (above) are stopped before they type anything into it; what is
  // typed into it otherwise goes to the editor as text, through the same
  // conversion as a paste: each change of its text since the last key, as
  // the characters it replaced at the end and those it added. While the
  // input method composes nothing goes; compositionend brings the text.
  // The element starts with a character of its own (LEAD): a Backspace
  // that deletes it is the editor's Backspace (a phone's keyboard sends no
  // Backspace from an empty field).
  const typing = $("typing");
  const LEAD = "\u00a0";
  let typed = "", composing = false;

  function typingAfresh() {
    if (composing) return; // the composed text comes as it is
    typed = "";
    if (typing.value === LEAD) return;
    typing.value = LEAD;
    typing.setSelectionRange(LEAD.length, LEAD.length);
  }
  function typingRefused() {
    // what the editor did not type is not the element's either
    if (!composing && events.every((e) => e.kind !== TEXT)) typingAfresh();
  }
  // A key the input method takes for itself (composing with it): not a key
  // for the editor.
  function typedByInputMethod(e) {
    return e.keyCode === 229 || e.key === "Process" || e.key === "Unidentified";
  }
  function leaveTyping(e) {
    // Shift+Tab from here would go back to the screen, which gives the
    // focus straight back: it goes past the editor instead
    if (e.target !== typing) return;
    e.preventDefault();
    $("past").focus();
  }
  function takeTyped() {
    if (composing || !running) return;
    let value = typing.value, backspaces = 0;
    if (!value.startsWith(LEAD)) {
      // deleted back past what was typed here: that much more is Backspace
      backspaces = 1;
      value = LEAD + value;
    }
    const now = Array.from(value.slice(LEAD.length)), was = Array.from(typed);
    let same = 0;
    while (same < now.length && same < was.length && now[same] === was[same]) same++;
    const replace = was.length - same, added = now.slice(same).join("");
    typed = now.join("");
    if (replace || added) queue({ kind: TEXT, text: added, replace: replace });
    if (backspaces) {
      typed = "";
      typing.value = LEAD;
      typing.setSelectionRange(LEAD.length, LEAD.length);
      const packed = biosKey("Backspace", "Backspace", 0);
      queue({ kind: KEY, ascii: packed & 255, scan: (packed >> 8) & 255 });
    }
    soon();
  }
  typing.value = LEAD;
  typing.addEventListener("keydown", screenKey);
  // what is being composed shows on the editor's status bar meanwhile
  typing.addEventListener("compositionstart", () => { composing = true; });
  typing.addEventListener("compositionupdate", (e) => {
    if (running) { queue({ kind: COMPOSED, text: e.data || "" }); soon(); }
  });
  typing.addEventListener("compositionend", () => {
    composing = false;
    if (running) queue({ kind: COMPOSED, text: "" });
    takeTyped();
  });
  typing.addEventListener("beforeinput", (e) => {
    if (!running) { e.preventDefault(); return; }
    // Enter from a phone's keyboard, and what only edits the element itself
    if (e.inputType === "insertLineBreak" || e.inputType === "insertParagraph") {
      e.preventDefault();
      takeTyped();
      pressKey(biosKey("Enter", "Enter", 0));
    } else if (e.inputType.startsWith("history") || e.inputType.startsWith("format")) {
      e.preventDefault();
    }
  });
  typing.addEventListener("input", (e) => { if (!e.isComposing) takeTyped(); });
  // The caret stays at the end: a tap elsewhere on the screen moves no text.
  typing.addEventListener("pointerup", () => {
    if (!composing) typing.setSelectionRange(typing.value.length, typing.value.length);
  });
  typing.addEventListener("blur", () => { if (!composing) typingAfresh(); });
  screen.addEventListener("focus", () => typing.focus({ preventScroll: true }));

  // ---- copy and paste -----------------------------------------------------

  function resultText() {
    const at = Module._tolu_result(), n = Module._tolu_result_size();
    return new TextDecoder().decode(Module.HEAPU8.slice(at, at + n));
  }
  function resultBytes() {
    const at = Module._tolu_result(), n = Module._tolu_result_size();
    return Module.HEAPU8.slice(at, at + n);
  }
  function documentText() {
    Module._tolu_copy();
    return resultText();
  }
  const onScreen = () => running && (document.activeElement === screen || document.activeElement === typing);
  document.addEventListener("copy", (e) => {
    if (!onScreen()) return;
    e.clipboardData.setData("text/plain", documentText());
    e.preventDefault();
    say("The document is on the clipboard as Unicode text.", true);
  });
  document.addEventListener("cut", (e) => { if (onScreen()) e.preventDefault(); });
  document.addEventListener("paste", (e) => {
    if (!onScreen()) return;
    e.preventDefault();
    typingAfresh();
    queue({ kind: PASTE, text: e.clipboardData.getData("text/plain") });
    soon();
  });
  $("copy").addEventListener("mousedown", (e) => e.preventDefault());
  $("copy").addEventListener("click", () => {
    if (!running) return;
    navigator.clipboard.writeText(documentText()).then(
      () => say("The document is on the clipboard as Unicode text.", true),
      (err) => say("The browser did not allow the copy: " + err));
  });
  $("paste").addEventListener("mousedown", (e) => e.preventDefault());
  $("paste").addEventListener("click", () => {
    if (!running) return;
    navigator.clipboard.readText().then(
      (text) => { queue({ kind: PASTE, text: text }); soon(); },
      (err) => say("The browser did not allow reading the clipboard: " + err));
  });

  // ---- the documents list -------------------------------------------------

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type: type }));
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  function decode(bytes) {
    const at = Module._malloc(bytes.length || 1);
    Module.HEAPU8.set(bytes, at);
    const bad = Module._tolu_decode(at, bytes.length);
    Module._free(at);
    return { text: resultText(), bad: bad };
  }

  const RESCUE = /\.save(\.\d+)?$/;
  // A name the editor's name box can give: 1 to 10 of the characters it
  // takes (33..126, space and tab), but no "/" (that would be a folder).
  const NAME = /^[\t -~]{1,10}$/;
  const nameWorks = (base) => NAME.test(base) && !base.includes("/");
  const NAME_RULE = "the editor's names are 1 to 10 letters, digits, signs, spaces or tabs, and no /";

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
  function unstored() {
    if (!folderReady) return [];
    return Module.FS.readdir(DOCUMENTS).filter((n) => n !== "." && n !== ".." && n !== PRINTER_FILE &&
      !known.has(n) && !(n.startsWith(".") && n.includes(".tolu-save-")) &&
      Module.FS.isFile(Module.FS.stat(path(n)).mode));
  }

  function listDocuments() {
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

  const MAX_DOCUMENT = 9999;
  // A text longer than this cannot become a document of 9999 bytes (each
  // byte of one stands for a few characters at most), so it is refused
  // before it is read.
  const MAX_TEXT = 1 << 20;
  const BOM = [0xef, 0xbb, 0xbf];
  function isText(byte) {
    return byte === 2 || byte === 9 || byte === 13 || (byte >= 32 && byte <= 126);
  }

  // What a file brought in becomes: {name, bytes} of a document, or why it
  // is refused. readBytes is called only once the name and size pass.
  async function documentOf(fileName, size, readBytes) {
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

  // ---- everything out at once, and back --------------------------------------

  // The whole folder as one ZIP archive (entries stored as they are, names in
  // UTF-8): the documents, the kept unsaved texts, the printer file, and
  // what this tab has that the store lost. Any unzip tool opens it; Upload
  // takes it back.
  const CRC = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c >>> 0;
    }
    return t;
  })();
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) c = CRC[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function zip(files) {
    const parts = [], central = [];
    let offset = 0, centralSize = 0;
    for (const f of files) {
      const name = new TextEncoder().encode(f.name);
      const crc = crc32(f.bytes);
      const d = new Date(f.time || Date.now());
      const time = (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1);
      const date = (Math.max(0, d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate();
      const head = (view, at) => { // the fields local and central headers share
        view.setUint16(at, 20, true); // version needed: 2.0
        view.setUint16(at + 2, 0x0800, true); // names in UTF-8
        view.setUint16(at + 4, 0, true); // stored
        view.setUint16(at + 6, time, true);
        view.setUint16(at + 8, date, true);
        view.setUint32(at + 10, crc, true);
        view.setUint32(at + 14, f.bytes.length, true);
        view.setUint32(at + 18, f.bytes.length, true);
        view.setUint16(at + 22, name.length, true);
      };
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      head(local, 4);
      parts.push(local, name, f.bytes);
      const entry = new DataView(new ArrayBuffer(46));
      entry.setUint32(0, 0x02014b50, true);
      entry.setUint16(4, (3 << 8) | 20, true); // made on Unix
      head(entry, 6);
      entry.setUint32(38, (0o100644 << 16) >>> 0, true); // a plain file, rw-r--r--
      entry.setUint32(42, offset, true);
      central.push(entry, name);
      offset += 30 + name.length + f.bytes.length;
      centralSize += 46 + name.length;
    }
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, files.length, true);
    end.setUint16(10, files.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    return new Blob(parts.concat(central, [end]), { type: "application/zip" });
  }

  // The entries of a ZIP archive: [{name, size, read()}], read() giving the
  // bytes (stored, or deflated where the browser has DecompressionStream),
  // checked against their CRC. Throws what makes it no archive.
  function unzip(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = -1;
    for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 65535); --at)
      if (view.getUint32(at, true) === 0x06054b50) { end = at; break; }
    if (end < 0) throw new Error("not a ZIP archive");
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const entries = [];
    for (let i = 0; i < count; ++i) {
      if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) throw new Error("a damaged ZIP archive");
      const method = view.getUint16(at + 10, true), crc = view.getUint32(at + 16, true);
      const packed = view.getUint32(at + 20, true), size = view.getUint32(at + 24, true);
      const nameLength = view.getUint16(at + 28, true);
      const skip = nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      const local = view.getUint32(at + 42, true);
      const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
      at += 46 + skip;
      if (local + 30 > bytes.length) throw new Error("a damaged ZIP archive");
      const data = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      entries.push({
        name: name, size: size,
        read: async () => {
          let out = bytes.subarray(data, data + packed);
          if (out.length !== packed) throw new Error(name + ": cut short");
          if (method === 8) {
            if (typeof DecompressionStream !== "function") throw new Error(name + ": compressed, which this browser cannot read");
            const stream = new Blob([out]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
            out = new Uint8Array(await new Response(stream).arrayBuffer());
          } else if (method !== 0) {
            throw new Error(name + ": compressed in a way this page does not read");
          }
          if (out.length !== size || crc32(out) !== crc) throw new Error(name + ": damaged (its check sum differs)");
          return out;
        },
      });
    }
    return entries;
  }

  const MAX_ARCHIVE = 64 << 20;
  const MAX_PRINTER_FILE = 32 << 20;

  $("exportall").addEventListener("click", () => {
    const files = [];
    const names = Array.from(known.keys()).concat(unstored()).sort();
    for (const name of names) {
      if (!exists(name)) continue;
      const r = known.get(name);
      files.push({ name: name, bytes: readLocal(name), time: r && r.time });
    }
    download("tolu-documents.zip", zip(files), "application/zip");
    say("The folder (" + files.length + " file" + (files.length === 1 ? "" : "s") +
      ") is in tolu-documents.zip; Upload takes it back, here or in another browser.", true);
  });

  // An archive brought in: each entry as Upload takes a file (documents,
  // UTF-8 texts), and the folder's own kinds as they are (kept unsaved
  // texts, the printer file). One question for all that are here already.
  async function importArchive(file) {
    if (file.size > MAX_ARCHIVE) return file.name + " not taken: more than 64 MB, far more than a folder holds.";
    let entries;
    try {
      entries = unzip(new Uint8Array(await file.arrayBuffer()));
    } catch (e) {
      return file.name + ": " + e.message + ".";
    }
    const problems = [], take = [];
    for (const entry of entries) {
      const name = entry.name.split("/").pop();
      if (!name) continue; // a folder
      const where = file.name + ": " + name;
      try {
        if (name === PRINTER_FILE || RESCUE.test(name)) {
          const limit = name === PRINTER_FILE ? MAX_PRINTER_FILE : MAX_DOCUMENT;
          const doc = name.replace(RESCUE, "");
          if (name !== PRINTER_FILE && !(/\.tlu$/i.test(doc) && nameWorks(doc.slice(0, -4)))) {
            problems.push(where + ": " + NAME_RULE + " before .tlu.save.");
            continue;
          }
          if (entry.size > limit) { problems.push(where + ": too large."); continue; }
          const bytes = await entry.read();
          if (name !== PRINTER_FILE && !bytes.every(isText)) {
            problems.push(where + ": not text the editor writes.");
            continue;
          }
          take.push({ name: name, bytes: bytes, rescue: name !== PRINTER_FILE });
        } else {
          const d = await documentOf(name, entry.size, entry.read);
          if (typeof d === "string") problems.push(file.name + ": " + d);
          else take.push(d);
        }
      } catch (e) {
        problems.push(where + ": " + (e && e.message ? e.message : e));
      }
    }
    const differs = (t) => exists(t.name) && !same(readLocal(t.name), t.bytes);
    const clashes = take.filter((t) => !t.rescue && differs(t)).map((t) => t.name);
    const replace = !clashes.length || confirm(clashes.length + " of the archive's files are in the folder already (" +
      clashes.join(", ") + "). Replace them with the archive's? Cancel keeps the folder's.");
    let taken = 0;
    for (const t of take) {
      if (exists(t.name) && !differs(t)) continue; // the same already
      if (!t.rescue && differs(t) && !replace) continue;
      let name = t.name;
      if (t.rescue && exists(name)) name = freeKnownName(name.replace(RESCUE, "") + ".save");
      if (name === PRINTER_FILE) {
        const record = { name: name, bytes: t.bytes, stamp: newStamp(), time: Date.now() };
        await transaction("readwrite", (s) => { s.put(record); });
        incoming.add(name); // into the folder when the editor waits
        announce([name]);
        applyIncoming();
      } else {
        await commitDocument(name, t.bytes, (known.get(name) || {}).stamp, false);
      }
      taken++;
    }
    if (taken) askToKeep();
    if (!problems.length)
      say(file.name + ": " + taken + " file" + (taken === 1 ? "" : "s") + " taken into the editor's folder.", true);
    return problems.join(" ");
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

  // ---- the printout -------------------------------------------------------

  // The printer file read by the virtual printer of tolu-escp (its reader
  // and dot placement), the dots drawn here as tolu-escp draws them in its
  // PNG pictures: a pixel is ink when its centre lies within a dot (1/72 inch
  // across) or the dot's centre lies in it.
  const DPI = 144;
  let sheets = 0, sheet = 0, sheetImage = null;

  function paper(n) {
    const of = (what) => Module._tolu_sheet_size(n, what);
    const across = of(2), down = of(3);
    return {
      width: Math.floor((DPI * of(0) + across / 2) / across),
      height: Math.floor((DPI * of(1) + down / 2) / down),
      across: across, down: down,
    };
  }

  // Sheet n as grey bytes: 255 paper, 0 ink.
  function raster(n) {
    const p = paper(n);
    const grey = new Uint8Array(p.width * p.height).fill(255);
    const count = Module._tolu_sheet(n);
    const at = Module._tolu_sheet_dots() >> 2;
    const dots = Module.HEAP32.subarray(at, at + 2 * count);
    const radius = DPI / 144, r2 = radius * radius;
    for (let i = 0; i < count; ++i) {
      const cx = (dots[2 * i] * DPI) / p.across, cy = (dots[2 * i + 1] * DPI) / p.down;
      const left = Math.max(0, Math.floor(cx - radius));
      const right = Math.min(p.width - 1, Math.floor(cx + radius));
      const top = Math.max(0, Math.floor(cy - radius));
      const bottom = Math.min(p.height - 1, Math.floor(cy + radius));
      for (let py = top; py <= bottom; ++py) {
        const dy = py + 0.5 - cy;
        for (let px = left; px <= right; ++px) {
          const dx = px + 0.5 - cx;
          if (dx * dx + dy * dy <= r2) grey[py * p.width + px] = 0;
        }
      }
      const px = Math.trunc(cx), py = Math.trunc(cy);
      if (px < p.width && py < p.height) grey[py * p.width + px] = 0;
    }
    return { width: p.width, height: p.height, grey: grey };
  }

  function printerFile() {
    return folderReady && exists(PRINTER_FILE) ? readLocal(PRINTER_FILE) : null;
  }

  function showPrintout(fresh) {
    const prn = printerFile();
    sheets = 0;
    if (prn && prn.length) {
      const at = Module._malloc(prn.length);
      Module.HEAPU8.set(prn, at);
      sheets = Module._tolu_print(at, prn.length);
      Module._free(at);
      if (fresh) say("Printed: " + resultText() + ".", true);
    }
    if (fresh || sheet >= sheets) sheet = Math.max(0, sheets - 1);
    if (!prn) offered = 0; // thrown away: a new one starts
    else if (!fresh && !offered) offered = prn.length; // printed before: not offered again
    drawSheet();
  }

  function drawSheet() {
    const canvas = $("sheet");
    $("sheetbox").hidden = sheets === 0;
    ["prev", "next", "png", "pdf", "prn", "clearprn", "printall"].forEach((id) => { $(id).disabled = sheets === 0; });
    $("prev").disabled = sheet <= 0;
    $("next").disabled = sheet + 1 >= sheets;
    $("prn").disabled = $("clearprn").disabled = !printerFile();
    if (!sheets) {
      $("sheetno").textContent = "No printout yet.";
      canvas.setAttribute("aria-label", "No printout yet");
      sheetImage = null;
      return;
    }
    $("sheetno").textContent = "Sheet " + (sheet + 1) + " of " + sheets;
    canvas.setAttribute("aria-label", "The printout, sheet " + (sheet + 1) + " of " + sheets);
    sheetImage = raster(sheet);
    canvas.width = sheetImage.width;
    canvas.height = sheetImage.height;
    const c = canvas.getContext("2d");
    const picture = c.createImageData(sheetImage.width, sheetImage.height);
    const rgba = picture.data;
    for (let i = 0; i < sheetImage.grey.length; ++i) {
      const v = sheetImage.grey[i];
      rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = v;
      rgba[4 * i + 3] = 255;
    }
    c.putImageData(picture, 0, 0);
  }

  // A PDF of every sheet, each the picture at DPI, one bit a pixel, deflated
  // where the browser can (CompressionStream). Upright: each page turned a
  // quarter turn for viewers and printers, so that the editor's page (printed
  // turned) reads upright, as tolu-escp --upright makes it.
  async function pdf(upright) {
    // every sheet drawn before the first wait: the printout may change meanwhile
    const pictures = [];
    for (let n = 0; n < sheets; ++n) pictures.push(raster(n));
    const parts = [];
    let length = 0;
    const offsets = [];
    const put = (data) => {
      const bytes = typeof data === "string" ? new TextEncoder().encode(data) : data;
      parts.push(bytes);
      length += bytes.length;
    };
    const object = (n, body) => { offsets[n] = length; put(n + " 0 obj\n" + body); };
    put("%PDF-1.4\n");
    const first = 3;
    const kids = [];
    for (let n = 0; n < sheets; ++n) kids.push(first + 3 * n + " 0 R");
    object(1, "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    object(2, "<< /Type /Pages /Count " + sheets + " /Kids [" + kids.join(" ") + "] >>\nendobj\n");
    for (let n = 0; n < pictures.length; ++n) {
      const r = pictures[n];
      const w = (72 * r.width) / DPI, h = (72 * r.height) / DPI;
      const row = Math.ceil(r.width / 8);
      let bits = new Uint8Array(row * r.height);
      for (let y = 0; y < r.height; ++y)
        for (let x = 0; x < r.width; ++x)
          if (r.grey[y * r.width + x]) bits[y * row + (x >> 3)] |= 0x80 >> (x & 7);
      let filter = "";
      if (typeof CompressionStream === "function") {
        const stream = new Blob([bits]).stream().pipeThrough(new CompressionStream("deflate"));
        bits = new Uint8Array(await new Response(stream).arrayBuffer());
        filter = " /Filter /FlateDecode";
      }
      const pageObject = first + 3 * n, content = pageObject + 1, picture = pageObject + 2;
      object(pageObject, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "]" +
        (upright ? " /Rotate 270" : "") +
        " /Resources << /XObject << /S " + picture + " 0 R >> >> /Contents " + content + " 0 R >>\nendobj\n");
      const draw = "q " + w + " 0 0 " + h + " 0 0 cm /S Do Q\n";
      object(content, "<< /Length " + draw.length + " >>\nstream\n" + draw + "endstream\nendobj\n");
      object(picture, "<< /Type /XObject /Subtype /Image /Width " + r.width + " /Height " + r.height +
        " /ColorSpace /DeviceGray /BitsPerComponent 1" + filter + " /Length " + bits.length +
        " >>\nstream\n");
      put(bits);
      put("\nendstream\nendobj\n");
    }
    const count = offsets.length;
    const xref = length;
    let table = "xref\n0 " + count + "\n0000000000 65535 f \n";
    for (let n = 1; n < count; ++n) table += String(offsets[n]).padStart(10, "0") + " 00000 n \n";
    put(table + "trailer\n<< /Size " + count + " /Root 1 0 R >>\nstartxref\n" + xref + "\n%%EOF\n");
    return new Blob(parts, { type: "application/pdf" });
  }

  [["prev", -1], ["next", 1]].forEach(([id, step]) => {
    $(id).addEventListener("click", () => { sheet = Math.min(Math.max(0, sheet + step), sheets - 1); drawSheet(); });
  });
  $("png").addEventListener("click", () => {
    $("sheet").toBlob((blob) => download("tolu-sheet-" + (sheet + 1) + ".png", blob, "image/png"), "image/png");
  });
  $("pdf").addEventListener("click", async () => download("tolu-printout.pdf", await pdf(false), "application/pdf"));
  $("prn").addEventListener("click", () => download(PRINTER_FILE, printerFile(), "application/octet-stream"));
  $("clearprn").addEventListener("click", async () => {
    if (!confirm("Throw away the printer file and its sheets?")) return;
    try { await deleteRecord(PRINTER_FILE); } catch (e) { storageFailed(e); }
    showPrintout(false);
  });

  // ---- the print dialog ---------------------------------------------------

  // The page's printer: F10 prints into tolu.prn, as always (the panel shows
  // it); with "F10 opens the print dialog" chosen (kept in the browser), each
  // page printed also goes to the browser's print dialog, as a PDF that reads
  // upright, for whichever printer the browser has. Print… does the same with
  // every sheet of tolu.prn.
  const DIALOG_KEY = "tolu-print-dialog";
  let offered = 0; // the bytes of tolu.prn already printed or offered
  let dialogs = 0; // print dialogs asked for (for the tests)
  let offeredPdf = null; // the PDF last given to the print dialog (for the tests)

  function dialogChosen() {
    try { return localStorage.getItem(DIALOG_KEY) === "yes"; } catch (e) { return false; }
  }

  // The PDF in a frame of its own, and that frame's print dialog; a browser
  // that prints no PDF from a frame shows it in a tab of its own, from
  // which it prints.
  function printPdf(blob) {
    const old = $("printframe");
    if (old) { URL.revokeObjectURL(old.src); old.remove(); }
    const frame = document.createElement("iframe");
    frame.id = "printframe";
    frame.title = "The printout, for the print dialog";
    frame.tabIndex = -1;
    frame.setAttribute("aria-hidden", "true");
    frame.style.cssText = "position: fixed; right: 0; bottom: 0; width: 1px; height: 1px; border: 0; opacity: 0";
    offeredPdf = blob;
    frame.src = URL.createObjectURL(blob);
    frame.addEventListener("load", () => {
      ++dialogs;
      try {
        frame.contentWindow.focus();
        frame.contentWindow.print();
      } catch (e) {
        window.open(frame.src, "_blank");
      }
    }, { once: true });
    document.body.appendChild(frame);
  }

  // The sheets of these printer bytes as an upright PDF; the panel's
  // printout is drawn from the whole file again afterwards.
  async function jobPdf(bytes) {
    const at = Module._malloc(bytes.length);
    Module.HEAPU8.set(bytes, at);
    sheets = Module._tolu_print(at, bytes.length);
    Module._free(at);
    const blob = await pdf(true);
    showPrintout(false);
    return blob;
  }

  // After F10: the page just printed to the print dialog, when chosen.
  async function offerJob() {
    const prn = printerFile();
    if (!prn) return;
    const from = offered <= prn.length ? offered : 0;
    offered = prn.length;
    if (!dialogChosen() || from === prn.length) return;
    printPdf(await jobPdf(prn.slice(from)));
  }

  $("dialog").checked = dialogChosen();
  $("dialog").addEventListener("change", () => {
    try { localStorage.setItem(DIALOG_KEY, $("dialog").checked ? "yes" : "no"); } catch (e) { /* this visit only */ }
  });
  $("printall").addEventListener("click", async () => { if (sheets) printPdf(await pdf(true)); });

  // ---- keeping the storage --------------------------------------------------

  // The browser may clear a site's storage when the disk runs short, unless
  // it agreed to keep it (navigator.storage.persist). It is asked once the
  // folder holds something of the user's; the page shows its answer, and
  // how much of the quota is in use.
  let asked = false;
  function askToKeep() {
    if (asked) return Promise.resolve();
    asked = true;
    return showKept(true);
  }
  function kilobytes(n) {
    if (n >= 10 * 2 ** 30) return Math.round(n / 2 ** 30) + " GB";
    return n >= 10 << 20 ? Math.round(n / (1 << 20)) + " MB" : Math.max(1, Math.round(n / 1024)) + " kB";
  }
  async function showKept(ask) {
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

  // ---- offline ------------------------------------------------------------

  // The service worker (sw.js) keeps this build's files for starts without
  // the server; it is registered once the editor is on the screen, so that
  // it takes nothing from the first frame.
  function startWorker() {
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

  // ---- start --------------------------------------------------------------

  $("again").addEventListener("click", () => location.reload());
  window.addEventListener("beforeunload", (e) => {
    if (running && Module._tolu_unsaved()) {
      e.preventDefault();
      e.returnValue = "";
    }
  });

  // The stored documents into the editor's folder, once both are there.
  let runtime = false, records = null;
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
      running = true;
      runtime = true;
      folderIn();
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
    set rescueDelay(ms) { rescueDelay = ms; },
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
})();
