#!/usr/bin/python3
"""The gallery's import with its reread option, in a real browser: Debian's
headless Chromium driven by Selenium, against the running service (started
by e2e_run.sh inside a private network namespace).

    reread_browser.py STAGE MEDIA ARTEFACTS first|reread

first: imports MEDIA through the gallery's API, as any import does.
reread: over that catalogue (which the test has meanwhile dated by the files'
times, as an older import left it), imports MEDIA from the page's import form
with "Mend files already catalogued" checked: the summary counts the dates
mended and the places added, and the viewer tells where a file's date came
from. Screenshots go to ARTEFACTS.
"""
import os
import sys
import tempfile
import urllib.error

from selenium.webdriver.common.by import By

import gallery_browser as gb
from gallery_browser import BASE, api, browser, check, check_console, details, step, wait_gallery, wait_import_end

STAGE, MEDIA, SHOTS, MODE = sys.argv[1:5]


def until(d, fn, what, timeout=30):
    def page():
        d.save_screenshot(os.path.join(SHOTS, "reread-timed-out.png"))
        return "; the page: %s" % d.find_element(By.TAG_NAME, "body").text[:2000]
    return gb.until(d, fn, what, timeout, on_timeout=page)


def main():
    wait_gallery()
    if MODE == "first":
        step("a plain import")
        api("/api/import", {"path": MEDIA})
        wait_import_end()
        print("first import done", flush=True)
        return

    step("a reread that is not true or false is refused")
    try:
        api("/api/import", {"path": MEDIA, "reread": "yes"})
        check(False, "a reread of \"yes\" started an import")
    except urllib.error.HTTPError as e:
        check(e.code == 400, "the answer to a reread of \"yes\": %d" % e.code)

    files = {f["name"]: f for f in api("/api/files?limit=100")["files"]}
    check(files["beach.jpg"]["time"] != "2010-01-02 03:04:05", "dated by its file time before: %r" % files)

    profile = tempfile.mkdtemp(prefix="vl-reread-chrome-")
    d = browser(profile)
    try:
        d.get(BASE + "/")
        until(d, lambda: len(d.find_elements(By.CSS_SELECTOR, "#grid .cell")) == 2, "two cells")

        step("the import form with its reread option")
        d.find_element(By.ID, "open-import").click()
        until(d, lambda: d.find_element(By.ID, "import-path").is_displayed(), "the import dialog")
        box = d.find_element(By.ID, "import-reread")
        check(not box.is_selected(), "the option is off at first")
        label = d.execute_script("return document.getElementById('import-reread').parentElement.textContent.trim()")
        check(label.startswith("Mend files already catalogued"), "the option's label: %r" % label)
        box.click()
        field = d.find_element(By.ID, "import-path")
        field.clear()
        field.send_keys(MEDIA)
        d.save_screenshot(os.path.join(SHOTS, "reread-form.png"))
        d.find_element(By.ID, "import-start").click()
        until(d, lambda: "finished" in d.find_element(By.ID, "import-counts").text, "the end of the import")
        until(d, lambda: d.find_element(By.ID, "import-summary").is_displayed(), "the summary")
        summary = [li.text for li in d.find_elements(By.CSS_SELECTOR, "#import-summary-text li")]
        check("Dates mended: 1; places added: 2." in summary, "the summary: %r" % summary)
        check("Already catalogued: 2 files." in summary, "the summary: %r" % summary)
        check(d.find_element(By.ID, "import-error").text == "", "no error")
        d.save_screenshot(os.path.join(SHOTS, "reread-summary.png"))
        d.find_element(By.CSS_SELECTOR, "#import .close-dialog").click()

        files = {f["name"]: f for f in api("/api/files?limit=100")["files"]}
        check(files["beach.jpg"]["time"] == "2010-01-02 03:04:05", "the mended date: %r" % files["beach.jpg"])
        check(files["byhand.jpg"]["time"] == "2012-05-05 10:00:00", "the date set by hand: %r" % files["byhand.jpg"])

        step("the viewer tells where the date came from")
        d.get(BASE + "/")
        until(d, lambda: len(d.find_elements(By.CSS_SELECTOR, "#grid .cell")) == 2, "two cells")
        d.find_element(By.CSS_SELECTOR, '.cell[data-id="%d"] a' % files["beach.jpg"]["id"]).click()
        until(d, lambda: d.find_element(By.ID, "viewer-name").text == "beach.jpg", "the viewer of beach.jpg")
        until(d, lambda: "Date from" in details(d), "the date's source")
        check(details(d)["Date from"] == "photo", "the date's source: %r" % details(d))
        d.save_screenshot(os.path.join(SHOTS, "reread-viewer.png"))

        check_console(d)
    finally:
        d.quit()
    print("reread scenario passed", flush=True)


if __name__ == "__main__":
    main()
