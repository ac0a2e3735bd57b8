#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""window_figures.py [options] TOLU[,TOLU...] BUILD [KEYS [ROUNDS]]: what the window
program costs as a whole process, on the X server in $DISPLAY, beside the floor
(xfloor, a bare Xlib client that fills a cell at each key) and a peer (vim in
xterm). Run it through window_figures.sh, which starts an Xvfb of its own.

BUILD is the build folder: its font files, tolu-script, and the X clients
bench/window/xbench (XTEST to send keys, DAMAGE to see pictures) and xfloor.
Several programs, separated by commas (a build before and after a change),
and the floor and the peer take their turns within each round, so that the
machine's load falls on all alike. Times are in milliseconds; each line gives
the median, the 99th percentile and the number of samples.

The parts (--parts, all by default), each run on each desktop (--desktops:
"bare", the X server alone, and "openbox", with that window manager):
  start    ms from the start to the window on view (mapped) and to its first
           picture (first); for TOLU resident memory and threads once settled
  typing   key to pixel: a key is pressed (x and BackSpace in turn) when the
           window has been still for 20 ms, and the time until the X server
           reports the first damage to the window; the processor time of the
           client and of the X server over those keys, per key
  burst    KEYS keys typed by xdotool --delay 1: processor time per key (the
           client's, the X server's), and for TOLU how many of them the
           document saved with F4 holds, in order
  syscalls the system calls per key over such a burst (strace -c), and the
           empty reads (reads that found nothing: EAGAIN)
  scroll   key to pixel of a one-line scroll (TOLU: Down on the last line of
           the page and Up on the first, of a document of 125 full lines;
           vim: Ctrl+E and Ctrl+Y on the same text)
  print    processor time of the print command (F10) of a page of that
           document, in the window and in tolu-script, with the system calls
           of the window's"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TEXT_LINE = "the quick brown fox jumps over the lazy dog; {:03d} kerala ahulxA vIXu qwerty"


def ns_cpu(pids):
    """Processor time in ns of these processes, all their threads."""
    total = 0
    for pid in pids:
        try:
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def family(pid):
    """The process and its descendants."""
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        try:
            for tid in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{tid}/children") as f:
                    todo += [int(c) for c in f.read().split()]
        except FileNotFoundError:
            pass
    return out


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def settle(pids, quiet=0.3):
    """Waits until the processes have used no processor time for quiet s."""
    last = ns_cpu(pids)
    for _ in range(100):
        time.sleep(quiet)
        now = ns_cpu(pids)
        if now - last < 200_000:  # 0.2 ms: a timer or two
            return
        last = now


