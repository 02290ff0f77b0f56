"""Drives the running service with vlctl as a script would: runs each command,
checks its exit code and its output, in --json and as tables, and saves what
the catalogue checks after the run need in <stage>/out/.

Usage: python3 vlctl_e2e.py <vlctl> <stage folder> <scenario>

Scenarios:
  full  import a fixture tree, then files, show, labels, label, tag, search,
        trash and restore, delete, note, pair (decoded with zbarimg and used
        for a phone's /auth), status, settings and roots
"""
import json
import os
import re
import subprocess
import sys
import time
import urllib.request

VLCTL = sys.argv[1]
STAGE = sys.argv[2]
OUT = os.path.join(STAGE, "out")


def expect(value, wanted, what):
    if value != wanted:
        raise AssertionError("%s: got %r, want %r" % (what, value, wanted))


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def vlctl(*args, code=0):
    """Runs vlctl in the stage folder with no terminal; its output text."""
    r = subprocess.run([VLCTL] + list(args), cwd=STAGE, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    out, err = r.stdout.decode(), r.stderr.decode()
    expect(r.returncode, code, "vlctl %s exit code (stderr %r)" % (" ".join(args), err))
    if code != 0:
        expect(out, "", "vlctl %s prints nothing on standard output when it fails" % " ".join(args))
        expect(err.count("\n"), 1, "vlctl %s: one line on standard error: %r" % (" ".join(args), err))
        check(err.startswith("vlctl: "), "vlctl %s: error line %r" % (" ".join(args), err))
    check(not re.search(r"[\x00-\x08\x0b-\x1f\x7f]", out), "vlctl %s: control characters in %r" % (args, out))
    return out if code == 0 else err


def js(*args):
    return json.loads(vlctl(*(args + ("--json",))))


def by_name(files):
    return {f["FileName"]: f for f in files}


def table(out):
    """The rows of a table, split at runs of two blanks, header first."""
    return [re.split(r"  +", line.strip()) for line in out.splitlines() if line.strip()]


def save(name, value):
    with open(os.path.join(OUT, name), "w") as f:
        json.dump(value, f)


def wait_ready(bound=20):
    deadline = time.time() + bound
    while True:
        r = subprocess.run([VLCTL, "status"], stdin=subprocess.DEVNULL, capture_output=True)
        if r.returncode == 0:
            return
        expect(r.returncode, 3, "vlctl status before the service is up: %r" % r.stderr)
        check(time.time() < deadline, "the service does not answer")
        time.sleep(0.05)


def auth(code):
    body = json.dumps({"Method": "auth", "RegCode": code, "DeviceName": "Phone", "DeviceUUID": "dev-1",
                       "Lat": "", "Long": ""}).encode()
    req = urllib.request.Request("http://10.77.0.1:1012/auth", data=body, method="POST")
    with urllib.request.urlopen(req, timeout=10) as resp:
        return json.loads(resp.read().decode())


def scenario_full():
    os.makedirs(OUT, exist_ok=True)
    wait_ready()
    media = os.path.join(STAGE, "media")

    # Exit codes before anything is catalogued.
    err = vlctl("--address", "127.0.0.1:1", "status", code=3)
    check("no service at 127.0.0.1:1" in err, err)
    vlctl("import", "no-such-folder", code=2)
    vlctl("import", "media", "--sub", "../conf", code=2)
    vlctl("search", "--from", "2021-12-24", "--to", "2021-12-32", code=2)
    vlctl("files", "--from", "24.12.2021", code=2)
    check("no file 999" in vlctl("show", "999", code=1), "unknown id")
    check("no file 999" in vlctl("trash", "999", code=1), "unknown id for trash")

    # The import, given relative to the current folder, followed to its end.
    out = vlctl("import", "media")
    lines = out.splitlines()
    expect(lines[0], "importing %s (Ctrl-C stops it)" % media, "first line")
    check(re.fullmatch(r"Imported %s in \d+:\d\d: 5 of 5 files" % re.escape(media), lines[1]), out)
    expect(lines[2:], ["  catalogued: 4 photos, 1 videos, 0 audio", "  unknown files: 1",
                       "  duplicates: 1, moved: 0 (report: %s/dfile/dfile.json)" % STAGE], "summary")

    files = js("files")
    save("files-after-import.json", files)
    names = by_name(files)
    expect(sorted(names), ["a.jpg", "b.jpg", "clip.mp4", "late.jpg"], "catalogued files")
    a, late, b, clip = names["a.jpg"]["FileId"], names["late.jpg"]["FileId"], names["b.jpg"]["FileId"], \
        names["clip.mp4"]["FileId"]
    expect(names["a.jpg"]["CreateTime"], "2021-12-24 10:00:00", "a.jpg date")
    expect(names["a.jpg"]["FilePath"], os.path.join(media, "a.jpg"), "a.jpg path")
    expect(names["clip.mp4"]["FileAttr"], 2, "the video's kind")
    rows = table(vlctl("files"))
    expect(rows[0], ["ID", "DATE", "KIND", "SIZE", "NAME", "PATH"], "files header")
    expect(len(rows), 6, "files: header, four rows and the count")
    expect(rows[-1], ["4 files"], "files footer")
    row_a = [r for r in rows if r[0] == str(a)][0]
    expect(row_a[1:3] + row_a[4:], ["2021-12-24 10:00:00", "photo", "a.jpg", os.path.join(media, "a.jpg")], "a row")
    expect(sorted(f["FileName"] for f in js("files", "--month", "2021-12")), ["a.jpg", "b.jpg", "late.jpg"],
           "files of a month")

    shown = js("show", str(a))
    expect(shown["FileInfo"]["FileName"], "a.jpg", "show")
    expect(shown["FileInfo"]["FileAttr"], 1, "show: the kind")
    expect(shown["Labels"], [], "show: no labels yet")
    record = dict(r[:2] for r in table(vlctl("show", str(a))) if len(r) == 2)
    expect((record["name"], record["kind"], record["labels"]), ("a.jpg", "photo", "none"), "show as a table")
    check(record["thumbnail"].endswith(".png"), record)

    labels = {l["FileLabelId"]: l for l in js("labels")}
    expect(labels[0]["EnglishName"], "All files", "root label")
    expect(labels[200100000]["EnglishName"], "Recycle bin", "recycle bin")
    month = [l for l in labels.values() if l["LabelName"] == "2021-12"][0]
    expect((month["EnglishName"], month["FileCount"]), ("December 2021", 3), "month label")
    tree = vlctl("labels")
    check(re.search(r"^\s*0\s+全部文件  \(All files\)\s+4$", tree, re.M), tree)
    check(re.search(r"^\s*%d\s+2021-12  \(December 2021\)\s+3\s+2021-12-24 \.\. 2021-12-25$" % month["FileLabelId"],
                    tree, re.M), tree)

    # Labels, many files in one command.
    expect(vlctl("label", "add", "Trip"), 'added label 1 "Trip"\n', "label add")
    vlctl("label", "add", "Trip", code=1)
    vlctl("tag", str(a), "999", "--label", "Trip", code=1)
    expect(vlctl("tag", str(a), str(b), "--label", "Trip"), 'labelled 2 files with "Trip" (1)\n', "tag")
    vlctl("tag", str(a), "--label", "Recycle bin", code=1)
    expect(sorted(f["FileId"] for f in js("files", "--label", "Trip")), sorted([a, b]), "files of a label")
    expect([l["LabelName"] for l in js("show", str(b))["Labels"]], ["Trip"], "labels of b")

    # A search of one day takes in the whole day.
    expect([f["FileName"] for f in js("search", "--from", "2021-12-24", "--to", "2021-12-24")],
           ["a.jpg", "late.jpg"], "search of one day")
    expect([f["FileName"] for f in js("search", "--from", "2021-12-24", "--to", "2021-12-25", "--label", "Trip")],
           ["a.jpg", "b.jpg"], "search by label")
    rows = table(vlctl("search", "--from", "2021-12-25", "--to", "2021-12-25"))
    expect([r[4] for r in rows[1:-1]], ["b.jpg"], "search as a table")
    expect(rows[-1], ["1 file from 2021-12-25 to 2021-12-25"], "search footer")

    # The recycle bin.
    expect(vlctl("trash", str(a)), "1 file moved to the recycle bin\n", "trash")
    expect([f["FileId"] for f in js("files", "--trash")], [a], "files --trash")
    check(a not in [f["FileId"] for f in js("files")], "a trashed file is not listed")
    expect(js("restore", str(a)), {"FileIds": [a]}, "restore")
    check(a in [f["FileId"] for f in js("files")], "a restored file is listed")

    # Deleting asks, refuses without a terminal, and removes the file with --yes.
    vlctl("delete", str(late), code=2)
    check(os.path.exists(os.path.join(media, "late.jpg")), "delete without --yes removed the file")
    expect(vlctl("delete", str(late), "--yes"), "1 file deleted from the catalogue and the disk\n", "delete")
    check(not os.path.exists(os.path.join(media, "late.jpg")), "the deleted file is still on the disk")
    vlctl("show", str(late), code=1)

    expect(vlctl("untag", str(b), "--label", "Trip"), 'unlabelled 1 file from "Trip" (1)\n', "untag")
    note = js("note", str(a), "--title", "Christmas Eve", "--text", "line one\nline two")
    expect((note["Title"], note["FileDetail"]), ("Christmas Eve", "line one\nline two"), "note")
    expect(js("show", str(a))["FileDetail"]["Title"], "Christmas Eve", "the note is kept")
    check("note:  line one\\nline two" in vlctl("note", str(a)), "a note's line break is shown escaped")

    # Pairing: the picture decodes to the printed text, whose code logs a phone in.
    svg = os.path.join(OUT, "pair.svg")
    out = vlctl("pair", "--text", "--svg", svg)
    printed = out.splitlines()[-2]
    check(re.fullmatch(r"V:1;IP:10\.77\.0\.1;PORT:1012;RCODE:[0-9A-F]{32};", printed), out)
    check("\u2588" in out and "\x1b" not in out, "the code in half blocks without colour on a pipe")
    decoded = subprocess.run(["zbarimg", "--raw", "-q", svg], capture_output=True)
    expect(decoded.returncode, 0, "zbarimg: %r" % decoded.stderr)
    expect(decoded.stdout.decode().rstrip("\n"), printed, "decoded pairing text")
    code = re.search(r"RCODE:([0-9A-F]{32})", decoded.stdout.decode()).group(1)
    expect(auth(code)["Result"], 0, "/auth with the decoded code")
    with open(os.path.join(OUT, "pair.txt"), "w") as f:
        f.write(out)

    status = js("status")
    expect(status["Counts"], {"photo": 2, "video": 1, "audio": 0, "unknown": 0, "recycled": 0}, "status counts")
    expect(status["FileLoadPrcInfo"]["State"], 0, "status: no import runs")
    expect([r["RFilePath"] for r in status["RootPaths"]], [media], "status: root paths")
    text = vlctl("status")
    check(re.search(r"^catalogue:  2 photos, 1 videos, 0 audio, 0 other; 0 in the recycle bin$", text, re.M), text)
    expect(js("settings")["ThumbRootPath"], os.path.join(STAGE, "thumbs"), "settings")
    vlctl("settings", "--thumbs", "no-such-folder", code=2)
    expect(js("roots")[0]["RFilePath"], media, "roots")
    vlctl("roots", "set", "7", "--path", media, code=1)

    # What an import goes past: links below the root are neither followed nor
    # catalogued, and the summary names them.
    linked = os.path.join(OUT, "linked")
    os.makedirs(linked, exist_ok=True)
    os.symlink(os.path.join(media, "a.jpg"), os.path.join(linked, "to-a.jpg"))
    os.symlink("/etc/passwd", os.path.join(linked, "to-passwd.jpg"))
    out = vlctl("import", linked)
    expect(out.splitlines()[-3:], ["  skipped (unreadable, or links, which are not followed): 2",
                                   "    %s/to-a.jpg: a symbolic link, not followed" % linked,
                                   "    %s/to-passwd.jpg: a symbolic link, not followed" % linked], "skipped summary")
    outcome = js("import", linked)["ImportOutcome"]
    expect((outcome["SkippedEntries"], outcome["EndError"]), (2, ""), "skipped entries as JSON")

    save("files-final.json", js("files") + js("files", "--trash"))
    save("ids.json", {"a": a, "b": b, "late": late, "clip": clip})
    print("scenario full passed")


if __name__ == "__main__":
    {"full": scenario_full}[sys.argv[3]]()
