#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws docs/browser-phone-keyboard.png: the browser page on a phone with its
on-screen keyboard open, emulated. Headless Chromium shows the page at 360 x
640 CSS pixels (2x, touch), a tap on the editor focuses it, a line is typed
as a phone's keyboard types (inserted text, a word composed), then the window
is made 300 px shorter, as the keyboard makes it; headless Chromium draws no
keyboard, so a plain one is drawn into those 300 px below the page's picture.

    scripts/phone-picture.py [BUILD]      # BUILD: ./build by default

Needs what the browser tests need (chromium, chromium-driver,
python3-selenium, python3-pil).
"""

import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
sys.argv = [sys.argv[0], os.path.join(build, "web-build", "page"), build,
            os.path.join(build, "tolu-script"), os.path.join(build, "tolu-text"),
            os.path.join(build, "tolu-escp")]
sys.path.insert(0, os.path.join(root, "tests", "web"))
import io  # noqa: E402

from PIL import Image, ImageDraw  # noqa: E402
from pagetest import Server, browser, load, settle  # noqa: E402

WIDTH, HEIGHT, KEYBOARD, SCALE = 360, 640, 300, 2
ROWS = ["qwertyuiop", "asdfghjkl", "zxcvbnm"]


def keyboard(width, height):
    """A plain on-screen keyboard, for the picture."""
    k = Image.new("RGB", (width, height), (38, 40, 44))
    d = ImageDraw.Draw(k)
    d.text((12, 8), "on-screen keyboard (emulated)", fill=(150, 150, 150))
    key_w, key_h, top = width // 10, (height - 40) // 4, 32
    for row, letters in enumerate(ROWS):
        left = (width - key_w * len(letters)) // 2
        for i, c in enumerate(letters):
            x, y = left + i * key_w, top + row * key_h
            d.rounded_rectangle((x + 4, y + 4, x + key_w - 4, y + key_h - 4), 8, fill=(70, 73, 80))
            d.text((x + key_w // 2 - 3, y + key_h // 2 - 6), c, fill=(230, 230, 230))
    y = top + 3 * key_h
    for x0, x1, label in ((4, key_w * 2, "?123"), (key_w * 2, key_w * 8, "space"),
                          (key_w * 8, width - 4, "enter")):
        d.rounded_rectangle((x0 + 4, y + 4, x1 - 4, y + key_h - 4), 8, fill=(70, 73, 80))
        d.text(((x0 + x1) // 2 - 3 * len(label), y + key_h // 2 - 6), label, fill=(230, 230, 230))
    return k


def main():
    server = Server()
    driver = browser(size=(WIDTH, HEIGHT))
    path = os.path.join(root, "docs", "browser-phone-keyboard.png")
    try:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": WIDTH, "height": HEIGHT, "deviceScaleFactor": SCALE, "mobile": True})
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        load(driver, server.url())
        r = driver.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect();"
            "return [(r.left + r.right) / 2, (r.top + r.bottom) / 2]")
        driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                               {"type": "touchStart", "touchPoints": [{"x": r[0], "y": r[1]}]})
        driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        time.sleep(0.2)
        for text in ("കേരളം", " ", "Kerala", " ", "നല്ല", " ", "നാട്", " "):
            driver.execute_cdp_cmd("Input.insertText", {"text": text})
            settle(driver)
        driver.execute_cdp_cmd("Input.imeSetComposition", {"text": "മലയാ", "selectionStart": 4,
                                                             "selectionEnd": 4})
        settle(driver)
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": WIDTH, "height": HEIGHT - KEYBOARD, "deviceScaleFactor": SCALE, "mobile": True})
        time.sleep(0.5)
        settle(driver)
        page = Image.open(io.BytesIO(driver.get_screenshot_as_png())).convert("RGB")
    finally:
        driver.quit()
        server.stop()
    phone = Image.new("RGB", (WIDTH * SCALE, HEIGHT * SCALE))
    phone.paste(page, (0, 0))
    phone.paste(keyboard(WIDTH * SCALE, KEYBOARD * SCALE), (0, (HEIGHT - KEYBOARD) * SCALE))
    phone.save(path, optimize=True)
    print(path)


if __name__ == "__main__":
    main()
