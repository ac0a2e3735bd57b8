// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's speaker, and the page's own beep.

// Browsers let a page make sound only after the user has done something on
// it: the sound starts with the first key or click.
let audio = null, tone = null;
export const tones = []; // what was played: {hz, from, to} (ms), for the tests
export function audioContext() {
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
export function beep() {
  if (tone) return;
  speaker(1000);
  beeping = setTimeout(() => { beeping = null; speaker(0); }, 1000);
}
export function editorSpeaker(hz) {
  if (beeping) {
    clearTimeout(beeping);
    beeping = null;
  }
  speaker(hz);
}
