#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Printing from the browser page on the computer's printer: headless
Chromium driven by WebDriver.

F10 prints into tolu.prn as always. With "F10 opens the print dialog"
checked (kept for the next visit), each page printed also goes to the
browser's print dialog: a frame holding the page as a PDF that reads upright
(a quarter turn, as tolu-escp --upright makes it), one page for one F10, the
same picture as tolu-escp's sheet of it; Print... sends every sheet. Unchecked, F10
opens no dialog.

usage: print_dialog_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import (Image, Server, browser, check, finish, load, page_file, press,  # noqa: E402
                      started, tool_output, wait_for)


def frame_pdf(driver):
    """The bytes of the PDF in the print frame (the page's policy lets it
    fetch nothing but its own files, so the blob is read directly)."""
    data = driver.execute_async_script(
        "const done = arguments[0]; const b = tolu.offeredPdf;"
        "if (!document.getElementById('printframe') || !b) { done(null); return; }"
        "b.arrayBuffer().then(a => done(Array.from(new Uint8Array(a))), () => done(null))")
    return bytes(data) if data is not None else b""


def pages(pdf):
    return pdf.count(b"/Type /Page ") + pdf.count(b"/Type /Page\n")


def upright_picture(pdf):
    """The PDF's first page drawn at 144 dpi, as a viewer shows it."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "page.pdf")
        with open(path, "wb") as f:
            f.write(pdf)
        subprocess.run(["pdftoppm", "-r", "144", "-gray", "-png", "-singlefile", path,
                        os.path.join(folder, "page")], check=True, timeout=60)
        return Image.open(os.path.join(folder, "page.png")).convert("L")


def main():
    server = Server()
    driver = browser()
    try:
        check("the page starts", load(driver, server.url())[0])

        press(driver, "<F5>Printed through the browser.<F10>")
        check("F10 prints into tolu.prn", wait_for(driver, "return tolu.sheets === 1"))
        check("unchecked, F10 opens no print dialog",
              driver.execute_script("return tolu.dialogs") == 0 and not frame_pdf(driver))

        driver.find_element("id", "dialog").click()
        driver.find_element("id", "typing").click()  # the keys to the editor again
        press(driver, "<Enter>Second page<F10>")
        check("checked, F10 opens the print dialog",
              wait_for(driver, "return tolu.dialogs === 1 && tolu.sheets === 2"))
        pdf = frame_pdf(driver)
        check("the dialog has the page as a PDF", pdf.startswith(b"%PDF-1."), pdf[:16])
        check("one page, the one just printed", pages(pdf) == 1, str(pages(pdf)))
        check("turned upright", b"/Rotate 270" in pdf)
        # tolu-escp's picture of that page printed alone, turned: the dialog's
        # page shows the same dots (the page is the job alone, as a print
        # queue gets it, on a freshly started printer)
        with tempfile.TemporaryDirectory() as folder:
            job = os.path.join(folder, "job.prn")
            with open(job, "wb") as f:
                f.write(page_file(driver, "tolu.prn")[65184:])
            tool_output("tolu-escp", "--png", os.path.join(folder, "job.png"), "--dpi", "144", job)
            sheet = Image.open(os.path.join(folder, "job.png")).convert("L")
        shown = [v < 128 for v in upright_picture(pdf).getdata()]
        turned = [v < 128 for v in sheet.rotate(90, expand=True).getdata()]
        differ = sum(a != b for a, b in zip(shown, turned))
        check("the dialog's page is tolu-escp's sheet of it, upright",
              len(shown) == len(turned) and differ == 0 and sum(turned) > 1000,
              "%d of %d pixels differ" % (differ, len(shown)))

        driver.find_element("id", "printall").click()
        check("Print... sends every sheet",
              wait_for(driver, "return tolu.dialogs === 2") and pages(frame_pdf(driver)) == 2)

        driver.refresh()
        check("the page starts again", started(driver))
        check("the choice is kept", driver.find_element("id", "dialog").is_selected())
        check("the pages printed before are not offered again",
              driver.execute_script("return tolu.dialogs") == 0)
        check("tolu.prn holds both pages", len(page_file(driver, "tolu.prn")) == 2 * 65184)
    finally:
        driver.quit()
        server.stop()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
