#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts an X server of its own (Xvfb, 1600x1200, no GPU) and measures the
# window program there with window_figures.py, beside a bare Xlib client and
# vim in xterm: first frame, key to pixel, processor time and system calls per
# key, scrolling, printing; without and with a window manager (openbox).
#
#   window_figures.sh [OPTIONS] TOLU[,TOLU...] BUILD [KEYS [ROUNDS]]
#
# TOLU may be several programs separated by commas (e.g. a build before and
# after a change); their rounds alternate, so that load on the machine
# falls on each alike. BUILD is the build folder (fonts, tolu-script, the
# X clients xbench and xfloor). OPTIONS go to window_figures.py (--help).
set -eu
if [ $# -lt 2 ]; then
    echo "usage: window_figures.sh [OPTIONS] TOLU[,TOLU...] BUILD [KEYS [ROUNDS]]" >&2
    exit 2
fi
here=$(dirname -- "$(realpath -- "$0")")
work=$(mktemp -d "${TMPDIR:-/tmp}/tolu-figures.XXXXXX")
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    grep -q '^[0-9]' "$work/display" 2>/dev/null && break
    sleep 0.1
done
export DISPLAY=":$(head -n1 "$work/display")"
export TOLU_XSERVER_PID=$xvfb
unset WAYLAND_DISPLAY
export SDL_AUDIODRIVER=dummy
echo "$(nproc) processors, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)," \
    "load $(cut -d' ' -f1-3 /proc/loadavg) at the start"
python3 "$here/window_figures.py" "$@"
echo "load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
