#!/usr/bin/python3
"""The web gallery in a real browser: Debian's headless Chromium driven by
Selenium, against the running service (started by e2e_run.sh inside a
private network namespace).

    browser_e2e.py STAGE FIXTURES ARTEFACTS

Imports FIXTURES through the page and watches the progress bar reach the
end, then checks the timeline (every file, every thumbnail loaded), a label
filter, the viewer and its stepping, seeking a video, the recycle bin, the
pairing QR code (decoded with zbarimg, then used by a phone's /auth), the
page at 360 px and by keyboard alone, and browsing, labelling and viewing
while an import runs (held at its thumbnails by the stage's converter
until the file STAGE/hold is removed). Screenshots go to ARTEFACTS. One
browser session serves every check.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.request

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import gallery_browser as gb
from gallery_browser import BASE, check, step, until, wait_gallery

STAGE, FIXTURES, SHOTS = sys.argv[1:4]
HOLD = os.path.join(STAGE, "hold")  # while it exists, the stage's converter waits
EXPECTED_FILES = int(sys.argv[4])


def browser(profile):
    return gb.browser(profile, extra=["--autoplay-policy=no-user-gesture-required"])


def cells(d):
    return d.find_elements(By.CSS_SELECTOR, "#grid .cell")


def shot(d, name):
    d.save_screenshot(os.path.join(SHOTS, name))


def thumbnails_loaded(d):
    return d.execute_script(
        "const imgs=[...document.querySelectorAll('#grid .cell img')];"
        "return imgs.length>0 && imgs.every(i=>i.complete && i.naturalWidth>0 && !i.closest('.missing'));")


def wait_grid(d, n, what):
    until(d, lambda: len(cells(d)) == n and thumbnails_loaded(d), "%s: %d cells with thumbnails (have %d)"
          % (what, n, len(cells(d))))


def viewer_open(d):
    return d.execute_script("return document.getElementById('viewer').open")


def viewer_name(d):
    return d.find_element(By.ID, "viewer-name").text


def ask(d, answer):
    until(d, lambda: d.execute_script("return document.getElementById('ask').open"), "the question dialog")
    if answer is not None:
        field = d.find_element(By.ID, "ask-input")
        field.clear()
        field.send_keys(answer)
    d.find_element(By.ID, "ask-ok").click()


def select_cells(d, indexes):
    d.find_element(By.ID, "select-toggle").click()
    for i in indexes:
        cells(d)[i].find_element(By.TAG_NAME, "a").click()
    until(d, lambda: d.find_element(By.ID, "selection-count").text == "%d selected" % len(indexes), "selection count")


def nav(d, text):
    # The sidebar is drawn again when its counts come back from an action:
    # the entry is looked for and clicked in one script.
    clicked = d.execute_script(
        "const b=[...document.querySelectorAll('#sidebar .nav')].find(b=>b.innerText.trim().startsWith(arguments[0]));"
        "if (b) b.click(); return !!b;", text)
    check(clicked, "no sidebar entry " + text)


OVERFLOWS = """
const out = [];
for (const e of document.querySelectorAll('body *')) {
  if (!e.getClientRects().length) continue;                 // not shown
  if (e.closest('dialog:not([open])')) continue;
  if (['IMG', 'VIDEO', 'AUDIO', 'INPUT', 'SELECT', 'TEXTAREA', 'OPTION', 'PROGRESS'].includes(e.tagName)) continue;
  const cs = getComputedStyle(e);
  if (cs.textOverflow === 'ellipsis') continue;              // cut on purpose, whole text in its title
  if (e.scrollWidth > e.clientWidth + 1 && e.clientWidth > 0) {
    out.push(`${e.tagName}#${e.id}.${e.className} ${e.scrollWidth}>${e.clientWidth}: ${(e.textContent || '').slice(0, 40)}`);
  }
}
if (document.documentElement.scrollWidth > window.innerWidth) out.push('the page scrolls sideways');
return out;
"""


def no_overflow(d, what):
    bad = d.execute_script(OVERFLOWS)
    check(not bad, "%s: elements overflow their boxes: %r" % (what, bad))


def pick_open(d):
    return d.execute_script("return document.querySelector('.label-pick').open")


def open_pick(d):
    if not pick_open(d):
        d.find_element(By.CSS_SELECTOR, ".label-pick summary").click()
    until(d, lambda: pick_open(d), "the Labels pop-up opening")


def import_folder(d, path):
    field = d.find_element(By.ID, "import-path")
    field.clear()
    field.send_keys(path)
    d.find_element(By.ID, "import-start").click()


def decode_qr(d, name):
    img = d.find_element(By.ID, "pair-qr")
    until(d, lambda: d.execute_script("const i=document.getElementById('pair-qr');"
                                      "return i.src.startsWith('data:image/svg+xml') && i.complete && i.naturalWidth>0"),
          "the QR code")
    path = os.path.join(SHOTS, name)
    with open(path, "wb") as f:
        f.write(img.screenshot_as_png)
    out = subprocess.run(["zbarimg", "--raw", "-q", path], capture_output=True, text=True)
    check(out.returncode == 0, "zbarimg could not read the code: %s" % out.stderr)
    return out.stdout.strip()


def auth(code, device):
    body = json.dumps({"Method": "auth", "RegCode": code, "DeviceName": "Test phone", "DeviceUUID": device,
                       "Lat": "", "Long": ""}).encode()
    req = urllib.request.Request("http://127.0.0.1:1012/auth", data=body, method="POST",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read())


def main():
    os.makedirs(SHOTS, exist_ok=True)
    wait_gallery()
    profile = tempfile.mkdtemp(prefix="gallery-chromium-")
    d = browser(profile)
    try:
        run(d)
    except Exception:
        shot(d, "failure.png")
        raise
    finally:
        d.quit()


def run(d):
    d.get(BASE + "/")
    until(d, lambda: d.find_element(By.ID, "status").text == "Nothing to show here.", "the empty timeline")
    with urllib.request.urlopen(BASE + "/favicon.ico", timeout=5) as r:
        check(r.status == 200 and r.headers["Content-Type"] == "image/svg+xml", "the favicon")

    step("importing what is no folder says so and starts nothing")
    d.find_element(By.ID, "open-import").click()
    missing = os.path.join(FIXTURES, "nowhere")
    import_folder(d, missing)
    until(d, lambda: d.find_element(By.ID, "import-error").text != "", "the error for a missing folder")
    err = d.find_element(By.ID, "import-error").text
    check(err == "no folder %s (No such file or directory)" % missing, "missing folder: %r" % err)
    check(not d.find_element(By.ID, "import-progress").is_displayed(), "no progress for a missing folder")
    check(not d.find_element(By.ID, "import-summary").is_displayed(), "no summary for a missing folder")
    a_file = os.path.join(FIXTURES, "a.jpg")
    import_folder(d, a_file)
    until(d, lambda: "is not a folder" in d.find_element(By.ID, "import-error").text, "the error for a file's path")
    check(d.find_element(By.ID, "import-error").text == a_file + " is not a folder", "a file's path")
    with urllib.request.urlopen(BASE + "/api/import", timeout=5) as r:
        check(json.loads(r.read())["ended"] is False, "no run was started")
    # The browser logs each refusal (400) as a failed load; nothing else may be in its console.
    refused = [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]
    check(all("/api/import" in m and "400" in m for m in refused), "errors in the browser's console: %r" % refused)

    step("import through the page")
    import_folder(d, FIXTURES)
    seen = set()

    def finished():
        v = d.execute_script("const b=document.getElementById('import-bar'); return [b.value, b.max]")
        seen.add(tuple(v))
        return "finished" in d.find_element(By.ID, "import-counts").text and v[0] == v[1]
    until(d, finished, "the progress bar reaching the end", timeout=120)
    check(d.find_element(By.ID, "import-error").text == "", "no error after a good import")
    counts = d.find_element(By.ID, "import-counts").text
    check(counts.startswith("%d of %d files" % (EXPECTED_FILES, EXPECTED_FILES)), "import counts: " + counts)
    until(d, lambda: d.find_element(By.ID, "import-duplicates").text != "", "the duplicate report")
    dup = d.find_element(By.ID, "import-duplicates").text
    check("copy-of-a.jpg" in dup or "a.jpg" in dup, "the duplicate report names the copies: " + dup)
    summary = [li.text for li in d.find_elements(By.CSS_SELECTOR, "#import-summary-text li")]
    check(re.fullmatch(r"%d files in (\d+ h )?(\d+ min )?\d+ s, from %s\." % (EXPECTED_FILES, re.escape(FIXTURES)),
                       summary[0]), "summary head: %r" % summary)
    for want in ["New: 5 photos, 2 videos, 0 audio files.", "Already catalogued: 0 files.", "Duplicates: 1 file.",
                 "Moved: 0 files.", "Unknown type: 0 files.", "Skipped: 0 folders, 0 links, 0 files.", "Thumbnails not made: 0."]:
        check(want in summary, "the summary says %r: %r" % (want, summary))
    no_overflow(d, "the import dialog")
    shot(d, "import.png")
    d.find_element(By.CSS_SELECTOR, "#import .close-dialog").click()

    step("timeline: every file, every thumbnail")
    catalogued = EXPECTED_FILES - 1  # the duplicate is catalogued once
    wait_grid(d, catalogued, "timeline")
    months = [h.text for h in d.find_elements(By.CSS_SELECTOR, "#grid .month h2")]
    check(months[-2:] == ["May 2023", "March 2022"] and len(months) == 3, "months newest first: %r" % months)
    # Each cell at its thumbnail's proportions (the photos are 4:3, 3:4, 2:1, 1:1 and 4:3).
    ratios = d.execute_script("return [...document.querySelectorAll('#grid .cell')]"
                              ".filter(c=>!c.matches('.plain,.missing'))"
                              ".map(c=>[c.querySelector('img').alt, c.offsetWidth/c.offsetHeight])")
    for alt, ratio in ratios:
        for name, want in [("a.jpg", 4 / 3), ("b.jpg", 3 / 4), ("c.jpg", 2), ("d.jpg", 1)]:
            if " %s," % name in alt:
                check(abs(ratio - want) < 0.05, "%s shown at %.3f, not %.3f" % (name, ratio, want))
    alts = d.execute_script("return [...document.querySelectorAll('#grid img')].map(i=>i.alt)")
    check(all(a for a in alts), "every thumbnail has an alt text")
    shot(d, "timeline.png")

    photo_index = d.execute_script(
        "return [...document.querySelectorAll('#grid .cell img')].findIndex(i=>i.alt.startsWith('Photo'))")
    check(photo_index > 0, "a photo after the newest file")

    step("a label filters the grid")
    d.find_element(By.ID, "label-add").click()
    ask(d, "Beach")
    until(d, lambda: any(b.text.startswith("Beach") for b in d.find_elements(By.CSS_SELECTOR, "#nav-labels .nav")),
          "the new label")
    select_cells(d, [0, photo_index])
    d.find_element(By.CSS_SELECTOR, "#selection-bar [data-act='label']").click()
    until(d, lambda: "2 files changed" in d.find_element(By.ID, "status").text, "labelled")
    d.find_element(By.ID, "select-toggle").click()
    nav(d, "Beach")
    wait_grid(d, 2, "the label Beach")
    check(d.find_element(By.ID, "view-title").text == "Beach", "title of the label view")
    nav(d, "All photos")
    wait_grid(d, catalogued, "back to all")

    step("viewer opens and steps")
    cells(d)[photo_index].find_element(By.TAG_NAME, "a").click()
    until(d, lambda: viewer_open(d) and viewer_name(d) != "", "the viewer")
    first = viewer_name(d)
    until(d, lambda: d.execute_script("const i=document.querySelector('#viewer-stage > img'); return i && i.naturalWidth>0"),
          "the photo at full size")
    check(re.match(r"\d{4}-\d\d-\d\d", d.find_element(By.ID, "viewer-date").text), "the viewer's date")
    check(re.fullmatch(r"\d+ B|\d+\.\d (KiB|MiB)", d.find_element(By.ID, "viewer-size").text),
          "the viewer's size in vlctl's units: %r" % d.find_element(By.ID, "viewer-size").text)
    check("Beach" in d.find_element(By.ID, "viewer-labels").text, "the viewer's labels")
    shot(d, "viewer.png")
    d.find_element(By.ID, "viewer").send_keys(Keys.ARROW_RIGHT)
    until(d, lambda: viewer_name(d) != first, "stepping right")
    d.find_element(By.ID, "viewer").send_keys(Keys.ARROW_LEFT)
    until(d, lambda: viewer_name(d) == first, "stepping back")
    d.find_element(By.ID, "viewer-close").click()
    until(d, lambda: not viewer_open(d), "the viewer closing")

    step("Save writes the title and note to the file shown")
    ids = d.execute_script("return [...document.querySelectorAll('#grid .cell')].map(c=>Number(c.dataset.id))")
    first_id, second_id = ids[photo_index], ids[photo_index + 1]
    # The second file's record cannot be read (as during an import): the form
    # must not stay the first file's.
    d.execute_script("""
      window.__posts = [];
      const real = window.fetch;
      window.__realFetch = real;
      window.fetch = (url, opts) => {
        if (opts && opts.method === 'POST') window.__posts.push(String(url));
        if (String(url) === '/api/files/%d' && !(opts && opts.method))
          return Promise.resolve(new Response('{"Error":"an import is running"}', {status: 409}));
        return real(url, opts);
      };""" % second_id)
    cells(d)[photo_index].find_element(By.TAG_NAME, "a").click()
    until(d, lambda: viewer_open(d) and not d.find_element(By.ID, "detail-title").get_property("disabled"),
          "the first file's form")
    d.find_element(By.ID, "viewer").send_keys(Keys.ARROW_RIGHT)
    until(d, lambda: d.find_element(By.ID, "detail-title").get_property("disabled"), "the form of an unread file")
    d.execute_script("document.getElementById('detail-form').requestSubmit()")
    check(d.find_element(By.ID, "detail-title").get_attribute("value") == "", "no title of the file before")
    d.execute_script("window.fetch = window.__realFetch")
    d.find_element(By.ID, "viewer").send_keys(Keys.ARROW_LEFT)
    until(d, lambda: not d.find_element(By.ID, "detail-title").get_property("disabled"), "back on the first file")
    d.find_element(By.ID, "viewer").send_keys(Keys.ARROW_RIGHT)
    until(d, lambda: not d.find_element(By.ID, "detail-title").get_property("disabled") and
          viewer_name(d) != first, "the second file's form")
    d.find_element(By.ID, "detail-title").send_keys("Sunset")
    d.find_element(By.CSS_SELECTOR, "#detail-form button[type='submit']").click()
    until(d, lambda: d.find_element(By.ID, "detail-status").text == "Saved.", "saved")
    posts = d.execute_script("return window.__posts")
    check(posts == [], "no write while the file was unread: %r" % posts)
    with urllib.request.urlopen(BASE + "/api/files/%d" % second_id, timeout=5) as r:
        check(json.loads(r.read())["title"] == "Sunset", "the title went to the file shown")
    with urllib.request.urlopen(BASE + "/api/files/%d" % first_id, timeout=5) as r:
        check(json.loads(r.read())["title"] == "", "the file before kept its title")
    d.find_element(By.ID, "viewer-close").click()
    until(d, lambda: not viewer_open(d), "the viewer closing")

    step("a video seeks")
    video_index = d.execute_script(
        "return [...document.querySelectorAll('#grid .cell')].findIndex(c=>c.querySelector('.badge') && "
        "c.querySelector('img').alt.includes('.mp4'))")
    check(video_index >= 0, "a video cell")
    cells(d)[video_index].find_element(By.TAG_NAME, "a").click()
    until(d, lambda: d.execute_script("const v=document.querySelector('#viewer-stage video'); return v && v.readyState>=1"),
          "the video's metadata")
    seeked = d.execute_async_script(
        "const done=arguments[arguments.length-1]; const v=document.querySelector('#viewer-stage video');"
        "v.addEventListener('seeked',()=>done([v.currentTime, v.duration, v.error?v.error.code:0]),{once:true});"
        "v.addEventListener('error',()=>done(['error', v.error.code]),{once:true});"
        "v.currentTime=2.5;")
    check(seeked[0] != "error" and abs(seeked[0] - 2.5) < 0.3 and seeked[1] > 3, "seeking the video: %r" % seeked)
    shot(d, "video.png")
    d.find_element(By.ID, "viewer-close").click()

    step("a video the browser cannot play shows its thumbnail and a download link")
    mkv_index = d.execute_script(
        "return [...document.querySelectorAll('#grid .cell')].findIndex(c=>c.querySelector('img').alt.includes('.mkv'))")
    check(mkv_index >= 0, "the mkv cell")
    cells(d)[mkv_index].find_element(By.TAG_NAME, "a").click()
    until(d, lambda: d.execute_script("const a=document.querySelector('#viewer-stage .fallback a');"
                                      "return a && a.href.endsWith('download=1')"), "the download link")
    d.find_element(By.ID, "viewer-close").click()

    step("trash and restore")
    before = len(cells(d))
    name = cells(d)[1].find_element(By.TAG_NAME, "img").get_attribute("alt")
    select_cells(d, [1])
    d.find_element(By.CSS_SELECTOR, "#selection-bar [data-act='trash']").click()
    wait_grid(d, before - 1, "after moving to the bin")
    d.find_element(By.ID, "select-toggle").click()
    until(d, lambda: d.find_element(By.ID, "count-bin").text == "1", "the bin's count")
    nav(d, "Recycle bin")
    wait_grid(d, 1, "the recycle bin")
    check(cells(d)[0].find_element(By.TAG_NAME, "img").get_attribute("alt") == name, "the binned file")
    select_cells(d, [0])
    d.find_element(By.CSS_SELECTOR, "#selection-bar [data-act='restore']").click()
    until(d, lambda: d.find_element(By.ID, "status").text == "Nothing to show here.", "the bin emptied")
    d.find_element(By.ID, "select-toggle").click()
    nav(d, "All photos")
    wait_grid(d, before, "after restoring")

    step("search by an inclusive date range")
    d.execute_script("document.getElementById('search-from').value='2022-03-01';"
                     "document.getElementById('search-to').value='2022-03-09';")
    d.find_element(By.CSS_SELECTOR, "#search button[type='submit']").click()
    wait_grid(d, 2, "March 1st to 9th, both days included")
    check(d.find_element(By.ID, "view-title").text.startswith("Search: 2022-03-01 to 2022-03-09"), "the search's title")
    d.find_element(By.CSS_SELECTOR, "#search button[type='reset']").click()
    wait_grid(d, before, "after clearing the search")

    step("search by words typed in the box")
    box = d.find_element(By.ID, "search-text")
    box.send_keys("SÚNSET")  # the title "Sunset", case and accents aside
    box.send_keys(Keys.ENTER)
    wait_grid(d, 1, "the file titled Sunset")
    check(int(cells(d)[0].get_attribute("data-id")) == second_id, "the titled file is found")
    check(d.find_element(By.ID, "view-title").text == "Search: \u201cSÚNSET\u201d", "the search's title")
    shot(d, "search-words.png")
    box.clear()
    box.send_keys("JPG")  # a part of the names, with the date range
    d.execute_script("document.getElementById('search-from').value='2022-03-01';"
                     "document.getElementById('search-to').value='2022-03-09';")
    d.find_element(By.CSS_SELECTOR, "#search button[type='submit']").click()
    wait_grid(d, 2, "names holding jpg from March 1st to 9th")
    box.clear()
    hostile = '<img src=x onerror="document.title=1">'
    box.send_keys(hostile)
    d.execute_script("document.getElementById('search-from').value='';document.getElementById('search-to').value='';")
    d.find_element(By.CSS_SELECTOR, "#search button[type='submit']").click()
    until(d, lambda: d.find_element(By.ID, "status").text == "Nothing to show here.", "no file holds the markup")
    check(d.find_element(By.ID, "view-title").text == "Search: \u201c%s\u201d" % hostile, "the markup shown as text")
    check(d.title != "1" and not d.find_elements(By.CSS_SELECTOR, "#view-title img"), "the markup not run")
    d.find_element(By.CSS_SELECTOR, "#search button[type='reset']").click()
    wait_grid(d, before, "after clearing the words")

    step("delete for good, after a confirmation that says so")
    victim = cells(d)[-1].find_element(By.TAG_NAME, "img").get_attribute("alt")
    victim_name = re.match(r"\w+ (\S+),", victim).group(1)
    victim_path = [os.path.join(r, victim_name) for r, _, names in os.walk(FIXTURES) if victim_name in names]
    check(len(victim_path) == 1, "the file on the disk: %r" % victim_path)
    select_cells(d, [before - 1])
    d.find_element(By.CSS_SELECTOR, "#selection-bar [data-act='trash']").click()
    wait_grid(d, before - 1, "after moving it to the bin")
    d.find_element(By.ID, "select-toggle").click()
    nav(d, "Recycle bin")
    wait_grid(d, 1, "the bin")
    select_cells(d, [0])
    d.find_element(By.CSS_SELECTOR, "#selection-bar [data-act='delete']").click()
    until(d, lambda: d.execute_script("return document.getElementById('ask').open"), "the confirmation")
    check("leave the disk" in d.find_element(By.ID, "ask-text").text, "the confirmation says the files leave the disk")
    d.find_element(By.ID, "ask-ok").click()
    until(d, lambda: d.find_element(By.ID, "status").text == "Nothing to show here.", "the bin emptied for good")
    check(not os.path.exists(victim_path[0]), "the file left the disk")
    d.find_element(By.ID, "select-toggle").click()
    nav(d, "All photos")
    before -= 1
    wait_grid(d, before, "after deleting for good")

    step("pairing: the QR code decodes and its code pairs a phone once")
    d.find_element(By.ID, "open-pair").click()
    first_text = decode_qr(d, "qr-1.png")
    m = re.fullmatch(r"V:1;IP:[0-9.|]+;PORT:1012;RCODE:([0-9A-F]{32});", first_text)
    check(m, "pairing text %r" % first_text)
    old_code = m.group(1)
    d.find_element(By.ID, "pair-renew").click()
    until(d, lambda: decode_qr(d, "qr-2.png") != first_text, "a renewed code")
    new_code = re.search(r"RCODE:([0-9A-F]{32})", decode_qr(d, "qr-2.png")).group(1)
    check(auth(old_code, "phone-1")["Result"] != 0, "the replaced code is refused")
    r = auth(new_code, "phone-1")
    check(r["Result"] == 0 and r["AuthCode"], "the shown code pairs: %r" % r)
    d.find_element(By.CSS_SELECTOR, "#pair .close-dialog").click()
    d.find_element(By.ID, "open-pair").click()
    until(d, lambda: "Test phone" in d.find_element(By.ID, "pair-devices").text, "the paired device listed")
    shot(d, "pairing.png")
    d.find_element(By.CSS_SELECTOR, "#pair .close-dialog").click()

    step("the Labels pop-up closes on another view and on a dialog")
    d.find_element(By.ID, "label-add").click()
    ask(d, "Christmas at grandmother's house by the sea, with everyone")
    until(d, lambda: len(d.find_elements(By.CSS_SELECTOR, "#search-labels input")) == 2, "two labels to pick")
    open_pick(d)
    nav(d, "Beach")
    until(d, lambda: not pick_open(d), "the pop-up closing on another view")
    open_pick(d)
    d.find_element(By.ID, "open-pair").click()
    until(d, lambda: not pick_open(d), "the pop-up closing on a dialog")
    d.find_element(By.CSS_SELECTOR, "#pair .close-dialog").click()
    nav(d, "All photos")
    wait_grid(d, before, "all again")

    step("several labels mean every one, or any with the toggle")
    open_pick(d)
    for box in d.find_elements(By.CSS_SELECTOR, "#search-labels input"):
        box.click()
    d.find_element(By.CSS_SELECTOR, "#search button[type='submit']").click()
    until(d, lambda: d.find_element(By.ID, "status").text == "Nothing to show here.", "no file has both labels")
    open_pick(d)
    d.find_element(By.ID, "search-any").click()
    d.find_element(By.CSS_SELECTOR, "#search button[type='submit']").click()
    wait_grid(d, 2, "files with either label")
    check(" or " in d.find_element(By.ID, "view-title").text, "the title says or")

    step("no element overflows its box, at 1,400 and at 360 px")
    d.set_window_size(1400, 900)
    no_overflow(d, "a long search title at 1,400 px")
    title = d.find_element(By.ID, "view-title").rect
    search = d.find_element(By.ID, "search").rect
    check(abs(title["y"] - search["y"]) < 20, "the long title keeps the search on its row: %r %r" % (title, search))
    d.find_element(By.CSS_SELECTOR, "#search button[type='reset']").click()
    wait_grid(d, before, "after clearing")
    no_overflow(d, "the timeline at 1,400 px")
    shot(d, "wide.png")

    step("the duplicate report at its own address")
    nav(d, "Duplicates")
    until(d, lambda: d.current_url.endswith("/duplicates") and "copy-of-a.jpg" in d.find_element(By.ID, "duplicates-report").text,
          "the duplicates view")
    no_overflow(d, "the duplicates view")
    shot(d, "duplicates.png")
    d.get(BASE + "/duplicates")
    until(d, lambda: "copy-of-a.jpg" in d.find_element(By.ID, "duplicates-report").text, "the duplicates view by address")

    step("an import started from the page refreshes the counts with its dialog closed")
    more = tempfile.mkdtemp(prefix="more-", dir=os.path.dirname(FIXTURES))
    photos = sorted(os.path.join(r, n) for r, _, names in os.walk(FIXTURES) for n in names
                    if n.endswith(".jpg") and n != "copy-of-a.jpg")
    for i, src in enumerate(photos[:3]):
        with open(src, "rb") as f:
            data = f.read()
        with open(os.path.join(more, "new-%d.jpg" % i), "wb") as f:
            f.write(data + b"\0" * (i + 1))   # other bytes after the picture's end: new content
    d.get(BASE + "/")
    wait_grid(d, before, "the timeline")
    d.find_element(By.ID, "open-import").click()
    import_folder(d, more)
    d.find_element(By.CSS_SELECTOR, "#import .close-dialog").click()
    until(d, lambda: d.find_element(By.ID, "count-all").text == str(before + 3), "the sidebar's count after the import",
          timeout=120)
    wait_grid(d, before + 3, "the grid after the import")
    nav(d, "Duplicates")
    until(d, lambda: "found no file twice" in d.find_element(By.ID, "duplicates-report").text,
          "the latest import's report, not the first one's")
    before += 3
    nav(d, "All photos")

    step("while an import runs: browse, label and view what it has catalogued so far")
    live = tempfile.mkdtemp(prefix="live-", dir=os.path.dirname(FIXTURES))
    for i, src in enumerate(photos[:2]):
        with open(src, "rb") as f:
            data = f.read()
        with open(os.path.join(live, "live-%d.jpg" % i), "wb") as f:
            f.write(data + b"\1" * (i + 1))
    open(HOLD, "w").close()
    try:
        d.get(BASE + "/")
        wait_grid(d, before, "the timeline")
        d.find_element(By.ID, "open-import").click()
        import_folder(d, live)
        d.find_element(By.CSS_SELECTOR, "#import .close-dialog").click()

        def count():
            with urllib.request.urlopen(BASE + "/api/count", timeout=5) as r:
                return json.loads(r.read())
        # The walk catalogues both files, then the run waits for their thumbnails.
        until(d, lambda: count() == {"total": before + 2, "importing": True},
              "the import's files catalogued while it runs", timeout=60)
        d.get(BASE + "/")
        until(d, lambda: len(cells(d)) == before + 2, "the grid with the files catalogued so far")
        until(d, lambda: d.find_element(By.ID, "status").text == "%d files so far, importing" % (before + 2),
              "the count says so far: %r" % d.find_element(By.ID, "status").text)
        until(d, lambda: d.find_element(By.ID, "count-all").text == str(before + 2), "the sidebar's count so far")
        d.find_element(By.ID, "label-add").click()
        ask(d, "Live")
        # The sidebar is read again every few seconds while the import runs, so
        # its elements are looked at in one script each time.
        until(d, lambda: d.execute_script(
            "return [...document.querySelectorAll('#nav-labels .nav')].some(b=>b.textContent.trim().startsWith('Live'))"),
            "a label added during the import")
        select_cells(d, [0])
        d.execute_script("const s=document.getElementById('selection-label');"
                         "s.value=[...s.options].find(o=>o.text==='Live').value")
        d.find_element(By.CSS_SELECTOR, "#selection-bar [data-act='label']").click()
        until(d, lambda: "1 file changed" in d.find_element(By.ID, "status").text, "labelled during the import")
        d.find_element(By.ID, "select-toggle").click()
        cells(d)[0].find_element(By.TAG_NAME, "a").click()
        until(d, lambda: viewer_open(d) and not d.find_element(By.ID, "detail-title").get_property("disabled"),
              "the viewer with the file's details during the import")
        until(d, lambda: "Live" in d.find_element(By.ID, "viewer-labels").text, "the viewer's labels during the import")
        d.find_element(By.ID, "detail-title").clear()
        d.find_element(By.ID, "detail-title").send_keys("Taken while importing")
        d.find_element(By.CSS_SELECTOR, "#detail-form button[type='submit']").click()
        until(d, lambda: d.find_element(By.ID, "detail-status").text == "Saved.", "saved during the import")
        shot(d, "during-import.png")
        d.find_element(By.ID, "viewer-close").click()
        until(d, lambda: not viewer_open(d), "the viewer closing")
        with urllib.request.urlopen(BASE + "/api/import", timeout=5) as r:
            check(json.loads(r.read())["ended"] is False, "the import was running all along")
        refused = [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]
        check(not any("409" in m for m in refused), "nothing refused during the import: %r" % refused)
    finally:
        os.remove(HOLD)
    def ended():
        with urllib.request.urlopen(BASE + "/api/import", timeout=5) as r:
            return json.loads(r.read())["ended"]
    until(d, ended, "the import's end once its converter may run", timeout=120)
    d.get(BASE + "/")
    until(d, lambda: d.find_element(By.ID, "status").text == "%d files" % (before + 2), "the count once it has ended")
    before += 2

    step("360 px wide, by keyboard alone")
    d.set_window_size(360, 780)
    d.get(BASE + "/")
    wait_grid(d, before, "the narrow timeline")
    width = d.execute_script("return document.documentElement.scrollWidth")
    check(width <= 360, "no sideways scrolling at 360 px (%d)" % width)
    no_overflow(d, "the timeline at 360 px")
    d.find_element(By.ID, "menu-toggle").click()
    no_overflow(d, "the sidebar at 360 px")
    shot(d, "narrow-sidebar.png")
    d.execute_script("document.getElementById('menu-toggle').click()")  # the open sidebar covers the button
    until(d, lambda: not d.find_element(By.ID, "sidebar").is_displayed(), "the sidebar closing")
    check(d.find_element(By.ID, "menu-toggle").is_displayed(), "the menu button at 360 px")
    shot(d, "narrow.png")
    body = d.find_element(By.TAG_NAME, "body")
    body.send_keys(Keys.TAB)
    for _ in range(80):
        el = d.switch_to.active_element
        if el.tag_name == "a" and el.find_elements(By.XPATH, "ancestor::li[contains(@class,'cell')]"):
            break
        el.send_keys(Keys.TAB)
    else:
        raise AssertionError("tabbing never reached a photo")
    d.switch_to.active_element.send_keys(Keys.ENTER)
    until(d, lambda: viewer_open(d) and viewer_name(d) != "", "the viewer by keyboard")
    opened = viewer_name(d)
    d.switch_to.active_element.send_keys(Keys.ARROW_RIGHT)
    until(d, lambda: viewer_name(d) != opened, "stepping by keyboard")
    shot(d, "narrow-viewer.png")
    d.switch_to.active_element.send_keys(Keys.ESCAPE)
    until(d, lambda: not viewer_open(d), "closing by keyboard")
    check(d.switch_to.active_element.find_elements(By.XPATH, "ancestor::li[contains(@class,'cell')]"),
          "focus back on a photo")
    step("a thumbnail that could not be made shows the placeholder and is never asked for")
    with urllib.request.urlopen(BASE + "/api/files?limit=50", timeout=10) as resp:
        listed = json.loads(resp.read().decode())["files"]
    card = [f for f in listed if f["thumb"] and f["thumbExists"]][0]
    digest = card["thumb"].split("v=")[1]
    made = [os.path.join(r, n) for r, _, names in os.walk(os.path.join(STAGE, "thumbs")) for n in names
            if n == digest + ".png"]
    check(len(made) == 1, "the thumbnail file of %s: %r" % (card["name"], made))
    os.rename(made[0], made[0] + ".away")
    try:
        d.get(BASE + "/")
        cell = "#grid .cell[data-id='%d']" % card["id"]
        until(d, lambda: d.execute_script(
            "const c=document.querySelector(arguments[0]); return c && c.classList.contains('missing') && "
            "c.querySelector('img').src.endsWith('/missing.svg')", cell), "the placeholder of " + card["name"])
        asked = d.execute_script(
            "return performance.getEntriesByType('resource').map(e=>e.name).filter(n=>n.includes(arguments[0]))",
            "/api/files/%d/thumb" % card["id"])
        check(asked == [], "the page asked for a thumbnail that is not there: %r" % asked)
        shot(d, "missing-thumbnail.png")
    finally:
        os.rename(made[0] + ".away", made[0])

    # No script error and no breach of the page's security policy on the way.
    severe = [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]
    check(not severe, "errors in the browser's console: %r" % severe)
    print("browser checks passed", flush=True)


if __name__ == "__main__":
    main()
