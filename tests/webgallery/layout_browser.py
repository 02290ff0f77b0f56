#!/usr/bin/python3
"""The gallery's layout in Debian's headless Chromium, at 1400 x 900 and at
360 x 780, against the running service (started by e2e_run.sh inside a
private network namespace).

    layout_browser.py STAGE FIXTURES ARTEFACTS VLCTL FILES

Imports FIXTURES through the page, then checks at each size: the grid has
no gap at its right and every row but a day's last is full to 1 px; days
stand under their months; a label's name is cut only when longer than the
sidebar, children are indented under their parents, and a label's actions
open from its menu by keyboard; the theme toggles and is remembered. Keeps
a screenshot of the timeline, the viewer, the labels and the import at each
size, and prints how long the first screen took to render (not asserted).
"""
import os
import sys
import subprocess
import tempfile
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import gallery_browser as gb
from gallery_browser import BASE, check, step, wait_gallery

# Other browser tests import this file for its helpers, with arguments of their own.
if __name__ == "__main__":
    STAGE, FIXTURES, SHOTS, VLCTL = sys.argv[1:5]
    FILES = int(sys.argv[5])
LONG = "Christmas at grandmother's house by the sea, with all the cousins and the dogs"
SIZES = [(1400, 900), (360, 780)]


def until(d, fn, what, timeout=30):
    return gb.until(d, fn, what, timeout)


def vlctl(*args):
    out = subprocess.run([VLCTL] + list(args), capture_output=True, text=True, timeout=60)
    check(out.returncode == 0, "vlctl %s: %s %s" % (" ".join(args), out.stdout, out.stderr))
    return out.stdout


def browser(profile):
    return gb.browser(profile, size="1400,900", extra=["--hide-scrollbars"], script_timeout=30)


def shot(d, name):
    d.save_screenshot(os.path.join(SHOTS, name))


def size_window(d, w, h):
    # The window's inner size, what a screen of w x h shows.
    def fits():
        iw, ih = d.execute_script("return [window.innerWidth, window.innerHeight]")
        if [iw, ih] == [w, h]:
            return True
        outer = d.get_window_size()
        d.set_window_size(outer["width"] + w - iw, outer["height"] + h - ih)
        return False
    d.set_window_size(w, h)
    until(d, fits, "the window at %dx%d" % (w, h))


def cells(d):
    return d.find_elements(By.CSS_SELECTOR, "#grid .cell")


def grid_ready(d, n):
    return d.execute_script(
        "const c=[...document.querySelectorAll('#grid .cell')];"
        "return c.length===arguments[0] && "
        "c.every(x=>{const i=x.querySelector('img'); return i.complete && i.naturalWidth>0});", n)


def all_read(d, n):
    """Scrolls on to the timeline's end, as a person would, until its n cells are read with their pictures;
    then back to the top. Months are read as they come near the view."""
    if grid_ready(d, n):
        d.execute_script("window.scrollTo(0, 0)")
        return True
    d.execute_script("window.scrollTo(0, document.documentElement.scrollHeight)")
    return False


# Rows of each day's list, by the cells' tops: [{full, width, cells, gapRight}] with the list's width.
ROWS = """
const out = [];
const grid = document.getElementById('grid').getBoundingClientRect();
const main = document.getElementById('main');
const ms = getComputedStyle(main);
const inner = main.getBoundingClientRect().right - parseFloat(ms.paddingRight);
for (const ul of document.querySelectorAll('#grid .cells')) {
  const box = ul.getBoundingClientRect();
  const rows = new Map();
  for (const li of ul.children) {
    const r = li.getBoundingClientRect();
    const key = Math.round(r.top);
    if (!rows.has(key)) rows.set(key, []);
    rows.get(key).push(r);
  }
  const list = [...rows.values()];
  list.forEach((row, i) => out.push({
    last: i === list.length - 1, n: row.length, day: ul.closest('.day').dataset.day,
    left: row[0].left - box.left, right: box.right - row[row.length - 1].right,
    heights: [...new Set(row.map(r => Math.round(r.height)))],
  }));
}
return {rows: out, gridRight: inner - grid.right, listWidth: grid.width,
        sideways: document.documentElement.scrollWidth > window.innerWidth};
"""


