#!/usr/bin/env python3
"""Runs inside a private network namespace that has 10.77.0.1/24 on loopback.

Listens on UDP 62345, starts the announcer given as the first argument and
checks what it sends: the text and destination for 10.77.0.1 once a second
(never two passes less than a second apart, by the kernel's receive times),
an added 10.78.0.1/16 announced to 10.78.0.255, nothing for it once it is
removed, and never 127.0.0.1. The source address of each datagram must be
the address it names. Waits are bounded only so that a failing run does not
hang. The second argument is the expected server identifier. Exits 0 when
every check holds; prints what it saw else.

    announce_listen.py ANNOUNCER SERVER_ID
"""
import select
import socket
import struct
import subprocess
import sys
import time

IP_PKTINFO = 8  # Linux; not every Python exports the name
SO_TIMESTAMPNS = 35  # Linux: each datagram's receive time, from the kernel
PORT = 62345
ANNOUNCER = "10.77.0.1"
DOES_NOT_HANG = 30.0  # seconds; a pass comes once a second
# The pause between passes is the behaviour (a pacing rule): a pass starts
# a second or more after the previous one ended, so the same address's
# datagrams of two passes are received no less than a second apart. The
# kernel stamps them on the wall clock; this allows for its adjustment.
PACE = 1.0 - 0.005
VERSION = "1.0.3.20180404"

announcer, server_id = sys.argv[1], sys.argv[2]
failures = []
seen = []  # (time, text, source, destination, kernel receive time)


def check(ok, what):
    if not ok:
        failures.append(what)


def text_for(address):
    return "VELMORA,%s,%s,%s,%d" % (VERSION, server_id, address, PORT)


sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
sock.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
sock.bind(("0.0.0.0", PORT))


def receive(until, seconds=DOES_NOT_HANG):
    """Collects datagrams until until(those so far) holds, for at most
    `seconds`; returns those received."""
    got = []
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0 or until(got):
            return got
        ready, _, _ = select.select([sock], [], [], left)
        if not ready:
            continue
        data, ancdata, _, (source, _) = sock.recvmsg(2048, socket.CMSG_SPACE(12) + socket.CMSG_SPACE(16))
        destination, stamp = None, None
        for level, kind, value in ancdata:
            if level == socket.IPPROTO_IP and kind == IP_PKTINFO:
                _, _, addr = struct.unpack("i4s4s", value[:12])
                destination = socket.inet_ntoa(addr)
            elif level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                sec, nsec = struct.unpack("qq", value[:16])
                stamp = sec + nsec / 1e9
        item = (time.monotonic(), data.decode("latin-1"), source, destination, stamp)
        got.append(item)
        seen.append(item)


def ip(*args):
    subprocess.run(["ip"] + list(args), check=True)


def named(items, address):
    return [i for i in items if i[1].split(",")[3:4] == [address]]


def well_formed(items, address, destination):
    for _, text, source, dest, _ in items:
        check(text == text_for(address), "text %r, expected %r" % (text, text_for(address)))
        check(dest == destination, "%s announced to %s, expected %s" % (address, dest, destination))
        check(source == address, "%s announced from source %s" % (address, source))


proc = subprocess.Popen([announcer], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
try:
    # The first announcement, then one a second: four more, none sooner
    # than a second after the one before.
    first = named(receive(lambda got: named(got, ANNOUNCER)), ANNOUNCER)
    check(len(first) >= 1, "no announcement of 10.77.0.1 within %.0f s" % DOES_NOT_HANG)
    steady = named(receive(lambda got: len(named(got, ANNOUNCER)) >= 4), ANNOUNCER)
    check(len(steady) >= 4, "%d announcements of 10.77.0.1 in %.0f s" % (len(steady), DOES_NOT_HANG))
    paced = first[-1:] + steady
    gaps = [round(b[4] - a[4], 4) for a, b in zip(paced, paced[1:])]
    check(all(g >= PACE for g in gaps), "announcements of 10.77.0.1 less than a second apart: %r" % gaps)
    well_formed(first + steady, ANNOUNCER, "10.77.0.255")

    # An address added while running is announced to its .255.
    ip("addr", "add", "10.78.0.1/16", "dev", "lo")
    added_at = time.monotonic()
    added = named(receive(lambda got: named(got, "10.78.0.1")), "10.78.0.1")
    check(len(added) >= 1, "10.78.0.1 not announced within %.0f s" % DOES_NOT_HANG)
    if added:
        print("10.78.0.1 announced %.2f s after it was added" % (added[0][0] - added_at))
    well_formed(added, "10.78.0.1", "10.78.0.255")

    # A removed address is no longer announced; the other one goes on. The
    # pass that announces 10.77.0.1 the second time after the removal began
    # after the first such pass had ended: from it on, none names 10.78.0.1.
    ip("addr", "del", "10.78.0.1/16", "dev", "lo")
    removed_wall = time.time()
    after = [i for i in receive(lambda got: len(named(got, ANNOUNCER)) >= 3) if i[4] >= removed_wall]
    others = named(after, ANNOUNCER)
    check(len(others) >= 2, "10.77.0.1 no longer announced")
    if len(others) >= 2:
        check(not named(after[after.index(others[1]):], "10.78.0.1"), "10.78.0.1 still announced after removal")
    check(proc.poll() is None, "the announcer ended")
finally:
    proc.kill()
    output = proc.communicate()[0].decode("utf-8", "replace")

check(not named(seen, "127.0.0.1"), "127.0.0.1 was announced")
if failures:
    for f in failures:
        print("FAIL:", f)
    for t, text, source, dest, stamp in seen:
        print("%.3f (%.3f) %s -> %s %s" % (t, stamp or 0, source, dest, text))
    print("announcer output:\n" + output)
    sys.exit(1)
print("ok: %d datagrams" % len(seen))
