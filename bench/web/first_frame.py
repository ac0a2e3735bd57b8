#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""How soon the browser page shows the editor, against a plain page.

    bench/web/first_frame.py [--rounds N] [--load N] PAGE_DIR[,PAGE_DIR...]

Serves each page folder (e.g. a build before and after a change) and a page
holding nothing but a <textarea> from one server on the loopback address
(scripts/serve.py's: compressed files where the folder has them),
and loads them in headless Chromium, each round in a fresh browser with a
fresh profile, the order of the pages turning from round to round so that
load on the machine falls on each alike. For each load, in milliseconds
after the navigation started:

- the textarea page: its first contentful paint;
- each editor page, first visit (nothing cached) and again (reloaded, from
  the browser's cache or the page's service worker): the editor's first
  frame put on the canvas (the first putImageData), and the first browser
  frame drawn after it (requestAnimationFrame), when it is on the screen.

Prints the median and the range of each, and each page's first frame over
the textarea's paint in the same rounds. The machine is kept busy meanwhile:
--load N processes (by default one for each processor) spin beside the
browser for the whole run (ended at the end, by their process ids);
--load 0 measures a quiet machine. Needs chromium, chromium-driver and python3-selenium
(Debian).
"""

import argparse
import atexit
import os
import shutil
import statistics
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

BASELINE = b"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>textarea</title></head>
<body><textarea rows="30" cols="80">A plain page.</textarea></body></html>
"""

# Put into every document before its own scripts: notes the first
# putImageData on a canvas and the browser frame after it.
WATCH = """
(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  window.__firstPut = null; window.__firstShown = null;
  CanvasRenderingContext2D.prototype.putImageData = function () {
    const r = put.apply(this, arguments);
    if (window.__firstPut === null) {
      window.__firstPut = performance.now();
      requestAnimationFrame(() => { window.__firstShown = performance.now(); });
    }
    return r;
  };
})();
"""


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import serve  # noqa: E402  (the page's server: scripts/serve.py)


def spin():
    while True:
        pass


def busy(n):
    """n processes that keep a processor each busy; ended at exit."""
    pids = []
    for _ in range(n):
        pid = os.fork()
        if pid == 0:
            try:
                spin()
            finally:
                os._exit(0)
        pids.append(pid)

    def end():
        for pid in pids:
            try:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
            except OSError:
                pass
    atexit.register(end)
    return pids


# The browsers' profiles and the served folder, removed at the end.
SCRATCH = tempfile.mkdtemp(prefix="tolu-bench-")
atexit.register(shutil.rmtree, SCRATCH, ignore_errors=True)


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or shutil.which("chromium-browser")
    for arg in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--window-size=1300,1000",
                "--user-data-dir=" + tempfile.mkdtemp(prefix="chromium-", dir=SCRATCH)]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
    return driver


def wait(driver, script, within=20.0):
    driver.set_script_timeout(within)
    return driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "const test = () => { const v = (" + script + ")(); if (v !== null) done(v);"
        " else setTimeout(test, 10); }; test();")


def editor_load(driver, url, reload):
    if reload:
        driver.refresh()
    else:
        driver.get(url)
    return wait(driver, "() => window.__firstShown === null ? null :"
                        " [window.__firstPut, window.__firstShown]")


def plain_load(driver, url):
    driver.get(url)
    return wait(driver, "() => { const p = performance.getEntriesByName('first-contentful-paint');"
                        " return p.length ? p[0].startTime : null; }")


def summary(values):
    return "%6.0f  (%.0f-%.0f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--load", type=int, default=os.cpu_count(),
                        help="processes that spin beside the browser (default: one a processor)")
    parser.add_argument("pages")
    args = parser.parse_args()
    pages = [os.path.abspath(p) for p in args.pages.split(",")]

    root = tempfile.mkdtemp(prefix="web-", dir=SCRATCH)
    for n, page in enumerate(pages):
        os.symlink(page, os.path.join(root, "p%d" % n))
    with open(os.path.join(root, "textarea.html"), "wb") as f:
        f.write(BASELINE)
    server = serve.server(root)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = "http://127.0.0.1:%d" % server.server_address[1]

    plain = []
    figures = {(n, what): [] for n in range(len(pages))
               for what in ("first", "first shown", "again", "again shown")}
    ratios = {n: [] for n in range(len(pages))}
    busy(args.load)
    print("%d processors, %d spinning beside the browser, load %s" % (
        os.cpu_count(), args.load, open("/proc/loadavg").read().split()[0]))
    for r in range(args.rounds):
        driver = browser()
        try:
            # the browser's own start is not measured: a page first
            driver.get("about:blank")
            order = ["plain"] + list(range(len(pages)))
            shift = r % len(order)
            order = order[shift:] + order[:shift]
            this_plain = None
            firsts = {}
            for item in order:
                if item == "plain":
                    this_plain = plain_load(driver, origin + "/textarea.html")
                    plain.append(this_plain)
                    continue
                url = origin + "/p%d/index.html" % item
                put, shown = editor_load(driver, url, False)
                figures[(item, "first")].append(put)
                figures[(item, "first shown")].append(shown)
                firsts[item] = put
                put, shown = editor_load(driver, url, True)
                figures[(item, "again")].append(put)
                figures[(item, "again shown")].append(shown)
            for n, put in firsts.items():
                ratios[n].append(put / this_plain)
        finally:
            driver.quit()
        sys.stdout.write(".")
        sys.stdout.flush()
    print()
    print("ms after the navigation started, median (range) of %d rounds" % args.rounds)
    print("%-44s %s" % ("textarea page, first contentful paint", summary(plain)))
    for n, page in enumerate(pages):
        print(page)
        for what in ("first", "first shown", "again", "again shown"):
            label = {"first": "first visit, first frame", "first shown": "first visit, on the screen",
                     "again": "reloaded, first frame", "again shown": "reloaded, on the screen"}[what]
            print("  %-42s %s" % (label, summary(figures[(n, what)])))
        print("  %-42s %.2f  (%.2f-%.2f)" % ("first frame / textarea paint", statistics.median(ratios[n]),
                                             min(ratios[n]), max(ratios[n])))
    server.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
