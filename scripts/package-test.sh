#!/bin/sh
# Makes the Debian package (build-deb/tolu_<version>_<arch>.deb), checks it
# with lintian, installs it on this machine with apt-get, uses the installed
# programs (tolu-script and the help from an empty folder, the versions, the
# window under Xvfb through xdg-open), then purges it and checks that nothing
# of it is left. It changes the machine: CI runs it (TOLU_PACKAGE_TEST=1
# ./test.sh); needs root.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/tests/support/xserver.sh"
build="$here/build-deb"
fail() {
  echo "package-test: FAIL: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root (apt-get install)"
dpkg-query -W -f='${Status}' tolu 2>/dev/null | grep -q "install ok installed" &&
  fail "a tolu package is installed already; purge it first"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLU_TESTS=OFF -DTOLU_BENCH=OFF \
  -DTOLU_WEB=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
rm -f "$build"/tolu_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tolu_*_*.deb)
echo "package-test: $(basename "$deb"), $(wc -c <"$deb") bytes; depends on: $(dpkg-deb -f "$deb" Depends)"
lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v 'root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian finds errors"

work=$(mktemp -d)
xvfb="" installed="" tolu=""
cleanup() {
  # only what this test started, by its process id
  [ -n "$tolu" ] && kill "$tolu" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  # a test that failed halfway leaves the machine as it found it
  [ -n "$installed" ] && DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tolu >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
installed=1
files=$(dpkg -L tolu)
cd "$work"

# The installed programs from a folder with nothing in it.
[ "$(command -v tolu-script)" = /usr/bin/tolu-script ] || fail "tolu-script is not /usr/bin/tolu-script"
set +e
printf 'ab<F3>help<Enter>x' | tolu-script --shot "$work/help.png" >/dev/null 2>&1
status=$?
set -e
[ $status -eq 3 ] || fail "the installed tolu-script in an empty folder ended with status $status"
[ -s "$work/help.png" ] || fail "the installed tolu-script wrote no screenshot"
rm "$work/help.png"
for program in tolu tolu-script tolu-text tolu-escp tolu-font; do
  DISPLAY= $program --version | grep -q "^$program " || fail "$program --version"
  DISPLAY= $program --help | grep -q "^usage: $program" || fail "$program --help"
done
echo "package-test: the installed programs answer --help and --version; tolu-script finds its data"
man -w tolu >/dev/null || fail "man tolu finds no page"

# The window, started by xdg-open on a document.
start_xserver "$work" || fail "no X server could be reached: $(xserver_report)"
xvfb=$xserver_pid
export SDL_AUDIODRIVER=dummy
[ "$(xdg-mime query default application/x-tolu)" = tolu.desktop ] ||
  fail "the .tlu type's default application is not tolu.desktop"
printf 'dear' >"$work/letter.tlu"
xdg-open "$work/letter.tlu" >/dev/null 2>&1 &
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^TOLU$' | head -n1)
[ -n "$win" ] || fail "xdg-open letter.tlu started no window: $(xserver_report)"
# the window on this test's own X server is the one it started
tolu=$(xdotool getwindowpid "$win")
[ -n "$tolu" ] || fail "the window names no process"
xdotool windowfocus --sync "$win"
xdotool key --delay 50 Right type --delay 50 '!'
xdotool key --delay 50 F2 type --delay 50 x
for _ in $(seq 100); do
  [ "$(cat "$work/letter.tlu")" = "dear!" ] && break
  sleep 0.1
done
[ "$(cat "$work/letter.tlu")" = "dear!" ] || fail "the window did not save letter.tlu"
kill -TERM "$tolu"
for _ in $(seq 100); do
  kill -0 "$tolu" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$tolu" 2>/dev/null && fail "tolu ($tolu) still runs 10 s after SIGTERM"
tolu=""
echo "package-test: xdg-open letter.tlu starts the installed window on it"

cd /
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tolu >/dev/null
installed=""
dpkg-query -W -f='${Status}' tolu 2>/dev/null | grep -q "installed" && fail "tolu is still installed"
left=""
for f in $files; do
  [ -d "$f" ] && continue # folders others share (/usr/bin, ...)
  [ -e "$f" ] && left="$left $f"
done
[ -d /usr/share/tolu ] && left="$left /usr/share/tolu"
[ -d /usr/share/doc/tolu ] && left="$left /usr/share/doc/tolu"
[ -z "$left" ] || fail "left after the purge:$left"
xdg-mime query default application/x-tolu | grep -q tolu && fail "the file type still opens with tolu"
echo "package-test: purged, nothing of it left"
