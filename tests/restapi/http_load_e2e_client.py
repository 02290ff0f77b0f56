"""Loads the staged service's phone API (port 1012) the way hostile or busy
hosts on the LAN can, and checks that a phone on another address is still
answered and that the service's threads, descriptors and memory stay bounded.
It starts and stops the service itself, so the whole scenario runs inside one
private network namespace that has the test address 10.77.0.1 on loopback.

Usage: python3 http_load_e2e_client.py <generated package folder> <stage folder> holders|bodies
       python3 http_load_e2e_client.py check <seconds> <source address>

holders: 2,000 connections from 80 addresses in 127.0.0.0/8 (25 each), half
  silent and half sending a header one byte a second, each opened again as
  soon as the service closes it, plus 1,000 from 10.77.0.1 alone; meanwhile a
  checker process sends "POST /check" once a second from an address of its
  own. Every check is answered within 8 s (a check held behind the holders
  would wait for their 10 s header deadline), every holder is closed at that
  deadline twice over, all but 32 of the one address's connections before
  it, the thread count never moves from its value after start, and the
  descriptors come back to theirs afterwards.
bodies: 32 bodies of 60 MiB sent at once from 32 addresses to "/check"; each
  is answered (200, or 503 {"Error":"Service busy"}), and the service's
  resident memory stays within its value after start plus 320 MiB.
check: the checker process; prints one JSON list of [seconds, status, body].

Exit code 77 with a line "SKIP: reason" when this machine cannot run the
scenario (open-file hard limit, free memory or disk).
"""
import errno
import http.client
import json
import os
import resource
import selectors
import shutil
import socket
import subprocess
import sys
import threading
import time

ADDR = "10.77.0.1"
PORT = 1012
SKIP = 77
MIB = 1 << 20

HOLDER_SOURCES = ["127.1.0.%d" % i for i in range(1, 81)]  # 80 addresses
HOLDERS_PER_SOURCE = 25                                   # under the cap of 32 a peer
ONE_PEER = 1000                                           # from ADDR alone
PEER_CAP = 32
CHECKER_SOURCE = "127.2.0.1"
CHECK_SECONDS = 25         # the 10 s header deadline passes twice in it
HEADER_DEADLINE = 10.0
# Seconds from connect to the whole answer. It only catches a check that
# does not come through: far above the time one takes (milliseconds, under
# 0.8 s with the tests beside stress-ng on four cores), and below the header
# deadline that would free a check held behind the holders.
CHECK_BOUND = 0.8 * HEADER_DEADLINE
# A holder still open this long after its accept was not closed by the
# header deadline (the next one that could close it, the idle time, is 120 s).
# The slack is the client's own: with 3,000 sockets to watch on a loaded
# machine it sees a close late.
HEADER_CLOSE_BOUND = 2 * HEADER_DEADLINE
LOAD_LIMIT = 90.0          # seconds the holders may take to see two header deadlines
SLOW_HEADER = b"POST /check HTTP/1.1\r\nHost: 10.77.0.1\r\nContent-Length: 2\r\n\r\n{}"
CHECK_OK = '{"ServerVer":"","Result":0}'

BODY_SOURCES = ["127.3.0.%d" % i for i in range(1, 33)]
BODY_SIZE = 60 * MIB
RSS_ALLOWANCE = 320 * MIB
BUSY = '{"Error":"Service busy"}'


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def call_check(source=None, timeout=10):
    """"POST /check" on a new connection: (status, body text)."""
    conn = http.client.HTTPConnection(ADDR, PORT, timeout=timeout,
                                      source_address=(source, 0) if source else None)
    try:
        conn.request("POST", "/check", body="{}")
        r = conn.getresponse()
        return r.status, r.read().decode("utf-8", "replace")
    finally:
        conn.close()


