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
import json
import os
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

BASE = "http://127.0.0.1:19091"
STAGE, MEDIA, SHOTS = sys.argv[1:4]
RUNS = os.path.join(STAGE, "converter-runs")


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def step(name):
    print("-- " + name, flush=True)


def api(path, body=None):
    req = urllib.request.Request(BASE + path)
    if body is not None:
        req.data = json.dumps(body).encode()
        req.add_header("Content-Type", "application/json")
        req.add_header("X-VL-Request", "1")
        req.add_header("Origin", BASE)
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read())


def runs():
    with open(RUNS) as f:
        return len(f.read().splitlines())


def wait_gallery():
    deadline = time.time() + 20
    while True:
        try:
            with urllib.request.urlopen(BASE + "/", timeout=2) as r:
                if r.status == 200:
                    return
        except OSError:
            pass
        check(time.time() < deadline, "the gallery does not answer")
        time.sleep(0.1)


def browser(profile):
    o = Options()
    o.binary_location = "/usr/bin/chromium"
    for arg in ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--disable-quic", "--disable-dev-shm-usage",
                "--user-data-dir=" + profile, "--window-size=1400,1000"]:
        o.add_argument(arg)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
    d.set_script_timeout(20)
    return d


def until(d, fn, what, timeout=30):
    try:
        return WebDriverWait(d, timeout, poll_frequency=0.1).until(lambda _: fn())
    except TimeoutException:
        raise AssertionError("timed out: " + what)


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
    d.execute_script("if (document.getElementById('viewer').open) document.getElementById('viewer-close').click()")
    d.find_element(By.CSS_SELECTOR, '.cell[data-id="%d"] a' % file_id).click()
    until(d, lambda: d.find_element(By.ID, "viewer-name").text == name, "the viewer of " + name)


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
    deadline = time.time() + 120
    while not api("/api/import")["ended"]:
        check(time.time() < deadline, "the import does not end")
        time.sleep(0.1)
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
        urls = d.execute_script("return performance.getEntriesByType('resource').map(e => e.name)")
        outside = [u for u in urls if not u.startswith(BASE + "/")]
        check(not outside, "loaded from outside: %r" % outside)
        logs = [e["message"] for e in d.get_log("browser")]
        bad = [m for m in logs if "Content Security Policy" in m or "Uncaught" in m]
        check(not bad, "the browser's console: %r" % bad)
    finally:
        d.quit()
    print("preview scenario passed", flush=True)


if __name__ == "__main__":
    main()
