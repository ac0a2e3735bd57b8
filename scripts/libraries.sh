#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the libraries and programs and which links which, from the build's
# own graph (cmake --graphviz), as docs/libraries.svg (the native build) and
# docs/libraries-web.svg (the page's build, when BUILD/web-build is there):
#   scripts/libraries.sh [BUILD]        (default build/; needs graphviz's dot)
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
command -v dot >/dev/null || { echo "libraries.sh: dot not found (Debian: graphviz)" >&2; exit 2; }

draw() { # BUILD_DIR SVG
  work="$(mktemp -d)"
  cp "$here/cmake/graphviz-options.cmake" "$1/CMakeGraphVizOptions.cmake"
  (cd "$work" && cmake --graphviz=libraries.dot "$1" >/dev/null)
  rm -f "$1/CMakeGraphVizOptions.cmake"
  # Left to right, the programs on the left; no legend.
  sed -e 's/^digraph "TOLU" {/digraph "TOLU" {\n  rankdir=LR; node [fontsize=11];/' \
      -e '/^subgraph clusterLegend/,/^}/d' "$work/libraries.dot" | dot -Tsvg |
    sed '1a <!-- SPDX-License-Identifier: GPL-3.0-or-later -->' > "$2"
  rm -rf "$work"
  echo "$2"
}
draw "$build" "$here/docs/libraries.svg"
if [ -f "$build/web-build/CMakeCache.txt" ]; then
  draw "$build/web-build" "$here/docs/libraries-web.svg"
fi
