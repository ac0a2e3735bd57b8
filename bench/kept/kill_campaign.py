#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""kill -9 at random moments of person-like typing: how much is lost.

    kill_campaign.py --host window|script --program PROGRAM --fonts DIR
                     [--sessions N] [--jobs J] [--seed S] [--longest MS]
                     [--bound MS] [--json FILE] [--keep DIR]

Each session starts the editor (the window `tolu` under an X server of the
campaign's own, Xvfb, typed into with xdotool; or `tolu-script --hold`, its
key script holding the same keys with <pause MS> between them) on a new
document doc.tlu in a fresh folder, and types as a person does: words at
60-250 ms a key, pauses between words and sentences (up to 4 s), Backspace,
Enter, the script switch (F5), saves (F2, the SAVED notice answered by a
key), prints (F10) and the Save as box left with Esc. At a random moment
(from the start until a second and a half after the last key) the editor is
killed with SIGKILL. What it left is then read: its kept copy (doc.tlu.save
and the like, in the folder or in the state and temporary folders of the
session), else the document. That text must be the text after some key of
the session; the typing lost is the time from the first change of the text
after that key to the kill. The campaign fails when a session lost more
than --bound ms (2000), left a text that no key gave, or left a temporary
(but for the document's own temporary when the kill came while it was
saved: a save cut short leaves its temporary, which the next save of the
document removes).
The time of a key is when it was sent (the window) or when the script would
give it (tolu-script, which starts its clock a little after the process
starts): the real key came a little later, so the loss measured is a little
more than the real one.

