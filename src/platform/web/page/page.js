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

  const KEY = 1, PASTE = 2;
  const events = [];
  let wake = null, pastedText = "", waitingForKey = false;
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
        firstFrame = performance.now(); // from the start of the navigation
        console.log("tolu: first frame " + firstFrame.toFixed(0) + " ms after the page was asked for");
      }
    },
    wait(ms) {
      if (events.length) return Promise.resolve(1);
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
    speaker: editorSpeaker,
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

  // The printer file read by the virtual printer of tolu-escp (its reader
  // and dot placement), the dots drawn here as tolu-escp draws them in its
  // PNG pictures: a pixel is ink when its centre lies within a dot (1/72 inch
  // across) or the dot's centre lies in it.
  const DPI = 144;
  let sheets = 0, sheet = 0, sheetImage = null;

  function paper(n) {
    const size = (what) => Module._tolu_sheet_size(n, what);
    const across = size(2), down = size(3);
    return {
      width: Math.floor((DPI * size(0) + across / 2) / across),
      height: Math.floor((DPI * size(1) + down / 2) / down),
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
    const path = DOCUMENTS + "/" + PRINTER_FILE;
    return Module.FS.analyzePath(path).exists ? Module.FS.readFile(path) : null;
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
    drawSheet();
  }

  function drawSheet() {
    const canvas = $("sheet");
    $("sheetbox").hidden = sheets === 0;
    ["prev", "next", "png", "pdf", "prn", "clearprn"].forEach((id) => { $(id).disabled = sheets === 0; });
    $("prev").disabled = sheet <= 0;
    $("next").disabled = sheet + 1 >= sheets;
    $("prn").disabled = $("clearprn").disabled = !printerFile();
    if (!sheets) {
      $("sheetno").textContent = "No printout yet.";
      sheetImage = null;
      return;
    }
    $("sheetno").textContent = "Sheet " + (sheet + 1) + " of " + sheets;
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
  // where the browser can (CompressionStream).
  async function pdf() {
    const parts = [];
    let size = 0;
    const offsets = [];
    const put = (data) => {
      const bytes = typeof data === "string" ? new TextEncoder().encode(data) : data;
      parts.push(bytes);
      size += bytes.length;
    };
    const object = (n, body) => { offsets[n] = size; put(n + " 0 obj\n" + body); };
    put("%PDF-1.4\n");
    const first = 3;
    const kids = [];
    for (let n = 0; n < sheets; ++n) kids.push(first + 3 * n + " 0 R");
    object(1, "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    object(2, "<< /Type /Pages /Count " + sheets + " /Kids [" + kids.join(" ") + "] >>\nendobj\n");
    for (let n = 0; n < sheets; ++n) {
      const r = raster(n);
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
      const page = first + 3 * n, content = page + 1, picture = page + 2;
      object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "]" +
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
    const xref = size;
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
  $("pdf").addEventListener("click", async () => download("tolu-printout.pdf", await pdf(), "application/pdf"));
  $("prn").addEventListener("click", () => download(PRINTER_FILE, printerFile(), "application/octet-stream"));
  $("clearprn").addEventListener("click", () => {
    if (!confirm("Throw away the printer file and its sheets?")) return;
    Module.FS.unlink(DOCUMENTS + "/" + PRINTER_FILE);
    page.store().then(() => showPrintout(false));
  });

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
    get sheets() { return sheets; },
    pdf: pdf,
    // the editor waits for a key and none is queued
    idle: () => events.length === 0 && waitingForKey,
  };
  fit();
})();
