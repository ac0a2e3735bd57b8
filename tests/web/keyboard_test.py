#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The browser page's keyboard and focus: keys go to the editor only while
its screen has the focus; Tab types a tab there, Shift+Tab leaves it; keys
on the page's buttons work the buttons and type nothing; the command buttons
send their key and give the focus back to the screen; every control can be
reached with the keyboard and has a name.

usage: keyboard_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import (ActionChains, Keys, Server, browser, canvas, check, chord,  # noqa: E402
                      clipboard_write, differences, finish, load, press, same_picture,
                      scratch, script_shot, send, settle, wait_for)


def focused(driver):
    """The focused element's id; the editor's typing element, over its screen,
    takes the focus for the screen."""
    got = driver.execute_script("const e = document.activeElement; return e ? e.id || e.tagName : null")
    return "screen" if got == "typing" else got


def focus(driver, element_id):
    driver.execute_script("document.getElementById(arguments[0]).focus()", element_id)


def nothing_typed(name, driver, before):
    """The editor got no key: its picture is as it was and nothing is queued."""
    time.sleep(0.3)
    settle(driver)
    why = differences(canvas(driver), before)
    check(name, not why, why)


def main():
    server = Server()
    downloads = scratch("tolu-web-downloads-")
    driver = browser()
    try:
        driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": server.origin, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        ok, _ = load(driver, server.url())
        check("the page starts", ok)
        check("the editor's screen has the focus at first", focused(driver) == "screen", focused(driver))

        press(driver, "ab<Tab>c")
        check("Tab types a tab and the focus stays", focused(driver) == "screen", focused(driver))
        same_picture("... as in tolu-script", canvas(driver), script_shot("ab<Tab>c"))
        typed = canvas(driver)

        ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        check("Shift+Tab leaves the screen, for the button past it", focused(driver) == "past", focused(driver))
        visible = driver.execute_script(
            "const r = document.activeElement.getBoundingClientRect();"
            "return r.width > 0 && r.left >= 0 && r.right <= innerWidth")
        check("... which is on view while it has the focus", visible)
        nothing_typed("Shift+Tab types nothing", driver, typed)
        send(driver, "xyz<Enter>")
        check("Enter on it goes past the editor, to the documents", focused(driver) == "files", focused(driver))
        nothing_typed("keys off the screen type nothing", driver, typed)
        for _ in range(20):  # past the buttons of the documents listed (the unsaved text's)
            send(driver, "<Tab>")
            if focused(driver) == "uploadbutton":
                break
        check("Tab goes on to the upload, a real button",
              focused(driver) == "uploadbutton" and
              driver.execute_script("return document.activeElement.tagName") == "BUTTON", focused(driver))

        # A button with the focus: Enter and Space work it and type nothing.
        focus(driver, "screen")
        press(driver, "<F10>")
        check("the page prints", wait_for(driver, "return tolu.sheets === 1"))
        printed = canvas(driver)
        focus(driver, "pdf")
        send(driver, "<Enter> ")
        check("Enter and Space on Download PDF download the PDF", downloaded(downloads, "tolu-printout.pdf"))
        nothing_typed("... and type nothing", driver, printed)
        focus(driver, "copy")
        clipboard_write(driver, "pasted")
        chord(driver, "v")
        nothing_typed("Ctrl+V on a button types nothing", driver, printed)

        # A command button worked from the keyboard sends its key, and the
        # focus goes back to the screen.
        driver.execute_script("document.querySelector('nav button[data-key=F8]').focus()")
        send(driver, "<Enter>")
        settle(driver)
        # (a shot after F10 keeps the next key from the print's check for Esc)
        same_picture("a command button sends its key", canvas(driver),
                     script_shot("ab<Tab>c<F10><shot /dev/null><F8>"))
        check("... and the focus goes back to the screen", focused(driver) == "screen", focused(driver))

        # Every control has a name, and can be reached with Tab.
        names = {"prev": "Previous sheet", "next": "Next sheet", "uploadbutton": "Upload .tlu, UTF-8 .txt or .zip…",
                 "size": "Size"}
        for element_id, name in names.items():
            got = driver.find_element("id", element_id).accessible_name
            check("%s is named %r" % (element_id, name), got.startswith(name), got)
        got = driver.find_element("id", "sheet").accessible_name
        check("the sheet is named", got == "The printout, sheet 1 of 1", got)
        got = driver.find_element("id", "screen").accessible_name
        check("the screen is named, with the key that leaves it", "Shift+Tab" in got, got)
        driver.execute_script("document.querySelector('nav button').focus()")
        reached = []
        for _ in range(40):
            reached.append(focused(driver))
            if focused(driver) == "screen":
                break
            ActionChains(driver).send_keys(Keys.TAB).perform()
        check("Tab goes from the command buttons through Copy, Paste and Size to the screen",
              reached[-1] == "screen" and {"copy", "paste", "size", "past"} <= set(reached), reached)
    finally:
        driver.quit()
    return finish()


def downloaded(folder, name, within=30):
    end = time.time() + within
    while time.time() < end:
        if os.path.exists(os.path.join(folder, name)):
            return True
        time.sleep(0.1)
    return False


if __name__ == "__main__":
    sys.exit(main())
