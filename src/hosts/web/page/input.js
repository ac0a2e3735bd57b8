// SPDX-License-Identifier: GPL-3.0-or-later
// The keys, the input method's text and the clipboard, for the editor.

import { $, screen, say, resultText } from "./basics.js";
import { soon } from "./unsaved.js";
import { audioContext } from "./speaker.js";
import { KEY, PASTE, TEXT, COMPOSED, events, running, queue } from "./editor.js";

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
export function typingRefused() {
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
