#!/usr/bin/env bash
# scripts/run.sh --shell as a person uses it, on a real terminal (tmux): the
# ready line with the gallery's address, vlctl in that shell reaching the
# service, Ctrl-C in the shell not reaching the service, and leaving the shell
# stopping it. The screens are kept as test artefacts.
#
#   run_shell_test.sh SOURCE-DIR BUILD-DIR
set -uo pipefail
src=$1
build=$2
t=$(mktemp -d)
art="$build/tests/artefacts"
mkdir -p "$art" "$t/home"
tm="tmux -S $t/tmux.sock -f /dev/null"
cleanup() {
  $tm kill-server 2>/dev/null
  rm -rf "$t"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$t/screen" ] && cat "$t/screen" >&2
  [ -f "$t/stage/logs/console.log" ] && tail -n 20 "$t/stage/logs/console.log" >&2
  exit 1
}
# Waits until the pane shows $1 (a grep pattern), at most 300 s (the first
# run stages and may build); leaves the screen in $t/screen.
wait_for() {
  for _ in $(seq 3000); do
    $tm capture-pane -t sh -p -J -S -200 >"$t/screen"
    grep -q -- "$1" "$t/screen" && return 0
    sleep 0.1
  done
  fail "the pane never showed $1"
}
keep() { cp "$t/screen" "$art/run-shell-$1.txt"; }

# Run as root (as on the test machines) the default folders would be made at
# the top of a drive: the stage's settings name folders of the test instead
# (run.sh keeps settings that exist). A plain user gets the defaults.
if [ "$(id -u)" = 0 ]; then
  mkdir -p "$t/stage/conf"
  printf '[Main]\nThumbRootPath: %s\nUploadPath: %s\n' "$t/thumbs" "$t/uploads" >"$t/stage/conf/config.cfg"
fi

$tm new-session -d -x 160 -y 50 -s sh \
  "cd '$src' && env HOME='$t/home' VL_BUILD='$build' VL_STAGE='$t/stage' scripts/run.sh --shell; echo RUNSH_EXIT=\$?; sleep 300"
wait_for "'exit' stops the service"
keep ready
grep -q "ready: RPC on 127.0.0.1:19090, phones on port 1012, gallery http://127.0.0.1:19091/; catalogue" "$t/screen" ||
  fail "no ready line with the gallery's address"
grep -q "the gallery: http://127.0.0.1:19091/" "$t/screen" || fail "no gallery address"
# A plain user mapped to root in the namespace keeps the user's folders: below the home folder.
if [ "$(id -u)" != 0 ] && ! grep -q "thumbnails \"$t/home/VelmoraThumb\"" "$t/screen"; then
  fail "the default folders are not the user's"
fi
grep -q "ready:.*warning:" "$t/screen" && fail "the ready line warns"

# vlctl is on the shell's PATH and reaches the service; the gallery answers in this shell.
$tm send-keys -t sh "vlctl status >'$t/status.txt'; echo STATUS=\$?" Enter
wait_for "^STATUS=[0-9]"
grep -q "^STATUS=0" "$t/screen" || fail "vlctl status failed: $(cat "$t/status.txt")"
$tm send-keys -t sh \
  "python3 -c 'import urllib.request,sys; print(\"GALLERY=%d\" % urllib.request.urlopen(sys.argv[1]).status)' \$VL_GALLERY" Enter
wait_for "^GALLERY="
grep -q "^GALLERY=200" "$t/screen" || fail "the gallery did not answer"

# Ctrl-C stops the shell's command, never the service.
$tm send-keys -t sh "sleep 60; echo SLEPT" Enter
sleep 0.5
$tm send-keys -t sh C-c
$tm send-keys -t sh "vlctl status >/dev/null; echo AFTER_CTRL_C=\$?" Enter
wait_for "^AFTER_CTRL_C=[0-9]"
keep ctrl-c
grep -q "^AFTER_CTRL_C=0" "$t/screen" || fail "the service did not survive Ctrl-C in the shell"
grep -q "^SLEPT" "$t/screen" && fail "Ctrl-C did not reach the shell's command"

# Leaving the shell stops the service and waits for its end.
$tm send-keys -t sh "exit" Enter
wait_for "^RUNSH_EXIT="
keep exit
grep -q "the service has stopped (exit 0)" "$t/screen" || fail "the service did not stop cleanly"
grep -q "^RUNSH_EXIT=0" "$t/screen" || fail "run.sh --shell did not exit 0"
[ -s "$t/stage/logs/console.log" ] || fail "no console output in the stage"
grep -q "ready:" "$t/stage/logs/console.log" || fail "the console file has no ready line"
echo "run.sh --shell: ready, vlctl, gallery, Ctrl-C and exit as expected"
