#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and runs every test: once as a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then every fuzz target for
# a bounded time (TOLU_FUZZ_SECONDS each, default 60; 0 skips them). With
# TOLU_PACKAGE_TEST=1 (as root; CI does it) last the Debian package is built,
# installed on this machine, used and purged (scripts/package-test.sh).
set -e
cd "$(dirname "$0")"
scripts/deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLU_WERROR=ON -DTOLU_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLU_SANITIZE=ON -DTOLU_BENCH=OFF -DTOLU_WERROR=ON -DTOLU_TESTS=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
fuzz_seconds="${TOLU_FUZZ_SECONDS:-60}"
if [ "$fuzz_seconds" -gt 0 ]; then
  scripts/fuzz.sh all "$fuzz_seconds" "$jobs"
fi
if [ "${TOLU_PACKAGE_TEST:-0}" = 1 ]; then
  scripts/package-test.sh
fi
