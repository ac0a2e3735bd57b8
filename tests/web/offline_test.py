#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The browser page offline and installable: after one visit it starts,
types, saves and starts again with its server stopped; the manifest makes it
installable; a newer build served replaces the kept one, and a mix of two
builds is never taken.

usage: offline_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import hashlib
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import (PAGE, Server, browser, canvas, check, finish, load, page_copy,  # noqa: E402
                      page_file, press, same_picture, script_file, script_shot, stored, wait_for)


def worker_files(folder):
    with open(os.path.join(folder, "sw.js")) as f:
        text = f.read()
    version = re.search(r'const VERSION = "([0-9a-f]*)";', text).group(1)
    files = re.findall(r'"([^"]+)"', re.search(r"const FILES = \[(.*)\];", text).group(1))
    return version, files


def version_of(folder, files):
    """The version of the files as the build writes it and the worker checks it."""
    lines = ""
    for name in files:
        with open(os.path.join(folder, name), "rb") as f:
            lines += hashlib.sha256(f.read()).hexdigest() + "  " + name + "\n"
    return hashlib.sha256(lines.encode()).hexdigest()


def set_version(folder, version):
    path = os.path.join(folder, "sw.js")
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(re.sub(r'const VERSION = "[0-9a-f]*";', 'const VERSION = "%s";' % version, text))


def caches(driver):
    driver.set_script_timeout(20)
    return sorted(driver.execute_async_script("const done = arguments[0]; caches.keys().then(done)"))


def controlled(driver):
    """The page runs under its worker, whose cache is complete."""
    return wait_for(driver, "return !!navigator.serviceWorker.controller", 30)


def update(driver):
    """Asks the browser to look for a newer worker; how its install ended:
    'activated', 'redundant' (refused) or 'none' (no newer one)."""
    driver.set_script_timeout(60)
    return driver.execute_async_script("""
        const done = arguments[0];
        navigator.serviceWorker.getRegistration().then(reg => reg.update().then(() => {
          const w = reg.installing || reg.waiting;
          if (!w) { done('none'); return; }
          const seen = () => { if (w.state === 'activated' || w.state === 'redundant') done(w.state); };
          w.addEventListener('statechange', seen);
          seen();
        })).catch(e => done('error: ' + e));""")


def main():
    folder = page_copy()
    version, files = worker_files(folder)
    check("the worker's version is the hash of the build's files", version == version_of(PAGE, files),
          version)
    check("the worker keeps every file of the page",
          set(files) >= {"index.html", "page.js", "tolu.svg", "tolu.js", "tolu.wasm",
                         "tolu.webmanifest"}, files)

    server = Server(folder)
    driver = browser()
    try:
        ok, _ = load(driver, server.url())
        check("the page starts", ok)
        check("the page comes under its worker", controlled(driver))
        check("the build's files are kept", caches(driver) == ["tolu-" + version], caches(driver))
        errors = driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}).get("installabilityErrors")
        check("the page can be installed", errors == [], errors)
        manifest = driver.execute_cdp_cmd("Page.getAppManifest", {})
        check("the manifest is read without errors", manifest.get("errors") == [] and
              manifest.get("url", "").endswith("/tolu.webmanifest"), manifest)

        # The server gone: reload, type, save, reload again.
        server.stop()
        ok, _ = load(driver, server.url())
        check("without the server the page starts", ok)
        press(driver, "offline<F4>off<Enter> ")
        same_picture("without the server the editor types and saves", canvas(driver),
                     script_shot("offline<F4>off<Enter> "))
        saved = script_file("offline<F4>off<Enter> ", "off.tlu")
        check("the document is stored", stored(driver).get("off.tlu") == saved)
        driver.get(server.url(""))  # the page's folder as an address, also kept
        ok = wait_for(driver, "return !!window.tolu && tolu.running && tolu.folderReady")
        check("without the server the page starts again, at its folder's address", ok)
        check("... with the document saved offline", page_file(driver, "off.tlu") == saved)
        resources = driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        check("the page fetches nothing from elsewhere",
              all(r.startswith(server.origin + "/") for r in resources), resources)

        # A newer build: first a mix (its worker, the older index.html), which
        # is refused, then the whole of it, which replaces the older one.
        server.start()
        with open(os.path.join(folder, "index.html")) as f:
            older = f.read()
        newer = older.replace("</body>", "<!-- a newer build -->\n</body>")
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(newer)
        newer_version = version_of(folder, files)
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(older)
        set_version(folder, newer_version)
        driver.execute_script("document.getElementById('status').textContent = ''")
        check("a worker whose files are not what the server gives is refused",
              update(driver) == "redundant")
        check("... and the page says so", wait_for(
            driver, "return document.getElementById('status').textContent.includes('not whole')", 30),
            driver.execute_script("return document.getElementById('status').textContent"))
        check("... and the older build stays kept", caches(driver) == ["tolu-" + version], caches(driver))
        ok, _ = load(driver, server.url())
        check("... and runs", ok and "a newer build" not in driver.page_source)

        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(newer)
        check("a newer build is installed", update(driver) == "activated")
        check("... in place of the older one", caches(driver) == ["tolu-" + newer_version],
              caches(driver))
        server.stop()
        ok, _ = load(driver, server.url())
        check("... and runs without the server", ok and "a newer build" in driver.page_source)
        check("... with the folder as it was", page_file(driver, "off.tlu") == saved)
    finally:
        driver.quit()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
