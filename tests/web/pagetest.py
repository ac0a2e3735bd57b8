# SPDX-License-Identifier: GPL-3.0-or-later
"""What the browser page's tests share: the page served from a folder of its
own, headless Chromium driven by WebDriver, real key events, the canvas read
back, tolu-script and the tools for the pictures and bytes to compare with.

Every test script is run as

    SCRIPT PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP

FONT_DIR holds the built font files. Exit status: 0 passed, 1 failed, 77
skipped (Chromium, its driver or python3-selenium is not installed).
"""

import atexit
import base64
import io
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

try:
    from PIL import Image
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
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


# Every folder a test makes (its documents, the browser's profiles, the
# downloads) is made in one folder of this process's, removed when it ends.
SCRATCH = tempfile.mkdtemp(prefix="tolu-web-")
atexit.register(shutil.rmtree, SCRATCH, ignore_errors=True)


def scratch(prefix):
    """A new empty folder, removed with the others when the test ends."""
    return tempfile.mkdtemp(prefix=prefix, dir=SCRATCH)


def tool_path(name):
    return TOOLS.get(name) or os.path.join(FONTS, name)


failures = []


def check(name, ok, detail=""):
    print(("PASS " if ok else "FAIL ") + name + ("" if ok else ": " + str(detail)))
    if not ok:
        failures.append(name)
    return ok


def finish():
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


# ---- tolu-script and the tools ------------------------------------------------

def script_run(keys, files=None, final="shot.png"):
    """Runs tolu-script on keys in a fresh folder (the font files and `files`
    in it); returns the folder."""
    folder = scratch("tolu-web-test-")
    for font in ("qzxmal1.fnt", "qzxmal1.ref"):
        shutil.copy(tool_path(font), folder)
    for name, data in (files or {}).items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    run = subprocess.run([tool_path("tolu-script"), "--shot", final], input=keys.encode(),
                         cwd=folder, capture_output=True, timeout=60)
    if run.returncode != 3:
        raise RuntimeError("tolu-script ended with %d: %s" % (run.returncode, run.stderr))
    return folder


def script_shot(keys, files=None):
    folder = script_run(keys, files)
    return Image.open(os.path.join(folder, "shot.png")).convert("RGB")


def script_file(keys, name, files=None):
    """The bytes of the file `name` that tolu-script leaves after keys."""
    with open(os.path.join(script_run(keys, files), name), "rb") as f:
        return f.read()


def tool_output(name, *args, data=None):
    run = subprocess.run([tool_path(name)] + list(args), input=data, capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError("%s: %s" % (name, run.stderr))
    return run.stdout


def keys_of_document(tlu):
    """The key script that types a document's bytes."""
    named = {2: "<F5>", 9: "<Tab>", 13: "<Enter>", ord("<"): "<lt>"}
    return "".join(named.get(b, chr(b)) for b in tlu)


# ---- the server -----------------------------------------------------------------

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import serve  # noqa: E402  (the page's server: scripts/serve.py)


class Server:
    """The page's folder on the loopback address, served as scripts/serve.py
    serves it (compressed files, ETags). stop() and start() again keep the
    port, hence the origin (the browser's storage and the service worker are
    the origin's). log: (path, status, bytes) of every answer."""

    def __init__(self, folder=PAGE, port=0):
        self.folder = folder
        self.port = port
        self.httpd = None
        self.log = []
        self.start()

    def start(self):
        self.httpd = serve.server(self.folder, self.port, self.log)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.httpd = None
        # nothing answers there any more
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", self.port)) == 0:
                raise RuntimeError("the server still answers")

    @property
    def origin(self):
        return "http://127.0.0.1:%d" % self.port

    def url(self, path="index.html"):
        return self.origin + "/" + path


def page_copy():
    """A copy of the page's folder that a test may change."""
    folder = scratch("tolu-web-page-")
    for name in os.listdir(PAGE):
        shutil.copy2(os.path.join(PAGE, name), folder)  # the times too: a FILE.gz older than FILE is not served
    return folder


# ---- the browser ----------------------------------------------------------------

def browser(size=(1300, 1000), profile=None):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--window-size=%d,%d" % size,
                "--user-data-dir=" + (profile or scratch("tolu-web-chromium-"))]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service(DRIVER), options=options)


