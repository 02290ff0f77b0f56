#!/usr/bin/python3
"""Photos the browser cannot decode, in the viewer of a real browser: Debian's
headless Chromium driven by Selenium, against the running service (started
by e2e_run.sh inside a private network namespace).

    preview_browser.py STAGE MEDIA ARTEFACTS

Imports MEDIA (a HEIC with a rotation box, a 16-bit TIFF with an
orientation, a DNG whose embedded preview has one, a TIFF whose preview the
stage's converter refuses while STAGE/fail-previews exists, a HEIC no tool
reads), then opens each in the viewer: a photo shows at its own size and
upright, made by one converter run on its first view and by none on the
next (the browser's cache emptied between); the others show their thumbnail
(or its placeholder) and the reason. Screenshots go to ARTEFACTS.
"""
import os
import sys
import tempfile

from selenium.webdriver.common.by import By

import gallery_browser as gb
from gallery_browser import BASE, api, check, check_nothing_outside, step, wait_gallery, wait_import_end

STAGE, MEDIA, SHOTS = sys.argv[1:4]
RUNS = os.path.join(STAGE, "converter-runs")


def runs():
    with open(RUNS) as f:
        return len(f.read().splitlines())


def browser(profile):
    return gb.browser(profile, size="1400,1000")


def until(d, fn, what, timeout=30):
    return gb.until(d, fn, what, timeout)


# The photo in the viewer once loaded: its size as decoded, and whether the
# red block lies in its top left corner with blue in the other three.
LOOK = """
const img = document.querySelector('#viewer-stage > img');
if (!img || !img.complete || img.naturalWidth === 0) return null;
const c = document.createElement('canvas');
c.width = img.naturalWidth; c.height = img.naturalHeight;
const g = c.getContext('2d');
g.drawImage(img, 0, 0);
const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data);
const red = (p) => p[0] > 180 && p[2] < 80, blue = (p) => p[2] > 180 && p[0] < 80;
const w = c.width, h = c.height;
return {w, h, src: img.getAttribute('src'),
        upright: red(at(3, 3)) && blue(at(w - 4, 3)) && blue(at(3, h - 4)) && blue(at(w - 4, h - 4))};
"""


def open_file(d, file_id, name):
    gb.open_viewer(d, file_id, name, timeout=30)


def shown_photo(d, name):
    return until(d, lambda: d.execute_script(LOOK), "the photo " + name)


def fallback(d, name):
    return until(d, lambda: d.execute_script(
        "const b = document.querySelector('#viewer-stage .fallback');"
        "if (!b) return null; const i = b.querySelector('img');"
        "return i.complete && i.naturalWidth > 0 ? {text: b.querySelector('p').textContent, src: i.getAttribute('src')} : null;"),
        "the fallback of " + name)


def main():
    wait_gallery()
    step("import the photos")
    api("/api/import", {"path": MEDIA})
    wait_import_end(120)
    files = {f["name"]: f for f in api("/api/files?limit=100")["files"]}
    check(set(files) == {"phone.heic", "scan.tif", "camera.dng", "refused.tif", "broken.heic"}, "catalogued: %r" % files)

    profile = tempfile.mkdtemp(prefix="vl-preview-chrome-")
    d = browser(profile)
    try:
        d.get(BASE + "/")
        until(d, lambda: len(d.find_elements(By.CSS_SELECTOR, "#grid .cell")) == 5, "five cells")
        for name, shot, width, height in [("phone.heic", "preview-heic.png", 640, 480),
                                          ("scan.tif", "preview-tiff.png", 500, 300),
                                          ("camera.dng", "preview-dng.png", 400, 300)]:
            step("%s: upright at %dx%d, made once" % (name, width, height))
            before = runs()
            open_file(d, files[name]["id"], name)
            look = shown_photo(d, name)
            check(look["src"].startswith("/api/files/%d/preview" % files[name]["id"]), "shown from: %r" % look)
            check((look["w"], look["h"]) == (width, height), "the size of %s: %r" % (name, look))
            check(look["upright"], "%s is not upright: %r" % (name, look))
            check(runs() == before + 1, "%s: %d converter runs on the first view" % (name, runs() - before))
            d.save_screenshot(os.path.join(SHOTS, shot))
            check(d.find_element(By.ID, "viewer-download").get_attribute("href").endswith(
                "/api/files/%d/original?download=1" % files[name]["id"]), "the download keeps the original")
            # The next view, with the browser's own cache emptied, comes from the service's cache.
            d.execute_cdp_cmd("Network.clearBrowserCache", {})
            open_file(d, files[name]["id"], name)
            again = shown_photo(d, name)
            check((again["w"], again["h"]) == (width, height) and again["upright"], "the second view: %r" % again)
            check(runs() == before + 1, "%s: the second view ran the converter" % name)

        step("a photo no tool reads: its placeholder and why")
        open_file(d, files["broken.heic"]["id"], "broken.heic")
        fb = fallback(d, "broken.heic")
        check("The converter cannot read this photo" in fb["text"], "the reason: %r" % fb)
        check("Download broken.heic" in fb["text"], "the download link: %r" % fb)
        d.save_screenshot(os.path.join(SHOTS, "preview-broken.png"))

        step("a preview the converter refuses: the thumbnail and why")
        open(os.path.join(STAGE, "fail-previews"), "w").close()
        open_file(d, files["refused.tif"]["id"], "refused.tif")
        fb = fallback(d, "refused.tif")
        check(fb["src"].startswith("/api/files/%d/thumb" % files["refused.tif"]["id"]), "the thumbnail: %r" % fb)
        check("The converter cannot read this photo" in fb["text"], "the reason: %r" % fb)
        d.save_screenshot(os.path.join(SHOTS, "preview-refused.png"))

        step("nothing came from outside, nothing broke the policy")
        check_nothing_outside(d)
    finally:
        d.quit()
    print("preview scenario passed", flush=True)


if __name__ == "__main__":
    main()
