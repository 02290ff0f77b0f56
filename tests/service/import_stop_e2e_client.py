"""SIGTERM in the middle of an import, inside one private network namespace.

Usage: python3 import_stop_e2e_client.py <generated package folder> <stage folder> <media folder>

The stage's bin/convert.exe is a stand-in that, while <stage>/hang exists,
notes its process id in <stage>/tool.pids and hangs; otherwise it runs the
real converter. The scenario:
 1. An import of the media folder runs with every tool hung. SIGTERM: the
    service stops the import first (its log says so, and the run's end is
    logged), then the tools; it exits with 0, no hung tool outlives it and
    none started after the signal.
 2. Without the hang, a second run's import leaves every row with its
    thumbnail, and its outcome tells no thumbnail missing.
"""
import os
import re
import signal
import sys
import time

sys.path.insert(0, sys.argv[1])
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from staged_service import StagedService, check, expect, rpc  # noqa: E402

STAGE = sys.argv[2]
MEDIA = sys.argv[3]
PIDS = os.path.join(STAGE, "tool.pids")


def pids():
    try:
        return [int(x) for x in open(PIDS).read().split()]
    except OSError:
        return []


def alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def wait(cond, what, bound=60):
    deadline = time.time() + bound
    while not cond():
        check(time.time() < deadline, what)
        time.sleep(0.02)


def service(name):
    run = StagedService(STAGE, name, lambda: 0)
    return run


def log():
    return open(os.path.join(STAGE, "run.log"), encoding="utf-8", errors="replace").read()


def main():
    open(os.path.join(STAGE, "hang"), "w").close()
    run = service("run1")
    transport, client = rpc()
    expect(client.StartBatchFileLoad(MEDIA, "").Result, 0, "import started")
    wait(lambda: len(pids()) >= 1, "no tool started")
    wait(lambda: client.GetBatchFileLoadState().ProcMediaFiles >= 3, "the walk did not go on")
    # Every pool thread then holds a hung tool, and no further one can start
    # before the signal: the tools counted now are all there were.
    wait(lambda: re.search(r"thumbnail tools: (\d+) at once", log()), "the pool's size is not logged")
    workers = int(re.search(r"thumbnail tools: (\d+) at once", log()).group(1))
    wait(lambda: len(pids()) >= min(workers, 12), "not every pool thread runs a tool")
    transport.close()
    before = pids()
    began = time.time()
    run.proc.send_signal(signal.SIGTERM)
    expect(run.proc.wait(60), 0, "exit code after SIGTERM")
    took = time.time() - began
    run.close()
    print("SIGTERM to exit: %.2f s with %d hung tools" % (took, len(before)))
    expect([p for p in pids() if alive(p)], [], "hung tools alive after the service ended")
    expect(pids(), before, "tools started after SIGTERM")
    text = log()
    stop_at = text.find("the service stops: stopping the import first")
    check(stop_at >= 0, "the log does not say the import was stopped first")
    check(text.find("the import was stopped", stop_at) > stop_at, "the run's end is not logged after the stop")

    os.remove(os.path.join(STAGE, "hang"))
    run = service("run2")
    transport, client = rpc()
    expect(client.StartBatchFileLoad(MEDIA, "").Result, 0, "second import started")
    wait(lambda: client.GetBatchFileLoadState().State == 0, "the second import did not end", 120)
    outcome = client.GetImportOutcome()
    expect((outcome.State, outcome.Stopped, outcome.ThumbnailsNotMade), (3, 0, 0), "second import's outcome")
    files = client.GetFileInfos()
    expect(len(files), len(os.listdir(MEDIA)), "rows")
    missing = sorted(f.FileName for f in files.values() if not f.ThumbnailPath or not os.path.isfile(f.ThumbnailPath))
    expect(missing, [], "rows without their thumbnail")
    transport.close()
    run.stop()
    print("import stop scenario passed")


if __name__ == "__main__":
    main()
