#!/usr/bin/python3
"""The phone's page in a real browser: Debian's headless Chromium driven by
Selenium as a phone (mobile emulation, 390 x 844, touch) at
http://10.77.0.1:1012/, against the staged service, which this script starts,
stops and starts again, inside one private network namespace.

    phone_e2e.py GENERATED STAGE MEDIA ARTEFACTS VLCTL

Checks: the browser's pairing link of `vlctl pair --browser`; a replaced code
gives its message; a code from `vlctl pair --text` pairs and the device is in
the gallery's paired devices; three photos and a 40 MB video land byte for
byte in <device>(<id>)/<YYYY-MM>/ (the EXIF photo in June 2019), catalogued
with the device's label, with thumbnails, listed by `vlctl files`; the same
files again are all "already on the computer" with no /file request; a 60 MB
video at 1 MiB/s, the page reloaded halfway and the file picked again, goes
on from an offset above 0 and completes; the service stopped halfway through
a video and started again, the page completes it; the page's MD5 equals the
service's on files of many sizes; a clean console and no request that leaves
the page's origin. Screenshots go to ARTEFACTS.
"""
import filecmp
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, sys.argv[1])
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import TimeoutException  # noqa: E402
from selenium.webdriver.chrome.options import Options  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

from staged_service import StagedService, check, expect  # noqa: E402

STAGE, MEDIA, SHOTS, VLCTL = sys.argv[2:6]
ORIGIN = "http://10.77.0.1:1012"
GALLERY = "http://127.0.0.1:19091"
UP = os.path.join(STAGE, "up")
THUMBS = os.path.join(STAGE, "thumbs")
WRONG_CODE = "this code is no longer valid; show a new one with vlctl pair or the gallery"
MIB = 1 << 20
RUNS = []


def step(name):
    print("-- " + name, flush=True)


def probe():
    req = urllib.request.Request(ORIGIN + "/check", data=b"{}", method="POST")
    with urllib.request.urlopen(req, timeout=5) as r:
        return r.status


def service():
    run = StagedService(STAGE, "run%d" % (len(RUNS) + 1), probe)
    RUNS.append(run)
    run.wait_http()
    return run


def vlctl(*args):
    out = subprocess.run([VLCTL] + list(args), capture_output=True, text=True, timeout=60)
    check(out.returncode == 0, "vlctl %s: %s %s" % (" ".join(args), out.stdout, out.stderr))
    return out.stdout


def browser(profile):
    o = Options()
    o.binary_location = "/usr/bin/chromium"
    for arg in ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--disable-quic", "--disable-dev-shm-usage",
                "--user-data-dir=" + profile]:
        o.add_argument(arg)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    o.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": 390, "height": 844, "pixelRatio": 2.0, "touch": True},
        "userAgent": "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
                     "Chrome/120.0 Mobile Safari/537.36"})
    o.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
    d.set_script_timeout(120)
    d.execute_cdp_cmd("Network.enable", {})
    return d


def until(d, fn, what, timeout=60):
    try:
        return WebDriverWait(d, timeout, poll_frequency=0.1).until(lambda _: fn())
    except TimeoutException:
        shot(d, "timeout.png")
        raise AssertionError("timed out: " + what)


def shot(d, name):
    d.save_screenshot(os.path.join(SHOTS, name))


# ---- what the browser sent and logged ----

REQUESTS = []  # [url, method, has body] of every request the page made
CONSOLE = []


def drain_logs(d):
    for e in d.get_log("performance"):
        m = json.loads(e["message"])["message"]
        if m.get("method") == "Network.requestWillBeSent":
            r = m["params"]["request"]
            REQUESTS.append((r["url"], r["method"], bool(r.get("hasPostData") or r.get("postData"))))
    CONSOLE.extend(d.get_log("browser"))


def file_requests(d):
    drain_logs(d)
    return [r for r in REQUESTS if r[0] == ORIGIN + "/file"]


def severe(entries):
    return [e["message"] for e in entries if e["level"] == "SEVERE"]


# ---- the page ----

def visible(d, id_):
    return d.find_element(By.ID, id_).is_displayed()


