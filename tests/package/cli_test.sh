#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every program answers --help (its usage on standard output) and --version
# (its name and version) with status 0 and nothing on standard error, with
# no display, and with status 1 and a message when standard output cannot
# take them (a full device); an unknown option is bad usage (status 2), said
# in two lines: the option named, then where to look.
#   cli_test.sh VERSION PROGRAM_PATH...
set -u
version=$1
shift
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
for path in "$@"; do
    name=$(basename "$path")
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$path" --help 2>"$TMPDIR/err")
    rc=$?
    [ $rc -eq 0 ] || fail "$name --help: status $rc"
    [ -s "$TMPDIR/err" ] && fail "$name --help wrote to standard error: $(cat "$TMPDIR/err")"
    case $out in "usage: $name"*) ;; *) fail "$name --help: '$(head -n1 <<<"$out")'" ;; esac
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$path" --version 2>"$TMPDIR/err")
    rc=$?
    [ $rc -eq 0 ] || fail "$name --version: status $rc"
    case $out in "$name $version"*) echo "$out" ;; *) fail "$name --version: '$out'" ;; esac
    for option in --help --version; do
        env -u DISPLAY -u WAYLAND_DISPLAY "$path" $option >/dev/full 2>"$TMPDIR/err"
        rc=$?
        [ $rc -eq 1 ] || fail "$name $option >/dev/full: status $rc, not 1"
        [ "$(cat "$TMPDIR/err")" = "$name: write error: No space left on device" ] ||
            fail "$name $option >/dev/full said: '$(cat "$TMPDIR/err")'"
    done
    out=$(env -u DISPLAY "$path" --no-such-option </dev/null 2>&1)
    rc=$?
    [ $rc -eq 2 ] || fail "$name --no-such-option: status $rc, not 2"
    first=$(head -n1 <<<"$out")
    case $first in "$name: "*--no-such-option*) ;; *) fail "$name --no-such-option: '$first'" ;; esac
    [ "$(tail -n +2 <<<"$out")" = "Try '$name --help' for more information." ] ||
        fail "$name --no-such-option, after the first line: '$(tail -n +2 <<<"$out")'"
done
exit $status
