#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window as the desktop sees it, under Xvfb: it carries its own icon
# (_NET_WM_ICON, 64 x 64) and the class its desktop entry names
# (StartupWMClass=tolu), and its beeps, with the machine's own sound (no
# SDL_AUDIODRIVER), say at most one line on standard error, none of it from
# the sound library (without a sound card ALSA wrote eight lines).
#
#   desktop_test.sh TOLU TOLU_SCRIPT SHOT_COMPARE FONT_DIR
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is not installed).
set -u
tolu=$(realpath -- "$1") script=$(realpath -- "$2") compare=$(realpath -- "$3")
fonts=$(realpath -- "$4")
here=$(dirname -- "$(realpath -- "$0")")
for tool in Xvfb:xvfb xdotool:xdotool xwd:x11-apps xprop:x11-utils; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "SKIP: ${tool%%:*} is not installed (Debian package ${tool#*:})"
        exit 77
    fi
done
# shellcheck source=session.sh
. "$here/session.sh"
unset SDL_AUDIODRIVER # the sound the machine has, or none
# Trying the machine's sound, libpulse starts libdbus, which keeps an
# allocation for the life of the process: not a leak of this program's.
printf 'leak:libdbus-1.so\n' >"$work/leaks.supp"
export LSAN_OPTIONS="suppressions=$work/leaks.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

start_tolu desktop
xprop -id "$win" _NET_WM_ICON | grep -q "Icon (64 x 64)" ||
    fail "the window has no 64 x 64 icon: $(xprop -id "$win" _NET_WM_ICON | head -n 2)"
class=$(xprop -id "$win" WM_CLASS)
case $class in *'"tolu"'*) ;; *) fail "the window's class is not tolu: $class" ;; esac
echo "the window: its own 64 x 64 icon; $class"

# Two prints, each ending with a beep (Esc while printing cancels the print:
# each print is waited for); then the exit question, answered y.
prn="$work/desktop/tolu.prn"
printed() {
    local size
    for _ in $(seq 100); do
        size=$(stat -c %s "$prn" 2>/dev/null || echo 0)
        [ "$size" -ge "$1" ] && settled_capture "$work/printed.xwd" && return 0
        sleep 0.1
    done
    fail "F10 printed $size bytes, not $1"
}
run_steps "type ab" "key F10"
printed 1
one=$(stat -c %s "$prn")
run_steps "key F10"
printed $((2 * one))
run_steps "key Escape" "type y"
wait_end "y to the exit question"
err="$work/desktop/tolu.err"
grep -q "^ALSA lib" "$err" && fail "the sound library wrote to standard error: $(cat "$err")"
[ "$(wc -l <"$err")" -le 1 ] || fail "more than one line on standard error: $(cat "$err")"
echo "two beeps: standard error holds '$(cat "$err")'"
echo "PASS"
