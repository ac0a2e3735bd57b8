#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and installs TOLU into ./dist, then starts the editor in the
# current folder (documents are read and saved there).
# ./run.sh --web builds the browser page instead and serves it on localhost
# (scripts/web.sh).
set -e
here="$(cd "$(dirname "$0")" && pwd)"
if [ "${1:-}" = "--web" ]; then
  shift
  exec "$here/scripts/web.sh" "$@"
fi
"$here/scripts/deps.sh" build
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc 2>/dev/null || echo 2)"
cmake --install "$here/build" --prefix "$here/dist" >/dev/null
exec "$here/dist/bin/tolu" "$@"
