#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Shrinks a key sequence that the randomized editor tests reject to a short
one that still fails: scripts/shrink-keys.py KEYS-FILE [real|fixture]

KEYS-FILE holds the keys as the failing test printed them (a key script, with
commands named in angle brackets). Prints the shortest sequence found, which can go into
the table of replays in tests/editor/test_random.cpp.
"""
import os
import re
import subprocess
import sys

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.environ.get("TOLU_EDITOR_TESTS", os.path.join(here, "build/tests/editor/editor_tests"))


def tokens(text):
    return re.findall(r"<[^>]*>|.", text.strip())


def fails(toks, font):
    env = dict(os.environ, TOLU_REPLAY="".join(toks), TOLU_REPLAY_FONT=font)
    r = subprocess.run([binary, "--gtest_filter=Replays.GivenSequence"], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return r.returncode != 0


def shrink(toks, font):
    n = 2
    while len(toks) >= 2:
        chunk = max(1, len(toks) // n)
        smaller = False
        for start in range(0, len(toks), chunk):
            rest = toks[:start] + toks[start + chunk:]
            if rest and fails(rest, font):
                toks = rest
                n = max(n - 1, 2)
                smaller = True
                break
        if not smaller:
            if chunk == 1:
                break
            n = min(len(toks), n * 2)
    return toks


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    font = sys.argv[2] if len(sys.argv) > 2 else "real"
    toks = tokens(open(sys.argv[1]).read())
    if not fails(toks, font):
        sys.exit("shrink-keys: the sequence does not fail")
    print("".join(shrink(toks, font)))


if __name__ == "__main__":
    main()
