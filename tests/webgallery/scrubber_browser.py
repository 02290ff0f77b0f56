#!/usr/bin/python3
"""The timeline's scrubber in Debian's headless Chromium, at 1400 x 900 and
at 360 x 780, against the running service (started by e2e_run.sh inside a
private network namespace) over a catalogue of many months.

    scrubber_browser.py ARTEFACTS FILES

At each size: a click on a month of the scrubber puts that month's first
day right under the header, and the listing is asked only for months near
it; a drag jumps to where it ends without reading the months it passed; the
keyboard steps by month and by year; the viewer steps across a month's end
after a jump. Prints how long a jump takes to show its pictures (not
asserted) and how many listing requests each jump made; keeps screenshots.
"""
import os
import sys
import tempfile
import time
import urllib.parse

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layout_browser as lb  # noqa: E402  (its helpers; its arguments are read only when run itself)
from gallery_browser import api  # noqa: E402

BASE = lb.BASE
SHOTS = sys.argv[1]
FILES = int(sys.argv[2])
check, step, until = lb.check, lb.step, lb.until

# The listing requests since the last clear, as [from, to, ct] of each.
REQUESTS = """
return performance.getEntriesByType('resource').map(e => new URL(e.name)).filter(u => u.pathname === '/api/files')
  .map(u => [u.searchParams.get('from') || '', u.searchParams.get('ct') || '']);
"""

# The month sections: key, top and bottom in the window, cells held.
SECTIONS = """
return [...document.querySelectorAll('#grid > .month')].map(s => {
  const r = s.getBoundingClientRect();
  return [s.dataset.month, r.top, r.bottom, s.querySelectorAll('.cell').length];
});
"""

# Times a jump in the page: from the press on the scrubber to the frame in
# which the month's pictures in view are all shown.
TIMED = """
const key = arguments[0];
window.jumpShown = window.jumpAsked = null;
document.getElementById('scrubber').addEventListener('pointerdown', () => {
  window.jumpAsked = performance.now();
  (function poll() {
    const s = document.getElementById('month-' + key);
    const imgs = s ? [...s.querySelectorAll('.cell img')].filter(i => i.getBoundingClientRect().top < innerHeight) : [];
    if (imgs.length && imgs.every(i => i.complete && i.naturalWidth > 0)) window.jumpShown = performance.now();
    else requestAnimationFrame(poll);
  })();
}, { once: true });
"""

HEADER = """
const t = document.querySelector('.top');
return getComputedStyle(t).position === 'sticky' ? t.getBoundingClientRect().bottom : 0;
"""


def months():
    return [m["month"] for m in api("/api/overview")["months"]]


def clear(d):
    d.execute_script("performance.clearResourceTimings()")


def requested(d):
    return [r[0][:7] for r in d.execute_script(REQUESTS)]


def settled(d, key):
    """Month `key` read and right under the header, its first pictures shown, nothing on its way."""
    return d.execute_script("""
const key = arguments[0], line = arguments[1];
const s = document.getElementById('month-' + key);
if (!s || !s.querySelector('.cell')) return false;
if (scrollY > 0 && Math.abs(s.getBoundingClientRect().top - line) > 1.5) return false;
const imgs = [...s.querySelectorAll('.cell img')].filter(i => i.getBoundingClientRect().top < innerHeight);
return imgs.length > 0 && imgs.every(i => i.complete && i.naturalWidth > 0);
""", key, d.execute_script(HEADER))


def near(d, key, order, span):
    i = order.index(key)
    return set(order[max(0, i - span):i + span + 1])


def check_requests(d, key, order, what):
    time.sleep(0.5)  # anything late would have been asked by now
    got = requested(d)
    allowed = near(d, key, order, 4)
    check(got and all(m in allowed for m in got),
          "%s: the listing asked only for months near %s: %r" % (what, key, got))
    check(key in got, "%s: %s itself was read: %r" % (what, key, got))
    # The months in view or near it are those read: none of the months held are far from the view.
    held = [s for s in d.execute_script(SECTIONS) if s[3] > 0]
    far = [s[0] for s in held if s[0] not in allowed and s[0] in got]
    check(not far, "%s: months read far from the view: %r" % (what, far))
    return len(got)


def month_files(key):
    """Every card of month `key`, newest first, page by page."""
    out, cursor = [], ""
    while True:
        page = api("/api/files?from=%s-01&to=%s-31&limit=1000%s" % (key, key, cursor))
        out += page["files"]
        if not page["next"]:
            return out
        cursor = "&ct=%s&cid=%d" % (urllib.parse.quote(page["next"]["ct"]), page["next"]["cid"])


def first_day_of(key):
    """The month's newest day, "YYYY-MM-DD", by the listing."""
    page = api("/api/files?from=%s-01&to=%s-31&limit=1" % (key, key))
    return page["files"][0]["time"][:10]


