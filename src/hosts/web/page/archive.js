// SPDX-License-Identifier: GPL-3.0-or-later
// The whole folder out as one ZIP archive, and back in.

import { $, PRINTER_FILE, say, download, same } from "./basics.js";
import { transaction, newStamp, announce } from "./storage.js";
import { known, exists, readLocal, incoming, applyIncoming, commitDocument } from "./folder.js";
import { freeKnownName } from "./unsaved.js";
import {
  RESCUE, nameWorks, NAME_RULE, unstored, MAX_DOCUMENT, isText, documentOf, askToKeep
} from "./documents.js";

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
export async function importArchive(file) {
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
