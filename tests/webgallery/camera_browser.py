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
import os
import sys
import tempfile

from selenium.webdriver.common.by import By

from gallery_browser import BASE, api, browser, check, check_nothing_outside, details, open_viewer, step, until, \
    wait_gallery, wait_import_end

STAGE, MEDIA, SHOTS = sys.argv[1:4]


def open_file(d, file_id, name):
    open_viewer(d, file_id, name)
    until(d, lambda: details(d) or d.find_element(By.ID, "viewer-camera-status").text not in ("", "Reading the camera details…"),
          "the camera details of " + name)


def main():
    wait_gallery()
    step("import the photos and the video")
    api("/api/import", {"path": MEDIA})
    wait_import_end()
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
        check_nothing_outside(d)
    finally:
        d.quit()
    print("camera scenario passed", flush=True)


if __name__ == "__main__":
    main()
