# SPDX-License-Identifier: GPL-3.0-or-later
# What the tests of the window share (sourced): an X server of their own
# (Xvfb), tolu started in a folder with the font files, key scripts for
# tolu-script made from xdotool steps, captures of the settled window compared
# with tolu-script's screenshots. The sourcing script sets tolu, script,
# compare and fonts (the programs and the font folder) first.

fail() {
    echo "FAIL: $*"
    exit 1
}

for f in "$tolu" "$script" "$compare" "$fonts/qzxmal1.fnt" "$fonts/qzxmal1.ref"; do
    [ -e "$f" ] || fail "$f is missing: build the project first"
done

ulimit -c 0 # the signals that dump a core are sent on purpose
work=$(mktemp -d "${TMPDIR:-/tmp}/tolu-window.XXXXXX")
xvfb_pid="" tolu_pid=""
cleanup() {
    [ -n "$tolu_pid" ] && kill "$tolu_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill -CONT "$xvfb_pid" 2>/dev/null && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    if [ -n "${TOLU_KEEP_TMP:-}" ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# ---- the X server, on a display number Xvfb picks itself -------------------

. "$(dirname "${BASH_SOURCE[0]}")/../support/xserver.sh"
start_xserver "$work" || fail "no X server could be reached: $(xserver_report)"
xvfb_pid=$xserver_pid
unset WAYLAND_DISPLAY
export SDL_AUDIODRIVER=dummy # the beeps stay silent

# ---- steps for xdotool, and as a key script -----------------------------------

# Each step: "type TEXT" or "key NAME" (an X key name).
script_key() {
    case $1 in
    Return | KP_Enter) echo "<Enter>" ;;
    BackSpace) echo "<BS>" ;;
    Escape) echo "<Esc>" ;;
    *) echo "<$1>" ;;
    esac
}

key_script() {
    local s
    for s in "$@"; do
        case $s in
        type\ *) printf '%s' "${s#type }" ;;
        key\ *) script_key "${s#key }" | tr -d '\n' ;;
        esac
    done
}

# The picture tolu-script shows after these steps: expected/NAME.png.
mkdir -p "$work/script" "$work/expected"
cp "$fonts/qzxmal1.fnt" "$fonts/qzxmal1.ref" "$work/script/"
expect_shot() {
    local name=$1
    shift
    key_script "$@" >"$work/expected/$name.keys"
    (cd "$work/script" && "$script" --shot "$work/expected/$name.png" \
        <"$work/expected/$name.keys" >/dev/null 2>"$work/expected/$name.err")
    local status=$?
    [ $status -eq 3 ] || fail "tolu-script on '$(cat "$work/expected/$name.keys")' ended $status," \
        "not 3: $(cat "$work/expected/$name.err")"
}

# ---- the window --------------------------------------------------------------

# Starts tolu in a fresh folder $work/NAME with the font files, with the
# arguments after NAME; waits for its window ($win) and gives it the keyboard. CLOSED_STDERR=1: its standard
# error is a pipe nobody reads.
start_tolu() {
    local dir="$work/$1"
    shift
    mkdir -p "$dir"
    cp "$fonts/qzxmal1.fnt" "$fonts/qzxmal1.ref" "$dir/"
    if [ -n "${CLOSED_STDERR:-}" ]; then # a pipe whose reader has gone
        (cd "$dir" && exec "$tolu" "$@" >"$dir/tolu.out" 2> >(exec true)) &
    else
        (cd "$dir" && exec "$tolu" "$@" >"$dir/tolu.out" 2>"$dir/tolu.err") &
    fi
    tolu_pid=$!
    win=$(timeout 20 xdotool search --sync --onlyvisible --name '^TOLU$' | head -n1)
    [ -n "$win" ] || fail "no TOLU window within 20 s; tolu said: $(cat "$dir/tolu.out" "$dir/tolu.err")"
    xdotool windowfocus --sync "$win" || fail "cannot focus the window"
}

# Waits for tolu to end; then its exit status is in $status.
wait_end() {
    for _ in $(seq 100); do
        kill -0 "$tolu_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$tolu_pid" 2>/dev/null && fail "tolu still runs 10 s after $1"
    wait "$tolu_pid"
    status=$?
    tolu_pid=""
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$tolu_pid/stat"; }

# Captures the window once it has settled: two captures 0.2 s apart agree and
# the program used no processor time in between.
settled_capture() {
    local out=$1 a="$work/a.xwd" b="$work/b.xwd" t0 t1
    xwd -id "$win" -silent >"$a" || fail "xwd cannot capture the window"
    for _ in $(seq 50); do
        t0=$(cpu_ticks)
        sleep 0.2
        xwd -id "$win" -silent >"$b" || fail "xwd cannot capture the window"
        t1=$(cpu_ticks)
        if [ "$t0" = "$t1" ] && cmp -s "$a" "$b"; then
            mv "$b" "$out"
            return 0
        fi
        mv "$b" "$a"
    done
    fail "the window did not settle within 10 s"
}

# Compares the settled window with tolu-script's picture after the same keys.
compare_with() {
    local name=$1
    settled_capture "$work/$name.xwd"
    echo "-- $name: $(cat "$work/expected/$name.keys")"
    "$compare" "$work/$name.xwd" "$work/expected/$name.png" "$work/$name.png" ||
        fail "the window differs from tolu-script's picture ($name)"
}

# DELAY: milliseconds between the keys xdotool types.
run_steps() {
    local s
    for s in "$@"; do
        case $s in
        type\ *) xdotool type --delay "${DELAY:-30}" -- "${s#type }" ;;
        key\ *) xdotool key --delay "${DELAY:-30}" "${s#key }" ;;
        esac
    done
}

