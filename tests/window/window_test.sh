#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The editor in a real window: starts an X server (Xvfb), runs the window
# program tolu, types keys into it with xdotool and compares window captures
# (xwd) with the screenshots tolu-script takes of the same keys. Then checks
# that the idle window uses no processor time, that Esc and closing the
# window both ask the exit question, and that y then ends it with status 1;
# that a burst of 500 keys typed as fast as xdotool can reaches the document
# whole and in order; that UTF-8 text named on the command line opens as
# tolu-script opens it; that the picture is the same where the program draws
# through the SDL renderer (SDL_RENDER_DRIVER). Last, that the unsaved text
# is on the disk a second after typing pauses (kill -9 leaves it, a save
# removes it), that every signal that ends a process by default, the window
# destroyed by another client and the loss of the X server keep the unsaved
# text, also while the X server is stopped (SIGSTOP), and that SIGPIPE,
# SIGXFSZ and a second request to close end nothing.
#
#   window_test.sh TOLU TOLU_SCRIPT SHOT_COMPARE FONT_DIR
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is not installed).
# TOLU_KEEP_TMP=1 keeps the work folder (captures, logs) for a look.
set -u

if [ $# -ne 4 ]; then
    echo "usage: window_test.sh TOLU TOLU_SCRIPT SHOT_COMPARE FONT_DIR" >&2
    exit 2
fi
tolu=$(realpath -- "$1") script=$(realpath -- "$2") compare=$(realpath -- "$3")
fonts=$(realpath -- "$4")

here=$(dirname -- "$(realpath -- "$0")")
for tool in Xvfb:xvfb xdotool:xdotool xwd:x11-apps python3:python3; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "SKIP: ${tool%%:*} is not installed (Debian package ${tool#*:})"
        exit 77
    fi
done

# shellcheck source=session.sh
. "$here/session.sh"

# ---- the keys --------------------------------------------------------------

steps=("type Hello, World! (1+2)" "key F5" "type amma" "key Return" "type abcd" "key BackSpace"
    "key KP_Enter" "type x" "key Left")

start_tolu window
geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
echo "window $win on $DISPLAY, $geometry"
[ "$geometry" = "1280x960" ] || fail "the window is $geometry, not 1280x960 (twice 640x480)"

expect_shot start
compare_with start

run_steps "${steps[@]}"
expect_shot typed "${steps[@]}"
compare_with typed

# Resized: the picture at scale 1 in the middle of the window.
xdotool windowsize --sync "$win" 1000 700 || fail "cannot resize the window"
compare_with typed

# Alt+Enter is the window's own key (full screen and back): the editor never
# sees it. Xvfb has no window manager to make the window full screen, so only
# the way back is looked at.
run_steps "key alt+Return" "key alt+Return"
compare_with typed

# Hidden and shown again, the window has lost its picture and draws it anew.
xdotool windowunmap --sync "$win" && xdotool windowmap --sync "$win" ||
    fail "cannot hide and show the window"
compare_with typed

# ---- the idle window ---------------------------------------------------------

hz=$(getconf CLK_TCK)
t0=$(cpu_ticks)
sleep 5
t1=$(cpu_ticks)
percent=$(awk -v d=$((t1 - t0)) -v hz="$hz" 'BEGIN { printf "%.1f", 100 * d / hz / 5 }')
echo "idle window: $((t1 - t0)) clock ticks of processor time in 5 s ($percent%)"
[ $((t1 - t0)) -le $((hz / 4)) ] || fail "the idle window uses the processor ($percent%)"

# ---- the exit question ---------------------------------------------------------

run_steps "key Escape"
expect_shot question "${steps[@]}" "key Escape"
compare_with question

# Declined; then closing the window asks again, as Esc does.
run_steps "type n"
python3 "$here/close_window.py" "$win" || fail "cannot ask the window to close"
expect_shot closing "${steps[@]}" "key Escape" "type n" "key Escape"
compare_with closing

run_steps "type y"
wait_end "y to the exit question"
[ $status -eq 1 ] || fail "tolu ended with status $status, not 1; it said: $(cat "$work/window/tolu.err")"
echo "tolu ended with status 1 after y"

# ---- a document named on the command line --------------------------------------

mkdir -p "$work/named/docs"
printf 'dear' >"$work/named/docs/letter.tlu"
start_tolu named docs/letter.tlu
printf 'dear' >"$work/script/letter.tlu"
expect_shot named "key F3" "type letter" "key Return" "type x"
rm "$work/script/letter.tlu"
compare_with named
run_steps "key Right" "type !" "key F2" "type x"
for _ in $(seq 100); do
    [ "$(cat "$work/named/docs/letter.tlu")" = "dear!" ] && break
    sleep 0.1
done
[ "$(cat "$work/named/docs/letter.tlu")" = "dear!" ] ||
    fail "tolu docs/letter.tlu, typed into and saved, holds '$(cat "$work/named/docs/letter.tlu")'"
echo "tolu docs/letter.tlu: opened, typed into and saved with F2"
kill "$tolu_pid"
wait_end SIGTERM

# ---- UTF-8 text named on the command line -------------------------------------

# opened as a new document note.tlu, converted as a paste is, as in tolu-script
mkdir -p "$work/text" "$work/text-script"
printf 'hello\n\342\200\234x\342\200\235 \340\264\256\340\265\206\340\265\206\340\264\225\340\265\215\n' >"$work/text/note.txt"
cp "$work/text/note.txt" "$fonts/qzxmal1.fnt" "$fonts/qzxmal1.ref" "$work/text-script/"
start_tolu text note.txt
printf '<shot %s><F2>x' "$work/expected/text.png" >"$work/expected/text.keys"
(cd "$work/text-script" && "$script" note.txt <"$work/expected/text.keys" >/dev/null 2>&1)
compare_with text
run_steps "key F2" "type x"
for _ in $(seq 100); do
    [ -s "$work/text/note.tlu" ] && break
    sleep 0.1
done
cmp -s "$work/text/note.tlu" "$work/text-script/note.tlu" ||
    fail "tolu note.txt saved with F2 is not the document tolu-script saves"
cmp -s "$work/text/note.txt" "$work/text-script/note.txt" || fail "tolu note.txt wrote the text"
grep -q 'note.txt: 4 characters written in a plain form' "$work/text/tolu.err" ||
    fail "tolu note.txt did not say what it folded: $(cat "$work/text/tolu.err")"
echo "tolu note.txt: opened as note.tlu, converted as tolu-script does, saved with F2"
kill "$tolu_pid"
wait_end SIGTERM

# ---- scrolling: the server moves the rows, the new ones are drawn ------------

# A document of 125 full lines; Down to the page's last line and on scrolls
# a line at a time, Up back past the first line scrolls back: one key at a
# time, and in a burst (several lines a present).
start_tolu scroll
for i in $(seq -w 1 125); do
    printf 'the quick brown fox jumps over the lazy dog; %s kerala ahulxA vIXu qwerty\r' "$i"
done | head -c 9999 >"$work/scroll/lines.tlu"
cp "$work/scroll/lines.tlu" "$work/script/"
open_lines=("key F3" "type lines" "key Return")
run_steps "${open_lines[@]}"
downs=() ups=()
for _ in $(seq 45); do downs+=("key Down"); done
for _ in $(seq 20); do ups+=("key Up"); done
run_steps "${downs[@]}"
expect_shot scrolled "${open_lines[@]}" "${downs[@]}"
compare_with scrolled
DELAY=0 run_steps "${ups[@]}" "${ups[@]}"
expect_shot scrolled_back "${open_lines[@]}" "${downs[@]}" "${ups[@]}" "${ups[@]}"
compare_with scrolled_back
kill "$tolu_pid"
wait_end SIGTERM

# ---- a burst of keys: none is lost -------------------------------------------

# 500 keys without a pause between them: far more than the 15 the keyboard
# buffer holds come while the program is still busy with the first.
burst=$(for i in $(seq -w 1 40); do printf '%s quick brown fox; ' "$i"; done | head -c 500)
start_tolu burst
DELAY=0 run_steps "type $burst"
expect_shot burst "type $burst"
compare_with burst
run_steps "key F4" "type burst" "key Return"
for _ in $(seq 100); do
    [ -s "$work/burst/burst.tlu" ] && break
    sleep 0.1
done
settled_capture "$work/burst/saved.xwd"
saved=$(cat "$work/burst/burst.tlu" 2>/dev/null)
if [ "$saved" != "$burst" ]; then
    same=0
    while [ "$same" -lt "${#saved}" ] && [ "${saved:same:1}" = "${burst:same:1}" ]; do
        same=$((same + 1))
    done
    fail "of 500 keys typed in a burst the document holds ${#saved}, the first $same in order"
fi
echo "a burst of 500 keys: all of them saved, in order"
kill "$tolu_pid"
wait_end "SIGTERM"

# ---- the SDL renderer --------------------------------------------------------

# On this X server (no direct rendering) the program draws into the window
# surface; asked for the SDL renderer (OpenGL, here the software rasteriser)
# it shows the same pictures.
SDL_RENDER_DRIVER=opengl start_tolu renderer
grep -q '_dri\.so' "/proc/$tolu_pid/maps" ||
    fail "asked for the OpenGL renderer, tolu has loaded no OpenGL driver"
run_steps "${steps[@]}"
compare_with typed
xdotool windowsize --sync "$win" 1000 700 || fail "cannot resize the window"
compare_with typed
kill "$tolu_pid"
wait_end "SIGTERM"

# ---- the end from outside: the unsaved text is kept ------------------------

start_typed() {
    start_tolu "$1"
    run_steps "type $2"
    settled_capture "$work/$1/typed.xwd"
}

# The folder holds one .save file, with exactly this text.
kept() {
    local saves=("$work/$1"/*.save)
    [ -f "${saves[0]}" ] || fail "$2 left no .save file; tolu said: $(cat "$work/$1/tolu.err")"
    [ "$(cat "${saves[0]}")" = "$3" ] || fail "$2 kept '$(cat "${saves[0]}")', not '$3'"
    echo "$2: status $status, the text kept in $(basename "${saves[0]}")"
}

# A second after typing pauses the unsaved text is on the disk, and kill -9
# leaves it there; saved, it goes.
wait_for_text() { # FILE TEXT: until FILE holds TEXT (10 s at most)
    for _ in $(seq 100); do
        [ "$(cat "$1" 2>/dev/null)" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
start_typed copy "kept text"
wait_for_text "$work/copy/Noname.tlu.save" "kept text" ||
    fail "no copy of the unsaved text 10 s after typing; tolu said: $(cat "$work/copy/tolu.err")"
kill -KILL "$tolu_pid"
wait_end SIGKILL
kept copy "kill -9" "kept text"
start_typed saved "saved text"
wait_for_text "$work/saved/Noname.tlu.save" "saved text" || fail "no copy of the unsaved text"
run_steps "key F4" "type doc" "key Return"
wait_for_text "$work/saved/doc.tlu" "saved text" || fail "F4 did not save the text"
for _ in $(seq 100); do
    [ -e "$work/saved/Noname.tlu.save" ] || break
    sleep 0.1
done
[ -e "$work/saved/Noname.tlu.save" ] && fail "the copy is still there after the text was saved"
echo "saved: the copy of the unsaved text is gone"
kill -KILL "$tolu_pid"
wait_end SIGKILL

start_typed sigterm "hello"
kill -TERM "$tolu_pid"
wait_end SIGTERM
[ $status -eq 143 ] || fail "after SIGTERM tolu ended with status $status, not 143 (the signal)"
kept sigterm SIGTERM "hello"

# Every other signal that ends a process by default does the same; SIGPIPE
# and SIGXFSZ end nothing (the write they stand for fails instead).
for sig in HUP INT QUIT USR1 USR2 ALRM VTALRM PROF XCPU IO PWR RTMIN RTMAX; do
    start_typed "sig$sig" "text $sig"
    kill -s "$sig" "$tolu_pid"
    wait_end "SIG$sig"
    want=$((128 + $(kill -l "$sig")))
    [ $status -eq $want ] || fail "after SIG$sig tolu ended with status $status, not $want"
    kept "sig$sig" "SIG$sig" "text $sig"
done
start_typed survives "still here"
kill -s PIPE "$tolu_pid" && kill -s XFSZ "$tolu_pid"
run_steps "type !"
settled_capture "$work/survives/after.xwd"
kill -0 "$tolu_pid" 2>/dev/null || fail "SIGPIPE or SIGXFSZ ended tolu"
kill "$tolu_pid"
wait_end SIGTERM
kept survives "SIGPIPE and SIGXFSZ, then SIGTERM" "still here!"

# Two requests to close in a row: the first asks the exit question, the
# second does not answer it.
start_typed twice "unsaved"
python3 "$here/close_window.py" "$win" && python3 "$here/close_window.py" "$win" ||
    fail "cannot ask the window to close"
expect_shot twice "type unsaved" "key Escape"
compare_with twice
kill -0 "$tolu_pid" 2>/dev/null || fail "two requests to close left without an answer"
run_steps "type n"
expect_shot declined "type unsaved" "key Escape" "type n"
compare_with declined
run_steps "key Escape" "type y"
wait_end "y to the exit question"
[ $status -eq 1 ] || fail "tolu ended with status $status after y, not 1"
echo "two requests to close: the exit question, answered by the keys only"

# The window destroyed by another client: the next request on it fails.
start_typed destroyed "gone"
xdotool windowclose "$win" || fail "xdotool cannot destroy the window"
run_steps "type x" 2>/dev/null
wait_end "the window destroyed"
[ $status -eq 4 ] || fail "with its window destroyed tolu ended with status $status, not 4"
kept destroyed "the window destroyed" "gone"

# A stopped X server answers nothing, and the wait for its events never
# ends: the signal is taken all the same, and the text kept.
start_typed stopped "frozen"
kill -STOP "$xvfb_pid"
started=$(date +%s%N)
kill -TERM "$tolu_pid"
wait_end "SIGTERM with the X server stopped"
ended=$(date +%s%N)
kill -CONT "$xvfb_pid"
[ $status -eq 143 ] || fail "with the X server stopped, tolu ended with status $status after SIGTERM, not 143"
kept stopped "SIGTERM with the X server stopped" "frozen"
echo "with the X server stopped: ended $(((ended - started) / 1000000)) ms after SIGTERM"

start_typed lost "world"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
wait_end "the X server ended"
[ $status -eq 4 ] || fail "without its X server tolu ended with status $status, not 4"
kept lost "the X server gone" "world"
echo "PASS"
