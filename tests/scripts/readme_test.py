#!/usr/bin/python3
"""Runs the README's marked command blocks as written, as a newcomer types them: the "start" block on
a real terminal (tmux, in a fresh home folder with a few photos in ~/Pictures), then each "run" block
typed into the shell it opens, line by line, each line's exit status 0. A "skip" block (a phone,
systemd, sudo) must say why. Every sh block of the README carries one of the marks. The screen is
kept as a test artefact.

    readme_test.py SOURCE-DIR BUILD-DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

MARK = re.compile(r"^\s*<!-- readme-test: (start|run|skip \(.+\)) -->\s*$")
FENCE = re.compile(r"^(\s*)```(\w*)\s*$")


def blocks(readme):
    """[(mark, [lines])] of the README's fenced blocks, in order."""
    out, mark, body, indent, inside = [], None, [], "", False
    for n, line in enumerate(open(readme, encoding="utf-8").read().split("\n"), 1):
        m = MARK.match(line)
        f = FENCE.match(line)
        if not inside and m:
            mark = m.group(1)
        elif not inside and f and f.group(2):
            if mark is None:
                sys.exit("README line %d: a %s block without a readme-test mark" % (n, f.group(2)))
            inside, indent, body = True, f.group(1), []
        elif inside and f and not f.group(2):
            out.append((mark, body))
            inside, mark = False, None
        elif inside:
            body.append(line[len(indent):] if line.startswith(indent) else line.strip())
    return out


class Pane:
    def __init__(self, folder):
        self.sock = os.path.join(folder, "tmux.sock")
        self.screen = ""

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.sock, "-f", "/dev/null", *args], check=True,
                              capture_output=True, text=True).stdout

    def wait_for(self, pattern, timeout=600):
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.screen = self.tmux("capture-pane", "-t", "readme", "-p", "-J", "-S", "-1000")
            m = re.search(pattern, self.screen, re.M)
            if m:
                return m
            time.sleep(0.1)
        sys.exit("the terminal never showed %r:\n%s" % (pattern, self.screen))


def main():
    src, build = sys.argv[1], sys.argv[2]
    found = blocks(os.path.join(src, "README.md"))
    starts = [b for m, b in found if m == "start"]
    runs = [b for m, b in found if m == "run"]
    if len(starts) != 1 or not runs:
        sys.exit("the README needs one start block and run blocks: %r" % found)
    t = tempfile.mkdtemp()
    home = os.path.join(t, "home")
    pictures = os.path.join(home, "Pictures")
    os.makedirs(pictures)
    for i, (w, h) in enumerate([(64, 48), (48, 64), (80, 60)]):
        subprocess.run(["/usr/bin/convert", "-size", "%dx%d" % (w, h), "gradient:blue-yellow",
                        os.path.join(pictures, "photo-%d.jpg" % i)], check=True)
    if os.geteuid() == 0:
        # Root's default folders lie at the top of a drive: the stage's settings (which run.sh keeps)
        # name folders of the test instead.
        os.makedirs(os.path.join(t, "stage", "conf"))
        with open(os.path.join(t, "stage", "conf", "config.cfg"), "w") as f:
            f.write("[Main]\nThumbRootPath: %s\nUploadPath: %s\n" % (os.path.join(t, "thumbs"), os.path.join(t, "up")))
    art = os.path.join(build, "tests", "artefacts")
    os.makedirs(art, exist_ok=True)
    p = Pane(t)
    env = "env HOME='%s' VL_BUILD='%s' VL_STAGE='%s'" % (home, build, os.path.join(t, "stage"))
    try:
        start = " && ".join(starts[0])
        p.tmux("new-session", "-d", "-x", "160", "-y", "50", "-s", "readme",
               "cd '%s' && %s %s; echo START_EXIT=$?; sleep 600" % (src, env, start))
        p.wait_for(r"'exit' stops the service|^START_EXIT=")
        if "START_EXIT=" in p.screen:
            sys.exit("the start block ended:\n" + p.screen)
        n = 0
        for body in runs:
            for line in body:
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                n += 1
                p.tmux("send-keys", "-t", "readme", "-l", line)
                p.tmux("send-keys", "-t", "readme", "Enter")
                p.tmux("send-keys", "-t", "readme", "-l", "echo LINE_%d=$?" % n)
                p.tmux("send-keys", "-t", "readme", "Enter")
                m = p.wait_for(r"^LINE_%d=(\d+)" % n)
                if m.group(1) != "0":
                    sys.exit("%r exited %s:\n%s" % (line, m.group(1), p.screen))
        p.tmux("send-keys", "-t", "readme", "exit", "Enter")
        p.wait_for(r"^START_EXIT=\d+")
        open(os.path.join(art, "readme-quick-start.txt"), "w").write(p.screen)
        if "START_EXIT=0" not in p.screen:
            sys.exit("the start block did not end cleanly:\n" + p.screen)
        print("README: the start block and %d lines of %d run blocks went through" % (n, len(runs)))
    finally:
        subprocess.run(["tmux", "-S", p.sock, "kill-server"], capture_output=True)
        shutil.rmtree(t, ignore_errors=True)


if __name__ == "__main__":
    main()
