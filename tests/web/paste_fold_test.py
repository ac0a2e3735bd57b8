#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A folding paste in a real browser: headless Chromium driven by WebDriver.

Typographic text (curly quotes, a dash, an ellipsis, a no-break space,
Malayalam digits) pasted into the page, as a paste event and through the
page's Paste button, is typed as `tolu-text encode --fold` writes it: the
canvas is tolu-script's screenshot of those keys but for the status bar's
notice, which says how many characters were replaced and goes with the next
key. A document typed with stray keys, copied and pasted back, shows the same
page. A paste with several problems names them all under the editor; one
holding a NUL is refused too.

usage: paste_fold_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import (Server, browser, canvas, check, finish, keys_of_document,  # noqa: E402
                      load, press, script_shot, settle, status, tool_path)

TYPOGRAPHIC = "“Quoted” — it’s…\u00a0൧൦ ദിവസം\n‘plain’ • ½\n"
# typed with stray keys: English in the Malayalam script, signs on their own
STRAY = "hello user<F5> error <F5>kd ker ^ket e<lt> [ll 2-l"
REFUSED = "中 ok\nab 😀 and ഌ"
NOTICE = (200, 467, 545, 477)  # the status bar's notice area
NOTICE_COLOUR = (255, 85, 85)

def tolu_text(*args, data):
    """tolu-text's output and what it said on standard error."""
    run = subprocess.run([tool_path("tolu-text")] + list(args), input=data, capture_output=True,
                         timeout=60)
    if run.returncode != 0:
        raise RuntimeError("tolu-text %s: %s" % (" ".join(args), run.stderr.decode()))
    return run.stdout, run.stderr.decode()


def synthetic_paste(driver, text):
    """A paste event as the browser gives one, with the text on its clipboard data."""
    driver.execute_script(
        "const data = new DataTransfer(); data.setData('text/plain', arguments[0]);"
        "document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data,"
        " bubbles: true, cancelable: true}));", text)
    time.sleep(0.1)
    settle(driver)


def button_paste(driver, text):
    """The page's Paste button, reading the browser's clipboard."""
    ok = driver.execute_async_script(
        "const done = arguments[1];"
        "navigator.clipboard.writeText(arguments[0]).then(() => done('ok'), e => done(String(e)))",
        text)
    if ok != "ok":
        raise RuntimeError("the clipboard took nothing: " + ok)
    driver.find_element("id", "paste").click()
    time.sleep(0.2)
    settle(driver)


def copied(driver):
    """What the page's copy puts on the clipboard."""
    driver.find_element("id", "copy").click()
    return driver.execute_async_script(
        "const done = arguments[0];"
        "setTimeout(() => navigator.clipboard.readText().then(done, e => done('error: ' + e)), 200)")


def differences(a, b, leave_out=None):
    """pagetest's differences, but for a rectangle left out."""
    a, b = a.convert("RGB"), b.convert("RGB")
    if a.size != b.size:
        return "sizes %s and %s" % (a.size, b.size)
    pa, pb = a.load(), b.load()
    diff = [(x, y) for y in range(a.size[1]) for x in range(a.size[0])
            if pa[x, y] != pb[x, y] and not (leave_out and leave_out[0] <= x < leave_out[2]
                                             and leave_out[1] <= y < leave_out[3])]
    return "%d pixels differ, first at %s" % (len(diff), diff[0]) if diff else ""


def notice_pixels(picture):
    picture = picture.convert("RGB")
    x0, y0, x1, y1 = NOTICE
    return sum(picture.getpixel((x, y)) == NOTICE_COLOUR for y in range(y0, y1) for x in range(x0, x1))


def folded_paste(driver, name, paste, before_keys):
    """Pastes TYPOGRAPHIC into an empty document; returns the keys typed so far."""
    tlu, said = tolu_text("encode", "--fold", data=TYPOGRAPHIC.encode())
    press(driver, "<F8>")
    paste(driver, TYPOGRAPHIC)
    keys = before_keys + "<F8>" + keys_of_document(tlu)
    got, want = canvas(driver), script_shot(keys)
    why = differences(got, want, leave_out=NOTICE)
    check(name + ": typed as tolu-text encode --fold writes it", not why, why)
    check(name + ": the status bar says how many were replaced", notice_pixels(got) >= 50,
          "%d pixels of the notice" % notice_pixels(got))
    check(name + ": tolu-text counts them too", "12 characters written in a plain form" in said, said)
    check(name + ": nothing refused", status(driver) == "", status(driver))
    press(driver, "<Right>")
    keys += "<Right>"
    why = differences(canvas(driver), script_shot(keys))
    check(name + ": the next key takes the notice away", not why, why)
    return keys


def main():
    server = Server()
    driver = browser()
    try:
        driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": server.origin,
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        check("the page starts", load(driver, server.url())[0])

        keys = folded_paste(driver, "a paste event", synthetic_paste, "")
        keys = folded_paste(driver, "the Paste button", button_paste, keys)

        # Typed with stray keys, copied, pasted into an empty document: the same page.
        press(driver, "<F8>" + STRAY)
        keys += "<F8>" + STRAY
        typed = canvas(driver)
        text = copied(driver)
        tlu, _ = tolu_text("encode", data=text.encode())
        check("the copy of stray keys is what tolu-text decode gives",
              text == tolu_text("decode", data=tlu)[0].decode(), text)
        press(driver, "<F4>stray<Enter> <F8>")
        said = status(driver)
        synthetic_paste(driver, text)
        check("pasting the copy back refuses nothing", status(driver) == said, status(driver))
        pasted = canvas(driver)
        why = differences(pasted, typed, leave_out=(0, 460, 640, 480))
        check("pasting the copy back shows the same page", not why, why)
        check("pasting the copy back replaces nothing", notice_pixels(pasted) == 0)

        # Every problem named under the editor; the first on the status bar.
        synthetic_paste(driver, REFUSED)
        said = status(driver)
        check("a refused paste names every problem under the editor",
              "line 1, column 1: U+4E2D" in said and "line 2, column 4: U+1F600" in said
              and "line 2, column 10: U+0D0C" in said, said)

        # A NUL ends nothing: the paste is refused, with the text after it.
        before = canvas(driver)
        synthetic_paste(driver, "ab\u0000cd")
        said = status(driver)
        check("a paste holding a NUL is refused, saying why", "line 1, column 3: U+0000" in said,
              said)
        check("a paste holding a NUL types nothing",
              not differences(canvas(driver), before, leave_out=(0, 460, 640, 480)))
    finally:
        driver.quit()
        server.stop()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
