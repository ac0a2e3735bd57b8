#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds TOLU in every build type with gcc and with clang, warnings as
# errors, each in build-types/COMPILER-TYPE:
#   scripts/build-types.sh [--programs] [JOBS]
# --programs builds the programs and their libraries only (no tests, no
# benchmarks, no browser page). Exits 1 at the first build that fails.
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
extra=""
if [ "${1:-}" = "--programs" ]; then
  shift
  extra="-DTOLU_TESTS=OFF -DTOLU_BENCH=OFF"
fi
jobs="${1:-$(nproc 2>/dev/null || echo 2)}"
mkdir -p "$here/build-types"
for compiler in gcc clang; do
  case $compiler in
    gcc) cc=gcc cxx=g++ ;;
    clang) cc=clang cxx=clang++ ;;
  esac
  for type in Debug Release RelWithDebInfo MinSizeRel; do
    dir="$here/build-types/$compiler-$type"
    echo "== $compiler $type"
    # shellcheck disable=SC2086
    CC=$cc CXX=$cxx cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=$type -DTOLU_WERROR=ON \
      -DTOLU_WEB=OFF $extra >"$dir.log" 2>&1 || { cat "$dir.log"; exit 1; }
    cmake --build "$dir" -j"$jobs" >>"$dir.log" 2>&1 || {
      grep -E -A5 'error|warning' "$dir.log" | head -n 60
      echo "build-types.sh: $compiler $type failed (see $dir.log)" >&2
      exit 1
    }
  done
done
echo "every build type builds with gcc and clang"
