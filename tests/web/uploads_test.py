#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Uploads into the browser page: the names the editor's name box can give
(1 to 10 of its characters before .tlu or .txt) taken and listed, the other
names refused with the reason; texts and documents too long for a document
refused by their size without being read, the same way whatever the size,
and the uploads after them still working; a leading byte-order mark skipped.
The whole folder downloaded as one ZIP archive and uploaded again into
another browser, whole; an archive of another tool's (deflated, a text, a
name the editor cannot give) taken entry by entry as uploads are.

usage: uploads_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import io
import os
import re
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import (Server, accept_alerts, browser, canvas, check, finish, listed,  # noqa: E402
                      load, page_file, press, same_picture, scratch, script_shot, status, stored, text_file,
                      tool_output, upload, wait_for)

TEXT = "കേരളം kerala\n"


def sparse(folder, name, size):
    """A file of that size that takes no room on the disk."""
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.truncate(size)
    return path


def uploaded(driver, path):
    """Uploads one file; the status line once the page has answered."""
    driver.execute_script("document.getElementById('status').textContent = ''")
    upload(driver, path)
    wait_for(driver, "return document.getElementById('status').textContent !== ''")
    return status(driver)


def main():
    folder = scratch("tolu-web-uploads-")
    encoded = tool_output("tolu-text", "encode", data=TEXT.encode())
    server = Server()
    driver = browser()
    try:
        ok, _ = load(driver, server.url())
        check("the page starts", ok)
        driver.execute_script(
            "window.rejections = [];"
            "window.addEventListener('unhandledrejection', e => rejections.push(String(e.reason)))")

        # Names: taken as the name box would take them, or refused saying why.
        names = [
            (".hidden.txt", ".hidden.tlu"),
            ("my note.txt", "my note.tlu"),
            ("tab\there.txt", "tab\there.tlu"),
            ("ten-chars!.TXT", "ten-chars!.tlu"),
            ("x.txt", "x.tlu"),
            ("elevenchars.txt", None),
            ("കേരളം.txt", None),
            (".txt", None),
            ("notes.doc", None),
            ("notes.tlu.save", None),
        ]
        for name, becomes in names:
            said = uploaded(driver, text_file(folder, name, TEXT))
            if becomes:
                check("%r is taken as %r" % (name, becomes),
                      page_file(driver, becomes) == encoded and stored(driver).get(becomes) == encoded,
                      said)
                check("%r is listed" % becomes, becomes in listed(driver), listed(driver))
            else:
                check("%r is refused, saying why" % name,
                      name in said and ("names are 1 to 10" in said or "only .tlu" in said), said)
        kept = stored(driver)
        check("nothing else is stored", sorted(kept) == sorted(b for _, b in names if b), sorted(kept))
        driver.execute_script("document.getElementById('screen').focus()")
        press(driver, "<F3>my note<Enter> ")
        same_picture("a name with a space opens with F3", canvas(driver),
                     script_shot("<F3>my note<Enter> ", {"my note.tlu": encoded}))

        # A listed name that starts with a dot can be deleted like any other.
        driver.find_element("css selector",
                            "button[aria-label='Delete .hidden.tlu from this browser']").click()
        accept_alerts(driver)
        check(".hidden.tlu can be deleted",
              wait_for(driver, "return !Array.from(document.querySelectorAll('#doclist td'))"
                               ".some(c => c.textContent === '.hidden.tlu')") and
              ".hidden.tlu" not in stored(driver))

        # Too long to be a document: refused by the size, nothing read into
        # the program's memory, the same answer for 20 MB and 200 MB, and
        # uploads go on working.
        memory = driver.execute_script("return Module.HEAPU8.length")
        said = {}
        for name, size in [("big.txt", 20 << 20), ("huge.txt", 200 << 20), ("long.tlu", 10000)]:
            said[name] = uploaded(driver, sparse(folder, name, size))
            check("%s (%d bytes) is refused by its size" % (name, size),
                  name in said[name] and "more than fits in a document" in said[name] and
                  page_file(driver, name[:-4] + ".tlu") is None, said[name])
        same = {n: re.sub(r"[\d,]+ bytes is", "N bytes is", s.replace(n, "NAME")) for n, s in said.items()}
        check("20 MB and 200 MB get the same answer", same["big.txt"] == same["huge.txt"], same)
        check("nothing of them is read into the program's memory",
              driver.execute_script("return Module.HEAPU8.length") == memory)
        check("no promise is left rejected", driver.execute_script("return rejections") == [],
              driver.execute_script("return rejections"))
        said = uploaded(driver, text_file(folder, "after.txt", TEXT))
        check("an upload after them is taken", page_file(driver, "after.tlu") == encoded, said)

        # A text the converter refuses is named by line and column; a
        # document with bytes that are no text is refused; a leading
        # byte-order mark is no text of its own.
        said = uploaded(driver, text_file(folder, "bad.txt", "ok\nx 中"))
        check("a text the font cannot write is refused, saying where",
              "line 2, column 3" in said and page_file(driver, "bad.tlu") is None, said)
        said = uploaded(driver, text_file(folder, "lf.tlu", b"a\nb"))
        check("a document with a line feed is refused", "no text" in said and
              page_file(driver, "lf.tlu") is None, said)
        said = uploaded(driver, text_file(folder, "bom.txt", "\ufeff" + TEXT))
        check("a byte-order mark is skipped", page_file(driver, "bom.tlu") == encoded, said)
        document = tool_output("tolu-text", "encode", data=b"english only\n")
        said = uploaded(driver, text_file(folder, "doc.tlu", document))
        check("a document is taken as it is", page_file(driver, "doc.tlu") == document, said)
    finally:
        driver.quit()
    archive(folder, server)
    return finish()


