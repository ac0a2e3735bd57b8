#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Text from the browser's input method and from a phone's keyboard, in
headless Chromium emulating a phone (360 x 640, touch): a tap on the editor
focuses the element the keyboard types into; text inserted a character at a
time (as an Inscript keyboard commits it) and words composed and then
committed (DevTools' Input.imeSetComposition and Input.insertText) type the
document tolu-text encode --fold writes for that text, as the window does,
and the page tolu-script shows after those keys; what is being composed
types nothing and shows on the status bar; Backspace and Enter from the phone's keyboard are the
editor's; a word autocorrect puts in the place of one typed is typed anew;
real key events are typed once; what the font cannot write is
refused, saying why; a box and the exit question are answered from the
phone's keyboard; a line in both scripts is saved, opened and printed with
the command buttons; with the keyboard open (the window 300 px shorter) the
editor fits above it and the command buttons are on view.

usage: ime_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import differences as page_differences  # noqa: E402
from pagetest import (Server, browser, canvas, check, finish,  # noqa: E402
                      keys_of_document, load, page_file, press, script_shot, settle, status,
                      tool_output, tool_path, wait_for)

# The sentence of the window's test through ibus, and words of it composed.
SENTENCE = "കേരളം നല്ല നാട് അവൻ"
COMPOSED = ["മലയാളം", "നല്ല"]
PHONE = (360, 640)
NOTICE = (200, 467, 545, 477)  # the status bar's notice area
KEYBOARD = 300  # the height a phone's keyboard takes


def encoded(text):
    return tool_output("tolu-text", "encode", "--fold", "-", "-", data=text.encode())


def document(driver):
    """The editor's document as it stands."""
    return bytes(driver.execute_script(
        "const n = Module._tolu_text(), at = Module._tolu_result();"
        "return Array.from(Module.HEAPU8.slice(at, at + n))"))


def rect(driver, css):
    return driver.execute_script(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [r.left, r.top, r.right, r.bottom]", css)


def tap(driver, css):
    """A finger on the element's middle, and off again."""
    left, top, right, bottom = rect(driver, css)
    point = {"x": (left + right) / 2, "y": (top + bottom) / 2}
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
    time.sleep(0.2)
    settle(driver)


def insert(driver, text):
    """Text the keyboard commits (no key events)."""
    driver.execute_cdp_cmd("Input.insertText", {"text": text})
    settle(driver)


def compose(driver, text):
    driver.execute_cdp_cmd("Input.imeSetComposition",
                           {"text": text, "selectionStart": len(text), "selectionEnd": len(text)})
    time.sleep(0.05)
    settle(driver)


def soft_key(driver, key):
    """Enter or Backspace as a phone's keyboard sends it: a key event with no
    code of a key's place, whose default is the editing it does."""
    vk = {"Enter": 13, "Backspace": 8}[key]
    down = {"type": "keyDown", "key": key, "code": "", "windowsVirtualKeyCode": vk}
    if key == "Enter":
        down["text"] = "\r"
    driver.execute_cdp_cmd("Input.dispatchKeyEvent", down)
    driver.execute_cdp_cmd("Input.dispatchKeyEvent",
                           {"type": "keyUp", "key": key, "code": "", "windowsVirtualKeyCode": vk})
    time.sleep(0.05)
    settle(driver)


def autocorrect(driver, wrong, right):
    """The phone's keyboard puts a word in the place of one it typed, as
    autocorrect does (the browser changes the element's text, then says so)."""
    driver.execute_script(
        "const t = document.getElementById('typing'), at = t.value.lastIndexOf(arguments[0]);"
        "t.setRangeText(arguments[1], at, at + arguments[0].length, 'end');"
        "t.setSelectionRange(t.value.length, t.value.length);"
        "t.dispatchEvent(new InputEvent('input', {inputType: 'insertReplacementText',"
        " data: arguments[1], bubbles: true}))", wrong, right)
    time.sleep(0.05)
    settle(driver)


def notice_pixels(picture):
    picture = picture.convert("RGB")
    x0, y0, x1, y1 = NOTICE
    return sum(picture.getpixel((x, y)) == (255, 85, 85) for y in range(y0, y1) for x in range(x0, x1))


def differences(a, b, leave_out=None):
    """pagetest's, but for a rectangle left out."""
    if leave_out:
        a, b = a.convert("RGB"), b.convert("RGB")
        for picture in (a, b):
            picture.paste((0, 0, 0), leave_out)
    return page_differences(a, b)


def focused(driver):
    return driver.execute_script("const e = document.activeElement; return e ? e.id || e.tagName : null")


def shows(name, driver, keys, name_too=True):
    """The page is tolu-script's after these keys (with the help document in
    its folder: the page's is the installed one, whose name the status bar
    shows otherwise, unless name_too)."""
    with open(tool_path("HELP.TLU"), "rb") as f:
        got, want = canvas(driver), script_shot(keys, {"HELP.TLU": f.read()})
    if not name_too:
        for picture in (got, want):
            picture.paste((0, 0, 0), (0, 462, 200, 480))
    why = differences(got, want)
    if why and os.environ.get("TOLU_KEEP_TMP"):
        got.save("/tmp/tolu-ime-got.png")
        want.save("/tmp/tolu-ime-want.png")
    return check(name, not why, why)


def typed_as(name, driver, text):
    """The document, from an empty one, is what encode writes for text, and
    the page tolu-script's after the keys of those bytes."""
    want = encoded(text)
    got = document(driver)
    check(name + ": the bytes tolu-text encode --fold writes", got == want, "%r, not %r" % (got, want))
    shows(name + ": the page typing them shows", driver, keys_of_document(want))


def main():
    server = Server()
    driver = browser(size=PHONE)
    try:
        width, height = PHONE
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        check("the page starts", load(driver, server.url())[0])

        # ---- a tap, and text a character at a time -----------------------
        driver.execute_script("document.activeElement.blur()")
        tap(driver, "#screen")
        editable = driver.execute_script(
            "const e = document.activeElement;"
            "return e.tagName === 'TEXTAREA' && !e.readOnly && !e.disabled && e.inputMode !== 'none'")
        check("a tap on the editor focuses where the phone's keyboard types",
              focused(driver) == "typing" and editable, focused(driver))
        for c in SENTENCE:
            insert(driver, c)
        typed_as("inserted a character at a time", driver, SENTENCE)

        # ---- composed words ------------------------------------------------
        soft_key(driver, "Enter")
        text = SENTENCE + "\n"
        check("Enter from the phone's keyboard is the editor's", document(driver) == encoded(text))
        before = canvas(driver)
        for word in COMPOSED:
            for n in range(1, len(word) + 1):
                compose(driver, word[:n])
            why = differences(canvas(driver), before, leave_out=NOTICE)
            check("'%s' being composed types nothing" % word, not why, why)
            check("... and shows on the status bar", notice_pixels(canvas(driver)) > 20)
            insert(driver, word)  # commits it
            insert(driver, " ")
            text += word + " "
            before = canvas(driver)
        typed_as("composed, then committed", driver, text)

        # ---- Backspace ------------------------------------------------------
        soft_key(driver, "Backspace")
        soft_key(driver, "Backspace")
        left = driver.execute_script("return document.getElementById('typing').value.slice(1)")
        text = SENTENCE + "\n" + left
        typed_as("Backspace from the phone's keyboard, twice", driver, text)
        soft_key(driver, "Enter")
        soft_key(driver, "Backspace")  # nothing typed since: the line break goes
        typed_as("Backspace with nothing typed since the last key", driver, text)

        # ---- keys the page takes as keys ------------------------------------
        press(driver, "x<Enter>")
        check("key events are typed once", document(driver) == encoded(text) + b"x\r",
              document(driver))
        check("... and leave the typing element as it was",
              driver.execute_script("return document.getElementById('typing').value") == "\u00a0")

        # ---- refused ---------------------------------------------------------
        insert(driver, "中")
        check("what the font cannot write is not typed", document(driver) == encoded(text) + b"x\r")
        check("... and the page says why", "not typed: line 1, column 1: U+4E2D" in status(driver),
              status(driver))
        check("... with the beep", driver.execute_script("return tolu.tones.some(t => t.hz === 1000)"))

        # ---- boxes answered from the phone's keyboard ----------------------
        tap(driver, "nav button[data-key=F8]")
        tap(driver, "nav button[data-key=F3]")
        insert(driver, "help")
        soft_key(driver, "Enter")
        soft_key(driver, "Enter")  # "press any key to open"
        shows("the Open box and its any-key wait answered from the phone's keyboard", driver,
              "<F8><F3>help<Enter><Enter>", name_too=False)
        tap(driver, "nav button[data-key=Escape]")
        insert(driver, "ക")
        check("Malayalam for the exit question is refused, saying why",
              "not typed: the editor is waiting for an answer in a box" in status(driver), status(driver))
        insert(driver, "n")
        shows("the exit question answered N from it", driver, "<F8><F3>help<Enter><Enter><Esc>n",
              name_too=False)
        tap(driver, "nav button[data-key=F1]")
        insert(driver, "y")  # "press any key to return": a letter
        shows("the help's any-key wait left with a letter from it", driver,
              "<F8><F3>help<Enter><Enter><Esc>n<F1>y", name_too=False)
        check("the focus stays where the phone's keyboard types", focused(driver) == "typing",
              focused(driver))

        # ---- a line in both scripts, saved, opened, printed -----------------
        line = "കേരളം Kerala 2026"
        tap(driver, "nav button[data-key=F8]")
        for word in ("കേരളം", " ", "Kerla", " ", "2026"):
            insert(driver, word)
        autocorrect(driver, "Kerla", "Kerala")
        check("a word corrected by the keyboard (insertReplacementText) is typed anew",
              document(driver) == encoded(line), document(driver))
        tap(driver, "nav button[data-key=F4]")
        insert(driver, "phone")
        soft_key(driver, "Enter")
        soft_key(driver, "Enter")  # "press any key to return"
        check("a line in both scripts saved from the phone", page_file(driver, "phone.tlu") == encoded(line),
              page_file(driver, "phone.tlu"))
        tap(driver, "nav button[data-key=F8]")
        tap(driver, "nav button[data-key=F3]")
        insert(driver, "phone")
        soft_key(driver, "Enter")
        soft_key(driver, "Enter")  # "press any key to open"
        check("... opened again", document(driver) == encoded(line), document(driver))
        shows("... as it was typed", driver, keys_of_document(encoded(line)) + "<F4>phone<Enter><Enter>")
        tap(driver, "nav button[data-key=F10]")
        check("... and printed", wait_for(driver, "return tolu.sheets === 1"))

        # ---- the keyboard open -------------------------------------------------
        before = rect(driver, "#screen")
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height - KEYBOARD, "deviceScaleFactor": 2, "mobile": True})
        time.sleep(0.5)
        view = driver.execute_script("return visualViewport.height")
        screen = rect(driver, "#screen")
        check("with the keyboard open the editor fits above it",
              screen[3] <= view + 0.5 and screen[3] - screen[1] < before[3] - before[1],
              "%s in a view %s high (before %s)" % (screen, view, before))
        buttons = driver.execute_script(
            "return Array.from(document.querySelectorAll('nav button[data-key]')).map(b => {"
            "const r = b.getBoundingClientRect(); return [r.top, r.bottom]; })")
        check("... and the command buttons are on view",
              all(top >= 0 and bottom <= view + 0.5 for top, bottom in buttons), buttons)
        driver.execute_script("window.scrollTo(0, 200)")
        time.sleep(0.2)
        buttons = driver.execute_script(
            "return Array.from(document.querySelectorAll('nav button[data-key]')).map(b => {"
            "const r = b.getBoundingClientRect(); return [r.top, r.bottom]; })")
        check("... also with the page scrolled", all(top >= 0 and bottom <= view + 0.5
                                                     for top, bottom in buttons), buttons)
    finally:
        driver.quit()
        server.stop()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