Exit status: 0 passed, 1 failed, 2 bad usage, 77 a tool is missing.
"""

import argparse
import concurrent.futures
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

LETTERS = "abcdefghijklmnopqrstuvwxyz"
XKEYS = {" ": "space", ",": "comma", ".": "period", ";": "semicolon", "Enter": "Return",
         "BS": "BackSpace", "Esc": "Escape", "F2": "F2", "F4": "F4", "F5": "F5", "F10": "F10"}


# ---- the typist ----------------------------------------------------------------

def session_keys(rng, longest_ms):
    """(time in ms, key, phase) for one session, about longest_ms long."""
    keys = []
    t = 0
    unsaved = False

    def press(key, phase, gap):
        nonlocal t
        keys.append((t, key, phase))
        t += gap

    while t < longest_ms:
        r = rng.random()
        if r < 0.70:  # a word and a space
            for _ in range(rng.randint(2, 9)):
                press(rng.choice(LETTERS), "typing", rng.randint(60, 250))
            if rng.random() < 0.15:
                press(rng.choice(",.;"), "typing", rng.randint(80, 250))
            if rng.random() < 0.2:
                for _ in range(rng.randint(1, 3)):
                    press("BS", "typing", rng.randint(90, 300))
            press(" ", "typing", rng.randint(100, 900))
            unsaved = True
        elif r < 0.77:  # the end of a sentence: a longer pause
            press("Enter", "typing", rng.randint(1000, 4000))
            unsaved = True
        elif r < 0.82:
            press("F5", "typing", rng.randint(200, 600))
            unsaved = True
        elif r < 0.88 and unsaved:  # save, then a key for the SAVED notice
            press("F2", "save", rng.randint(250, 800))
            press(" ", "save", rng.randint(200, 600))
            unsaved = False
        elif r < 0.93:  # print: the page and its beep take a second and more
            press("F10", "print", rng.randint(1600, 2500))
        else:  # the Save as box, left with Esc
            press("F4", "box", rng.randint(300, 700))
            for _ in range(rng.randint(1, 4)):
                press(rng.choice(LETTERS), "box", rng.randint(100, 300))
            press("Esc", "box", rng.randint(300, 800))
    return keys


def texts_after(keys):
    """The text after each key (texts[i]: after keys[:i]), as the editor has it."""
    text = b""
    mode = "main"
    texts = [text]
    for _, key, _ in keys:
        if mode == "saved":  # the key that answers SAVED
            mode = "main"
        elif mode == "box":
            if key == "Esc":
                mode = "main"
        elif key == "F2":
            mode = "saved"
        elif key == "F4":
            mode = "box"
        elif key == "F10":
            pass
        elif key == "Enter":
            text += b"\r"
        elif key == "BS":
            text = text[:-1]
        elif key == "F5":
            text += b"\x02"
        else:
            text += key.encode()
        texts.append(text)
    return texts


def key_script(keys):
    out = []
    for i, (t, key, _) in enumerate(keys):
        if i > 0 and t > keys[i - 1][0]:
            out.append("<pause %d>" % (t - keys[i - 1][0]))
        out.append({" ": "<Space>", "Enter": "<Enter>", "BS": "<BS>", "Esc": "<Esc>",
                    "F2": "<F2>", "F4": "<F4>", "F5": "<F5>", "F10": "<F10>"}.get(key, key))
    return "".join(out)


# ---- what the editor left ------------------------------------------------------

def left_text(folder):
    """The kept copy (newest), else the document; with the files seen."""
    places = [folder, os.path.join(folder, "state", "tolu"), os.path.join(folder, "tmp")]
    copies, temps = [], []
    for place in places:
        if not os.path.isdir(place):
            continue
        for name in os.listdir(place):
            path = os.path.join(place, name)
            if name.startswith("doc.tlu.save"):
                copies.append(path)
            elif ".tolu-save-" in name or ".tolu-old-" in name:
                temps.append(path)
    copies.sort(key=os.path.getmtime)
    if copies:
        with open(copies[-1], "rb") as f:
            return f.read(), copies, temps
    doc = os.path.join(folder, "doc.tlu")
    if os.path.exists(doc):
        with open(doc, "rb") as f:
            return f.read(), copies, temps
    return b"", copies, temps


def judge(keys, sent, killed_at, text):
    """(lost ms or None when no key gave this text, keys sent)."""
    texts = texts_after(keys)
    n = sum(1 for s in sent if s is not None and s <= killed_at)
    best = None
    for k in range(n, -1, -1):
        if texts[k] == text:
            best = k
            break
    if best is None:
        return None, n
    for j in range(best, n):
        if texts[j + 1] != texts[j]:
            return max(0.0, (killed_at - sent[j]) * 1000), n
    return 0.0, n


# ---- the hosts -------------------------------------------------------------------

class Xserver:
    def __init__(self, work):
        self.proc = None
        for _ in range(3):
            r, w = os.pipe()
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "xvfb.log"), "ab"))
            os.close(w)
            number = b""
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and not number.endswith(b"\n"):
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
            os.close(r)
            if number.strip():
                self.display = ":" + number.decode().strip()
                env = dict(os.environ, DISPLAY=self.display)
                for _ in range(50):
                    if subprocess.run(["xdotool", "getmouselocation"], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                        return
                    time.sleep(0.1)
            self.stop()
        raise RuntimeError("no X server could be started")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()


def environment(folder, display=None):
    env = dict(os.environ, XDG_STATE_HOME=os.path.join(folder, "state"),
               TMPDIR=os.path.join(folder, "tmp"), SDL_AUDIODRIVER="dummy")
    env.pop("WAYLAND_DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    return env


def run_session(args, number, xserver):
    rng = random.Random(args.seed * 100003 + number)
    keys = session_keys(rng, args.longest)
    end = keys[-1][0]
    kill_ms = rng.uniform(300, end + 1500)
    folder = tempfile.mkdtemp(prefix="session-%03d." % number, dir=args.work)
    os.makedirs(os.path.join(folder, "tmp"))
    for f in ("qzxmal1.fnt", "qzxmal1.ref"):
        shutil.copy(os.path.join(args.fonts, f), folder)
    sent = [None] * len(keys)
    err = open(os.path.join(folder, "err"), "wb")
    if args.host == "script":
        script = key_script(keys)
        proc = subprocess.Popen([args.program, "--hold", "doc.tlu"], cwd=folder, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=err, env=environment(folder))
        t0 = time.monotonic()
        proc.stdin.write(script.encode())
        proc.stdin.close()
        for i, (t, _, _) in enumerate(keys):
            sent[i] = t0 + t / 1000
        killed_at = t0 + kill_ms / 1000
        time.sleep(max(0.0, killed_at - time.monotonic()))
    else:
        env = environment(folder, xserver.display)
        proc = subprocess.Popen([args.program, "doc.tlu"], cwd=folder, stdout=subprocess.DEVNULL,
                                stderr=err, env=env)
        win = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^TOLU$"],
                             env=env, capture_output=True, text=True, timeout=30).stdout.split()
        if not win:
            proc.kill()
            raise RuntimeError("no TOLU window")
        subprocess.run(["xdotool", "windowfocus", "--sync", win[0]], env=env, check=True)
        t0 = time.monotonic()
        killed_at = t0 + kill_ms / 1000
        for i, (t, key, _) in enumerate(keys):
            at = t0 + t / 1000
            if at >= killed_at:
                break
            time.sleep(max(0.0, at - time.monotonic()))
            if time.monotonic() >= killed_at:
                break
            sent[i] = time.monotonic()
            subprocess.run(["xdotool", "key", "--delay", "0", XKEYS.get(key, key)], env=env)
        time.sleep(max(0.0, killed_at - time.monotonic()))
    killed_at = time.monotonic()
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    err.close()
    phase = "before the first key"
    for i, (t, _, p) in enumerate(keys):
        if t0 + t / 1000 > killed_at:
            break
        gap = (keys[i + 1][0] if i + 1 < len(keys) else t + 1500) - t
        since = killed_at - (t0 + t / 1000)
        phase = "pause" if p == "typing" and gap >= 1000 and since > 0.3 else p
        if i + 1 == len(keys) and since > 0.3:
            phase = "after the last key"
    text, copies, temps = left_text(folder)
    lost, n = judge(keys, sent, killed_at, text)
    result = {"session": number, "keys": len(keys), "sent": n, "kill_ms": round((killed_at - t0) * 1000),
              "phase": phase, "lost_ms": lost, "copies": len(copies), "temporaries": temps,
              "folder": folder}
    if args.keep is None:
        shutil.rmtree(folder, ignore_errors=True)
    return result


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--host", choices=["window", "script"], required=True)
    p.add_argument("--program", required=True)
    p.add_argument("--fonts", required=True)
    p.add_argument("--sessions", type=int, default=200)
    p.add_argument("--jobs", type=int, default=4)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--longest", type=int, default=12000, help="ms of typing in a session")
    p.add_argument("--bound", type=float, default=2000)
    p.add_argument("--json")
    p.add_argument("--keep", help="keep the sessions' folders here")
    args = p.parse_args()
    tools = ["xdotool", "Xvfb"] if args.host == "window" else []
    for tool in tools:
        if not shutil.which(tool):
            print("SKIP: %s is not installed" % tool)
            return 77
    args.program = os.path.realpath(args.program)
    args.fonts = os.path.realpath(args.fonts)
    args.work = args.keep or tempfile.mkdtemp(prefix="tolu-campaign.")
    os.makedirs(args.work, exist_ok=True)

    local = threading.local()
    servers = []
    lock = threading.Lock()

    def worker(number):
        if args.host == "window" and getattr(local, "xserver", None) is None:
            local.xserver = Xserver(args.work)
            with lock:
                servers.append(local.xserver)
        return run_session(args, number, getattr(local, "xserver", None))

    results = []
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for r in pool.map(worker, range(args.sessions)):
                results.append(r)
    finally:
        for s in servers:
            s.stop()
        if args.keep is None:
            shutil.rmtree(args.work, ignore_errors=True)

    for r in results:
        if r["phase"] == "save":
            r["cut_save"] = [t for t in r["temporaries"] if os.path.basename(t).startswith(".doc.tlu.tolu-save-")]
            r["temporaries"] = [t for t in r["temporaries"] if t not in r["cut_save"]]
    failed = [r for r in results if r["lost_ms"] is None or r["lost_ms"] > args.bound or r["temporaries"]]
    losses = sorted(r["lost_ms"] for r in results if r["lost_ms"] is not None)
    phases = {}
    for r in results:
        phases[r["phase"]] = phases.get(r["phase"], 0) + 1
    print("%s: %d sessions, %d keys sent before the kill in all; killed %s" % (
        args.host, len(results), sum(r["sent"] for r in results),
        ", ".join("%s %d" % kv for kv in sorted(phases.items()))))
    if losses:
        print("typing lost: median %.0f ms, 95th percentile %.0f ms, most %.0f ms; none in %d of %d" % (
            statistics.median(losses), losses[int(0.95 * (len(losses) - 1))], losses[-1],
            sum(1 for x in losses if x == 0), len(losses)))
    cut = sum(1 for r in results if r.get("cut_save"))
    if cut:
        print("saves cut short that left their temporary (the next save removes it): %d" % cut)
    for r in failed[:20]:
        print("FAIL: session %d (killed at %d ms, %s): %s" % (
            r["session"], r["kill_ms"], r["phase"],
            "a text no key gave" if r["lost_ms"] is None else
            "temporaries left: %s" % r["temporaries"] if r["temporaries"] else
            "%.0f ms of typing lost" % r["lost_ms"]))
    if len(failed) > 20:
        print("FAIL: and %d sessions more" % (len(failed) - 20))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
