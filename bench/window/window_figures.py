#!/usr/bin/env python3
"""window_figures.py TOLU[,TOLU...] FONT_DIR [KEYS [ROUNDS]]: what the window program
costs as a whole process, on the X server in $DISPLAY (e.g. Xvfb).

For each round it starts TOLU in a fresh folder and reports:
  mapped, first frame  ms from the start to the window on view, and to the
                       first picture in it (the title bar's blue)
  rss, threads         resident memory and threads once it has settled
  cpu per key          processor time (user + system) over a burst of KEYS
                       keys typed by xdotool --delay 1, divided by KEYS
  keys kept            how many of them the saved document holds, in order
Several programs, separated by commas, take their rounds in turn. Run it
through window_figures.sh, which starts an Xvfb of its own."""
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")


class XImage(ctypes.Structure):  # only the leading fields
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p)]


class WindowAttributes(ctypes.Structure):  # XWindowAttributes
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class X:
    def __init__(self):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                           ctypes.POINTER(WindowAttributes)]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda d, e: 0)  # a window going away between two calls is no error here
        x.XSetErrorHandler(self.handler)
        self.x = x
        self.d = x.XOpenDisplay(None)
        if not self.d:
            sys.exit("window_figures.py: cannot open the display")
        self.root = x.XDefaultRootWindow(self.d)

    def find(self, name):
        """The top-level window of this name that is on view, or 0."""
        r, p = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.d, self.root, r, p, kids, n):
            return 0
        found = 0
        for i in range(n.value):
            s = ctypes.c_char_p()
            if self.x.XFetchName(self.d, kids[i], ctypes.byref(s)) and s.value == name:
                a = WindowAttributes()
                if self.x.XGetWindowAttributes(self.d, kids[i], a) and a.map_state == 2:
                    found = kids[i]
        if n.value:
            self.x.XFree(kids)
        return found

    def pixel(self, win, px, py):
        img = self.x.XGetImage(self.d, win, px, py, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return None
        v = ctypes.c_uint32.from_address(img.contents.data).value & 0xFFFFFF
        self.x.XFree(img.contents.data)
        self.x.XFree(img)
        return v


def stat_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def settle(pid):
    """Waits until the process has used no processor time for 0.3 s."""
    last = stat_ticks(pid)
    for _ in range(100):
        time.sleep(0.3)
        now = stat_ticks(pid)
        if now == last:
            return
        last = now


def burst_text(n):
    words = "".join(f"{i:03d} quick brown fox; " for i in range(n // 10 + 2))
    return words[:n]


def one_round(x, tolu, fonts, keys):
    work = tempfile.mkdtemp(prefix="tolu-figures.")
    for f in ("qzxmal1.fnt", "qzxmal1.ref"):
        shutil.copy(os.path.join(fonts, f), work)
    t0 = time.monotonic()
    proc = subprocess.Popen([tolu], cwd=work, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    win, mapped, first = 0, None, None
    while time.monotonic() - t0 < 20 and first is None:
        # The window may be made anew once (a renderer that needs other
        # window attributes): the one on view now counts.
        w = x.find(b"TOLU")
        if w != win:
            win, mapped = w, time.monotonic() - t0
        # The title bar: blue (0x0000AA) at the top, whatever the scale.
        if win and x.pixel(win, 4, 4) == 0x0000AA:
            first = time.monotonic() - t0
        time.sleep(0.0005)
    if first is None:
        proc.kill()
        sys.exit("window_figures.py: no TOLU window with a picture within 20 s")
    subprocess.run(["xdotool", "windowfocus", "--sync", str(win)], check=True)
    settle(proc.pid)
    rss, threads = status(proc.pid, "VmRSS"), status(proc.pid, "Threads")
    text = burst_text(keys)
    c0 = stat_ticks(proc.pid)
    w0 = time.monotonic()
    subprocess.run(["xdotool", "type", "--delay", "1", "--", text], check=True)
    typed = time.monotonic() - w0
    settle(proc.pid)
    c1 = stat_ticks(proc.pid)
    hwm = status(proc.pid, "VmHWM")
    subprocess.run(["xdotool", "key", "--delay", "20", "F4", "b", "u", "r", "s", "t", "Return"],
                   check=True)
    saved = os.path.join(work, "burst.tlu")
    for _ in range(100):
        if os.path.exists(saved):
            break
        time.sleep(0.1)
    time.sleep(0.3)
    got = open(saved, "rb").read().decode("latin-1") if os.path.exists(saved) else ""
    kept = 0
    while kept < min(len(got), len(text)) and got[kept] == text[kept]:
        kept += 1
    proc.terminate()
    proc.wait()
    shutil.rmtree(work, ignore_errors=True)
    return {
        "mapped ms": 1000 * mapped,
        "first frame ms": 1000 * first,
        "rss MB": rss / 1024,
        "peak rss MB": hwm / 1024,
        "threads": threads,
        "cpu ms per key": 1000 * (c1 - c0) / CLK_TCK / keys,
        "keys/s typed": keys / typed,
        "keys kept": f"{kept}/{keys} in order ({len(got)} saved)",
    }


def report(tolu, keys, results):
    print(f"{tolu}: {keys} keys, {len(results)} rounds")
    for k in results[0]:
        vals = [r[k] for r in results]
        if isinstance(vals[0], str):
            print(f"  {k:16} " + "  ".join(vals))
        else:
            vals.sort()
            print(f"  {k:16} median {vals[len(vals) // 2]:8.2f}   (" +
                  ", ".join(f"{v:.2f}" for v in vals) + ")")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    programs = [os.path.realpath(p) for p in sys.argv[1].split(",")]
    fonts = os.path.realpath(sys.argv[2])
    keys = int(sys.argv[3]) if len(sys.argv) > 3 else 500
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    x = X()
    results = {p: [] for p in programs}
    for _ in range(rounds):
        for p in programs:
            results[p].append(one_round(x, p, fonts, keys))
    for p in programs:
        report(p, keys, results[p])


if __name__ == "__main__":
    main()
