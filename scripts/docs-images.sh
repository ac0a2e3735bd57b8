#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Redraws the pictures in docs/ from a build in ./build: the font specimen, the
# keyboard chart, a screenshot of the editor, a rendered printout and a page
# of text printed by the virtual printer (docs/escp-sample.prn, a print file
# of the kind other programs make).
set -e
cd "$(dirname "$0")/.."
build=${1:-build}
cp "$build/docs/specimen.png" "$build/docs/keyboard.png" docs/
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$build/qzxmal1.fnt" "$build/qzxmal1.ref" "$tmp/"
keys='<F5>TOLU writes Malayalam and English on one page.<Enter>
Press F5 to switch the script; the status bar shows which one is in force.<F5><Enter><Enter>
DkrxA ]Feteuuodq dtkeDk [ReRtetoxex {ro dcRiu sAseTlFalne.<Enter>
]vidq aVkeklhtete WoVkX FiRuoA. kEziulne ^WPlF dtlViH.<Enter>
koqeqikX rlvidh sekOxiH DWlkoFeFo. 
[vU WosetkmemX vluikekoA.<Enter><Enter>
<F5>Letters typed as two glyphs:<F5> [l ]L }L d` {l {L   dkl Dkl dkL<Enter>
<F5>Digits and punctuation stay as they are:<F5> 1986, 2024 (100%)!<shot screen.png><F10>'
(cd "$tmp" && printf '%s' "$keys" | "$OLDPWD/$build/tolu-script" >/dev/null 2>&1 || true)
cp "$tmp/screen.png" docs/screenshot.png
"$build/tolu-escp" --png "$tmp/page.png" --dpi 100 "$tmp/tolu.prn"
cp "$tmp/page.png" docs/printout.png
"$build/tolu-escp" --png docs/escp-text.png --dpi 100 --paper 210x102mm \
  docs/escp-sample.prn
echo "docs/specimen.png docs/keyboard.png docs/screenshot.png docs/printout.png docs/escp-text.png"
