#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The browser page in a real browser: headless Chromium driven by WebDriver.

Keys go in as real key events; the canvas is read back and compared, pixel for
pixel, with tolu-script's screenshot of the same keys. Also: copy and paste
through the browser's clipboard, a refused paste, saving, a reload that keeps
the folder, opening the saved document again, printing (the printer file and
the sheet on the page against tolu-escp), and the page going on with its
server gone.

usage: browser_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import base64
import io
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import (Image, Server, browser, canvas, check, chord, clipboard_read,  # noqa: E402
                      clipboard_write, differences, finish, keys_of_document, load, page_file,
                      press, same_picture, scratch, script_run, script_shot, started, tool_output,
                      wait_for)

# Typed in both scripts, with Tab, Enter, Backspace, the arrows and typing
# inside the text.
TYPING = ("ahulxA kerala <F5>the letter, 2026!<Enter>qwerty<Tab>DWF vIXu<BS><BS>"
          "<Left><Left><Left>x<F5>M<Up>y<Right><Down>z")
SAVE = "<F4>bili<Enter> "
BILINGUAL = "കേരളം kerala, 2026!\nഅമ്മ\tക്ഷേത്രം <ലോകം>\n"
REFUSED = "ok 中"


def main():
    server = Server()
    origin = server.origin
    driver = browser()
    try:
        driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": origin, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})

        ok, seconds = load(driver, origin + "/index.html")
        check("the page shows its first frame", ok)
        first = driver.execute_script("return tolu.firstFrame")
        print("first frame %.0f ms after the navigation started (%.2f s for WebDriver's load)" %
              (first, seconds))
        same_picture("the first frame is tolu-script's start", canvas(driver), script_shot(""))
        drawn = driver.execute_script(
            "const f = tolu.startFrame(); if (!f) return null; const c = document.createElement('canvas');"
            "c.width = f.width; c.height = f.height; c.getContext('2d').putImageData(f, 0, 0);"
            "return c.toDataURL()")
        check("the page has a first frame of its own to draw before the editor has started", drawn is not None)
        if drawn:
            same_picture("... and it is the editor's first frame, pixel for pixel",
                         Image.open(io.BytesIO(base64.b64decode(drawn.split(",", 1)[1]))), script_shot(""))

        press(driver, TYPING)
        same_picture("bilingual typing looks as in tolu-script", canvas(driver),
                     script_shot(TYPING))

        saved_by_script = script_run(TYPING + SAVE)
        with open(os.path.join(saved_by_script, "bili.tlu"), "rb") as f:
            document = f.read()
        chord(driver, "c")
        check("Ctrl+C copies the document as tolu-text decode gives it",
              clipboard_read(driver) == tool_output("tolu-text", "decode", data=document).decode())

        press(driver, SAVE)
        check("the saved document holds tolu-script's bytes", page_file(driver, "bili.tlu") == document)
        same_picture("after the save the page is tolu-script's", canvas(driver),
                     script_shot(TYPING + SAVE))

        # Pasted into an empty document, the text goes in as its encoded bytes typed.
        press(driver, "<F8>")
        tlu = tool_output("tolu-text", "encode", data=BILINGUAL.encode())
        clipboard_write(driver, BILINGUAL)
        chord(driver, "v")
        pasted = "<F8>" + keys_of_document(tlu)
        same_picture("Ctrl+V types the clipboard's text as its keys would", canvas(driver),
                     script_shot(TYPING + SAVE + pasted))

        before = canvas(driver)
        tones = len(driver.execute_script("return tolu.tones"))
        clipboard_write(driver, REFUSED)
        chord(driver, "v")
        status = driver.execute_script("return document.getElementById('status').textContent")
        check("a refused paste says where, on the page", "line 1, column 4" in status, status)
        check("a refused paste beeps",
              [t["hz"] for t in driver.execute_script("return tolu.tones")[tones:]] == [1000])
        notice = canvas(driver)
        inside = notice.crop((200, 467, 545, 477)), before.crop((200, 467, 545, 477))
        check("a refused paste says why on the status bar", bool(differences(*inside)))
        outside = [notice.copy(), before.copy()]
        for picture in outside:
            picture.paste((0, 0, 0), (200, 467, 545, 477))
        check("a refused paste changes nothing else", not differences(*outside))
        press(driver, "<Right>")
        same_picture("the next key takes the notice away", canvas(driver),
                     script_shot(TYPING + SAVE + pasted + "<Right>"))

        # Printing: the printer file as tolu-script writes it, the sheet on the
        # page as tolu-escp draws it, and the beep.
        tones = len(driver.execute_script("return tolu.tones"))
        press(driver, "<F10>")
        check("F10 shows the printout", wait_for(driver, "return tolu.sheets === 1"))
        printed = script_run(TYPING + SAVE + pasted + "<Right><F10>")
        with open(os.path.join(printed, "tolu.prn"), "rb") as f:
            prn = f.read()
        check("the printer file holds tolu-script's bytes", page_file(driver, "tolu.prn") == prn)
        same_picture("after printing the page is tolu-script's", canvas(driver),
                     Image.open(os.path.join(printed, "shot.png")))
        sheet_png = os.path.join(printed, "sheet.png")
        tool_output("tolu-escp", "--png", sheet_png, "--dpi", "144", os.path.join(printed, "tolu.prn"))
        same_picture("the sheet on the page is tolu-escp's picture", canvas(driver, "sheet"),
                     Image.open(sheet_png))
        beeps = driver.execute_script("return tolu.tones")[tones:]
        check("printing ends with the one-second beep",
              len(beeps) == 1 and beeps[0]["hz"] == 1000 and 950 <= beeps[0]["to"] - beeps[0]["from"] <= 1300,
              str(beeps))
        pdf = driver.execute_async_script(
            "const done = arguments[0]; tolu.pdf().then(b => b.text()).then(t => done(t.slice(0, 8)))")
        check("the printout is also a PDF", pdf.startswith("%PDF-1."), pdf)

        # Leaving with unsaved text asks first (WebDriver's own navigation
        # passes over the question, so the page's handler is asked directly);
        # the folder is there after the reload.
        asks = driver.execute_script(
            "const e = new Event('beforeunload', {cancelable: true});"
            "window.dispatchEvent(e); return e.defaultPrevented")
        check("leaving with unsaved text asks first", asks)
        driver.refresh()
        check("the page starts again after a reload", started(driver))
        check("the folder is kept across a reload",
              page_file(driver, "bili.tlu") == document and page_file(driver, "tolu.prn") == prn)
        listed = driver.execute_script("return document.getElementById('doclist').textContent")
        check("the document list shows the saved document", "bili.tlu" in listed, listed)
        press(driver, "<F3>bili<Enter> ")
        same_picture("the saved document opens again", canvas(driver),
                     script_shot("<F3>bili<Enter> ", {"bili.tlu": document}))

        # Upload: a UTF-8 text goes in through the converter, a text it refuses
        # does not.
        folder = scratch("tolu-web-upload-")
        with open(os.path.join(folder, "notes.txt"), "w", encoding="utf-8") as f:
            f.write(BILINGUAL)
        with open(os.path.join(folder, "bad.txt"), "w", encoding="utf-8") as f:
            f.write(REFUSED)
        upload = driver.find_element("id", "upload")
        upload.send_keys(os.path.join(folder, "notes.txt"))
        check("an uploaded text is stored as tolu-text encode writes it",
              wait_for(driver, "return Module.FS.analyzePath('/documents/notes.tlu').exists") and
              page_file(driver, "notes.tlu") == tlu)
        upload.send_keys(os.path.join(folder, "bad.txt"))
        wait_for(driver, "return document.getElementById('status').textContent.includes('bad.txt')")
        status = driver.execute_script("return document.getElementById('status').textContent")
        check("an uploaded text the font cannot write is refused, saying where",
              "line 1, column 4" in status and page_file(driver, "bad.tlu") is None, status)

        # Once loaded, the page needs no server: everything came from it, and
        # it goes on printing without it.
        resources = driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")
        check("the page fetches nothing from elsewhere",
              all(r.startswith(origin + "/") for r in resources), str(resources))
        server.stop()
        press(driver, "<F10>")
        check("without its server the page still prints", wait_for(driver, "return tolu.sheets === 2"))
    finally:
        driver.quit()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
