# SPDX-License-Identifier: GPL-3.0-or-later
# A print server of the caller's own (CUPS's cupsd), for the tests that print
# on print queues (sourced; sh or bash):
#   start_cupsd FOLDER     starts it with its configuration, spool and logs
#                          in FOLDER, listening on FOLDER/cups.sock only (no
#                          network port), and exports CUPS_SERVER; sets
#                          cupsd_pid (the caller kills it when it is done), or
#                          returns 77 and sets cupsd_why when it cannot run
#   add_queue NAME         a queue whose device keeps each job: its bytes in
#                          FOLDER/jobs/NAME-ID and its document format (the
#                          MIME type) in FOLDER/jobs/NAME-ID.type
#   cupsd_report           the server's log, for a failure message
# The device is a backend of the test's own: CUPS's file: devices
# (FileDevice Yes) write nothing for a raw job, which passes no filter.
# When sourced with arguments, runs them: cupsd.sh start FOLDER prints the
# server's PID on standard output once it answers, and leaves it running.

start_cupsd() {
    cupsd_dir=$1
    cupsd_pid=""
    for tool in cupsd:cups-daemon lpadmin:cups-client lpstat:cups-client; do
        if ! command -v "${tool%%:*}" >/dev/null 2>&1 &&
            ! [ -x "/usr/sbin/${tool%%:*}" ]; then
            cupsd_why="${tool%%:*} is not installed (Debian package ${tool#*:})"
            return 77
        fi
    done
    PATH="$PATH:/usr/sbin"
    if ! [ -x /usr/lib/cups/daemon/cups-exec ]; then
        cupsd_why="/usr/lib/cups/daemon/cups-exec is missing (Debian package cups-daemon)"
        return 77
    fi
    mkdir -p "$cupsd_dir/conf" "$cupsd_dir/spool" "$cupsd_dir/cache" "$cupsd_dir/state" \
        "$cupsd_dir/tmp" "$cupsd_dir/log" "$cupsd_dir/bin/backend" "$cupsd_dir/jobs" || return 1
    # the devices write as the server's user for jobs (lp) where it is root
    chmod 1777 "$cupsd_dir/jobs" "$cupsd_dir/tmp"
    ln -sf /usr/lib/cups/daemon "$cupsd_dir/bin/daemon"
    cat >"$cupsd_dir/conf/cupsd.conf" <<EOF
Listen $cupsd_dir/cups.sock
LogLevel debug
WebInterface No
Browsing No
DefaultAuthType None
MaxLogSize 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    # The server's own user and group where it cannot change user.
    local files_user=""
    if [ "$(id -u)" -ne 0 ]; then
        files_user="User $(id -un)
Group $(id -gn)"
    fi
    cat >"$cupsd_dir/conf/cups-files.conf" <<EOF
ServerRoot $cupsd_dir/conf
ServerBin $cupsd_dir/bin
RequestRoot $cupsd_dir/spool
CacheDir $cupsd_dir/cache
StateDir $cupsd_dir/state
TempDir $cupsd_dir/tmp
ErrorLog $cupsd_dir/log/error_log
AccessLog $cupsd_dir/log/access_log
PageLog $cupsd_dir/log/page_log
Printcap $cupsd_dir/state/printcap
SystemGroup $(id -gn)
$files_user
EOF
    # The backend: with no arguments it names its device kind; otherwise
    # job-id user title copies options [file].
    cat >"$cupsd_dir/bin/backend/tolutest" <<'EOF'
#!/bin/sh
if [ $# -eq 0 ]; then
    echo 'file tolutest "Unknown" "a file per job, for tests"'
    exit 0
fi
out="${DEVICE_URI#tolutest:}-$1"
if [ $# -ge 6 ]; then cat "$6" >"$out.part"; else cat >"$out.part"; fi || exit 1
printf '%s\n' "$CONTENT_TYPE" >"$out.type"
mv "$out.part" "$out"
EOF
    # 0700: run as the user who owns it (root runs it as root)
    chmod 0700 "$cupsd_dir/bin/backend/tolutest"
    cupsd -f -c "$cupsd_dir/conf/cupsd.conf" -s "$cupsd_dir/conf/cups-files.conf" \
        </dev/null >"$cupsd_dir/log/cupsd.out" 2>&1 &
    cupsd_pid=$!
    export CUPS_SERVER="$cupsd_dir/cups.sock"
    for _ in $(seq 100); do
        if lpstat -r >/dev/null 2>&1; then
            return 0
        fi
        kill -0 "$cupsd_pid" 2>/dev/null || break
        sleep 0.1
    done
    cupsd_why="cupsd did not start: $(cupsd_report)"
    kill "$cupsd_pid" 2>/dev/null
    wait "$cupsd_pid" 2>/dev/null
    cupsd_pid=""
    return 77
}

# (tried again for a few seconds: a server just started has been seen to
# refuse its first connection, "Bad file descriptor")
add_queue() {
    for _ in 1 2 3 4 5 6; do
        lpadmin -p "$1" -v "tolutest:$cupsd_dir/jobs/$1" -E 2>&1 | grep -v "deprecated" >&2
        lpstat -p "$1" >/dev/null 2>&1 && return 0
        sleep 0.5
    done
    return 1
}

cupsd_report() {
    tail -n 5 "$cupsd_dir/log/cupsd.out" 2>/dev/null
    grep '^E ' "$cupsd_dir/log/error_log" 2>/dev/null | tail -n 5
}

if [ "${1:-}" = start ] && [ -n "${2:-}" ]; then
    start_cupsd "$2" || {
        echo "$cupsd_why" >&2
        exit 77
    }
    echo "$cupsd_pid"
    exit 0
fi
