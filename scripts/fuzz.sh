#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a fuzz target for a while:  scripts/fuzz.sh TARGET SECONDS [JOBS]
# TARGET is keys, document, font, decode, encode, page, escp or script (or fuzz_keys ...),
# or "all" for every target one after another (JOBS at a time, default 1).
# Builds the clang fuzz configuration in build-fuzz/ first. The corpus grows
# in build-fuzz/corpus/TARGET (TOLU_FUZZ_CORPUS/TARGET if set: an empty
# folder starts from the seeds alone, as for a measurement), seeded from
# tests/fuzz/corpus/TARGET; a finding is written to build-fuzz/findings/ and
# the script exits 1. It reports the runs, the runs a second and the edges
# covered (libFuzzer's figures).
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:?usage: scripts/fuzz.sh TARGET SECONDS [JOBS]}"
seconds="${2:?usage: scripts/fuzz.sh TARGET SECONDS [JOBS]}"
jobs="${3:-1}"
build="${TOLU_FUZZ_BUILD:-$here/build-fuzz}"

if [ -z "$TOLU_FUZZ_BUILT" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTOLU_FUZZ=ON -DTOLU_WERROR=ON >/dev/null
  fi
  cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
fi

if [ "$target" = all ]; then
  names=$(cd "$build/fuzz" && ls fuzz_* | sed 's/^fuzz_//')
  echo "$names" | TOLU_FUZZ_BUILT=1 xargs -P "$jobs" -I{} "$0" {} "$seconds"
  exit $?
fi

name="${target#fuzz_}"
program="$build/fuzz/fuzz_$name"
[ -x "$program" ] || { echo "fuzz.sh: no target $name in $build/fuzz" >&2; exit 2; }
corpus="${TOLU_FUZZ_CORPUS:-$build/corpus}/$name"
findings="$build/findings"
mkdir -p "$corpus" "$findings"
seeds="$here/tests/fuzz/corpus/$name"

# Longer inputs where an input is a whole file; keys are short (the repeat
# steps reach deep), and each key is checked in full.
case "$name" in
  keys) options="-max_len=512 -dict=$here/tests/fuzz/keys.dict" ;;
  document|decode|encode|page) options="-max_len=12000" ;;
  font) options="-max_len=4200" ;;
  escp) options="-max_len=65536 -dict=$here/tests/fuzz/escp.dict" ;;
  script) options="-max_len=16384 -dict=$here/tests/fuzz/script.dict" ;;
  *) options="-max_len=65536" ;;
esac

log="$build/fuzz-$name.log"
# Allocations remember three frames of their stack, not thirty: a report
# names fewer callers (replay the finding for all of them), every run is
# faster. An ASAN_OPTIONS of one's own comes after and wins.
export ASAN_OPTIONS="malloc_context_size=3${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
set +e
# shellcheck disable=SC2086
"$program" $options -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix="$findings/$name-" "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) \
  >"$log" 2>&1
status=$?
set -e
# (a figure libFuzzer did not print, as when a seed fails at once, is "?")
runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
if [ "$status" -ne 0 ]; then
  echo "fuzz $name: FINDING after ${runs:-?} runs (see $log and $findings)"
  grep -E 'FINDING|ERROR|SUMMARY' "$log" | head -5
  exit 1
fi
echo "fuzz $name: ${runs:-?} runs in ${seconds} s (${rate:-?} a second), ${cov:-?} edges, no finding"
