#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as Debian builds it, from a fresh copy of the sources:
# the source package (dpkg-buildpackage -S, from the files git tracks), and
# from it, unpacked, the binary packages (dpkg-buildpackage -b, the tests of
# the build among them), both built by an ordinary user (nobody), as
# Debian's builds are (Rules-Requires-Root: no). lintian on the source and
# the binary packages and appstreamcli on the metainfo fail on any tag or
# hint that is not overridden with its reason. The .deb is installed with
# apt-get and used (tolu-script and the help from an empty folder, every
# --help and --version, the manual, the window under Xvfb through xdg-open:
# typed into and saved); the same source is built a second time in another
# folder (without its tests: nocheck must not change the packages) and the
# .deb files compared byte for byte; last the package is purged, and nothing
# of it may be left. It changes the machine: CI runs it (TOLU_PACKAGE_TEST=1
# ./test.sh); needs root, and the packages of scripts/deps.sh test.
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/tests/support/xserver.sh"
fail() {
  echo "package-test: FAIL: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root (apt-get install)"
dpkg-query -W -f='${Status}' tolu 2>/dev/null | grep -q "install ok installed" &&
  fail "a tolu package is installed already; purge it first"
git -C "$here" rev-parse --git-dir >/dev/null 2>&1 || fail "$here is no git checkout"
jobs=$(nproc 2>/dev/null || echo 2)
builder=nobody # an ordinary user that every Debian system has

work=$(mktemp -d)
chmod 755 "$work"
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
# as the builder, in a home of its own
as_builder() {
  runuser -u "$builder" -- env HOME="$work/home" LC_ALL=C.UTF-8 "$@"
}
mkdir -p "$work/home" "$work/source" "$work/one" "$work/two/deeper"
chown "$builder" "$work/home" "$work/source" "$work/one" "$work/two/deeper"

# The source package, from what git tracks (as it is in the working tree).
version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
tree="$work/source/tolu-$version"
mkdir "$tree"
(cd "$here" && git ls-files -z | tar -c --null -T - -f -) | tar -x -C "$tree" -f -
chown -R "$builder" "$tree"
start=$(date +%s)
(cd "$tree" && as_builder dpkg-buildpackage -us -uc -S >"$work/source.log" 2>&1) ||
  fail "the source package: $(tail -n 20 "$work/source.log")"
dsc="$work/source/tolu_$version.dsc"
[ -f "$dsc" ] || fail "no $dsc"

# Built from the unpacked source package; the output lands beside the folder.
build() { # FOLDER [nocheck]
  (
    cd "$1"
    as_builder dpkg-source -x "$dsc" tolu >/dev/null 2>&1
    cd tolu
    if [ "${2:-}" = nocheck ]; then
      as_builder env DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
        dpkg-buildpackage -us -uc -b -Pnocheck >"$1/build.log" 2>&1
    else
      as_builder env DEB_BUILD_OPTIONS="parallel=$jobs" \
        dpkg-buildpackage -us -uc -b >"$1/build.log" 2>&1
    fi
  ) || fail "dpkg-buildpackage in $1: $(tail -n 30 "$1/build.log")"
}
build "$work/one"
deb="$work/one/tolu_${version}_$(dpkg --print-architecture).deb"
dbgsym="$work/one/tolu-dbgsym_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] && [ -f "$dbgsym" ] || fail "dpkg-buildpackage made no $deb and $dbgsym"
tests=$(grep -E '^[0-9]+% tests passed' "$work/one/build.log") || fail "the build ran no tests"
echo "package-test: $(basename "$deb"), $(wc -c <"$deb") bytes, and $(basename "$dbgsym"), built in" \
  "$(($(date +%s) - start)) s; the build's tests: $tests"
echo "package-test: depends on: $(dpkg-deb -f "$deb" Depends)"

# lintian: every tag shown (pedantic, informational, experimental); any that
# is not overridden in debian/ fails.
as_builder lintian --pedantic --display-info --display-experimental --info \
  --fail-on error,warning,info,pedantic,experimental \
  "$dsc" "$work/one/tolu_${version}_$(dpkg --print-architecture).changes" >"$work/lintian.log" 2>&1 ||
  fail "lintian:$(echo && cat "$work/lintian.log")"
[ -s "$work/lintian.log" ] && fail "lintian says:$(echo && cat "$work/lintian.log")"
echo "package-test: lintian --pedantic --display-info --display-experimental: no tag but those overridden"

# The desktop's files as the package holds them.
mkdir "$work/data"
dpkg-deb -x "$deb" "$work/data"
metainfo="$work/data/usr/share/metainfo/org.example.tolu.metainfo.xml"
appstreamcli validate --no-net --pedantic --strict "$metainfo" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/appstream.log")"
grep -Eq '^[EWIP]: ' "$work/appstream.log" && fail "appstreamcli validate: $(cat "$work/appstream.log")"
desktop-file-validate "$work/data/usr/share/applications/org.example.tolu.desktop" ||
  fail "the desktop entry is not valid"
for size in 16 24 32 48 64 128 256; do
  [ -s "$work/data/usr/share/icons/hicolor/${size}x$size/apps/tolu.png" ] || fail "no $size x $size icon"
done
echo "package-test: the metainfo (appstreamcli validate --pedantic), the desktop entry and the icons"

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
  fail "apt-get install: $(cat "$work/apt.log")"
installed=1
files=$(dpkg -L tolu)
mkdir "$work/use"
cd "$work/use"

# The installed programs from a folder with nothing in it.
[ "$(command -v tolu-script)" = /usr/bin/tolu-script ] || fail "tolu-script is not /usr/bin/tolu-script"
set +e
printf 'ab<F3>help<Enter>x' | tolu-script --shot "$work/use/help.png" >/dev/null 2>&1
status=$?
set -e
[ $status -eq 3 ] || fail "the installed tolu-script in an empty folder ended with status $status"
[ -s "$work/use/help.png" ] || fail "the installed tolu-script wrote no screenshot"
rm "$work/use/help.png"
for program in tolu tolu-script tolu-text tolu-escp tolu-font; do
  DISPLAY= $program --version | grep -q "^$program $version" || fail "$program --version"
  DISPLAY= $program --help | grep -q "^usage: $program" || fail "$program --help"
done
echo "package-test: the installed programs answer --help and --version; tolu-script finds its data"
man -w tolu >/dev/null || fail "man tolu finds no page"

# The window, started by xdg-open on a document.
start_xserver "$work" || fail "no X server could be reached: $(xserver_report)"
xvfb=$xserver_pid
export SDL_AUDIODRIVER=dummy
[ "$(xdg-mime query default application/x-tolu)" = org.example.tolu.desktop ] ||
  fail "the .tlu type's default application is not org.example.tolu.desktop"
printf 'dear' >"$work/use/letter.tlu"
xdg-open "$work/use/letter.tlu" >/dev/null 2>&1 &
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^TOLU$' | head -n1)
[ -n "$win" ] || fail "xdg-open letter.tlu started no window: $(xserver_report)"
# the window on this test's own X server is the one it started
tolu=$(xdotool getwindowpid "$win")
[ -n "$tolu" ] || fail "the window names no process"
xdotool windowfocus --sync "$win"
xdotool key --delay 50 Right type --delay 50 '!'
xdotool key --delay 50 F2 type --delay 50 x
for _ in $(seq 100); do
  [ "$(cat "$work/use/letter.tlu")" = "dear!" ] && break
  sleep 0.1
done
[ "$(cat "$work/use/letter.tlu")" = "dear!" ] || fail "the window did not save letter.tlu"
kill -TERM "$tolu"
for _ in $(seq 100); do
  kill -0 "$tolu" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$tolu" 2>/dev/null && fail "tolu ($tolu) still runs 10 s after SIGTERM"
tolu=""
echo "package-test: xdg-open letter.tlu starts the installed window on it"

# The same source built again, elsewhere: the same bytes.
cd /
build "$work/two/deeper" nocheck
for made in "$deb" "$dbgsym"; do
  again="$work/two/deeper/$(basename "$made")"
  if ! cmp -s "$made" "$again"; then
    mkdir -p "$work/diff/a" "$work/diff/b"
    dpkg-deb -R "$made" "$work/diff/a" && dpkg-deb -R "$again" "$work/diff/b"
    fail "built twice, $(basename "$made") differs: $(diff -rq "$work/diff/a" "$work/diff/b")"
  fi
done
echo "package-test: built again in another folder (nocheck), byte for byte the same packages"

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
