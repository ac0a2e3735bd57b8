#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The browser page when its storage fails: a full quota (DevTools
Storage.overrideQuotaForOrigin, the rest filled with junk) and the site's
data cleared in the middle of a session (Storage.clearDataForOrigin). A save
the browser did not keep is not saved: the editor's box for a failed write,
the document unsaved, the text kept where it still can be, the page saying
what happened; the store opened again once the browser closed it; the list
showing what is stored. Also the question to keep the site's storage
(navigator.storage.persist) and its answer on the page.

usage: storage_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import os
import resource
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import (Server, browser, canvas, check, finish, keys_of_document,  # noqa: E402
                      listed, load, page_file, press, same_picture, scratch, settle, status, stored,
                      tool_output, tool_path, wait_for)
from PIL import Image  # noqa: E402

QUOTA = 400 * 1024

# Fills the origin's quota with junk in the cache storage (random bytes, in
# ever smaller pieces, until the browser takes no more: the rest of what the
# page's worker leaves); gives the bytes written, and stops at 4 MB (then the
# quota was not in force).
FILL = """
const done = arguments[0];
(async () => {
  const junk = await caches.open('junk');
  let written = 0, n = 0;
  for (let size = 64 << 10; size >= 64; size >>= 1) {
    while (written < 4 << 20) {
      try {
        await junk.put(new Request('/junk/' + n++), new Response(crypto.getRandomValues(new Uint8Array(size))));
      } catch (e) {
        break;
      }
      written += size;
    }
  }
  done(written);
})();
"""

EMPTY_JUNK = """
const done = arguments[0];
caches.delete('junk').then(() => done('ok'), (e) => done(String(e)));
"""

# Whether IndexedDB refuses a write of 20 kB now: 'refused', or 'taken'
# (this browser does not hold IndexedDB to the quota).
PROBE = """
const done = arguments[0];
const r = indexedDB.open('probe', 1);
r.onupgradeneeded = () => r.result.createObjectStore('p');
r.onerror = () => done('refused');
r.onsuccess = () => {
  const db = r.result, tx = db.transaction(['p'], 'readwrite');
  tx.objectStore('p').put(crypto.getRandomValues(new Uint8Array(20000)), 1);
  tx.oncomplete = () => { db.close(); indexedDB.deleteDatabase('probe'); done('taken'); };
  tx.onabort = () => { db.close(); indexedDB.deleteDatabase('probe');
    done(tx.error && tx.error.name === 'QuotaExceededError' ? 'refused' : 'error ' + tx.error); };
};
"""

# Where the browser does not hold IndexedDB to the quota (Chromium keeps
# the cache storage to it, but not always IndexedDB), the refusal it gives
# is made in the page: while localStorage has "test.full", every write to
# the documents' store ends as a full quota ends it, the transaction
# aborted with a QuotaExceededError.
FULL = """
(() => {
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (...args) {
    const r = put.apply(this, args);
    if (this.name === 'documents' && localStorage.getItem('test.full')) {
      const tx = this.transaction;
      Object.defineProperty(tx, 'error', {
        get: () => new DOMException('Quota exceeded.', 'QuotaExceededError') });
      tx.abort();
    }
    return r;
  };
})();
"""


def failed_write_shot(keys):
    """tolu-script's screen when the save of keys fails in the writing: the
    file-size limit lets the screenshot through but not the document."""
    folder = scratch("tolu-web-test-")
    for font in ("qzxmal1.fnt", "qzxmal1.ref"):
        with open(tool_path(font), "rb") as src, open(os.path.join(folder, font), "wb") as dst:
            dst.write(src.read())
    limit = 8000  # the screenshot takes less, the document more

    def small_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    run = subprocess.run([tool_path("tolu-script"), "--shot", "shot.png"], input=keys.encode(), cwd=folder,
                         capture_output=True, timeout=60, preexec_fn=small_files)
    if run.returncode != 3:
        raise RuntimeError("tolu-script ended with %d: %s" % (run.returncode, run.stderr))
    return Image.open(os.path.join(folder, "shot.png")).convert("RGB")


def unsaved(driver):
    return driver.execute_script("return Module._tolu_unsaved()") == 1


def left_texts(driver):
    """What tabs keep in localStorage: [{name, doc, text}]."""
    return driver.execute_script(
        "return Object.keys(localStorage).filter(k => k.startsWith('tolu.unsaved.'))"
        ".map(k => JSON.parse(localStorage.getItem(k)))")


def unstored_rows(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#doclist tr.unstored')).map(r => r.cells[0].firstChild"
        ".textContent)")


def paste(driver, text):
    """Types text as a paste (the editor takes it as the keys that type it)."""
    driver.execute_script(
        "const d = new DataTransfer(); d.setData('text/plain', arguments[0]);"
        "document.getElementById('screen').focus();"
        "document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: d, bubbles: true}))", text)
    settle(driver)


