#!/usr/bin/python3
"""A folding paste in a real browser: headless Chromium driven by WebDriver.

Typographic text (curly quotes, a dash, an ellipsis, a no-break space,
Malayalam digits) pasted into the page, as a paste event and through the
page's Paste button, is typed as `tolu-text encode --fold` writes it: the
canvas is tolu-script's screenshot of those keys but for the status bar's
notice, which says how many characters were replaced and goes with the next
key. A document typed with stray keys, copied and pasted back, shows the same
page. A paste with several problems names them all under the editor.

usage: paste_fold_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT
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

if len(sys.argv) != 5:
    sys.exit(__doc__)
PAGE, FONTS, TOLU_SCRIPT, TOLU_TEXT = (os.path.abspath(a) for a in sys.argv[1:5])

TYPOGRAPHIC = "“Quoted” — it’s…\u00a0൧൦ ദിവസം\n‘plain’ • ½\n"
# typed with stray keys: English in the Malayalam script, signs on their own
STRAY = "hello user<F5> error <F5>kd ker ^ket e<lt> [ll 2-l"
REFUSED = "中 ok\nab 😀 and ഌ"
NOTICE = (200, 467, 545, 477)  # the status bar's notice area
NOTICE_COLOUR = (255, 85, 85)

failures = []
passed = []


def check(name, ok, detail=""):
    print(("PASS " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    (passed if ok else failures).append(name)


# ---- tolu-script and tolu-text --------------------------------------------------

def script_shot(keys):
    """tolu-script's screen after the keys, in a fresh folder with the fonts."""
    folder = tempfile.mkdtemp(prefix="tolu-fold-test-")
    try:
        for font in ("qzxmal1.fnt", "qzxmal1.ref"):
            shutil.copy(os.path.join(FONTS, font), folder)
        run = subprocess.run([TOLU_SCRIPT, "--shot", "shot.png"], input=keys.encode(),
                             cwd=folder, capture_output=True, timeout=60)
        if run.returncode != 3:
            raise RuntimeError("tolu-script ended with %d: %s" % (run.returncode, run.stderr))
        with Image.open(os.path.join(folder, "shot.png")) as shot:
            return shot.convert("RGB")
    finally:
        shutil.rmtree(folder)


def tolu_text(*args, data):
    run = subprocess.run([TOLU_TEXT] + list(args), input=data, capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError("tolu-text %s: %s" % (" ".join(args), run.stderr.decode()))
    return run.stdout, run.stderr.decode()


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
                "--user-data-dir=" + tempfile.mkdtemp(prefix="tolu-fold-chromium-")]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service(DRIVER), options=options)


NAMED = {"Enter": Keys.ENTER, "Tab": Keys.TAB, "BS": Keys.BACKSPACE, "Esc": Keys.ESCAPE,
         "Left": Keys.ARROW_LEFT, "Right": Keys.ARROW_RIGHT, "lt": "<", "Space": " "}
NAMED.update({"F%d" % n: getattr(Keys, "F%d" % n) for n in range(1, 11)})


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


def canvas(driver):
    url = driver.execute_script("return document.getElementById('screen').toDataURL()")
    return Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1]))).convert("RGB")


def status(driver):
    return driver.execute_script("return document.getElementById('status').textContent")


def differences(a, b, leave_out=None):
    if a.size != b.size:
        return "sizes %s and %s" % (a.size, b.size)
    pa, pb = a.load(), b.load()
    diff = [(x, y) for y in range(a.size[1]) for x in range(a.size[0])
            if pa[x, y] != pb[x, y] and not (leave_out and leave_out[0] <= x < leave_out[2]
                                             and leave_out[1] <= y < leave_out[3])]
    return "%d pixels differ, first at %s" % (len(diff), diff[0]) if diff else ""


def notice_pixels(picture):
    x0, y0, x1, y1 = NOTICE
    return sum(picture.getpixel((x, y)) == NOTICE_COLOUR for y in range(y0, y1) for x in range(x0, x1))


def load(driver, url):
    driver.get(url)
    end = time.time() + 30
    while time.time() < end:
        if driver.execute_script("return window.tolu && tolu.running && tolu.firstFrame !== null"):
            settle(driver)
            return True
        time.sleep(0.05)
    return False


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
    server = serve()
    origin = "http://127.0.0.1:%d" % server.server_address[1]
    driver = browser()
    try:
        driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": origin, "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        check("the page starts", load(driver, origin + "/index.html"))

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
    finally:
        driver.quit()
        server.shutdown()
    print("%d passed, %d failed" % (len(passed), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
