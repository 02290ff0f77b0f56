"""Drives the running service over its RPC interface with a client generated
by the Thrift compiler, and checks the catalogue, the disk and the settings
file behind it.

Usage: python3 e2e_client.py <generated package folder> <stage folder> <scenario>

Scenarios:
  full    import a tree, browse, label, recycle, delete, change the settings,
          pair, and the busy rule under a slow converter with 20 clients
  closed  a catalogue that failed to open
  oddnames  names that are not UTF-8 or that hold control characters, read
          by the strict client
"""
import hashlib
import http.client
import json
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, sys.argv[1])
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from thrift.protocol import TBinaryProtocol  # noqa: E402
from thrift.Thrift import TApplicationException  # noqa: E402
from thrift.transport import TSocket, TTransport  # noqa: E402

from RPCService import ThriftService  # noqa: E402
from RPCService.ttypes import AppConfig, FileDetail, FileLabel  # noqa: E402
from staged_service import check, expect  # noqa: E402

STAGE = sys.argv[2]
MEDIA = os.path.join(STAGE, "media")
SLOW_MEDIA = os.path.join(STAGE, "slowmedia")
THUMBS = os.path.join(STAGE, "thumbs")
CONFIG = os.path.join(STAGE, "conf", "config.cfg")
SLOW_FLAG = os.path.join(STAGE, "slow")
PLACEHOLDER = "\u6b63\u5728\u5bfc\u5165\u6587\u4ef6,\u8bf7\u7b49\u5f85..."
MONTH_PARENT = 100000000
RECYCLE_BIN = 200100000


class Conn:
    """One client connection; the first one waits for the service to listen."""

    def __init__(self, wait=0.0, protocol=TBinaryProtocol.TBinaryProtocol):
        deadline = time.time() + wait
        while True:
            try:
                sock = TSocket.TSocket("127.0.0.1", 19090)
                self.transport = TTransport.TFramedTransport(sock)
                self.transport.open()
                break
            except TTransport.TTransportException:
                if time.time() > deadline:
                    raise
                time.sleep(0.05)
        self.c = ThriftService.Client(protocol(self.transport))

    def close(self):
        self.transport.close()


def app_error(call, kind, prefix, what):
    try:
        call()
    except TApplicationException as x:
        expect(x.type, kind, what + " kind")
        check(x.message.startswith(prefix), "%s: message %r does not start with %r" % (what, x.message, prefix))
        return x.message
    raise AssertionError(what + ": no exception")


def code(r):
    expect((r.Id, r.Error), (0, ""), "Result Id and Error")
    return r.Result


