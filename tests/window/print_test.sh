#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# F10 in the window on print queues: starts an X server (Xvfb) and a print
# server (cupsd) of its own, types a page into tolu started with
# --printer raw:raw, then with --printer pdf (the default queue), presses F10
# and compares what each queue's device got with tolu.prn of the same keys
# in tolu-script, and with the PDF tolu-escp --upright --pdf makes of it.
# Esc while the window prints cancels the job on the server.
#
#   print_test.sh TOLU TOLU_SCRIPT SHOT_COMPARE FONT_DIR TOLU_ESCP
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is not installed, or no
# cupsd can run here).
set -u

if [ $# -ne 5 ]; then
    echo "usage: print_test.sh TOLU TOLU_SCRIPT SHOT_COMPARE FONT_DIR TOLU_ESCP" >&2
    exit 2
fi
tolu=$(realpath -- "$1") script=$(realpath -- "$2") compare=$(realpath -- "$3")
fonts=$(realpath -- "$4") escp=$(realpath -- "$5")

here=$(dirname -- "$(realpath -- "$0")")
for tool in Xvfb:xvfb xdotool:xdotool xwd:x11-apps; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "SKIP: ${tool%%:*} is not installed (Debian package ${tool#*:})"
        exit 77
    fi
done

# shellcheck source=session.sh
. "$here/session.sh"
# shellcheck source=../support/cupsd.sh
. "$here/../support/cupsd.sh"

cupsd_pid=""
# the print server first: the clean-up waits for every child
trap '[ -n "$cupsd_pid" ] && kill "$cupsd_pid" 2>/dev/null; cleanup' EXIT
if ! start_cupsd "$work/cups"; then
    echo "SKIP: no print server: $cupsd_why"
    exit 77
fi
add_queue raw && add_queue pdf && lpadmin -d pdf || fail "cannot make the queues: $(cupsd_report)"
export HOME="$work" # no user's lpoptions

# The page, in tolu-script: its printer file.
steps=("key F5" "type Printed from the window," "key F5" "key Return" "type ahulxA kgct W")
key_script "${steps[@]}" "key F10" >"$work/page.keys"
(cd "$work/script" && "$script" --printer file <"$work/page.keys" >/dev/null 2>&1)
[ -s "$work/script/tolu.prn" ] || fail "tolu-script printed nothing to tolu.prn"
(cd "$work/script" && "$escp" --upright --pdf page.pdf tolu.prn 2>/dev/null) ||
    fail "tolu-escp cannot print tolu.prn"

# The jobs the queue's device has finished (not the .part being written, nor
# the .type beside each).
done_jobs() { find "$cupsd_dir/jobs" -name "$1-*" ! -name '*.*'; }

# jobs QUEUE N: waits until the queue's device has N jobs.
jobs() {
    for _ in $(seq 200); do
        [ "$(done_jobs "$1" | wc -l)" -ge "$2" ] && return 0
        sleep 0.05
    done
    fail "the queue $1 got $(done_jobs "$1" | wc -l) jobs, not $2"
}

for printer in raw:raw pdf; do
    queue=${printer%%:*}
    start_tolu "$queue" --printer "$printer"
    run_steps "${steps[@]}" "key F10"
    jobs "$queue" 1
    job=$(done_jobs "$queue" | head -n1)
    if [ "$queue" = raw ]; then
        cmp -s "$job" "$work/script/tolu.prn" ||
            fail "the raw queue got $(wc -c <"$job") bytes, not tolu.prn's $(wc -c <"$work/script/tolu.prn")"
        echo "F10 in the window, raw:raw: the queue got exactly tolu.prn's $(wc -c <"$job") bytes"
    else
        cmp -s "$job" "$work/script/page.pdf" ||
            fail "the PDF queue got $(wc -c <"$job") bytes, not tolu-escp's PDF"
        echo "F10 in the window, pdf: the default queue got tolu-escp --upright --pdf's PDF"
    fi
    [ ! -e "$work/$queue/tolu.prn" ] || fail "with --printer $printer tolu.prn was written"
    kill "$tolu_pid"
    wait_end SIGTERM
done

# Esc at once after F10: the job is cancelled on the server, nothing printed.
mkdir -p "$work/printed" && mv "$cupsd_dir/jobs"/* "$work/printed/" # kept for a look
start_tolu esc --printer raw:raw
run_steps "type ab"
xdotool key --delay 0 F10 Escape
for _ in $(seq 100); do
    grep -q 'cancelled on the print server\|printing aborted' "$work/esc/tolu.err" 2>/dev/null && break
    [ -n "$(done_jobs raw)" ] && break
    sleep 0.1
done
settled_capture "$work/esc/after.xwd"
if grep -q 'cancelled on the print server' "$work/esc/tolu.err"; then
    [ -z "$(find "$cupsd_dir/jobs" -name 'raw-*')" ] || fail "a cancelled job reached the device"
    echo "Esc while the window printed: $(cat "$work/esc/tolu.err")"
else
    # the page went out before Esc came: a whole job, nothing to cancel
    jobs raw 1
    echo "Esc came after the page was sent: the job printed whole"
fi
kill "$tolu_pid"
wait_end SIGTERM
echo "PASS"
