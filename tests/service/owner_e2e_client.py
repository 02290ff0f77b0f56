"""Checks, inside one private network namespace with 10.77.0.1/24, who the
running service answers and where it listens.

Usage: python3 owner_e2e_client.py <generated package folder> <stage folder>

The stage holds the service, its settings and a catalogue; the service runs as
root (as the tests do). The scenario:
 1. Its listening TCP sockets: the RPC interface on 127.0.0.1:19090 only, the
    phone API on port 1012, and nothing else outside 127.0.0.0/8.
 2. A child that drops to uid 65534 (nobody) connects to the RPC interface and
    sends a call: the connection is closed without an answer, twice, and the
    log names uid 65534 once. A connection of the service's own user is
    answered before and after.
"""
import http.client
import json
import os
import socket
import struct
import sys
import time

sys.path.insert(0, sys.argv[1])
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from staged_service import StagedService, check, expect, rpc  # noqa: E402

STAGE = sys.argv[2]
NOBODY = 65534


def check_status():
    conn = http.client.HTTPConnection("10.77.0.1", 1012, timeout=2)
    try:
        conn.request("POST", "/check", body=json.dumps({}))
        return conn.getresponse().status
    finally:
        conn.close()


def listening(pid):
    """(address, port) of every listening TCP socket the process holds."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    out = []
    for kind in ("tcp", "tcp6"):
        with open("/proc/%d/net/%s" % (pid, kind)) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] != "0A" or fields[9] not in inodes:
                    continue
                addr, port = fields[1].split(":")
                if kind == "tcp":
                    ip = socket.inet_ntoa(bytes.fromhex(addr)[::-1])
                else:
                    ip = "[%s]" % addr
                out.append((ip, int(port, 16)))
    return sorted(out)


def version_call(seqid):
    name = b"GetServiceVersion"
    body = struct.pack(">I", 0x80010001) + struct.pack(">i", len(name)) + name + struct.pack(">i", seqid) + b"\x00"
    return struct.pack(">i", len(body)) + body


def try_as(uid):
    """In a child running as `uid`: "closed" when the call got no answer,
    "answered" when it did."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        verdict = b"?"
        try:
            os.setgid(uid)
            os.setuid(uid)
            s = socket.create_connection(("127.0.0.1", 19090), timeout=10)
            try:
                s.sendall(version_call(1))
                verdict = b"a" if s.recv(64) else b"c"
            except ConnectionResetError:
                verdict = b"c"
        except Exception:  # noqa: BLE001 - reported to the parent as "?"
            verdict = b"?"
        os.write(w, verdict)
        os._exit(0)
    os.close(w)
    got = os.read(r, 1)
    os.close(r)
    os.waitpid(pid, 0)
    return {b"a": "answered", b"c": "closed"}.get(got, "child failed")


def own_answered():
    transport, client = rpc()
    try:
        return client.GetServiceVersion() == "1.0.3.20180404"
    finally:
        transport.close()


def main():
    svc = StagedService(STAGE, "run1", check_status)
    try:
        svc.wait_http()
        check(own_answered(), "the service's own user is answered")

        socks = listening(svc.proc.pid)
        check(("127.0.0.1", 19090) in socks, "RPC listens on 127.0.0.1:19090: %r" % socks)
        check(any(port == 1012 for _, port in socks), "the phone API listens on 1012: %r" % socks)
        for ip, port in socks:
            check(port == 1012 or ip.startswith("127."), "%s:%d listens beyond this computer" % (ip, port))
            check(port != 19090 or ip == "127.0.0.1", "RPC also on %s" % ip)
        print("listening: " + ", ".join("%s:%d" % s for s in socks))

        expect(try_as(NOBODY), "closed", "uid 65534's call")
        expect(try_as(NOBODY), "closed", "uid 65534's second call")
        check(own_answered(), "the service's own user is still answered")
        deadline = time.time() + 10
        while True:
            log = open(os.path.join(STAGE, "run.log"), encoding="utf-8", errors="replace").read()
            if "refused a connection from uid 65534" in log or time.time() > deadline:
                break
            time.sleep(0.05)
        expect(log.count("refused a connection from uid 65534 (nobody)"), 1, "refusal log lines")
        print("refused: uid 65534 closed without an answer, logged once")
    finally:
        if svc.proc.poll() is None:
            svc.stop()
    print("owner scenario passed")


main()
