#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the pictures of the browser page in docs/: the page in headless
Chromium 320 px wide (a phone), 768 px (a tablet) and 1920 x 1080, and the
1920 x 1080 window at 200% and 300% zoom, with a bilingual letter typed and
saved and its page printed; and the whole page 1360 px wide at 2x with the
help document open and printed.

    scripts/browser-pictures.py [BUILD]      # BUILD: ./build by default

Writes docs/browser.png, docs/browser-320.png, docs/browser-768.png,
docs/browser-1920.png, docs/browser-1920-200.png and
docs/browser-1920-300.png.
Needs what the browser tests need (chromium, chromium-driver,
python3-selenium).
"""

import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
sys.argv = [sys.argv[0], os.path.join(build, "web-build", "page"), build,
            os.path.join(build, "tolu-script"), os.path.join(build, "tolu-text"),
            os.path.join(build, "tolu-escp")]
sys.path.insert(0, os.path.join(root, "tests", "web"))
from pagetest import Server, browser, load, press, settle, wait_for  # noqa: E402

LETTER = ("<F5>TOLU in a browser tab.<Enter>"
          "Press F5 to switch the script.<F5><Enter><Enter>"
          "DkrxA ]Feteuuodq dtkeDk [ReRtetoxex {ro dcRiu sAseTlFalne.<Enter>"
          "]vidq aVkeklhtete WoVkX FiRuoA.<Enter><F4>letter<Enter> ")


def picture(driver, server, width, height, scale, path):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})
    load(driver, server.url())
    press(driver, "<F3>letter<Enter> ")
    driver.execute_script("window.scrollTo(0, 0); document.getElementById('status').textContent = ''")
    with open(path, "wb") as f:
        f.write(driver.get_screenshot_as_png())
    print(path)


def whole_page(driver, server, path):
    """The whole page, the panels below the editor too."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": 1360, "height": 1000, "deviceScaleFactor": 1, "mobile": False})
    load(driver, server.url())
    driver.execute_script(
        "const c = document.getElementById('size'); c.value = '2'; c.dispatchEvent(new Event('change'))")
    press(driver, "<F3>help<Enter> <F10>")
    wait_for(driver, "return tolu.sheets === 2")
    settle(driver)
    height = driver.execute_script("return document.documentElement.scrollHeight")
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": 1360, "height": height, "deviceScaleFactor": 1, "mobile": False})
    settle(driver)
    with open(path, "wb") as f:
        f.write(driver.get_screenshot_as_png())
    driver.execute_script(
        "const c = document.getElementById('size'); c.value = 'fit'; c.dispatchEvent(new Event('change'))")
    print(path)


def main():
    server = Server()
    driver = browser()
    try:
        load(driver, server.url())
        press(driver, LETTER + "<F10>")
        wait_for(driver, "return tolu.sheets === 1")
        picture(driver, server, 320, 568, 1, os.path.join(root, "docs", "browser-320.png"))
        picture(driver, server, 768, 1024, 1, os.path.join(root, "docs", "browser-768.png"))
        picture(driver, server, 1920, 1080, 1, os.path.join(root, "docs", "browser-1920.png"))
        # zoom: the same window, its page pixels twice and three times as large
        picture(driver, server, 960, 540, 2, os.path.join(root, "docs", "browser-1920-200.png"))
        picture(driver, server, 640, 360, 3, os.path.join(root, "docs", "browser-1920-300.png"))
        whole_page(driver, server, os.path.join(root, "docs", "browser.png"))
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