def check_rows(d, what):
    got = d.execute_script(ROWS)
    check(not got["sideways"], "%s: the page scrolls sideways" % what)
    check(abs(got["gridRight"]) <= 1, "%s: a gap of %.1f px at the grid's right" % (what, got["gridRight"]))
    full = [r for r in got["rows"] if not r["last"]]
    check(full, "%s: some day has a full row" % what)
    for r in got["rows"]:
        check(abs(r["left"]) <= 1, "%s: a row starts %.1f px in: %r" % (what, r["left"], r))
        check(len(r["heights"]) == 1, "%s: a row's cells differ in height: %r" % (what, r))
        if not r["last"]:
            check(abs(r["right"]) <= 1, "%s: a row of %s ends %.1f px short of the right: %r"
                  % (what, r["day"], r["right"], r))
        else:
            check(r["right"] >= -1, "%s: a last row overflows: %r" % (what, r))
    return got


LABELS = """
return [...document.querySelectorAll('#nav-labels li')].map(li => {
  const n = li.querySelector('.name');
  const range = document.createRange();
  range.selectNodeContents(n);
  return {name: n.textContent, title: n.title, left: n.getBoundingClientRect().left,
          text: range.getBoundingClientRect().width, box: n.clientWidth, cut: n.scrollWidth > n.clientWidth,
          side: document.getElementById('sidebar').clientWidth};
});
"""


def check_labels(d, what):
    got = {l["name"]: l for l in d.execute_script(LABELS)}
    check(set(got) == {"Holiday", "Beach", "Dunes", LONG}, "%s: the labels: %r" % (what, list(got)))
    for name in ["Holiday", "Beach", "Dunes"]:
        check(not got[name]["cut"], "%s: the short name %s is cut: %r" % (what, name, got[name]))
    check(got[LONG]["cut"] and got[LONG]["title"] == LONG, "%s: the long name is cut, whole in its tooltip: %r"
          % (what, got[LONG]))
    check(got[LONG]["text"] > got[LONG]["side"] - 60, "%s: the long name was cut though it had room" % what)
    check(got["Beach"]["left"] >= got["Holiday"]["left"] + 10, "%s: Beach is indented under Holiday" % what)
    check(got["Dunes"]["left"] >= got["Beach"]["left"] + 10, "%s: Dunes is indented under Beach" % what)
    order = [l["name"] for l in d.execute_script(LABELS)]
    check(order.index("Beach") == order.index("Holiday") + 1 and order.index("Dunes") == order.index("Beach") + 1,
          "%s: children follow their parent: %r" % (what, order))


FIRST_SCREEN = """
const done = arguments[arguments.length - 1];
function ready() {
  const imgs = [...document.querySelectorAll('#grid .cell img')].filter(i => {
    const r = i.getBoundingClientRect();
    return r.top < window.innerHeight && r.bottom > 0;
  });
  return imgs.length > 0 && imgs.every(i => i.complete && i.naturalWidth > 0);
}
(function poll() {
  if (ready()) requestAnimationFrame(() => done(performance.now()));
  else setTimeout(poll, 5);
})();
"""


# The grid module's rows for a table of widths and proportions, in the page.
JUSTIFY = """
const done = arguments[arguments.length - 1];
import('/grid.js').then(({ justify }) => {
  const out = [];
  const cases = [
    [1137, 230, [1.5, 0.75, 1, 2, 0.5625, 1.333, 3, 0.4, 1, 1, 1, 1.5, 0.75]],
    [360, 120, [1.5, 0.75, 1, 2, 0.5625, 1.333, 3, 0.4, 1, 1]],
    [333, 120, [3, 3, 3, 0.4, 0.4]],
    [1400, 214, [1]],
    [97, 120, [0.4, 3, 1, 1]],
    [1000, 200, []],
  ];
  for (const [width, target, aspects] of cases) {
    const sizes = justify(aspects, width, target, 4);
    const rows = [];
    let row = [];
    let x = 0;
    sizes.forEach((s, i) => {
      row.push(s);
      x += s.w + (row.length > 1 ? 4 : 0);
      if (x >= width) { rows.push({ x, row, full: true }); row = []; x = 0; }
    });
    if (row.length) rows.push({ x, row, full: false });
    out.push({ width, target, n: sizes.length, want: aspects.length, rows: rows.map(r => ({
      x: r.x, full: r.full, heights: [...new Set(r.row.map(s => s.h))] })) });
  }
  done(out);
}, (e) => done(String(e)));
"""


def check_justify(d):
    got = d.execute_async_script(JUSTIFY)
    check(isinstance(got, list), "the grid module: %r" % got)
    for c in got:
        check(c["n"] == c["want"], "a size for every cell: %r" % c)
        for i, r in enumerate(c["rows"]):
            check(len(r["heights"]) == 1, "one height a row: %r" % c)
            if r["full"]:
                check(r["x"] == c["width"], "a full row exactly %d px: %r" % (c["width"], c))
            else:
                check(i == len(c["rows"]) - 1 and r["x"] < c["width"] and r["heights"] == [c["target"]],
                      "only the last row short, at the target height: %r" % c)


