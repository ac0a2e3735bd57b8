#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the key scripts of tests/pictures/ through two builds of tolu-script
# and compares what they leave behind byte for byte: every screenshot, the
# printer file and the saved documents. For changes that must not change a
# pixel:  scripts/same-pictures.sh OLD_BUILD_DIR NEW_BUILD_DIR
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
old="$(cd "${1:?usage: scripts/same-pictures.sh OLD_BUILD_DIR NEW_BUILD_DIR}" && pwd)"
new="$(cd "${2:?usage: scripts/same-pictures.sh OLD_BUILD_DIR NEW_BUILD_DIR}" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for keys in "$here"/tests/pictures/*.keys; do
  name=$(basename "$keys" .keys)
  for side in old new; do
    build=$old; [ "$side" = new ] && build=$new
    dir="$work/$side/$name"
    mkdir -p "$dir"
    cp "$build/qzxmal1.fnt" "$build/qzxmal1.ref" "$dir/"
    (cd "$dir" && "$build/tolu-script" --shot end.png <"$keys" >stdout 2>stderr || echo "exit $?" >>stdout)
    rm "$dir/qzxmal1.fnt" "$dir/qzxmal1.ref"
  done
  if diff -r "$work/old/$name" "$work/new/$name" >/dev/null; then
    echo "same: $name ($(ls "$work/new/$name" | wc -l) files)"
  else
    echo "DIFFERENT: $name"
    diff -rq "$work/old/$name" "$work/new/$name" || true
    status=1
  fi
done
exit $status
