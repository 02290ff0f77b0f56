"""The staged service run as a plain user, as its installed unit runs it:
uid 65534 with only CAP_NET_BIND_SERVICE (setpriv), inside one private
network namespace with 10.77.0.1/24.

Usage: python3 plain_user_e2e_client.py <generated package> <stage> <home> plain
       python3 plain_user_e2e_client.py <generated package> <stage> <home> syscalls <trace file>

plain:    it binds the phone port 1012 and answers "POST /check", serves the
          RPC of its own uid, holds no other capability, and puts its default
          folders (empty settings) below the home folder, with no warning.
syscalls: the same run under "strace -f -o <trace file>", through an import of
          the stage's media/ (photos, a video, a raw photo), a phone upload,
          the gallery and the RPC; the test then checks every call recorded.
"""
import base64
import hashlib
import http.client
import json
import os
import signal
import socket
import struct
import sys
import time

sys.path.insert(0, sys.argv[1])
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from staged_service import StagedService, check, expect, rpc  # noqa: E402

STAGE, HOME, MODE = sys.argv[2], sys.argv[3], sys.argv[4]
TRACE = sys.argv[5] if MODE == "syscalls" else None
UID = 65534
ADDR, PORT = "10.77.0.1", 1012
GALLERY = ("127.0.0.1", 19091)


def post(path, body):
    conn = http.client.HTTPConnection(ADDR, PORT, timeout=30)
    try:
        conn.request("POST", path, body=json.dumps(body))
        r = conn.getresponse()
        return r.status, r.read().decode("utf-8", "replace")
    finally:
        conn.close()


def check_status():
    return post("/check", {})[0]


def version_call():
    name = b"GetServiceVersion"
    body = struct.pack(">I", 0x80010001) + struct.pack(">i", len(name)) + name + struct.pack(">i", 1) + b"\x00"
    return struct.pack(">i", len(body)) + body


def answered_as(uid):
    """Whether a GetServiceVersion call from a child running as `uid` is answered."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        verdict = b"?"
        try:
            os.setgid(uid)
            os.setuid(uid)
            s = socket.create_connection(("127.0.0.1", 19090), timeout=20)
            s.sendall(version_call())
            verdict = b"a" if s.recv(64) else b"c"
        except Exception:  # noqa: BLE001 - reported as "?"
            verdict = b"?"
        os.write(w, verdict)
        os._exit(0)
    os.close(w)
    got = os.read(r, 1)
    os.close(r)
    os.waitpid(pid, 0)
    return got == b"a"


def service_pid(proc):
    """The service's pid: the process itself, or strace's child."""
    if MODE != "syscalls":
        return proc.pid
    deadline = time.time() + 30
    while True:
        with open("/proc/%d/task/%d/children" % (proc.pid, proc.pid)) as f:
            kids = f.read().split()
        if kids:
            return int(kids[0])
        check(time.time() < deadline, "strace started no service")
        time.sleep(0.05)


def status_field(pid, name):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split()[1]
    return None


def log_text():
    return open(os.path.join(STAGE, "run.log"), encoding="utf-8", errors="replace").read()


def wait_log(text, bound=60):
    deadline = time.time() + bound
    while text not in log_text():
        check(time.time() < deadline, "the log never says " + repr(text))
        time.sleep(0.05)


def gallery_get(path):
    conn = http.client.HTTPConnection(*GALLERY, timeout=30)
    try:
        conn.request("GET", path, headers={"Host": "%s:%d" % GALLERY})
        r = conn.getresponse()
        r.read()
        return r.status
    finally:
        conn.close()


def workload():
    """Import, phone upload, gallery and RPC: every path the service's calls come from."""
    transport, c = rpc()
    try:
        expect(c.StartBatchFileLoad(os.path.join(STAGE, "media"), "").Result, 0, "StartBatchFileLoad")
        deadline = time.time() + 600
        while c.GetBatchFileLoadState().State != 0:
            check(time.time() < deadline, "the import does not end")
            time.sleep(0.2)
        infos = c.GetFileInfos()
        check(len(infos) >= 3, "the import catalogued photos, a video and a raw photo: %d" % len(infos))
        c.GetFileLabels()
        c.GetAppConfig()
        c.GetFileRootPaths()
        c.GetCatalogueState()
        code = c.GetAppLoginInfo().split("RCODE:")[1].rstrip(";")
    finally:
        transport.close()

    # A phone pairs and uploads one photo.
    r = json.loads(post("/auth", {"RegCode": code, "DeviceName": "Phone", "DeviceUUID": "dev-1"})[1])
    expect(r["Result"], 0, "pairing")
    with open(os.path.join(STAGE, "media", "photo1.jpg"), "rb") as f:
        data = f.read() + b"\0phone"  # other bytes than the imported photo's: not a copy

    digest = hashlib.md5(data).hexdigest()
    body = {"Method": "upload_request", "SvrUUID": r["SvrUUID"], "AuthCode": r["AuthCode"], "DeviceUUID": "dev-1",
            "FName": "upload.jpg", "FTSize": len(data), "FMd5": digest, "FAddDate": "1523000000000",
            "FModifyDate": "1522000000000", "Latitude": "31.2304", "Longitude": "121.4737"}
    status, text = post("/uploadrequest", body)
    expect(status, 200, "upload request: " + text)
    chunk = {"Method": "upload_data", "SvrUUID": r["SvrUUID"], "AuthCode": r["AuthCode"], "FMd5": digest,
             "FOffset": 0, "FDataLen": len(data), "FCrc32": 0, "FData": base64.b64encode(data).decode()}
    status, text = post("/file", chunk)
    expect(status, 200, "upload data: " + text)
    expect(json.loads(text)["Result"], 16, "upload complete")

    # The gallery: its page, its overview, a page of files, and of every file its thumbnail, its
    # original and what the camera recorded (the metadata library for photos, the probe for videos).
    for path in ["/", "/api/overview", "/api/files?limit=10"] + \
            ["/api/files/%d/thumb" % i for i in sorted(infos)] + \
            ["/api/files/%d/original" % i for i in sorted(infos)] + \
            ["/api/files/%d/metadata" % i for i in sorted(infos)]:
        print("gallery %s: %d" % (path, gallery_get(path)))


