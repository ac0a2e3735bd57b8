#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The programs installed into a folder of their own (cmake --install): from
# an empty folder they find their data in the installed data folder, and a
# data file in the current folder comes first. Seen by the desktop through
# XDG_DATA_HOME: the desktop entry and the AppStream metainfo are valid, the
# icon is there in every size of the hicolor theme, the file type database knows
# *.tlu as application/x-tolu, TOLU's entry is its default application, and
# xdg-open starts the window on a .tlu file (under Xvfb), which is typed into
# and saved.
#   installed_test.sh BUILD_FOLDER
set -u
build=$(realpath -- "$1")
. "$(dirname -- "$(realpath -- "$0")")/../support/xserver.sh"
for tool in Xvfb:xvfb xdotool:xdotool xdg-open:xdg-utils xdg-mime:xdg-utils \
    update-mime-database:shared-mime-info update-desktop-database:desktop-file-utils \
    desktop-file-validate:desktop-file-utils; do
    command -v "${tool%%:*}" >/dev/null ||
        { echo "SKIP: ${tool%%:*} is not installed (Debian package ${tool#*:})"; exit 77; }
done
fail() {
    echo "FAIL: $*"
    exit 1
}
work=$(mktemp -d "${TMPDIR:-/tmp}/tolu-desktop.XXXXXX")
xvfb="" tolu=""
cleanup() {
    [ -n "$tolu" ] && kill $tolu 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
desktop-file-validate "$prefix/share/applications/org.example.tolu.desktop" ||
    fail "the desktop entry is not valid"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.example.tolu.metainfo.xml" ||
        fail "the AppStream metainfo is not valid"
else
    echo "appstreamcli is not installed (Debian package appstream): the metainfo is not validated"
fi
# A PNG's width and height, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print ($3 * 256 + $4) "x" ($7 * 256 + $8) }'; }
for size in 16 24 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x$size/apps/tolu.png"
    [ -f "$icon" ] && [ "$(png_size "$icon")" = "${size}x$size" ] || fail "no $size x $size icon"
done

# The data: the current folder first, then the installed data folder.
mkdir -p "$work/empty" "$work/own"
(cd "$work/empty" && printf 'ab<F3>help<Enter>x' | "$prefix/bin/tolu-script" --shot shot.png >/dev/null)
[ $? -eq 3 ] && [ -s "$work/empty/shot.png" ] || fail "the installed tolu-script in an empty folder"
[ "$(cd "$work/empty" && printf 'അമ്മ' | "$prefix/bin/tolu-text" encode | od -An -tx1)" = \
    "$(printf 'അമ്മ' | "$build/tolu-text" encode | od -An -tx1)" ] ||
    fail "the installed tolu-text in an empty folder"
printf 'no font source' >"$work/own/tolu-font.txt"
(cd "$work/own" && printf 'x' | "$prefix/bin/tolu-text" encode >/dev/null 2>"$work/own/err")
[ $? -eq 1 ] && grep -q "tolu-font.txt" "$work/own/err" ||
    fail "tolu-text did not take the current folder's tolu-font.txt first: $(cat "$work/own/err")"
echo "data: found in the installed data folder from an empty folder; the current folder's first"

# A desktop of its own: only this prefix's data besides the system's types.
export HOME="$work/home" XDG_DATA_HOME="$prefix/share" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_DIRS="/usr/share" PATH="$prefix/bin:$PATH" XDG_CURRENT_DESKTOP=""
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
update-mime-database "$prefix/share/mime" || fail "update-mime-database failed"
update-desktop-database "$prefix/share/applications" || fail "update-desktop-database failed"

mkdir -p "$work/docs"
printf 'dear' >"$work/docs/letter.tlu"
type=$(xdg-mime query filetype "$work/docs/letter.tlu")
[ "$type" = "application/x-tolu" ] || fail "letter.tlu is '$type', not application/x-tolu"
default=$(xdg-mime query default application/x-tolu)
[ "$default" = "org.example.tolu.desktop" ] || fail "the default application of .tlu files is '$default'"
echo "letter.tlu: $type, opened by $default"

start_xserver "$work" || fail "no X server could be reached: $(xserver_report)"
xvfb=$xserver_pid
export SDL_AUDIODRIVER=dummy
(cd "$work" && exec xdg-open "$work/docs/letter.tlu" >"$work/open.log" 2>&1) &
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^TOLU$' | head -n1)
[ -n "$win" ] || fail "xdg-open started no TOLU window: $(cat "$work/open.log"; xserver_report)"
# the window on this test's own X server is the one it started
tolu=$(xdotool getwindowpid "$win")
[ -n "$tolu" ] || fail "the window names no process"
[ "$(readlink "/proc/$tolu/exe")" = "$(realpath "$prefix/bin/tolu")" ] ||
    fail "the window is not the installed tolu's: $(readlink "/proc/$tolu/exe")"
grep -qa "letter.tlu" "/proc/$tolu/cmdline" || fail "tolu was started as: $(tr '\0' ' ' <"/proc/$tolu/cmdline")"
xdotool windowfocus --sync "$win"
xdotool key --delay 50 Right && xdotool type --delay 50 '!' && xdotool key --delay 50 F2 &&
    xdotool type --delay 50 x
for _ in $(seq 100); do
    [ "$(cat "$work/docs/letter.tlu")" = "dear!" ] && break
    sleep 0.1
done
[ "$(cat "$work/docs/letter.tlu")" = "dear!" ] ||
    fail "the document opened by xdg-open, typed into and saved, holds '$(cat "$work/docs/letter.tlu")'"
echo "xdg-open letter.tlu: TOLU on it; typed into and saved"
echo "PASS"
