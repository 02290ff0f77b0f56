#!/bin/sh
# Runs beside the service in its namespace. "first": a plain vlctl import of
# MEDIA. "reread": vlctl import MEDIA --reread on a real terminal (a tmux pane
# 100 columns wide), then the same with --json, then vlctl show ID in a pane;
# the screens go to OUT, the pane's bytes too (pipe-pane).
#
#   vlctl_reread_tmux.sh VLCTL MEDIA OUT first|reread [ID]
vlctl=$1
media=$2
out=$3
mode=$4
id=$5
mkdir -p "$out"
tm="tmux -S $out/tmux.sock -f /dev/null"
n=0
until "$vlctl" status >/dev/null 2>&1; do
  n=$((n + 1)); [ $n -gt 400 ] && { echo "no service" >&2; exit 1; }
  sleep 0.05
done
if [ "$mode" = first ]; then
  "$vlctl" import "$media" > "$out/first.txt" 2>&1 || { cat "$out/first.txt" >&2; exit 1; }
  exit 0
fi

# pane NAME COMMAND: runs COMMAND in a pane of its own once its recording
# runs, and waits (at most 90 s) until it has ended; the screen goes to NAME.screen.
pane() {
  $tm new-session -d -x 100 -y 30 -s "$1" \
    "while [ ! -e '$out/go-$1' ]; do sleep 0.05; done; $2; echo EXIT=\$?; sleep 120"
  $tm pipe-pane -t "$1" -o "cat > '$out/$1.bytes'"
  touch "$out/go-$1"
  n=0
  while :; do
    $tm capture-pane -t "$1" -p > "$out/$1.screen"
    grep -q "EXIT=" "$out/$1.screen" && return 0
    n=$((n + 1)); [ $n -gt 900 ] && { echo "$2 never ended" >&2; cat "$out/$1.screen" >&2; return 1; }
    sleep 0.1
  done
}

rc=0
pane reread "'$vlctl' import '$media' --reread" || rc=1
"$vlctl" import "$media" --reread --json > "$out/again.json" 2>&1 || rc=1
pane show "'$vlctl' show $id" || rc=1
$tm kill-server
exit $rc