def quota(driver, server):
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FULL})
    load(driver, server.url())
    driver.execute_cdp_cmd("Storage.overrideQuotaForOrigin", {"origin": server.origin, "quotaSize": QUOTA})
    driver.set_script_timeout(120)
    written = driver.execute_async_script(FILL)
    usage = driver.execute_cdp_cmd("Storage.getUsageAndQuota", {"origin": server.origin})
    check("the quota is filled with junk", written < QUOTA and usage["usage"] > 0.9 * QUOTA, (written, usage))
    if driver.execute_async_script(PROBE) != "refused":
        print("NOTE: this Chromium does not hold IndexedDB to the quota: its refusal is made in the page")
        driver.execute_script("localStorage.setItem('test.full', '1')")

    # A long text, typed as a paste, saved with F4 as big.
    text = ("The storage is full. " * 500)[:9000]
    tlu = tool_output("tolu-text", "encode", data=text.encode())
    paste(driver, text)
    press(driver, "<F4>big<Enter>")
    same_picture("a save the browser's storage refused shows the editor's box for a failed write",
                 canvas(driver), failed_write_shot(keys_of_document(tlu) + "<F4>big<Enter>"))
    check("the page says plainly that it was not saved, and why",
          wait_for(driver, "return !document.getElementById('notsaved').hidden") and
          "Not saved: the browser's storage for this site is full" in driver.execute_script(
              "return document.getElementById('notsaved').textContent"), status(driver))
    press(driver, " ")  # the box goes
    check("... and the document stays unsaved (leaving asks)", unsaved(driver))
    check("... big.tlu is neither listed nor stored, nor in the tab's folder",
          "big.tlu" not in listed(driver) and "big.tlu" not in stored(driver) and
          page_file(driver, "big.tlu") is None, listed(driver))
    check("the unsaved text that the storage does not take is kept in localStorage",
          wait_for(driver, "return Object.keys(localStorage).some(k => k.startsWith('tolu.unsaved.'))", 30) and
          any(t["text"].encode("latin-1") == tlu and t["doc"] == "Noname.tlu" for t in left_texts(driver)),
          left_texts(driver))
    check("... and the page says where it is",
          wait_for(driver, "return document.getElementById('status').textContent"
                           ".includes('kept in the browser\\'s localStorage')", 30), status(driver))

    # The tab closes while the storage is full: the next start lists the text,
    # not stored, and keeps it in localStorage.
    driver.get("about:blank")
    load(driver, server.url())
    rows = unstored_rows(driver)
    check("after the tab went away the text is listed, not stored",
          rows == ["Noname.tlu.save"] and page_file(driver, "Noname.tlu.save") == tlu, rows)
    check("... and still kept in localStorage",
          any(t["text"].encode("latin-1") == tlu for t in left_texts(driver)), left_texts(driver))
    check("... and the page says so", "could not be put in the browser's storage" in status(driver),
          status(driver))

    # Room again: the same save works, and everything is stored.
    check("the junk goes", driver.execute_async_script(EMPTY_JUNK) == "ok")
    driver.execute_script("localStorage.removeItem('test.full')")
    driver.execute_script("document.querySelector('#doclist tr.unstored button[aria-label^=\"Store\"]').click()")
    check("a text that is not stored can be stored again",
          wait_for(driver, "return !document.querySelector('#doclist tr.unstored')") and
          stored(driver).get("Noname.tlu.save") == tlu, listed(driver))
    paste(driver, text)
    press(driver, "<F4>big<Enter> ")
    check("with room again the save works", stored(driver).get("big.tlu") == tlu and not unsaved(driver) and
          driver.execute_script("return document.getElementById('notsaved').hidden"))


def cleared(driver, server):
    load(driver, server.url())
    press(driver, "<F5>first<F4>kept<Enter> ")
    first = stored(driver).get("kept.tlu")
    check("a document is saved", first is not None and listed(driver) == ["kept.tlu"], listed(driver))
    driver.execute_cdp_cmd("Storage.clearDataForOrigin", {"origin": server.origin, "storageTypes": "all"})
    check("when the site's data is cleared the list shows it: the document only in this tab",
          wait_for(driver, "return document.querySelectorAll('#doclist tr.unstored').length === 1", 30) and
          unstored_rows(driver) == ["kept.tlu"], listed(driver))
    check("... and the page says what happened", "closed this site's storage" in status(driver), status(driver))
    press(driver, " and later<F2> ")
    after = stored(driver) or {}
    check("the next save works: the store is opened again",
          after.get("kept.tlu") is not None and after["kept.tlu"] != first and not unsaved(driver) and
          unstored_rows(driver) == [], (after, unstored_rows(driver)))
    load(driver, server.url())
    check("... and after a reload the text typed since is there",
          page_file(driver, "kept.tlu") == after.get("kept.tlu"))


def persisted(server):
    """The page asks to keep the storage once it holds a document, and shows
    the answer: without the permission, and with it granted."""
    for grant in (False, True):
        driver = browser()
        try:
            if grant:
                driver.execute_cdp_cmd("Browser.grantPermissions", {
                    "origin": server.origin, "permissions": ["durableStorage"]})
            load(driver, server.url())
            press(driver, "x<F4>p<Enter> ")
            wait_for(driver, "return !!document.getElementById('kept').dataset.kept", 30)
            driver.set_script_timeout(20)
            answer = driver.execute_async_script(
                "navigator.storage.persisted().then(arguments[0])")
            line = driver.execute_script("return document.getElementById('kept').textContent")
            shown = driver.execute_script("return document.getElementById('kept').dataset.kept")
            check("the page shows the browser's answer to keeping its storage (%s)" %
                  ("granted" if grant else "not granted"),
                  answer == grant and shown == ("yes" if grant else "no") and
                  ("keeps this site's storage" in line) == grant, (answer, line))
        finally:
            driver.quit()


def main():
    server = Server()
    driver = browser()
    try:
        quota(driver, server)
    finally:
        driver.quit()
    driver = browser()
    try:
        cleared(driver, server)
    finally:
        driver.quit()
    persisted(server)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
