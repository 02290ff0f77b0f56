#!/bin/sh
# Runs beside the service in its namespace: vlctl's catalogue commands on a
# real terminal (a tmux pane) while an import runs. The stage's converter
# waits while STAGE/hold exists, so the import of livemore stays running
# (its walk done, its thumbnails waiting) until this script removes it.
#
#   vlctl_live_tmux.sh VLCTL STAGE OUT
vlctl=$1
stage=$2
out=$3
mkdir -p "$out"
tm="tmux -S $out/tmux.sock -f /dev/null"
n=0
until "$vlctl" status >/dev/null 2>&1; do
  n=$((n + 1)); [ $n -gt 400 ] && { echo "no service" >&2; exit 1; }
  sleep 0.05
done

# The files the commands work on (ids 1 to 3), imported to the end first.
"$vlctl" import "$stage/livefirst" > "$out/first.txt" 2>&1 || { echo "first import failed" >&2; exit 1; }
touch "$stage/hold"
trap 'rm -f "$stage/hold"' EXIT
"$vlctl" import --detach "$stage/livemore" > "$out/detach.txt" 2>&1 || { echo "no second import" >&2; exit 1; }
# Until the walk has catalogued livemore's three files.
n=0
until "$vlctl" status > "$out/status-live.txt" 2>&1 && grep -q "6 so far, importing" "$out/status-live.txt"; do
  n=$((n + 1)); [ $n -gt 600 ] && { echo "the import never catalogued its files" >&2; cat "$out/status-live.txt" >&2; exit 1; }
  sleep 0.1
done

v="'$vlctl'"
cmds="$v status; echo EXIT=\$?; $v label add Trip; echo EXIT=\$?; $v tag 1 --label Trip; echo EXIT=\$?;
$v note 1 --title Sunrise; echo EXIT=\$?; $v show 1; echo EXIT=\$?; $v labels; echo EXIT=\$?;
$v files; echo EXIT=\$?; $v trash 2; echo EXIT=\$?; $v restore 2; echo EXIT=\$?;
$v label rename Trip Journey; echo EXIT=\$?; $v delete 3 --yes; echo EXIT=\$?; $v label delete Journey; echo EXIT=\$?;
echo ALL DONE; sleep 120"
$tm new-session -d -x 120 -y 50 -s live "cd '$stage'; export PAGER=cat; $cmds"
n=0
while :; do
  $tm capture-pane -t live -p -S - > "$out/live.screen"
  grep -q "^ALL DONE" "$out/live.screen" && break
  n=$((n + 1)); [ $n -gt 900 ] && { echo "the commands never ended" >&2; cat "$out/live.screen" >&2; exit 1; }
  sleep 0.1
done
"$vlctl" status > "$out/status-still.txt" 2>&1
rm -f "$stage/hold"
"$vlctl" wait > "$out/wait.txt" 2>&1
echo "EXIT=$?" >> "$out/wait.txt"
"$vlctl" status > "$out/status-after.txt" 2>&1
$tm kill-server
exit 0
