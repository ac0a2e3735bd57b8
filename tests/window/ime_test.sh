#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Text from the input method in the window, under Xvfb: xdotool types the
# characters that no key of the X keyboard's layout has as text (the way an
# input method commits it), the others as key presses. A table of cases, one
# document: Malayalam words in both chillu spellings, typographic quotes
# (folded, with the notice), a character the font cannot write (refused with
# the notice, typing nothing), text while a box is open (typing nothing),
# and text among TOLU's own layout keys (nothing typed twice). After each
# case the window is compared with tolu-script's picture after the keys of
# what tolu-text encode --fold writes for the text; at the end the saved
# document with tolu-script's.
#
#   ime_test.sh TOLU TOLU_SCRIPT SHOT_COMPARE FONT_DIR TOLU_TEXT
#
# Exit status 0 passed, 1 failed, 77 skipped (a tool is not installed).
set -u

if [ $# -ne 5 ]; then
    echo "usage: ime_test.sh TOLU TOLU_SCRIPT SHOT_COMPARE FONT_DIR TOLU_TEXT" >&2
    exit 2
fi
tolu=$(realpath -- "$1") script=$(realpath -- "$2") compare=$(realpath -- "$3")
fonts=$(realpath -- "$4") text=$(realpath -- "$5")

here=$(dirname -- "$(realpath -- "$0")")
for tool in Xvfb:xvfb xdotool:xdotool xwd:x11-apps python3:python3; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        echo "SKIP: ${tool%%:*} is not installed (Debian package ${tool#*:})"
        exit 77
    fi
done

# shellcheck source=session.sh
. "$here/session.sh"
# shellcheck source=typed.sh
. "$here/typed.sh"

# Steps of a case: "ime TEXT" (characters off the X layout and spaces,
# typed by xdotool as text), "none TEXT" (the same, which types nothing),
# "type TEXT" (keys of the layout), "key NAME". xdotool gives a character
# off the layout a key of its own for half the delay after the key press:
# a window that reads the press later finds no character there (or the next
# one's), so these take 100 ms a character.
run_case() {
    local s
    for s in "$@"; do
        case $s in
        ime\ * | none\ *) xdotool type --delay "${IME_DELAY:-100}" -- "${s#* }" ;;
        *) run_steps "$s" ;;
        esac
    done
}

# The key script those steps type on TOLU's layout: the text as the keys of
# the bytes tolu-text encode --fold writes (from the Malayalam script).
case_keys() {
    local s
    for s in "$@"; do
        case $s in
        ime\ *) encoded_keys "${s#ime }" ;;
        none\ *) ;;
        *) key_script "$s" ;;
        esac
    done
}

start_tolu ime
keys=""
# check NAME HOW STEPS...: HOW is "same" (the picture tolu-script shows) or
# "notice" (that picture and a notice on the status bar).
check() {
    local name=$1 how=$2
    shift 2
    run_case "$@"
    keys+=$(case_keys "$@")
    printf '%s' "$keys" >"$work/expected/$name.keys"
    (cd "$work/script" && "$script" --shot "$work/expected/$name.png" \
        <"$work/expected/$name.keys" >/dev/null 2>"$work/expected/$name.err")
    [ $? -eq 3 ] || fail "tolu-script on '$keys': $(cat "$work/expected/$name.err")"
    if [ "$how" = same ]; then
        compare_with "$name"
    else
        settled_capture "$work/$name.xwd"
        "$compare" "$work/$name.xwd" "$work/expected/$name.png" "$work/$name.png" >/dev/null &&
            fail "$name: no notice on the status bar"
        notice_only "$work/$name.png" "$work/expected/$name.png" ||
            fail "$name: the window is not tolu-script's picture with a notice"
    fi
    echo "$name: as typed on TOLU's layout"
}

check new_chillu same "ime മലയാളം അവൻ കാൽ" "key Return"
check old_chillu same "ime അവന്‍ കാല്‍ കണ്‍" "key Return"
check signs_after_consonants same "ime കേരളം ക്രിസ്തു പ്രേമം കൊട്ടാരം" "key Return"
check curly_quotes notice "ime “ശരി” ‘" "type ok" "ime ’"
grep -q 'not typed' "$work/ime/tolu.err" && fail "folded text was refused: $(cat "$work/ime/tolu.err")"
check layout_keys_and_text same "key Return" "type ahulxA " "ime മലയാളം" "type  kerala" "key Return"
check english_and_text notice "key F5" "type x" "ime “" "type y" "ime ”"
check unwritable notice "key F5" "type x" "none 中"
grep -q '^tolu: not typed: line 1, column 1: U+4E2D' "$work/ime/tolu.err" ||
    fail "the refusal is not on standard error: $(cat "$work/ime/tolu.err")"
check box same "key F3" "none മല"
grep -q '^tolu: not typed: the editor is waiting for an answer in a box' "$work/ime/tolu.err" ||
    fail "text in a box was not refused: $(cat "$work/ime/tolu.err")"
check after_box same "key Escape" "type ok"

# The document: the bytes tolu-script saves after the same keys.
printf '%s<F4>typed<Enter> ' "$keys" >"$work/expected/saved.keys"
(cd "$work/script" && "$script" <"$work/expected/saved.keys" >/dev/null 2>&1)
run_steps "key F4" "type typed" "key Return" "key space"
wait_file "$work/ime/typed.tlu"
cmp "$work/ime/typed.tlu" "$work/script/typed.tlu" ||
    fail "the document is not the one the same text typed on TOLU's layout makes"
echo "the saved document: the bytes of the same text typed on TOLU's layout"
kill "$tolu_pid"
wait_end SIGTERM
echo "PASS"
