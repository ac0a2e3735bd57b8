#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Lighthouse (npm, tests/web/npm) on the browser page as scripts/serve.py
serves it, once as a phone (its default: a slow network and processor
simulated) and once as a desktop: accessibility and best practices 100, a
cumulative layout shift below 0.02. The figures, performance among them,
go to FONT_DIR/web-figures/lighthouse.txt and to the output. Performance
is measured from timings, which a busy machine stretches, so it is checked
(90 or more) only with TOLU_LIGHTHOUSE_STRICT=1; docs/performance.md has
the figures of quiet runs.

usage: lighthouse_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py). Skipped (77) without node or tests/web/npm's
node_modules (scripts/deps.sh test installs them with npm ci).
"""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import CHROMIUM, FONTS, Server, check, finish, scratch  # noqa: E402

CLI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "npm", "node_modules", "lighthouse", "cli",
                   "index.js")
METRICS = ["first-contentful-paint", "largest-contentful-paint", "total-blocking-time", "cumulative-layout-shift",
           "speed-index"]


def lighthouse(url, preset, folder):
    flags = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    out = os.path.join(folder, preset + ".json")
    command = [shutil.which("node"), CLI, url, "--quiet", "--output=json", "--output-path=" + out,
               "--chrome-flags=" + " ".join(flags)]
    if preset == "desktop":
        command.append("--preset=desktop")
    env = dict(os.environ, CHROME_PATH=CHROMIUM, TMPDIR=folder)  # its browser's profile in our folder
    run = subprocess.run(command, env=env, cwd=folder, capture_output=True, timeout=240)
    if run.returncode != 0:
        raise RuntimeError("lighthouse %s ended with %d: %s" % (preset, run.returncode, run.stderr[-2000:]))
    with open(out) as f:
        return json.load(f)


def main():
    if not shutil.which("node") or not os.path.exists(CLI):
        print("SKIP: node or Lighthouse is not installed (scripts/deps.sh test: npm ci in tests/web/npm)")
        return 77
    folder = scratch("tolu-web-lighthouse-")
    server = Server()
    strict = os.environ.get("TOLU_LIGHTHOUSE_STRICT") == "1"
    figures = []
    for preset in ("mobile", "desktop"):
        report = lighthouse(server.url(), preset, folder)
        scores = {k: v["score"] for k, v in report["categories"].items()}
        audits = report["audits"]
        shift = audits["cumulative-layout-shift"]["numericValue"]
        figures.append("%-8s performance %s, accessibility %s, best practices %s, SEO %s; %s" % (
            preset, *(round(100 * scores[k]) if scores.get(k) is not None else None
                      for k in ("performance", "accessibility", "best-practices", "seo")),
            ", ".join("%s %s" % (m, audits[m].get("displayValue")) for m in METRICS)))
        check("%s: accessibility 100" % preset, scores.get("accessibility") == 1, scores)
        check("%s: best practices 100" % preset, scores.get("best-practices") == 1, scores)
        check("%s: cumulative layout shift below 0.02" % preset, shift < 0.02, shift)
        check("%s: a performance score (no metric failed)" % preset, scores.get("performance") is not None,
              report.get("runtimeError") or [a.get("errorMessage") for a in audits.values()
                                            if a.get("errorMessage") and a["id"] in METRICS])
        if strict:
            check("%s: performance 90 or more" % preset, (scores.get("performance") or 0) >= 0.9, scores)
    out = os.path.join(FONTS, "web-figures")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "lighthouse.txt"), "w") as f:
        f.write("\n".join(figures) + "\n")
    print("\n".join(figures))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
