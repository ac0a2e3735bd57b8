// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's screen as text, for screen readers.

import { $, resultText } from "./basics.js";
import { running } from "./editor.js";

// The page's lines on view, the cursor's line and place, a box's texts and
// the status bar, as Unicode, in the #reader elements (not on view; the
// ones that change are live regions). Read again a moment after each new
// frame, once the keys have stopped coming.
const STATUS_ROW = 463; // the status bar's texts and below
let readTimer = null, readLast = "";
export function readSoon() {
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
