#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The editor's folder shared by the page's tabs: real tabs of one headless
Chromium, each saving, uploading, printing and deleting, and what the others
and a new tab see; a save over a document that another tab changed keeps
both texts; the folder of pages before this one is taken over.

usage: tabs_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import (Server, accept_alerts, browser, check, finish, listed, load,  # noqa: E402
                      page_file, press, scratch, script_file, settle, status, stored, text_file,
                      tool_output, upload, wait_for)

BILINGUAL = "കേരളം kerala, 2026!\nഅമ്മ\tക്ഷേത്രം\n"


class Tab:
    """One tab of the browser with the page in it."""

    def __init__(self, driver, url, new=True):
        self.driver = driver
        if new:
            driver.switch_to.new_window("tab")
        self.handle = driver.current_window_handle
        ok, _ = load(driver, url)
        if not ok:
            raise RuntimeError("the page did not start in a new tab")

    def go(self):
        self.driver.switch_to.window(self.handle)
        self.driver.execute_script("document.getElementById('screen').focus()")
        return self.driver

    def press(self, keys):
        press(self.go(), keys)

    def lists(self, name, within=30):
        driver = self.go()
        return wait_for(driver, "return Array.from(document.querySelectorAll('#doclist td:first-child'))"
                                ".some(c => c.textContent === %r)" % name, within)

    def lists_not(self, name, within=30):
        driver = self.go()
        return wait_for(driver, "return !Array.from(document.querySelectorAll('#doclist td:first-child'))"
                                ".some(c => c.textContent === %r)" % name, within)


def delete(driver, name):
    driver.find_element("css selector", "button[aria-label='Delete %s from this browser']" % name).click()
    accept_alerts(driver)


