"""Checks, inside one private network namespace with 10.77.0.1/24, that no
descriptor of the running service reaches a program it starts.

Usage: python3 descriptors_e2e_client.py <generated package folder> <stage folder> <photo>

The stage holds the service, its settings (upload folder <stage>/up), a
catalogue and, as bin/convert.exe and bin/ffmpeg.exe, a stand-in thumbnail
tool that writes its process id to <stage>/tool.pid and then becomes
"sleep 60". The scenario:
 1. With an RPC connection, an upload part way (its partial file open), a
    phone's keep-alive connection open and an announcement heard, every
    descriptor the service holds above 2 has O_CLOEXEC in its fdinfo flags.
 2. The upload's last chunk starts the stand-in tool, which holds only its
    standard streams. The service is stopped while the tool runs and started
    again: the new run listens on port 1012.
"""
import base64
import hashlib
import http.client
import json
import os
import re
import select
import signal
import socket
import sys
import threading
import time

sys.path.insert(0, sys.argv[1])
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from staged_service import StagedService, check, expect, rpc  # noqa: E402

STAGE = sys.argv[2]
PHOTO = open(sys.argv[3], "rb").read()
ADDR = "10.77.0.1"
PORT = 1012
O_CLOEXEC = 0o2000000
CHUNK = 4096
TCP_STATES = {"0A": "listening", "01": "connected"}


def call(path, body, conn=None, timeout=30):
    own = conn is None
    conn = conn or http.client.HTTPConnection(ADDR, PORT, timeout=timeout)
    try:
        conn.request("POST", path, body=json.dumps(body))
        r = conn.getresponse()
        return r.status, r.read().decode("utf-8")
    finally:
        if own:
            conn.close()


def api(path, body, conn=None):
    status, text = call(path, body, conn)
    expect(status, 200, "%s status (%s)" % (path, text))
    return json.loads(text)


STARTED = []  # every service started, so that a failed check leaves none running


def service(name):
    # A short probe: a listening socket left to another program accepts the
    # connection but never answers.
    run = StagedService(STAGE, name, lambda: call("/check", {}, timeout=2)[0])
    STARTED.append(run)
    return run


def md5(data):
    return hashlib.md5(data).hexdigest()


def login():
    transport, client = rpc()
    code = client.GetAppLoginInfo().split("RCODE:")[1].rstrip(";")
    transport.close()
    r = api("/auth", {"RegCode": code, "DeviceName": "Phone", "DeviceUUID": "dev-F"})
    expect(r["Result"], 0, "login")
    return r["SvrUUID"], r["AuthCode"]


def chunk(svr, auth, offset):
    part = PHOTO[offset:offset + CHUNK]
    return api("/file", {"Method": "upload_data", "SvrUUID": svr, "AuthCode": auth, "FMd5": md5(PHOTO),
                         "FOffset": offset, "FDataLen": len(part), "FCrc32": 0,
                         "FData": base64.b64encode(part).decode()})


def sockets(pid):
    """Socket inode -> "tcp 127.0.0.1:19090 listening" and the like."""
    out = {}
    for kind in ("tcp", "udp"):
        with open("/proc/%d/net/%s" % (pid, kind)) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                addr, port = fields[1].split(":")
                ip = socket.inet_ntoa(bytes.fromhex(addr)[::-1])
                state = TCP_STATES.get(fields[3], fields[3]) if kind == "tcp" else ""
                out[fields[9]] = ("%s %s:%d %s" % (kind, ip, int(port, 16), state)).strip()
    return out


def descriptors(pid):
    """fd -> (what it is, its open flags) for every descriptor above 2."""
    socks = sockets(pid)
    out = {}
    for name in os.listdir("/proc/%d/fd" % pid):
        fd = int(name)
        if fd <= 2:
            continue
        try:
            target = os.readlink("/proc/%d/fd/%d" % (pid, fd))
            with open("/proc/%d/fdinfo/%d" % (pid, fd)) as f:
                flags = int(re.search(r"^flags:\s+([0-7]+)$", f.read(), re.M).group(1), 8)
        except OSError:
            continue  # closed meanwhile
        m = re.fullmatch(r"socket:\[(\d+)\]", target)
        if m:
            target = socks.get(m.group(1), target)
        out[fd] = (target, flags)
    return out


def heard_announcement(listener, bound=30):  # the bound only does not hang
    deadline = time.time() + bound
    while time.time() < deadline:
        ready, _, _ = select.select([listener], [], [], 0.2)
        if ready and listener.recv(2048).decode("latin-1").split(",")[3:4] == [ADDR]:
            return True
    return False


def all_close_on_exec(pid, listener):
    # Seen over two announcement passes, so that a short-lived descriptor may
    # be caught as well; every one must be close-on-exec.
    check(heard_announcement(listener), "no announcement heard")
    seen = {}
    end = time.time() + 2.2
    while time.time() < end:
        for fd, (target, flags) in descriptors(pid).items():
            seen[(fd, target)] = flags
        time.sleep(0.05)
    for (fd, target), flags in sorted(seen.items()):
        print("  fd %d: %s%s" % (fd, target, "" if flags & O_CLOEXEC else "  (NOT close-on-exec)"))
    targets = {t for _, t in seen}
    partial = os.path.join(STAGE, "up", "Phone(dev-F)", ".partial", md5(PHOTO).upper())
    for wanted in ("tcp 127.0.0.1:19090 listening", "tcp 127.0.0.1:19090 connected",
                   "tcp 0.0.0.0:1012 listening", "tcp %s:1012 connected" % ADDR,
                   os.path.join(STAGE, "dat", "file.dat"), os.path.join(STAGE, "run.log"), partial):
        check(wanted in targets, "the service holds no %s" % wanted)
    inherited = sorted("%d %s" % (fd, t) for (fd, t), flags in seen.items() if not flags & O_CLOEXEC)
    expect(inherited, [], "descriptors without close-on-exec")
    print("all %d descriptors above 2 are close-on-exec" % len(seen))


