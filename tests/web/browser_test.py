#!/usr/bin/python3
"""The browser page in a real browser: headless Chromium driven by WebDriver.

Keys go in as real key events; the canvas is read back and compared, pixel for
pixel, with tolu-script's screenshot of the same keys. Also: copy and paste
through the browser's clipboard, a refused paste, saving, a reload that keeps
the folder, opening the saved document again, printing (the printer file and
the sheet on the page against tolu-escp), and the page going on with its
server gone.

usage: browser_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
FONT_DIR holds the built font files.
Exit status: 0 passed, 1 failed, 77 skipped (Chromium, its driver or
python3-selenium is not installed).
"""

import base64
import functools
import http.server
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

try:
    from PIL import Image
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
except ImportError as e:
    print("SKIP: %s (Debian: python3-selenium, python3-pil)" % e)
    sys.exit(77)

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
if not CHROMIUM or not os.path.exists(DRIVER):
    print("SKIP: chromium or chromedriver is not installed (Debian: chromium, chromium-driver)")
    sys.exit(77)

if len(sys.argv) != 6:
    sys.exit(__doc__)
PAGE, FONTS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
TOOLS = {name: os.path.abspath(path)
         for name, path in zip(("tolu-script", "tolu-text", "tolu-escp"), sys.argv[3:])}


def TOOL(name):
    return TOOLS.get(name) or os.path.join(FONTS, name)

# Typed in both scripts, with Tab, Enter, Backspace, the arrows and typing
# inside the text.
TYPING = ("ahulxA kerala <F5>the letter, 2026!<Enter>qwerty<Tab>DWF vIXu<BS><BS>"
          "<Left><Left><Left>x<F5>M<Up>y<Right><Down>z")
SAVE = "<F4>bili<Enter> "
BILINGUAL = "കേരളം kerala, 2026!\nഅമ്മ\tക്ഷേത്രം <ലോകം>\n"
REFUSED = "ok 中"

failures = []


def check(name, ok, detail=""):
    print(("PASS " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    if not ok:
        failures.append(name)


# ---- tolu-script and the tools ------------------------------------------------

def script_run(keys, files=None, final="shot.png"):
    """Runs tolu-script on keys in a fresh folder (the font files and `files`
    in it); returns the folder."""
    folder = tempfile.mkdtemp(prefix="tolu-web-test-")
    for font in ("qzxmal1.fnt", "qzxmal1.ref"):
        shutil.copy(TOOL(font), folder)
    for name, data in (files or {}).items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    run = subprocess.run([TOOL("tolu-script"), "--shot", final], input=keys.encode(),
                         cwd=folder, capture_output=True, timeout=60)
    if run.returncode != 3:
        raise RuntimeError("tolu-script ended with %d: %s" % (run.returncode, run.stderr))
    return folder


def script_shot(keys, files=None):
    folder = script_run(keys, files)
    return Image.open(os.path.join(folder, "shot.png")).convert("RGB")


def tool_output(name, *args, data=None):
    run = subprocess.run([TOOL(name)] + list(args), input=data, capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError("%s: %s" % (name, run.stderr))
    return run.stdout


def keys_of_document(tlu):
    """The key script that types a document's bytes."""
    named = {2: "<F5>", 9: "<Tab>", 13: "<Enter>", ord("<"): "<lt>"}
    return "".join(named.get(b, chr(b)) for b in tlu)


# ---- the page -------------------------------------------------------------------

class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve():
    handler = functools.partial(Quiet, directory=PAGE)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--window-size=1300,1000",
                "--user-data-dir=" + tempfile.mkdtemp(prefix="tolu-web-chromium-")]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service(DRIVER), options=options)


NAMED = {"Enter": Keys.ENTER, "Tab": Keys.TAB, "BS": Keys.BACKSPACE, "Esc": Keys.ESCAPE,
         "Left": Keys.ARROW_LEFT, "Right": Keys.ARROW_RIGHT, "Up": Keys.ARROW_UP,
         "Down": Keys.ARROW_DOWN, "lt": "<", "Space": " "}
NAMED.update({"F%d" % n: getattr(Keys, "F%d" % n) for n in range(1, 11)})


def press(driver, keys):
    """Types a key script as real key events."""
    actions = ActionChains(driver)
    i = 0
    while i < len(keys):
        if keys[i] == "<":
            end = keys.index(">", i)
            key = NAMED[keys[i + 1:end]]
            i = end + 1
        else:
            key = keys[i]
            i += 1
        actions.key_down(key).key_up(key)
    actions.perform()
    settle(driver)


def settle(driver, within=20):
    """Until the editor waits for a key with none queued (twice in a row)."""
    end = time.time() + within
    calm = 0
    while time.time() < end:
        calm = calm + 1 if driver.execute_script("return tolu.idle()") else 0
        if calm >= 2:
            return
        time.sleep(0.05)
    raise RuntimeError("the editor did not come back to wait for a key")


def canvas(driver, element="screen"):
    url = driver.execute_script("return document.getElementById(arguments[0]).toDataURL()", element)
    return Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1])))


