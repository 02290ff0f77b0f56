"""Helpers the gallery's browser tests share: the service's address, waiting for
the gallery to answer, its JSON API, Debian's headless Chromium with the options
every test runs it with, and waiting for a condition in the page.

Each browser test is run as a script from this folder, so Python finds this
module beside it.
"""
import json
import os
import time
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

BASE = "http://127.0.0.1:19091"


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def step(name):
    print("-- " + name, flush=True)


def api(path, body=None):
    """GET path, or POST body as JSON with the headers the gallery asks of a page's request."""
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


def wait_import_end(timeout=60):
    deadline = time.time() + timeout
    while not api("/api/import")["ended"]:
        check(time.time() < deadline, "the import does not end")
        time.sleep(0.1)


def browser(profile, size="1280,900", extra=(), script_timeout=20):
    """Headless Chromium with its own profile, nothing fetched on its own account, the console logged."""
    o = Options()
    o.binary_location = "/usr/bin/chromium"
    for arg in ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--disable-quic", "--disable-dev-shm-usage",
                "--user-data-dir=" + profile, "--window-size=" + size] + list(extra):
        o.add_argument(arg)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
    d.set_script_timeout(script_timeout)
    return d


def until(d, fn, what, timeout=20, on_timeout=None):
    """fn()'s first true value, polled; on a time-out, an AssertionError naming what (and on_timeout()'s words)."""
    try:
        return WebDriverWait(d, timeout, poll_frequency=0.1).until(lambda _: fn())
    except TimeoutException:
        raise AssertionError("timed out: " + what + (on_timeout() if on_timeout else ""))


def details(d):
    """The camera rows of the viewer: name -> shown text."""
    return d.execute_script(
        "const out={}; const l=document.getElementById('viewer-camera');"
        "for (const dt of l.querySelectorAll('dt')) out[dt.textContent]=dt.nextElementSibling.textContent;"
        "return out;")


def open_viewer(d, file_id, name, timeout=20):
    """Closes the viewer if open, then opens file_id's cell and waits for the viewer to show name."""
    d.execute_script("if (document.getElementById('viewer').open) document.getElementById('viewer-close').click()")
    d.find_element(By.CSS_SELECTOR, '.cell[data-id="%d"] a' % file_id).click()
    until(d, lambda: d.find_element(By.ID, "viewer-name").text == name, "the viewer of " + name, timeout)


def check_console(d):
    logs = [e["message"] for e in d.get_log("browser")]
    bad = [m for m in logs if "Content Security Policy" in m or "Uncaught" in m]
    check(not bad, "the browser's console: %r" % bad)


def check_nothing_outside(d):
    """Nothing the page loaded came from anywhere but the gallery, and nothing broke its policy."""
    urls = d.execute_script("return performance.getEntriesByType('resource').map(e => e.name)")
    outside = [u for u in urls if not u.startswith(BASE + "/")]
    check(not outside, "loaded from outside: %r" % outside)
    check_console(d)
