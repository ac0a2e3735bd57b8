#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The browser page for a screen reader, read from the browser's
accessibility tree (DevTools Accessibility.getFullAXTree): the page's
lines as Unicode text, the cursor's line and place, the status bar, a box's
title, question and the name typed into it, the notices of paste and print,
in live regions where they change; after typing, in a box and after a save.

usage: reader_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import (Server, browser, check, finish, load, press, settle, tool_output,  # noqa: E402
                      wait_for)


def tree(driver):
    """What the accessibility tree gives: each node's role, name, and the
    live setting of its region (its own or an ancestor's)."""
    nodes = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    by_id = {n["nodeId"]: n for n in nodes}
    parent = {c: n["nodeId"] for n in nodes for c in n.get("childIds", [])}

    def prop(n, name):
        for p in n.get("properties", []):
            if p["name"] == name:
                return p["value"].get("value")
        return None

    out = []
    for n in nodes:
        if n.get("ignored"):
            continue
        live, at = None, n["nodeId"]
        while at is not None and live is None:
            live = prop(by_id[at], "live")
            at = parent.get(at)
        out.append({"role": n.get("role", {}).get("value"), "name": n.get("name", {}).get("value", ""),
                    "live": live})
    return out


def said(driver, text, live=None, within=10):
    """A node whose name holds text (in a live region of that kind)."""
    end = time.time() + within
    while time.time() < end:
        for n in tree(driver):
            if text in (n["name"] or "") and (live is None or n["live"] == live):
                return n
        time.sleep(0.2)
    return None


def main():
    server = Server()
    driver = browser()
    try:
        ok, _ = load(driver, server.url())
        check("the page starts", ok)
        check("the status bar is read: the document's name and the script",
              said(driver, "Noname.tlu", "polite") is not None and said(driver, "മലയാളം", "polite") is not None)
        check("the menu bar is read", said(driver, "Open F3") is not None)

        # Both scripts: the line is the document as tolu-text decodes it.
        keys = "<F5>Hello from <F5>dkrxA<F5> and more"
        press(driver, keys + "<Left><Left><Left><Left>")
        document = driver.execute_script("Module._tolu_text(); return Array.from(Module.HEAPU8.slice("
                                         "Module._tolu_result(), Module._tolu_result() + Module._tolu_result_size()))")
        text = tool_output("tolu-text", "decode", data=bytes(document)).decode()
        line = said(driver, "Line 1 of the page, character %d: %s" % (len(text) - 3, text), "polite")
        check("after typing, the cursor's line is read as Unicode, with the cursor's place", line is not None,
              [n["name"] for n in tree(driver) if n["name"].startswith("Line")])
        check("... and the page's lines", said(driver, text) is not None)
        check("the canvas is described by the cursor's line",
              driver.execute_script("return document.getElementById('screen').getAttribute('aria-describedby')")
              == "reader-line")
        press(driver, "<Enter>second line<Up>")  # "more" goes to the second line
        first = text[:-4]
        check("a move to another line is read: Up to the end of the line above",
              said(driver, "Line 1 of the page, character %d: %s" % (len(first) + 1, first), "polite") is not None
              and said(driver, "second linemore") is not None)

        # A box: its title, its hints and the name as it is typed.
        press(driver, "<F4>lett")
        box = said(driver, "SAVE TO FILE", "assertive")
        check("a box's title and question are read at once (an assertive live region)",
              box is not None and "Enter file name" in box["name"], box)
        check("... with the name typed so far", said(driver, "Enter file name : lett", "assertive") is not None,
              box)
        check("while the box is up the page's lines are not read as on view",
              said(driver, "Line 1 of the page", within=1) is None)
        press(driver, "er<Enter>")
        check("after a save the box says so", said(driver, "SAVED.", "assertive") is not None)
        press(driver, " ")
        check("... and the status bar has the new name", said(driver, "letter.tlu", "polite") is not None)
        check("... and the box is gone", said(driver, "SAVE TO FILE", within=1) is None)
        press(driver, "!<F2>")
        check("F2 on a changed document: SAVED on the status bar is read",
              said(driver, "SAVED", "polite") is not None)
        press(driver, " ")

        # The notices of a paste and a print.
        driver.execute_script(
            "const d = new DataTransfer(); d.setData('text/plain', '\u201cquoted\u201d');"
            "document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: d, bubbles: true}))")
        settle(driver)
        check("a paste's notice on the status bar is read",
              said(driver, "PASTED: 2 CHARACTERS REPLACED", "polite") is not None)
        press(driver, "<F10>")
        wait_for(driver, "return tolu.sheets === 1")
        check("a print's notice is read", said(driver, "Printed:", "polite") is not None)
    finally:
        driver.quit()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
