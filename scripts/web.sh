#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the browser page into dist/web and serves it on
# http://localhost:PORT/ (TOLU_WEB_PORT, default 8080), on the loopback
# address only, with scripts/serve.py (Python's http.server giving the
# build's precompressed files, ETags and the page's headers). --build-only
# stops after the build.
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh" web
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc 2>/dev/null || echo 2)" --target web_page
page="$here/build/web-build/page"
if [ ! -f "$page/tolu.wasm" ]; then
  echo "web.sh: the page was not built (emscripten and node-acorn are needed)" >&2
  exit 1
fi
rm -rf "$here/dist/web"
mkdir -p "$here/dist/web"
# the files the service worker keeps (the build lists them in sw.js), and sw.js
files="$(sed -n 's/^const FILES = \[\(.*\)\];$/\1/p' "$page/sw.js" | tr -d '",')"
for file in $files sw.js; do
  cp -p "$page/$file" "$page/$file.gz" "$here/dist/web/"
done
[ "${1:-}" = "--build-only" ] && exit 0
port="${TOLU_WEB_PORT:-8080}"
echo "TOLU in the browser: http://localhost:$port/ (Ctrl+C stops the server)"
exec python3 "$here/scripts/serve.py" "$here/dist/web" "$port"
