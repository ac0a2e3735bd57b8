#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copy and paste in the window, with a real X clipboard (xclip) under Xvfb:
# Ctrl+C puts the document on the clipboard as tolu-text decode gives it;
# Ctrl+V types the clipboard's text as the keys of what tolu-text encode
# writes (the picture as tolu-script's after those keys, the saved document
# those bytes); typographic text is typed as tolu-text encode --fold writes
# it, the status bar saying how many characters were replaced; a paste the
# font cannot write types nothing, says why on the status bar until the next
# key, and changes nothing else; so does a paste of any size too large, and
# of an empty clipboard.
#
#   clipboard_test.sh TOLU TOLU_SCRIPT SHOT_COMPARE FONT_DIR TOLU_TEXT
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is not installed).
set -u

if [ $# -ne 5 ]; then
    echo "usage: clipboard_test.sh TOLU TOLU_SCRIPT SHOT_COMPARE FONT_DIR TOLU_TEXT" >&2
    exit 2
fi
tolu=$(realpath -- "$1") script=$(realpath -- "$2") compare=$(realpath -- "$3")
fonts=$(realpath -- "$4") text=$(realpath -- "$5")

here=$(dirname -- "$(realpath -- "$0")")
for tool in Xvfb:xvfb xdotool:xdotool xwd:x11-apps xclip:xclip python3:python3; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "SKIP: ${tool%%:*} is not installed (Debian package ${tool#*:})"
        exit 77
    fi
done

# shellcheck source=session.sh
. "$here/session.sh"
# Debian's python3 has python3-pil (another python3 may come first on the PATH).
py=/usr/bin/python3
[ -x "$py" ] || py=python3

# The picture tolu-script shows after a key script: expected/NAME.png.
expect_keys() {
    printf '%s' "$2" >"$work/expected/$1.keys"
    (cd "$work/script" && "$script" --shot "$work/expected/$1.png" \
        <"$work/expected/$1.keys" >/dev/null 2>"$work/expected/$1.err")
    [ $? -eq 3 ] || fail "tolu-script on '$2': $(cat "$work/expected/$1.err")"
}

# The key script that types a document's bytes.
keys_of() {
    "$py" -c '
import sys
named = {2: "<F5>", 9: "<Tab>", 13: "<Enter>", ord("<"): "<lt>"}
sys.stdout.write("".join(named.get(b, chr(b)) for b in open(sys.argv[1], "rb").read()))' "$1"
}

clip_in() { printf '%s' "$1" | xclip -selection clipboard -i; }

# Waits until file $1 exists and is not empty.
wait_file() {
    for _ in $(seq 100); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    fail "$1 did not appear"
}

start_tolu clip

# ---- copy ---------------------------------------------------------------------

typed="ahulxA kerala <F5>the letter, 2026!<Enter>qwerty"
run_steps "type ahulxA kerala " "key F5" "type the letter, 2026!" "key Return" "type qwerty" \
    "key ctrl+c"
expect_keys typed "$typed"
compare_with typed
run_steps "key F4" "type copied" "key Return" "key space"
wait_file "$work/clip/copied.tlu"
want=$("$text" decode "$work/clip/copied.tlu") || fail "tolu-text cannot decode the saved document"
got=$(xclip -o -selection clipboard) || fail "the clipboard holds nothing"
[ "$got" = "$want" ] || fail "Ctrl+C put '$got' on the clipboard, not '$want'"
echo "Ctrl+C: the document on the X clipboard as tolu-text decodes it"

# ---- paste ----------------------------------------------------------------------

bilingual=$'കേരളം kerala, 2026!\nഅമ്മ\tക്ഷേത്രം <ലോകം>\n'
printf '%s' "$bilingual" | "$text" encode >"$work/bilingual.tlu" || fail "tolu-text encode refused"
clip_in "$bilingual"
run_steps "key F8" "key ctrl+v"
pasted="$typed<F4>copied<Enter> <F8>$(keys_of "$work/bilingual.tlu")"
expect_keys pasted "$pasted"
compare_with pasted
run_steps "key F4" "type pasted" "key Return" "key space"
wait_file "$work/clip/pasted.tlu"
cmp -s "$work/clip/pasted.tlu" "$work/bilingual.tlu" ||
    fail "the pasted document does not hold the bytes tolu-text encode writes"
echo "Ctrl+V: typed as the keys of tolu-text encode's bytes, the same picture and document"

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
sys.exit(1 if outside or inside < 50 else 0)
PY
}

# ---- a refused paste -----------------------------------------------------------

saved="$pasted<F4>pasted<Enter> "
expect_keys before "$saved"
compare_with before
clip_in "ok 中"
run_steps "key ctrl+v"
settled_capture "$work/refused.xwd"
"$compare" "$work/refused.xwd" "$work/expected/before.png" "$work/refused.png" >/dev/null &&
    fail "a refused paste shows nothing on the status bar"
notice_only "$work/refused.png" "$work/expected/before.png" ||
    fail "a refused paste changed more than the status bar's notice"
grep -q 'not pasted: line 1, column 4' "$work/clip/tolu.err" ||
    fail "tolu did not say why: $(cat "$work/clip/tolu.err")"
run_steps "key Right"
expect_keys after "$saved<Right>"
compare_with after
echo "a refused paste: nothing typed, the reason on the status bar until the next key"

# ---- pastes of every size, and of nothing ------------------------------------

