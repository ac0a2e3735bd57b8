#!/bin/sh
# Builds the browser page into dist/web and serves it with Python's
# http.server on http://localhost:PORT/ (TOLU_WEB_PORT, default 8080), on the
# loopback address only. --build-only stops after the build.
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
cp "$page/index.html" "$page/page.js" "$page/tolu.css" "$page/tolu.svg" "$page/tolu.js" \
  "$page/tolu.wasm" "$page/tolu.webmanifest" "$page/sw.js" "$here/dist/web/"
[ "${1:-}" = "--build-only" ] && exit 0
port="${TOLU_WEB_PORT:-8080}"
echo "TOLU in the browser: http://localhost:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$here/dist/web" "$port"
