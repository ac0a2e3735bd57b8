#!/bin/sh
# Installs what building and testing TOLU needs, from Debian's packages.
set -e
PACKAGES="cmake g++ make pkg-config libsdl2-dev libx11-dev libpng-dev zlib1g-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-apps python3 python3-pil
  hunspell-ml clang libclang-rt-14-dev llvm poppler-utils
  emscripten node-acorn chromium chromium-driver python3-selenium xclip xsel"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
