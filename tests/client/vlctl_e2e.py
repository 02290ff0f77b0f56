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


def vlctl(*args, code=0, both=False):
    """Runs vlctl in the stage folder with no terminal; its output text (with both, standard output and error)."""
    r = subprocess.run([VLCTL] + list(args), cwd=STAGE, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    out, err = r.stdout.decode(), r.stderr.decode()
    expect(r.returncode, code, "vlctl %s exit code (stderr %r)" % (" ".join(args), err))
    if both:
        return out, err
    if code != 0 and "--json" in args:
        doc = json.loads(out)
        expect(doc["exit"], code, "vlctl %s: the JSON error's exit code" % " ".join(args))
        check(doc["error"] and err.startswith("vlctl: "), "vlctl %s: JSON error %r, line %r" % (args, out, err))
        return doc["error"]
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

    # Command-line habits: no command, an unknown one, help and the version.
    out, err = vlctl(code=2, both=True)
    check("import" in err and "search" in err and out == "", "no command lists the commands: %r" % err)
    out, err = vlctl("frobnicate", code=2, both=True)
    check(err.startswith("vlctl: ") and "frobnicate" in err, err)
    check("--json" in vlctl("files", "--help") and "TEXT=[]" not in vlctl("tag", "--help"), "each command's help")
    check("--limit" in vlctl("help", "files"), "vlctl help files")
    check(re.fullmatch(r"vlctl \S+\n", vlctl("--version")), "vlctl --version")
    # With --json an error is one JSON object on standard output.
    check("no file 999" in vlctl("show", "999", "--json", code=1), "a JSON error")

    # The import, given relative to the current folder, followed to its end: the
    # progress on standard error, the summary on standard output.
    out, err = vlctl("import", "media", both=True)
    lines = out.splitlines()
    expect(err.splitlines()[0], "importing %s (Ctrl-C stops it)" % media, "first line")
    check(re.fullmatch(r"Imported %s in \d+:\d\d: 6 of 6 files looked at \(5 media, 1 unknown\)" % re.escape(media), lines[0]), out)
    expect(lines[1:-1], ["  new: 3 photos, 1 video, 0 audio files", "  already catalogued: 0",
                         "  duplicates: 1, moved: 0 (report: %s/dfile/dfile.json)" % STAGE, "  unknown files: 1",
                         lines[5], "  skipped: 0 folders, 0 links, 0 files"], "summary")
    check(re.fullmatch(r"  files read: 5 \(.*\)", lines[5]), out)
    # The stage's stand-in converter makes no video thumbnail.
    check(lines[-1].startswith("  thumbnails not made: 1 (first: %s/clip.mp4" % media), out)
    # A second import of the same folder adds nothing and says so.
    out = vlctl("import", "media")
    check("  new: 0 photos, 0 videos, 0 audio files\n  already catalogued: 4\n" in out, out)
    # Known unchanged by their looks: only the duplicate, which no row holds at its path, is read again.
    check("  files read: 1 (" in out, out)
    done = js("wait")
    expect(done["ImportOutcome"]["AlreadyCatalogued"], 4, "vlctl wait after the import")
    # --verify reaches the service: every media file is read again, with the same outcome.
    out = vlctl("import", "media", "--verify")
    check("  new: 0 photos, 0 videos, 0 audio files\n  already catalogued: 4\n  duplicates: 1, moved: 0" in out, out)
    check("  files read: 5 (" in out, out)
    verified = js("wait")["ImportOutcome"]
    expect(verified["FilesRead"], 5, "FilesRead of the verify run")
    expect(verified["BytesRead"], sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(media) for f in fs
                                      if not f.endswith(".txt")), "BytesRead of the verify run")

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

    listing = js("labels")
    labels = {l["FileLabelId"]: l for l in listing["Labels"]}
    expect(labels[0]["EnglishName"], "All files", "root label")
    expect(labels[200100000]["EnglishName"], "Recycle bin", "recycle bin")
    month = [l for l in labels.values() if l["LabelName"] == "2021-12"][0]
    expect((month["EnglishName"], month["FileCount"]), ("unlabelled, 2021-12", 3), "month label")
    check({"Month": "2021-12", "Count": 3} in listing["Months"], "months: %r" % listing["Months"])
    # The tree alone; the month groupings only with --months.
    tree = vlctl("labels")
    check(re.search(r"^\s*0\s+全部文件  \(All files\)\s+4$", tree, re.M), tree)
    check("unlabelled, 2021-12" not in tree and "Months (every file)" not in tree, tree)
    tree = vlctl("labels", "--months")
    check(re.search(r"^\s*%d\s+2021-12  \(unlabelled, 2021-12\)\s+3\s+2021-12-24 \.\. 2021-12-25$"
                    % month["FileLabelId"], tree, re.M), tree)
    check(re.search(r"^Months \(every file\):$", tree, re.M) and re.search(r"^2021-12\s+3$", tree, re.M), tree)
    expect(js("labels", "--months"), listing, "--json answers the same with --months")
    # System labels list their files.
    expect(len(js("files", "--label", "0")), 4, "files of All files")
    expect(len(js("files", "--label", "All files")), 4, "files of All files by name")
    expect(len(js("files", "--label", "100000000")), 4, "files of Unlabelled")

    # Labels, many files in one command.
    expect(vlctl("label", "add", "Trip"), 'added label 1 "Trip"\n', "label add")
    check("there already (id 1)" in vlctl("label", "add", "Trip", code=1), "a sibling's name")
    vlctl("tag", str(a), "999", "--label", "Trip", code=1)
    expect(vlctl("tag", str(a), str(b), "--label", "Trip"), 'labelled 2 files with label 1 "Trip"\n', "tag")
    expect(vlctl("tag", str(a), "--label", "Trip"), 'labelled 0 files with label 1 "Trip"; 1 file had it already\n',
           "tag again")
    vlctl("tag", str(a), "--label", "Recycle bin", code=1)
    # A name of digits is a name; #N is an id; a month's name is no label's.
    expect(js("label", "add", "2021")["Id"], 2, "a label named 2021")
    expect(js("tag", str(clip), "--label", "2021")["FilesChanged"]["Changed"], 1, "tag by a name of digits")
    expect(js("untag", str(clip), "--label", "#2")["FilesChanged"]["Changed"], 1, "untag by #id")
    check("month" in vlctl("label", "add", "2021-12", code=1), "a label named like a month")
    check("there already" in vlctl("label", "rename", "2021", "Trip", code=1), "rename to a sibling's name")
    renamed = js("label", "rename", "#2", "Twenty")
    expect((renamed["Id"], renamed["Name"], renamed["OldName"]), (2, "Twenty", "2021"), "rename in JSON names the label")
    # Several labels mean every one of them, --any at least one.
    expect(js("label", "add", "Sub", "--parent", "Trip")["ParentId"], 1, "a child label")
    expect(js("tag", str(clip), "--label", "Twenty")["FilesChanged"]["Changed"], 1, "tag clip")
    expect(js("files", "--label", "Trip", "--label", "Twenty"), [], "files with every label")
    expect(sorted(f["FileId"] for f in js("files", "--label", "Trip", "--label", "Twenty", "--any")),
           sorted([a, b, clip]), "files with any label")
    # Months count every file, labelled or not.
    expect(len(js("files", "--label", "2021-12")), 3, "a month by --label")
    check("Sub" in vlctl("label", "delete", "Trip", code=1), "delete of a parent names its children")
    expect(js("label", "delete", "Twenty")["Id"], 2, "delete in JSON names the label")
    expect(sorted(f["FileId"] for f in js("files", "--label", "Trip")), sorted([a, b]), "files of a label")
    expect([l["LabelName"] for l in js("show", str(b))["Labels"]], ["Trip"], "labels of b")

    # A search of one day takes in the whole day.
    expect(sorted(f["FileName"] for f in js("search", "--from", "2021-12-24", "--to", "2021-12-24")),
           ["a.jpg", "late.jpg"], "search of one day")
    expect(sorted(f["FileName"] for f in js("search", "--from", "2021-12-24", "--to", "2021-12-25", "--label", "Trip")),
           ["a.jpg", "b.jpg"], "search by label")
    # Newest first, --sort and --limit.
    listed = js("files")
    expect([f["CreateTime"] for f in listed], sorted((f["CreateTime"] for f in listed), reverse=True), "newest first")
    expect([f["FileId"] for f in js("files", "--sort", "id")], sorted(f["FileId"] for f in listed), "--sort id")
    expect(len(js("files", "--limit", "2")), 2, "--limit")
    check("(the first 2; --limit 0 lists all)" in vlctl("files", "--limit", "2"), "the limit is said")
    rows = table(vlctl("search", "--from", "2021-12-25", "--to", "2021-12-25"))
    expect([r[4] for r in rows[1:-1]], ["b.jpg"], "search as a table")
    expect(rows[-1], ["1 file from 2021-12-25 to 2021-12-25"], "search footer")

    # The recycle bin.
    expect(vlctl("trash", str(a)), "1 file moved to the recycle bin\n", "trash")
    expect(vlctl("trash", str(a)), "0 files moved to the recycle bin; 1 file already there\n", "trash again")
    expect(vlctl("restore", str(b)), "0 files restored; 1 file not in it\n", "restore of a file not in the bin")
    expect([f["FileId"] for f in js("files", "--trash")], [a], "files --trash")
    expect([f["FileId"] for f in js("files", "--label", "Recycle bin")], [a], "files of the recycle bin label")
    check(a not in [f["FileId"] for f in js("files")], "a trashed file is not listed")
    check(a not in [f["FileId"] for f in js("search", "--from", "2021-12-24", "--to", "2021-12-24")],
          "a trashed file is not found")
    expect(js("restore", str(a)), {"Result": 0, "Changed": 1, "Unchanged": 0, "Error": ""}, "restore")
    check(a in [f["FileId"] for f in js("files")], "a restored file is listed")

    # Deleting asks, refuses without a terminal, and removes the file with --yes.
    vlctl("delete", str(late), code=2)
    check(os.path.exists(os.path.join(media, "late.jpg")), "delete without --yes removed the file")
    expect(vlctl("delete", str(late), "--yes"), "1 file deleted from the catalogue and the disk\n", "delete")
    check(not os.path.exists(os.path.join(media, "late.jpg")), "the deleted file is still on the disk")
    vlctl("show", str(late), code=1)

    expect(vlctl("untag", str(b), "--label", "Trip"), 'unlabelled 1 file from label 1 "Trip"\n', "untag")
    expect(vlctl("untag", str(b), "--label", "Trip"),
           'unlabelled 0 files from label 1 "Trip"; 1 file did not have it\n', "untag of a file without it")
    note = js("note", str(a), "--title", "Christmas Eve", "--text", "line one\nline two")
    expect((note["Title"], note["FileDetail"]), ("Christmas Eve", "line one\nline two"), "note")
    expect(js("show", str(a))["FileDetail"]["Title"], "Christmas Eve", "the note is kept")
    check("note:  line one\\nline two" in vlctl("note", str(a)), "a note's line break is shown escaped")

    # Search by words: of the name, the title and the note, each anywhere, case and accents aside,
    # with the days and labels of any search.
    vlctl("note", str(b), "--title", "Été à Paris", "--text", "with Zoë")
    vlctl("tag", str(b), "--label", "Trip")
    expect([f["FileId"] for f in js("search", "--text", "PARIS")], [b], "a word of a title")
    expect([f["FileId"] for f in js("search", "--text", "zoe ete")], [b], "words of the note and the title")
    expect([f["FileId"] for f in js("search", "--text", "LINE TWO")], [a], "words of a note")
    expect(sorted(f["FileName"] for f in js("search", "--text", ".jp")), ["a.jpg", "b.jpg"], "a part of the names")
    expect(js("search", "--text", "paris christmas"), [], "every word, not one")
    expect([f["FileId"] for f in js("search", "--text", "jpg", "--from", "2021-12-25", "--to", "2021-12-25")], [b],
           "words and days")
    expect([f["FileId"] for f in js("search", "--text", "jpg", "--from", "2021-12-25")], [b], "words and a first day")
    expect(sorted(f["FileId"] for f in js("search", "--text", "jpg", "--label", "Trip")), sorted([a, b]),
           "words and a label")
    expect([f["FileId"] for f in js("search", "--text", "eve", "--label", "Trip", "--label", "2021-12")], [a],
           "words and every label")
    rows = table(vlctl("search", "--text", "Paris"))
    expect([r[4] for r in rows[1:-1]], ["b.jpg"], "search by words as a table")
    expect(rows[-1], ['1 file with "Paris"'], "the footer names the words")
    vlctl("trash", str(b))
    expect(js("search", "--text", "paris"), [], "a recycled file is not found")
    expect([f["FileId"] for f in js("search", "--text", "paris", "--trash")], [b], "... unless asked")
    vlctl("restore", str(b))
    vlctl("untag", str(b), "--label", "Trip")
    check("--text" in vlctl("search", code=2), "a search without words or days")
    check("--text" in vlctl("search", "--from", "2021-12-24", code=2), "days without words need both")
    check("16 words" in vlctl("search", "--text", " ".join("w%d" % i for i in range(17)), code=2), "too many words")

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
    # A folder inside a catalogued root is imported as that root with the folder as its sub-folder.
    out, err = vlctl("import", os.path.join(media, "sub"), both=True)
    check("%s/sub lies in the catalogued folder %s: importing %s with --sub /sub\n" % (media, media, media) in err, err)
    expect([r["RFilePath"] for r in js("roots")], [media], "no root inside another")

    # What an import goes past: links below the root are neither followed nor
    # catalogued, and the summary names them.
    linked = os.path.join(OUT, "linked")
    os.makedirs(linked, exist_ok=True)
    os.symlink(os.path.join(media, "a.jpg"), os.path.join(linked, "to-a.jpg"))
    os.symlink("/etc/passwd", os.path.join(linked, "to-passwd.jpg"))
    # A pipe with a photo's name is never opened, and is named apart.
    os.mkfifo(os.path.join(linked, "pipe.jpg"))
    # Skipped entries make the import's exit code 1, after its summary.
    def skipping_import(*extra):
        r = subprocess.run([VLCTL, "import", linked] + list(extra), cwd=STAGE, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=120)
        expect(r.returncode, 1, "vlctl import %s exit code (stderr %r)" % (linked, r.stderr.decode()))
        return r.stdout.decode()
    out = skipping_import()
    expect(out.splitlines()[-5:-1], ["  skipped: 0 folders, 2 links, 0 files",
                                   "    %s/to-a.jpg: a symbolic link, not followed" % linked,
                                   "    %s/to-passwd.jpg: a symbolic link, not followed" % linked,
                                   "  special files (pipes, sockets, devices), never read: 1"], "skipped summary")
    outcome = json.JSONDecoder().raw_decode(skipping_import("--json"))[0]["ImportOutcome"]  # then the error object
    expect((outcome["SkippedEntries"], outcome["SkippedLinks"], outcome["SpecialFiles"], outcome["EndError"]), (2, 2, 1, ""),
           "skipped entries as JSON")

    save("files-final.json", js("files") + js("files", "--trash"))
    save("ids.json", {"a": a, "b": b, "late": late, "clip": clip})
    print("scenario full passed")


if __name__ == "__main__":
    {"full": scenario_full}[sys.argv[3]]()