def md5_of(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest().upper()


def media_files(root):
    """Every file below `root` (str or bytes, as the paths come back), with its digest."""
    out = {}
    for d, _, names in os.walk(root):
        for n in names:
            p = os.path.join(d, n)
            out[p] = md5_of(p)
    return out


def wait_import_end(c, bound=120):
    deadline = time.time() + bound
    while True:
        p = c.GetBatchFileLoadState()
        if p.State == 0:
            return p
        check(time.time() < deadline, "the import does not end")
        time.sleep(0.05)


def labels_by_name(c):
    return {l.LabelName: l for l in c.GetFileLabels().values()}


def scenario_full():
    conn = Conn(wait=20)
    c = conn.c

    # ---- import a generated tree ----
    before = c.GetBatchFileLoadState()
    expect((before.State, before.TotalMediaFiles, before.SrcRootPath), (0, 0, ""), "progress before any import")
    expect(code(c.StartBatchFileLoad(MEDIA, "")), 0, "StartBatchFileLoad")
    done = wait_import_end(c)
    on_disk = {p: m for p, m in media_files(MEDIA).items() if p.endswith(".jpg")}
    expect((done.TotalMediaFiles, done.ProcMediaFiles, done.TotalImageFiles), (len(on_disk),) * 3,
           "import totals")
    expect(done.SrcRootPath, MEDIA, "SrcRootPath")
    infos = c.GetFileInfos()
    by_path = {f.FilePath: f for f in infos.values()}
    expect(sorted(by_path), sorted(on_disk), "catalogued paths")
    for path, digest in on_disk.items():
        f = by_path[path]
        expect(f.FileMD5, digest, path + " digest")
        expect(infos[f.FileId].FileId, f.FileId, "map key")
        check(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", f.CreateTime), path + " CreateTime " + f.CreateTime)
        check(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", f.ImportTime), path + " ImportTime")
        rel_dir = os.path.dirname(os.path.relpath(path, MEDIA))
        # The thumbnail mirrors the file's folder below the thumbnail root.
        expect(os.path.normpath(f.ThumbnailPath), os.path.join(THUMBS, rel_dir, digest + ".png") if rel_dir
               else os.path.join(THUMBS, digest + ".png"), path + " thumb")
        with open(f.ThumbnailPath, "rb") as t:
            expect(t.read(8), b"\x89PNG\r\n\x1a\n", path + " thumbnail is a PNG")
        expect((f.FileLabelId, f.FileState, f.FileAttr, f.FileSize), (0, 0, 1, os.path.getsize(path)),
               path + " fields")
    expect(by_path[os.path.join(MEDIA, "a.jpg")].CreateTime, "2018-04-04 09:05:00", "capture time of a.jpg")
    expect(by_path[os.path.join(MEDIA, "sub", "b.jpg")].CreateTime, "2019-11-02 10:00:00", "capture time of b.jpg")

    months = sorted({f.CreateTime[:7] for f in infos.values()})
    labels = c.GetFileLabels()
    month_labels = sorted(l.LabelName for l in labels.values()
                          if l.LabelType == 32 and l.FFileLabel == MONTH_PARENT)
    expect(month_labels, months, "month labels")
    roots = c.GetFileRootPaths()
    expect([r.RFilePath for r in roots], [MEDIA], "registered root path")

    a = by_path[os.path.join(MEDIA, "a.jpg")]
    b = by_path[os.path.join(MEDIA, "sub", "b.jpg")]
    deep = by_path[os.path.join(MEDIA, "sub", "deeper", "c.jpg")]
    one = c.GetFileInfoByFileId(a.FileId)
    expect((one.FileId, one.FilePath, one.FileAttr), (a.FileId, a.FilePath, 0), "GetFileInfoByFileId")

    # ---- labels ----
    added = c.AddFileLabel(FileLabel(FFileLabel=0, LabelLevel=1, LabelName="Trip", LabelDetail="d"))
    expect((added.Result, added.Error), (0, ""), "AddFileLabel")
    trip_id = added.Id
    expect([l.FileLabelId for l in c.GetFileLabels().values() if l.LabelName == "Trip"], [trip_id], "new label")
    check(1 <= trip_id < 100000000, "user label id %d" % trip_id)
    expect(code(c.SaveFileLabelRelate(a.FileId, a.FileDetailId, trip_id)), 0, "SaveFileLabelRelate")
    expect(code(c.SaveFileLabelRelates(b.FileId, b.FileDetailId, [trip_id, trip_id])), 0, "SaveFileLabelRelates")
    expect(c.GetFileOfLabelIds(a.FileId), [trip_id], "labels of a")
    expect([l.LabelName for l in c.GetFileOfLabels(b.FileId)], ["Trip"], "labels of b")
    expect(sorted(c.GetLabelOfFileIds(trip_id, 0, "Trip", 0)), sorted([a.FileId, b.FileId]), "files of Trip")
    expect(labels_by_name(c)["Trip"].FileCount, 2, "Trip count")
    expect(c.SearchFiles("2018-01-01", "2018-12-31 23:59:59", [trip_id]), [a.FileId], "search 2018 in Trip")
    expect(sorted(c.SearchFiles("2000-01-01", "2100-01-01", [])), sorted(infos), "search everything")
    unlabelled_2018 = [l for l in c.GetFileLabels().values()
                       if l.LabelType == 32 and l.FFileLabel == MONTH_PARENT and l.LabelName == "2018-04"]
    expect(unlabelled_2018, [], "a labelled file leaves its month label")
    expect(code(c.UpateFileLabel(FileLabel(FileLabelId=trip_id, LabelLevel=1, LabelName="Trip 2",
                                           ModifyTime="2020-01-01 00:00:00"))), 0, "UpateFileLabel")
    renamed = labels_by_name(c)["Trip 2"]
    expect((renamed.FileLabelId, renamed.ModifyTime), (trip_id, "2020-01-01 00:00:00"), "renamed label")
    expect(code(c.DeleteFileLabelRelate(b.FileId, b.FileDetailId, trip_id)), 0, "DeleteFileLabelRelate")
    expect(c.GetLabelOfFileIds(trip_id, 0, "", 0), [a.FileId], "files of Trip after unlink")
    expect(code(c.DeleteFileLabel(trip_id)), 0, "DeleteFileLabel")
    check("Trip 2" not in labels_by_name(c), "deleted label still listed")
    expect(c.GetFileOfLabelIds(a.FileId), [], "labels of a after the delete")
    month = labels_by_name(c)["2018-04"]
    expect(c.GetLabelOfFileIds(month.FileLabelId, month.FFileLabel, month.LabelName, 32), [a.FileId],
           "a is back in its month")

    # ---- details ----
    did = c.SaveFileOfDetail(FileDetail(FileId=a.FileId, FileDetailId=a.FileDetailId, Title="T"))
    expect(did, a.FileDetailId, "SaveFileOfDetail")
    expect(c.GetFileOfDetailById(a.FileDetailId).Title, "T", "detail title")
    expect(c.GetFileInfos()[a.FileId].Title, "T", "title in the listing")

    # ---- recycle bin ----
    disk_before = media_files(MEDIA)
    expect(code(c.RemoveFileToRecycleByFileId(b.FileId, 0)), 0, "recycle")
    expect(c.GetFileInfoByFileId(b.FileId).FileState, 2, "recycled state")
    expect(c.GetLabelOfFileIds(RECYCLE_BIN, 0, "", 0), [b.FileId], "recycle bin")
    expect(code(c.RestoreFileFromRecycleByFileId(b.FileId, 0)), 0, "restore")
    expect(c.GetFileInfoByFileId(b.FileId).FileState, 1, "restored state")
    expect(c.GetLabelOfFileIds(RECYCLE_BIN, 0, "", 0), [], "empty recycle bin")
    expect(media_files(MEDIA), disk_before, "recycling touches no file")
    thumbs_before = media_files(THUMBS)

    # ---- delete ----
    expect(code(c.DeleteFileByFileId(deep.FileId, 0)), 0, "DeleteFileByFileId")
    after = media_files(MEDIA)
    expected = dict(disk_before)
    del expected[deep.FilePath]
    expect(after, expected, "only the deleted media file is gone")
    expected_thumbs = dict(thumbs_before)
    del expected_thumbs[deep.ThumbnailPath]
    expect(media_files(THUMBS), expected_thumbs, "only the deleted thumbnail is gone")
    check(os.path.isdir(os.path.dirname(deep.FilePath)), "the media folder stays")
    check(os.path.isdir(os.path.dirname(deep.ThumbnailPath)), "the thumbnail folder stays")
    app_error(lambda: c.GetFileInfoByFileId(deep.FileId), TApplicationException.MISSING_RESULT, "",
              "deleted file lookup")
    check(deep.FileId not in c.GetFileInfos(), "deleted file still listed")

    # ---- settings ----
    conf0 = c.GetAppConfig()
    new_thumbs = os.path.join(STAGE, "thumbs2")
    new_up = os.path.join(STAGE, "up2")
    expect(code(c.UpdateAppConfig(AppConfig(ThumbRootPath=new_thumbs, UploadPath=new_up))), 0, "UpdateAppConfig")
    with open(CONFIG) as f:
        expect(f.read(), "\n[Main]\nThumbRootPath: %s\nUploadPath: %s\n\n" % (new_thumbs, new_up), "settings text")
    got = c.GetAppConfig()
    expect((got.ThumbRootPath, got.UploadPath), (new_thumbs, new_up), "GetAppConfig")
    os.remove(CONFIG)
    os.mkdir(CONFIG)
    expect(code(c.UpdateAppConfig(AppConfig(ThumbRootPath=THUMBS, UploadPath=conf0.UploadPath))), 5,
           "UpdateAppConfig with a folder in the file's place")
    got = c.GetAppConfig()
    expect((got.ThumbRootPath, got.UploadPath), (THUMBS, conf0.UploadPath), "new folders in force after a 5")

    # ---- pairing ----
    codes = set()
    for _ in range(3):
        text = c.GetAppLoginInfo()
        m = re.fullmatch(r"V:1;IP:10\.77\.0\.1\|10\.78\.5\.9;PORT:1012;RCODE:([0-9A-F]{32});", text)
        check(m, "pairing text " + text)
        codes.add(m.group(1))
    expect(len(codes), 3, "a fresh code each call")
    expect(c.GetServiceVersion(), "1.0.3.20180404", "version")
    check(c.GetComputerInfo().PCUUID != "", "server identifier")

    # ---- busy rule under a slow import ----
    open(SLOW_FLAG, "w").close()
    expect(code(c.StartBatchFileLoad(SLOW_MEDIA, "")), 0, "slow StartBatchFileLoad")
    check(c.GetBatchFileLoadState().State == 1, "progress while running")
    check(code(c.StartBatchFileLoad(SLOW_MEDIA, "")) != 0, "a second start while running answered 0")
    expect(code(c.AddFileLabel(FileLabel(LabelName="no"))), 100, "AddFileLabel while busy")
    busy_results = {
        "UpateFileLabel": lambda: c.UpateFileLabel(FileLabel(FileLabelId=1, LabelName="no")),
        "DeleteFileLabel": lambda: c.DeleteFileLabel(1),
        "UpdateFileInfoCreateTime": lambda: c.UpdateFileInfoCreateTime("2000-01-01 00:00:00", a.FileMD5),
        "DeleteFileByFileId": lambda: c.DeleteFileByFileId(a.FileId, 0),
        "DeleteFilesByFileId": lambda: c.DeleteFilesByFileId(a.FileId, 0),
        "RemoveFileToRecycleByFileId": lambda: c.RemoveFileToRecycleByFileId(a.FileId, 0),
        "RestoreFileFromRecycleByFileId": lambda: c.RestoreFileFromRecycleByFileId(a.FileId, 0),
        "SaveFileLabelRelates": lambda: c.SaveFileLabelRelates(a.FileId, a.FileDetailId, [1]),
        "SaveFileLabelRelate": lambda: c.SaveFileLabelRelate(a.FileId, a.FileDetailId, 1),
        "DeleteFileLabelRelate": lambda: c.DeleteFileLabelRelate(a.FileId, a.FileDetailId, 1),
        "UpdateFileRootPath": lambda: c.UpdateFileRootPath(roots[0].FileLoadPathId, "/x", "/y"),
        "UpdateAppConfig": lambda: c.UpdateAppConfig(AppConfig(ThumbRootPath="/x", UploadPath="/y")),
    }
    for name, call in busy_results.items():
        expect(code(call()), 100, name + " while busy")
    expect(c.SaveFileOfDetail(FileDetail(FileId=a.FileId, Title="no")), 0, "SaveFileOfDetail busy")
    expect((c.GetFileInfos(), c.GetFileDetails(), c.GetFileRootPaths(), c.SearchFiles("", "9", [])),
           ({}, {}, [], []), "listings while busy")
    expect((c.GetLabelOfFileIds(1, 0, "", 0), c.GetFileOfLabels(a.FileId), c.GetFileOfLabelIds(a.FileId)),
           ([], [], []), "label listings while busy")
    app_error(lambda: c.GetFileInfoByFileId(a.FileId), TApplicationException.MISSING_RESULT, "", "lookup busy")
    app_error(lambda: c.GetFileOfDetailById(a.FileDetailId), TApplicationException.MISSING_RESULT, "",
              "detail busy")
    busy_labels = c.GetFileLabels()
    expect(list(busy_labels), [0], "placeholder key")
    expect((busy_labels[0].LabelName, busy_labels[0].FileLabelId, busy_labels[0].LabelType), (PLACEHOLDER, 0, 0),
           "placeholder label")
    expect(c.GetAppConfig().ThumbRootPath, THUMBS, "GetAppConfig while busy")
    check(len(c.GetFileTypes()) > 0, "GetFileTypes while busy")
    expect(code(c.SetMakeImageThumbnail()), 0, "SetMakeImageThumbnail while busy")
    # An absent record argument is a decoding failure: kind 7, and the
    # connection is closed after it.
    for name, call in {"AddFileLabel": lambda k: k.AddFileLabel(None),
                       "UpateFileLabel": lambda k: k.UpateFileLabel(None),
                       "SaveFileOfDetail": lambda k: k.SaveFileOfDetail(None),
                       "UpdateAppConfig": lambda k: k.UpdateAppConfig(None)}.items():
        k = Conn()
        app_error(lambda: call(k.c), 7, "", name + " without its record")
        k.close()

    # Twenty clients at once while the import runs: every call answered.
    failures = []
    answered = [0]
    lock = threading.Lock()

    def client(n):
        try:
            k = Conn()
            for i in range(15):
                k.c.GetBatchFileLoadState()
                k.c.GetFileLabels()
                k.c.GetFileInfos()
                k.c.GetAppConfig()
                k.c.GetServiceVersion()
                r = k.c.AddFileLabel(FileLabel(LabelName="c%d-%d" % (n, i)))
                check(r.Result in (0, 100), "AddFileLabel answered %r" % r.Result)
                with lock:
                    answered[0] += 6
            k.close()
        except Exception as x:  # noqa: BLE001
            with lock:
                failures.append("client %d: %r" % (n, x))

    threads = [threading.Thread(target=client, args=(n,)) for n in range(20)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
        check(not t.is_alive(), "a client never got its answers")
    expect(failures, [], "client failures")
    expect(answered[0], 20 * 15 * 6, "answered calls")

    running = c.GetBatchFileLoadState()
    check(running.State == 1, "the slow import ended too early for the test (%d)" % running.State)
    expect(code(c.StopBatchFileLoad()), 0, "StopBatchFileLoad")
    expect(c.GetBatchFileLoadState().State, 0, "stopped")
    os.remove(SLOW_FLAG)
    expect(c.AddFileLabel(FileLabel(LabelName="after")).Result, 0, "AddFileLabel after the stop")
    check("after" in labels_by_name(c), "label added after the stop")
    conn.close()


def scenario_closed():
    conn = Conn(wait=20)
    c = conn.c
    expect(c.GetServiceVersion(), "1.0.3.20180404", "version")
    for name in ("GetFileInfos", "GetFileDetails", "GetFileLabels"):
        app_error(getattr(c, name), 6, "Internal error processing %s: " % name, name)
    app_error(lambda: c.AddFileLabel(FileLabel(LabelName="x")), 6, "Internal error processing AddFileLabel: ",
              "AddFileLabel")
    app_error(lambda: c.DeleteFileByFileId(1, 1), 6, "Internal error processing DeleteFileByFileId: ",
              "DeleteFileByFileId")
    expect((c.GetFileTypes(), c.GetFileRootPaths()), ({}, []), "in-memory readers")
    pc = c.GetComputerInfo()
    expect((pc.Lat, pc.Long), (0, 0), "position without a catalogue")
    app_error(lambda: c.StartBatchFileLoad(MEDIA, ""), 6, "Internal error processing StartBatchFileLoad: ",
              "an import cannot start")
    expect(c.GetBatchFileLoadState().State, 0, "no import")
    # The connection served every call after each error.
    expect(c.GetServiceVersion(), "1.0.3.20180404", "still serving")

    # Why, in the same words everywhere: the RPC, vlctl status, the gallery.
    st = c.GetCatalogueState()
    cat = os.path.join(STAGE, "dat", "file.dat")
    # The stage has no key file, and the built-in key does not open the file.
    key = os.path.join(STAGE, "conf", "catalogue.key")
    reason = ("not ready: %s cannot be opened: the key file %s is missing, and the built-in key (kept for "
              "catalogues made before key files) does not open it; put the key file that belongs to this "
              "catalogue at %s" % (cat, key, key))
    expect((st.Ready, st.CataloguePath, st.Reason), (False, cat, reason), "GetCatalogueState")
    conn.close()
    vlctl = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(sys.argv[1]))), "client", "vlctl")
    out = subprocess.run([vlctl, "status"], capture_output=True, text=True, timeout=60)
    expect(out.returncode, 0, "vlctl status: " + out.stderr)
    check("catalogue:  " + reason + "\n" in out.stdout, "vlctl status shows the reason: " + out.stdout)
    g = http.client.HTTPConnection("127.0.0.1", 19091, timeout=30)
    g.request("GET", "/api/overview", headers={"Host": "127.0.0.1:19091"})
    r = g.getresponse()
    expect((r.status, json.loads(r.read())), (503, {"Error": reason}), "the gallery's overview")
    g.close()
    log = open(os.path.join(STAGE, "run.log"), encoding="utf-8", errors="replace").read()
    check(reason in log and "ready: RPC on" not in log, "the log says not ready, and never ready")


class BytesOutProtocol(TBinaryProtocol.TBinaryProtocol):
    """The generated client's protocol, able to send a name's exact bytes:
    a bytes value is written as it is. Reading stays the strict UTF-8
    decoding of every string."""

    def writeString(self, str_val):
        if isinstance(str_val, bytes):
            self.writeBinary(str_val)
        else:
            super().writeString(str_val)


def wire_text(b):
    """What a name of bytes `b` reads as on the wire: each maximal
    ill-formed subsequence one U+FFFD, as Python's decoder does."""
    return b.decode("utf-8", "replace")



def scenario_oddnames():
    root = os.path.join(os.fsencode(STAGE), b"odd-\xfc")
    thumbs = os.fsencode(THUMBS)
    conn = Conn(wait=20, protocol=BytesOutProtocol)
    c = conn.c
    on_disk = media_files(root)
    photos = {p: m for p, m in on_disk.items() if p.endswith(b".jpg")}
    expect(len(photos), 8, "photos of the tree")

    # ---- import under a slow converter: every poll is readable ----
    with open(SLOW_FLAG, "w") as f:
        f.write("0.3")
    expect(code(c.StartBatchFileLoad(root, b"")), 0, "StartBatchFileLoad with the root's bytes")
    polls = []
    deadline = time.time() + 120
    while True:
        p = c.GetBatchFileLoadState()  # a string that is not UTF-8 fails here
        polls.append(p)
        if p.State == 0:
            break
        check(time.time() < deadline, "the import does not end")
        time.sleep(0.05)
    os.remove(SLOW_FLAG)
    names = [p.CurrentFileName for p in polls if p.CurrentFileName]
    below = [n[len(wire_text(root)):] for n in names if n.startswith(wire_text(root) + "/")]
    check(any("\ufffd" in n for n in below), "no poll showed an odd name below the root: %r" % names)
    done = polls[-1]
    expect((done.TotalMediaFiles, done.ProcMediaFiles, done.TotalImageFiles, done.TotalUnknownFiles),
           (8, 8, 8, 1), "import totals")
    expect(done.SrcRootPath, wire_text(root), "SrcRootPath")
    expect(media_files(root), on_disk, "the import changes no file")

    # ---- the listings, with U+FFFD where the odd bytes were ----
    infos = c.GetFileInfos()
    by_path = {f.FilePath: f for f in infos.values()}
    kept = {p: m for p, m in photos.items() if not os.path.basename(p).startswith(b"copy of")}
    expect(sorted(by_path), sorted(wire_text(p) for p in kept), "catalogued paths")
    for path, digest in kept.items():
        f = by_path[wire_text(path)]
        expect((f.FileMD5, f.FileName, f.FileSize), (digest, wire_text(os.path.basename(path)),
                                                     os.path.getsize(path)), wire_text(path))
        one = c.GetFileInfoByFileId(f.FileId)
        expect((one.FilePath, one.FileName, one.FileMD5), (f.FilePath, f.FileName, digest),
               "GetFileInfoByFileId " + f.FilePath)
        # The thumbnail was made from the file's exact bytes, below the
        # thumbnail root's mirror of its folder.
        rel_dir = os.path.dirname(os.path.relpath(path, root))
        thumb = os.path.join(thumbs, rel_dir, digest.encode() + b".png")
        expect(os.path.normpath(f.ThumbnailPath), wire_text(thumb), "thumbnail path of " + f.FilePath)
        with open(thumb, "rb") as t:
            expect(t.read(8), b"\x89PNG\r\n\x1a\n", wire_text(path) + " thumbnail is a PNG")
    truncated = by_path[wire_text(os.path.join(root, b"\xe9\xa9x.jpg"))]
    expect(truncated.FileName, "\ufffdx.jpg", "a cut-off sequence is one U+FFFD")

    # The duplicate report groups the two copies; its text is as before.
    with open(done.TaskResultFile, encoding="utf-8") as f:
        report = json.load(f)
    groups = [[(i["path"], i["reserve"]) for i in g["filelist"]] for g in report["files"]]
    caf = os.path.join(root, b"caf\xe9.jpg")
    expect(groups, [[(wire_text(caf), "ok"), (wire_text(os.path.join(root, b"copy of caf\xe9.jpg")), "no")]],
           "duplicate report")

    # ---- labels: one named by bytes that are not UTF-8 ----
    labels = c.GetFileLabels()
    expect(labels[5].LabelName, wire_text(b"Ferien \xe4\xf6\nzwei"), "the odd label's name")
    f = by_path[wire_text(caf)]
    expect(code(c.SaveFileLabelRelate(f.FileId, f.FileDetailId, 5)), 0, "SaveFileLabelRelate")
    expect([(l.FileLabelId, l.LabelName) for l in c.GetFileOfLabels(f.FileId)],
           [(5, wire_text(b"Ferien \xe4\xf6\nzwei"))], "GetFileOfLabels")
    expect(c.GetLabelOfFileIds(5, 0, "", 0), [f.FileId], "files of the odd label")
    expect(c.GetFileLabels()[5].FileCount, 1, "count of the odd label")

    # ---- delete by id removes exactly that file ----
    victim_path = os.path.join(root, b"new\nline.jpg")
    victim = by_path[wire_text(victim_path)]
    thumbs_before = media_files(thumbs)
    expect(code(c.DeleteFileByFileId(victim.FileId, 0)), 0, "DeleteFileByFileId")
    expected = dict(on_disk)
    del expected[victim_path]
    expect(media_files(root), expected, "only the deleted file is gone")
    expected_thumbs = dict(thumbs_before)
    del expected_thumbs[os.path.join(thumbs, photos[victim_path].encode() + b".png")]
    expect(media_files(thumbs), expected_thumbs, "only the deleted thumbnail is gone")
    check(victim.FileId not in c.GetFileInfos(), "deleted file still listed")

    # ---- paths sent back are used as sent ----
    # The root as the client read it names no folder: it fails as a missing
    # folder does, and registers nothing.
    roots = c.GetFileRootPaths()
    expect([r.RFilePath for r in roots], [wire_text(root)], "registered root path")
    outcomes = []
    for missing in (wire_text(root), os.path.join(STAGE, "no such folder")):
        expect(code(c.StartBatchFileLoad(missing, "")), 0, "StartBatchFileLoad " + missing)
        p = wait_import_end(c)
        outcomes.append((p.TotalMediaFiles, p.ProcMediaFiles, p.TotalUnknownFiles, p.SrcRootPath == missing))
    expect(outcomes, [(0, 0, 0, True)] * 2, "a root read back with U+FFFD is a missing folder")
    expect([r.RFilePath for r in c.GetFileRootPaths()], [wire_text(root)], "no root path registered")
    expect(media_files(root), expected, "nothing changed on disk")
    expect(code(c.UpdateFileRootPath(roots[0].FileLoadPathId, wire_text(root) + "/", roots[0].RThumbnailPath)), 0,
           "UpdateFileRootPath")
    expect([r.RFilePath for r in c.GetFileRootPaths()], [wire_text(root) + "/"], "root path as sent")
    odd_thumbs = os.path.join(STAGE, "thumbs-\ufffd")
    conf = AppConfig(ThumbRootPath=odd_thumbs, UploadPath=os.path.join(STAGE, "up"))
    expect(code(c.UpdateAppConfig(conf)), 0, "UpdateAppConfig")
    expect(c.GetAppConfig().ThumbRootPath, odd_thumbs, "settings as sent")
    with open(CONFIG, "rb") as f:
        check(("ThumbRootPath: %s\n" % odd_thumbs).encode() in f.read(), "settings file holds the path as sent")
    conn.close()


def main():
    {"full": scenario_full, "closed": scenario_closed, "oddnames": scenario_oddnames}[sys.argv[3]]()
    print("scenario %s passed" % sys.argv[3])


if __name__ == "__main__":
    main()