def crash(driver):
    """Kills the browser (its main process, which this test's driver
    started) as a crash would: no page is told."""
    driver_pid = driver.service.process.pid
    killed = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        if parent == driver_pid:
            os.kill(int(entry), signal.SIGKILL)
            killed.append(int(entry))
    try:
        driver.quit()
    except Exception:
        pass  # the browser is gone
    return killed


NAMED = {"Enter": Keys.ENTER, "Tab": Keys.TAB, "BS": Keys.BACKSPACE, "Esc": Keys.ESCAPE,
         "Left": Keys.ARROW_LEFT, "Right": Keys.ARROW_RIGHT, "Up": Keys.ARROW_UP,
         "Down": Keys.ARROW_DOWN, "lt": "<", "Space": " "}
NAMED.update({"F%d" % n: getattr(Keys, "F%d" % n) for n in range(1, 11)})


def send(driver, keys):
    """Types a key script as real key events, to whatever has the focus."""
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


def press(driver, keys):
    """Types a key script into the editor and waits until it has taken it."""
    send(driver, keys)
    settle(driver)


def settle(driver, within=60):
    """Until the editor waits for a key with none queued (twice in a row).
    A save waiting for the browser's storage (which a loaded machine can
    keep for a minute) has up to four minutes."""
    end = time.time() + within
    last = end + 180
    calm = 0
    while time.time() < end:
        idle, storing = driver.execute_script(
            "return window.tolu ? [tolu.idle(), tolu.storing] : [false, 0]")
        calm = calm + 1 if idle else 0
        if calm >= 2:
            return
        if storing:
            end = min(max(end, time.time() + 5), last)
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
    return check(name, not why, why)


def page_file(driver, name):
    """A file of the editor's folder as this tab has it, or None."""
    data = driver.execute_script(
        "const p = '/documents/' + arguments[0];"
        "return Module.FS.analyzePath(p).exists ? Array.from(Module.FS.readFile(p)) : null", name)
    return None if data is None else bytes(data)


def stored(driver):
    """What the browser's storage holds for the page: {name: bytes}."""
    driver.set_script_timeout(20)
    records = driver.execute_async_script(
        "const done = arguments[0];"
        "const r = indexedDB.open('tolu');"
        "r.onerror = () => done(null);"
        "r.onsuccess = () => { const db = r.result;"
        "  if (!db.objectStoreNames.contains('documents')) { db.close(); done({}); return; }"
        "  const g = db.transaction(['documents']).objectStore('documents').getAll();"
        "  g.onsuccess = () => { const out = {};"
        "    for (const d of g.result) out[d.name] = Array.from(d.bytes);"
        "    db.close(); done(out); }; };")
    return None if records is None else {k: bytes(v) for k, v in records.items()}


def listed(driver):
    """The names in the Documents list."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#doclist tr')).filter(r => r.cells.length > 1)"
        ".map(r => r.cells[0].textContent)")


def status(driver):
    return driver.execute_script("return document.getElementById('status').textContent")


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


def wait_for(driver, script, within=60):
    end = time.time() + within
    while time.time() < end:
        if driver.execute_script(script):
            return True
        time.sleep(0.05)
    return False


def started(driver):
    ok = wait_for(driver, "return !!window.tolu && tolu.running && tolu.firstFrame !== null &&"
                          " tolu.folderReady")
    if ok:
        settle(driver)
    return ok


def load(driver, url):
    started_at = time.time()
    driver.get(url)
    ok = started(driver)
    return ok, time.time() - started_at


def accept_alerts(driver, answer=None):
    """Answers every question the page asks (confirm, prompt) with OK."""
    while True:
        try:
            alert = driver.switch_to.alert
        except NoAlertPresentException:
            return
        if answer is not None:
            alert.send_keys(answer)
        alert.accept()


def upload(driver, *paths):
    driver.find_element("id", "upload").send_keys("\n".join(paths))


def text_file(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
    return path