def pick(d, names):
    d.execute_script("document.getElementById('pick').style.cssText='width:10px;height:10px;opacity:1'")
    d.find_element(By.ID, "pick").send_keys("\n".join(os.path.join(MEDIA, n) for n in names))


def rows(d):
    return d.execute_script(
        "return [...document.querySelectorAll('#files li')].map(li=>({name: li.querySelector('.name').textContent,"
        " state: li.dataset.state, text: li.querySelector('.state').textContent, held: +(li.dataset.held||0),"
        " resumed: +(li.dataset.resumedFrom||0)}))")


def wait_summary(d, what, timeout=180):
    until(d, lambda: d.execute_script("return document.getElementById('summary').dataset.done==='1'"), what, timeout)
    return d.find_element(By.ID, "summary").text


def reset_summary(d):
    d.execute_script("delete document.getElementById('summary').dataset.done")


def throttle(d, bytes_per_second):
    d.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": bytes_per_second})


def unthrottle(d):
    throttle(d, -1)


# ---- the service's side ----

def device_folder(uuid):
    folders = [f for f in os.listdir(UP) if f.endswith("(%s)" % uuid)]
    expect(folders, ["Test phone(%s)" % uuid], "the device folder")
    return os.path.join(UP, folders[0])


def stored(uuid, name):
    found = []
    for month in os.listdir(device_folder(uuid)):
        p = os.path.join(device_folder(uuid), month, name)
        if os.path.exists(p):
            found.append((month, p))
    check(len(found) == 1, "%s stored once: %r" % (name, found))
    return found[0]


def same_bytes(uuid, name):
    month, path = stored(uuid, name)
    check(filecmp.cmp(path, os.path.join(MEDIA, name), shallow=False), "%s byte for byte" % name)
    return month


def main():
    os.makedirs(SHOTS, exist_ok=True)
    run = service()
    profile = tempfile.mkdtemp(prefix="phone-chromium-")
    d = browser(profile)
    try:
        scenario(d, run)
    except Exception:
        shot(d, "failure.png")
        raise
    finally:
        d.quit()
        for r in RUNS:
            if r.proc.poll() is None:
                r.kill()


