"""Helpers of the end-to-end clients: checks that fail with a message, the
framed RPC client, and one run of the service staged in a folder.

Import it once the generated package's folder is on sys.path.
"""
import os
import signal
import subprocess
import time

from thrift.protocol import TBinaryProtocol
from thrift.transport import TSocket, TTransport

from RPCService import ThriftService


def expect(value, wanted, what):
    if value != wanted:
        raise AssertionError("%s: got %r, want %r" % (what, value, wanted))


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def rpc():
    """A connection to the RPC interface, waiting up to 20 s for it: the
    transport and its client."""
    deadline = time.time() + 20
    while True:
        transport = TTransport.TFramedTransport(TSocket.TSocket("127.0.0.1", 19090))
        try:
            transport.open()
            return transport, ThriftService.Client(TBinaryProtocol.TBinaryProtocol(transport))
        except TTransport.TTransportException:
            check(time.time() < deadline, "the RPC interface does not answer")
            time.sleep(0.05)


class StagedService:
    """One run of the service in `stage`, started on construction, its output
    kept per run in <stage>/<name>.stdout and <name>.stderr. `probe` sends
    "POST /check" and returns the answer's status (OSError while the API is
    not up yet)."""

    def __init__(self, stage, name, probe, prefix=None, env=None):
        """`prefix`: a command line the executable runs under (setpriv,
        strace, ...), which ends by running it; `env`: its environment."""
        self.name = name
        self.probe = probe
        self.out = open(os.path.join(stage, name + ".stdout"), "wb")
        self.err = open(os.path.join(stage, name + ".stderr"), "wb")
        self.proc = subprocess.Popen((prefix or []) + [os.path.join(stage, "VLService")], cwd=stage,
                                     stdout=self.out, stderr=self.err, stdin=subprocess.DEVNULL, env=env)

    def wait_http(self, bound=20):
        """Returns once "POST /check" answers 200; fails when the service ends
        first or `bound` seconds pass."""
        deadline = time.time() + bound
        while True:
            check(self.proc.poll() is None, self.name + ": the service ended early")
            try:
                if self.probe() == 200:
                    return
            except OSError:
                pass
            check(time.time() < deadline, self.name + ": the HTTP API does not answer")
            time.sleep(0.05)

    def stop(self):
        """SIGTERM; the service must end with exit code 0."""
        check(self.proc.poll() is None, self.name + ": the service ended before it was stopped")
        self.proc.send_signal(signal.SIGTERM)
        expect(self.proc.wait(20), 0, self.name + " exit code")
        self.close()

    def kill(self):
        self.proc.kill()
        self.proc.wait(20)
        self.close()

    def close(self):
        self.out.close()
        self.err.close()
