# SPDX-License-Identifier: GPL-3.0-or-later
# An X server of the caller's own (Xvfb), for the scripts that start the
# window (sourced; sh or bash):
#   start_xserver FOLDER   starts it, exports DISPLAY and sets xserver_pid;
#                          the caller kills xserver_pid when it is done
#   xserver_report         what went wrong, for a failure message
# Xvfb picks a free display number itself (-displayfd). Other tests start and
# end their own servers at the same time, so the server counts as started
# only once a client has reached it on that number; one that is not reached
# within 5 s is ended and another started, three times at most.

start_xserver() {
    xserver_dir=$1
    xserver_pid=""
    for xserver_try in 1 2 3; do
        : >"$xserver_dir/xserver-display"
        Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp \
            3>"$xserver_dir/xserver-display" 2>"$xserver_dir/xserver-$xserver_try.log" &
        xserver_pid=$!
        for _ in $(seq 100); do
            grep -q '^[0-9]' "$xserver_dir/xserver-display" && break
            kill -0 "$xserver_pid" 2>/dev/null || break
            sleep 0.1
        done
        if grep -q '^[0-9]' "$xserver_dir/xserver-display"; then
            xserver_number=$(head -n1 "$xserver_dir/xserver-display")
            for _ in $(seq 50); do
                if DISPLAY=":$xserver_number" xdotool getmouselocation >/dev/null 2>&1; then
                    export DISPLAY=":$xserver_number"
                    return 0
                fi
                kill -0 "$xserver_pid" 2>/dev/null || break
                sleep 0.1
            done
            echo "Xvfb (try $xserver_try) gave display :$xserver_number, which no client reached" \
                >>"$xserver_dir/xserver-$xserver_try.log"
        fi
        kill "$xserver_pid" 2>/dev/null || true
        wait "$xserver_pid" 2>/dev/null || true
        xserver_pid=""
    done
    return 1
}

xserver_report() {
    for log in "$xserver_dir"/xserver-*.log; do
        [ -s "$log" ] && { echo "--- $log"; cat "$log"; }
    done
    if [ -n "$xserver_pid" ]; then
        kill -0 "$xserver_pid" 2>/dev/null && echo "--- Xvfb $xserver_pid is running on ${DISPLAY:-}" ||
            echo "--- Xvfb $xserver_pid has ended"
    fi
    echo "--- /tmp/.X11-unix:"
    ls -la /tmp/.X11-unix 2>&1
}