def scrubber_point(d, key):
    """The offset from the scrubber's middle that lies on month `key`."""
    return d.execute_script("""
const el = document.getElementById('scrubber');
const r = el.getBoundingClientRect();
const ticks = [...el.querySelectorAll('.tick')].map(t => parseFloat(t.style.top) / 100);
const i = arguments[0];
const top = ticks[i], bottom = i + 1 < ticks.length ? ticks[i + 1] : 1;
return [0, Math.round((top + bottom) / 2 * r.height - r.height / 2)];
""", months_index(key))


ORDER = []


def months_index(key):
    return ORDER.index(key)


def at_top(d, key, what):
    check(d.execute_script("return document.getElementById('scrubber').getAttribute('aria-valuetext')")
          == month_name(key), "%s: the scrubber names %s" % (what, key))
    day = d.execute_script("const s=document.getElementById('month-'+arguments[0]);"
                           "return s.querySelector('.day').dataset.day", key)
    check(day == first_day_of(key), "%s: the month's first day %s first: %r" % (what, first_day_of(key), day))


def month_name(key):
    names = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
             "November", "December"]
    return "%s %s" % (names[int(key[5:]) - 1], key[:4])


def viewer_name(d):
    return d.execute_script("return document.getElementById('viewer-name').textContent")


