#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every program has a manual page, and each renders with man -l without a
# warning from the formatter.
#   manpages_test.sh MAN_FOLDER PROGRAM...
set -u
dir=$1
shift
command -v man >/dev/null || { echo "SKIP: man is not installed (Debian package man-db)"; exit 77; }
status=0
for program in "$@"; do
    page="$dir/$program.1"
    if [ ! -f "$page" ]; then
        echo "FAIL: $program has no manual page ($page)"
        status=1
        continue
    fi
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "FAIL: $page: $warnings"
        status=1
    fi
    name=$(MANWIDTH=80 man -l "$page" 2>/dev/null | sed -n '/^NAME/{n;p;q}')
    case $name in
        *"$program "*) echo "$program: $name" ;;
        *) echo "FAIL: $page names '$name', not $program"; status=1 ;;
    esac
done
exit $status
