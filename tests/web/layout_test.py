#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The browser page in windows of every size: the whole editor on view, or
reachable by scrolling it, from 320 px wide up, at each size choice (fit the
window, fit in whole pixels, 1x..4x), at a device scale of 1 and 2 (what
browser zoom does too); whole sizes crisp (a whole number of screen pixels
per pixel) where one fits, never wider than the window; nearest neighbour;
the choice kept across a reload. Browser zoom never makes a fitted editor
smaller: at 125% to 300% it is as large as at 100%.

usage: layout_test.py PAGE_DIR FONT_DIR TOLU_SCRIPT TOLU_TEXT TOLU_ESCP
(see pagetest.py).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pagetest import Server, browser, canvas, check, finish, load, same_picture, script_shot  # noqa: E402

# (width, height, device scale) of the window
WINDOWS = [(320, 568, 1), (360, 740, 1), (500, 800, 1), (1366, 768, 1), (1920, 1080, 1),
           (360, 740, 2), (683, 384, 2), (960, 540, 2)]
SIZES = ["fit", "whole", "1", "2", "3", "4"]

MEASURE = """
const s = document.getElementById('screen'), v = document.getElementById('view');
const r = () => s.getBoundingClientRect(), vr = v.getBoundingClientRect();
v.scrollLeft = 0;
const left = r().left, top = r().top + scrollY;
v.scrollLeft = v.scrollWidth;
const right = r().right;
v.scrollLeft = 0;
const st = document.getElementById('status').getBoundingClientRect();
return {statusTop: st.top + scrollY, statusBottom: st.bottom + scrollY,
        side: document.body.classList.contains('side'), width: r().width, height: r().height, left: left, right: right, top: top,
        viewLeft: vr.left, viewRight: vr.right, inner: innerWidth, innerHeight: innerHeight,
        ratio: devicePixelRatio, pageWidth: document.documentElement.scrollWidth,
        clientWidth: document.documentElement.clientWidth, status: document.getElementById('status')
        .getBoundingClientRect().height, rendering: getComputedStyle(s).imageRendering};
"""


def window(driver, width, height, scale):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})


def choose(driver, size):
    driver.execute_script(
        "const c = document.getElementById('size'); c.value = arguments[0];"
        "c.dispatchEvent(new Event('change'))", size)
    return driver.execute_script(MEASURE)


def main():
    server = Server()
    driver = browser()
    try:
        # At first the editor fits the window.
        window(driver, 1920, 1080, 1)
        ok, _ = load(driver, server.url())
        check("the page starts", ok)
        check("at first the size is Fit the window",
              driver.execute_script("return document.getElementById('size').value") == "fit")
        m = driver.execute_script(MEASURE)
        check("in a 1920 x 1080 window the editor takes the window's height, the commands beside it",
              m["height"] == 1080 and m["top"] == 0 and m["side"], m)

        for width, height, scale in WINDOWS:
            window(driver, width, height, scale)
            driver.refresh()
            load(driver, server.url())
            where = "%dx%d at %dx" % (width, height, scale)
            for size in SIZES:
                m = choose(driver, size)
                device = m["width"] * m["ratio"]
                what = "%s, size %s" % (where, size)
                reachable = (m["left"] >= m["viewLeft"] - 0.5 and m["right"] <= m["viewRight"] + 0.5 and
                             m["pageWidth"] <= m["clientWidth"])
                check(what + ": every column of the editor can be scrolled to, the page not wider "
                      "than the window", reachable, m)
                check(what + ": nearest neighbour", m["rendering"] == "pixelated", m["rendering"])
                if size in ("fit", "whole"):
                    # beside the commands it is on view as the page starts; below
                    # them, once the page is scrolled by their height
                    fits = (m["left"] >= 0 and m["right"] <= m["clientWidth"] + 0.5 and
                            m["height"] <= m["innerHeight"] + 0.5 and
                            (not m["side"] or m["top"] + m["height"] <= m["innerHeight"] + 0.5))
                    check(what + ": the whole editor is on view", fits, m)
                    check(what + ": the status line is on view as the page starts",
                          m["statusTop"] >= 0 and m["statusBottom"] <= m["innerHeight"] + 0.5, m)
                if size == "whole":
                    crisp = device % 640 == 0 and device >= 640
                    best = int(min(m["clientWidth"] / 640, height / 480) * scale * 640)
                    check(what + ": whole screen pixels where one a pixel fits, else the best fit",
                          crisp if best >= 640 else abs(device - best) <= 1, (device, best))
                if size.isdigit():
                    want = 640 * max(1, int(int(size) * scale))
                    check(what + ": %s page pixels a pixel, in whole screen pixels" % size,
                          abs(device - want) < 0.5, (device, want))
                if size == "fit" and width >= 1366:
                    check(what + ": larger than 1x", device > 640 * scale, device)

        # Browser zoom never makes the fitted editor smaller: 200 % of a
        # 1920 x 1080 window is a 960 x 540 one at twice the scale.
        for width, height in ((1920, 1080), (1366, 768), (1280, 1024)):
            sizes = []
            for zoom in (1, 1.25, 1.5, 2, 2.5, 3):
                window(driver, int(width / zoom), int(height / zoom), zoom)
                load(driver, server.url())
                m = choose(driver, "fit")
                # (the browser's scroll bar, whose width grows with zoom, set aside)
                bar = (m["inner"] - m["clientWidth"]) * m["ratio"]
                sizes.append((round(m["width"] * m["ratio"]), bar))
            check("%dx%d: zoom from 100%% to 300%% never makes the fitted editor smaller" % (width, height),
                  all(b[0] + b[1] >= a[0] + a[1] - 2 for a, b in zip(sizes, sizes[1:])), sizes)

        # Browser zoom enlarges the editor at 1x: 200 % of a 1366-pixel window
        # is a 683-pixel one at twice the scale.
        window(driver, 1366, 768, 1)
        load(driver, server.url())
        plain = choose(driver, "1")["width"]
        window(driver, 683, 384, 2)
        zoomed = choose(driver, "1")
        check("zoom enlarges the editor at 1x", zoomed["width"] * zoomed["ratio"] == 2 * plain, zoomed)

        # The choice is kept.
        choose(driver, "3")
        window(driver, 1366, 768, 1)
        load(driver, server.url())
        m = driver.execute_script(MEASURE)
        check("the size chosen is kept across a reload",
              driver.execute_script("return document.getElementById('size').value") == "3" and
              m["width"] == 1920, m)
        same_picture("at any size the canvas holds the editor's own pixels", canvas(driver),
                     script_shot(""))
        choose(driver, "fit")
    finally:
        driver.quit()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