# Each is refused with its reason, on standard error and on the status bar
# (with the beep, which the same call sounds), and types nothing: a text too
# long for the document, texts too large for the X clipboard to hand over
# at once (xclip then sends them in parts, which SDL's clipboard does not
# take: under Xvfb from about 1 MB), an empty clipboard.
expect_keys unchanged "$saved<Right>"
refusals=(
    "20000:not pasted: line 1, column [0-9]*: the document would be longer than 9999 bytes"
    "2000000:not pasted: no text came from the clipboard.*: it holds none, or a text too large"
    "9000000:not pasted: no text came from the clipboard.*: it holds none, or a text too large"
    "0:not pasted: no text came from the clipboard: it holds none"
)
for case in "${refusals[@]}"; do
    size=${case%%:*} reason=${case#*:}
    head -c "$size" /dev/zero | tr '\0' 'a' | xclip -selection clipboard -i
    before=$(grep -c 'not pasted' "$work/clip/tolu.err")
    run_steps "key ctrl+v"
    for _ in $(seq 100); do
        [ "$(grep -c 'not pasted' "$work/clip/tolu.err")" -gt "$before" ] && break
        sleep 0.1
    done
    tail -n1 "$work/clip/tolu.err" | grep -q "^tolu: $reason" ||
        fail "a paste of $size bytes: tolu said '$(tail -n1 "$work/clip/tolu.err")', not '$reason'"
    settled_capture "$work/size$size.xwd"
    "$compare" "$work/size$size.xwd" "$work/expected/unchanged.png" "$work/size$size.png" >/dev/null
    notice_only "$work/size$size.png" "$work/expected/unchanged.png" ||
        fail "a paste of $size bytes: no notice on the status bar, or more changed"
    echo "a paste of $size bytes: refused, saying why"
done

# Every problem is named on standard error, the status bar shows the first.
clip_in $'中 ok\nab 😀'
run_steps "key ctrl+v" "key Right"
grep -q 'not pasted: line 1, column 1: U+4E2D .*; line 2, column 4: U+1F600' "$work/clip/tolu.err" ||
    fail "tolu did not name every problem: $(cat "$work/clip/tolu.err")"
echo "a refused paste names every problem on standard error"

# A NUL ends nothing: the text after it is the paste's too, and the paste is
# refused with its reason, as the other odd ones are.
before=$(grep -c 'not pasted' "$work/clip/tolu.err")
printf 'ab\0cd' | xclip -selection clipboard -i
run_steps "key ctrl+v"
for _ in $(seq 100); do
    [ "$(grep -c 'not pasted' "$work/clip/tolu.err")" -gt "$before" ] && break
    sleep 0.1
done
tail -n1 "$work/clip/tolu.err" | grep -q "^tolu: not pasted: line 1, column 3: U+0000" ||
    fail "a paste holding a NUL: tolu said '$(tail -n1 "$work/clip/tolu.err")'"
settled_capture "$work/nul.xwd"
"$compare" "$work/nul.xwd" "$work/expected/unchanged.png" "$work/nul.png" >/dev/null
notice_only "$work/nul.png" "$work/expected/unchanged.png" ||
    fail "a paste holding a NUL: no notice on the status bar, or more changed"
run_steps "key Right"
echo "a paste holding a NUL: refused, saying why"

# ---- a typographic paste -------------------------------------------------------

typographic='“Quoted” — it’s…  ൧൦ ദിവസം'
printf '%s' "$typographic" | "$text" encode --fold >"$work/folded.tlu" 2>"$work/folded.err" ||
    fail "tolu-text encode --fold refused: $(cat "$work/folded.err")"
grep -q ': 7 characters written in a plain form' "$work/folded.err" ||
    fail "tolu-text encode --fold did not count: $(cat "$work/folded.err")"
clip_in "$typographic"
run_steps "key F8" "key ctrl+v"
typed="$saved<Right><Right><F8>$(keys_of "$work/folded.tlu")"
expect_keys typed_plain "$typed"
settled_capture "$work/folded.xwd"
"$compare" "$work/folded.xwd" "$work/expected/typed_plain.png" "$work/folded.png" >/dev/null &&
    fail "a folding paste says nothing on the status bar"
notice_only "$work/folded.png" "$work/expected/typed_plain.png" ||
    fail "a folding paste is not typed as tolu-text encode --fold writes it, with the notice"
run_steps "key F4" "type folded" "key Return" "key space"
wait_file "$work/clip/folded.tlu"
cmp -s "$work/clip/folded.tlu" "$work/folded.tlu" ||
    fail "the folded paste does not hold the bytes tolu-text encode --fold writes"
expect_keys folded_saved "$typed<F4>folded<Enter> "
compare_with folded_saved
echo "a typographic paste: typed in plain forms, how many on the status bar until the next key"
kill "$tolu_pid"
wait_end SIGTERM

# The reason cannot be written (standard error a pipe nobody reads): the
# editor goes on all the same.
CLOSED_STDERR=1 start_tolu closed
sleep 0.5
clip_in "中"
run_steps "type ab" "key ctrl+v" "type c"
expect_keys closed "abc"
compare_with closed
kill -0 "$tolu_pid" 2>/dev/null || fail "a refused paste with standard error closed ended tolu"
run_steps "key F4" "type closed" "key Return" "key space"
wait_file "$work/closed/closed.tlu"
[ "$(cat "$work/closed/closed.tlu")" = "abc" ] || fail "after the refused paste the document is not abc"
echo "a refused paste with standard error closed: tolu goes on"
kill "$tolu_pid"
wait_end SIGTERM
echo "PASS"
