#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""idle.py --host window|script PROGRAM[,PROGRAM...] FONT_DIR [SECONDS]

Whether an idle editor with unsaved text writes or wakes: the editor (the
window under an X server of its own, Xvfb; or tolu-script --hold) starts in
a fresh folder, 40 keys are typed, and once its copy of the unsaved text
has had time to be written (3 s) the script reads, over SECONDS (10) of
nothing happening, from /proc: the write calls (syscw of /proc/PID/io, which
counts every write, to files and to the X server alike), the bytes written
(wchar), the times its threads woke (voluntary and involuntary context
switches of every thread) and the processor time. With the typing: how many
copies were written (the files renamed into place: the changes of the
copy's inode). Several programs, separated by commas, run one after another.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def proc_io(pid):
    out = {}
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            k, v = line.split(":")
            out[k] = int(v)
    return out


def wakeups(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
    return total


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def sample(pid):
    io = proc_io(pid)
    return io["syscw"], io["wchar"], wakeups(pid), cpu_ticks(pid)


def start_x(work):
    r, w = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                         pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    number = os.read(r, 16).decode().strip()
    os.close(r)
    return x, ":" + number


def main():
    if len(sys.argv) < 4 or sys.argv[1] != "--host":
        sys.exit(__doc__)
    host, programs, fonts = sys.argv[2], sys.argv[3].split(","), sys.argv[4]
    seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 10
    work = tempfile.mkdtemp(prefix="tolu-idle.")
    xserver, display = (start_x(work) if host == "window" else (None, None))
    text = "the quick brown fox jumps over a lazy dog"[:40]
    try:
        for program in programs:
            folder = tempfile.mkdtemp(dir=work)
            for f in ("qzxmal1.fnt", "qzxmal1.ref"):
                shutil.copy(os.path.join(fonts, f), folder)
            env = dict(os.environ, XDG_STATE_HOME=os.path.join(folder, "state"), TMPDIR=folder,
                       SDL_AUDIODRIVER="dummy")
            env.pop("WAYLAND_DISPLAY", None)
            if display:
                env["DISPLAY"] = display
            if host == "window":
                proc = subprocess.Popen([program], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                win = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^TOLU$"],
                                     env=env, capture_output=True, text=True).stdout.split()[0]
                subprocess.run(["xdotool", "windowfocus", "--sync", win], env=env, check=True)
                typist = subprocess.Popen(["xdotool", "type", "--delay", "120", text], env=env)
            else:
                proc = subprocess.Popen([program, "--hold"], cwd=folder, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                proc.stdin.write("".join(c if c != " " else "<Space>" for c in text).encode())
                proc.stdin.close()
                typist = None
            inodes = set()
            end = time.monotonic() + 3
            while time.monotonic() < end or (typist and typist.poll() is None):
                if typist and typist.poll() is None:
                    end = time.monotonic() + 3
                try:
                    st = os.stat(os.path.join(folder, "Noname.tlu.save"))
                    inodes.add((st.st_ino, st.st_mtime_ns))
                except FileNotFoundError:
                    pass
                time.sleep(0.01)
            a = sample(proc.pid)
            time.sleep(seconds)
            b = sample(proc.pid)
            kept = os.path.exists(os.path.join(folder, "Noname.tlu.save"))
            proc.kill()
            proc.wait()
            print("%s: idle %g s: %d write calls, %d bytes written, %d wakeups, %d clock ticks;"
                  " copies written while typing: %d (%s)" % (
                      program, seconds, b[0] - a[0], b[1] - a[1], b[2] - a[2], b[3] - a[3],
                      len(inodes), "kept" if kept else "none on the disk"))
    finally:
        if xserver:
            xserver.terminate()
            xserver.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
