#!/usr/bin/python3
"""The folder watch as the gallery shows it, in a real browser: Debian's
headless Chromium driven by Selenium, against the running service (started
by e2e_run.sh inside a private network namespace, with a settle time of
0.5 s and a bound of one watch).

    watch_browser.py MEDIA SPARE ARTEFACTS

MEDIA (holding first.jpg and an empty sub/) is imported through the API.
The page, left open, then shows SPARE/copied.jpg, copied into MEDIA, by
itself; the import dialog says what is watched, that sub/ is looked at on a
timer, and what became of the files caught, SPARE/below.jpg copied into sub/
among them. Screenshots go to ARTEFACTS.
"""
import os
import shutil
import sys
import tempfile
import time

from selenium.webdriver.common.by import By

import gallery_browser as gb
from gallery_browser import BASE, api, browser, check, check_console, step, wait_gallery, wait_import_end

MEDIA, SPARE, SHOTS = sys.argv[1:4]


def until(d, fn, what, timeout=60):
    def page():
        d.save_screenshot(os.path.join(SHOTS, "watch-timed-out.png"))
        return "; the page: %s" % d.find_element(By.TAG_NAME, "body").text[:2000]
    return gb.until(d, fn, what, timeout, on_timeout=page)


def wait_api(fn, what, timeout=60):
    deadline = time.time() + timeout
    while not fn():
        check(time.time() < deadline, "timed out: " + what)
        time.sleep(0.1)


def cells(d):
    return len(d.find_elements(By.CSS_SELECTOR, "#grid .cell"))


def text(d, element_id):
    return d.find_element(By.ID, element_id).text


def changes(d):
    # Read in one go: the list is redrawn at each poll.
    return d.execute_script("return [...document.querySelectorAll('#watch-changes li')].map(li => li.textContent)")


def main():
    wait_gallery()
    step("an import makes its folder watched")
    api("/api/import", {"path": MEDIA})
    wait_import_end()
    wait_api(lambda: api("/api/watch")["folders"] == 1, "the watch holds the folder")

    profile = tempfile.mkdtemp(prefix="vl-watch-chrome-")
    d = browser(profile)
    try:
        d.get(BASE + "/")
        until(d, lambda: cells(d) == 1, "one cell")

        step("a photo copied into the folder appears by itself")
        shutil.copy(os.path.join(SPARE, "copied.jpg"), os.path.join(MEDIA, "copied.jpg"))
        until(d, lambda: cells(d) == 2, "the copied photo's cell, with no reload")
        names = sorted(f["name"] for f in api("/api/files?limit=10")["files"])
        check(names == ["copied.jpg", "first.jpg"], "the catalogue: %r" % names)
        d.save_screenshot(os.path.join(SHOTS, "watch-grid.png"))

        step("the import dialog says what is watched and what was caught")
        d.find_element(By.ID, "open-import").click()
        until(d, lambda: text(d, "watch-state").startswith("Watching 1 folder:"), "the watch's state line")
        fallbacks = d.execute_script(
            "return [...document.querySelectorAll('#watch-fallbacks li')].map(li => li.textContent)")
        check(len(fallbacks) == 1 and fallbacks[0].startswith("Looked at on a timer, not watched: " + MEDIA)
              and "the watch bound (1 folder) is reached" in fallbacks[0], "the fallback: %r" % fallbacks)
        copied = os.path.join(MEDIA, "copied.jpg")
        until(d, lambda: any(c.endswith("  " + copied + ": new") for c in changes(d)), "the copied photo caught")

        step("a photo copied into the folder beyond the bound is caught by the look on a timer")
        shutil.copy(os.path.join(SPARE, "below.jpg"), os.path.join(MEDIA, "sub", "below.jpg"))
        below = os.path.join(MEDIA, "sub", "below.jpg")
        until(d, lambda: any(c.endswith("  " + below + ": new") for c in changes(d)), "the photo below caught")
        check(changes(d)[0].endswith(below + ": new"), "newest first: %r" % changes(d))
        check(not d.find_element(By.ID, "watch-changes-title").get_attribute("hidden"), "the changes' heading")
        d.save_screenshot(os.path.join(SHOTS, "watch-dialog.png"))
        step("the grid caught up once the dialog is closed")
        d.find_element(By.CSS_SELECTOR, "#import .close-dialog").click()
        until(d, lambda: cells(d) == 3, "the photo below's cell")

        step("a selection under way is kept while the watch catches a file; the grid follows when it ends")
        d.find_element(By.ID, "select-toggle").click()
        d.find_element(By.CSS_SELECTOR, "#grid .cell a").click()
        until(d, lambda: text(d, "selection-count") == "1 selected", "one cell selected")
        shutil.copy(os.path.join(SPARE, "third.jpg"), os.path.join(MEDIA, "third.jpg"))
        until(d, lambda: text(d, "count-all") == "4", "the sidebar counts the caught photo")
        check(cells(d) == 3 and text(d, "selection-count") == "1 selected",
              "the grid and the selection stay while selecting: %d cells, %s" % (cells(d), text(d, "selection-count")))
        check(len(d.find_elements(By.CSS_SELECTOR, "#grid .cell[aria-selected='true']")) == 1, "the selected cell")
        d.find_element(By.ID, "select-toggle").click()
        until(d, lambda: cells(d) == 4, "the caught photo's cell once the selection ends")

        check(api("/api/import")["outcome"]["newPhotos"] == 1, "the import's outcome is still its own")
        check_console(d)
    finally:
        d.quit()
    print("watch scenario passed", flush=True)


if __name__ == "__main__":
    main()
