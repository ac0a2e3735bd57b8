#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Unsaved text in the browser page, as the window keeps it on a signal: a
real reload, a closed tab and a crashed one leave the text in the Documents
list as "<document name>.save" (".1", ".2" ... rather than over an older
one); nothing is kept when nothing is unsaved (nothing typed, a document
opened or saved as it is, closed, the editor left); a kept text is renamed
into a document and opens.

usage: unsaved_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import (Server, accept_alerts, browser, canvas, check, crash, finish, listed,  # noqa: E402
                      load, press, same_picture, scratch, script_file, script_shot, send, started,
                      status, stored, wait_for)


def saves(driver):
    """The kept texts in the storage: {name: bytes}."""
    return {n: b for n, b in stored(driver).items() if ".save" in n}


def reload(driver):
    driver.refresh()
    return started(driver)


def kept_soon(driver, name, within=30):
    return wait_for(driver, "return tolu.rescue === %r" % name, within) and \
        wait_for(driver, "return Module.FS.analyzePath('/documents/%s').exists" % name, within)


def main():
    server = Server()
    profile = scratch("tolu-web-chromium-")
    driver = browser(profile=profile)
    try:
        ok, _ = load(driver, server.url())
        check("the page starts", ok)
        check("a reload with nothing typed keeps nothing", reload(driver) and saves(driver) == {},
              saves(driver))

        # Typed, and the page reloaded before the typing's own rescue (put
        # off here for the test): the text is kept as the page goes.
        driver.execute_script("tolu.rescueDelay = 600000")
        press(driver, "abc")
        check("nothing is kept before the typing's rescue", saves(driver) == {}, saves(driver))
        check("the page starts again after a reload with unsaved text", reload(driver))
        abc = script_file("abc<F4>x<Enter> ", "x.tlu")
        check("a reload keeps the unsaved text as Noname.tlu.save",
              saves(driver) == {"Noname.tlu.save": abc}, saves(driver))
        check("... listed", "Noname.tlu.save" in listed(driver), listed(driver))
        check("... and offered", "Noname.tlu.save" in status(driver), status(driver))

        # Typing is kept every second or so; a crash of the browser loses
        # none of it, and the older text is not written over.
        press(driver, "def")
        check("typing is kept while it goes on", kept_soon(driver, "Noname.tlu.save.1"))
        check("the browser is killed", crash(driver) != [])
        driver = browser(profile=profile)
        ok, _ = load(driver, server.url())
        check("the page starts after the browser crashed", ok)
        check("the crashed browser's text is kept as Noname.tlu.save.1, the older one as it was",
              saves(driver) == {"Noname.tlu.save": abc,
                                "Noname.tlu.save.1": script_file("def<F4>x<Enter> ", "x.tlu")},
              saves(driver))

        # A document with a name, changed and the tab closed.
        press(driver, "ghi<F4>letter<Enter> x")
        closing = driver.current_window_handle
        driver.switch_to.new_window("tab")
        other = driver.current_window_handle
        driver.switch_to.window(closing)
        driver.close()
        driver.switch_to.window(other)
        ok, _ = load(driver, server.url())
        check("the page starts after a tab was closed", ok)
        letter = script_file("ghi<F4>letter<Enter> x<F2> ", "letter.tlu")
        check("a closed tab's text is kept under its document's name, letter.tlu.save",
              saves(driver).get("letter.tlu.save") == letter, saves(driver))
        before = saves(driver)

        # Nothing unsaved, nothing kept.
        cases = [
            ("a document opened as it is", "<F3>letter<Enter> ", None),
            ("a change saved", "<F3>letter<Enter> y", "<F2> "),
            ("a change closed", "z", "<F8>"),
            ("a new empty document", "<F8>", None),
        ]
        for what, keys, then in cases:
            press(driver, keys)
            if then:
                doc = "letter.tlu" if "letter" in keys else "Noname.tlu"
                check(what + ": kept while unsaved",
                      wait_for(driver, "return !!tolu.rescue && tolu.rescue.startsWith(%r)" % (doc + ".save")))
                press(driver, then)
                check(what + ": no longer kept", wait_for(driver, "return tolu.rescue === null"))
            check(what + ": a reload keeps nothing", reload(driver) and saves(driver) == before,
                  saves(driver))

        # The editor left on purpose (Esc, then a key but N): nothing kept.
        press(driver, "q")
        check("before leaving, kept", wait_for(driver, "return tolu.rescue !== null"))
        press(driver, "<Esc>")
        send(driver, "y")  # to the editor, which then waits for nothing
        check("the editor ends", wait_for(driver, "return tolu.ended"))
        check("leaving the editor keeps nothing",
              wait_for(driver, "return tolu.rescue === null") and saves(driver) == before, saves(driver))

        # A kept text renamed into a document opens with F3.
        driver.get(server.url())
        started(driver)
        driver.find_element("css selector",
                            "button[aria-label='Rename Noname.tlu.save, to open with F3']").click()
        accept_alerts(driver, "back")
        check("a kept text renamed is a document",
              wait_for(driver, "return Module.FS.analyzePath('/documents/back.tlu').exists") and
              stored(driver).get("back.tlu") == abc and "Noname.tlu.save" not in stored(driver),
              sorted(stored(driver)))
        driver.execute_script("document.getElementById('screen').focus()")
        press(driver, "<F3>back<Enter> ")
        same_picture("... and opens", canvas(driver), script_shot("<F3>back<Enter> ", {"back.tlu": abc}))
    finally:
        driver.quit()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