def checker(seconds, source):
    """Once a second, for `seconds` seconds, one "POST /check" on a new
    connection from `source`; prints [seconds taken, status, body] of each."""
    results = []
    start = time.monotonic()
    for i in range(seconds):
        delay = start + i - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        t0 = time.monotonic()
        try:
            status, body = call_check(source, timeout=2 * CHECK_BOUND)
        except OSError as x:
            status, body = 0, "%s: %s" % (type(x).__name__, x)
        results.append([round(time.monotonic() - t0, 4), status, body])
    print(json.dumps(results))


# ---- the service's threads, descriptors and memory, from /proc ----

def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def descriptor_targets(pid):
    """What each open descriptor of `pid` is, by number."""
    out = {}
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            out[fd] = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            pass
    return out


def tcp_sockets():
    """Local address, remote address and state of each TCP socket here, by inode."""
    states = {"01": "ESTABLISHED", "06": "TIME_WAIT", "07": "CLOSE", "08": "CLOSE_WAIT", "0A": "LISTEN",
              "09": "LAST_ACK", "04": "FIN_WAIT1", "05": "FIN_WAIT2", "0B": "CLOSING"}

    def addr(text):
        ip, port = text.split(":")
        return "%s:%d" % (socket.inet_ntoa(bytes.fromhex(ip)[::-1]), int(port, 16))

    out = {}
    with open("/proc/net/tcp") as f:
        for line in list(f)[1:]:
            p = line.split()
            out[p[9]] = "%s %s %s" % (addr(p[1]), addr(p[2]), states.get(p[3], p[3]))
    return out


def extra_descriptors(pid, base):
    """The descriptors `pid` holds beyond those in `base` (descriptor_targets),
    TCP sockets named by their addresses and state."""
    tcp = tcp_sockets()
    extra = []
    for fd, target in sorted(descriptor_targets(pid).items(), key=lambda x: int(x[0])):
        if base.get(fd) != target:
            if target.startswith("socket:["):
                target += " " + tcp.get(target[8:-1], "(not TCP)")
            extra.append("%s -> %s" % (fd, target))
    return extra


def status_kib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s in /proc/%d/status" % (key, pid))


def rpc_listening():
    """True once the RPC server (the last step of the start) listens on 19090."""
    with open("/proc/net/tcp") as f:
        return any(p[1].endswith(":4A92") and p[3] == "0A" for p in (line.split() for line in f) if len(p) > 3)


def settle(run):
    """Waits until the start is over: the RPC port listens, a few requests on
    connections of their own have been answered (so that each I/O thread has
    served one and made what it makes on its first connection), and the
    thread and descriptor counts have not changed for 2 s. Returns (threads,
    fds)."""
    deadline = time.time() + 20
    while not rpc_listening():
        check(time.time() < deadline, "the RPC server does not listen")
        time.sleep(0.05)
    for _ in range(8):
        call_check()
    pid = run.proc.pid
    last, since = None, time.time()
    while True:
        now = (threads(pid), descriptors(pid))
        if now != last:
            last, since = now, time.time()
        elif time.time() - since >= 2:
            return now
        check(time.time() < deadline, "thread and descriptor counts do not settle: %r" % (now,))
        time.sleep(0.1)


def service(stage, name):
    run = StagedService(stage, name, lambda: call_check()[0])
    run.wait_http()
    return run


def raise_open_file_limit(need):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < need:
        skip("the open-file hard limit is %d; this scenario needs %d descriptors" % (hard, need))
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


# ---- holders ----

