// SPDX-License-Identifier: GPL-3.0-or-later
// The printout: the sheets of tolu.prn drawn, their downloads, and the
// browser's print dialog.

import { $, PRINTER_FILE, say, resultText, download } from "./basics.js";
import { folderReady, exists, readLocal, deleteRecord, storageFailed } from "./folder.js";

// ---- the printout -------------------------------------------------------

// The printer file read by the virtual printer of tolu-escp (its reader
// and dot placement), the dots drawn here as tolu-escp draws them in its
// PNG pictures: a pixel is ink when its centre lies within a dot (1/72 inch
// across) or the dot's centre lies in it.
const DPI = 144;
export let sheets = 0;
let sheet = 0, sheetImage = null;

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

export function showPrintout(fresh) {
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
export async function pdf(upright) {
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
export let dialogs = 0; // print dialogs asked for (for the tests)
export let offeredPdf = null; // the PDF last given to the print dialog (for the tests)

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
export async function offerJob() {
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
