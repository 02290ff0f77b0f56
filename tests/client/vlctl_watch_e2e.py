"""The watched folders through vlctl, against the running service: after an
import, a photo copied into the folder is catalogued with its thumbnail by
itself, vlctl status says what is watched and what was caught, and the
import's own state, outcome and report are those of the client's import.

Usage: python3 vlctl_watch_e2e.py <vlctl> <stage folder>
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time

VLCTL = sys.argv[1]
STAGE = sys.argv[2]


def expect(value, wanted, what):
    if value != wanted:
        raise AssertionError("%s: got %r, want %r" % (what, value, wanted))


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def vlctl(*args, code=0):
    r = subprocess.run([VLCTL] + list(args), cwd=STAGE, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    expect(r.returncode, code, "vlctl %s exit code (stderr %r)" % (" ".join(args), r.stderr.decode()))
    return r.stdout.decode()


def js(*args):
    return json.loads(vlctl(*(args + ("--json",))))


def wait_for(cond, what, bound=60):
    """Waits for `cond`; the bound only catches a hang."""
    deadline = time.time() + bound
    while not cond():
        check(time.time() < deadline, "not within %d s: %s" % (bound, what))
        time.sleep(0.1)


def names():
    return {f["FileName"]: f for f in js("files")}


def report():
    path = os.path.join(STAGE, "dfile", "dfile.json")
    return open(path).read() if os.path.exists(path) else None


def main():
    deadline = time.time() + 20
    while subprocess.run([VLCTL, "status"], cwd=STAGE, capture_output=True).returncode != 0:
        check(time.time() < deadline, "the service does not answer")
        time.sleep(0.1)
    media = os.path.join(STAGE, "media")
    vlctl("import", "media")
    status = js("status")
    expect(status["WatchStatus"]["On"], 1, "the watch runs")
    expect(status["WatchStatus"]["Folders"], 1, "the imported folder is watched")
    check(re.search(r"^watching:   1 folder \([\d,]+ of [\d,]+ watches\)$", vlctl("status"), re.M), vlctl("status"))
    state, outcome, dfile = status["FileLoadPrcInfo"], js("wait")["ImportOutcome"], report()

    # A photo copied in: catalogued with its thumbnail, nobody asking.
    shutil.copy(os.path.join(STAGE, "new.jpg"), os.path.join(media, "new.jpg"))
    wait_for(lambda: "new.jpg" in names(), "the copied photo is catalogued")
    thumb = names()["new.jpg"]["ThumbnailPath"]
    wait_for(lambda: os.path.exists(thumb), "its thumbnail %s" % thumb)
    wait_for(lambda: re.search(r"^  caught:   .*  %s: new$" % re.escape(os.path.join(media, "new.jpg")),
                               vlctl("status"), re.M), "status names the change")

    # A deleted file stays catalogued and is shown missing.
    os.remove(os.path.join(media, "b.jpg"))
    shutil.copy(os.path.join(STAGE, "sentinel.jpg"), os.path.join(media, "sentinel.jpg"))
    wait_for(lambda: "sentinel.jpg" in names(), "the file copied after the deletion")
    check("b.jpg" in names(), "the deleted file is still catalogued")
    check(os.path.join(media, "b.jpg") in vlctl("files", "--missing"), "files --missing shows it")

    # The import's own state, outcome and report are the client's import's.
    after = js("status")
    expect(after["FileLoadPrcInfo"], state, "GetBatchFileLoadState")
    expect(js("wait")["ImportOutcome"], outcome, "GetImportOutcome")
    expect(report(), dfile, "the duplicate-file report")
    wait_for(lambda: js("status")["WatchStatus"]["Caught"] >= 2, "the status counts what was caught")
    print("watch scenario passed")


main()