def alert_open(driver):
    from selenium.common.exceptions import NoAlertPresentException
    try:
        driver.switch_to.alert
        return True
    except NoAlertPresentException:
        return False


def archive(folder, server):
    """Everything out at once, and back in another browser."""
    downloads = scratch("tolu-web-downloads-")
    driver = browser()
    try:
        driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        load(driver, server.url())
        press(driver, "<F5>one<F4>one<Enter> <F8><F5>two<F4>two<Enter> <F10>")
        wait_for(driver, "return tolu.sheets === 1")
        driver.execute_script("tolu.rescueDelay = 10")
        press(driver, " unsaved")
        wait_for(driver, "return tolu.rescue !== null")
        driver.execute_script("return tolu.rescued()")
        time.sleep(0.5)
        before = stored(driver)
        check("the folder holds documents, a kept unsaved text and the printer file",
              {"one.tlu", "two.tlu", "two.tlu.save", "tolu.prn"} <= set(before), sorted(before))
        driver.execute_script("document.getElementById('exportall').click()")
        path = os.path.join(downloads, "tolu-documents.zip")
        end = time.time() + 30
        while time.time() < end and not os.path.exists(path):
            time.sleep(0.1)
        time.sleep(0.5)
        with zipfile.ZipFile(path) as z:
            check("Download all gives one ZIP archive of the whole folder, any unzip reads it",
                  z.testzip() is None and {n: z.read(n) for n in z.namelist()} == before, z.namelist())
    finally:
        driver.quit()

    driver = browser()
    try:
        load(driver, server.url())
        said = uploaded(driver, path)
        check("another browser takes the archive back whole",
              wait_for(driver, "return !!tolu && Module.FS.analyzePath('/documents/tolu.prn').exists") and
              stored(driver) == before and driver.execute_script("return tolu.sheets") == 1, said)

        # Another tool's archive: deflated entries in a folder, a text, a
        # name the editor cannot give, a document already here.
        made = io.BytesIO()
        with zipfile.ZipFile(made, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("letters/note.txt", TEXT)
            z.writestr("letters/much too long a name.tlu", b"x")
            z.writestr("one.tlu", b"\x02other")
        driver.execute_script("document.getElementById('status').textContent = ''")
        upload(driver, text_file(folder, "other.zip", made.getvalue()))
        end = time.time() + 30
        while time.time() < end and not alert_open(driver):
            time.sleep(0.1)
        accept_alerts(driver)  # one.tlu is there: replaced
        wait_for(driver, "return document.getElementById('status').textContent !== ''")
        said = status(driver)
        now = stored(driver)
        check("a deflated archive's entries are taken as uploads are: the text converted, the name refused",
              now.get("note.tlu") == tool_output("tolu-text", "encode", data=TEXT.encode()) and
              "much too long a name" in said and not any(n.startswith("much") for n in now), said)
        check("... a document of the folder replaced when the user agrees",
              wait_for(driver, "return !!tolu.idle()") and stored(driver).get("one.tlu") == b"\x02other")
        said = uploaded(driver, text_file(folder, "broken.zip", b"PK\x03\x04 no archive"))
        check("a file that is no archive is refused, saying so", "not a ZIP archive" in said, said)
    finally:
        driver.quit()


if __name__ == "__main__":
    sys.exit(main())
