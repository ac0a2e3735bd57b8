#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what a purpose needs, from Debian's packages:
#   scripts/deps.sh build   building and running the programs (./run.sh)
#   scripts/deps.sh web     the browser page as well (./run.sh --web)
#   scripts/deps.sh test    every test, the fuzzers and the package (./test.sh)
#   scripts/deps.sh bench   the benchmarks' peers and tools (bench/window/window_figures.sh)
# Each purpose takes the lists before it (bench: only build's); nothing
# installed is installed again. For test also node and npm (Debian's nodejs
# and npm, unless the machine has an npm already) and, from the npm registry,
# what the browser page's tests take (Lighthouse, axe-core): npm ci from
# tests/web/npm/package-lock.json into tests/web/npm/node_modules.
set -e
BUILD="cmake g++ make pkg-config libsdl2-dev libx11-dev libpng-dev zlib1g-dev libicu-dev libcups2-dev
  librsvg2-bin"
WEB="emscripten node-acorn python3"
TEST="libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-apps python3-pil
  hunspell-ml clang clang-format libclang-rt-14-dev llvm poppler-utils xclip xsel
  chromium chromium-driver python3-selenium dbus-daemon ibus ibus-m17n m17n-db
  man-db xdg-utils desktop-file-utils shared-mime-info libfile-mimeinfo-perl dpkg-dev lintian
  cups-daemon cups-client x11-utils appstream debhelper git"
BENCH="libbenchmark-dev xvfb xdotool libxtst-dev libxdamage-dev xterm vim openbox strace hyperfine"

NPM=0
case "${1:-}" in
  build) PACKAGES="$BUILD" ;;
  web) PACKAGES="$BUILD $WEB" ;;
  test) PACKAGES="$BUILD $WEB $TEST"; NPM=1 ;;
  bench) PACKAGES="$BUILD $BENCH" ;;
  *)
    echo "usage: scripts/deps.sh build|web|test|bench" >&2
    exit 2
    ;;
esac
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# (a node of another origin brings its own npm: Debian's would replace it)
if [ "$NPM" = 1 ] && ! command -v npm >/dev/null 2>&1; then
  missing="$missing nodejs npm"
fi
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
  elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "deps.sh: these packages are missing and there is no sudo; as root:" >&2
    echo "  apt-get install$missing" >&2
    exit 1
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
if [ "$NPM" = 1 ]; then
  npm_dir="$(cd "$(dirname "$0")/.." && pwd)/tests/web/npm"
  # npm ci leaves node_modules/.package-lock.json; newer than the lock: done
  if [ ! "$npm_dir/node_modules/.package-lock.json" -nt "$npm_dir/package-lock.json" ]; then
    (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