class Conn:
    """One client connection of the load: non-blocking, bound to `source`."""

    def __init__(self, sel, source, slow):
        self.source, self.slow = source, slow
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setblocking(False)
        self.sock.bind((source, 0))
        self.started = time.monotonic()
        self.established = None
        self.closed = None
        self.sent = 0
        err = self.sock.connect_ex((ADDR, PORT))
        if err not in (0, errno.EINPROGRESS):
            raise AssertionError("connect from %s: %s" % (source, os.strerror(err)))
        sel.register(self.sock, selectors.EVENT_WRITE, self)

    def ready(self, sel, now):
        """The selector's event: the connect completed, or the peer closed."""
        if self.established is None:
            err = self.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
            if err:
                raise AssertionError("connect from %s: %s" % (self.source, os.strerror(err)))
            self.established = now
            sel.modify(self.sock, selectors.EVENT_READ, self)
            return
        try:
            if self.sock.recv(65536):
                return  # an answer before the close is allowed; the close follows
        except BlockingIOError:
            return
        except ConnectionError:
            pass
        self.closed = now
        sel.unregister(self.sock)
        self.sock.close()

    def drip(self):
        """One more byte of the slow header."""
        if self.slow and self.established is not None and self.closed is None and self.sent < len(SLOW_HEADER):
            try:
                self.sent += self.sock.send(SLOW_HEADER[self.sent:self.sent + 1])
            except (BlockingIOError, ConnectionError):
                pass  # the close is seen by the selector

    def close(self, sel):
        if self.closed is None:
            sel.unregister(self.sock)
            self.sock.close()


def holders(stage):
    # 3,000 connections, the checker's, the service's start and Python's own.
    raise_open_file_limit(3000 + 256)
    run = service(stage, "holders")
    pid = run.proc.pid
    base_threads, base_fds = settle(run)
    base_targets = descriptor_targets(pid)

    sel = selectors.DefaultSelector()
    slots = []  # (source, slow) of each held connection, reopened when closed
    for source in HOLDER_SOURCES:
        for i in range(HOLDERS_PER_SOURCE):
            slots.append((source, i % 2 == 1))
    lifetimes = []  # seconds from the connect to the service's close, per closed holder
    early = []      # holders the service closed before the header deadline
    check_proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "check", str(CHECK_SECONDS),
                                   CHECKER_SOURCE], stdout=subprocess.PIPE)
    t0 = time.monotonic()
    held = [Conn(sel, source, slow) for source, slow in slots]
    peer = [Conn(sel, ADDR, False) for _ in range(ONE_PEER)]
    closes = [0] * len(slots)  # the service's closes of each slot
    thread_counts = set()
    peak_fds = 0
    next_tick, ticks = t0, 0
    # Until the checks are over and every slot has seen two header deadlines,
    # however long a loaded machine takes to open and reopen the holders.
    while check_proc.poll() is None or (min(closes) < 2 and time.monotonic() - t0 < LOAD_LIMIT):
        for key, _ in sel.select(timeout=0.1):
            key.data.ready(sel, time.monotonic())
        now = time.monotonic()
        for i, c in enumerate(held):
            if c.closed is not None:
                # From the connect call, which comes before the service's
                # accept: no shorter than the header deadline.
                life = c.closed - c.started
                lifetimes.append(life)
                if life < HEADER_DEADLINE - 0.5:
                    early.append((c.source, round(life, 2)))
                closes[i] += 1
                held[i] = Conn(sel, c.source, c.slow)
        if now >= next_tick:
            next_tick += 0.5
            ticks += 1
            if ticks % 2 == 0:
                for c in held:
                    c.drip()
            thread_counts.add(threads(pid))
            peak_fds = max(peak_fds, descriptors(pid))
    checks = json.loads(check_proc.stdout.read().decode() or "[]")
    now = time.monotonic()
    # The one address's connections over the cap are refused: closed before
    # any header deadline could close them. The rest are held until then.
    refused = sum(c.closed is not None and c.closed - c.started < HEADER_DEADLINE - 0.5 for c in peer)
    peer_counted = (refused, ONE_PEER - refused)
    overdue = [round(now - c.established, 2) for c in held
               if c.established is not None and now - c.established > HEADER_CLOSE_BOUND]
    for c in held + peer:
        c.close(sel)
    deadline = time.time() + 20
    while descriptors(pid) != base_fds and time.time() < deadline:
        time.sleep(0.2)
    end_fds = descriptors(pid)
    left = extra_descriptors(pid, base_targets)
    run.stop()

    slow_checks = [c for c in checks if c[1] != 200 or c[2] != CHECK_OK or c[0] > CHECK_BOUND]
    print("holders: %d from %d addresses, service descriptors %d at start, %d at peak; %d closed by the service "
          "after %.1f-%.1f s" % (len(slots), len(HOLDER_SOURCES), base_fds, peak_fds, len(lifetimes),
                                 min(lifetimes, default=0), max(lifetimes, default=0)))
    print("one address: %d connections from %s, %d closed at once, %d held" % ((ONE_PEER, ADDR) + peer_counted))
    slowest = max((c[0] for c in checks), default=0)
    print("checks from %s: %d, slowest %.3f s; threads %s (%d after start); descriptors %d afterwards" %
          (CHECKER_SOURCE, len(checks), slowest, sorted(thread_counts), base_threads, end_fds))
    check(not slow_checks, "checks not answered %r within %.1f s: %r" % (CHECK_OK, CHECK_BOUND, slow_checks[:5]))
    check(len(checks) == CHECK_SECONDS, "%d checks, want %d" % (len(checks), CHECK_SECONDS))
    check(thread_counts == {base_threads}, "thread counts under load %r, %d after start" %
          (sorted(thread_counts), base_threads))
    check(peak_fds >= base_fds + len(slots), "the service never held all %d connections (descriptors %d, %d at "
          "start)" % (len(slots), peak_fds, base_fds))
    check(not early, "%d holders closed before the header deadline, e.g. %r" % (len(early), early[:5]))
    check(min(closes) >= 2, "the service closed only %d holders in %.0f s, want each of the %d twice" %
          (len(lifetimes), now - t0, len(slots)))
    longest = max(lifetimes, default=0)
    check(longest <= HEADER_CLOSE_BOUND and not overdue,
          "holders kept past the header deadline: longest %.1f s, %d still open" % (longest, len(overdue)))
    closed, kept = peer_counted
    check(kept <= PEER_CAP, "from one address: %d closed before the header deadline, %d held, want all but at "
          "most %d closed" % (closed, kept, PEER_CAP))
    check(end_fds == base_fds, "service descriptors after the clients closed: %d, %d after start; beyond those: "
          "%s" % (end_fds, base_fds, left[:10]))
    print("holders scenario passed")


