#!/usr/bin/python3
"""Times a phone upload through the phone's page in headless Chromium over
loopback, against bench/upload_bench's client in the same run, and the page's
MD5 rate.

    /work/shared/tools/netns-run -- /usr/bin/python3 bench/phone_page_bench.py [MiB] [build]

(or any private network namespace: the service binds port 1012). Stages the
service from the build tree (default build/) in a folder of its own below
/tmp, with thumbnail tools that exit at once (/bin/true), as upload_bench
has, and a file of pseudo-random bytes (default 200 MiB) named as a video.
Pairs the page with a code from `vlctl pair --text`, then, best of three,
picks the file and times from the pick to the page's summary: the MD5 in
the page's Worker, the announcement, the 1 MiB chunks (read from the file 4
MiB at a time, base64 by the browser's own encoder, the next chunk made
while one is sent, one request at a time) and the completion. Each run sends other content, so
nothing is "already on the computer". In the same run, upload_bench uploads
the same size with its client (4 MiB chunks over one keep-alive connection).
It prints both times, the ratio page / upload_bench (target: at most 2),
the page's MD5 rate, hashed alone in its Worker (best of three), and the
machine's load average before and after: the browser's many processes and
threads lose more to a busy machine than upload_bench's one client does. Everything
it wrote is removed afterwards.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

MIB = int(sys.argv[1]) if len(sys.argv) > 1 else 200
BUILD = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build")
ORIGIN = "http://127.0.0.1:1012"
REPEATS = 3


def stage(root):
    s = os.path.join(root, "stage")
    for d in ("bin", "conf", "dat", "up", "thumbs"):
        os.makedirs(os.path.join(s, d))
    shutil.copy(os.path.join(BUILD, "src", "VLService"), s)
    shutil.copy(os.path.join(BUILD, "libexiv", "libexiv.so"), s)
    for tool in ("convert.exe", "ffmpeg.exe", "ffprobe.exe"):
        os.symlink("/bin/true", os.path.join(s, "bin", tool))
    with open(os.path.join(s, "conf", "logs.xml"), "w") as f:
        f.write('<logging>\n  <filter enabled="true"><tag>file</tag><type>file</type><level>WARNING</level>'
                '<property name="filename">run.log</property></filter>\n</logging>\n')
    with open(os.path.join(s, "conf", "config.cfg"), "w") as f:
        f.write("\n[Main]\nThumbRootPath: %s/thumbs\nUploadPath: %s/up\nWebAddress: 127.0.0.1:19091\n" % (s, s))
    subprocess.run([os.path.join(BUILD, "tools", "catalogue-create"), os.path.join(s, "dat", "file.dat")],
                   check=True, capture_output=True)
    return s


def wait_up():
    deadline = time.time() + 30
    while True:
        try:
            with urllib.request.urlopen(urllib.request.Request(ORIGIN + "/check", data=b"{}"), timeout=2):
                return
        except OSError:
            if time.time() > deadline:
                sys.exit("the service does not answer")
            time.sleep(0.05)


def browser(profile):
    o = Options()
    o.binary_location = "/usr/bin/chromium"
    for arg in ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--disable-dev-shm-usage", "--disable-renderer-backgrounding",
                "--disable-background-timer-throttling", "--disable-backgrounding-occluded-windows",
                "--user-data-dir=" + profile]:
        o.add_argument(arg)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
    d.set_script_timeout(600)
    return d


def content(path, n):
    """A file of `n` MiB, other bytes each time."""
    with open(path, "wb") as f:
        for _ in range(n):
            f.write(os.urandom(1 << 20))


def page_upload(d, path):
    d.get(ORIGIN + "/")
    WebDriverWait(d, 30).until(lambda _: d.find_element(By.ID, "upload-view").is_displayed())
    d.execute_script("document.getElementById('pick').style.cssText='width:10px;height:10px;opacity:1'")
    t0 = time.perf_counter()
    d.find_element(By.ID, "pick").send_keys(path)
    WebDriverWait(d, 600, poll_frequency=0.02).until(
        lambda _: d.execute_script("return document.getElementById('summary').dataset.done==='1'"))
    t = time.perf_counter() - t0
    state = d.execute_script("return document.querySelector('#files li').dataset.state")
    if state != "sent":
        sys.exit("the page did not send the file: " + state)
    return t


def page_md5_rate(d, path):
    d.execute_script("const i=document.createElement('input'); i.type='file'; i.id='bench-pick';"
                     "document.body.append(i)")
    d.find_element(By.ID, "bench-pick").send_keys(path)
    return d.execute_async_script(
        "const done=arguments[arguments.length-1]; const f=document.getElementById('bench-pick').files[0];"
        "import('/phone/hasher.js').then(async (h)=>{await h.hashFile(new Blob(['x']));"
        " const t0=performance.now(); await h.hashFile(f); done(f.size/1e6/((performance.now()-t0)/1000));})")


def main():
    root = tempfile.mkdtemp(prefix="phone-page-bench-")
    need = 3 * MIB * (1 << 20) + (512 << 20)
    if shutil.disk_usage(root).free < need:
        sys.exit("not enough free space in /tmp")
    service = None
    d = None
    try:
        s = stage(root)
        service = subprocess.Popen([os.path.join(s, "VLService")], cwd=s, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        wait_up()
        text = subprocess.run([os.path.join(BUILD, "client", "vlctl"), "pair", "--text"], capture_output=True,
                              text=True, check=True).stdout
        code = re.search(r"RCODE:([0-9A-F]{32});", text).group(1)
        d = browser(os.path.join(root, "profile"))
        d.get(ORIGIN + "/#code=" + code)
        WebDriverWait(d, 30).until(lambda _: d.find_element(By.ID, "pair-view").is_displayed())
        d.find_element(By.ID, "pair-go").click()
        WebDriverWait(d, 30).until(lambda _: d.find_element(By.ID, "upload-view").is_displayed())
        load = os.getloadavg()
        print("phone_page_bench: %d MiB through the page (1 MiB chunks), Chromium headless, loopback; "
              "load average %.1f on %d cores" % (MIB, load[0], os.cpu_count()), flush=True)
        times = []
        for i in range(REPEATS):
            path = os.path.join(root, "clip%d.mp4" % i)
            content(path, MIB)
            times.append(page_upload(d, path))
            os.remove(path)
            shutil.rmtree(os.path.join(s, "up"))
            os.makedirs(os.path.join(s, "up"))
        page = min(times)
        path = os.path.join(root, "hash.bin")
        content(path, MIB)
        rate = max(page_md5_rate(d, path) for _ in range(REPEATS))
        os.remove(path)
        d.quit()
        d = None
        service.send_signal(signal.SIGTERM)
        service.wait(30)
        service = None
        out = subprocess.run([os.path.join(BUILD, "bench", "upload_bench"), str(MIB), root], capture_output=True,
                             text=True, check=True).stdout
        m = re.search(r"upload over loopback\s*:\s*([0-9.]+) s", out)
        if not m:
            sys.exit("upload_bench: " + out)
        client = float(m.group(1))
        mb = MIB * 1.048576
        print("page upload (pick to summary): %8.3f s  %8.1f MB/s" % (page, mb / page))
        print("upload_bench client          : %8.3f s  %8.1f MB/s" % (client, mb / client))
        print("ratio page / upload_bench    : %8.2f   (target: at most 2)" % (page / client))
        print("page MD5 in its Worker       : %8.1f MB/s" % rate)
        print("load average at the end      : %8.1f" % os.getloadavg()[0])
    finally:
        if d is not None:
            d.quit()
        if service is not None:
            service.kill()
            service.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
