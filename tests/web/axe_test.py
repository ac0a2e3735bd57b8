#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The browser page checked by axe-core (npm, tests/web/npm: its WCAG 2 A
and AA rules and its best practices): no violation at the start, after a
save, a print, an upload, a rename and a delete, in a wide window (the
commands beside the editor) and a narrow one (above it). The figures go to
FONT_DIR/web-figures/axe.txt.

usage: axe_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py). Skipped (77) when tests/web/npm has no node_modules
(scripts/deps.sh test installs them with npm ci).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import (FONTS, Server, accept_alerts, browser, check, finish, load, press, scratch,  # noqa: E402
                      text_file, upload, wait_for)

AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "npm", "node_modules", "axe-core", "axe.min.js")

RUN = """
const done = arguments[0];
axe.run(document, {resultTypes: ['violations']}).then(
  (r) => done({violations: r.violations.map((v) => ({id: v.id, impact: v.impact,
    nodes: v.nodes.map((n) => n.target.join(' ')).slice(0, 5)})), passes: r.passes.length}),
  (e) => done({error: String(e)}));
"""


def run_axe(driver, source):
    if not driver.execute_script("return !!window.axe"):
        driver.execute_script(source)  # (DevTools' scripts are outside the page's policy)
    driver.set_script_timeout(120)
    return driver.execute_async_script(RUN)


def main():
    if not os.path.exists(AXE):
        print("SKIP: axe-core is not installed (scripts/deps.sh test: npm ci in tests/web/npm)")
        return 77
    with open(AXE, encoding="utf-8") as f:
        source = f.read()
    folder = scratch("tolu-web-axe-")
    server = Server()
    figures = []
    for width, height in ((1300, 1000), (360, 740)):
        driver = browser(size=(width, height))
        try:
            load(driver, server.url())
            where = "%dx%d" % (width, height)

            def checked(moment):
                r = run_axe(driver, source)
                figures.append("%s, %s: %d violations, %d rules passed" %
                               (where, moment, len(r.get("violations", [])), r.get("passes", 0)))
                check("%s, %s: axe finds no violation" % (where, moment),
                      "error" not in r and r["violations"] == [], r)

            checked("at the start")
            press(driver, "<F5>Checked by axe.<F4>axe<Enter> ")
            checked("after a save")
            press(driver, "<F10>")
            wait_for(driver, "return tolu.sheets === 1")
            checked("after a print")
            upload(driver, text_file(folder, "up.txt", "കേരളം\n"))
            wait_for(driver, "return document.getElementById('status').textContent.includes('Uploaded')")
            checked("after an upload")
            driver.find_element("css selector", "button[aria-label='Rename up.tlu, to open with F3']").click()
            accept_alerts(driver, "moved")
            wait_for(driver, "return document.getElementById('status').textContent.includes('moved.tlu')")
            checked("after a rename")
            driver.find_element("css selector", "button[aria-label='Delete moved.tlu from this browser']").click()
            accept_alerts(driver)
            wait_for(driver, "return !document.querySelector(\"button[aria-label='Delete moved.tlu from this "
                             "browser']\")")
            checked("after a delete")
        finally:
            driver.quit()
    out = os.path.join(FONTS, "web-figures")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "axe.txt"), "w") as f:
        f.write("\n".join(figures) + "\n")
    print("\n".join(figures))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