def differences(a, b):
    if a.size != b.size:
        return "sizes %s and %s" % (a.size, b.size)
    a, b = a.convert("RGB"), b.convert("RGB")
    pa, pb = a.load(), b.load()
    diff = [(x, y) for y in range(a.size[1]) for x in range(a.size[0]) if pa[x, y] != pb[x, y]]
    return "%d pixels differ, first at %s" % (len(diff), diff[0]) if diff else ""


def same_picture(name, got, want):
    why = differences(got, want)
    check(name, not why, why)


def page_file(driver, name):
    data = driver.execute_script(
        "const p = '/documents/' + arguments[0];"
        "return Module.FS.analyzePath(p).exists ? Array.from(Module.FS.readFile(p)) : null", name)
    return None if data is None else bytes(data)


def clipboard_write(driver, text):
    return driver.execute_async_script(
        "const done = arguments[1];"
        "navigator.clipboard.writeText(arguments[0]).then(() => done('ok'), e => done(String(e)))",
        text)


def clipboard_read(driver):
    return driver.execute_async_script(
        "const done = arguments[0];"
        "navigator.clipboard.readText().then(done, e => done('error: ' + e))")


def chord(driver, letter):
    ActionChains(driver).key_down(Keys.CONTROL).key_down(letter).key_up(letter) \
        .key_up(Keys.CONTROL).perform()
    settle(driver)


def wait_for(driver, script, within=20):
    end = time.time() + within
    while time.time() < end:
        if driver.execute_script(script):
            return True
        time.sleep(0.05)
    return False


def load(driver, url):
    started = time.time()
    driver.get(url)
    ok = wait_for(driver, "return window.tolu && tolu.running && tolu.firstFrame !== null")
    settle(driver)
    return ok, time.time() - started


def main():
    server = serve()
    origin = "http://127.0.0.1:%d" % server.server_address[1]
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
        check("the page starts again after a reload",
              wait_for(driver, "return window.tolu && tolu.running && tolu.firstFrame !== null"))
        settle(driver)
        check("the folder is kept across a reload",
              page_file(driver, "bili.tlu") == document and page_file(driver, "tolu.prn") == prn)
        listed = driver.execute_script("return document.getElementById('doclist').textContent")
        check("the document list shows the saved document", "bili.tlu" in listed, listed)
        press(driver, "<F3>bili<Enter> ")
        same_picture("the saved document opens again", canvas(driver),
                     script_shot("<F3>bili<Enter> ", {"bili.tlu": document}))

        # Upload: a UTF-8 text goes in through the converter, a text it refuses
        # does not.
        folder = tempfile.mkdtemp(prefix="tolu-web-upload-")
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
        server.shutdown()
        server.server_close()
        press(driver, "<F10>")
        check("without its server the page still prints", wait_for(driver, "return tolu.sheets === 2"))
    finally:
        driver.quit()
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