def stats(vals):
    if not vals:
        return "none"
    vals = sorted(vals)
    p99 = vals[min(len(vals) - 1, int(0.99 * len(vals)))]
    return f"{statistics.median(vals):8.3f}  p99 {p99:8.3f}  n {len(vals)}"


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.realpath(args.build)
        self.xbench = os.path.join(self.build, "bench/window/xbench")
        self.xfloor = os.path.join(self.build, "bench/window/xfloor")
        for p in (self.xbench, self.xfloor):
            if not os.access(p, os.X_OK):
                sys.exit(f"window_figures.py: {p} is missing (libxtst-dev, libxdamage-dev)")
        self.programs = [os.path.realpath(p) for p in args.programs.split(",")]
        self.server = int(os.environ.get("TOLU_XSERVER_PID", "0"))
        self.work = tempfile.mkdtemp(prefix="tolu-figures.")
        self.results = {}
        lines = [TEXT_LINE.format(i) for i in range(125)]
        self.document = "\r".join(lines).encode("latin-1")[:9999]
        with open(os.path.join(self.work, "lines.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def note(self, part, who, what, value):
        self.results.setdefault((part, what), {}).setdefault(who, []).extend(
            value if isinstance(value, list) else [value])

    # ---- the clients ---------------------------------------------------------

    def clients(self, peers=True):
        """(label, kind, program) of everything measured, in turn."""
        out = [(self.label(p), "tolu", p) for p in self.programs]
        if peers:
            out += [("xfloor", "floor", self.xfloor), ("vim+xterm", "vim", None)]
        return out

    def label(self, program):
        if len(self.programs) == 1:
            return "tolu"
        return "tolu " + "/".join(program.split("/")[-2:])

    def folder(self, with_document):
        d = tempfile.mkdtemp(dir=self.work)
        for f in ("qzxmal1.fnt", "qzxmal1.ref"):
            shutil.copy(os.path.join(self.build, f), d)
        if with_document:
            with open(os.path.join(d, "lines.tlu"), "wb") as f:
                f.write(self.document)
        return d

    def command(self, kind, program, name, with_document):
        if kind == "tolu":
            return [program] + (["lines.tlu"] if with_document else [])
        if kind == "floor":
            return [program]
        vim = ["vim", "-i", "NONE", "-n"] + ([os.path.join(self.work, "lines.txt")]
                                            if with_document else [])
        return ["xterm", "-name", name, "-e"] + vim

    # The first picture: TOLU's title bar (blue at the top), the floor's blue
    # window, and for vim the second line's "~" (or text) in xterm's white.
    PROBES = {"tolu": "4,4,1,1,=0000AA", "floor": "4,4,1,1,=0000AA", "vim": "2,16,6,12,!FFFFFF"}
    NAMES = {"tolu": "TOLU", "floor": "xfloor"}

    def start(self, kind, program, with_document=False, n=0):
        """Starts a client, waits for its first picture; (pid, window, folder, times)."""
        name = self.NAMES.get(kind, f"vimpeer{n}")
        d = self.folder(with_document)
        cmd = [self.xbench, "first-frame", "--name", name, self.PROBES[kind], "--"] + \
            self.command(kind, program, name, with_document)
        out = subprocess.run(cmd, cwd=d, check=True, stdout=subprocess.PIPE, text=True).stdout.split()
        return int(out[5]), out[7], d, float(out[1]), float(out[3])

    def stop(self, pid, d=None):
        for p in reversed(family(pid)):
            try:
                os.kill(p, 15)
            except ProcessLookupError:
                pass
        for _ in range(100):
            if not os.path.exists(f"/proc/{pid}") or open(f"/proc/{pid}/stat").read().split()[2] == "Z":
                break
            time.sleep(0.02)
        try:
            os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            pass
        if d:
            shutil.rmtree(d, ignore_errors=True)

    def keys(self, window, gap, *steps):
        out = subprocess.run([self.xbench, "keys", window, str(gap), *steps], check=True,
                             capture_output=True, text=True).stdout.split("\n")
        lat = []
        for line in out:
            f = line.split()
            if len(f) == 2:
                lat.append(float(f[1]) / 1000 if f[1] != "none" else float("inf"))
        return lat

    # ---- the parts -----------------------------------------------------------

    def part_start(self, desk):
        for r in range(self.args.rounds):
            for label, kind, program in self.clients():
                pid, _, d, mapped, first = self.start(kind, program, n=r)
                self.note("start", label, f"{desk}: mapped ms", mapped)
                self.note("start", label, f"{desk}: first frame ms", first)
                if kind == "tolu":
                    settle([pid])
                    self.note("start", label, f"{desk}: rss MB", status(pid, "VmRSS") / 1024)
                    self.note("start", label, f"{desk}: threads", status(pid, "Threads"))
                self.stop(pid, d)

    def running(self, with_document=False, peers=True):
        """Starts every client once; [(label, kind, pid, window, folder)]."""
        out = []
        for n, (label, kind, program) in enumerate(self.clients(peers)):
            pid, win, d, _, _ = self.start(kind, program, with_document, n)
            out.append((label, kind, pid, win, d))
            if kind == "vim" and not with_document:  # typing in insert mode
                self.keys(win, 20, "i*1")
        return out

    def part_typing(self, desk):
        live = self.running()
        per = self.args.latency_keys
        try:
            for _ in range(self.args.rounds):
                for label, kind, pid, win, _ in live:
                    pids = family(pid)
                    c0, s0 = ns_cpu(pids), ns_cpu([self.server])
                    lat = self.keys(win, 20, f"+x,BackSpace*{per}")
                    c1, s1 = ns_cpu(pids), ns_cpu([self.server])
                    self.note("typing", label, f"{desk}: key to pixel ms", lat)
                    self.note("typing", label, f"{desk}: cpu per key µs", (c1 - c0) / per / 1000)
                    if self.server:
                        self.note("typing", label, f"{desk}: X server cpu per key µs",
                                  (s1 - s0) / per / 1000)
        finally:
            for _, _, pid, _, d in live:
                self.stop(pid, d)

    def burst_text(self, n):
        words = "".join(f"{i:03d} quick brown fox; " for i in range(n // 10 + 2))
        return words[:n]

    def burst(self, win, text):
        subprocess.run(["xdotool", "windowfocus", "--sync", win], check=True)
        subprocess.run(["xdotool", "type", "--delay", "1", "--", text], check=True)

    def part_burst(self, desk):
        n = self.args.keys
        for _ in range(self.args.rounds):
            for label, kind, program in self.clients():
                pid, win, d, _, _ = self.start(kind, program)
                if kind == "vim":
                    self.keys(win, 20, "i*1")
                pids = family(pid)
                settle(pids)
                text = self.burst_text(n)
                c0, s0 = ns_cpu(pids), ns_cpu([self.server])
                t0 = time.monotonic()
                self.burst(win, text)
                typed = time.monotonic() - t0
                settle(pids)
                c1, s1 = ns_cpu(pids), ns_cpu([self.server])
                self.note("burst", label, f"{desk}: cpu per key µs", (c1 - c0) / n / 1000)
                if self.server:
                    self.note("burst", label, f"{desk}: X server cpu per key µs",
                              (s1 - s0) / n / 1000)
                self.note("burst", label, f"{desk}: keys/s typed", n / typed)
                if kind == "tolu":
                    self.note("burst", label, f"{desk}: keys kept of {n}", self.kept(win, d, text))
                self.stop(pid, d)

    def kept(self, win, d, text):
        subprocess.run(["xdotool", "key", "--delay", "20", "F4", "b", "u", "r", "s", "t",
                        "Return"], check=True)
        saved = os.path.join(d, "burst.tlu")
        for _ in range(100):
            if os.path.exists(saved):
                break
            time.sleep(0.1)
        time.sleep(0.3)
        got = open(saved, "rb").read().decode("latin-1") if os.path.exists(saved) else ""
        kept = 0
        while kept < min(len(got), len(text)) and got[kept] == text[kept]:
            kept += 1
        return kept

    def strace(self, pids, out):
        cmd = ["strace", "-f", "-c", "-o", out]
        for p in pids:
            cmd += ["-p", str(p)]
        proc = subprocess.Popen(cmd, stderr=subprocess.DEVNULL)
        time.sleep(0.5)  # attached
        return proc

    @staticmethod
    def strace_counts(path):
        """(calls, empty reads) from strace -c's table."""
        calls = empty = 0
        for line in open(path):
            f = line.split()
            if len(f) >= 5 and f[0][0].isdigit() and f[-1] != "total":
                n = int(f[3])
                errors = int(f[4]) if len(f) == 6 else 0
                calls += n
                if f[-1] in ("recvmsg", "read", "recvfrom", "readv"):
                    empty += errors
        return calls, empty

    def part_syscalls(self, desk):
        n = self.args.keys
        for _ in range(max(1, self.args.rounds // 2)):
            for label, kind, program in self.clients():
                pid, win, d, _, _ = self.start(kind, program)
                if kind == "vim":
                    self.keys(win, 20, "i*1")
                pids = family(pid)
                settle(pids)
                out = os.path.join(d, "strace.txt")
                tracer = self.strace(pids, out)
                self.burst(win, self.burst_text(n))
                settle(pids)
                tracer.send_signal(2)
                tracer.wait()
                calls, empty = self.strace_counts(out)
                self.note("syscalls", label, f"{desk}: system calls per key", calls / n)
                self.note("syscalls", label, f"{desk}: empty reads per key", empty / n)
                self.stop(pid, d)

    def part_scroll(self, desk):
        live = self.running(with_document=True)
        per = self.args.scroll_keys
        try:
            for _ in range(self.args.rounds):
                for label, kind, pid, win, _ in live:
                    if kind == "floor":
                        continue
                    if kind == "tolu":
                        steps = ["Down*45", f"+Down*{per}", "Up*45", f"+Up*{per}"]
                    else:
                        steps = [f"+C-e*{per}", f"+C-y*{per}"]
                    lat = self.keys(win, 20, *steps)
                    self.note("scroll", label, f"{desk}: scrolled line, key to pixel ms", lat)
        finally:
            for _, _, pid, _, d in live:
                self.stop(pid, d)

    def part_print(self, desk):
        for _ in range(self.args.rounds):
            for program in self.programs:
                label = self.label(program)
                pid, win, d, _, _ = self.start("tolu", program, with_document=True)
                settle([pid])
                prn = os.path.join(d, "tolu.prn")
                for traced in (False, True):
                    if os.path.exists(prn):
                        os.remove(prn)
                    tracer = self.strace([pid], os.path.join(d, "strace.txt")) if traced else None
                    c0 = ns_cpu([pid])
                    self.keys(win, 1, "F10*1")
                    settle([pid])
                    c1 = ns_cpu([pid])
                    if tracer:
                        tracer.send_signal(2)
                        tracer.wait()
                        calls, empty = self.strace_counts(os.path.join(d, "strace.txt"))
                        self.note("print", label, f"{desk}: window, system calls", calls)
                        self.note("print", label, f"{desk}: window, empty reads", empty)
                    else:
                        self.note("print", label, f"{desk}: window, cpu ms",
                                  (c1 - c0) / 1e6)
                        self.note("print", label, f"{desk}: printer bytes",
                                  os.path.getsize(prn) if os.path.exists(prn) else 0)
                self.stop(pid, d)
                self.note("print", label, f"{desk}: tolu-script, cpu ms",
                          self.script_print(os.path.dirname(program)))

    def script_print(self, build):
        """CPU of a print in tolu-script: a run with F10, less one without."""
        script = os.path.join(build, "tolu-script")
        cpu = {}
        for keys in ("", "<F10>"):
            runs = []
            for _ in range(5):
                d = self.folder(True)
                p = subprocess.Popen([script, "lines.tlu"], cwd=d, stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                p.stdin.write(keys.encode())
                p.stdin.close()
                _, _, ru = os.wait4(p.pid, 0)
                runs.append(ru.ru_utime + ru.ru_stime)
                shutil.rmtree(d, ignore_errors=True)
            cpu[keys] = statistics.median(runs)
        return 1000 * (cpu["<F10>"] - cpu[""])

    # ---- the desktops -------------------------------------------------------

    def desktop(self, desk):
        wm = None
        if desk == "openbox":
            wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            time.sleep(1)
        try:
            for part in self.args.parts.split(","):
                getattr(self, "part_" + part)(desk)
        finally:
            if wm:
                wm.terminate()
                wm.wait()
                time.sleep(0.3)

    def report(self):
        for (part, what), by in sorted(self.results.items(), key=lambda i: i[0]):
            print(f"{part}, {what}")
            for who, vals in by.items():
                print(f"  {who:28} {stats(vals)}")


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("programs")
    ap.add_argument("build")
    ap.add_argument("keys", nargs="?", type=int, default=1000)
    ap.add_argument("rounds", nargs="?", type=int, default=5)
    ap.add_argument("--parts", default="start,typing,scroll,burst,syscalls,print")
    ap.add_argument("--desktops", default="bare,openbox")
    ap.add_argument("--latency-keys", type=int, default=100)
    ap.add_argument("--scroll-keys", type=int, default=40)
    args = ap.parse_args()
    b = Bench(args)
    try:
        for desk in args.desktops.split(","):
            b.desktop(desk)
    finally:
        shutil.rmtree(b.work, ignore_errors=True)
    b.report()


if __name__ == "__main__":
    main()
