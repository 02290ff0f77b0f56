#!/usr/bin/env python3
"""Runs inside a private network namespace that has 10.77.0.1/24 on loopback.

Listens on UDP 62345, starts the announcer given as the first argument and
checks what it sends: the text and destination for 10.77.0.1 about once a
second, an added 10.78.0.1/16 announced within 2 s to 10.78.0.255, nothing
for it once it is removed, and never 127.0.0.1. The source address of each
datagram must be the address it names. The second argument is the expected
server identifier. Exits 0 when every check holds; prints what it saw else.

    announce_listen.py ANNOUNCER SERVER_ID
"""
import select
import socket
import struct
import subprocess
import sys
import time

IP_PKTINFO = 8  # Linux; not every Python exports the name
PORT = 62345
VERSION = "1.0.3.20180404"

announcer, server_id = sys.argv[1], sys.argv[2]
failures = []
seen = []  # (time, text, source, destination)


def check(ok, what):
    if not ok:
        failures.append(what)


def text_for(address):
    return "VELMORA,%s,%s,%s,%d" % (VERSION, server_id, address, PORT)


sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
sock.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
sock.bind(("0.0.0.0", PORT))


def receive(seconds):
    """Collects datagrams for `seconds`; returns those received."""
    got = []
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return got
        ready, _, _ = select.select([sock], [], [], left)
        if not ready:
            continue
        data, ancdata, _, (source, _) = sock.recvmsg(2048, socket.CMSG_SPACE(12))
        destination = None
        for level, kind, value in ancdata:
            if level == socket.IPPROTO_IP and kind == IP_PKTINFO:
                _, _, addr = struct.unpack("i4s4s", value[:12])
                destination = socket.inet_ntoa(addr)
        item = (time.monotonic(), data.decode("latin-1"), source, destination)
        got.append(item)
        seen.append(item)


def ip(*args):
    subprocess.run(["ip"] + list(args), check=True)


def named(items, address):
    return [i for i in items if i[1].split(",")[3:4] == [address]]


def well_formed(items, address, destination):
    for _, text, source, dest in items:
        check(text == text_for(address), "text %r, expected %r" % (text, text_for(address)))
        check(dest == destination, "%s announced to %s, expected %s" % (address, dest, destination))
        check(source == address, "%s announced from source %s" % (address, source))


proc = subprocess.Popen([announcer], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
try:
    # The first announcement, then about one a second.
    first = named(receive(3.0), "10.77.0.1")
    check(len(first) >= 1, "no announcement of 10.77.0.1 within 3 s")
    window = receive(3.2)
    steady = named(window, "10.77.0.1")
    check(3 <= len(steady) <= 5, "%d announcements of 10.77.0.1 in 3.2 s" % len(steady))
    well_formed(first + steady, "10.77.0.1", "10.77.0.255")

    # An address added while running is announced within 2 s to its .255.
    ip("addr", "add", "10.78.0.1/16", "dev", "lo")
    added_at = time.monotonic()
    added = named(receive(2.5), "10.78.0.1")
    check(len(added) >= 1 and added[0][0] - added_at <= 2.0,
          "10.78.0.1 not announced within 2 s (%s)" % [round(i[0] - added_at, 2) for i in added])
    well_formed(added, "10.78.0.1", "10.78.0.255")

    # A removed address is no longer announced; the other one goes on.
    ip("addr", "del", "10.78.0.1/16", "dev", "lo")
    removed_at = time.monotonic()
    after = [i for i in receive(3.3) if i[0] - removed_at >= 0.3]
    check(not named(after, "10.78.0.1"), "10.78.0.1 still announced after removal")
    check(len(named(after, "10.77.0.1")) >= 2, "10.77.0.1 no longer announced")
    check(proc.poll() is None, "the announcer ended")
finally:
    proc.kill()
    output = proc.communicate()[0].decode("utf-8", "replace")

check(not named(seen, "127.0.0.1"), "127.0.0.1 was announced")
if failures:
    for f in failures:
        print("FAIL:", f)
    for t, text, source, dest in seen:
        print("%.3f %s -> %s %s" % (t, source, dest, text))
    print("announcer output:\n" + output)
    sys.exit(1)
print("ok: %d datagrams" % len(seen))
