// SPDX-License-Identifier: GPL-3.0-or-later
// The page's small common parts: its size, where the editor's folder is,
// the status line, the results the editor's exports leave in its memory,
// downloads, and the screen's canvas.

export const WIDTH = 640, HEIGHT = 480;
export const DOCUMENTS = "/documents";
export const PRINTER_FILE = "tolu.prn";
export const $ = (id) => document.getElementById(id);

// The canvas the editor draws in; its size and place, and the first frame
// before the editor's own: start.js, which runs first.
export const screen = $("screen");

export function say(text, ok) {
  const status = $("status");
  status.textContent = text;
  status.classList.toggle("ok", !!ok);
}
export function resultText() {
  const at = Module._tolu_result(), n = Module._tolu_result_size();
  return new TextDecoder().decode(Module.HEAPU8.slice(at, at + n));
}
export function resultBytes() {
  const at = Module._tolu_result(), n = Module._tolu_result_size();
  return Module.HEAPU8.slice(at, at + n);
}
export function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type: type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

export function decode(bytes) {
  const at = Module._malloc(bytes.length || 1);
  Module.HEAPU8.set(bytes, at);
  const bad = Module._tolu_decode(at, bytes.length);
  Module._free(at);
  return { text: resultText(), bad: bad };
}

export function same(a, b) {
  return !!a && !!b && a.length === b.length && a.every((v, i) => v === b[i]);
}