def main():
    server = Server()
    driver = browser()
    try:
        a = Tab(driver, server.url(), new=False)
        b = Tab(driver, server.url())

        # Each tab saves a document of its own; the other one and a new tab
        # see both, and the storage holds both.
        a.press("one<F4>taba<Enter> ")
        b.press("two<F4>tabb<Enter> ")
        want_a = script_file("one<F4>taba<Enter> ", "taba.tlu")
        want_b = script_file("two<F4>tabb<Enter> ", "tabb.tlu")
        c = Tab(driver, server.url())
        names = listed(c.go())
        check("a third tab lists what both tabs saved", "taba.tlu" in names and "tabb.tlu" in names, names)
        check("a third tab has both documents in its folder",
              page_file(c.go(), "taba.tlu") == want_a and page_file(c.go(), "tabb.tlu") == want_b)
        kept = stored(c.go())
        check("the storage holds both documents, each as saved",
              kept.get("taba.tlu") == want_a and kept.get("tabb.tlu") == want_b, sorted(kept))
        check("the first tab's list follows the second's save", a.lists("tabb.tlu"))
        check("the first tab's folder gets the second's document",
              wait_for(a.go(), "return Module.FS.analyzePath('/documents/tabb.tlu').exists"))

        # An upload in one tab stays when the other tab saves later.
        folder = scratch("tolu-web-tabs-")
        upload(a.go(), text_file(folder, "up.txt", BILINGUAL))
        check("the upload is listed in its tab", a.lists("up.tlu"))
        check("the upload is listed in the other tab", b.lists("up.tlu"))
        b.press("<F8>three<F4>tabc<Enter> ")
        kept = stored(b.go())
        check("a later save in the other tab leaves the upload",
              kept.get("up.tlu") == tool_output("tolu-text", "encode", data=BILINGUAL.encode()) and
              "tabc.tlu" in kept and "taba.tlu" in kept, sorted(kept))

        # Both tabs have tabb open; the second saves a change, then the first:
        # the first's text is the document, the second's is kept beside it.
        a.press("<F3>tabb<Enter> ")
        b.press("<F3>tabb<Enter> X<F2> ")
        a.press("Y<F2> ")
        kept = stored(a.go())
        want_first = script_file("<F3>tabb<Enter> Y<F2> ", "tabb.tlu", {"tabb.tlu": want_b})
        want_second = script_file("<F3>tabb<Enter> X<F2> ", "tabb.tlu", {"tabb.tlu": want_b})
        check("a save over another tab's change writes this tab's text",
              kept.get("tabb.tlu") == want_first, kept.get("tabb.tlu"))
        check("... and keeps the other tab's text as tabb.tlu.save",
              kept.get("tabb.tlu.save") == want_second, sorted(kept))
        check("... and says so", "tabb.tlu.save" in status(a.go()), status(a.go()))
        check("the other tab lists the kept text", b.lists("tabb.tlu.save"))
        # Saved again with no change in between: nothing more is kept.
        a.press("Z<F2> ")
        kept = stored(a.go())
        check("a save over this tab's own last save keeps nothing more",
              "tabb.tlu.save.1" not in kept and kept.get("tabb.tlu") == script_file(
                  "<F3>tabb<Enter> YZ<F2> ", "tabb.tlu", {"tabb.tlu": want_b}), sorted(kept))

        # A delete in one tab takes the document out of the other's list and folder.
        delete(b.go(), "taba.tlu")
        check("a deleted document leaves the storage", "taba.tlu" not in stored(b.go()))
        check("... and the other tab's list", a.lists_not("taba.tlu"))
        check("... and the other tab's folder",
              wait_for(a.go(), "return !Module.FS.analyzePath('/documents/taba.tlu').exists"))

        # Both tabs print: the printer file holds both jobs, in order.
        a.press("<F10>")
        check("the first tab's printout is shown", wait_for(a.go(), "return tolu.sheets === 1"))
        b.press("<F10>")
        check("the second tab shows both sheets", wait_for(b.go(), "return tolu.sheets === 2"))
        # (each tab's keys so far, the document it opened as it was then)
        job_a = script_file("one<F4>taba<Enter> <F3>tabb<Enter> Y<F2> Z<F2> <F10>", "tolu.prn",
                            {"tabb.tlu": want_b})
        job_b = script_file("two<F4>tabb<Enter> <F8>three<F4>tabc<Enter> <F3>tabb<Enter> X<F2> <F10>",
                            "tolu.prn")
        prn = stored(b.go()).get("tolu.prn")
        check("the printer file holds the jobs of both tabs, in order", prn == job_a + job_b,
              "%s bytes, want %d + %d" % (None if prn is None else len(prn), len(job_a), len(job_b)))
        check("the first tab's printout follows", wait_for(a.go(), "return tolu.sheets === 2"))
        check("... and its printer file", page_file(a.go(), "tolu.prn") == job_a + job_b)
    finally:
        driver.quit()

    # A folder kept by pages before this one (one database for the folder)
    # is taken over at the first start, and then no longer there.
    driver = browser()
    try:
        driver.get(server.url("tolu.svg"))
        driver.set_script_timeout(20)
        made = driver.execute_async_script("""
            const done = arguments[0];
            const r = indexedDB.open('/documents', 21);
            r.onupgradeneeded = () => r.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
            r.onsuccess = () => {
              const tx = r.result.transaction(['FILE_DATA'], 'readwrite');
              const s = tx.objectStore('FILE_DATA');
              s.put({timestamp: new Date(), mode: 0o40777}, '/documents');
              s.put({timestamp: new Date(), mode: 0o100666, contents: new Uint8Array([104, 105])}, '/documents/old.tlu');
              s.put({timestamp: new Date(), mode: 0o100666, contents: new Uint8Array([1, 2, 3])}, '/documents/tolu.prn');
              tx.oncomplete = () => { r.result.close(); done('ok'); };
            };
            r.onerror = () => done(String(r.error));""")
        check("an old folder is made for the test", made == "ok", made)
        ok, _ = load(driver, server.url())
        check("the page starts with an old folder", ok)
        kept = stored(driver)
        check("the old folder's documents are taken over",
              kept.get("old.tlu") == b"hi" and kept.get("tolu.prn") == bytes([1, 2, 3]), kept)
        check("... listed", "old.tlu" in listed(driver), listed(driver))
        settle(driver)
        gone = driver.execute_async_script(
            "const done = arguments[0]; indexedDB.databases().then(d => done(d.map(x => x.name)))")
        check("... and the old folder is gone", "/documents" not in gone, gone)
    finally:
        driver.quit()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
