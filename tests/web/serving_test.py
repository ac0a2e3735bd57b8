#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""How the browser page is served and what it may do: every file given
compressed to a browser that accepts it (the build's FILE.gz) and as it is
to one that does not; a first visit downloads each file once (the service
worker takes what the page fetched, asking the server only whether it
changed); the page's Content-Security-Policy is strict (nothing but its own
files, its one inline script by hash, WebAssembly) and in force, and the
page does all it does under it without a violation reported.

usage: serving_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import base64
import gzip
import hashlib
import os
import re
import sys
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import (PAGE, Server, accept_alerts, browser, check, finish, load, press, scratch,  # noqa: E402
                      text_file, upload, wait_for)



def page_files():
    """The page's files: those its worker keeps (the build lists them in sw.js: index.html, page.js and
    the modules it imports, ...), and sw.js."""
    with open(os.path.join(PAGE, "sw.js"), encoding="utf-8") as f:
        listed = re.search(r"const FILES = \[(.*)\];", f.read()).group(1)
    return re.findall(r'"([^"]+)"', listed) + ["sw.js"]


# Before the page's own scripts: every violation of its policy, noted.
WATCH = """
window.__violations = [];
document.addEventListener('securitypolicyviolation', (e) =>
  window.__violations.push(e.violatedDirective + ' ' + e.blockedURI + ' ' + (e.sample || '')));
"""


def fetch(url, encoding=None):
    request = urllib.request.Request(url, headers={"Accept-Encoding": encoding} if encoding else {})
    with urllib.request.urlopen(request, timeout=30) as r:
        return r.headers, r.read()


def compression(server):
    plain_total = packed_total = 0
    files = page_files()
    check("the page is index.html, page.js and its modules, the editor and the worker",
          {"index.html", "page.js", "folder.js", "tolu.js", "tolu.wasm", "sw.js"} <= set(files), files)
    for name in files:
        with open(os.path.join(PAGE, name), "rb") as f:
            plain = f.read()
        headers, body = fetch(server.url(name), "gzip, deflate, br")
        packed = headers.get("Content-Encoding") == "gzip" and gzip.decompress(body) == plain
        check("%s is given compressed to a browser that takes gzip, and is the file" % name, packed,
              dict(headers))
        headers, body = fetch(server.url(name))
        check("... and as it is to one that does not", body == plain and
              headers.get("Content-Encoding") is None and "Accept-Encoding" in headers.get("Vary", ""))
        plain_total += len(plain)
        packed_total += len(gzip.compress(plain, 9)) if packed else len(plain)
    headers, _ = fetch(server.url("tolu.wasm"), "gzip")
    check("the WebAssembly has its type", headers.get("Content-Type") == "application/wasm",
          headers.get("Content-Type"))
    check("compressed, the page is less than a third of its size (%d of %d bytes)" % (packed_total, plain_total),
          packed_total * 3 < plain_total)


def once(server):
    """A first visit: each file downloaded once, the worker's copy included."""
    del server.log[:]
    driver = browser()
    try:
        ok, _ = load(driver, server.url())
        check("the page starts", ok)
        kept = wait_for(driver, "return !!navigator.serviceWorker.controller", 30)
        check("the page comes under its worker", kept)
        full = {}
        for path, status, length in list(server.log):
            if status == 200:
                full.setdefault(path.lstrip("/"), []).append(length)
        twice = {name: n for name, n in full.items() if len(n) > 1}
        # and nothing the worker does not keep (a module it left out would not start offline)
        check("the first visit downloads each file once, the files the worker keeps", not twice and
              set(full) == set(page_files()), (twice, sorted(full)))
        sent = sum(sum(n) for n in full.values())
        check("... %d bytes in all, compressed" % sent, sent < 400 * 1024, sent)
    finally:
        driver.quit()


def policy():
    with open(os.path.join(PAGE, "index.html"), encoding="utf-8") as f:
        html = f.read()
    csp = re.search(r'http-equiv="Content-Security-Policy" content="([^"]*)"', html).group(1)
    directives = dict((d.split()[0], d.split()[1:]) for d in csp.split("; "))
    def digests(tag):
        return ["'sha256-%s'" % base64.b64encode(hashlib.sha256(body.encode()).digest()).decode()
                for body in re.findall(r"<%s>(.*?)</%s>" % (tag, tag), html, re.S)]
    check("the policy allows nothing by default, scripts and styles only of the page's own files and its "
          "inline ones by hash, and WebAssembly",
          directives.get("default-src") == ["'none'"] and len(digests("script")) == 2 and
          sorted(directives.get("script-src", [])) == sorted(["'self'", "'wasm-unsafe-eval'"] + digests("script")) and
          sorted(directives.get("style-src", [])) == sorted(["'self'"] + digests("style")) and
          "'unsafe-inline'" not in csp and "'unsafe-eval'" not in csp, csp)


def violations(server):
    downloads = scratch("tolu-web-downloads-")
    folder = scratch("tolu-web-uploads-")
    driver = browser()
    try:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
        driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        ok, _ = load(driver, server.url())
        check("the page starts under its policy", ok)
        press(driver, "<F5>Under the policy.<F4>csp<Enter> <F10>")
        wait_for(driver, "return tolu.sheets === 1")
        upload(driver, text_file(folder, "in.txt", "കേരളം\n"))
        wait_for(driver, "return document.getElementById('status').textContent.includes('Uploaded')")
        for button in ("png", "pdf", "prn", "exportall", "copy"):
            driver.execute_script("document.getElementById(arguments[0]).click()", button)
        driver.execute_script("document.querySelector('#doclist button').click()")
        accept_alerts(driver)
        press(driver, "<F1> ")
        check("it types, saves, prints, uploads and downloads with no violation of its policy",
              driver.execute_script("return window.__violations") == [],
              driver.execute_script("return window.__violations"))
        driver.execute_script("const s = document.createElement('script'); s.textContent = 'window.__ran = 1';"
                              "document.head.appendChild(s)")
        check("the policy is in force: an inline script of another's is refused, and reported",
              wait_for(driver, "return window.__violations.length > 0", 10) and
              driver.execute_script("return window.__ran") is None,
              driver.execute_script("return window.__violations"))
    finally:
        driver.quit()


def main():
    server = Server()
    compression(server)
    policy()
    once(server)
    violations(server)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
