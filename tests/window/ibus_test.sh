#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A real input method in the window: ibus with Malayalam engines of m17n,
# under Xvfb and a session bus of the test's own. Typed through ml-inscript2
# (each key commits a letter or a sign, the signs after their consonants), a
# Malayalam sentence gives the same document bytes as the same sentence
# typed on TOLU's own layout, in the next line, with ibus's engine switched to
# the plain US keyboard; both are the bytes tolu-text encode --fold writes,
# and the window shows what tolu-script shows after those keys. Through
# ml-mozhi (phonetic: a word composed, then committed by the space after it,
# which ibus passes on) each word goes in before the space that committed it,
# and while it is composed it is on the status bar, not in the text.
#
#   ibus_test.sh TOLU TOLU_SCRIPT SHOT_COMPARE FONT_DIR TOLU_TEXT
#
# Exit status 0 passed, 1 failed, 77 skipped: a tool is not installed, or
# ibus or its Malayalam engine cannot run here (the test says why).
set -u

if [ $# -ne 5 ]; then
    echo "usage: ibus_test.sh TOLU TOLU_SCRIPT SHOT_COMPARE FONT_DIR TOLU_TEXT" >&2
    exit 2
fi
tolu=$(realpath -- "$1") script=$(realpath -- "$2") compare=$(realpath -- "$3")
fonts=$(realpath -- "$4") text=$(realpath -- "$5")

here=$(dirname -- "$(realpath -- "$0")")
for tool in Xvfb:xvfb xdotool:xdotool xwd:x11-apps python3:python3 dbus-daemon:dbus-daemon \
    ibus-daemon:ibus ibus:ibus; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "SKIP: ${tool%%:*} is not installed (Debian package ${tool#*:})"
        exit 77
    fi
done

# shellcheck source=session.sh
. "$here/session.sh"
# shellcheck source=typed.sh
. "$here/typed.sh"

# ---- a session bus and ibus, in the work folder ------------------------------

# ibus keeps its address, settings and caches under these; the window finds
# the address there (by the display's number).
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_RUNTIME_DIR="$work/run" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
bus_pid="" ibus_pid=""
end_ibus() {
    if [ -n "$ibus_pid" ]; then
        ibus exit >/dev/null 2>&1
        for _ in $(seq 50); do
            kill -0 "$ibus_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$ibus_pid" 2>/dev/null
        wait "$ibus_pid" 2>/dev/null
        ibus_pid=""
    fi
    if [ -n "$bus_pid" ]; then
        kill "$bus_pid" 2>/dev/null
        wait "$bus_pid" 2>/dev/null
        bus_pid=""
    fi
}
trap 'end_ibus; cleanup' EXIT

skip() {
    echo "SKIP: $*"
    exit 77
}

dbus-daemon --session --nofork --print-address=3 3>"$work/bus-address" 2>"$work/bus.log" &
bus_pid=$!
for _ in $(seq 50); do
    [ -s "$work/bus-address" ] && break
    sleep 0.1
done
[ -s "$work/bus-address" ] || skip "no session bus: $(cat "$work/bus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus-address")
export DBUS_SESSION_BUS_ADDRESS

ibus-daemon --xim=false --panel=disable --config=disable >"$work/ibus.log" 2>&1 &
ibus_pid=$!
for _ in $(seq 100); do
    a=$(ibus address 2>/dev/null)
    [ -n "$a" ] && [ "$a" != "(null)" ] && break
    kill -0 "$ibus_pid" 2>/dev/null || skip "ibus-daemon ended at once: $(cat "$work/ibus.log")"
    sleep 0.1
done
[ -n "$a" ] && [ "$a" != "(null)" ] || skip "ibus-daemon gave no address within 10 s: $(cat "$work/ibus.log")"
engines=$(ibus list-engine 2>&1)
grep -q 'm17n:ml:inscript2' <<<"$engines" ||
    skip "ibus has no engine m17n:ml:inscript2 (Debian packages ibus-m17n and m17n-db)"

# Sets ibus's engine, or skips saying why not.
use_engine() {
    local got
    ibus engine "$1" >/dev/null 2>&1
    got=$(ibus engine 2>/dev/null)
    [ "$got" = "$1" ] || skip "ibus did not take the engine $1 (it has '$got'): $(cat "$work/ibus.log")"
}
use_engine m17n:ml:inscript2
echo "ibus $(ibus version 2>/dev/null | sed 's/.* //') on $DBUS_SESSION_BUS_ADDRESS, engine m17n:ml:inscript2"

# ---- Inscript: letters and signs, one key each -------------------------------

sentence="കേരളം നല്ല നാട് അവൻ"
inscript="ksjNx vndn ve'd DbV" # the same sentence on the Inscript keyboard
layout=$(encoded_keys "$sentence")
[ -n "$layout" ] || fail "tolu-text encode --fold refused '$sentence'"
case $layout in *'<'*) fail "'$sentence' needs named keys on TOLU's layout: xdotool types no such" ;; esac

