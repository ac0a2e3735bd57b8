// The page around the editor: the canvas it draws in, the keys and pastes it
// is given, its speaker, its folder (kept in the browser's IndexedDB), the
// documents going in and out, and the printout. The editor itself is tolu.js
// and tolu.wasm; it calls Module.page (below) and the page calls its exports
// (_tolu_key, _tolu_copy ...), which never wait.
"use strict";

(function () {
  const WIDTH = 640, HEIGHT = 480;
  const DOCUMENTS = "/documents";
  const PRINTER_FILE = "tolu.prn";
  const PALETTE = [
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
  ];
  const started = performance.now();
  const $ = (id) => document.getElementById(id);

  // ---- the screen ---------------------------------------------------------

  const screen = $("screen");
  const context = screen.getContext("2d", { alpha: false });
  const image = context.createImageData(WIDTH, HEIGHT);
  const pixels = new Uint32Array(image.data.buffer);
  // the palette as the image's words (RGBA bytes in memory order)
  const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  const colours = PALETTE.map((rgb) => {
    const r = rgb >> 16, g = (rgb >> 8) & 255, b = rgb & 255;
    return little ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0 : ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0;
  });

  // The picture scaled by the largest whole number that fits, in device
  // pixels, so that every pixel of the editor is a square of them.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const header = document.querySelector("header").offsetHeight;
    const room = Math.min((window.innerWidth - 16) * ratio / WIDTH,
      (window.innerHeight - header - 40) * ratio / HEIGHT);
    const scale = Math.max(1, Math.floor(room));
    screen.style.width = (WIDTH * scale) / ratio + "px";
    screen.style.height = (HEIGHT * scale) / ratio + "px";
  }
  window.addEventListener("resize", fit);

  function say(text, ok) {
    const status = $("status");
    status.textContent = text;
    status.classList.toggle("ok", !!ok);
  }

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
  // The page's own beep, for what it refuses: one second of 1000 Hz.
  let beeping = null;
  function beep() {
    if (tone || beeping) return;
    speaker(1000);
    beeping = setTimeout(() => { beeping = null; speaker(0); }, 1000);
  }

  // ---- events for the editor ----------------------------------------------

  const KEY = 1, PASTE = 2;
  const events = [];
  let wake = null, pastedText = "";
  let running = false, ended = false;

  function queue(event) {
    events.push(event);
    if (wake) wake();
  }

  // A turn for the browser without the 4 ms that a chain of timeouts waits.
  const channel = new MessageChannel();
  const turns = [];
  channel.port1.onmessage = () => { const go = turns.shift(); if (go) go(); };
  function nextTurn(go) { turns.push(go); channel.port2.postMessage(0); }

  let firstFrame = null;
  const page = {
    display(on) {
      if (on) $("loading").hidden = true;
    },
    present(px) {
      for (let i = 0; i < WIDTH * HEIGHT; ++i) pixels[i] = colours[px[i] & 15];
      context.putImageData(image, 0, 0);
      if (firstFrame === null) {
        firstFrame = performance.now() - started;
        console.log("tolu: first frame " + firstFrame.toFixed(0) + " ms after the page started");
      }
    },
    wait(ms) {
      if (events.length) return Promise.resolve(1);
      return new Promise((resolve) => {
        let timer = null;
        wake = () => { wake = null; if (timer !== null) clearTimeout(timer); resolve(1); };
        if (ms === 0) {
          nextTurn(() => { if (wake) { wake = null; resolve(events.length ? 1 : 0); } });
        } else if (ms > 0) {
          timer = setTimeout(() => { wake = null; resolve(events.length ? 1 : 0); }, ms);
        }
      });
    },
    peek() { return events.length ? events[0].kind : 0; },
    take() {
      const e = events.shift();
      if (e.kind === PASTE) { pastedText = e.text; return PASTE << 16; }
      return (KEY << 16) | e.ascii | (e.scan << 8);
    },
    pasted() { return pastedText; },
    speaker: speaker,
    refused(why) { say(why); beep(); },
    store() {
      return new Promise((resolve) => {
        Module.FS.syncfs(false, (err) => {
          if (err) say("The browser did not keep the folder: " + err);
          listDocuments();
          resolve();
        });
      });
    },
    printed() { setTimeout(() => showPrintout(true), 0); },
    ended(status) {
      ended = true;
      running = false;
      $("ended").hidden = false;
      $("ended").querySelector("p").firstChild.textContent =
        "TOLU has ended (exit status " + status + "). ";
      document.querySelectorAll("nav button").forEach((b) => { b.disabled = true; });
    },
  };

  // ---- keys ---------------------------------------------------------------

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
    queue({ kind: KEY, ascii: packed & 255, scan: (packed >> 8) & 255 });
  }
  window.addEventListener("keydown", (e) => {
    audioContext();
    if (!running || e.isComposing) return;
    const packed = biosKey(e.code, e.key, modifierBits(e));
    if (packed < 0) return; // the browser's (copy and paste among them)
    e.preventDefault();
    pressKey(packed);
  });
  document.addEventListener("pointerdown", () => audioContext());

  // The command buttons: the same keys, and the focus stays on the screen.
  document.querySelectorAll("nav button[data-key]").forEach((b) => {
    b.addEventListener("mousedown", (e) => e.preventDefault());
    b.addEventListener("click", () => {
      if (!running) return;
      const packed = biosKey(b.dataset.key, b.dataset.key, 0);
      if (packed >= 0) pressKey(packed);
      screen.focus();
    });
  });

  // ---- copy and paste -----------------------------------------------------

  function documentText() {
    Module._tolu_copy();
    return resultText();
  }
  function resultText() {
    const at = Module._tolu_result(), size = Module._tolu_result_size();
    return new TextDecoder().decode(Module.HEAPU8.slice(at, at + size));
  }
  function resultBytes() {
    const at = Module._tolu_result(), size = Module._tolu_result_size();
    return Module.HEAPU8.slice(at, at + size);
  }
  document.addEventListener("copy", (e) => {
    if (!running) return;
    e.clipboardData.setData("text/plain", documentText());
    e.preventDefault();
    say("The document is on the clipboard as Unicode text.", true);
  });
  document.addEventListener("cut", (e) => { if (running) e.preventDefault(); });
  document.addEventListener("paste", (e) => {
    if (!running) return;
    e.preventDefault();
    queue({ kind: PASTE, text: e.clipboardData.getData("text/plain") });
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
      (text) => queue({ kind: PASTE, text: text }),
      (err) => say("The browser did not allow reading the clipboard: " + err));
  });

  // ---- the folder ---------------------------------------------------------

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

  function readDocument(name) {
    return Module.FS.readFile(DOCUMENTS + "/" + name);
  }

  function decode(bytes) {
    const at = Module._malloc(bytes.length || 1);
    Module.HEAPU8.set(bytes, at);
    const bad = Module._tolu_decode(at, bytes.length);
    Module._free(at);
    return { text: resultText(), bad: bad };
  }

  function listDocuments() {
    const body = $("doclist").querySelector("tbody");
    body.textContent = "";
    let names = [];
    try {
      names = Module.FS.readdir(DOCUMENTS).filter((n) => n !== "." && n !== ".." &&
        !n.startsWith(".") && n !== PRINTER_FILE && Module.FS.isFile(Module.FS.stat(DOCUMENTS + "/" + n).mode));
    } catch (e) { return; }
    names.sort();
    if (!names.length) {
      const row = body.insertRow();
      row.insertCell().textContent = "No documents yet: F2 saves one here.";
    }
    for (const name of names) {
      const row = body.insertRow();
      row.insertCell().textContent = name;
      const size = row.insertCell();
      size.className = "size";
      size.textContent = Module.FS.stat(DOCUMENTS + "/" + name).size + " bytes";
      const actions = row.insertCell();
      actions.className = "actions";
      const add = (label, title, action) => {
        const b = document.createElement("button");
        b.textContent = label;
        b.title = title;
        b.addEventListener("mousedown", (e) => e.preventDefault());
        b.addEventListener("click", action);
        actions.appendChild(b);
        actions.appendChild(document.createTextNode(" "));
      };
      add(".tlu", "Download the document as it is", () =>
        download(name, readDocument(name), "application/octet-stream"));
      add(".txt", "Download the document as UTF-8 text", () => {
        const d = decode(readDocument(name));
        if (d.bad > 0) say(name + ": " + d.bad + " byte(s) that are no text, written as U+FFFD.");
        download(name.replace(/\.tlu$/i, "") + ".txt", d.text, "text/plain;charset=utf-8");
      });
      add("Delete", "Delete the document from this browser", () => {
        if (!confirm("Delete " + name + " from this browser?")) return;
        Module.FS.unlink(DOCUMENTS + "/" + name);
        page.store();
      });
    }
  }

  // A name the editor's name box can give: up to 10 characters, and ".tlu".
  const NAME = /^[!-~]{1,10}$/;
  function isText(byte) {
    return byte === 2 || byte === 9 || byte === 13 || (byte >= 32 && byte <= 126);
  }

  async function upload(file) {
    const dot = file.name.lastIndexOf(".");
    const base = dot > 0 ? file.name.slice(0, dot) : file.name;
    const ending = dot > 0 ? file.name.slice(dot).toLowerCase() : "";
    if (ending !== ".tlu" && ending !== ".txt")
      return file.name + ": only .tlu documents and UTF-8 .txt files are taken.";
    if (!NAME.test(base) || base.includes("/"))
      return file.name + ": the editor opens names of 1 to 10 letters, digits or signs (no spaces); rename the file first.";
    let bytes = new Uint8Array(await file.arrayBuffer());
    if (ending === ".txt") {
      const at = Module._malloc(bytes.length || 1);
      Module.HEAPU8.set(bytes, at);
      const refused = Module._tolu_encode(at, bytes.length);
      Module._free(at);
      if (refused) return file.name + " not taken: " + resultText();
      bytes = resultBytes();
    } else if (bytes.length > 9999 || !bytes.every(isText)) {
      return file.name + ": not a document the editor writes (more than 9999 bytes, or bytes that are no text).";
    }
    const name = base + ".tlu";
    const path = DOCUMENTS + "/" + name;
    if (Module.FS.analyzePath(path).exists && !confirm(name + " is in the folder already. Replace it?"))
      return "";
    Module.FS.writeFile(path, bytes);
    return "";
  }

  $("upload").addEventListener("change", async (e) => {
    const problems = [];
    for (const file of e.target.files) {
      const why = await upload(file);
      if (why) problems.push(why);
    }
    e.target.value = "";
    await page.store();
    if (problems.length) say(problems.join(" "));
    else say("Uploaded into the editor's folder: open with F3.", true);
    screen.focus();
  });

  // ---- the printout -------------------------------------------------------

  let sheets = 0, sheet = 0;
  function showPrintout() {}

  // ---- start --------------------------------------------------------------

  $("again").addEventListener("click", () => location.reload());
  window.addEventListener("beforeunload", (e) => {
    if (running && Module._tolu_unsaved()) {
      e.preventDefault();
      e.returnValue = "";
    }
  });

  window.Module = {
    page: page,
    noExitRuntime: true,
    preRun: [() => {
      const FS = Module.FS;
      FS.mkdir(DOCUMENTS);
      FS.mount(FS.filesystems.IDBFS, {}, DOCUMENTS);
      Module.addRunDependency("documents");
      FS.syncfs(true, (err) => {
        if (err) say("The browser's storage could not be read: " + err);
        Module.removeRunDependency("documents");
      });
    }],
    onRuntimeInitialized: () => {
      running = true;
      listDocuments();
      showPrintout(false);
      screen.focus();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  // for the tests
  window.tolu = {
    get firstFrame() { return firstFrame; },
    get running() { return running; },
    get ended() { return ended; },
    tones: tones,
    idle: () => events.length === 0 && wake !== null,
  };
  fit();
})();