# ---- bodies ----

def mem_available():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


class BodySender:
    """One 60 MiB "POST /check" on a non-blocking connection from `source`,
    reading while it sends, so that an early answer is seen."""

    def __init__(self, sel, source, request):
        self.source = source
        self.request = memoryview(request)
        self.sent = 0
        self.got = b""
        self.answer = None  # (status, body) once whole
        self.error = None   # why the connection ended without an answer
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setblocking(False)
        self.sock.bind((source, 0))
        self.sock.connect_ex((ADDR, PORT))
        sel.register(self.sock, selectors.EVENT_READ | selectors.EVENT_WRITE, self)

    def done(self):
        return self.answer is not None or self.error is not None

    def ready(self, sel, mask):
        if mask & selectors.EVENT_READ:
            try:
                data = self.sock.recv(65536)
            except BlockingIOError:
                data = None
            except ConnectionError as x:
                data, self.error = None, "reset before an answer (%s)" % x
            if data == b"":
                self.error = "closed without an answer after %d of %d bytes" % (self.sent, len(self.request))
            elif data:
                self.got += data
                self.parse()
        if not self.done() and mask & selectors.EVENT_WRITE and self.sent < len(self.request):
            try:
                self.sent += self.sock.send(self.request[self.sent:self.sent + 4 * MIB])
            except BlockingIOError:
                pass
            except ConnectionError:
                pass  # the answer, or the close without one, is read next
            if self.sent == len(self.request):
                sel.modify(self.sock, selectors.EVENT_READ, self)
        if self.done():
            sel.unregister(self.sock)
            self.sock.close()

    def parse(self):
        end = self.got.find(b"\r\n\r\n")
        if end < 0:
            return
        lines = self.got[:end].decode("latin-1").split("\r\n")
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value)
        if len(self.got) >= end + 4 + length:
            self.answer = (int(lines[0].split()[1]), self.got[end + 4:end + 4 + length].decode("utf-8", "replace"))


