# SPDX-License-Identifier: GPL-3.0-or-later
# What the tests of typed text share (sourced after session.sh, with text
# set to tolu-text): the key script of a text as TOLU's layout types it, a
# look at the status bar's notice, a wait for a saved file.

# Debian's python3 has python3-pil (another python3 may come first on the PATH).
py=/usr/bin/python3
[ -x "$py" ] || py=python3

# The key script that types the bytes tolu-text encode --fold writes for
# text $1, from the Malayalam script.
encoded_keys() {
    printf '%s' "$1" | "$text" encode --fold 2>/dev/null | "$py" -c '
import sys
named = {2: "<F5>", 9: "<Tab>", 13: "<Enter>", ord("<"): "<lt>"}
sys.stdout.write("".join(named.get(b, chr(b)) for b in sys.stdin.buffer.read()))'
}

# notice_only CAPTURE EXPECTED: the capture differs from the expected picture
# only in the status bar's notice, which is there (red text).
notice_only() {
    "$py" - "$1" "$2" <<'PY'
import sys
from PIL import Image
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
outside = [(x, y) for y in range(480) for x in range(640)
           if not (200 <= x < 545 and 467 <= y < 477) and a.getpixel((x, y)) != b.getpixel((x, y))]
inside = sum(a.getpixel((x, y)) == (255, 85, 85) for y in range(467, 477) for x in range(200, 545))
sys.exit(1 if outside or inside < 20 else 0)
PY
}

# Waits until file $1 exists and is not empty.
wait_file() {
    for _ in $(seq 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    fail "$1 did not appear"
}