def run(d):
    global ORDER
    ORDER = months()
    check(len(ORDER) == 108, "nine years of months: %d" % len(ORDER))
    for w, h in lb.SIZES:
        tag = "%dx%d" % (w, h)
        lb.size_window(d, w, h)
        step("the newest months at " + tag)
        d.execute_script("performance.setResourceTimingBufferSize(100000)")
        d.get(BASE + "/")
        d.execute_script("performance.setResourceTimingBufferSize(100000)")
        until(d, lambda: settled(d, ORDER[0]), "the newest month")
        status = d.find_element(By.ID, "status").text
        check(status == "%s files" % format(FILES, ","), "the count of every file: %r" % status)
        first = check_requests(d, ORDER[0], ORDER, "the first screen")
        print("first screen at %s: %d listing requests of %d months" % (tag, first, len(ORDER)), flush=True)
        scrub = d.find_element(By.ID, "scrubber")
        check(scrub.is_displayed(), "the scrubber shows")
        years = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#scrubber .year")]
        check("2024" in years and "2016" in years, "the years on the scrubber: %r" % years)

        step("a click on a month at " + tag)
        target = "2018-05"
        clear(d)
        x, y = scrubber_point(d, target)
        d.execute_script(TIMED, target)
        ActionChains(d).move_to_element_with_offset(scrub, x, y).click().perform()
        until(d, lambda: settled(d, target), "the month clicked at the top")
        took = until(d, lambda: d.execute_script("return window.jumpShown && window.jumpShown - window.jumpAsked"),
                     "the jump timed")
        print("jump to %s at %s: %.0f ms from the press to its pictures on the screen (of which %d ms the page waits "
              "still before reading)" % (target, tag, took, 120), flush=True)
        at_top(d, target, "the click")
        n = check_requests(d, target, ORDER, "the click")
        print("the click read %d pages" % n, flush=True)
        shot = os.path.join(SHOTS, "scrubber-jump-%s.png" % tag)
        d.save_screenshot(shot)

        step("the viewer across the month's ends at " + tag)
        cells = d.find_elements(By.CSS_SELECTOR, "#month-%s .cell a" % target)
        cells[0].click()
        until(d, lambda: d.execute_script("return document.getElementById('viewer').open"), "the viewer")
        name = viewer_name(d)
        check(name.startswith("IMG_201805_"), "the month's first file: %r" % name)
        d.find_element(By.ID, "viewer").send_keys(Keys.ARROW_LEFT)
        until(d, lambda: viewer_name(d).startswith("IMG_201806_"), "back into June 2018, the month before")
        newer = month_files("2018-06")
        check(viewer_name(d) == newer[-1]["name"], "the last file of June 2018: %r" % viewer_name(d))
        d.find_element(By.ID, "viewer").send_keys(Keys.ARROW_RIGHT)
        until(d, lambda: viewer_name(d) == name, "forward again into May")
        d.find_element(By.ID, "viewer").send_keys(Keys.ESCAPE)
        # The last file of the month, then forward into April.
        last = d.find_elements(By.CSS_SELECTOR, "#month-%s .cell a" % target)[-1]
        d.execute_script("arguments[0].scrollIntoView({block: 'center'})", last)
        last.click()
        until(d, lambda: d.execute_script("return document.getElementById('viewer').open"), "the viewer again")
        # The last card held of May: past it the rest of May when more pages are to come, else April's first.
        after = [f["name"] for f in month_files(target)] + [month_files("2018-04")[0]["name"]]
        want = after[after.index(viewer_name(d)) + 1]
        d.find_element(By.ID, "viewer").send_keys(Keys.ARROW_RIGHT)
        until(d, lambda: viewer_name(d) == want, "on to %s, the file after" % want)
        if FILES < 10000:
            check(want.startswith("IMG_201804_"), "into April 2018, the month after: %r" % want)
        d.find_element(By.ID, "viewer").send_keys(Keys.ESCAPE)
        until(d, lambda: not d.execute_script("return document.getElementById('viewer').open"), "the viewer closing")

        step("a drag at " + tag)
        # The big month lies between; the drag ends on 2016-02.
        d.execute_script("window.scrollTo(0, 0)")
        until(d, lambda: settled(d, ORDER[0]), "the newest month again")
        time.sleep(0.3)
        clear(d)
        end = "2016-02"
        x0, y0 = scrubber_point(d, ORDER[1])
        x1, y1 = scrubber_point(d, end)
        chain = ActionChains(d).move_to_element_with_offset(scrub, x0, y0).click_and_hold()
        for k in range(1, 11):
            chain = chain.move_to_element_with_offset(scrub, x0, y0 + (y1 - y0) * k // 10).pause(0.03)
        chain.perform()
        check(d.execute_script("return document.getElementById('scrubber').classList.contains('dragging')"),
              "the drag is on")
        d.save_screenshot(os.path.join(SHOTS, "scrubber-drag-%s.png" % tag))
        ActionChains(d).release().perform()
        until(d, lambda: settled(d, end), "the month the drag ended on")
        at_top(d, end, "the drag")
        got = requested(d)
        check("2019-03" not in got, "the big month passed over is not read: %r" % got)
        n = check_requests(d, end, ORDER, "the drag")
        print("the drag read %d pages" % n, flush=True)

        step("the keyboard at " + tag)
        scrub.send_keys(Keys.ARROW_UP)
        until(d, lambda: settled(d, "2016-03"), "a month newer by the arrow key")
        at_top(d, "2016-03", "Arrow Up")
        # Page Up goes to the newest month of the year first, then a year on.
        scrub.send_keys(Keys.PAGE_UP)
        until(d, lambda: settled(d, "2016-12"), "the year's newest month by Page Up")
        scrub.send_keys(Keys.PAGE_UP)
        until(d, lambda: settled(d, "2017-12"), "a year newer by Page Up")
        scrub.send_keys(Keys.PAGE_DOWN)
        until(d, lambda: settled(d, "2016-12"), "the year before by Page Down")
        clear(d)
        scrub.send_keys(Keys.HOME)
        until(d, lambda: settled(d, ORDER[0]), "the newest month by Home")
        # Still held from the start: read again only if it was dropped.
        got = requested(d)
        check(all(m in near(d, ORDER[0], ORDER, 4) for m in got), "Home: only the newest months read: %r" % got)
        scrub.send_keys(Keys.END)
        until(d, lambda: d.execute_script(
            "const s=document.getElementById('month-2016-01'); const r=s.getBoundingClientRect();"
            "return s.querySelector('.cell') && r.top < innerHeight && r.bottom > 0"), "the oldest month by End")
        check(d.execute_script("return document.getElementById('scrubber').getAttribute('aria-valuetext')")
              == "January 2016", "the scrubber names the oldest month")
        outline = d.execute_script("return getComputedStyle(document.getElementById('scrubber')).outlineStyle")
        check(outline and outline != "none", "focus on the scrubber is visible: %r" % outline)

        step("what the page holds at " + tag)
        held = d.execute_script("return document.querySelectorAll('#grid .cell').length")
        print("cells held at %s after the jumps: %d of %d" % (tag, held, FILES), flush=True)
        check(held < FILES, "not every file is held: %d" % held)
        if w < 700:
            continue
        # Every month in turn by the keyboard, each at the top in its turn: the
        # months left behind go back to placeholders once too many cards are held,
        # and the month in view stays where it is meanwhile.
        scrub.send_keys(Keys.HOME)
        until(d, lambda: settled(d, ORDER[0]), "the newest month by Home again")
        most = 0
        for key in ORDER[1:]:
            scrub.send_keys(Keys.ARROW_DOWN)
            until(d, lambda: settled(d, key) or (key >= "2016-01" and key <= "2016-06" and d.execute_script(
                "return !!document.querySelector('#month-%s .cell')" % key)), "%s by the arrow key" % key)
            most = max(most, d.execute_script("return document.querySelectorAll('#grid .cell').length"))
        dropped = d.execute_script("return [...document.querySelectorAll('#grid > .month')].filter(s =>"
                                   "!s.querySelector('.cell') && parseFloat(s.querySelector('.rest').style.height) > 0)"
                                   ".map(s => s.dataset.month)")
        print("every month in turn: at most %d cells held of %d; %d months back to placeholders"
              % (most, FILES, len(dropped)), flush=True)
        check(most <= 3000 + 500, "at most 3,000 cards and a page held: %d" % most)
        check(ORDER[0] in dropped, "the newest month, far behind, is a placeholder again: %r" % dropped[:5])

    severe = [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]
    check(not severe, "errors in the browser's console: %r" % severe)
    print("scrubber checks passed", flush=True)


def main():
    os.makedirs(SHOTS, exist_ok=True)
    lb.wait_gallery()
    d = lb.browser(tempfile.mkdtemp(prefix="gallery-scrubber-"))
    try:
        run(d)
    except Exception:
        d.save_screenshot(os.path.join(SHOTS, "failure.png"))
        raise
    finally:
        d.quit()


if __name__ == "__main__":
    main()