def tool_process(bound=30):  # the bound only does not hang
    """The stand-in tool's process id once it has become "sleep"."""
    path = os.path.join(STAGE, "tool.pid")
    deadline = time.time() + bound
    while time.time() < deadline:
        try:
            pid = int(open(path).read())
            if open("/proc/%d/comm" % pid).read().strip() == "sleep":
                return pid
        except (OSError, ValueError):
            pass
        time.sleep(0.02)
    raise AssertionError("the thumbnail tool did not start")


def settled_descriptors(pid, bound=30):  # the bound only does not hang
    """The descriptors `pid` holds, by number, with their targets, once it
    holds none above 3. The name turns to "sleep" at the exec, before the
    loader has opened and closed the libraries, so a library may be seen open
    for a moment; a descriptor inherited from the service stays, and is
    returned with the rest when the bound passes."""
    deadline = time.time() + bound
    while True:
        held = {}
        for name in os.listdir("/proc/%d/fd" % pid):
            try:
                held[int(name)] = os.readlink("/proc/%d/fd/%s" % (pid, name))
            except OSError:
                pass  # closed meanwhile
        if max(held, default=0) <= 3 or time.time() >= deadline:
            return held
        time.sleep(0.02)


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("0.0.0.0", 62345))

    check(len(PHOTO) > 2 * CHUNK, "the photo takes more than two chunks")
    run = service("run1")
    run.wait_http()
    rpc_transport, client = rpc()  # stays open: its accepted socket is checked
    client.GetComputerInfo()
    svr, auth = login()
    r = api("/uploadrequest", {"Method": "upload_request", "SvrUUID": svr, "AuthCode": auth, "DeviceUUID": "dev-F",
                               "FName": "IMG_0001.JPG", "FTSize": len(PHOTO), "FMd5": md5(PHOTO),
                               "FAddDate": "1523000000000", "FModifyDate": "1522000000000"})
    expect((r["Result"], r["FOffset"]), (0, 0), "upload announced")
    expect(chunk(svr, auth, 0)["FOffset"], CHUNK, "first chunk")
    phone = http.client.HTTPConnection(ADDR, PORT, timeout=30)  # a phone's keep-alive connection
    expect(api("/check", {}, phone)["Result"], 0, "check on the kept connection")
    all_close_on_exec(run.proc.pid, listener)

    # The last chunk runs the stand-in tool; the answer never comes, as the
    # service is killed while the tool runs. (A stop kills the tools; a kill
    # leaves them running.)
    def rest():
        try:
            for offset in range(CHUNK, len(PHOTO), CHUNK):
                chunk(svr, auth, offset)
        except (OSError, http.client.HTTPException):
            pass

    sender = threading.Thread(target=rest, daemon=True)
    sender.start()
    tool = tool_process()
    try:
        held = settled_descriptors(tool)
        # The standard streams and, as 3, the uploaded photo it reads.
        expect(sorted((n, t) for n, t in held.items() if n > 3), [], "descriptors of the thumbnail tool above 3")
        expect(sorted(held), [0, 1, 2, 3], "descriptors of the thumbnail tool")
        source = held[3]
        check(os.path.isfile(source) and source.endswith("IMG_0001.JPG"), "the tool's descriptor 3 is %r" % source)
        phone.close()
        rpc_transport.close()
        run.kill()
        run = service("run2")
        run.wait_http()
        check(os.path.exists("/proc/%d" % tool), "the tool still runs while the service starts again")
        print("restarted while the thumbnail tool ran: port %d served again" % PORT)
    finally:
        os.kill(tool, signal.SIGKILL)

    # The photo lies complete at its target now: announcing it again
    # catalogues it there and runs the tool for its thumbnail. A stop while
    # that tool runs ends it with the service.
    os.remove(os.path.join(STAGE, "tool.pid"))
    svr, auth = login()

    def announce():
        try:
            api("/uploadrequest", {"Method": "upload_request", "SvrUUID": svr, "AuthCode": auth,
                                   "DeviceUUID": "dev-F", "FName": "IMG_0001.JPG", "FTSize": len(PHOTO),
                                   "FMd5": md5(PHOTO), "FAddDate": "1523000000000", "FModifyDate": "1522000000000"})
        except (OSError, http.client.HTTPException):
            pass

    announcer = threading.Thread(target=announce, daemon=True)
    announcer.start()
    second = tool_process()
    run.stop()
    deadline = time.time() + 30  # the bound only does not hang
    while time.time() < deadline and running(second):
        time.sleep(0.02)
    check(not running(second), "the stop ended the thumbnail tool")
    print("a stop while the thumbnail tool ran ended the tool")
    sender.join(30)
    announcer.join(30)
    print("descriptor scenario passed")


def running(pid):
    """True while `pid` exists and is not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


if __name__ == "__main__":
    try:
        main()
    finally:
        for started in STARTED:
            if started.proc.poll() is None:
                started.proc.kill()
                started.proc.wait(20)