def bodies(stage):
    need = BODY_SIZE + RSS_ALLOWANCE + 512 * MIB
    if mem_available() < need:
        skip("%d MiB of memory available; this scenario needs %d MiB" % (mem_available() // MIB, need // MIB))
    if shutil.disk_usage(stage).free < 256 * MIB:
        skip("less than 256 MiB free below " + stage)
    run = service(stage, "bodies")
    pid = run.proc.pid
    settle(run)
    base_rss = status_kib(pid, "VmRSS") * 1024
    bound = base_rss + RSS_ALLOWANCE

    field = b'{"AppVer":"'
    body = field + b"a" * (BODY_SIZE - len(field) - 2) + b'"}'
    request = b"POST /check HTTP/1.1\r\nHost: 10.77.0.1\r\nContent-Length: %d\r\n\r\n" % len(body) + body
    del body
    # The memory is watched on a thread of its own, and the run ends as soon
    # as it passes the bound by 64 MiB, so that a service that holds every
    # body does not take the machine's memory.
    peak = [base_rss]
    stop = threading.Event()

    def watch():
        while not stop.is_set():
            peak[0] = max(peak[0], status_kib(pid, "VmRSS") * 1024)
            if peak[0] > bound + 64 * MIB:
                stop.set()
            time.sleep(0.01)

    watcher = threading.Thread(target=watch)
    watcher.start()
    sel = selectors.DefaultSelector()
    t0 = time.monotonic()
    senders = [BodySender(sel, source, request) for source in BODY_SOURCES]
    while not stop.is_set() and not all(s.done() for s in senders) and time.monotonic() - t0 < 120:
        for key, mask in sel.select(timeout=0.1):
            key.data.ready(sel, mask)
    took = time.monotonic() - t0
    aborted = stop.is_set()
    stop.set()
    watcher.join()
    hwm = status_kib(pid, "VmHWM") * 1024
    for s in senders:
        if not s.done():
            s.error = "no answer after %.0f s (%d of %d bytes sent)" % (took, s.sent, len(s.request))
            sel.unregister(s.sock)
            s.sock.close()
    if aborted:
        run.kill()
    else:
        run.stop()

    ok = sum(s.answer == (200, CHECK_OK) for s in senders)
    busy = sum(s.answer == (503, BUSY) for s in senders)
    print("bodies: %d of %d MiB from %d addresses in %.1f s: %d answered 200, %d answered 503" %
          (len(senders), BODY_SIZE // MIB, len(BODY_SOURCES), took, ok, busy))
    print("service memory: %d MiB after start, peak VmRSS %d MiB, VmHWM %d MiB, bound %d MiB" %
          (base_rss // MIB, peak[0] // MIB, hwm // MIB, bound // MIB))
    check(not aborted, "the service's memory passed %d MiB; the run was ended" % ((bound + 64 * MIB) // MIB))
    wrong = ["%s: %s" % (s.source, s.error or repr(s.answer)) for s in senders
             if s.answer not in ((200, CHECK_OK), (503, BUSY))]
    check(not wrong, "%d bodies not answered 200 %s or 503 %s: %s" % (len(wrong), CHECK_OK, BUSY, wrong[:5]))
    check(peak[0] <= bound and hwm <= bound, "resident memory over %d MiB" % (bound // MIB))
    print("bodies scenario passed")


def main():
    if sys.argv[1] == "check":
        checker(int(sys.argv[2]), sys.argv[3])
        return
    sys.path.insert(0, sys.argv[1])
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
    global StagedService, check
    from staged_service import StagedService, check  # noqa: E402
    {"holders": holders, "bodies": bodies}[sys.argv[3]](sys.argv[2])


if __name__ == "__main__":
    main()
