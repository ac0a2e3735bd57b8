// SPDX-License-Identifier: GPL-3.0-or-later
// The first of the page's scripts, and a small one: it lays the page out
// (where the editor goes and how large) and draws the editor's first frame,
// so that the browser shows the page as it stays before the rest of the
// page (page.js and its modules, deferred) and the editor (tolu.js, tolu.wasm) have run.
// page.js works the size choice through window.toluStart.
"use strict";

(function () {
  const WIDTH = 640, HEIGHT = 480;
  const $ = (id) => document.getElementById(id);
  const screen = $("screen");

  // The size of the picture: "fit" fills the room of the window (nearest
  // neighbour, any factor, a whole number of screen pixels per pixel when
  // that is nearly as large); "whole" is the largest whole number of screen
  // pixels per pixel that fits; "1" .. "4" are so many of the page's pixels,
  // in whole screen pixels, so that browser zoom enlarges them. The choice
  // is kept in localStorage.
  const SIZE_KEY = "tolu.size";
  const SIZES = ["fit", "whole", "1", "2", "3", "4"];
  let size = "fit";
  try {
    const s = localStorage.getItem(SIZE_KEY);
    if (SIZES.includes(s)) size = s;
  } catch (e) { /* the default */ }
  const sizeChoice = $("size");
  sizeChoice.value = size;
  sizeChoice.addEventListener("change", () => {
    size = SIZES.includes(sizeChoice.value) ? sizeChoice.value : "fit";
    try { localStorage.setItem(SIZE_KEY, size); } catch (e) { /* for this visit only */ }
    fit();
  });

  // Where the editor goes and how large. A fitted editor takes the room of
  // the whole window, never less for the page's own controls, so that
  // browser zoom (which enlarges them) never makes it smaller: the commands
  // and the status line stand beside it where the window is wide enough for
  // them (body.side), otherwise above it, and the page scrolls by their
  // height. "whole" never passes the window: where not even one screen pixel
  // per pixel fits, it is the best fit.
  const SIDE = 140; // CSS pixels the commands take beside the editor (tolu.css)
  const touch = matchMedia("(pointer: coarse)");
  // Screen pixels across the picture, for this much room (CSS pixels).
  function devicePixels(across, down, ratio) {
    const scale = Math.max(0, Math.min(across / WIDTH, down / HEIGHT) * ratio); // screen pixels per pixel
    const whole = Math.floor(scale);
    let device;
    if (size === "fit") // crisp when a whole number of screen pixels is within a twentieth of it
      device = whole >= 1 && whole >= 0.95 * scale ? WIDTH * whole : Math.floor(scale * WIDTH);
    else if (size === "whole")
      device = whole >= 1 ? WIDTH * whole : Math.floor(scale * WIDTH);
    else
      device = WIDTH * Math.max(1, Math.floor(Number(size) * ratio + 1e-6));
    return Math.max(device, 64);
  }
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    // the visual viewport: the part of the window a phone's keyboard leaves
    const view = window.visualViewport ? window.visualViewport.height : window.innerHeight;
    const across = document.documentElement.clientWidth, down = Math.min(window.innerHeight, view);
    let device = devicePixels(across, down, ratio);
    const side = across - SIDE >= device / ratio - 0.5;
    document.body.classList.toggle("side", side);
    if (touch.matches && !side && size === "fit") {
      // On a touch screen the commands above stay on view (a phone's
      // keyboard takes the rest of the window): the editor fits below them.
      const top = $("view").getBoundingClientRect().top + window.scrollY;
      device = Math.min(device, devicePixels(across, Math.max(1, down - top - 4), ratio));
    }
    screen.style.width = device / ratio + "px";
    screen.style.height = (device * HEIGHT) / WIDTH / ratio + "px";
    screen.dataset.scale = (device / WIDTH).toFixed(3);
    document.body.classList.add("placed"); // shown once laid out: nothing moves later
  }
  window.addEventListener("resize", fit);
  touch.addEventListener("change", fit);
  if (window.visualViewport) window.visualViewport.addEventListener("resize", fit);
  // the room across changes with the page's scroll bar too
  if (typeof ResizeObserver === "function") {
    let across = 0;
    new ResizeObserver(() => {
      if ($("view").clientWidth !== across) { across = $("view").clientWidth; fit(); }
    }).observe($("view"));
  }
  // devicePixelRatio changes with browser zoom and when the window moves to
  // another screen; resize does not always come with it.
  (function watchRatio() {
    const m = matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
    m.addEventListener("change", () => { fit(); watchRatio(); }, { once: true });
  })();

  // The editor's first frame, drawn before the editor has started: the
  // build leaves it in the canvas's data-start (tolu-script's screen after
  // no key, the same pixels) as the 16 colours, "#rrggbb", then runs of a
  // colour (a letter, a = 0) and a length. The editor's own frames follow.
  function startFrame() {
    const data = screen.dataset.start || "";
    if (!data.startsWith("#")) return null;
    const colours = [];
    for (let i = 0; i < 16; ++i) {
      const v = parseInt(data.substr(1 + 7 * i, 6), 16);
      colours.push((255 << 24 | (v & 255) << 16 | (v & 0xff00) | (v >> 16)) >>> 0); // RGBA, little-endian
    }
    const image = new ImageData(WIDTH, HEIGHT);
    const words = new Uint32Array(image.data.buffer);
    let at = 0, i = 7 * 16;
    while (i < data.length && at < words.length) {
      const colour = colours[data.charCodeAt(i++) - 97];
      let n = 0, c;
      while (i < data.length && (c = data.charCodeAt(i)) >= 48 && c <= 57) { n = 10 * n + c - 48; ++i; }
      const end = Math.min(words.length, at + n);
      words.fill(colour, at, end);
      at = end;
    }
    return at === words.length ? image : null;
  }

  fit();
  const image = startFrame();
  if (image) {
    screen.getContext("2d", { alpha: false }).putImageData(image, 0, 0);
    $("loading").hidden = true; // (keys typed now wait for the editor)
  }

  window.toluStart = { fit: fit, startFrame: startFrame };
})();