start_tolu ibus
run_steps "type $inscript" "key Return"
use_engine xkb:us::eng
expected="$layout<Enter>"
expect_shot inscript "type $expected"
compare_with inscript
echo "through ibus's ml-inscript2: the window shows the sentence typed on TOLU's layout"

run_steps "type $layout" "key Return"
run_steps "key F4" "type inscript" "key Return" "key space"
wait_file "$work/ibus/inscript.tlu"
"$py" - "$work/ibus/inscript.tlu" "$text" "$sentence" <<'PY' || fail "the two lines differ"
import subprocess, sys
doc = open(sys.argv[1], "rb").read()
lines = doc.split(b"\r")
want = subprocess.run([sys.argv[2], "encode", "--fold", "-", "-"], input=sys.argv[3].encode(),
                      capture_output=True, check=True).stdout
print("through ibus:       %r" % lines[0])
print("on TOLU's layout:   %r" % lines[1])
print("tolu-text encode:   %r" % want)
sys.exit(0 if len(lines) == 3 and lines[0] == lines[1] == want and lines[2] == b"" else 1)
PY
echo "the same document bytes through ibus and on TOLU's layout"
kill "$tolu_pid"
wait_end SIGTERM

# ---- Mozhi: words composed, committed by the key after them ------------------

if ! grep -q 'm17n:ml:mozhi' <<<"$engines"; then
    echo "ml-mozhi not there (m17n-db): the composed words are not tested"
else
    use_engine m17n:ml:mozhi
    start_tolu mozhi
    run_steps "type malayaaLam nalla " "key Return" "type ma"
    # being composed (ma, മ until what follows says otherwise): on the status bar only
    expect_shot composing "type $(encoded_keys 'മലയാളം നല്ല ')" "key Return"
    settled_capture "$work/composing.xwd"
    "$compare" "$work/composing.xwd" "$work/expected/composing.png" "$work/composing.png" >/dev/null &&
        fail "what ml-mozhi composes is not on the status bar"
    notice_only "$work/composing.png" "$work/expected/composing.png" ||
        fail "what ml-mozhi composes is typed, or shown elsewhere than on the status bar"
    echo "through ibus's ml-mozhi: the word being composed on the status bar, not typed"
    run_steps "type layaaLam" "key space"
    use_engine xkb:us::eng
    run_steps "key F4" "type mozhi" "key Return" "key space"
    wait_file "$work/mozhi/mozhi.tlu"
    printf 'മലയാളം നല്ല \nമലയാളം ' | "$text" encode --fold >"$work/mozhi.tlu" ||
        fail "tolu-text encode --fold refused the words"
    cmp "$work/mozhi/mozhi.tlu" "$work/mozhi.tlu" ||
        fail "through ml-mozhi the document reads '$("$text" decode "$work/mozhi/mozhi.tlu")'"
    echo "through ibus's ml-mozhi: each word before the space that committed it"
    kill "$tolu_pid"
    wait_end SIGTERM
fi
end_ibus
echo "PASS"
