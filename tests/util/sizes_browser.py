#!/usr/bin/python3
"""The gallery's and the phone page's size texts, run in headless chromium, against the table that
vlctl's SizeText meets (tests/util/sizetext_test.cpp): one unit system, binary units.

    sizes_browser.py SOURCE-DIR
"""
import os
import re
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

# The same cases as SizeTextTest.Table.
CASES = [(0, "0 B"), (1023, "1023 B"), (1024, "1.0 KiB"), (163840, "160.0 KiB"), (1048575, "1.0 MiB"),
         (5 * 1048576 + 300000, "5.3 MiB"), (1 << 40, "1.0 TiB"), (1536, "1.5 KiB"), (4700000000, "4.4 GiB")]


def function_source(path, name):
    text = open(path, encoding="utf-8").read()
    m = re.search(r"export function %s\(.*?\n}\n" % name, text, re.S)
    if not m:
        sys.exit("no function %s in %s" % (name, path))
    return m.group(0).replace("export ", "", 1)


def main():
    src = sys.argv[1]
    gallery = function_source(os.path.join(src, "src/webgallery/assets/format.js"), "size")
    phone = function_source(os.path.join(src, "src/phonepage/assets/words.js"), "bytesText")
    o = Options()
    o.binary_location = "/usr/bin/chromium"
    profile = tempfile.mkdtemp()
    for arg in ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--disable-dev-shm-usage", "--user-data-dir=" + profile]:
        o.add_argument(arg)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
    failed = []
    try:
        d.get("about:blank")
        got = d.execute_script(gallery + phone + "return arguments[0].map((n) => [size(n), bytesText(n)]);",
                               [n for n, _ in CASES])
        for (n, want), (g, p) in zip(CASES, got):
            if g != want:
                failed.append("gallery: %d reads %r, vlctl %r" % (n, g, want))
            if p != want:
                failed.append("phone page: %d reads %r, vlctl %r" % (n, p, want))
    finally:
        d.quit()
    if failed:
        sys.exit("\n".join(failed))
    print("sizes agree: %d cases" % len(CASES))


if __name__ == "__main__":
    main()