def main():
    prefix = ["/usr/bin/setpriv", "--reuid", str(UID), "--regid", str(UID), "--clear-groups",
              "--inh-caps", "-all,+net_bind_service", "--ambient-caps", "-all,+net_bind_service",
              "--bounding-set", "-all,+net_bind_service"]
    if MODE == "syscalls":
        prefix += ["/usr/bin/strace", "-f", "-qq", "-o", TRACE]
    env = {"HOME": HOME, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
    svc = StagedService(STAGE, MODE, check_status, prefix=prefix, env=env)
    try:
        svc.wait_http(bound=120)
        pid = service_pid(svc.proc)
        expect(status_field(pid, "Uid").split()[0] if status_field(pid, "Uid") else None, str(UID), "the service's uid")
        expect(status_field(pid, "CapEff"), "0000000000000400", "effective capabilities: CAP_NET_BIND_SERVICE only")
        expect(status_field(pid, "CapBnd"), "0000000000000400", "bounding set")
        expect(check_status(), 200, "POST /check on port 1012")
        # The phones' port opens before the RPC's: the ready line comes once both listen.
        wait_log("ready: RPC on")
        check(answered_as(UID), "the RPC serves uid %d, the service's own user" % UID)
        check(answered_as(4242) is False, "the RPC refuses another uid")
        ready = [line for line in log_text().splitlines() if "ready: RPC on" in line][0]
        print(ready)
        if MODE == "plain":
            check("warning" not in ready, "the ready line warns: " + ready)
            conf = open(os.path.join(STAGE, "conf", "config.cfg")).read()
            for name in ("VelmoraThumb", "Velmora"):
                check(os.path.join(HOME, name) + "\n" in conf, "default folder below the home folder: " + conf)
        else:
            workload()
        os.kill(pid, signal.SIGTERM)
        expect(svc.proc.wait(60), 0, "exit code")
        svc.close()
    finally:
        if svc.proc.poll() is None:
            svc.kill()
    print(MODE + " scenario passed")


main()