def main():
    os.makedirs(SHOTS, exist_ok=True)
    wait_gallery()
    profile = tempfile.mkdtemp(prefix="gallery-layout-")
    d = browser(profile)
    try:
        run(d)
    except Exception:
        shot(d, "failure.png")
        raise
    finally:
        d.quit()


def run(d):
    size_window(d, 1400, 900)
    d.get(BASE + "/")
    until(d, lambda: d.find_element(By.ID, "status").text == "Nothing to show here.", "the empty timeline")

    check_justify(d)

    step("import")
    d.find_element(By.ID, "open-import").click()
    d.find_element(By.ID, "import-path").send_keys(FIXTURES)
    d.find_element(By.ID, "import-start").click()
    until(d, lambda: "finished" in d.find_element(By.ID, "import-counts").text, "the import's end", timeout=120)
    until(d, lambda: d.find_element(By.ID, "import-duplicates").text != "", "the import's report")
    shot(d, "import-1400x900.png")
    d.find_element(By.CSS_SELECTOR, "#import .close-dialog").click()

    step("labels: a tree with a long name")
    vlctl("label", "add", "Holiday")
    vlctl("label", "add", "Beach", "--parent", "Holiday")
    vlctl("label", "add", "Dunes", "--parent", "Beach")
    vlctl("label", "add", LONG)

    for w, h in SIZES:
        tag = "%dx%d" % (w, h)
        step("the timeline at " + tag)
        size_window(d, w, h)
        started = time.time()
        d.get(BASE + "/")
        rendered = d.execute_async_script(FIRST_SCREEN)
        print("first screen rendered at %s: %.0f ms after the navigation began (%.0f ms seen by the test)"
              % (tag, rendered, (time.time() - started) * 1000), flush=True)
        until(d, lambda: all_read(d, FILES), "%d cells with their pictures" % FILES)
        got = check_rows(d, "the timeline at " + tag)
        months = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#grid .month > h2")]
        check(months == ["June 2024", "May 2024"], "months newest first: %r" % months)
        days = d.execute_script("return [...document.querySelectorAll('#grid .day')].map(x=>"
                                "[x.closest('.month').dataset.month, x.querySelector('h3').textContent])")
        check([x[1] for x in days[:4]] == ["Friday 21 June 2024", "Sunday 9 June 2024", "Sunday 2 June 2024",
                                           "Thursday 30 May 2024"], "the days under their months: %r" % days)
        check(all(m == (day_month(t)) for m, t in days), "each day in its month: %r" % days)
        ratios = d.execute_script(
            "return [...document.querySelectorAll('#grid .cell:not(.plain)')].map(c=>{const i=c.querySelector('img');"
            "return [c.offsetWidth, c.offsetHeight, i.naturalWidth/i.naturalHeight]})")
        for width, height, natural in ratios:
            # In whole pixels: a cell is its picture's proportions to a pixel or so of its width.
            check(abs(width - natural * height) <= 1.5 + natural / 2,
                  "a cell of %dx%d for a picture of %.3f" % (width, height, natural))
        plain = d.execute_script("return [...document.querySelectorAll('#grid .cell.plain')].map(c=>"
                                 "[c.querySelector('img').getAttribute('src'), c.offsetWidth, c.offsetHeight])")
        check(len(plain) == 1 and plain[0][0] == "/audio.svg" and plain[0][1] == plain[0][2],
              "the sound: a square card with its kind's icon: %r" % plain)
        heights = {r["heights"][0] for r in got["rows"] if r["last"]}
        print("rows at %s: %d; the days' last rows %s px high" % (tag, len(got["rows"]), sorted(heights)), flush=True)
        shot(d, "timeline-" + tag + ".png")

        step("the viewer at " + tag)
        cells(d)[1].find_element(By.TAG_NAME, "a").click()
        until(d, lambda: d.execute_script("const i=document.querySelector('#viewer-stage > img');"
                                          "return document.getElementById('viewer').open && i && i.naturalWidth>0"),
              "the viewer's photo")
        shot(d, "viewer-" + tag + ".png")
        d.find_element(By.ID, "viewer").send_keys(Keys.ESCAPE)
        until(d, lambda: not d.execute_script("return document.getElementById('viewer').open"), "the viewer closing")

        step("the labels at " + tag)
        if w < 700:
            d.find_element(By.ID, "menu-toggle").click()
            until(d, lambda: d.find_element(By.ID, "sidebar").is_displayed(), "the sidebar opening")
        d.execute_script("document.getElementById('nav-labels').scrollIntoView()")
        until(d, lambda: len(d.find_elements(By.CSS_SELECTOR, "#nav-labels li")) == 4, "the four labels")
        check_labels(d, "the sidebar at " + tag)
        shot(d, "labels-" + tag + ".png")
        if w < 700:
            d.execute_script("document.getElementById('menu-toggle').click()")

        if w < 700:
            step("the import at " + tag)
            # The folder again: every file already catalogued, a summary that says so.
            d.find_element(By.ID, "open-import").click()
            until(d, lambda: d.find_element(By.ID, "import").is_displayed(), "the import dialog")
            field = d.find_element(By.ID, "import-path")
            field.clear()
            field.send_keys(FIXTURES)
            d.find_element(By.ID, "import-start").click()
            until(d, lambda: "finished" in d.find_element(By.ID, "import-counts").text, "the second import's end",
                  timeout=120)
            until(d, lambda: d.find_element(By.ID, "import-duplicates").text != "", "the second import's report")
            summary = d.find_element(By.ID, "import-summary-text").text
            check("Already catalogued: %d files." % FILES in summary, "the second import's summary: %r" % summary)
            box = d.execute_script("const r=document.getElementById('import').getBoundingClientRect();"
                                   "return [r.left, r.right]")
            check(box[0] >= 0 and box[1] <= w, "the import dialog within the window: %r" % box)
            shot(d, "import-" + tag + ".png")
            d.find_element(By.CSS_SELECTOR, "#import .close-dialog").click()

    step("a resize lays the rows out again")
    size_window(d, 1000, 800)
    until(d, lambda: abs(d.execute_script(ROWS)["gridRight"]) <= 1, "the grid following the width")
    check_rows(d, "the timeline at 1000 px")

    step("a label's menu by keyboard")
    size_window(d, 1400, 900)
    more = d.find_element(By.CSS_SELECTOR, "#nav-labels li:first-child .more-button")
    check(more.get_attribute("aria-label") == "Actions for label Holiday", "the menu button names its label")
    more.send_keys(Keys.ENTER)
    until(d, lambda: d.switch_to.active_element.get_attribute("role") == "menuitem", "the menu's first item focused")
    check(d.switch_to.active_element.text == "Rename...", "Rename first")
    d.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
    check(d.switch_to.active_element.text == "Delete...", "Delete next")
    d.switch_to.active_element.send_keys(Keys.ESCAPE)
    until(d, lambda: not d.find_elements(By.CSS_SELECTOR, ".label-menu"), "the menu closing")
    check(d.switch_to.active_element == more, "focus back on the menu button")
    more.send_keys(Keys.ENTER)
    until(d, lambda: d.switch_to.active_element.get_attribute("role") == "menuitem", "the menu again")
    d.switch_to.active_element.send_keys(Keys.ENTER)
    until(d, lambda: d.execute_script("return document.getElementById('ask').open"), "the rename dialog")
    field = d.find_element(By.ID, "ask-input")
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys("Holidays")
    field.send_keys(Keys.ENTER)
    until(d, lambda: any(l["name"] == "Holidays" for l in d.execute_script(LABELS)), "renamed by keyboard")
    outline = d.execute_script(
        "const b=document.querySelector('#nav-labels .more-button'); b.focus();"
        "return document.querySelector(':focus-visible') === b && getComputedStyle(b).outlineStyle")
    check(outline and outline != "none", "focus is visible on the menu button: %r" % outline)

    step("the theme: the system's, then the toggle's, remembered")
    def theme():
        return d.execute_script("return [document.documentElement.dataset.theme || '',"
                                "getComputedStyle(document.documentElement).backgroundColor]")
    before = theme()
    check(before[0] == "", "no theme chosen yet: %r" % before)
    d.find_element(By.ID, "theme-toggle").click()
    dark = theme()
    check(dark[0] == "dark" and dark[1] != before[1], "the toggle turns it dark: %r %r" % (before, dark))
    d.get(BASE + "/")
    until(d, lambda: all_read(d, FILES), "the timeline again")
    check(theme() == dark, "the dark theme remembered: %r" % (theme(),))
    check(d.find_element(By.ID, "theme-toggle").get_attribute("aria-pressed") == "true", "the toggle says so")
    shot(d, "timeline-dark-1400x900.png")
    d.find_element(By.ID, "theme-toggle").click()
    check(theme()[0] == "light", "and back to light")

    severe = [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]
    check(not severe, "errors in the browser's console: %r" % severe)
    print("layout checks passed", flush=True)


def day_month(text):
    months = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
              "November", "December"]
    parts = text.split()
    return "%s-%02d" % (parts[3], months.index(parts[2]) + 1)


if __name__ == "__main__":
    main()
