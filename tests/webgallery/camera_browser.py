#!/usr/bin/python3
"""What the camera recorded, in the viewer of a real browser: Debian's
headless Chromium driven by Selenium, against the running service (started
by e2e_run.sh inside a private network namespace).

    camera_browser.py STAGE MEDIA ARTEFACTS

Imports MEDIA (a photo whose camera texts hold markup and control
characters, a photo with a whole camera and a place, a video), then opens
each in the viewer: the hostile texts show literally and run nothing, the
place is a link to openstreetmap.org that nothing opens, the video shows its
length and size, and the page loads nothing from outside. Screenshots go to
ARTEFACTS.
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
                "--user-data-dir=" + profile, "--window-size=1280,900"]:
        o.add_argument(arg)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
    d.set_script_timeout(20)
    return d


def until(d, fn, what, timeout=20):
    try:
        return WebDriverWait(d, timeout, poll_frequency=0.1).until(lambda _: fn())
    except TimeoutException:
        raise AssertionError("timed out: " + what)


def details(d):
    """The camera rows of the viewer: name -> shown text."""
    return d.execute_script(
        "const out={}; const l=document.getElementById('viewer-camera');"
        "for (const dt of l.querySelectorAll('dt')) out[dt.textContent]=dt.nextElementSibling.textContent;"
        "return out;")


def open_file(d, file_id, name):
    d.execute_script("if (document.getElementById('viewer').open) document.getElementById('viewer-close').click()")
    d.find_element(By.CSS_SELECTOR, '.cell[data-id="%d"] a' % file_id).click()
    until(d, lambda: d.find_element(By.ID, "viewer-name").text == name, "the viewer of " + name)
    until(d, lambda: details(d) or d.find_element(By.ID, "viewer-camera-status").text not in ("", "Reading the camera details…"),
          "the camera details of " + name)


def main():
    wait_gallery()
    step("import the photos and the video")
    api("/api/import", {"path": MEDIA})
    deadline = time.time() + 60
    while not api("/api/import")["ended"]:
        check(time.time() < deadline, "the import does not end")
        time.sleep(0.1)
    files = {f["name"]: f["id"] for f in api("/api/files?limit=100")["files"]}
    check(set(files) == {"xss.jpg", "camera.jpg", "clip.mp4"}, "catalogued: %r" % files)

    # The service's own answer carries the texts as they are.
    m = api("/api/files/%d/metadata" % files["xss.jpg"])
    check(m["read"] and m["make"].startswith("<script>"), "the API's make: %r" % m)

    profile = tempfile.mkdtemp(prefix="vl-camera-chrome-")
    d = browser(profile)
    try:
        d.get(BASE + "/")
        until(d, lambda: len(d.find_elements(By.CSS_SELECTOR, "#grid .cell")) == 3, "three cells")

        step("hostile camera texts show literally and run nothing")
        open_file(d, files["xss.jpg"], "xss.jpg")
        rows = details(d)
        check(rows.get("Camera") == "<script>window.pwned=1</script>\\x1b[31mRED\\x07 <img src=x onerror=window.pwned=2>",
              "the camera as text: %r" % rows)
        check(rows.get("Lens") == "<b>bold</b>\\tlens\\u202eevil", "the lens as text: %r" % rows)
        check(d.execute_script("return window.pwned === undefined"), "a script of the file ran")
        check(d.execute_script("return document.querySelectorAll('#viewer script, #viewer b, #viewer img[src=\"x\"]').length") == 0,
              "markup of the file became elements")
        d.save_screenshot(os.path.join(SHOTS, "camera-xss.png"))

        step("a camera and its place")
        open_file(d, files["camera.jpg"], "camera.jpg")
        rows = details(d)
        want = {"Camera": "NIKON CORPORATION NIKON D750", "Lens": "24.0-70.0 mm f/2.8", "Exposure": "1/250 s",
                "Aperture": "f/2.8", "ISO": "400", "Focal length": "35 mm", "Pixels": "64 \u00d7 48",
                "Orientation": "normal", "Date from": "photo"}
        check(rows == want, "the camera rows: %r" % rows)
        link = d.find_element(By.CSS_SELECTOR, "#viewer-place a")
        check(link.text == "43.77\u00b0 N, 11.25\u00b0 E", "the place: %r" % link.text)
        href = link.get_attribute("href")
        check(href.startswith("https://www.openstreetmap.org/?mlat=43.7696"), "the map link: " + href)
        check(link.get_attribute("target") == "_blank" and link.get_attribute("rel") == "noopener noreferrer",
              "the link opens apart, without the page")
        d.save_screenshot(os.path.join(SHOTS, "camera-place.png"))

        step("a video's length and size")
        open_file(d, files["clip.mp4"], "clip.mp4")
        rows = details(d)
        check(rows == {"Length": "2.5 s", "Pixels": "64 \u00d7 48", "Date from": "file time"},
              "the video rows: %r" % rows)
        d.save_screenshot(os.path.join(SHOTS, "camera-video.png"))

        step("nothing came from outside, nothing broke the policy")
        urls = d.execute_script("return performance.getEntriesByType('resource').map(e => e.name)")
        outside = [u for u in urls if not u.startswith(BASE + "/")]
        check(not outside, "loaded from outside: %r" % outside)
        logs = [e["message"] for e in d.get_log("browser")]
        bad = [m for m in logs if "Content Security Policy" in m or "Uncaught" in m]
        check(not bad, "the browser's console: %r" % bad)
    finally:
        d.quit()
    print("camera scenario passed", flush=True)


if __name__ == "__main__":
    main()