def scenario(d, run):
    step("vlctl pair --browser: one link per address")
    links = json.loads(vlctl("pair", "--browser", "--json"))
    m = re.fullmatch(r"http://10\.77\.0\.1:1012/#code=([0-9A-F]{32})", links["BrowserLinks"][0])
    check(m and len(links["BrowserLinks"]) == 1, "the browser link: %r" % links)
    replaced = m.group(1)
    terminal = vlctl("pair", "--browser")
    check(links["BrowserLinks"][0].split("#")[0] in terminal and "phone's camera" in terminal,
          "the terminal shows the link: " + terminal)

    step("a replaced code gives its message")
    d.get(ORIGIN + "/#code=" + replaced)
    until(d, lambda: visible(d, "pair-view"), "the pairing form")
    expect(d.find_element(By.ID, "pair-code").get_attribute("value"), replaced, "the code from the link")
    expect(d.execute_script("return location.hash"), "", "the fragment taken out of the address bar")
    d.find_element(By.ID, "pair-go").click()
    until(d, lambda: d.find_element(By.ID, "pair-status").text == WRONG_CODE, "the wrong code's message")
    shot(d, "wrong-code.png")

    step("pair with a code from vlctl pair --text")
    text = vlctl("pair", "--text")
    code = re.search(r"RCODE:([0-9A-F]{32});", text).group(1)
    d.get(ORIGIN + "/#code=" + code)
    until(d, lambda: visible(d, "pair-view"), "the pairing form")
    name = d.find_element(By.ID, "device-name")
    name.clear()
    name.send_keys("Test phone")
    d.find_element(By.ID, "pair-go").click()
    until(d, lambda: visible(d, "upload-view"), "the upload view")
    check("Test phone" in d.find_element(By.ID, "paired-as").text, "paired as the name typed")
    uuid = d.execute_script("return localStorage.getItem('vl.deviceUUID')")
    check(re.fullmatch(r"[0-9a-f]{32}", uuid or "") and d.execute_script("return localStorage.getItem('vl.authCode')"),
          "the pairing kept in localStorage")
    width = d.execute_script("return document.documentElement.scrollWidth")
    check(width <= 390, "no sideways scrolling at 390 px (%d)" % width)
    with urllib.request.urlopen(GALLERY + "/api/devices", timeout=10) as r:
        devices = json.loads(r.read())["devices"]
    check(any(x["name"] == "Test phone" for x in devices), "the gallery's paired devices: %r" % devices)
    shot(d, "paired.png")
    d.refresh()
    until(d, lambda: visible(d, "upload-view"), "a paired page skips the pairing")

    step("three photos and a 40 MB video")
    first = ["exif2019.jpg", "plain.jpg", "drawing.png", "video40.mov"]
    pick(d, first)
    until(d, lambda: visible(d, "keep-open"), "the keep-open notice")
    check("keep this page open and the screen on" in d.find_element(By.ID, "keep-open").text, "the notice's words")
    summary = wait_summary(d, "the first upload")
    states = rows(d)
    expect([r["state"] for r in states], ["sent"] * 4, "every file sent: %r" % states)
    check("4 sent" in summary, "the summary: " + summary)
    shot(d, "uploaded.png")
    now = time.strftime("%Y-%m")
    months = {n: same_bytes(uuid, n) for n in first}
    expect(months["exif2019.jpg"], "2019-06", "the EXIF photo's month")
    for n in first[1:]:
        expect(months[n], now, n + "'s month")
    listed = json.loads(vlctl("files", "--label", "Test phone", "--json"))
    listed = listed if isinstance(listed, list) else listed.get("files", listed)
    names = sorted(f.get("FileName") or f.get("name") for f in listed)
    expect(names, sorted(first), "vlctl files lists them under the device's label")
    for n in first:
        md5 = hashlib.md5(open(os.path.join(MEDIA, n), "rb").read()).hexdigest().upper()
        thumb = os.path.join(THUMBS, os.path.basename(device_folder(uuid)), months[n], md5 + ".png")
        until(d, lambda: os.path.exists(thumb) and os.path.getsize(thumb) > 0, "the thumbnail of " + n)

    step("the same files again: already on the computer, no /file request")
    before = len(file_requests(d))
    reset_summary(d)
    pick(d, first)
    wait_summary(d, "the second pick")
    states = rows(d)
    expect([r["text"] for r in states], ["already on the computer"] * 4, "every file already there")
    expect(len(file_requests(d)), before, "/file requests for the second pick")
    shot(d, "already.png")

    step("a 60 MB video at 1 MiB/s, the page reloaded halfway")
    throttle(d, MIB)
    reset_summary(d)
    pick(d, ["video60.mov"])
    until(d, lambda: rows(d)[0]["held"] >= 30 * MIB, "half the video sent", timeout=180)
    d.refresh()
    unthrottle(d)
    until(d, lambda: visible(d, "upload-view"), "the page after the reload")
    pick(d, ["video60.mov"])
    until(d, lambda: rows(d)[0]["resumed"] > 0 or rows(d)[0]["state"] == "sent", "the upload resumed")
    resumed = rows(d)[0]["resumed"]
    check(resumed >= 30 * MIB, "goes on from the offset the computer holds (%d)" % resumed)
    wait_summary(d, "the resumed upload")
    expect(rows(d)[0]["state"], "sent", "the resumed video")
    same_bytes(uuid, "video60.mov")
    shot(d, "resumed.png")

    step("the service stopped halfway through a video and started again")
    drain_logs(d)
    quiet = severe(CONSOLE)
    check(not quiet, "errors in the browser's console: %r" % quiet)
    # Slow enough that the stop comes well before the end, also on a busy machine.
    throttle(d, MIB)
    reset_summary(d)
    pick(d, ["video16.mov"])
    until(d, lambda: rows(d)[0]["held"] >= 4 * MIB, "a quarter of the video sent", timeout=120)
    run.stop()
    until(d, lambda: "trying again" in rows(d)[0]["text"], "the page waiting for the computer")
    shot(d, "waiting.png")
    unthrottle(d)
    run = service()
    wait_summary(d, "the upload after the restart")
    expect(rows(d)[0]["state"], "sent", "the video after the restart")
    same_bytes(uuid, "video16.mov")
    shot(d, "restarted.png")

    step("the page's MD5 against the service's on many sizes")
    manifest = [line.split() for line in open(os.path.join(MEDIA, "digests", "manifest.txt"))]
    d.execute_script("const i=document.createElement('input'); i.type='file'; i.multiple=true; i.id='digest-pick';"
                     "document.body.append(i)")
    d.find_element(By.ID, "digest-pick").send_keys("\n".join(os.path.join(MEDIA, "digests", n) for n, _ in manifest))
    got = d.execute_async_script(
        "const done=arguments[arguments.length-1];"
        "import('/phone/hasher.js').then(async (h)=>{const out={};"
        " for (const f of document.getElementById('digest-pick').files) out[f.name]=await h.hashFile(f);"
        " done(out);}).catch(e=>done({error: String(e)}))")
    for n, want in manifest:
        expect(got.get(n), want, "the page's MD5 of %s (%d bytes)" % (n, os.path.getsize(os.path.join(MEDIA, "digests", n))))
    # The same bytes fed in pieces of odd sizes, most of them starting off a
    # 4-byte boundary: the scratch block and the carried remainder.
    got = d.execute_async_script(
        "const done=arguments[arguments.length-1];"
        "import('/phone/md5.js').then(async ({Md5})=>{const out={}; const steps=[1,3,62,64,65,127,4099,70001];"
        " for (const f of document.getElementById('digest-pick').files) {"
        "  if (f.size > (2 << 20)) continue;"
        "  const b=new Uint8Array(await f.arrayBuffer()); const m=new Md5();"
        "  for (let at=0, k=0; at<b.length; k++) { const n=steps[k % steps.length]; m.update(b.subarray(at, at+n)); at+=n; }"
        "  out[f.name]=m.hex().toUpperCase(); }"
        " done(out);}).catch(e=>done({error: String(e)}))")
    check("error" not in got, "the page's MD5 in pieces: %s" % got.get("error"))
    for n, want in manifest:
        if n in got:
            expect(got[n], want, "the page's MD5 of %s fed in odd pieces" % n)
    check(len(got) > 50, "files hashed in odd pieces: %d" % len(got))
    # A chunk's body, made as bytes, is the record as JSON.stringify writes it.
    same = d.execute_async_script(
        "const done=arguments[arguments.length-1];"
        "import('/phone/chunks.js').then(({chunkBody})=>{"
        " const base={SvrUUID:'S', AuthCode:'A\u00e9\\\"', DeviceUUID:'D', FId:'', FType:'video', FMd5:'M'};"
        " const data='QUJD+/=='; const want=JSON.stringify({...base, Method:'upload_data', FOffset:5, FCrc32:0, FDataLen:7, FData:data});"
        " done(new TextDecoder().decode(chunkBody(base, 5, 7, data)) === want);}).catch(e=>done(String(e)))")
    expect(same, True, "a chunk's body against JSON.stringify of its record")

    step("no request left the origin; the console stayed clean")
    drain_logs(d)
    # Every request to the network went to the page's origin (the browser's
    # own chrome:// pages, such as its first empty tab, are not the page's).
    away = [u for u, _, _ in REQUESTS if re.match(r"(https?|wss?|ftp):", u) and not u.startswith(ORIGIN + "/")]
    check(any(u == ORIGIN + "/file" for u, _, _ in REQUESTS), "the page's requests were seen")
    check(not away, "requests away from the origin: %r" % away)
    # While the service was stopped, the page's tries were refused: the
    # browser logs those, and nothing else may be there.
    errors = [m for m in severe(CONSOLE) if "ERR_CONNECTION_REFUSED" not in m and "ERR_CONNECTION_RESET" not in m
              and "ERR_EMPTY_RESPONSE" not in m]
    check(not errors, "errors in the browser's console: %r" % errors)
    run.stop()
    print("phone page checks passed", flush=True)


if __name__ == "__main__":
    main()
